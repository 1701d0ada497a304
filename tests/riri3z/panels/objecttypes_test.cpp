/*
 * Tests the object-type list against recording fakes: Box records what the type and object boxes
 * show, and Panel records what the list tells the operators panel. The fixture's services record
 * questions, name proposals and slicer calls, while the link capture collects outgoing messages.
 * SetUp builds one file, one class and three data sets, then drains the messages this sends, so
 * each test starts with an empty capture. Added feeds object announcements in as if they came back
 * over the link, and tests compare boxes, records and sent messages.
 */
#include "riri3z/panels/objecttypes.h"
#include "tests/riri3z/panels/linkcapture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

class Box : public ListBoxView_c {
public:
  // Clear also resets the selection to -1, so a redraw that lists nothing leaves selected at -1.
  void Clear() override {
    items.clear();
    selected = -1;
  }
  void SetRepaint(bool) override {}
  void Append(const std::string& t) override { items.push_back(t); }
  void SelectItem(int i) override { selected = i; }
  std::vector<std::string> items;
  int selected = -1;
};

class Panel : public ObjectPanelHook_c {
public:
  void HideRows() override { ++hides; }
  void ShowOperators(const ListedObject& o) override { shown.push_back(o.id); }
  // Records "id:code" plus "+" or "-", dropping the last two ints; for example object 2, code 9,
  // on gives "2:9+".
  void OperatorState(const ListedObject& o, int32_t code, bool on, int32_t, int32_t) override {
    states.push_back(std::to_string(o.id) + ":" + std::to_string(code) + (on ? "+" : "-"));
  }
  void ObjectGone(const ListedObject& o) override { gone.push_back(o.id); }
  int hides = 0;
  std::vector<int32_t> shown, gone;
  std::vector<std::string> states;
};

class ObjectTypesTest : public LinkCapture {
protected:
  void SetUp() override {
    LinkCapture::SetUp();
    files_ = std::make_unique<FileList_c>();
    ObjectTypeList_c::Services s;
    s.files = [this] { return files_.get(); };
    s.panel = &panel_;
    // Records "text|title", runs duringQuestion_ while the question is open so a test can change
    // the tree mid-question, then answers yes_.
    s.ask = [this](const std::string& text, const std::string& title) {
      questions_.push_back(text + "|" + title);
      if (duringQuestion_) duringQuestion_();
      return yes_;
    };
    // Does not answer at once: the callback waits in pendingName_ so a test can answer later with
    // a name pointer or nullptr, and change the selection in between.
    s.name = [this](const std::string& proposed, std::function<void(const std::string*)> done) {
      proposals_.push_back(proposed);
      pendingName_ = std::move(done);
    };
    s.slicer = [this](int32_t t, int32_t c, int32_t k) { slicer_.push_back({t, c, k}); };
    list_ = std::make_unique<ObjectTypeList_c>(&types_, &objects_, s);
    // The file list is handed list_, so selections in the tree redraw the type box, as
    // Sets()->Select(11) shows.
    files_->SetObjectTypeList(list_.get());
    // One file, one class, three data sets: grid 10, discrete 11, grid 12.
    files_->Add("f", 0);
    files_->Select(0);
    ClassesList_c* c = files_->ClassesListAt(0);
    c->Add("k", 5);
    c->Select(5);
    DataSetList_c* d = c->DataSetListAt(0);
    d->AddDataSet("grid", 10, 1);
    d->AddDataSet("points", 11, 0);
    d->AddDataSet("grid2", 12, 1);
    d->Select(10);
    // Drains the messages the setup selections sent.
    Sent();
  }
  // files_ was given list_.get(), so it is destroyed first.
  void TearDown() override {
    files_.reset();
    list_.reset();
    LinkCapture::TearDown();
  }
  DataSetList_c* Sets() { return files_->ClassesListAt(0)->DataSetListAt(0); }
  void Added(const std::string& name, int32_t code, int32_t id, int32_t scheme) {
    // Fields are name, type code, object id, data set id and a trailing 0; an object whose data
    // set is not the selected one is not listed.
    list_->OnObjectAdded(Back(BACK_OBJECT_ADDED, {name, code, id, scheme, 0}));
  }
  Box types_, objects_;
  Panel panel_;
  std::unique_ptr<FileList_c> files_;
  std::unique_ptr<ObjectTypeList_c> list_;
  std::vector<std::string> questions_, proposals_;
  std::function<void(const std::string*)> pendingName_;
  std::vector<std::vector<int32_t>> slicer_;
  std::function<void()> duringQuestion_;
  bool yes_ = true;
};

