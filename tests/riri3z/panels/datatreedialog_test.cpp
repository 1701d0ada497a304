// The data tree dialog under an X server, in one process: built from the
// shipped resource file, driven by control name, with vuvuDOD's side of a
// socket pair played by the test and boxes answered through the modal hook.
#define LINKCAPTURE_NO_STUBS
#include "riri3z/app/appmain.h"
#include "riri3z/app/messages.h"
#include "riri3z/panels/datatreedialog.h"
#include "riri3z/panels/panelseams.h"
#include "tests/riri3z/panels/linkcapture.h"
#include "tests/tempdir.h"
#include "views/vboxes.h"
#include "views/vnotifier.h"
#include "views/vrscarchiver.h"

#include <string>
#include <vector>

namespace {

class DataTreeDialogTest : public LinkCapture {
protected:
  void SetUp() override {
    if (!mainwin()->isReady()) GTEST_SKIP() << "no X display";
    LinkCapture::SetUp();
    InstallPanelBackHandlers();
    VRscArchiver::FlushCache();
    VModalHook::Set([this](const VModalInfo& info, std::string& path) {
      boxes_.push_back(info.kind + "|" + info.title + "|" + info.text);
      if (info.kind == "file") {
        if (fileAnswer_.empty()) return 0;
        path = fileAnswer_;
        return 1;
      }
      if (info.kind == "yesno") return yes_ ? 0 : 1;
      return 0;
    });
    view_ = new AppView_c;
    SetPopupParent(view_);
    dialog_ = GetDataTreeDialog(view_, RIRI3Z_VRF);
  }
  void TearDown() override {
    DeleteDataTreeDialog();
    VModalHook::Set(nullptr);
    SetPopupParent(nullptr);
    delete view_;
    LinkCapture::TearDown();
  }
  std::vector<std::string> Rows(const char* box) {
    std::vector<std::string> out;
    VListBox* b = dialog_->find<VListBox>(box);
    EXPECT_NE(b, nullptr) << box;
    if (!b) return out;
    for (int i = 0; i < b->count(); ++i) out.push_back(b->rowText(i));
    return out;
  }
  void Click(const char* button) {
    VButton* b = dialog_->find<VButton>(button);
    ASSERT_NE(b, nullptr) << button;
    b->clicked();
  }
  void UserSelects(const char* box, int row) {
    VListBox* b = dialog_->find<VListBox>(box);
    ASSERT_NE(b, nullptr) << box;
    b->select(row);
    b->userSelect(false);
  }
  TempDir dir_;
  AppView_c* view_ = nullptr;
  DataTreeDialog* dialog_ = nullptr;
  std::vector<std::string> boxes_;
  std::string fileAnswer_;
  bool yes_ = true;
};

TEST_F(DataTreeDialogTest, EveryControlIsInTheLayout) {
  ASSERT_TRUE(dialog_->Loaded());
  for (const char* n : {"FileListBox", "ClassListBox", "DataSetListBox", "ScalarsListBox", "VectorsListBox"})
    EXPECT_NE(dialog_->find<VListBox>(n), nullptr) << n;
  for (const char* n : {"LoadPushButton", "UnloadPushButton"})
    EXPECT_NE(dialog_->find<VButton>(n), nullptr) << n;
}

TEST_F(DataTreeDialogTest, LoadChooseAnnounceSelectAndUnload) {
  // Cancelled file dialog: nothing.
  Click("LoadPushButton");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].substr(0, 15), "file|Load File|");
  EXPECT_TRUE(Sent().empty());
  fileAnswer_ = dir_.Write("run1.nc", std::string("CDF\x02") + std::string(80, '\0'));
  Click("LoadPushButton");
  ExpectSame(Sent(), Expect({{MSG_LOAD, {2, fileAnswer_, 0}}}));
  EXPECT_EQ(BusyDepth(), 1);
  DispatchBackMsg(Back(BACK_CLASS_ADDED, {"model", 0, 3}));
  DispatchBackMsg(Back(BACK_SCHEME_ADDED, {"grid a", 3, 30, 1}));
  DispatchBackMsg(Back(BACK_SCHEME_ADDED, {"grid b", 3, 31, 1}));
  DispatchBackMsg(Back(BACK_SCALAR_ADDED, {"Temperature", "T", "K", 31, 1}));
  DispatchBackMsg(Back(BACK_SCALAR_ADDED, {"Temperature", "T", "K", 30, 1}));
  DispatchBackMsg(Back(BACK_SCALAR_ADDED, {"Humidity", "RH", "%", 30, 2}));
  DispatchBackMsg(Back(BACK_LOADED, {0, 1}));
  EXPECT_EQ(BusyDepth(), 0);
  EXPECT_EQ(Rows("FileListBox"), std::vector<std::string>{"run1.nc"});
  EXPECT_EQ(Rows("ClassListBox"), std::vector<std::string>{"model"});
  EXPECT_EQ(Rows("DataSetListBox"), (std::vector<std::string>{"grid a", "grid b"}));
  EXPECT_EQ(Rows("ScalarsListBox"), (std::vector<std::string>{"T", "RH"}));
  Sent();
  // The user picks the second data set: its scheme and its scalars, and
  // vuvuDOD is told the scalar now shown (the first one's is not in it).
  UserSelects("DataSetListBox", 1);
  ExpectSame(Sent(), Expect({{MSG_SELECT_SCHEME, {31}}, {MSG_SELECT_SCALAR, {"T"}}}));
  EXPECT_EQ(Rows("ScalarsListBox"), std::vector<std::string>{"T"});
  UserSelects("ScalarsListBox", 0);
  ExpectSame(Sent(), Expect({{MSG_SELECT_SCALAR, {"T"}}}));
  // Unload, No: nothing; Yes: MSG_UNLOAD and empty boxes.
  yes_ = false;
  Click("UnloadPushButton");
  EXPECT_EQ(boxes_.back(), "yesno|File Unload|Unload 'run1.nc'");
  EXPECT_TRUE(Sent().empty());
  yes_ = true;
  Click("UnloadPushButton");
  ExpectSame(Sent(), Expect({{MSG_UNLOAD, {2, 0}}}));
  for (const char* b : {"FileListBox", "ClassListBox", "DataSetListBox", "ScalarsListBox", "VectorsListBox"})
    EXPECT_TRUE(Rows(b).empty()) << b;
}

