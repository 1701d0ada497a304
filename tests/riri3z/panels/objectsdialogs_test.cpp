// The objects dialog with its operators panel, the name dialog and the
// slicer dialog under an X server, in one process: built from the shipped
// resource file next to the data tree, driven by control name, with stub
// option dialogs registered under the option dialogs' class names and
// vuvuDOD's side of a socket pair played by the test.
#define LINKCAPTURE_NO_STUBS
#include "link/slicedefinition.h"
#include "riri3z/app/appmain.h"
#include "riri3z/app/messages.h"
#include "riri3z/app/registry.h"
#include "riri3z/panels/datatreedialog.h"
#include "riri3z/panels/namedialog.h"
#include "riri3z/panels/objectsdialog.h"
#include "riri3z/panels/optionseams.h"
#include "riri3z/panels/panelseams.h"
#include "riri3z/panels/slicerdialog.h"
#include "tests/riri3z/panels/dialogdriver.h"
#include "tests/riri3z/panels/linkcapture.h"
#include "tests/tempdir.h"
#include "twClib/debug.h"
#include "views/vboxes.h"
#include "views/vdial.h"
#include "views/vnotifier.h"
#include "views/vrscarchiver.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kOptionClasses[] = {
    "IsoOptionDialog_c",      "ContourOptionDialog_c", "ColFieldsOptionDialog_c",
    "RefLineOptionDialog_c",  "ArrowOptionDialog_c",   "StreamOptionDialog_c",
    "ColShapeOptionDialog_c", "LabelOptionDialog_c",   "PartOptionDialog_c"};

// What the stub option dialogs saw, shared by all of them.
struct StubJournal {
  int ranges = 0; // replies delivered
  std::vector<std::string> events;
};
StubJournal* gJournal = nullptr;

// An option dialog that sends a recognisable default record on Reapply and
// asks for ranges on Popup, as the real ones do.
class StubOptionDialog : public ObjectOptionDialog_c {
public:
  StubOptionDialog(const OptionDialogContext& c, std::string cls)
      : ObjectOptionDialog_c(c.parent, c.resourceFile, "ASpeedDialog",
                             OptionTarget{c.typeCode, c.objectId, c.operatorCode}),
        cls_(std::move(cls)), variable_(c.variableName) {}
  void Reapply() override {
    uint8_t words[52] = {};
    words[0] = static_cast<uint8_t>(Target().operatorCode + 100);
    SndMsg(MSG_SET_OPTIONS, Target().typeCode, Target().objectId, Target().operatorCode,
           LinkBytes{words, 52});
  }
  void Popup() override {
    gJournal->events.push_back("popup " + cls_ + " " + (variable_ ? variable_() : std::string("?")));
    RequestRange();
  }
  void Popdown() override { gJournal->events.push_back("popdown " + cls_); }
  void SetRange(ReplyCallback_c, const unsigned char*) override { ++gJournal->ranges; }

private:
  std::string cls_;
  std::function<std::string()> variable_;
};

// The 48-byte definition laid down field by field at its fixed offsets.
LinkBytes Def(int32_t action, int32_t axis, int32_t kind, double position, int32_t reset, int32_t u,
              int32_t v, double pitch, double yaw) {
  static uint8_t b[8][48];
  static int next = 0;
  uint8_t* d = b[next++ % 8];
  std::memcpy(d + 0, &action, 4);
  std::memcpy(d + 4, &axis, 4);
  std::memcpy(d + 8, &kind, 4);
  std::memcpy(d + 12, &position, 8);
  std::memcpy(d + 20, &reset, 4);
  std::memcpy(d + 24, &u, 4);
  std::memcpy(d + 28, &v, 4);
  std::memcpy(d + 32, &pitch, 8);
  std::memcpy(d + 40, &yaw, 8);
  return LinkBytes{d, 48};
}

