// Operators, the operators panel and the representation sets without a
// display: rows and the scroll bar are recorders, option dialogs are stubs
// that log what is done to them, and the link is captured.
#include "riri3z/panels/operators.h"
#include "tests/riri3z/panels/linkcapture.h"
#include "tests/tempdir.h"
#include "twClib/debug.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Row : public OperatorRowView_c {
public:
  void Show(bool on) override { shown = on; }
  void SetName(const std::string& t) override { name = t; }
  void SetParam(const std::string& t) override { param = t; }
  void SetState(bool on) override { state = on ? "on" : "off"; }
  bool shown = true;
  std::string name, param, state;
};

class Scroll : public PanelScrollView_c {
public:
  void SetValues(int l, int h, int, int) override {
    lo = l;
    hi = h;
    pos = pos < lo ? lo : pos > hi ? hi : pos;
  }
  int Pos() const override { return pos; }
  int lo = 0, hi = 0, pos = 0;
};

// An option dialog that writes what happens to it into a shared journal.
class StubDialog : public OperatorDialog_c {
public:
  StubDialog(std::vector<std::string>* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  ~StubDialog() override { log_->push_back("gone " + tag_); }
  void Popup() override { log_->push_back("popup " + tag_); }
  void Popdown() override { log_->push_back("popdown " + tag_); }
  void Reapply() override { log_->push_back("reapply " + tag_); }

private:
  std::vector<std::string>* log_;
  std::string tag_;
};

class OperatorsTest : public LinkCapture {
protected:
  void SetUp() override {
    LinkCapture::SetUp();
    for (int i = 0; i < 4; ++i) rowPtrs_[i] = &rows_[i];
    panel_ = std::make_unique<OperatorsPanel_c>(rowPtrs_, &scroll_);
    files_ = std::make_unique<FileList_c>();
    env_.files = [this] { return files_.get(); };
    env_.makeDialog = [this](const OperatorDialogRequest& q) -> std::unique_ptr<OperatorDialog_c> {
      std::string tag = std::string(q.className) + "/" + std::to_string(q.operatorCode);
      requests_.push_back(tag + " obj " + std::to_string(q.typeCode) + ":" + std::to_string(q.objectId) +
                          " scheme " + std::to_string(q.schemeId) + " " + q.objectName);
      if (refuse_ == q.className) return nullptr;
      return std::make_unique<StubDialog>(&log_, tag);
    };
    // One file > class 5 > data set 10 with scalar "T" (7) and vector "wind" (8).
    files_->Add("f", 0);
    files_->Select(0);
    ClassesList_c* c = files_->ClassesListAt(0);
    c->Add("k", 5);
    c->Select(5);
    DataSetList_c* d = c->DataSetListAt(0);
    d->AddDataSet("grid", 10, 1);
    d->Select(10);
    d->ScalarListAt(0)->Add("T", 7);
    d->VectorListAt(0)->Add("wind", 8);
    Sent();
  }
  void TearDown() override {
    objects_.clear();
    panel_.reset();
    files_.reset();
    LinkCapture::TearDown();
  }
  Object_c* Make(int32_t type, int32_t id, const ObjectEnv* env = nullptr) {
    objects_.push_back(MakeObject(type, 10, panel_.get(), "obj" + std::to_string(id), id, env ? env : &env_));
    return objects_.back().get();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const Row& r : rows_) out.push_back(r.shown ? r.name : "-");
    return out;
  }
  ScalarList_c* Scalars() { return files_->ClassesListAt(0)->DataSetListAt(0)->ScalarListAt(0); }
  VectorList_c* Vectors() { return files_->ClassesListAt(0)->DataSetListAt(0)->VectorListAt(0); }

  Row rows_[4];
  OperatorRowView_c* rowPtrs_[4] = {};
  Scroll scroll_;
  std::unique_ptr<OperatorsPanel_c> panel_;
  std::unique_ptr<FileList_c> files_;
  ObjectEnv env_;
  std::vector<std::string> requests_, log_;
  std::string refuse_;
  std::vector<std::unique_ptr<Object_c>> objects_;
};

