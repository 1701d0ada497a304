// Scale files, the scale editor's row rules and its conversation with
// vuvuDOD, judged by Python's struct and printf-style formatting.
#include "riri3z/options/colorfile.h"
#include "riri3z/options/scaletable.h"
#include "tests/riri3z/options/colourtestutil.h"
#include "tests/riri3z/panels/linkcapture.h"

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Python prelude put in front of every Py program. scale_file writes a 64-byte magic padded with
// zeros, then one big-endian float and int per row, cut to `cut` bytes when given. With 50 rows
// that is 64 + 50 × 8 = 464 bytes. rows uses the same formula as Sample, so files written here can
// be compared with tables built in C++.
const char kWriter[] = R"(
def scale_file(path, rows, magic=b'REZA_SCALE_1.2', cut=None):
    data = magic.ljust(64, b'\0') + b''.join(struct.pack('>fi', v, s) for v, s in rows)
    open(path, 'wb').write(data if cut is None else data[:cut])
rows = [(r * 1.5 - 10.0, 1 if r % 3 == 0 else 0) for r in range(50)]
)";

// Fixture for scale files and the scale editor. It uses LinkCapture's Back and Sent for link
// traffic and keeps the generated files in its own temporary directory.
class ScaleEditorLogicTest : public LinkCapture {
protected:
  // Runs the kWriter prelude plus `program` in the fixture's directory and returns what it prints.
  // The Python programs read `args` through sys.argv.
  std::string Py(const std::string& program, const std::string& args = "") {
    return colourtest::Python(dir_, std::string(kWriter) + program, args);
  }
  // Flattens captured messages so one vector comparison checks both the wording and how each was
  // shown. Popups become "show<level> text" and the rest become "log text".
  std::vector<std::string> Texts() {
    std::vector<std::string> t;
    for (const auto& m : twstubs::Messages())
      t.push_back((m.popup ? "show" + std::to_string(m.level) + " " : "log ") + m.text);
    return t;
  }
  // Row r holds r × 1.5 − 10 and is set on every third row. For example, row 3 is −5.5 and set,
  // and row 4 is −4.0 and unset.
  static ScaleTable Sample() {
    ScaleTable t;
    for (int r = 0; r < kScaleRows; ++r) t[r] = {r * 1.5f - 10.0f, r % 3 == 0 ? 1 : 0};
    return t;
  }
  // Compares both fields with exact float equality, so any bit change through a file or link round
  // trip fails.
  static bool Same(const ScaleTable& a, const ScaleTable& b) {
    for (int r = 0; r < kScaleRows; ++r)
      if (a[r].value != b[r].value || a[r].set != b[r].set) return false;
    return true;
  }
  // Dumps the 4-byte header plus the payload size of a message to vuvuDOD as lowercase hex,
  // matching Python's bytes.hex(). b holds two digits and the terminator.
  static std::string Hex(const MessageRecord& r) {
    std::string s;
    char b[3];
    for (int i = 0; i < 4 + PayloadSize(LinkDir::ToVuvuDOD, r.Type()); ++i) {
      std::snprintf(b, sizeof b, "%02x", r.Data()[i]);
      s += b;
    }
    return s;
  }
  // Builds a BACK_SCALE message as it arrives from vuvuDOD: the name, two numbers, and the table
  // as EncodeScaleTable bytes.
  MessageRecord Reply(const std::string& name, const ScaleTable& table) {
    std::string bytes = EncodeScaleTable(table.data());
    return Back(BACK_SCALE, {name, 12.0, 120.0, LinkBytes{bytes.data(), bytes.size()}});
  }
  TempDir dir_;
};