class ObjectsDialogTest : public LinkCapture, protected DialogDriver {
protected:
  void SetUp() override {
    if (!mainwin()->isReady()) GTEST_SKIP() << "no X display";
    LinkCapture::SetUp();
    InstallPanelBackHandlers();
    ResetRequestRegistry();
    VRscArchiver::FlushCache();
    if (!VDial::IsInitialized()) {
      ASSERT_EQ(VDial::Initialize(RIRI3Z_VRF), 1);
    }
    VModalHook::Set([this](const VModalInfo& info, std::string&) {
      boxes_.push_back(info.kind + "|" + info.title + "|" + info.text);
      if (info.kind == "yesno") return yes_ ? 0 : 1;
      return 0;
    });
    gJournal = &journal_;
    for (const char* cls : kOptionClasses)
      RegisterOptionDialogFactory(
          cls, [cls](const OptionDialogContext& c) { return std::make_unique<StubOptionDialog>(c, cls); });
    logPath_ = dir_.Path() + "/debug.log";
    Dstart(logPath_.c_str());
    view_ = new AppView_c;
    SetPopupParent(view_);
    tree_ = GetDataTreeDialog(view_, RIRI3Z_VRF);
    objects_ = GetOperatorsDialog(view_, RIRI3Z_VRF);
  }
  void TearDown() override {
    if (!view_) return;
    DeleteDataTreeDialog();
    DeleteOperatorsDialog();
    ClearOptionDialogFactories();
    gJournal = nullptr;
    VModalHook::Set(nullptr);
    SetPopupParent(nullptr);
    delete view_;
    Dend();
    ResetRequestRegistry();
    LinkCapture::TearDown();
  }
  std::string Log() {
    Dend();
    std::stringstream s;
    s << std::ifstream(logPath_).rdbuf();
    Dstart(logPath_.c_str());
    return s.str();
  }
  void UserSelects(VDialog* d, const char* box, int row) {
    VListBox* b = Find<VListBox>(d, box);
    ASSERT_NE(b, nullptr);
    b->select(row);
    b->userSelect(false);
  }
  std::vector<std::string> Rows(VDialog* d, const char* box) {
    std::vector<std::string> out;
    if (VListBox* b = Find<VListBox>(d, box))
      for (int i = 0; i < b->count(); ++i) out.push_back(b->rowText(i));
    return out;
  }
  std::string Text(VDialog* d, const char* name) {
    VTextBox* t = Find<VTextBox>(d, name);
    return t ? t->text() : "?";
  }
  bool Shown(VDialog* d, const char* name) {
    VWindow* w = d->findWindow(name, VWindow::theClass());
    return w && w->isShown();
  }
  // One grid data set (scheme 30 of class 3) with scalar T and vector wind.
  void LoadGrid() {
    std::string path = dir_.Write("run1.nc", std::string("CDF\x01") + std::string(80, '\0'));
    const int32_t id = tree_->LoadDataFile(path);
    ASSERT_GE(id, 0);
    DispatchBackMsg(Back(BACK_CLASS_ADDED, {"model", id, 3}));
    DispatchBackMsg(Back(BACK_SCHEME_ADDED, {"grid a", 3, 30, 1}));
    DispatchBackMsg(Back(BACK_SCALAR_ADDED, {"Temperature", "T", "K", 30, 1}));
    DispatchBackMsg(Back(BACK_VECTOR_ADDED, {"wind", 30, 2}));
    DispatchBackMsg(Back(BACK_LOADED, {id, 1}));
    Sent();
    boxes_.clear();
  }
  void Name(const std::string& typed, int free) {
    NameDialog* n = GetNameDialog();
    Find<VEditLine>(n, "NameEditLine")->setText(typed);
    Click(n, "OkButton");
    // vuvuDOD answers with the name and the check's echo word it was sent.
    n->OnNameChecked(Back(BACK_NAME_CHECKED, {typed.substr(0, 255), free, n->Check().Awaiting()}));
  }

  // The definition of the last record sent (and the others dropped).
  SliceDefinitionWords LastDefinition() {
    std::vector<MessageRecord> got = Sent();
    EXPECT_FALSE(got.empty());
    if (got.empty() || got.back().Type() != MSG_CREATE_OBJECT) return SliceDefinitionWords{};
    return DecodeSliceDefinition(got.back().Data() + 4 + kSliceDefinitionPayloadOffset);
  }

  TempDir dir_;
  std::string logPath_;
  StubJournal journal_;
  AppView_c* view_ = nullptr;
  DataTreeDialog* tree_ = nullptr;
  OperatorsDialog* objects_ = nullptr;
  std::vector<std::string> boxes_;
  bool yes_ = true;
};

