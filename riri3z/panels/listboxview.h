// A list box of a dialog as the data lists see it.
#ifndef RIRI3Z_PANELS_LISTBOXVIEW_H
#define RIRI3Z_PANELS_LISTBOXVIEW_H

#include "riri3z/panels/datalists.h"
#include "views/vboxes.h"

#include <string>

class VListBoxView_c : public ListBoxView_c {
public:
  explicit VListBoxView_c(VListBox* box) : box_(box) {}
  void Clear() override { box_->clear(); }
  void SetRepaint(bool on) override {
    if (on)
      box_->repaintOn();
    else
      box_->repaintOff();
  }
  void Append(const std::string& text) override { box_->append(text); }
  void SelectItem(int index) override { box_->select(index); }

private:
  VListBox* box_;
};

#endif
