#include "vuvudod/fields/fieldhooks.h"

#include "vuvudod/fields/isosurface.h"

void FieldHooks_c::Isosurface(const uint8_t* record316) {
  // The object joins the scene's object list, which owns it from now on.
  new ::Isosurface(record316);
}

void InstallFieldHooks() {
  static FieldHooks_c hooks;
  SetSceneHooks(&hooks);
}