TEST_F(ObjectsDialogTest, EveryControlIsInTheLayouts) {
  ASSERT_TRUE(objects_->Loaded());
  EXPECT_TRUE(objects_->isShown());
  for (const char* n : {"ClassListBox", "ObjectListBox"}) Find<VListBox>(objects_, n);
  for (const char* n : {"CreateButton", "RemoveButton"}) Find<VButton>(objects_, n);
  for (int i = 1; i <= 4; ++i) {
    std::string k = std::to_string(i);
    Find<VTextBox>(objects_, ("Name" + k + "TextBox").c_str());
    Find<VTextBox>(objects_, ("Param" + k + "TextBox").c_str());
    Find<VToggleButton>(objects_, ("Set" + k + "Button").c_str());
    Find<VToggleButton>(objects_, ("Clear" + k + "Button").c_str());
    Find<VButton>(objects_, ("Options" + k + "Button").c_str());
    // All rows start hidden.
    EXPECT_FALSE(Shown(objects_, ("Set" + k + "Button").c_str()));
  }
  Find<VScrollBar>(objects_, "ScrollBar");
  NameDialog* n = GetNameDialog();
  ASSERT_NE(n, nullptr);
  EXPECT_FALSE(n->isShown());
  Find<VEditLine>(n, "NameEditLine");
  SlicerDialog* s = GetSlicerDialog();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->isShown());
  for (const char* e : {"ValueEditLine", "XCellsEditLine", "YCellsEditLine"}) Find<VEditLine>(s, e);
  for (const char* b : {"StandardButton", "IJKButton", "ArbitraryButton"}) Find<VToggleButton>(s, b);
  for (const char* b :
       {"SlicerXYButton", "SlicerXZButton", "SlicerYZButton", "ApplyButton", "OkButton", "CloseButton"})
    Find<VButton>(s, b);
  for (const char* p : {"PitchDial", "YawDial"}) Find<VPlaceholder>(s, p);
  VScrollBar* bar = Find<VScrollBar>(s, "SlicerScrollBar");
  EXPECT_EQ(bar->lo(), 0);
  EXPECT_EQ(bar->hi(), 10000);
  EXPECT_EQ(bar->lineStep(), 10);
  EXPECT_EQ(bar->pageStep(), 200);
  ASSERT_NE(s->PitchDial(), nullptr);
  EXPECT_EQ(s->PitchDial()->maximum(), 6283);
  std::string log = Log();
  EXPECT_EQ(log.find("Unable to find"), std::string::npos) << log;
  EXPECT_EQ(log.find("Unable to Open"), std::string::npos) << log;
  EXPECT_TRUE(Sent().empty());
}

