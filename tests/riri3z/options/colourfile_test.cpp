// Colour files: both directions against Python's struct, reading then
// writing gives the same bytes, every refused file with its text and the
// control left as it was, a write cut short keeps the old file, and every
// writer saves through links, keeps a file's mode, refuses a file the user
// may not write and writes in place where the folder takes no new file.
#include "riri3z/options/colorfile.h"
#include "tests/riri3z/options/colourtestutil.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/twclib/testalloc/twtestalloc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using colourtest::Texts;

constexpr uid_t kUser = 65534; // the user a test run by root saves as

// A Python writer of colour files: magic, count and rows given as
// (r, g, b, held, position) with components already x 256.
const char kWriter[] = R"(
def colour_file(path, rows, magic=b'REZA_COLOR_1.2', count=None):
    with open(path, 'wb') as f:
        f.write(magic.ljust(64, b'\0'))
        f.write(struct.pack('>i', len(rows) if count is None else count))
        for r, g, b, held, pos in rows:
            f.write(struct.pack('>iiiif', r, g, b, held, pos))
rows = []
for i in range(10):
    held = 1 if i in (0, 4, 9) else 0
    pos = (0.0 if i == 0 else (i + 1) / 10.0) if held else 0.0
    rows.append(((i * 25) % 256 * 256, (255 - i * 20) * 256, i * 7 * 256, held, pos))
)";

class ColourFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    colourtest::FillPalette();
    twstubs::ClearMessages();
    control_.SetRange(15, 24);
  }
  std::string Py(const std::string& program, const std::string& args = "") {
    return colourtest::Python(dir_, std::string(kWriter) + program, args);
  }
  static std::vector<int> Flat(const ColorControl_c& c) {
    std::vector<int> v;
    for (const ColorEntry& e : c.Entries()) {
      v.insert(v.end(), {e.red, e.green, e.blue, e.held});
      v.push_back(static_cast<int>(e.position * 1000));
    }
    v.push_back(c.IsModified());
    return v;
  }
  TempDir dir_;
  ColorControl_c control_{7, 40};
};

TEST_F(ColourFileTest, PythonFileReadsAndWritesBackIdentically) {
  std::string path = dir_.Path() + "/python.color";
  Py("colour_file(sys.argv[1], rows)", path);
  ASSERT_TRUE(ReadColorFile(control_, path));
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(control_.IsModified(), 1);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(control_.GetRed(i), (i * 25) % 256) << i;
    EXPECT_EQ(control_.GetGreen(i), 255 - i * 20) << i;
    EXPECT_EQ(control_.GetBlue(i), i * 7) << i;
    EXPECT_EQ(control_.Entry(i).held, (i == 0 || i == 4 || i == 9) ? 1 : 0) << i;
  }
  std::string again = dir_.Path() + "/again.color";
  ASSERT_TRUE(WriteColorFile(control_, again));
  EXPECT_EQ(colourtest::ReadAll(again), colourtest::ReadAll(path));
  EXPECT_EQ(colourtest::ReadAll(again).size(), 68u + 200u);
}

TEST_F(ColourFileTest, WrittenFileReadsInPython) {
  control_.Hold(3);
  control_.SetColor(9, 255, 0, 128);
  std::string path = dir_.Path() + "/cpp.color";
  ASSERT_TRUE(WriteColorFile(control_, path));
  std::string got = Py(R"(
data = open(sys.argv[1], 'rb').read()
assert data[:64] == b'REZA_COLOR_1.2'.ljust(64, b'\0'), data[:64]
n, = struct.unpack('>i', data[64:68])
assert len(data) == 68 + 20 * n
for i in range(n):
    r, g, b, held, pos = struct.unpack('>iiiif', data[68 + 20 * i:88 + 20 * i])
    assert r % 256 == 0 and g % 256 == 0 and b % 256 == 0
    print(r // 256, g // 256, b // 256, held, '%.6f' % pos)
)",
                       path);
  std::string want;
  for (int j = 0; j < 10; ++j) {
    int r = 15 + j, g = (30 + 2 * j) % 256, b = 240 - j;
    if (j == 9) r = 255, g = 0, b = 128;
    want += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) +
            (j == 3 ? " 1 0.400000\n" : " 0 0.000000\n");
  }
  EXPECT_EQ(got, want);
}