// Reads a Python-written file into an empty table, writes it back, and requires identical bytes.
// It then writes a table with only rows 0 and 49 set and lets Python unpack it.
TEST_F(ScaleEditorLogicTest, FileRoundTripsBothWays) {
  std::string path = dir_.Path() + "/python.scale";
  Py("scale_file(sys.argv[1], rows)", path);
  ScaleTable t = EmptyScaleTable();
  ASSERT_TRUE(ReadScaleFile(t, path));
  EXPECT_TRUE(Same(t, Sample()));
  std::string again = dir_.Path() + "/again.scale";
  ASSERT_TRUE(WriteScaleFile(t, again));
  // Byte equality shows the writer reproduces the zero padding after the magic and the big-endian
  // row layout.
  EXPECT_EQ(colourtest::ReadAll(again), colourtest::ReadAll(path));
  EXPECT_EQ(colourtest::ReadAll(again).size(), size_t(kScaleFileBytes));
  ScaleTable mine = EmptyScaleTable();
  mine[0] = {-1e30f, 1};
  mine[49] = {3.25f, 1};
  ASSERT_TRUE(WriteScaleFile(mine, again));
  std::string got = Py(R"(
data = open(sys.argv[1], 'rb').read()
assert len(data) == 464 and data[:64] == b'REZA_SCALE_1.2'.ljust(64, b'\0')
rows = [struct.unpack('>fi', data[64 + 8 * r:72 + 8 * r]) for r in range(50)]
print(sum(s for v, s in rows), '%g' % rows[0][0], rows[49][0], rows[10])
)",
                       again);
  // Python prints 2 set rows, row 0 as −1e+30 and row 49 as 3.25. Row 10 prints (0.0, 0), so rows
  // left empty by EmptyScaleTable are written as value 0 with flag 0.
  EXPECT_EQ(got, "2 -1e+30 3.25 (0.0, 0)\n");
  EXPECT_TRUE(Texts().empty());
}

// Each refused file must leave the table exactly as it was and produce its own messages. The
// cut=463 file is one byte short of full length.
TEST_F(ScaleEditorLogicTest, RefusedFilesKeepTheTable) {
  const std::string d = dir_.Path();
  Py(R"(
d = sys.argv[1]
scale_file(d + '/old.scale', rows, magic=b'REZA_SCALE_1.0')
scale_file(d + '/other.scale', rows, magic=b'REZA_SCALE_1.3')
scale_file(d + '/colour.scale', rows, magic=b'REZA_COLOR_1.2')
scale_file(d + '/short.scale', rows, cut=463)
open(d + '/empty.scale', 'wb').write(b'')
)",
     d);
  // Prefix shared by the logged lines.
  const std::string r = "log riri3Z: ";
  const struct {
    std::string file;
    std::vector<std::string> texts;
  } cases[] = {
      {"missing.scale",
       {r + "Unable to Open file " + d + "/missing.scale \n",
        "show0 Unable to open file '" + d + "/missing.scale'."}},
      {"empty.scale",
       {r + "Unable to read " + d + "/empty.scale \n", "show0 Unable to read file '" + d + "/empty.scale'."}},
      {"old.scale", {"show3 Scale file format 1.0 is not supported"}},
      {"other.scale",
       {"show0 The file " + d + "/other.scale\nis an incompatible format riri3Z scale file",
        r + "LoadColorsOkCallback: The file " + d +
            "/other.scale\n\tis an incompatible format riri3Z scale file\n"}},
      {"colour.scale",
       {"show0 The file " + d + "/colour.scale \nis not a riri3Z color file",
        r + "LoadColorsOkCallback: The file " + d + "/colour.scale \n\tis not a riri3Z color file\n"}},
      {"short.scale",
       {r + "Unable to read from " + d + "/short.scale \n",
        "show0 Unable to read from file '" + d + "/short.scale'."}},
  };
  // Each case clears messages and starts from a table with row 7 set, so a partial read would show
  // up in Same.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file);
    twstubs::ClearMessages();
    ScaleTable t = EmptyScaleTable();
    t[7] = {2.5f, 1};
    const ScaleTable before = t;
    EXPECT_FALSE(ReadScaleFile(t, d + "/" + k.file));
    EXPECT_EQ(Texts(), k.texts);
    EXPECT_TRUE(Same(t, before));
  }
}