// Load, Create an isosurface through the name dialog (a taken name first),
// the announced object with its representation, Set, Options, Remove; the
// range request of the removed object's dialog finds nobody.
TEST_F(ObjectsDialogTest, IsosurfaceFromCreationToRemoval) {
  LoadGrid();
  EXPECT_EQ(Rows(objects_, "ClassListBox"), (std::vector<std::string>{"Slice", "Isosurface"}));
  UserSelects(objects_, "ClassListBox", 1);
  Click(objects_, "CreateButton");
  NameDialog* n = GetNameDialog();
  EXPECT_TRUE(n->isShown());
  EXPECT_EQ(Find<VEditLine>(n, "NameEditLine")->text(), "Isosurface 1");
  Name("Iso A", 0);
  EXPECT_EQ(boxes_, std::vector<std::string>{
                        "report|riri3Z Message|'Iso A' is not a unique name.  Please try again."});
  EXPECT_TRUE(n->isShown());
  Name(std::string(300, 'n'), 1);
  EXPECT_FALSE(n->isShown());
  uint8_t zero[48] = {};
  std::string cut(255, 'n');
  std::vector<MessageRecord> made = Sent();
  ASSERT_EQ(made.size(), 3u);
  // Each OK numbers its check.
  const int32_t first = made[0].I32(256), second = made[1].I32(256);
  EXPECT_NE(first, 0);
  EXPECT_NE(first, second);
  ExpectSame(made, Expect({{MSG_CHECK_NAME, {"Iso A", first}},
                           {MSG_CHECK_NAME, {cut, second}},
                           {MSG_CREATE_OBJECT, {cut, 0, 3, 30, LinkBytes{zero, 48}}}}));

  DispatchBackMsg(Back(BACK_OBJECT_ADDED, {"Iso A", 0, 50, 30, 0}));
  uint8_t defaults[52] = {111};
  ExpectSame(Sent(), Expect({{MSG_SET_OPTIONS, {0, 50, 11, LinkBytes{defaults, 52}}},
                             {MSG_SELECT_OBJECT, {-1, -1, 1}},
                             {MSG_SELECT_OBJECT, {0, 50, 0}}}));
  EXPECT_EQ(Rows(objects_, "ObjectListBox"), std::vector<std::string>{"Iso A"});
  EXPECT_EQ(Text(objects_, "Name1TextBox"), "Render Isosurface");
  EXPECT_TRUE(Shown(objects_, "Set1Button"));
  EXPECT_FALSE(Shown(objects_, "Set2Button"));
  EXPECT_EQ(Find<VToggleButton>(objects_, "Clear1Button")->getState(), 1);

  // Options while off: nothing. Set with scalar T, then Options.
  Click(objects_, "Options1Button");
  EXPECT_TRUE(journal_.events.empty());
  UserSelects(tree_, "ScalarsListBox", 0);
  Sent();
  Click(objects_, "Set1Button");
  ExpectSame(Sent(), Expect({{MSG_SET_OBJECT_SCHEME, {0, 50, -1}},
                             {MSG_SET_OPERATOR_SCALAR, {0, 50, 11}},
                             {MSG_ENABLE_OPERATOR, {0, 50, 11, 1}}}));
  EXPECT_EQ(Text(objects_, "Param1TextBox"), "T");
  EXPECT_EQ(Find<VToggleButton>(objects_, "Set1Button")->getState(), 1);
  EXPECT_EQ(Find<VToggleButton>(objects_, "Clear1Button")->getState(), 0);
  Click(objects_, "Options1Button");
  EXPECT_EQ(journal_.events, std::vector<std::string>{"popup IsoOptionDialog_c T"});
  std::vector<MessageRecord> query = Sent();
  ASSERT_EQ(query.size(), 1u);
  EXPECT_EQ(query[0].Type(), MSG_QUERY);
  int32_t request = query[0].I32(12);

  // Remove: No keeps it; Yes removes it and its dialog.
  yes_ = false;
  Click(objects_, "RemoveButton");
  EXPECT_EQ(boxes_.back(), "yesno|Remove|Permanently remove 'Iso A'?");
  EXPECT_TRUE(Sent().empty());
  yes_ = true;
  Click(objects_, "RemoveButton");
  ExpectSame(Sent(), Expect({{MSG_REMOVE_OBJECT, {0, 50}}}));
  EXPECT_TRUE(Rows(objects_, "ObjectListBox").empty());
  EXPECT_FALSE(Shown(objects_, "Set1Button"));
  EXPECT_FALSE(TheRequestRegistry().Pending(request));
  MessageRecord reply;
  reply.SetType(BACK_QUERY_REPLY);
  reply.PutI32(0, 0);
  reply.PutI32(4, 50);
  reply.PutI32(8, 11);
  reply.PutI32(12, request);
  ASSERT_TRUE(vuvudod_.Send(reply.Data(), 4 + PayloadSize(LinkDir::ToRiri3Z, BACK_QUERY_REPLY)));
  CommTick();
  EXPECT_EQ(journal_.ranges, 0);
  // Nothing left to remove.
  Click(objects_, "RemoveButton");
  EXPECT_EQ(boxes_.back(), "report|riri3Z Message|No Object has been selected for removal.");
}

// A slice whose contour dialog cannot be built: the log says so and the
// other five dialogs send their defaults in panel order. vuvuDOD's "on" for
// its contours shows the row on without a record.
TEST_F(ObjectsDialogTest, SliceRepresentationsAndAMissingDialog) {
  RegisterOptionDialogFactory("ContourOptionDialog_c", nullptr);
  LoadGrid();
  DispatchBackMsg(Back(BACK_OBJECT_ADDED, {"Slice 1", 4, 60, 30, 0}));
  std::vector<std::pair<int32_t, std::vector<LinkArg>>> want;
  static uint8_t words[5][52];
  int k = 0;
  for (int32_t code : {1, 12, 0, 16, 10}) {
    std::memset(words[k], 0, 52);
    words[k][0] = static_cast<uint8_t>(code + 100);
    want.push_back({MSG_SET_OPTIONS, {4, 60, code, LinkBytes{words[k], 52}}});
    ++k;
  }
  want.push_back({MSG_SELECT_OBJECT, {-1, -1, 1}});
  want.push_back({MSG_SELECT_OBJECT, {4, 60, 0}});
  ExpectSame(Sent(), Expect(want));
  EXPECT_NE(Log().find("Unable to construct ContourOptionDialog_c"), std::string::npos);
  VScrollBar* bar = Find<VScrollBar>(objects_, "ScrollBar");
  EXPECT_EQ(bar->hi(), 2);
  bar->setPos(2);
  bar->userChange();
  EXPECT_EQ(Text(objects_, "Name4TextBox"), "Reference Lines");
  EXPECT_EQ(Text(objects_, "Name1TextBox"), "Contours");
  DispatchBackMsg(Back(BACK_OPERATOR_STATE, {4, 60, 2, 1, 0, 0}));
  EXPECT_EQ(Find<VToggleButton>(objects_, "Set1Button")->getState(), 1);
  EXPECT_TRUE(Sent().empty());
  // Options of the contours (on, no dialog) opens nothing.
  Click(objects_, "Options1Button");
  EXPECT_TRUE(journal_.events.empty());
  DispatchBackMsg(Back(BACK_OPERATOR_STATE, {4, 60, 2, 0, 0, 0}));
  ExpectSame(Sent(), Expect({{MSG_ENABLE_OPERATOR, {4, 60, 2, 0}}}));
  EXPECT_EQ(Find<VToggleButton>(objects_, "Clear1Button")->getState(), 1);
  // Unloading removes the slice without a MSG_REMOVE_OBJECT.
  tree_->RemoveAllDataFiles();
  EXPECT_TRUE(Rows(objects_, "ObjectListBox").empty());
  for (const MessageRecord& r : Sent()) EXPECT_NE(r.Type(), MSG_REMOVE_OBJECT);
}

