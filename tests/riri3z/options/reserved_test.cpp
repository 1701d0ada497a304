// Reserved-colour files against Python's struct: both directions, identical
// bytes after reading and writing, the refused files with their texts, and
// a write cut short by the file size limit.
#include "riri3z/options/colorfile.h"
#include "tests/riri3z/options/colourtestutil.h"
#include "tests/twclib/stubs/twstubs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using colourtest::Texts;

// The Python writer builds a reserved file as the magic padded with zeros to 64 bytes, then the
// reds, greens and blues as big-endian 32-bit ints. The result is 64 + 39 * 4 = 220 bytes. Each
// listed value is 256 times the matching Sample() value, so red 12 is 228 * 256 = 58368. `cut`
// truncates the data to make short files.
const char kWriter[] = R"(
def reserved_file(path, reds, greens, blues, magic=b'REZA_COLOR_RESERVED_1.3', cut=None):
    data = magic.ljust(64, b'\0')
    for a in (reds, greens, blues):
        data += b''.join(struct.pack('>i', v) for v in a)
    open(path, 'wb').write(data if cut is None else data[:cut])
reds = [k * 19 * 256 for k in range(13)]
greens = [(255 - k * 10) * 256 for k in range(13)]
blues = [(k * 7 % 256) * 256 for k in range(13)]
)";

// Each test gets its own TempDir. SetUp clears the recorded messages so that Texts() sees only
// that test's output.
class ReservedFileTest : public ::testing::Test {
protected:
  void SetUp() override { twstubs::ClearMessages(); }
  // Prepends kWriter so every program can call reserved_file and use the three lists. `args`
  // arrives as sys.argv[1], and the script's printed output is returned.
  std::string Py(const std::string& program, const std::string& args = "") {
    return colourtest::Python(dir_, std::string(kWriter) + program, args);
  }
  // Builds the colours kWriter encodes, without the factor of 256: for k = 3 that is red 57, green
  // 225, blue 21.
  static ReservedColors Sample() {
    ReservedColors c;
    for (int k = 0; k < kReservedColors; ++k) {
      c.red[k] = k * 19;
      c.green[k] = 255 - k * 10;
      c.blue[k] = k * 7 % 256;
    }
    return c;
  }
  // Compares only the three component arrays.
  static bool Same(const ReservedColors& a, const ReservedColors& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
  }
  TempDir dir_;
};

TEST_F(ReservedFileTest, RoundTripsBothWays) {
  std::string path = dir_.Path() + "/python.color";
  Py("reserved_file(sys.argv[1], reds, greens, blues)", path);
  ReservedColors got;
  ASSERT_TRUE(ReadReservedColorFile(got, path));
  EXPECT_TRUE(Same(got, Sample()));
  std::string again = dir_.Path() + "/again.color";
  ASSERT_TRUE(WriteReservedColorFile(got, again));
  EXPECT_EQ(colourtest::ReadAll(again), colourtest::ReadAll(path));
  EXPECT_EQ(colourtest::ReadAll(again).size(), size_t(kReservedFileBytes));
  // Python unpacks the rewritten file on its own, checking the length, the padded magic and all 39
  // values.
  std::string check = Py(R"(
data = open(sys.argv[1], 'rb').read()
assert len(data) == 220 and data[:64] == b'REZA_COLOR_RESERVED_1.3'.ljust(64, b'\0')
vals = struct.unpack('>39i', data[64:])
print(vals[:13] == tuple(reds) and vals[13:26] == tuple(greens) and vals[26:] == tuple(blues))
)",
                         again);
  EXPECT_EQ(check, "True\n");
  // A successful read and write must record no message.
  EXPECT_TRUE(Texts().empty());
}

