// vuvuDOD's end of an attached link inside a test process: everything the
// panels send through SndMsg arrives here as whole records, and back-
// messages can be built from the catalogue.
#ifndef TESTS_RIRI3Z_PANELS_LINKCAPTURE_H
#define TESTS_RIRI3Z_PANELS_LINKCAPTURE_H

#include "link/msgcatalog.h"
#include "platform/seqpacketlink.h"
#include "riri3z/app/appcore.h"
#include "riri3z/app/linkend.h"
#ifndef LINKCAPTURE_NO_STUBS
#include "tests/twclib/stubs/twstubs.h"
#endif

#include <gtest/gtest.h>

#include <vector>

class LinkCapture : public ::testing::Test {
protected:
  void SetUp() override {
    ResetChildCon();
    ResetConfigState();
    auto pair = platform::SeqPacketLink_c::Pair();
    AttachChildCon(std::move(pair.first), 0);
    vuvudod_ = std::move(pair.second);
    MessageRecord started;
    started.SetType(BACK_STARTED);
    ASSERT_TRUE(vuvudod_.Send(started.Data(), 4));
    CommTick();
    ASSERT_TRUE(LinkStarted());
    Sent();
#ifndef LINKCAPTURE_NO_STUBS
    twstubs::ClearMessages();
#endif
  }
  void TearDown() override {
    ResetChildCon();
    ResetConfigState();
  }
  // A back-message record built from the catalogue.
  static MessageRecord Back(int32_t type, const std::vector<LinkArg>& args) {
    MessageRecord r;
    std::string error;
    EXPECT_EQ(BuildRecord(LinkDir::ToRiri3Z, type, args, r, &error), BuildResult::Ok) << error;
    return r;
  }
  // What riri3Z sent since the last call, in order.
  std::vector<MessageRecord> Sent() {
    std::vector<MessageRecord> out;
    for (;;) {
      MessageRecord r;
      platform::SeqPacketLink_c::Recv_t got = vuvudod_.Recv(r.Data(), kMaxRecord);
      if (got.length <= 0) break;
      EXPECT_EQ(got.length, 4 + PayloadSize(LinkDir::ToVuvuDOD, r.Type()));
      out.push_back(r);
    }
    return out;
  }
  // The same as the expected records built from the catalogue, byte for byte.
  static std::vector<MessageRecord>
  Expect(const std::vector<std::pair<int32_t, std::vector<LinkArg>>>& rows) {
    std::vector<MessageRecord> out;
    for (const auto& row : rows) {
      MessageRecord r;
      std::string error;
      EXPECT_EQ(BuildRecord(LinkDir::ToVuvuDOD, row.first, row.second, r, &error), BuildResult::Ok) << error;
      out.push_back(r);
    }
    return out;
  }
  static void ExpectSame(const std::vector<MessageRecord>& got, const std::vector<MessageRecord>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      int n = 4 + PayloadSize(LinkDir::ToVuvuDOD, want[i].Type());
      for (int b = 0; b < n; ++b)
        if (got[i].Data()[b] != want[i].Data()[b]) {
          ADD_FAILURE() << "record " << i << " first differs at record byte " << b << ": got "
                        << int(got[i].Data()[b]) << " want " << int(want[i].Data()[b]);
          break;
        }
      EXPECT_EQ(std::vector<uint8_t>(got[i].Data(), got[i].Data() + n),
                std::vector<uint8_t>(want[i].Data(), want[i].Data() + n))
          << "record " << i << " type " << want[i].Type() << " got type " << got[i].Type();
    }
  }
  static std::vector<int32_t> Types(const std::vector<MessageRecord>& rs) {
    std::vector<int32_t> t;
    for (const MessageRecord& r : rs) t.push_back(r.Type());
    return t;
  }
  platform::SeqPacketLink_c vuvudod_;
};

#endif