// The slicer on screen: opened by Create on "Slice", moved by its scroll
// bar, turned by its dials, answered by vuvuDOD; Ok with a name builds the
// slice and closes.
TEST_F(ObjectsDialogTest, SlicerStreamsDefinitionsAndMakesASlice) {
  LoadGrid();
  Click(objects_, "CreateButton"); // Slice is chosen
  SlicerDialog* s = GetSlicerDialog();
  EXPECT_TRUE(s->isShown());
  ExpectSame(Sent(), Expect({{MSG_CREATE_OBJECT, {"", 4, 3, 30, Def(3, 2, 3, 0, 1, 60, 60, 0, 0)}},
                             {MSG_CREATE_OBJECT, {"", 4, 3, 30, Def(5, 2, 3, 0, 0, 60, 60, 0, 0)}}}));
  VScrollBar* bar = Find<VScrollBar>(s, "SlicerScrollBar");
  struct Move {
    int scroll;
    double position;
  };
  for (const Move& m : {Move{0, -500}, Move{4999, -1}, Move{5000, 0}, Move{10000, 500}}) {
    bar->setPos(m.scroll);
    bar->userChange();
    ExpectSame(Sent(),
               Expect({{MSG_CREATE_OBJECT, {"", 4, 3, 30, Def(5, 2, 3, m.position, 0, 60, 60, 0, 0)}}}));
  }
  Click(s, "SlicerXZButton");
  EXPECT_EQ(s->PitchDial()->value(), 1570);
  EXPECT_EQ(bar->getPos(), 5000);
  EXPECT_EQ(Types(Sent()), std::vector<int32_t>(2, MSG_CREATE_OBJECT));

  // Arbitrary: dials shown, cell lines enabled; a cell count is held.
  VToggleButton* arbitrary = Find<VToggleButton>(s, "ArbitraryButton");
  arbitrary->setState(1);
  arbitrary->clicked();
  EXPECT_TRUE(s->PitchDial()->isShown());
  EXPECT_TRUE(Find<VEditLine>(s, "XCellsEditLine")->isEnabled());
  EXPECT_EQ(Find<VToggleButton>(s, "StandardButton")->getState(), 0);
  Sent();
  s->YawDial()->setValue(1000);
  // A turn as the dial reports it (its client runs when a drag ends).
  s->YawDial()->mouseDn(40, 10);
  s->YawDial()->mouseUp(40, 10);
  SliceDefinitionWords w = LastDefinition();
  EXPECT_EQ(w.plane.axis, 3);
  EXPECT_EQ(w.plane.kind, 4);
  EXPECT_DOUBLE_EQ(w.plane.yaw, s->YawDial()->value() / 1000.0);
  EXPECT_FALSE(Find<VEditLine>(s, "ValueEditLine")->isEnabled());
  // A cell count typed out of range is sent held, and the line shows it
  // held once the user is done with it (the next event).
  VEditLine* cells = Find<VEditLine>(s, "XCellsEditLine");
  s->Logic().MutableControls().cellsU = "0";
  s->Logic().CellsChanged();
  w = LastDefinition();
  EXPECT_EQ(w.plane.cellsU, 2);
  bar->setPos(6000);
  bar->userChange();
  EXPECT_EQ(cells->text(), "2");
  EXPECT_EQ(LastDefinition().plane.cellsU, 2);

  // vuvuDOD's answers: the modes it allows, the plane's place (no echo).
  s->OnSliceStatus(Back(BACK_SLICE_STATUS, {0, 0, 0}));
  for (const char* b : {"StandardButton", "IJKButton", "ArbitraryButton"})
    EXPECT_FALSE(Find<VToggleButton>(s, b)->isEnabled()) << b;
  Click(s, "SlicerXYButton");
  Sent();
  s->OnSliceAdded(Back(BACK_SLICE_ADDED, {1, 2, 25}));
  EXPECT_EQ(bar->getPos(), 5250);
  EXPECT_TRUE(Sent().empty());

  // Enter in the value line sets the plane by value and opens no name.
  VEditLine* value = Find<VEditLine>(s, "ValueEditLine");
  value->setText("12.5");
  value->userEnter();
  EXPECT_FALSE(GetNameDialog()->isShown());
  w = LastDefinition();
  EXPECT_EQ(w.action, 6);
  EXPECT_DOUBLE_EQ(w.plane.position, 12.5);

  // Ok: the name dialog proposes "Slice 1"; a free name builds and closes.
  Click(s, "OkButton");
  EXPECT_TRUE(GetNameDialog()->isShown());
  EXPECT_EQ(Find<VEditLine>(GetNameDialog(), "NameEditLine")->text(), "Slice 1");
  Name("Slice 1", 1);
  std::vector<MessageRecord> made = Sent();
  ASSERT_EQ(made.size(), 6u); // check, cancel, set, queue, build, cancel
  EXPECT_EQ(made[0].Type(), MSG_CHECK_NAME);
  std::vector<int32_t> actions;
  for (size_t i = 1; i < made.size(); ++i) {
    EXPECT_EQ(made[i].Type(), MSG_CREATE_OBJECT);
    actions.push_back(DecodeSliceDefinition(made[i].Data() + 4 + kSliceDefinitionPayloadOffset).action);
  }
  EXPECT_EQ(actions, (std::vector<int32_t>{1, 5, 4, 2, 1}));
  EXPECT_EQ(made[4].Text(0, 256), "Slice 1");
  EXPECT_FALSE(s->isShown());
  // Closed: nothing streams any more.
  bar->setPos(100);
  bar->userChange();
  EXPECT_TRUE(Sent().empty());

  // Opened again, then shut by the window's close box: the preview is
  // cancelled as by Close.
  UserSelects(objects_, "ClassListBox", 0);
  Click(objects_, "CreateButton");
  EXPECT_TRUE(s->isShown());
  Sent();
  s->show(false);
  EXPECT_FALSE(s->isShown());
  EXPECT_EQ(LastDefinition().action, 1);
  bar->setPos(300);
  bar->userChange();
  EXPECT_TRUE(Sent().empty());
}

