// riri3Z's picture of what vuvuDOD has loaded: a tree of data lists (files >
// data classes > data sets > scalar and vector variables). Each list is the
// model behind one list box of the data tree; selecting a class, data set or
// variable tells vuvuDOD which one is current.
//
// Nothing here touches a widget: a list fills a ListBoxView_c, and tells an
// ObjectTypeHook_c (the objects dialog) when the selected data set changes or
// a data set goes. A sub-list leaves its parent's arrays before it is
// destroyed, so whatever its destruction notifies sees a consistent tree.
#ifndef RIRI3Z_PANELS_DATALISTS_H
#define RIRI3Z_PANELS_DATALISTS_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// What a list needs of a list box.
class ListBoxView_c {
public:
  virtual ~ListBoxView_c() = default;
  virtual void Clear() = 0;
  virtual void SetRepaint(bool on) = 0;
  virtual void Append(const std::string& text) = 0;
  // Programmatic: no click handler runs.
  virtual void SelectItem(int index) = 0;
};

// What the lists tell the objects dialog.
class ObjectTypeHook_c {
public:
  virtual ~ObjectTypeHook_c() = default;
  virtual void Redraw() = 0;
  virtual void RemoveDataSetObjects(int32_t schemeId) = 0;
};

struct DataListEntry {
  std::string name;
  int32_t id = -1;
  int32_t kind = -1; // data-set lists: 0 discrete, 1 grid, 2 particle, 3 map
};

class DataList_c {
public:
  explicit DataList_c(DataList_c* owner) : owner_(owner) {}
  virtual ~DataList_c();
  DataList_c(const DataList_c&) = delete;
  DataList_c& operator=(const DataList_c&) = delete;

  void SetListBox(ListBoxView_c* box) { box_ = box; }
  ListBoxView_c* ListBox() const { return box_; }
  void SetObjectTypeList(ObjectTypeHook_c* hook) { hook_ = hook; }
  // This list and every sub-list that notifies `from` notify `to` instead
  // (the objects dialog leaves the tree with null before it goes).
  void ReplaceObjectTypeList(ObjectTypeHook_c* from, ObjectTypeHook_c* to);
  ObjectTypeHook_c* ObjectTypeList() const { return hook_; }
  DataList_c* Owner() const { return owner_; }

  virtual void RedrawSubLists() {}
  int FindIndex(int32_t id) const;
  int32_t IdAt(int index) const;
  std::string NameAt(int index) const;
  int Count() const { return static_cast<int>(entries_.size()); }
  int Selected() const { return selected_; }
  int32_t SelectedId() const { return IdAt(selected_); }
  void Redraw();
  // 1 when the entry is selected afterwards (also when nothing changed), 0
  // for an unknown id while another entry stays selected.
  virtual int Select(int32_t id);
  int SelectIndex(int index) { return Select(IdAt(index)); }
  // Appends an entry with its sub-lists; an id already present changes nothing.
  void Add(const std::string& name, int32_t id) { AddEntry(name, id, -1); }
  virtual int Remove(int32_t id);

protected:
  void AddEntry(const std::string& name, int32_t id, int32_t kind);
  // Creates the sub-lists of the newly appended entry (one per array).
  virtual void AddSubLists() {}
  // Called after an entry and its sub-lists went.
  virtual void SubListsRemoved() {}
  // The sub-list arrays: arrays_[k][i] is the k-th sub-list of entry i.
  std::vector<std::vector<std::unique_ptr<DataList_c>>> arrays_;
  DataList_c* SubListAt(size_t array, int index) const;
  // Destroys every sub-list after taking it out of the arrays.
  void DestroySubLists();

  std::vector<DataListEntry> entries_;
  // Entry index by id (ids are unique within a list).
  std::unordered_map<int32_t, int> index_;
  void Reindex();
  int selected_ = -1;

private:
  DataList_c* owner_;
  ListBoxView_c* box_ = nullptr;
  ObjectTypeHook_c* hook_ = nullptr;
};

class ScalarList_c : public DataList_c {
public:
  using DataList_c::DataList_c;
  int Select(int32_t id) override;
};

class VectorList_c : public DataList_c {
public:
  using DataList_c::DataList_c;
  int Select(int32_t id) override;
};

class DataSetList_c : public DataList_c {
public:
  explicit DataSetList_c(DataList_c* owner);
  ~DataSetList_c() override;
  void AddDataSet(const std::string& name, int32_t id, int32_t kind) { AddEntry(name, id, kind); }
  int32_t KindAt(int index) const;
  ScalarList_c* ScalarListAt(int index) const;
  VectorList_c* VectorListAt(int index) const;
  void RedrawSubLists() override;
  int Select(int32_t id) override;
  int Remove(int32_t id) override;

protected:
  void AddSubLists() override;
  void SubListsRemoved() override;
};

class ClassesList_c : public DataList_c {
public:
  explicit ClassesList_c(DataList_c* owner);
  ~ClassesList_c() override;
  DataSetList_c* DataSetListAt(int index) const;
  void RedrawSubLists() override;
  int Select(int32_t id) override;

protected:
  void AddSubLists() override;
};

class FileList_c : public DataList_c {
public:
  FileList_c();
  explicit FileList_c(ListBoxView_c* box);
  // The files' lists go while this is still a file list (their destruction
  // tells the objects dialog, which looks up the tree through it).
  ~FileList_c() override;
  ClassesList_c* ClassesListAt(int index) const;
  void RedrawSubLists() override;

protected:
  void AddSubLists() override;
};

// Lists on the selected path, or none when a list on the way is missing or
// has no selection.
ClassesList_c* GetSelectedClassesList(const FileList_c* files);
DataSetList_c* GetCurrentDataSetList(const FileList_c* files);
ScalarList_c* GetCurrentScalarList(const FileList_c* files);
VectorList_c* GetCurrentVectorList(const FileList_c* files);
// Searches in order, first hit wins; none when not found.
ClassesList_c* FindClassesListOfFile(const FileList_c* files, int32_t fileId);
DataSetList_c* FindDataSetListOfClass(const FileList_c* files, int32_t classId);
ScalarList_c* FindScalarListOfDataSet(const FileList_c* files, int32_t schemeId);
VectorList_c* FindVectorListOfDataSet(const FileList_c* files, int32_t schemeId);

#endif
