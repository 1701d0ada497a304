// The request registry: ids, one reply per request to its own client, and
// replies that answer nothing (never asked, answered already, or asked by a
// client that has gone).
#include "platform/seqpacketlink.h"
#include "riri3z/app/linkend.h"
#include "riri3z/app/registry.h"
#include "tests/twclib/stubs/twstubs.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using platform::SeqPacketLink_c;

struct Client_c : ReplyClient_c {
  explicit Client_c(std::vector<std::pair<Client_c*, int32_t>>* log) : log(log) {}
  // Cancelling each id this client registered means a reply that arrives after the client is
  // destroyed finds no pending entry and is dropped, as the second test relies on.
  ~Client_c() override {
    for (int32_t id : ids) TheRequestRegistry().Cancel(id);
  }
  void SetRange(ReplyCallback_c cb, const unsigned char* op) override {
    EXPECT_EQ(cb.client, this);
    // The first two bytes of the operator record are read low byte first, so the marker 200
    // written by Answer logs as 200.
    log->push_back({this, op[0] | op[1] << 8});
  }
  void Ask(int32_t object) {
    ReplyCallback_c cb;
    cb.client = this;
    // Register returns the new id; the test below shows the query sent carries 3, object, 7 and
    // that id at offsets 0, 4, 8 and 12.
    ids.push_back(TheRequestRegistry().Register(3, object, 7, &cb));
  }
  std::vector<std::pair<Client_c*, int32_t>>* log;
  std::vector<int32_t> ids;
};

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetChildCon();
    ResetRequestRegistry();
    auto pair = SeqPacketLink_c::Pair();
    AttachChildCon(std::move(pair.first), 0);
    vuvudod_ = std::move(pair.second);
    // BACK_STARTED is queued on the test's end of the pair, and CommTick consumes it before any
    // test asks anything.
    Reply(BACK_STARTED, {});
    CommTick();
  }
  void TearDown() override {
    ResetChildCon();
    ResetRequestRegistry();
  }
  void Reply(int32_t type, std::vector<LinkArg> args) {
    MessageRecord r;
    ASSERT_EQ(BuildRecord(LinkDir::ToRiri3Z, type, args, r), BuildResult::Ok);
    // Four header bytes plus the payload size fixed for this record type are sent.
    ASSERT_TRUE(vuvudod_.Send(r.Data(), 4 + PayloadSize(LinkDir::ToRiri3Z, type)));
  }
  // A query reply for id whose operator record starts with marker.
  void Answer(int32_t id, int marker) {
    MessageRecord r;
    r.SetType(BACK_QUERY_REPLY);
    r.PutI32(0, 3);
    // Offset 12 carries the request id, the same place the query put it.
    r.PutI32(12, id);
    r.PutI16(16, static_cast<int16_t>(marker));
    ASSERT_TRUE(vuvudod_.Send(r.Data(), 4 + PayloadSize(LinkDir::ToRiri3Z, BACK_QUERY_REPLY)));
  }
  // Reads until Recv returns a length of zero or less, so every query sent so far is collected.
  std::vector<MessageRecord> Queries() {
    std::vector<MessageRecord> out;
    for (;;) {
      MessageRecord r;
      if (vuvudod_.Recv(r.Data(), kMaxRecord).length <= 0) break;
      out.push_back(r);
    }
    return out;
  }
  SeqPacketLink_c vuvudod_;
};

TEST_F(RegistryTest, EachReplyReachesItsOwnClientOnce) {
  std::vector<std::pair<Client_c*, int32_t>> log;
  Client_c a(&log), b(&log);
  a.Ask(10);
  b.Ask(20);
  // Ids start at 1 and rise by one per Register.
  EXPECT_EQ(a.ids[0], 1);
  EXPECT_EQ(b.ids[0], 2);
  std::vector<MessageRecord> q = Queries();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].Type(), MSG_QUERY);
  EXPECT_EQ(q[0].I32(0), 3);
  EXPECT_EQ(q[0].I32(4), 10);
  EXPECT_EQ(q[0].I32(8), 7);
  EXPECT_EQ(q[0].I32(12), 1);
  EXPECT_EQ(q[1].I32(12), 2);
  Answer(2, 200);
  Answer(1, 100);
  Answer(2, 201); // a second reply to the same request
  Answer(99, 9);  // never asked
  Answer(0, 0);   // no request
  // One tick handles all five replies; only the first answer to ids 2 and 1 reaches a client, in
  // arrival order.
  CommTick();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], std::make_pair(&b, 200));
  EXPECT_EQ(log[1], std::make_pair(&a, 100));
  EXPECT_FALSE(TheRequestRegistry().Pending(1));
  EXPECT_FALSE(TheRequestRegistry().Pending(2));
}

TEST_F(RegistryTest, AReplyToAClientThatHasGoneIsDropped) {
  std::vector<std::pair<Client_c*, int32_t>> log;
  auto gone = std::make_unique<Client_c>(&log);
  gone->Ask(1);
  int32_t id = gone->ids[0];
  EXPECT_TRUE(TheRequestRegistry().Pending(id));
  // Destroying the client cancels its id before the reply is sent.
  gone.reset();
  EXPECT_FALSE(TheRequestRegistry().Pending(id));
  Answer(id, 5);
  CommTick();
  EXPECT_TRUE(log.empty());
}

TEST_F(RegistryTest, RegistryExistsWithoutALink) {
  ResetChildCon();
  ResetRequestRegistry();
  ChildConConfig config;
  config.debugFlags = 8;
  InitChildCon(config);
  std::vector<std::pair<Client_c*, int32_t>> log;
  Client_c a(&log);
  a.Ask(4);
  EXPECT_EQ(a.ids[0], 1);
  EXPECT_TRUE(TheRequestRegistry().Pending(1));
  // With no link attached, Register still hands out id 1 but nothing is queued to send.
  EXPECT_EQ(SendQueueLength(), 0u);
}

} // namespace
