#include "riri3z/panels/windowitem.h"

#include "riri3z/app/mainmenu.h"

void WindowItemDialog_c::show(bool on) {
  ResourceDialog_c::show(on);
  // A dialog whose layout did not load never shows.
  const bool up = on && loaded_;
  MainMenu_c* menu = TheMainMenu();
  VMenuItem* item = menu ? menu->findItem(item_) : nullptr;
  if (!item || item->checked() == up) return;
  item->checkItem(up);
  menu->changed();
}
