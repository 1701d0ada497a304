// The scene hooks of the field representations (with those of the symbols
// layer below): the isosurface object made from MSG_CREATE_OBJECT.
#ifndef VUVUDOD_FIELDS_FIELDHOOKS_H
#define VUVUDOD_FIELDS_FIELDHOOKS_H

#include "vuvudod/symbols/symbolhooks.h"

class FieldHooks_c : public SymbolHooks_c {
public:
  void Isosurface(const uint8_t* record316) override;
};

// The process's hooks (installed once; later calls change nothing).
void InstallFieldHooks();

#endif