TEST_F(ObjectTypesTest, TypesOfferedByDataKind) {
  // Data set 10 was added with kind 1 and offers two types; 11, with kind 0, offers one, selected
  // at row 0.
  EXPECT_EQ(types_.items, (std::vector<std::string>{"Slice", "Isosurface"}));
  Sets()->Select(11);
  EXPECT_EQ(types_.items, std::vector<std::string>{"SetOfPoints"});
  EXPECT_EQ(types_.selected, 0);
  // A class with no selected data set: nothing listed, the box empty.
  files_->ClassesListAt(0)->Add("k2", 6);
  files_->ClassesListAt(0)->Select(6);
  list_->Redraw();
  EXPECT_TRUE(types_.items.empty());
  for (const ObjectTypeRow& r : ObjectTypeRows()) {
    if (std::string(r.name) == "N/A") {
      EXPECT_EQ(r.dataKind, -1);
    }
  }
}

TEST_F(ObjectTypesTest, IsosurfaceNamesCountAlsoCancelledRequestsAndCreateSendsAZeroDefinition) {
  list_->TypeClicked(1); // Isosurface
  list_->CreateClicked();
  pendingName_(nullptr); // cancelled
  list_->CreateClicked();
  // Every Create advances the number, the cancelled one too, so the second proposal is "Isosurface
  // 2".
  EXPECT_EQ(proposals_, (std::vector<std::string>{"Isosurface 1", "Isosurface 2"}));
  std::string chosen = "my surface";
  pendingName_(&chosen);
  uint8_t zero[48] = {};
  // Chosen name, type code 0, class 5, data set 10 and a 48-byte zero definition.
  ExpectSame(Sent(), Expect({{MSG_CREATE_OBJECT, {chosen, 0, 5, 10, LinkBytes{zero, 48}}}}));
  // Slice opens the slicer with the selected ids.
  list_->TypeClicked(0);
  list_->CreateClicked();
  ASSERT_EQ(slicer_.size(), 1u);
  // Slice sends no message; the slicer gets type 4, class 5 and data set 10.
  EXPECT_EQ(slicer_[0], (std::vector<int32_t>{4, 5, 10}));
  EXPECT_TRUE(Sent().empty());
}

// The name answers for the data set chosen at Create: another data set
// chosen meanwhile does not take the surface, and a data set that went
// meanwhile gets none (vuvuDOD would be asked for a grid it dropped).
TEST_F(ObjectTypesTest, AnIsosurfaceIsMadeFromTheDataSetItsNameWasAskedFor) {
  list_->TypeClicked(1);
  list_->CreateClicked();
  Sets()->Select(12);
  Sent();
  std::string chosen = "first";
  pendingName_(&chosen);
  uint8_t zero[48] = {};
  ExpectSame(Sent(), Expect({{MSG_CREATE_OBJECT, {chosen, 0, 5, 10, LinkBytes{zero, 48}}}}));
  list_->TypeClicked(1);
  list_->CreateClicked();
  // File 0 and its data set 10 go; the new file has class 5 but no data set, so the second name
  // creates nothing.
  files_->Remove(0);
  files_->Add("g", 1);
  files_->Select(1);
  files_->ClassesListAt(0)->Add("k", 5);
  files_->ClassesListAt(0)->Select(5);
  Sent();
  chosen = "second";
  pendingName_(&chosen);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ObjectTypesTest, RedrawListsTheDataSetsObjectsAndSelectsRowZeroOncePerObject) {
  list_->TypeClicked(1);
  Added("iso a", 0, 100, 10);
  Added("iso other", 0, 101, 12);
  Added("iso b", 0, 102, 10);
  // Object 101 is on data set 12, not the selected 10, so only two are listed.
  EXPECT_EQ(objects_.items, (std::vector<std::string>{"iso a", "iso b"}));
  Sent();
  // Reselecting the type redraws: each of the two listed objects yields a deselect (-1, -1, 1) and
  // a select of row zero's object 100.
  list_->TypeClicked(1);
  // Two listed objects: two pairs, each selecting the first listed object.
  ExpectSame(Sent(), Expect({{MSG_SELECT_OBJECT, {-1, -1, 1}},
                             {MSG_SELECT_OBJECT, {0, 100, 0}},
                             {MSG_SELECT_OBJECT, {-1, -1, 1}},
                             {MSG_SELECT_OBJECT, {0, 100, 0}}}));
  list_->ObjectClicked(1);
  ExpectSame(Sent(), Expect({{MSG_SELECT_OBJECT, {-1, -1, 1}}, {MSG_SELECT_OBJECT, {0, 102, 0}}}));
}

