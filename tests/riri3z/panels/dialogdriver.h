// Drives a dialog's controls by name as the user would; a control the
// dialog lacks fails the test.
#ifndef TESTS_RIRI3Z_PANELS_DIALOGDRIVER_H
#define TESTS_RIRI3Z_PANELS_DIALOGDRIVER_H

#include "views/vwindow.h"

#include <gtest/gtest.h>

struct DialogDriver {
  template <class T> static T* Find(VDialog* d, const char* name) {
    T* w = d->find<T>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static void Click(VDialog* d, const char* name) {
    if (VButton* b = Find<VButton>(d, name)) b->clicked();
  }
  // The bar moved to pos, its handler run.
  static void Drag(VDialog* d, const char* name, int pos) {
    if (VScrollBar* b = Find<VScrollBar>(d, name)) {
      b->setPos(pos);
      b->userChange();
    }
  }
};

#endif
