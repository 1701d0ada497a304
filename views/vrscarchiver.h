// Reading named objects from the resource file.
//
// open() parses a file once per (path, size, modification time); a file that
// cannot be read or has any error fails open(), with one debug-log line
// "FILE:LINE: reason". getObject builds fresh windows and controls each time,
// or fills a menu or a bitmap; an unknown name, a class that does not fit, or
// a control of an unknown kind fails that getObject and builds nothing.
#ifndef VIEWS_VRSCARCHIVER_H
#define VIEWS_VRSCARCHIVER_H

#include <memory>
#include <string>

#include "views/vobject.h"

namespace vrf {
struct File;
}

class VRscArchiver {
public:
  VRscArchiver();
  ~VRscArchiver();
  // 1 when the file was read, else 0.
  int open(const std::string& path);
  void close();
  bool isOpen() const { return static_cast<bool>(file_); }
  const std::string& path() const { return path_; }

  // Reads the object name into target, which must be of class cls (or derive
  // from it) and fit the stored kind: a VDialog for a dialog, a VMenu for a
  // menu, a VBitMap for a bitmap. parent owns a dialog; realize builds its
  // window. 1 on success.
  int getObject(const std::string& name, VObject* target, const VClass& cls, VWindow* parent = nullptr,
                bool realize = true);

  // The last failure of open or getObject, for tests ("" after a success).
  const std::string& lastError() const { return error_; }

  // Forgets every parsed file (tests that rewrite a file in place).
  static void FlushCache();

private:
  std::shared_ptr<const vrf::File> file_;
  std::string path_;
  std::string error_;
};

#endif