// The child process caps file size at 300 bytes, below the 464 a full file needs, so the write
// fails partway through. Forking keeps that limit out of the test runner.
TEST_F(ScaleEditorLogicTest, WriteCutShortKeepsTheOldFile) {
  std::string path = dir_.Path() + "/old.scale";
  Py("scale_file(sys.argv[1], rows)", path);
  const std::string before = colourtest::ReadAll(path);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Ignoring SIGXFSZ makes the oversized write return an error instead of killing the child, so
    // WriteScaleFile can report failure through exit code 3.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit l{300, 300};
    setrlimit(RLIMIT_FSIZE, &l);
    // _exit leaves the child without running the test runner's exit handlers.
    _exit(WriteScaleFile(EmptyScaleTable(), path) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(colourtest::ReadAll(path), before);
}

// Each colour count is set as the control's range 0..colours−1. Row 49 maps to the last entry
// every time: 49, 99 and 24.
TEST_F(ScaleEditorLogicTest, RowsToEntriesAndValueTexts) {
  const struct {
    int colours, row, entry;
  } entries[] = {{50, 0, 0},    {50, 7, 7}, {50, 49, 49}, {100, 0, 0},  {100, 1, 3},
                 {100, 49, 99}, {25, 1, 0}, {25, 2, 1},   {25, 49, 24}, {175, 10, 38}};
  for (const auto& e : entries) {
    ColorControl_c c(1, 90);
    c.SetRange(0, e.colours - 1);
    EXPECT_EQ(ScaleRowToEntry(c, e.row), e.entry) << e.colours << " " << e.row;
  }
  // These values sit on both sides of the format switch: 9999.9 and 9999.8, and 0.0001, 0.00011
  // and 0.00005.
  const float values[] = {0.0f,     1.5f,    -2.25f,   9999.9f,  9999.8f,
                          10000.0f, 0.0001f, 0.00011f, 0.00005f, -123456.0f};
  std::string args, got;
  for (float v : values) {
    char b[40];
    // %.9g prints enough digits for the float to parse back to the same float in Python.
    std::snprintf(b, sizeof b, "%.9g ", v);
    args += b;
    got += "[" + FormatScaleValue(v) + "]\n";
  }
  // Reference formatting: each value is rounded through single precision first. Magnitudes above
  // 9999.9, or nonzero below 0.0001, use ' % 6.4E '; all others use ' % 11.4f '.
  std::string want = Py(R"(
for a in sys.argv[1:]:
    v = struct.unpack('f', struct.pack('f', float(a)))[0]
    m = abs(v)
    print('[' + ((' % 6.4E ' % v) if m > 9999.9 or 0 < m < 0.0001 else (' % 11.4f ' % v)) + ']')
)",
                        args);
  EXPECT_EQ(got, want);
}

// Only set rows bound a value, and a value equal to a neighbour passes. For row 3 the bounds are
// 1.0 (row 2) and 5.0 (row 5), so 0.5 and 6.0 fail. Row 0 has only an upper bound, row 7 only a
// lower one, and row 49 has no next set row, so 1e9 passes.
TEST_F(ScaleEditorLogicTest, IncreasingFromRowToRow) {
  ScaleTable t = EmptyScaleTable();
  t[2] = {1.0f, 1};
  t[5] = {5.0f, 1};
  t[4] = {99.0f, 0}; // unset rows do not count
  const struct {
    int row;
    float v;
    bool ok;
  } cases[] = {{3, 1.0f, true}, {3, 0.5f, false}, {3, 5.0f, true}, {3, 6.0f, false}, {0, 2.0f, false},
               {0, 1.0f, true}, {7, 4.0f, false}, {7, 5.0f, true}, {49, 1e9f, true}};
  for (const auto& k : cases) EXPECT_EQ(IsIncreasing(t, k.row, k.v), k.ok) << k.row << " " << k.v;
  // Row 4 holds 99 but is unset, so only rows 2 and 5 count.
  EXPECT_EQ(CountSetRows(t), 2);
}

