// The data tree's work without its widgets: loading (type detection, file
// ids, MSG_LOAD), unloading, and filling the data lists from vuvuDOD's
// announcements. The dialog gives it five list boxes and a question box.
//
// Kept safe against the nested event loop of modal boxes: Unload takes the
// file's id before it asks and does nothing when the file has gone meanwhile.
// After a load ends and after an unload the selections the boxes show are
// sent again, so vuvuDOD's current class, scheme and variables are the ones
// the user sees.
#ifndef RIRI3Z_PANELS_DATATREE_H
#define RIRI3Z_PANELS_DATATREE_H

#include "link/messagerecord.h"
#include "riri3z/panels/datalists.h"

#include <functional>
#include <memory>
#include <string>

class DataTree_c {
public:
  enum Box { kFileBox, kClassBox, kDataSetBox, kScalarsBox, kVectorsBox, kBoxCount };
  // Yes (true) or No to a question with a title.
  using AskFn = std::function<bool(const std::string& text, const std::string& title)>;

  // boxes: kBoxCount list boxes (each may be null).
  DataTree_c(ListBoxView_c* const* boxes, AskFn ask);

  FileList_c* Files() { return files_.get(); }
  const FileList_c* Files() const { return files_.get(); }
  void SetObjectTypeList(ObjectTypeHook_c* hook) { files_->SetObjectTypeList(hook); }

  // Detects, numbers, enters and asks vuvuDOD to load the file; the id used,
  // or -1 when the file was refused (a message says why; nothing is sent).
  int32_t LoadDataFile(const std::string& path);
  int32_t NewDataFileId() { return nextId_++; }
  int32_t PeekNextFileId() const { return nextId_; }
  void AddDataFile(int32_t id, const std::string& path);
  void RemoveDataFile(int32_t id);
  void RemoveAllDataFiles();
  // Asks "Unload '%s'" and unloads the selected file on Yes.
  void Unload();
  void RefreshLists();
  // A click on a row of one of the boxes: selects it on the list that box
  // shows now; every box below then shows what belongs to the new selection
  // (empty where it has nothing), vuvuDOD is told the selections shown
  // below it, and the objects dialog offers the types of the data set now
  // current.
  void Clicked(Box box, int row);
  // The list a box shows now, none when the selection above it has none.
  DataList_c* ListShownIn(Box box) const;
  // Sends the displayed selections again (class, data set, scalar, vector).
  void ResendSelections();

  // The back-messages (whole records).
  void OnClassAdded(const MessageRecord& r);
  void OnSchemeAdded(const MessageRecord& r);
  void OnScalarAdded(const MessageRecord& r);
  void OnVectorAdded(const MessageRecord& r);
  void OnLoaded(const MessageRecord& r);

private:
  ListBoxView_c* boxes_[kBoxCount] = {};
  AskFn ask_;
  std::unique_ptr<FileList_c> files_;
  int32_t nextId_ = 0;
};

#endif
