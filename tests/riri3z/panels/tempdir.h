// A private temporary folder for one test, removed with everything in it.
#ifndef TESTS_RIRI3Z_PANELS_TEMPDIR_H
#define TESTS_RIRI3Z_PANELS_TEMPDIR_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

class TempDir {
public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/panelsXXXXXX";
    path_ = mkdtemp(&t[0]) ? t : std::string();
  }
  ~TempDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  // Writes a file of these bytes and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

private:
  std::string path_;
};

#endif
