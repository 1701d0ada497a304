// A file saved whole over the file a user names.
//
// The new contents go into a temporary file beside the file they replace,
// which is renamed over it only when every byte is out: a save that fails
// part way leaves the old file as it was. The file replaced is the one the
// name finally stands for, so a symbolic link stays a link and the file it
// points to takes the new contents; the new file keeps the old one's mode
// and owner, and at no moment of the save shows anyone more than the old
// one did (a new file is made as a direct create makes it). The temporary
// file takes the name with a suffix, or the suffix alone where that name
// would be too long, so that every name the folder takes can be saved. A
// file the user may not write is refused and left alone, even where its
// folder would let it be replaced. Where the folder takes no new file, or
// the new file could not keep the old one's owner, an existing file that
// the user may write is written in place instead; such a save has no old
// file to fall back on.
#ifndef PLATFORM_SAVEFILE_H
#define PLATFORM_SAVEFILE_H

#include <cstddef>
#include <string>

namespace platform {

class SaveFile_c {
public:
  SaveFile_c() = default;
  // A save not committed is dropped: its temporary file is removed.
  ~SaveFile_c();
  SaveFile_c(const SaveFile_c&) = delete;
  SaveFile_c& operator=(const SaveFile_c&) = delete;

  // Starts a save of path. 0, or the errno of the refusal: the user may
  // not write the file (or, for a new file, create it in its folder), or
  // the name stands for something other than a regular file.
  int Open(const std::string& path);
  // Appends bytes; false when they could not all be written.
  bool Write(const void* bytes, std::size_t n);
  // Puts the new contents in place; false (the save dropped) on failure.
  bool Commit();
  // True when the save writes the file in place.
  bool InPlace() const { return temp_.empty() && target_ >= 0; }

private:
  void Drop();

  std::string path_; // the file the name finally stands for
  std::string temp_; // the temporary file beside it, when there is one
  int target_ = -1;  // the existing file, open for writing
  int out_ = -1;     // where the bytes go: the temporary file or the target
  bool failed_ = false;
};

} // namespace platform

#endif