// The refused files: each gives its texts, and the control stays as it was.
TEST_F(ColourFileTest, RefusedFilesKeepTheControl) {
  Py(R"(
d = sys.argv[1]
colour_file(d + '/short.color', rows[:3], count=10)
colour_file(d + '/magiconly.color', [], count=None)
open(d + '/magiconly.color', 'wb').write(b'REZA_COLOR_1.2'.ljust(64, b'\0'))
open(d + '/empty.color', 'wb').write(b'')
open(d + '/tiny.color', 'wb').write(b'REZA_COL')
colour_file(d + '/wrongmagic.color', rows, magic=b'HELLO_COLOR_1.2')
colour_file(d + '/old.color', rows, magic=b'REZA_COLOR_1.0')
colour_file(d + '/other.color', rows, magic=b'REZA_COLOR_1.3')
open(d + '/reserved.color', 'wb').write(b'REZA_COLOR_RESERVED_1.3'.ljust(64, b'\0') + bytes(156))
open(d + '/garbage.color', 'wb').write(b'REZA_COLOR_1.2\0garbage'.ljust(64, b'\0') + struct.pack('>i', 1) + bytes(20))
for name, n in (('zero', 0), ('minus', -1), ('huge', 2**31 - 1), ('over', 192)):
    colour_file(d + '/' + name + '.color', rows, count=n)
)",
     dir_.Path());
  const std::string d = dir_.Path();
  const std::string r = "log riri3Z: ";
  // What each kind of refusal writes, for the file's path.
  enum Refusal { kOpen, kRead, kNotColour, kShort, kOld, kIncompatible };
  auto texts = [&r](Refusal refusal, const std::string& p) -> std::vector<std::string> {
    switch (refusal) {
    case kOpen:
      return {r + "Unable to Open file " + p + " \n", "show Unable to open file '" + p + "'."};
    case kRead:
      return {r + "Unable to read " + p + " \n", "show Unable to read file '" + p + "'."};
    case kNotColour:
      return {"show The file " + p + " \nis not a riri3Z color file",
              r + "The file " + p + " \n\tis not a riri3Z color file\n"};
    case kShort:
      return {r + "Unable to read from " + p + " \n", "show Unable to read from file '" + p + "'."};
    case kOld:
      return {"show Unable to read 1.0 color files in OS2"};
    case kIncompatible:
      return {"show The file " + p + "\nis an incompatible format riri3Z color file",
              r + "LoadColorsOkCallback: The file " + p +
                  "\n\tis an incompatible format riri3Z color file\n"};
    }
    return {};
  };
  const struct {
    const char* file;
    Refusal refusal;
  } cases[] = {
      {"missing.color", kOpen},
      {"empty.color", kRead},
      {"tiny.color", kNotColour},
      {"short.color", kShort},
      {"magiconly.color", kShort},
      {"wrongmagic.color", kNotColour},
      {"old.color", kOld},
      {"other.color", kIncompatible},
      {"reserved.color", kIncompatible},
      {"garbage.color", kIncompatible},
      {"zero.color", kShort},
      {"minus.color", kShort},
      {"huge.color", kShort},
      {"over.color", kShort},
  };
  control_.Hold(2);
  control_.SetColor(1, 9, 8, 7);
  const std::vector<int> before = Flat(control_);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file);
    twstubs::ClearMessages();
    EXPECT_FALSE(ReadColorFile(control_, d + "/" + k.file));
    EXPECT_EQ(Texts(), texts(k.refusal, d + "/" + k.file));
    EXPECT_EQ(Flat(control_), before);
  }
  for (const auto& m : twstubs::Messages())
    if (m.popup) {
      EXPECT_EQ(m.level, 0);
    }
}