// Typed rows: what counts as a change, what a commit keeps, and which line
// is committed when another one is edited.
TEST_F(ScaleEditorLogicTest, TypedRowsChangeAndCommit) {
  ScaleTable t = EmptyScaleTable();
  t[0] = {-10.0f, 1};
  t[3] = {5.0f, 1};
  t[4] = {0.0f, 1};
  // Text that parses to the stored value is no change, even with padding. Empty text on a set row
  // is a change, while empty or non-numeric text on an unset row is not. Row 50 is out of range
  // and reports no change.
  const struct {
    int row;
    const char* text;
    bool changed;
  } changes[] = {{0, "-10", false}, {0, " -10.0000 ", false}, {0, "-9", true}, {0, "", true},
                 {1, "", false},    {1, "abc", false},        {1, "0", true},  {4, "", true},
                 {4, "0", false},   {50, "1", false}};
  for (const auto& c : changes)
    EXPECT_EQ(ScaleRowChanged(t, c.row, c.text), c.changed) << c.row << " " << c.text;

  twstubs::ClearMessages();
  // −50 lies below row 0's −10, so row 1 stays unset. Only this commit raises the popup, and the
  // popup names color 2 for row 1.
  EXPECT_TRUE(CommitScaleRow(t, 1, "-50"));
  EXPECT_EQ(t[1].set, 0);
  EXPECT_FALSE(CommitScaleRow(t, 2, "5")); // equal to the next set row: kept
  EXPECT_EQ(t[2].set, 1);
  EXPECT_FALSE(CommitScaleRow(t, 0, "x")); // no number: unset
  EXPECT_EQ(t[0].set, 0);
  EXPECT_EQ(Texts(),
            std::vector<std::string>{"show0 Numbers must increase in value from top to bottom.\n  Data "
                                     "value for color 2 has been deleted"});
  // Changed returns the row it replaces as pending: −1 the first time and for a repeat of the same
  // row, then 3 when row 5 follows. Take returns the pending row once and then −1.
  ScaleEdits_c edits;
  EXPECT_EQ(edits.Changed(3), -1);
  EXPECT_EQ(edits.Changed(3), -1);
  EXPECT_EQ(edits.Changed(5), 3);
  EXPECT_EQ(edits.Pending(), 5);
  EXPECT_EQ(edits.Take(), 5);
  EXPECT_EQ(edits.Take(), -1);
}

// Checks request, reply and send traffic. A reply is taken only when its name matches the request,
// and selecting the current variable again sends nothing.
TEST_F(ScaleEditorLogicTest, RequestsRepliesAndSending) {
  ScaleLists_c lists;
  EXPECT_FALSE(lists.Send()); // no variable yet: nothing goes out
  lists.SelectVariable("temp");
  ScaleTable t = Sample();
  lists.ScaleMessage(Reply("other", t)); // not asked for
  EXPECT_EQ(lists.Current(), "");
  EXPECT_TRUE(lists.ScaleMessage(Reply("temp", t)));
  EXPECT_EQ(lists.Current(), "temp");
  EXPECT_TRUE(Same(lists.Table(), t));
  lists.SelectVariable("temp"); // current already: no request
  lists.Table()[1] = {-9.5f, 1};
  EXPECT_TRUE(lists.Send());
  // A 70-character name goes out as its first 64 bytes, and the reply that
  // carries those is taken.
  std::string longName(70, 'x');
  longName.replace(0, 4, "wind");
  lists.SelectVariable(longName);
  EXPECT_EQ(lists.Requested(), longName.substr(0, 64));
  ScaleTable empty = EmptyScaleTable();
  EXPECT_TRUE(lists.ScaleMessage(Reply(longName.substr(0, 64), empty)));
  EXPECT_EQ(lists.Current(), longName.substr(0, 64));

  std::vector<MessageRecord> sent = Sent();
  // Three records: the request for temp, the send, and the request for the long name. The repeated
  // SelectVariable("temp") adds none.
  ASSERT_EQ(sent.size(), 3u);
  std::string got = Hex(sent[0]) + "\n" + Hex(sent[1]) + "\n" + Hex(sent[2]) + "\n";
  // Requests carry type 8 and a zero-padded 64-byte name. The send carries type 9, the name, and
  // every row as a little-endian float and int, with row 1 edited.
  std::string want = Py(R"(
print((struct.pack('<i', 8) + b'temp'.ljust(64, b'\0')).hex())
rows[1] = (-9.5, 1)
print((struct.pack('<i', 9) + b'temp'.ljust(64, b'\0') + b''.join(struct.pack('<fi', v, s) for v, s in rows)).hex())
print((struct.pack('<i', 8) + (b'wind' + b'x' * 66)[:64]).hex())
)");
  EXPECT_EQ(got, want);
}

// A reply whose 256-byte name holds no terminator is read within its width.
TEST_F(ScaleEditorLogicTest, FullWidthReplyNameIsBounded) {
  // The reply's first 256 payload bytes are filled with 'a', so the name field has no terminator.
  // It is read as 256 characters, does not match "a", and is rejected.
  ScaleLists_c lists;
  lists.SelectVariable("a");
  MessageRecord r = Reply("a", Sample());
  std::memset(r.Payload(), 'a', 256);
  EXPECT_FALSE(lists.ScaleMessage(r));
  EXPECT_EQ(lists.Current(), "");
}

} // namespace
