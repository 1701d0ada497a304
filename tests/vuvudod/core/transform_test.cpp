/*
 * Tests the transform file: WriteTransformFile stores the view values and the 16-entry view matrix
 * of the recording graphics driver, and ReadTransformFile restores both and sends riri3Z one
 * BACK_VIEW. Each test starts from reset core state, with signal holds off, the message stub
 * cleared and a fresh Riri3zEnd collecting what is sent back, and uses view.xf in its own
 * temporary folder. A failed read or write must leave exactly its popup messages, and a failed
 * read must leave the view values, matrix and link untouched.
 */
#include "vuvudod/core/transform.h"

#include "link/msgcatalog.h"
#include "tests/tempdir.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// The file as an independent reader sees it: Python's struct, big-endian.
std::vector<float> DecodeWithPython(const std::string& path) {
  // Python unpacks 22 big-endian single floats and prints their repr on one line; each widens
  // exactly to a double, so parsing and narrowing gives the written float bit for bit. A failed
  // popen or empty output yields fewer than 22 values, which the size check catches.
  std::string command =
      "/usr/bin/python3 -c \"import struct,sys; "
      "print(' '.join(repr(v) for v in struct.unpack('>22f', open(sys.argv[1],'rb').read())))\" " +
      path;
  std::vector<float> values;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return values;
  char line[4096] = "";
  if (!std::fgets(line, sizeof line, pipe)) line[0] = 0;
  pclose(pipe);
  std::istringstream in(line);
  double v;
  while (in >> v) values.push_back(static_cast<float>(v));
  return values;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class TransformTest : public ::testing::Test {
protected:
  void SetUp() override {
    recqgl::Install();
    coretest::ResetCoreState();
    SigHold_c::DisableHolds();
    twstubs::ClearMessages();
    riri3z.reset(new coretest::Riri3zEnd);
    ASSERT_FALSE(dir.Path().empty());
    path = dir.File("view.xf");
  }
  void TearDown() override { riri3z.reset(); }
  std::unique_ptr<coretest::Riri3zEnd> riri3z;
  TempDir dir{"vuvuxform"};
  std::string path;
};

TEST_F(TransformTest, RoundTripIsExactAndBigEndian) {
  ViewValues = ViewValues_c{1.0f, -2.5f, 1e-7f, 359.9f, 0.1f, 180.0f};
  float* m = recqgl::ViewMatrix();
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i) / 7.0f - 1.0f;
  ASSERT_EQ(WriteTransformFile(path.c_str()), 1);
  std::string bytes = ReadBytes(path);
  // 6 view values plus 16 matrix entries at 4 bytes each: 22 x 4 = 88.
  ASSERT_EQ(bytes.size(), 88u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x3F\x80\x00\x00", 4));
  std::vector<float> decoded = DecodeWithPython(path);
  ASSERT_EQ(decoded.size(), 22u);
  EXPECT_EQ(decoded[1], -2.5f);
  EXPECT_EQ(decoded[5], 180.0f);
  // Index 21 is the last matrix entry, 15 / 7 - 1.
  EXPECT_EQ(decoded[6 + 15], m[15]);

  ViewValues_c written = ViewValues;
  float matrix[16];
  for (int i = 0; i < 16; ++i) matrix[i] = m[i];
  // Values and matrix are zeroed so that only the read can bring them back.
  ViewValues = ViewValues_c();
  for (int i = 0; i < 16; ++i) m[i] = 0;
  ASSERT_EQ(ReadTransformFile(path.c_str()), 1);
  EXPECT_EQ(ViewValues.tx, written.tx);
  EXPECT_EQ(ViewValues.tz, written.tz);
  EXPECT_EQ(ViewValues.rx, written.rx);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], matrix[i]) << i;
  std::vector<coretest::Back> backs = riri3z->Receive();
  ASSERT_EQ(backs.size(), 1u);
  EXPECT_EQ(backs[0].type, BACK_VIEW);
  EXPECT_EQ(backs[0].record.F32(0), 1.0f);
  EXPECT_EQ(backs[0].record.F32(12), 359.9f);
}

TEST_F(TransformTest, ShortOrCorruptFilesChangeNothing) {
  unsigned char good[kTransformFileBytes];
  float values[kTransformValues] = {};
  PackTransform(values, good);
  // One byte short of the full file, nothing at all, and the case labelled NaN, which replaces the
  // first four bytes and keeps the rest.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"87 bytes", std::string(reinterpret_cast<char*>(good), 87)},
      {"empty", std::string()},
      {"NaN", std::string("\x7F\xC0\x00\x00", 4) + std::string(reinterpret_cast<char*>(good) + 4, 84)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path, std::ios::binary) << c.bytes;
    // A marker that a rejected file must leave as it is.
    ViewValues.rx = 12;
    twstubs::ClearMessages();
    EXPECT_EQ(ReadTransformFile(path.c_str()), 0);
    EXPECT_EQ(ViewValues.rx, 12.0f);
    std::vector<twstubs::MessageCall> calls = twstubs::Messages();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].popup);
    EXPECT_EQ(calls[0].level, 0);
    EXPECT_EQ(calls[0].text, "Unable to read transform file '" + path + "'.");
  }
  EXPECT_TRUE(riri3z->Receive().empty());
  EXPECT_EQ(recqgl::Count("SetViewMatrix"), 0);
}

TEST_F(TransformTest, FilesThatCannotBeOpenedOrWrittenAreReported) {
  std::string missing = dir.File("no/such/file");
  EXPECT_EQ(ReadTransformFile(missing.c_str()), 0);
  EXPECT_EQ(WriteTransformFile(missing.c_str()), 0);
  EXPECT_EQ(WriteTransformFile("/dev/full"), 0);
  std::vector<twstubs::MessageCall> calls = twstubs::Messages();
  // Each failed open gives two messages, the system error and then the popup; /dev/full opens, so
  // it gives only the popup.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].text,
            "vuvuDOD: Unable to open transform file " + missing + " - No such file or directory\n");
  EXPECT_EQ(calls[1].text, "Unable to read transform file '" + missing + "'.");
  EXPECT_EQ(calls[2].text,
            "vuvuDOD: Uable to open transform file " + missing + " - No such file or directory\n");
  EXPECT_EQ(calls[3].text, "Unable to write transform file '" + missing + "'.");
  // A full disk shows when the file is closed: reported, not taken as saved.
  EXPECT_EQ(calls[4].text, "Unable to write transform file '/dev/full'.");
  EXPECT_TRUE(calls[4].popup);
}

} // namespace