// Entries that cannot be allocated raise riri3Z's memory error, which the
// reader catches and reports; so does any other block the reading needs (the
// places the colours are spread to). The control stays as it was.
TEST_F(ColourFileTest, EntriesWithoutMemoryAreReported) {
  const std::string path = dir_.Path() + "/python.color";
  Py("colour_file(sys.argv[1], rows)", path);
  control_.Hold(2);
  control_.SetColor(1, 9, 8, 7);
  const std::vector<int> before = Flat(control_);
  // Reported as riri3Z reports it.
  struct AsRiri3Z {
    AsRiri3Z() {
      twstubs::SetCatalogue(riri3ZCatalogue);
      twstubs::SetProgramName("riri3Z");
    }
    ~AsRiri3Z() {
      twstubs::SetCatalogue(vuvuDODCatalogue);
      twstubs::SetProgramName("vuvuDOD");
    }
  } asRiri3Z;
  const struct {
    const char* block;
    std::size_t size;
  } refused[] = {{"the ten entries", sizeof(ColorEntry) * 10}, {"their ten places", sizeof(int) * 10}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.block);
    twstubs::ClearMessages();
    bool read = true;
    {
      twtestalloc::Watch watch;
      twtestalloc::FailNextOfSize(r.size);
      EXPECT_NO_THROW(read = ReadColorFile(control_, path));
    }
    EXPECT_FALSE(read);
    EXPECT_EQ(Flat(control_), before);
    const std::vector<twstubs::MessageCall> said = twstubs::Messages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_FALSE(said[0].popup);
    const std::string text = said[0].text, tail = ": Unable to allocate memory\n";
    EXPECT_EQ(text.rfind("riri3Z: colorcntrl, ", 0), 0u) << text;
    EXPECT_TRUE(text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
        << text;
  }
  EXPECT_TRUE(ReadColorFile(control_, path));
}

