// The menu bar: popups with items, each known by its numeric id.
//
// The archive fills a VMenu from a stored menu; the program visits the popups
// and their items, binds each item by id and sets the marks of check items.
// The mark is the program's: choosing a check item does not flip it, the
// item's handler decides. A menu that goes while a window shows it leaves
// that window's menu bar empty.
#ifndef VIEWS_VMENU_H
#define VIEWS_VMENU_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "views/vobject.h"

class VMenu;

class VMenuItem : public VObject {
public:
  VMenuItem(int id, const std::string& label, bool checkable, bool separator = false);
  const VClass& iam() const override;
  static const VClass& theClass();

  int id() const { return id_; }
  const std::string& label() const { return label_; }
  bool isSeparator() const { return separator_; }
  bool isCheckable() const { return checkable_; }
  // A popup's items (empty for plain items).
  const std::vector<std::unique_ptr<VMenuItem>>& items() const { return items_; }
  VMenuItem* add(std::unique_ptr<VMenuItem> item);

  void checkItem(bool on = true);
  void uncheckItem() { checkItem(false); }
  bool checked() const { return checked_; }
  void enable(bool on = true);
  bool isEnabled() const { return enabled_; }

  template <class T, class M> void setClientMethod(T* client, M method) {
    handler_ = vbind::Bind<VMenuItem*>(client, method);
  }
  void setClientMethod(std::function<void(VMenuItem*)> f) { handler_ = std::move(f); }
  // The user chose the item (or a test does): runs the handler, guarded.
  void select();

private:
  friend class VMenu;
  int id_;
  std::string label_;
  bool checkable_, separator_;
  bool checked_ = false;
  bool enabled_ = true;
  VMenu* menu_ = nullptr;
  std::vector<std::unique_ptr<VMenuItem>> items_;
  std::function<void(VMenuItem*)> handler_;
};

class VMenu : public VObject {
public:
  VMenu();
  ~VMenu() override;
  const VClass& iam() const override;
  static const VClass& theClass();

  const std::vector<std::unique_ptr<VMenuItem>>& popups() const { return popups_; }
  VMenuItem* addPopup(std::unique_ptr<VMenuItem> popup);
  // The item or popup of that id, or null.
  VMenuItem* findItem(int id) const;
  void clear();

  // Kept in step with the menu bar that shows the menu (set by the window).
  void setChanged(std::function<void()> f) { changed_ = std::move(f); }
  void changed() {
    if (changed_) changed_();
  }
  // Set by the window that shows the menu: called when the menu goes.
  void setGone(std::function<void()> f) { gone_ = std::move(f); }

private:
  std::vector<std::unique_ptr<VMenuItem>> popups_;
  std::function<void()> changed_, gone_;
};

#endif