// The slicer does not outlive its data set: unloading the file closes it
// with a cancel of the preview, and neither the scroll bar nor a name given
// afterwards sends anything for the grid that is gone.
TEST_F(ObjectsDialogTest, UnloadingTheGridClosesTheSlicer) {
  for (bool naming : {false, true}) {
    SCOPED_TRACE(naming ? "while the name dialog waits" : "while streaming");
    LoadGrid();
    UserSelects(objects_, "ClassListBox", 0);
    Click(objects_, "CreateButton");
    SlicerDialog* s = GetSlicerDialog();
    ASSERT_TRUE(s->isShown());
    if (naming) {
      Click(s, "OkButton");
      ASSERT_TRUE(GetNameDialog()->isShown());
    }
    Sent();
    Click(tree_, "UnloadPushButton");
    EXPECT_FALSE(s->isShown());
    std::vector<MessageRecord> sent = Sent();
    std::vector<int32_t> actions;
    for (const MessageRecord& r : sent)
      if (r.Type() == MSG_CREATE_OBJECT)
        actions.push_back(DecodeSliceDefinition(r.Data() + 4 + kSliceDefinitionPayloadOffset).action);
    EXPECT_EQ(actions, std::vector<int32_t>{1});
    VScrollBar* bar = Find<VScrollBar>(s, "SlicerScrollBar");
    bar->setPos(700);
    bar->userChange();
    if (naming && GetNameDialog()->isShown()) Name("Slice 9", 1);
    for (const MessageRecord& r : Sent()) EXPECT_NE(r.Type(), MSG_CREATE_OBJECT);
    EXPECT_FALSE(s->isShown());
  }
}

