// The vuvuDOD program: its layers fill the core's and the scene's tables and
// the dispatch table before start-up reads the first record.
#include "twClib/twerror.h"
#include "vuvudod/core/startup.h"
#include "vuvudod/program/layers.h"

#include <netcdf.h>

const char* AppProgramName() { return "vuvuDOD"; }
const twMsgRow* AppCatalogue() { return vuvuDODCatalogue; }

int main(int argc, char** argv) {
  // netCDF errors come back as result codes, neither printed nor fatal.
  ncopts = 0;
  InstallLayers();
  VuvuMain(argc, argv);
}
