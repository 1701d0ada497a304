// vuvuDOD's own msgprintf and puprintf (no test doubles): they send their
// record and write the debug log.
#include "vuvudod/core/comm.h"
#include "vuvudod/core/commwait.h"

#include "platform/doorbellsem.h"
#include "tests/tempdir.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

// Program name and message catalogue that the reporting code links against.
const char* AppProgramName() { return "vuvuDOD"; }
const twMsgRow* AppCatalogue() { return vuvuDODCatalogue; }

namespace {

TEST(MsgPrintfTest, ReportsGoToRiriThreeZAndTheLog) {
  TempDir tmp("reza-reports-");
  ASSERT_FALSE(tmp.Path().empty());
  std::string dir = tmp.Path(), sem = dir + "/rezaCommEventSem", log = dir + "/vuvuDOD.log";
  platform::DoorbellSem_c owner;
  ASSERT_EQ(owner.Create(sem), 0);
  // The test keeps the first end of the link and reads from it the records that the attached
  // second end sends.
  auto pair = platform::SeqPacketLink_c::Pair();
  AttachChannel(std::move(pair.second), std::unique_ptr<CommWait>(new CommWait(sem, nullptr)));
  Dnew(log.c_str());

  puprintf(-1, -1, 3, "Unable to open font file %s", "meteo.fnt");
  msgprintf(-1, -1, "%s: %s\n", "vuvuDOD", std::string(2000, 'e').c_str());
  Dend();

  MessageRecord r;
  // A puprintf record is 4 bytes followed by a 260-byte payload: the level 3 as a 32-bit value at
  // offset 0, then a 256-byte text field at offset 4.
  ASSERT_EQ(pair.first.Recv(r.Data(), kMaxRecord).length, 4 + 260);
  EXPECT_EQ(r.Type(), BACK_MESSAGE);
  EXPECT_EQ(r.I32(0), 3);
  EXPECT_EQ(r.Text(4, 256), "Unable to open font file meteo.fnt");
  // msgprintf sends a 257-byte text field: the 9 characters of "vuvuDOD: " plus 247 e's fill 256,
  // and byte 256 is the terminator, so the rest of the text and the newline are dropped.
  ASSERT_EQ(pair.first.Recv(r.Data(), kMaxRecord).length, 4 + 257);
  EXPECT_EQ(r.Type(), BACK_ERROR);
  EXPECT_EQ(r.Text(0, 257), "vuvuDOD: " + std::string(247, 'e'));
  EXPECT_EQ(r.Payload()[256], 0);

  std::ifstream in(log);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  EXPECT_NE(text.find("puprintf(39): Unable to open font file meteo.fnt"), std::string::npos) << text;
  // The log keeps what the record cannot: the text up to 1023 characters.
  EXPECT_NE(text.find("msgprintf(40): vuvuDOD: " + std::string(1014, 'e')), std::string::npos);
  EXPECT_EQ(text.find(std::string(1015, 'e')), std::string::npos);

  CloseChannel();
  owner.Close();
  unlink(sem.c_str());
}

} // namespace