// Every list shows what belongs to the row chosen above it: a class shows
// its data sets and the types made from them, a file without classes empties
// every box below it and the objects dialog, and vuvuDOD is told the
// selections shown.
TEST_F(ObjectsDialogTest, EveryListFollowsTheRowChosenAboveIt) {
  std::string path = dir_.Write("run1.nc", std::string("CDF\x01") + std::string(80, '\0'));
  ASSERT_EQ(tree_->LoadDataFile(path), 0);
  DispatchBackMsg(Back(BACK_CLASS_ADDED, {"model", 0, 3}));
  DispatchBackMsg(Back(BACK_SCHEME_ADDED, {"grid a", 3, 30, 1}));
  DispatchBackMsg(Back(BACK_CLASS_ADDED, {"stations", 0, 4}));
  DispatchBackMsg(Back(BACK_SCHEME_ADDED, {"sites", 4, 40, 0}));
  DispatchBackMsg(Back(BACK_SCALAR_ADDED, {"Pressure", "P", "Pa", 40, 1}));
  DispatchBackMsg(Back(BACK_LOADED, {0, 1}));
  DispatchBackMsg(Back(BACK_OBJECT_ADDED, {"Slice 1", 4, 60, 30, 0}));
  Sent();
  EXPECT_EQ(Rows(objects_, "ClassListBox"), (std::vector<std::string>{"Slice", "Isosurface"}));
  EXPECT_EQ(Rows(objects_, "ObjectListBox"), std::vector<std::string>{"Slice 1"});

  UserSelects(tree_, "ClassListBox", 1);
  EXPECT_EQ(Rows(tree_, "DataSetListBox"), std::vector<std::string>{"sites"});
  EXPECT_EQ(Rows(tree_, "ScalarsListBox"), std::vector<std::string>{"P"});
  EXPECT_EQ(Rows(objects_, "ClassListBox"), std::vector<std::string>{"SetOfPoints"});
  EXPECT_TRUE(Rows(objects_, "ObjectListBox").empty());
  ExpectSame(Sent(),
             Expect({{MSG_SELECT_CLASS, {4}}, {MSG_SELECT_SCHEME, {40}}, {MSG_SELECT_SCALAR, {"P"}}}));

  // A second file that brought no classes (its load said nothing).
  path = dir_.Write("plain.nc", std::string("CDF\x01") + std::string(80, '\0'));
  const int32_t plain = tree_->LoadDataFile(path);
  ASSERT_GE(plain, 0);
  DispatchBackMsg(Back(BACK_LOADED, {plain, 1}));
  ASSERT_EQ(Rows(tree_, "FileListBox"), (std::vector<std::string>{"run1.nc", "plain.nc"}));
  Sent();
  UserSelects(tree_, "FileListBox", 1);
  for (const char* b : {"ClassListBox", "DataSetListBox", "ScalarsListBox", "VectorsListBox"})
    EXPECT_TRUE(Rows(tree_, b).empty()) << b;
  EXPECT_TRUE(Rows(objects_, "ClassListBox").empty());
  EXPECT_TRUE(Rows(objects_, "ObjectListBox").empty());
  EXPECT_FALSE(Shown(objects_, "Name1TextBox"));
  EXPECT_TRUE(Sent().empty());

  // Back to the first file: its chosen class, data set and variables again.
  UserSelects(tree_, "FileListBox", 0);
  EXPECT_EQ(Rows(tree_, "ClassListBox"), (std::vector<std::string>{"model", "stations"}));
  EXPECT_EQ(Rows(tree_, "DataSetListBox"), std::vector<std::string>{"sites"});
  EXPECT_EQ(Rows(objects_, "ClassListBox"), std::vector<std::string>{"SetOfPoints"});
  ExpectSame(Sent(),
             Expect({{MSG_SELECT_CLASS, {4}}, {MSG_SELECT_SCHEME, {40}}, {MSG_SELECT_SCALAR, {"P"}}}));
  UserSelects(tree_, "ClassListBox", 0);
  EXPECT_EQ(Rows(objects_, "ClassListBox"), (std::vector<std::string>{"Slice", "Isosurface"}));
  EXPECT_EQ(Rows(objects_, "ObjectListBox"), std::vector<std::string>{"Slice 1"});
  Sent();
}

