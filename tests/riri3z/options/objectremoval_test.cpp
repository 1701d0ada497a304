// Objects removed while their option dialogs wait for vuvuDOD's replies: the
// object store builds the real option dialogs from the shipped resource
// file (under an X server), every dialog of the object pops up and asks,
// the object goes, and the late replies then reach nothing. Run under the
// address sanitizer this shows any reply delivered to a freed dialog.
#define LINKCAPTURE_NO_STUBS
#include "riri3z/app/appmain.h"
#include "riri3z/app/apputil.h"
#include "riri3z/app/messages.h"
#include "riri3z/app/registry.h"
#include "riri3z/options/optiondialogs.h"
#include "riri3z/panels/datalists.h"
#include "riri3z/panels/operators.h"
#include "riri3z/panels/optionseams.h"
#include "tests/riri3z/options/optioneditorstubs.h"
#include "tests/riri3z/panels/linkcapture.h"
#include "views/vboxes.h"
#include "views/vnotifier.h"
#include "views/vrscarchiver.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class Row : public OperatorRowView_c {
public:
  void Show(bool) override {}
  void SetName(const std::string&) override {}
  void SetParam(const std::string&) override {}
  void SetState(bool) override {}
};

class Scroll : public PanelScrollView_c {
public:
  void SetValues(int, int, int, int) override {}
  int Pos() const override { return 0; }
};

// An options-layer dialog as an operator holds it (as the objects dialog
// wraps it).
class Handle : public OperatorDialog_c {
public:
  explicit Handle(std::unique_ptr<ObjectOptionDialog_c> d) : d_(std::move(d)) {}
  void Popup() override { d_->Popup(); }
  void Popdown() override { d_->Popdown(); }
  void Reapply() override { d_->Reapply(); }

private:
  std::unique_ptr<ObjectOptionDialog_c> d_;
};

class ObjectRemovalTest : public LinkCapture {
protected:
  void SetUp() override {
    if (!mainwin()->isReady()) GTEST_SKIP() << "no X display";
    LinkCapture::SetUp();
    VRscArchiver::FlushCache();
    ResetRequestRegistry();
    VModalHook::Set([](const VModalInfo&, std::string&) { return 0; });
    view_ = new AppView_c;
    SetPopupParent(view_);
    ClearOptionDialogFactories();
    RegisterOptionDialogs();
    for (int i = 0; i < 4; ++i) rowPtrs_[i] = &rows_[i];
    panel_ = std::make_unique<OperatorsPanel_c>(rowPtrs_, &scroll_);
    ObjectEnv env;
    env.files = [] { return static_cast<FileList_c*>(nullptr); };
    env.makeDialog = [this](const OperatorDialogRequest& q) -> std::unique_ptr<OperatorDialog_c> {
      OptionDialogContext c;
      c.parent = view_;
      c.resourceFile = RIRI3Z_VRF;
      c.typeCode = q.typeCode;
      c.objectId = q.objectId;
      c.operatorCode = q.operatorCode;
      c.schemeId = q.schemeId;
      c.objectName = q.objectName;
      c.variableName = [] { return std::string("temp"); };
      std::unique_ptr<ObjectOptionDialog_c> d = MakeOptionDialog(q.className, c);
      return d ? std::make_unique<Handle>(std::move(d)) : nullptr;
    };
    store_ = std::make_unique<ObjectStore_c>(panel_.get(), std::move(env));
    Sent();
  }
  void TearDown() override {
    if (!view_) return;
    store_.reset();
    panel_.reset();
    ClearOptionDialogFactories();
    VModalHook::Set(nullptr);
    SetPopupParent(nullptr);
    delete view_;
    view_ = nullptr;
    ResetRequestRegistry();
    LinkCapture::TearDown();
  }

  // The request ids of the queries sent since the last call.
  std::vector<int32_t> Queries() {
    std::vector<int32_t> ids;
    for (const MessageRecord& r : Sent())
      if (r.Type() == MSG_QUERY) ids.push_back(r.I32(12));
    return ids;
  }
  // vuvuDOD's reply to a request: a record of plausible numbers (a range
  // 0..10, block and control 1), through the registry.
  static void Answer(int32_t request) {
    std::vector<uint8_t> payload(859, 0);
    std::memcpy(&payload[12], &request, 4);
    const float hi = 10.0f, lo = 0.0f;
    std::memcpy(&payload[16], &hi, 4);
    std::memcpy(&payload[20], &lo, 4);
    TheRequestRegistry().Reply(payload.data());
  }

  AppView_c* view_ = nullptr;
  Row rows_[4];
  OperatorRowView_c* rowPtrs_[4] = {};
  Scroll scroll_;
  std::unique_ptr<OperatorsPanel_c> panel_;
  std::unique_ptr<ObjectStore_c> store_;
};

// Per object type with option dialogs: every representation's dialog pops up and asks; the
// object goes before any reply; the replies then change nothing and the
// registry holds nothing more. A second object of the same kind that
// stays gets its own reply.
TEST_F(ObjectRemovalTest, RepliesToARemovedObjectsDialogsReachNothing) {
  for (int32_t type : {0, 2, 3, 4}) { // a map (1) has no option dialogs
    SCOPED_TRACE(type);
    ListedObject gone{"gone", 5, 10, type, 100 + type};
    ListedObject kept{"kept", 6, 10, type, 200 + type};
    store_->ObjectAdded(gone);
    store_->ObjectAdded(kept);
    Object_c* g = store_->Find(gone);
    Object_c* k = store_->Find(kept);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(k, nullptr);
    Sent();
    size_t withDialogs = 0;
    for (Operator_c* op : g->Operators()) {
      if (!op->OptionDialog()) continue;
      ++withDialogs;
      op->MarkOn(); // options open on a representation that is on
      op->OpenOptions();
    }
    std::vector<int32_t> asked = Queries();
    EXPECT_EQ(asked.size(), withDialogs);
    EXPECT_GT(withDialogs, 0u);
    Operator_c* first = nullptr;
    for (Operator_c* op : k->Operators())
      if (op->OptionDialog() && !first) first = op;
    ASSERT_NE(first, nullptr);
    first->MarkOn();
    first->OpenOptions();
    std::vector<int32_t> keptAsked = Queries();
    ASSERT_EQ(keptAsked.size(), 1u);

    store_->ObjectGone(gone);
    EXPECT_EQ(store_->Find(gone), nullptr);
    for (int32_t id : asked) EXPECT_FALSE(TheRequestRegistry().Pending(id)) << id;
    EXPECT_TRUE(TheRequestRegistry().Pending(keptAsked[0]));
    for (int32_t id : asked) Answer(id);
    EXPECT_TRUE(Sent().empty());
    Answer(keptAsked[0]);
    EXPECT_EQ(TheRequestRegistry().PendingCount(), 0u);
    store_->ObjectGone(kept);
    Sent();
  }
}

// The whole store goes (the data set unloaded, the program ending) while
// queries wait.
TEST_F(ObjectRemovalTest, TheStoreGoingWithQueriesWaitingLeavesNoneBehind) {
  ListedObject slice{"slice", 7, 10, 4, 1};
  store_->ObjectAdded(slice);
  for (Operator_c* op : store_->Find(slice)->Operators())
    if (op->OptionDialog()) {
      op->MarkOn();
      op->OpenOptions();
    }
  std::vector<int32_t> asked = Queries();
  ASSERT_FALSE(asked.empty());
  store_.reset();
  EXPECT_EQ(TheRequestRegistry().PendingCount(), 0u);
  for (int32_t id : asked) Answer(id);
  EXPECT_TRUE(Sent().empty());
}

} // namespace