// Each type's representations, their kinds and codes and the dialog each
// gets, in panel order; every dialog applies its defaults as it is made.
TEST_F(OperatorsTest, EachObjectTypeBuildsItsRepresentationSet) {
  struct Case {
    int32_t type;
    std::vector<std::string> reps; // name/kind/code
    std::vector<std::string> dialogs;
  };
  const Case cases[] = {
      {0, {"Render Isosurface/1/11"}, {"IsoOptionDialog_c/11"}},
      {1, {"Plot Map/0/9"}, {}},
      {2, {"Plot Particles/0/8"}, {"PartOptionDialog_c/8"}},
      {3,
       {"Arrows/2/0", "Colored Shapes #1/1/13", "Colored Shapes #2/1/14", "Colored Shapes #3/1/15",
        "Labels #1/1/4", "Labels #2/1/5", "Labels #3/1/6", "Labels #4/1/7"},
       {"ArrowOptionDialog_c/0", "ColShapeOptionDialog_c/13", "ColShapeOptionDialog_c/14",
        "ColShapeOptionDialog_c/15", "LabelOptionDialog_c/4", "LabelOptionDialog_c/5",
        "LabelOptionDialog_c/6", "LabelOptionDialog_c/7"}},
      {4,
       {"Colored Fields/1/1", "Colored Shapes/1/12", "Contours/1/2", "Arrows/2/0", "StreamLines/2/16",
        "Reference Lines/0/10"},
       {"ColFieldsOptionDialog_c/1", "ColShapeOptionDialog_c/12", "ContourOptionDialog_c/2",
        "ArrowOptionDialog_c/0", "StreamOptionDialog_c/16", "RefLineOptionDialog_c/10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    log_.clear();
    requests_.clear();
    Object_c* o = Make(c.type, 40 + c.type);
    EXPECT_EQ(o->TypeCode(), c.type);
    std::vector<std::string> reps;
    for (size_t i = 0; i < o->Operators().size(); ++i) {
      Operator_c* op = o->Operators()[i];
      reps.push_back(op->Name() + "/" + std::to_string(op->Kind()) + "/" + std::to_string(op->Code()));
      EXPECT_FALSE(op->On());
      EXPECT_EQ(op->OptionDialog() != nullptr, RepresentationSet(c.type)[i].dialogClass != nullptr);
    }
    EXPECT_EQ(reps, c.reps);
    std::vector<std::string> want;
    for (const std::string& d : c.dialogs) want.push_back("reapply " + d);
    EXPECT_EQ(log_, want);
    ASSERT_EQ(requests_.size(), c.dialogs.size());
    for (size_t i = 0; i < requests_.size(); ++i)
      EXPECT_EQ(requests_[i], c.dialogs[i] + " obj " + std::to_string(c.type) + ":" +
                                  std::to_string(40 + c.type) + " scheme 10 obj" +
                                  std::to_string(40 + c.type));
  }
  EXPECT_TRUE(RepresentationSet(5).empty());
  EXPECT_EQ(MakeObject(-1, 10, panel_.get(), "x", 1, &env_), nullptr);
  EXPECT_TRUE(Sent().empty());
}

// A dialog that cannot be built leaves its representation without options;
// without a main window no dialog is built and the log says so.
TEST_F(OperatorsTest, MissingDialogsAndNoMainWindow) {
  refuse_ = "ContourOptionDialog_c";
  Object_c* slice = Make(4, 1);
  EXPECT_EQ(slice->FindOperator(2)->OptionDialog(), nullptr);
  EXPECT_NE(slice->FindOperator(1)->OptionDialog(), nullptr);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "reapply ContourOptionDialog_c/2"), 0);
  EXPECT_EQ(log_.size(), 5u);

  TempDir dir;
  std::string logPath = dir.Path() + "/objects.log";
  Dstart(logPath.c_str());
  ObjectEnv noWindow;
  noWindow.files = env_.files;
  Object_c* iso = Make(0, 2, &noWindow);
  Dend();
  std::stringstream text;
  text << std::ifstream(logPath).rdbuf();
  EXPECT_NE(text.str().find("Parent Window not set."), std::string::npos) << text.str();
  EXPECT_EQ(iso->FindOperator(11)->OptionDialog(), nullptr);
  // Options then opens nothing, also when the representation is on.
  iso->FindOperator(11)->Set();
  log_.clear();
  iso->FindOperator(11)->OpenOptions();
  EXPECT_TRUE(log_.empty());
}