TEST_F(ObjectTypesTest, AnObjectOfAnotherTypeDoesNotTakeOverTheObjectList) {
  list_->TypeClicked(0); // Slice chosen
  Added("slice a", 4, 7, 10);
  EXPECT_EQ(objects_.items, std::vector<std::string>{"slice a"});
  Sent();
  // Type code 0 while Slice (4) is chosen: the object box keeps "slice a" and nothing is sent.
  Added("iso a", 0, 8, 10); // an isosurface arrives meanwhile
  EXPECT_EQ(objects_.items, std::vector<std::string>{"slice a"});
  EXPECT_TRUE(Sent().empty());
  list_->ObjectClicked(0);
  ExpectSame(Sent(), Expect({{MSG_SELECT_OBJECT, {-1, -1, 1}}, {MSG_SELECT_OBJECT, {4, 7, 0}}}));
  EXPECT_EQ(list_->Objects(2).size(), 1u);
}

TEST_F(ObjectTypesTest, RemoveAsksAndKeepsTheIdAcrossTheQuestion) {
  list_->TypeClicked(1);
  // With no objects, Remove only shows a level 3 message.
  list_->RemoveClicked();
  auto m = twstubs::Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "No Object has been selected for removal.");
  EXPECT_EQ(m[0].level, 3);
  Added("iso a", 0, 100, 10);
  Added("iso b", 0, 101, 10);
  Sent();
  yes_ = false;
  // Answering no sends nothing; the question names row 0's object.
  list_->RemoveClicked();
  EXPECT_EQ(questions_.back(), "Permanently remove 'iso a'?|Remove");
  EXPECT_TRUE(Sent().empty());
  yes_ = true;
  // The object's data set goes while the question is open: nothing removed.
  duringQuestion_ = [this] { list_->RemoveDataSetObjects(10); };
  list_->RemoveClicked();
  duringQuestion_ = nullptr;
  for (const MessageRecord& r : Sent()) EXPECT_NE(r.Type(), MSG_REMOVE_OBJECT);
  Added("iso c", 0, 102, 10);
  Added("iso d", 0, 103, 10);
  // Row 1 is "iso d" (103): removal sends type 0 and id 103 and leaves "iso c".
  list_->ObjectClicked(1);
  Sent();
  list_->RemoveClicked();
  ExpectSame({Sent().at(0)}, Expect({{MSG_REMOVE_OBJECT, {0, 103}}}));
  EXPECT_EQ(objects_.items, std::vector<std::string>{"iso c"});
}

TEST_F(ObjectTypesTest, UnloadingRemovesObjectsWithoutMessagesAndOperatorStatesReachThePanel) {
  list_->TypeClicked(0);
  Added("s1", 4, 1, 10);
  Added("s2", 4, 2, 12);
  // Fields are type 4, object id, code 9 and on 1; object 99 is unknown, so only "2:9+" reaches
  // the panel.
  list_->OnOperatorState(Back(BACK_OPERATOR_STATE, {4, 2, 9, 1, 0, 0}));
  list_->OnOperatorState(Back(BACK_OPERATOR_STATE, {4, 99, 9, 1, 0, 0}));
  EXPECT_EQ(panel_.states, std::vector<std::string>{"2:9+"});
  Sent();
  // Removing the file unloads its data sets: both slices go without MSG_REMOVE_OBJECT and the
  // panel hears of each.
  files_->Remove(0);
  for (const MessageRecord& r : Sent()) EXPECT_NE(r.Type(), MSG_REMOVE_OBJECT);
  EXPECT_TRUE(list_->Objects(1).empty());
  EXPECT_EQ(panel_.gone.size(), 2u);
}

} // namespace