TEST_F(ReservedFileTest, RefusedFilesKeepTheColours) {
  const std::string d = dir_.Path();
  Py(R"(
d = sys.argv[1]
reserved_file(d + '/ordinary.color', reds, greens, blues, magic=b'REZA_COLOR_1.2')
reserved_file(d + '/old.color', reds, greens, blues, magic=b'REZA_COLOR_1.0')
reserved_file(d + '/scale.color', reds, greens, blues, magic=b'REZA_SCALE_1.2')
reserved_file(d + '/short.color', reds, greens, blues, cut=200)
open(d + '/empty.color', 'wb').write(b'')
)",
     d);
  // Each refused file maps to its exact log and show texts, in order. The spaces, newlines and
  // tabs inside them are part of what is checked.
  const struct {
    std::string file;
    std::vector<std::string> texts;
  } cases[] = {
      {"missing.color",
       {"log Unable to Open file " + d + "/missing.color \n",
        "show Unable to open file '" + d + "/missing.color'."}},
      {"empty.color",
       {"log Unable to read " + d + "/empty.color \n", "show Unable to read file '" + d + "/empty.color'."}},
      {"ordinary.color",
       {"show The file " + d + "/ordinary.color\n is not a reserved color format file",
        "log The file " + d + "/ordinary.color\n is not a reserved color format file\n"}},
      {"old.color",
       {"show The file " + d + "/old.color\nis an incompatible format riri3Z color file",
        "log LoadColorsOkCallback: The file " + d +
            "/old.color\n\tis an incompatible format riri3Z color file\n"}},
      {"scale.color",
       {"show The file " + d + "/scale.color \nis not a riri3Z color file",
        "log LoadColorsOkCallback: The file " + d + "/scale.color \n\tis not a riri3Z color file\n"}},
      {"short.color",
       {"log Unable to read from " + d + "/short.color \n",
        "show Unable to read from file '" + d + "/short.color'."}},
  };
  // A refused read must leave the caller's colours exactly as they were: no partial overwrite.
  const ReservedColors before = Sample();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file);
    // Clearing per case keeps one file's messages out of the next case's comparison.
    twstubs::ClearMessages();
    ReservedColors c = before;
    EXPECT_FALSE(ReadReservedColorFile(c, d + "/" + k.file));
    EXPECT_EQ(Texts(), k.texts);
    EXPECT_TRUE(Same(c, before));
  }
}

// Stored values outside the range end up clamped to 0..255: 0x10000 * 256 reads as 255, while -1
// and -2^31 read as 0.
TEST_F(ReservedFileTest, ComponentsKeptInRange) {
  std::string path = dir_.Path() + "/odd.color";
  Py("reserved_file(sys.argv[1], [0x10000 * 256] * 13, [-1] * 13, [-2**31] * 13)", path);
  ReservedColors c;
  ASSERT_TRUE(ReadReservedColorFile(c, path));
  for (int k = 0; k < kReservedColors; ++k) {
    EXPECT_EQ(c.red[k], 255);
    EXPECT_EQ(c.green[k], 0);
    EXPECT_EQ(c.blue[k], 0);
  }
}

TEST_F(ReservedFileTest, WriteCutShortKeepsTheOldFile) {
  std::string path = dir_.Path() + "/old.color";
  Py("reserved_file(sys.argv[1], reds, greens, blues)", path);
  const std::string before = colourtest::ReadAll(path);
  ReservedColors other;
  // The child process alone takes the 100-byte file size limit, which is below the 220 bytes
  // needed, so the test process keeps writing normally.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, writing past the limit returns an error instead of killing the child.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit l{100, 100};
    setrlimit(RLIMIT_FSIZE, &l);
    twstubs::ClearMessages();
    bool ok = WriteReservedColorFile(other, path);
    // The texts of a failed array write.
    auto m = twstubs::Messages();
    bool texts = m.size() == 2 && m[0].text == "Unable to write to '" + path + "'. \n" &&
                 m[1].text == "Unable to write to '" + path + "'.";
    // Exit codes: 1 means the write claimed success, 3 means it failed with the expected texts, 4
    // means other texts. _exit skips the test framework's exit handling in the child.
    _exit(ok ? 1 : texts ? 3 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  // The failed write must leave the earlier file byte for byte unchanged.
  EXPECT_EQ(colourtest::ReadAll(path), before);
}

} // namespace