// The name dialog's own edges: cancel answers once with none; opened
// without a requester, OK and a free answer only hide it.
TEST_F(ObjectsDialogTest, NameDialogCancelAndNoRequester) {
  NameDialog* n = GetNameDialog();
  std::vector<std::string> answers;
  OpenNameDialog("first", [&](const std::string* name) { answers.push_back(name ? *name : "<none>"); });
  Name("first", 0);
  Click(n, "CancelButton");
  Click(n, "CancelButton");
  EXPECT_EQ(answers, std::vector<std::string>{"<none>"});
  EXPECT_FALSE(n->isShown());
  OpenNameDialog("second", nullptr);
  EXPECT_TRUE(n->isShown());
  Name("second", 1);
  EXPECT_FALSE(n->isShown());
  EXPECT_EQ(answers.size(), 1u);
  // The window's close box is a Cancel: the requester hears of it once.
  OpenNameDialog("third", [&](const std::string* name) { answers.push_back(name ? *name : "<none>"); });
  n->show(false);
  EXPECT_FALSE(n->isShown());
  EXPECT_EQ(answers, (std::vector<std::string>{"<none>", "<none>"}));
  Click(n, "CancelButton");
  EXPECT_EQ(answers.size(), 2u);
  Sent();
}

// The objects dialog may go before the data tree: the lists made while it
// was there stop telling it anything (under ASan: no use after free).
TEST_F(ObjectsDialogTest, TheDataTreeOutlivesTheObjectsDialog) {
  LoadGrid();
  DispatchBackMsg(Back(BACK_OBJECT_ADDED, {"Slice 1", 4, 60, 30, 0}));
  DeleteOperatorsDialog();
  objects_ = nullptr;
  tree_->RemoveAllDataFiles();
  EXPECT_EQ(tree_->Tree()->Files()->Count(), 0);
  for (const MessageRecord& r : Sent()) EXPECT_NE(r.Type(), MSG_REMOVE_OBJECT);
}

// The seams riri3Z installs make the objects, name and slicer dialogs with
// the data tree, show and hide the objects dialog, and route their
// back-messages.
TEST_F(ObjectsDialogTest, ProgramSeamsRouteTheObjectsMessages) {
  DeleteDataTreeDialog();
  DeleteOperatorsDialog();
  SetMainWindow(view_);
  const std::string keep = InstallDirectory;
  InstallDirectory = std::string(RIRI3Z_VRF).substr(0, std::string(RIRI3Z_VRF).rfind('/'));
  SetResourceFileName();
  InstallSeams(MakePanelSeams());
  Seams().CreateMenuDialogs();
  tree_ = GetDataTreeDialog();
  objects_ = GetOperatorsDialog();
  ASSERT_NE(objects_, nullptr);
  ASSERT_NE(GetNameDialog(), nullptr);
  ASSERT_NE(GetSlicerDialog(), nullptr);
  Seams().ShowOperators(false);
  EXPECT_FALSE(objects_->isShown());
  Seams().ShowOperators(true);
  EXPECT_TRUE(objects_->isShown());
  LoadGrid();
  DispatchBackMsg(Back(BACK_OBJECT_ADDED, {"Slice 1", 4, 60, 30, 0}));
  EXPECT_EQ(Rows(objects_, "ObjectListBox"), std::vector<std::string>{"Slice 1"});
  DispatchBackMsg(Back(BACK_OPERATOR_STATE, {4, 60, 1, 1, 0, 0}));
  EXPECT_EQ(Find<VToggleButton>(objects_, "Set1Button")->getState(), 1);
  Click(objects_, "CreateButton");
  SlicerDialog* s = GetSlicerDialog();
  EXPECT_TRUE(s->isShown());
  DispatchBackMsg(Back(BACK_SLICE_STATUS, {1, 0, 1}));
  EXPECT_FALSE(Find<VToggleButton>(s, "IJKButton")->isEnabled());
  DispatchBackMsg(Back(BACK_SLICE_ADDED, {1, 2, -30}));
  EXPECT_EQ(Find<VScrollBar>(s, "SlicerScrollBar")->getPos(), 4700);
  Click(s, "ApplyButton");
  EXPECT_TRUE(GetNameDialog()->isShown());
  Click(GetNameDialog(), "OkButton");
  DispatchBackMsg(Back(BACK_NAME_CHECKED, {"Slice 1", 1, GetNameDialog()->Check().Awaiting()}));
  EXPECT_FALSE(GetNameDialog()->isShown());
  EXPECT_TRUE(s->isShown()); // Apply keeps the preview
  Sent();
  InstallSeams(MakeStandInSeams());
  EXPECT_EQ(GetOperatorsDialog(), nullptr);
  EXPECT_EQ(GetSlicerDialog(), nullptr);
  tree_ = nullptr;
  objects_ = nullptr;
  SetMainWindow(nullptr);
  InstallDirectory = keep;
  SetResourceFileName();
}

} // namespace