TEST_F(OperatorsTest, RowsAndScrollBarFollowTheOperatorCount) {
  Object_c* slice = Make(4, 1);
  slice->ShowOperators();
  EXPECT_EQ(scroll_.hi, 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Colored Fields", "Colored Shapes", "Contours", "Arrows"}));
  scroll_.pos = 2;
  panel_->ShowRows();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Contours", "Arrows", "StreamLines", "Reference Lines"}));
  EXPECT_EQ(panel_->AttachedAt(3), slice->FindOperator(10));

  // Two representations would need rows 1 and 2 only: a particle has one.
  Object_c* iso = Make(0, 2);
  iso->ShowOperators();
  EXPECT_EQ(scroll_.hi, 0);
  EXPECT_EQ(scroll_.pos, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Render Isosurface", "-", "-", "-"}));
  EXPECT_EQ(panel_->AttachedAt(1), nullptr);
  // Row clicks on hidden rows reach nobody.
  panel_->SetClicked(2);
  EXPECT_TRUE(Sent().empty());

  // The object on display goes: the panel shows nothing.
  objects_.pop_back();
  EXPECT_EQ(panel_->Operators(), nullptr);
  EXPECT_EQ(Names(), (std::vector<std::string>(4, "-")));
  panel_->HideRows();
}

TEST_F(OperatorsTest, SetBindsTheCurrentVariableThenEnables) {
  Object_c* slice = Make(4, 3);
  slice->ShowOperators();
  log_.clear();
  // Reference lines need no variable: scheme and enable only, Param empty.
  scroll_.pos = 2;
  panel_->ShowRows();
  panel_->SetClicked(3);
  EXPECT_TRUE(slice->FindOperator(10)->On());
  EXPECT_EQ(rows_[3].param, "");
  EXPECT_EQ(rows_[3].state, "on");
  ExpectSame(Sent(), Expect({{MSG_SET_OBJECT_SCHEME, {4, 3, -1}}, {MSG_ENABLE_OPERATOR, {4, 3, 10, 1}}}));

  // Contours with a scalar selected: scheme, scalar, enable; the name shows.
  Scalars()->Select(7);
  Sent();
  panel_->SetClicked(0); // row 1 shows Contours at position 2
  EXPECT_EQ(rows_[0].param, "T");
  ExpectSame(Sent(), Expect({{MSG_SET_OBJECT_SCHEME, {4, 3, -1}},
                             {MSG_SET_OPERATOR_SCALAR, {4, 3, 2}},
                             {MSG_ENABLE_OPERATOR, {4, 3, 2, 1}}}));
  // Options of an operator that is on opens its dialog; Clear pops it down.
  panel_->OptionsClicked(0);
  panel_->ClearClicked(0);
  EXPECT_EQ(log_,
            (std::vector<std::string>{"popup ContourOptionDialog_c/2", "popdown ContourOptionDialog_c/2"}));
  EXPECT_EQ(rows_[0].param, "");
  EXPECT_EQ(rows_[0].state, "off");
  ExpectSame(Sent(), Expect({{MSG_ENABLE_OPERATOR, {4, 3, 2, 0}}}));
  log_.clear();
  panel_->OptionsClicked(0);
  EXPECT_TRUE(log_.empty());

  // Arrows without a vector selected: the message, then Clear.
  twstubs::ClearMessages();
  panel_->SetClicked(1);
  ASSERT_EQ(twstubs::Messages().size(), 1u);
  EXPECT_EQ(twstubs::Messages()[0].text, "No Vector has been selected");
  EXPECT_EQ(twstubs::Messages()[0].level, 3);
  ExpectSame(Sent(), Expect({{MSG_ENABLE_OPERATOR, {4, 3, 0, 0}}}));
  Vectors()->Select(8);
  Sent();
  panel_->SetClicked(1);
  EXPECT_EQ(rows_[1].param, "wind");
  ExpectSame(Sent(), Expect({{MSG_SET_OBJECT_SCHEME, {4, 3, -1}},
                             {MSG_SET_OPERATOR_VECTOR, {4, 3, 0}},
                             {MSG_ENABLE_OPERATOR, {4, 3, 0, 1}}}));

  // A scalar representation with no scalar list on the path keeps the
  // variable of its previous Set; with nothing ever chosen it is refused.
  scroll_.pos = 0;
  panel_->ShowRows();
  twstubs::ClearMessages();
  panel_->SetClicked(0); // Colored Fields, scalar T selected
  Sent();
  files_->ClassesListAt(0)->Add("empty class", 6);
  files_->ClassesListAt(0)->Select(6);
  Sent();
  panel_->SetClicked(0);
  EXPECT_EQ(rows_[0].param, "T");
  EXPECT_EQ(Types(Sent()),
            (std::vector<int32_t>{MSG_SET_OBJECT_SCHEME, MSG_SET_OPERATOR_SCALAR, MSG_ENABLE_OPERATOR}));
  panel_->SetClicked(1); // Colored Shapes: never set
  ASSERT_EQ(twstubs::Messages().size(), 1u);
  EXPECT_EQ(twstubs::Messages()[0].text, "No Scalar has been selected");
  ExpectSame(Sent(), Expect({{MSG_ENABLE_OPERATOR, {4, 3, 12, 0}}}));
}

// vuvuDOD's reports: "on" marks the representation without rebinding it (no
// record, no message even with nothing selected) and switches the panel to
// the object; "off" runs Clear.
TEST_F(OperatorsTest, OperatorStateReportsMarkOnAndClearOff) {
  Object_c* a = Make(4, 1);
  Object_c* b = Make(3, 2);
  a->ShowOperators();
  log_.clear();
  twstubs::ClearMessages();
  b->SetOperatorState(13, true);
  EXPECT_TRUE(b->FindOperator(13)->On());
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(twstubs::Messages().empty());
  EXPECT_EQ(panel_->Operators(), &b->Operators());
  EXPECT_EQ(rows_[1].name, "Colored Shapes #1");
  EXPECT_EQ(rows_[1].state, "on");
  b->SetOperatorState(13, false);
  EXPECT_FALSE(b->FindOperator(13)->On());
  EXPECT_EQ(rows_[1].state, "off");
  ExpectSame(Sent(), Expect({{MSG_ENABLE_OPERATOR, {3, 2, 13, 0}}}));
  EXPECT_EQ(log_, std::vector<std::string>{"popdown ColShapeOptionDialog_c/13"});
  // An unknown code changes nothing but the panel.
  a->SetOperatorState(99, true);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(panel_->Operators(), &a->Operators());
}

// An operator vuvuDOD switched on by itself shows in its Param box the
// variable the report names, found in the data tree's lists; nothing is
// sent back, and a report naming nothing riri3Z knows leaves the box as it was.
TEST_F(OperatorsTest, AnOperatorReportedOnShowsWhatItIsOn) {
  // A second scalar after "T", so the one shown is the one reported.
  Scalars()->Add("RH", 9);
  Object_c* s = Make(4, 1); // a slice of data set 10
  s->ShowOperators();
  Sent();
  twstubs::ClearMessages();
  struct Case {
    int32_t code, scheme, variable;
    const char* param;
  };
  const Case cases[] = {
      {2, 10, 9, "RH"},   // Contours on scalar 9
      {0, 10, 8, "wind"}, // Arrows on vector 8
      {10, -1, -1, ""},   // Reference Lines: no variable
      {1, 10, 99, ""},    // a variable riri3Z does not know
      {12, 77, 7, ""},    // a data set riri3Z does not know
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    s->SetOperatorState(c.code, true, c.scheme, c.variable);
    EXPECT_TRUE(s->FindOperator(c.code)->On());
    EXPECT_EQ(s->FindOperator(c.code)->VariableName(), c.param);
  }
  // The rows on show: Colored Fields, Colored Shapes, Contours, Arrows.
  EXPECT_EQ(rows_[2].param, "RH");
  EXPECT_EQ(rows_[3].param, "wind");
  EXPECT_EQ(rows_[0].param, "");
  EXPECT_EQ(s->FindOperator(2)->VariableId(), 9);
  EXPECT_EQ(s->FindOperator(0)->VariableName(), "wind");
  EXPECT_EQ(rows_[2].state, "on");
  // A later report without ids keeps what the operator is on.
  s->SetOperatorState(2, true, -1, -1);
  EXPECT_EQ(rows_[2].param, "RH");
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(twstubs::Messages().empty());
}

// A row belongs to the operator shown in it: an operator that was shown
// there before and changes later does not write into it.
TEST_F(OperatorsTest, AnOperatorNoLongerShownLeavesTheRowAlone) {
  Object_c* a = Make(0, 1);
  Object_c* b = Make(2, 2);
  a->ShowOperators();
  Scalars()->Select(7);
  b->ShowOperators();
  Sent();
  a->FindOperator(11)->Set();
  EXPECT_EQ(rows_[0].name, "Plot Particles");
  EXPECT_EQ(rows_[0].param, "");
  EXPECT_EQ(rows_[0].state, "off");
  EXPECT_EQ(a->FindOperator(11)->VariableName(), "T");
  // Destroying a hidden object leaves the panel on the shown one.
  objects_.erase(objects_.begin());
  EXPECT_EQ(panel_->Operators(), &b->Operators());
  EXPECT_EQ(log_.back(), "gone IsoOptionDialog_c/11");
}

// The store behind the objects dialog: an announced object is built (its
// dialogs apply their defaults before the list selects it), a removed or
// unloaded one is destroyed with its dialogs.
TEST_F(OperatorsTest, StoreBuildsAndDestroysTheAnnouncedObjects) {
  ObjectStore_c store(panel_.get(), env_);
  class Box : public ListBoxView_c {
  public:
    void Clear() override {}
    void SetRepaint(bool) override {}
    void Append(const std::string&) override {}
    void SelectItem(int) override {}
  } types, objects;
  ObjectTypeList_c::Services s;
  s.files = env_.files;
  s.panel = &store;
  s.ask = [](const std::string&, const std::string&) { return true; };
  auto list = std::make_unique<ObjectTypeList_c>(&types, &objects, s);
  files_->SetObjectTypeList(list.get());
  list->Redraw(); // Slice chosen
  Sent();
  log_.clear();
  list->OnObjectAdded(Back(BACK_OBJECT_ADDED, {"Slice 1", 4, 21, 10, 0}));
  EXPECT_EQ(store.Count(), 1u);
  EXPECT_EQ(log_.size(), 6u);
  ExpectSame(Sent(), Expect({{MSG_SELECT_OBJECT, {-1, -1, 1}}, {MSG_SELECT_OBJECT, {4, 21, 0}}}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Colored Fields", "Colored Shapes", "Contours", "Arrows"}));

  // "on" for Contours of that slice on scalar 7: no Set, the row shows it
  // on and what it is on.
  list->OnOperatorState(Back(BACK_OPERATOR_STATE, {4, 21, 2, 1, 10, 7}));
  EXPECT_EQ(rows_[2].state, "on");
  EXPECT_EQ(rows_[2].param, "T");
  EXPECT_TRUE(Sent().empty());
  // An unknown object: nothing.
  list->OnOperatorState(Back(BACK_OPERATOR_STATE, {4, 99, 2, 0, 0, 0}));
  EXPECT_TRUE(Sent().empty());

  list->OnObjectAdded(Back(BACK_OBJECT_ADDED, {"Isosurface 1", 0, 22, 10, 0}));
  EXPECT_EQ(store.Count(), 2u);
  log_.clear();
  ASSERT_EQ(list->RemoveObject(1, 21), 1);
  EXPECT_EQ(store.Count(), 1u);
  EXPECT_EQ(log_.size(), 6u); // the slice's six dialogs went
  EXPECT_EQ(Names(), (std::vector<std::string>(4, "-")));
  ExpectSame(Sent(), Expect({{MSG_REMOVE_OBJECT, {4, 21}}}));
  // Unloading: the data set's objects go without a record.
  log_.clear();
  list->RemoveDataSetObjects(10);
  EXPECT_EQ(store.Count(), 0u);
  EXPECT_EQ(log_, std::vector<std::string>{"gone IsoOptionDialog_c/11"});
  EXPECT_TRUE(Sent().empty());
  files_->SetObjectTypeList(nullptr);
}

} // namespace
