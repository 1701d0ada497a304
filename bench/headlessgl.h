// The window and the start of the drawing benchmarks of the fields: a
// headless window of 680 x 556 with Mesa's software rasteriser (set unless
// the environment says otherwise), signals never held.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "vuvudod/core/sighold.h"
#include "vuvudod/draw/ogldriver.h"
#include "vuvudod/draw/oglwindow.h"
#include "vuvudod/draw/qgl.h"

namespace headlessgl {

// Opens the window once (again after a benchmark closed it).
inline void OpenWindow() {
  static bool initialised = false;
  if (!initialised) {
    QGLInitGraphics();
    initialised = true;
  }
  if (OGLState().current) return;
  QGLOpenWindow(1, 0, 0, 680, 556);
}

// The body of main: runs the benchmarks the command line names.
inline int RunBenchmarks(int argc, char** argv) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("REZA_WINDOW", "headless", 0);
  SigHold_c::DisableHolds();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace headlessgl
