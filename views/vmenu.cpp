/*
 * Keeps a menu as a tree. A VMenu owns its popups, and each popup owns its items. Every item
 * points back to the menu, so a change of mark or enabled state calls the menu's changed callback
 * and the shown bar follows.
 */
#include "views/vmenu.h"

#include <string>

VMenuItem::VMenuItem(int id, const std::string& label, bool checkable, bool separator)
    : id_(id), label_(label), checkable_(checkable), separator_(separator) {}

const VClass& VMenuItem::theClass() {
  static const VClass c("VMenuItem", &VObject::theClass());
  return c;
}
const VClass& VMenuItem::iam() const { return theClass(); }

// A popup that is not yet in a menu passes on a null menu; addPopup sets the menu on its direct
// items.
VMenuItem* VMenuItem::add(std::unique_ptr<VMenuItem> item) {
  item->menu_ = menu_;
  items_.push_back(std::move(item));
  return items_.back().get();
}

void VMenuItem::checkItem(bool on) {
  checked_ = on;
  if (menu_) menu_->changed();
}

void VMenuItem::enable(bool on) {
  enabled_ = on;
  if (menu_) menu_->changed();
}

void VMenuItem::select() {
  // The toolkit may have flipped the shown mark already; the mark is ours.
  if (menu_) menu_->changed();
  if (!enabled_ || separator_) return;
  if (handler_) VGuard("menu item", [this] { handler_(this); });
  // Called again because the handler may have changed marks.
  if (menu_) menu_->changed();
}

VMenu::VMenu() = default;
VMenu::~VMenu() {
  if (gone_) gone_();
}

const VClass& VMenu::theClass() {
  static const VClass c("VMenu", &VObject::theClass());
  return c;
}
const VClass& VMenu::iam() const { return theClass(); }

VMenuItem* VMenu::addPopup(std::unique_ptr<VMenuItem> popup) {
  popup->menu_ = this;
  for (auto& it : popup->items_) it->menu_ = this;
  popups_.push_back(std::move(popup));
  return popups_.back().get();
}

// Searches popups first, then their non-separator items; with duplicate ids the first found wins.
VMenuItem* VMenu::findItem(int id) const {
  for (const auto& p : popups_) {
    if (p->id() == id) return p.get();
    for (const auto& it : p->items())
      if (!it->isSeparator() && it->id() == id) return it.get();
  }
  return nullptr;
}

void VMenu::clear() { popups_.clear(); }