// Odd values inside an accepted file: components kept within 0..255 and held
// positions placed inside the block.
TEST_F(ColourFileTest, OddValuesAreKeptInRange) {
  std::string path = dir_.Path() + "/odd.color";
  Py(R"(
rows = [(0x10000 * 256, -1, 0x7fffffff, 1, float('nan')),
        (-256, 256 * 300, 255 * 256 + 255, 1, 1.7),
        (-2**31, 0, 1, 1, -3.0)]
colour_file(sys.argv[1], rows)
)",
     path);
  ASSERT_TRUE(ReadColorFile(control_, path));
  EXPECT_TRUE(Texts().empty());
  // Three rows over ten colours: at 0, 6 and 9.
  EXPECT_EQ((std::vector<int>{control_.GetRed(0), control_.GetGreen(0), control_.GetBlue(0)}),
            (std::vector<int>{255, 0, 255}));
  EXPECT_EQ((std::vector<int>{control_.GetRed(6), control_.GetGreen(6), control_.GetBlue(6)}),
            (std::vector<int>{0, 255, 255}));
  EXPECT_EQ((std::vector<int>{control_.GetRed(9), control_.GetGreen(9), control_.GetBlue(9)}),
            (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(control_.Entry(0).held, 1);
  EXPECT_EQ(control_.Entry(9).held, 1);
  EXPECT_FLOAT_EQ(control_.Entry(0).position, 0.0f);
  for (const ColorEntry& e : control_.Entries()) {
    EXPECT_GE(e.red, 0);
    EXPECT_LE(e.red, 255);
    EXPECT_GE(e.blue, 0);
    EXPECT_LE(e.blue, 255);
  }
}

TEST_F(ColourFileTest, ControlWithoutRangeNeitherReadsNorWrites) {
  ColorControl_c none(8, 41);
  std::string path = dir_.Path() + "/none.color";
  Py("colour_file(sys.argv[1], rows)", path);
  std::string before = colourtest::ReadAll(path);
  EXPECT_FALSE(WriteColorFile(none, path));
  EXPECT_FALSE(ReadColorFile(none, path));
  EXPECT_EQ(colourtest::ReadAll(path), before);
  EXPECT_EQ(none.GetNumColors(), 0);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(ColourFileTest, UnwritablePlaceIsReported) {
  std::string path = dir_.Path() + "/no/such/folder/x.color";
  EXPECT_FALSE(WriteColorFile(control_, path));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"log riri3Z: Unable to Open file " + path + " \n",
                                               "show Unable to write colormap file '" + path + "'."}));
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// A writer stopped by the file size limit part way: the old file stays
// whole and no temporary file is left beside it.
TEST_F(ColourFileTest, WriteCutShortKeepsTheOldFile) {
  std::string sub = dir_.Path() + "/keep";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  std::string path = sub + "/old.color";
  Py("colour_file(sys.argv[1], rows)", path);
  const std::string before = colourtest::ReadAll(path);
  control_.SetColor(0, 1, 1, 1);
  for (rlim_t limit : {rlim_t(0), rlim_t(40), rlim_t(100), rlim_t(200)}) {
    SCOPED_TRACE(limit);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit l{limit, limit};
      setrlimit(RLIMIT_FSIZE, &l);
      _exit(WriteColorFile(control_, path) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(colourtest::ReadAll(path), before);
    EXPECT_EQ(Names(sub), std::vector<std::string>{"old.color"});
  }
  ASSERT_TRUE(WriteColorFile(control_, path));
  EXPECT_NE(colourtest::ReadAll(path), before);
  EXPECT_EQ(Names(sub), std::vector<std::string>{"old.color"});
}

// Runs fn in a child process as an ordinary user (nobody, when the test
// runs as root, whom no permission stops) and gives what fn returned; false
// when the child could not become that user.
bool RunAsUser(const std::function<std::string()>& fn, std::string& out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string said = "!";
    if (geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(kUser) == 0 && setuid(kUser) == 0)) {
      umask(022);
      said = "=" + fn();
    }
    for (size_t at = 0; at < said.size();) {
      const ssize_t n = write(fds[1], said.data() + at, said.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  out.clear();
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || out.empty() || out[0] != '=')
    return false;
  out.erase(0, 1);
  return true;
}

struct stat Stat(const std::string& path, bool follow = true) {
  struct stat st {};
  EXPECT_EQ(follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Each writer saves over a protected file, through links, over a file with
// its own mode, and into a folder that takes no new file.
TEST_F(ColourFileTest, SavesOverLinksAndProtectedFiles) {
  ReservedColors reserved;
  reserved.red.fill(40);
  ScaleTable scale = EmptyScaleTable();
  scale[3] = {2.5f, 1};
  const struct {
    const char* kind;
    std::function<bool(const std::string&)> write;
    const char* program; // what the logged texts begin with
  } writers[] = {
      {"colour", [&](const std::string& p) { return WriteColorFile(control_, p); }, "riri3Z: "},
      {"reserved", [&](const std::string& p) { return WriteReservedColorFile(reserved, p); }, ""},
      {"scale", [&](const std::string& p) { return WriteScaleFile(scale, p); }, "riri3Z: "},
  };
  const std::string old = "old contents";
  auto put = [&](const std::string& path, mode_t mode) {
    std::ofstream(path, std::ios::binary) << old;
    return chmod(path.c_str(), mode) == 0;
  };
  // Each case prepares its folder as the user and gives the name saved to;
  // then it judges the folder, given what the save said and the new bytes.
  const struct {
    const char* what;
    std::function<std::string(const std::string&)> prepare;
    bool saved;
    std::function<void(const std::string&, const std::string&)> check;
  } cases[] = {
      {"protected file", [&](const std::string& d) { return put(d + "/f", 0444) ? d + "/f" : ""; }, false,
       [&](const std::string& d, const std::string&) {
         EXPECT_EQ(colourtest::ReadAll(d + "/f"), old);
         EXPECT_EQ(Stat(d + "/f").st_mode & 07777, 0444u);
         EXPECT_EQ(Names(d), std::vector<std::string>{"f"});
       }},
      {"links",
       [&](const std::string& d) {
         const bool ok = put(d + "/f", 0644) && symlink("f", (d + "/link").c_str()) == 0 &&
                         symlink((d + "/link").c_str(), (d + "/chain").c_str()) == 0;
         return ok ? d + "/chain" : "";
       },
       true,
       [&](const std::string& d, const std::string& bytes) {
         EXPECT_EQ(colourtest::ReadAll(d + "/f"), bytes);
         EXPECT_TRUE(S_ISLNK(Stat(d + "/link", false).st_mode));
         EXPECT_TRUE(S_ISLNK(Stat(d + "/chain", false).st_mode));
         EXPECT_EQ(Names(d).size(), 3u);
       }},
      {"link to a new file",
       [&](const std::string& d) { return symlink("new", (d + "/link").c_str()) == 0 ? d + "/link" : ""; },
       true,
       [&](const std::string& d, const std::string& bytes) {
         EXPECT_EQ(colourtest::ReadAll(d + "/new"), bytes);
         EXPECT_TRUE(S_ISLNK(Stat(d + "/link", false).st_mode));
       }},
      {"own mode", [&](const std::string& d) { return put(d + "/f", 0640) ? d + "/f" : ""; }, true,
       [&](const std::string& d, const std::string& bytes) {
         EXPECT_EQ(colourtest::ReadAll(d + "/f"), bytes);
         EXPECT_EQ(Stat(d + "/f").st_mode & 07777, 0640u);
         EXPECT_EQ(Names(d), std::vector<std::string>{"f"});
       }},
      {"folder takes no file",
       [&](const std::string& d) {
         return put(d + "/f", 0604) && chmod(d.c_str(), 0555) == 0 ? d + "/f" : "";
       },
       true,
       [&](const std::string& d, const std::string& bytes) {
         EXPECT_EQ(colourtest::ReadAll(d + "/f"), bytes);
         EXPECT_EQ(Stat(d + "/f").st_mode & 07777, 0604u);
         EXPECT_EQ(Names(d), std::vector<std::string>{"f"});
       }},
  };
  // The user's folders lie in this test's own.
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0711), 0);
  int folder = 0;
  for (const auto& w : writers) {
    SCOPED_TRACE(w.kind);
    const std::string fresh = dir_.Path() + "/fresh-" + w.kind;
    ASSERT_TRUE(w.write(fresh));
    const std::string bytes = colourtest::ReadAll(fresh);
    ASSERT_NE(bytes, old);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string d = dir_.Path() + "/user" + std::to_string(++folder);
      ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
      if (geteuid() == 0) {
        ASSERT_EQ(chown(d.c_str(), kUser, kUser), 0);
      }
      std::string said;
      const bool ran = RunAsUser(
          [&] {
            const std::string target = c.prepare(d);
            if (target.empty()) return std::string("no fixture");
            twstubs::ClearMessages();
            std::string out = w.write(target) ? "saved" : "refused";
            for (const std::string& t : Texts()) out += "|" + t;
            return out;
          },
          said);
      if (!ran) GTEST_SKIP() << "no ordinary user to save as";
      if (c.saved) {
        EXPECT_EQ(said, "saved");
      } else {
        const std::string path = d + "/f";
        EXPECT_EQ(said, std::string("refused|log ") + w.program + "Unable to Open file " + path +
                            " \n|show Unable to write colormap file '" + path + "'.");
      }
      c.check(d, bytes);
      chmod(d.c_str(), 0755);
    }
  }
}

TEST(ColourBytes, ComponentsReadBackClamped) {
  const struct {
    int32_t stored, value;
  } components[] = {{0, 0},       {255, 0}, {256, 1},  {65535, 255},
                    {65536, 255}, {-1, 0},  {-256, 0}, {0x7fffffff, 255}};
  for (const auto& c : components) EXPECT_EQ(ComponentFromFile(c.stored), c.value) << c.stored;
}

} // namespace
