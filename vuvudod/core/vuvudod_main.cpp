// The vuvuDOD program.
#include "twClib/twerror.h"
#include "vuvudod/core/startup.h"

#include <netcdf.h>

const char* AppProgramName() { return "vuvuDOD"; }
const twMsgRow* AppCatalogue() { return vuvuDODCatalogue; }

int main(int argc, char** argv) {
  // netCDF errors come back as result codes, neither printed nor fatal.
  ncopts = 0;
  VuvuMain(argc, argv);
}