// A BACK_LOADED ends one busy period: in the data tree when it exists,
// else in the core.
TEST_F(DataTreeDialogTest, ALoadEndsOneBusyPeriodWithOrWithoutTheTree) {
  InstallSeams(MakePanelSeams());
  BeginBusy();
  BeginBusy();
  DispatchBackMsg(Back(BACK_LOADED, {0, 1}));
  EXPECT_EQ(BusyDepth(), 1);
  DeleteDataTreeDialog();
  dialog_ = nullptr;
  DispatchBackMsg(Back(BACK_LOADED, {0, 1}));
  EXPECT_EQ(BusyDepth(), 0);
  InstallSeams(MakeStandInSeams());
}

TEST_F(DataTreeDialogTest, ProgramSeamsRouteTheDataTreesMessages) {
  // The seams riri3Z installs make this dialog and route its back-messages.
  DeleteDataTreeDialog();
  SetMainWindow(view_);
  const std::string keep = InstallDirectory;
  InstallDirectory = std::string(RIRI3Z_VRF).substr(0, std::string(RIRI3Z_VRF).rfind('/'));
  SetResourceFileName();
  InstallSeams(MakePanelSeams());
  Seams().CreateMenuDialogs();
  ASSERT_TRUE(Seams().DataTreeExists());
  // The tool palette made with them announces its four tools.
  EXPECT_EQ(Types(Sent()), std::vector<int32_t>(4, MSG_TOOL_CREATE));
  dialog_ = GetDataTreeDialog();
  std::string path = dir_.Write("a.nc", std::string("CDF\x01") + std::string(80, '\0'));
  Seams().LoadDataFile(path);
  ExpectSame(Sent(), Expect({{MSG_LOAD, {2, path, 0}}}));
  DispatchBackMsg(Back(BACK_CLASS_ADDED, {"c", 0, 1}));
  ExpectSame(Sent(), Expect({{MSG_SELECT_CLASS, {1}}}));
  DispatchBackMsg(Back(BACK_LOADED, {0, 0}));
  EXPECT_EQ(BusyDepth(), 0);
  EXPECT_TRUE(Rows("FileListBox").empty());
  InstallSeams(MakeStandInSeams());
  InstallDirectory = keep;
}

} // namespace
