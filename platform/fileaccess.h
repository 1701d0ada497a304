// Files and folders as riri3Z reads and lists them.
//
// riri3Z opens files the user names (configuration files, data files whose
// kind it detects), lists the spool folders that stand for print queues, and
// writes a page to a temporary file before it is printed. A name may stand
// for a FIFO or a device: such a file is opened without waiting and then
// read only when it is a regular file, so that riri3Z never hangs on it.
#ifndef PLATFORM_FILEACCESS_H
#define PLATFORM_FILEACCESS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A file opened for reading, closed with its scope.
class ReadOnlyFile_c {
public:
  ReadOnlyFile_c() = default;
  ~ReadOnlyFile_c();
  ReadOnlyFile_c(const ReadOnlyFile_c&) = delete;
  ReadOnlyFile_c& operator=(const ReadOnlyFile_c&) = delete;

  // Opens the file without waiting (a FIFO would block an ordinary open).
  // 0, or the errno of the failure.
  int Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // True when the open file is a regular file (not a FIFO, device or folder).
  bool IsRegular() const;
  // The file's size in bytes; -1 when unknown.
  std::int64_t Size() const;
  // Reads n bytes at an offset, going on after short reads and
  // interruptions: the count read (less than n at the end of the file), or
  // -1 on an error.
  std::int64_t ReadAt(void* buffer, std::size_t n, std::int64_t at) const;
  void Close();

private:
  int fd_ = -1;
};

// The whole of a regular file. False when it cannot be opened or is no
// regular file (out untouched), or when a read fails part way (out empty,
// and *readFailed, when given, set).
bool ReadRegularFile(const std::string& path, std::string& out, bool* readFailed = nullptr);

// The current working folder; false (out untouched) when it is unknown.
bool CurrentDirectory(std::string& out);
// The absolute form of an existing path, every link resolved; false (out
// untouched) when the path cannot be resolved.
bool ResolvePath(const std::string& path, std::string& out);

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
// The names in a folder ("." and ".." left out), in no particular order;
// empty when the folder cannot be read.
std::vector<std::string> ListDirectory(const std::string& path);

// Creates a new empty file named prefix plus six characters that make it
// unique, readable and writable by the user only. Its path, or "" when it
// cannot be made.
std::string MakeTempFile(const std::string& prefix);

} // namespace platform

#endif
