// A private temporary folder for one test, removed with everything in it
// when it goes, however the test ends (a failed assertion included). It lies
// under $TMPDIR, else /tmp, so that a run given a folder of its own finds
// there whatever a test forgot. A folder that cannot be made fails the test,
// and its path is then empty.
#ifndef TESTS_TEMPDIR_H
#define TESTS_TEMPDIR_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class TempDir {
public:
  explicit TempDir(const char* prefix = "reza-test-") {
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    if (mkdtemp(&t[0]))
      path_ = t;
    else
      ADD_FAILURE() << "cannot make a temporary folder " << t;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  // The path of a file of this name in the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file of these bytes and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string p = File(name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

private:
  std::string path_;
};

#endif
