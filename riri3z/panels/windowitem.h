// A dialog that the Window menu shows and hides. Every way it goes up or
// down (the menu item, its close box, its own buttons) sets the item's mark,
// so the mark always says whether the window is up and the next choice of
// the item does what the mark promises.
#ifndef RIRI3Z_PANELS_WINDOWITEM_H
#define RIRI3Z_PANELS_WINDOWITEM_H

#include "riri3z/app/dialogs.h"

#include <string>

// The Window menu's items.
enum WindowMenuItem {
  kControlPanelItem = 61,
  kDataTreeItem = 62,
  kToolPaletteItem = 63,
  kOperatorsItem = 64
};

class WindowItemDialog_c : public ResourceDialog_c {
public:
  WindowItemDialog_c(VWindow* parent, const std::string& resourceFile, const std::string& resourceName,
                     WindowMenuItem item)
      : ResourceDialog_c(parent, resourceFile, resourceName), item_(item) {}
  void show(bool on = true) override;

private:
  WindowMenuItem item_;
};

#endif
