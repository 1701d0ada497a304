#include "vuvudod/draw/qgl.h"

#include <cstdio>
#include <exception>
#include <string>
#include <type_traits>

#include "twClib/twerror.h"
#include "vuvudod/draw/ogldriver.h"

namespace {

int initialised = 0;
int openGLFlag = 0;

// The typed form of the warning operation for one slot. It takes no notice
// of its arguments; results are defined: -1 for int, zero for the others.
template <typename F> struct QGLStub;
template <typename R, typename... A> struct QGLStub<R (*)(A...)> {
  static R Call(A...) {
    QGLWarningStub();
    if constexpr (std::is_same_v<R, int>) {
      return -1;
    } else if constexpr (!std::is_void_v<R>) {
      return R{};
    }
  }
};

constexpr QGLTable_c kWarningTable = {
#define QGL_SLOT(slot, Name, R, P, A) &QGLStub<R(*) P>::Call,
#include "vuvudod/draw/qglslots.h"
#undef QGL_SLOT
};

} // namespace

QGLTable_c qglTable = kWarningTable;

void QGLWarningStub() {
  if (initialised) {
    msgprintf(0, 0, "%s: Warning: Undefined QGL call\n", "vuvuDOD");
  } else {
    msgprintf(0, 0, "%s: Warning: QGL call made before QGLInitGraphics\n", "vuvuDOD");
  }
}

QGLTable_c QGLWarningTable() { return kWarningTable; }

void QGLReportCaught(const char* where) noexcept {
  std::string what = "an unknown exception";
  try {
    try {
      throw;
    } catch (twError& error) {
      what = static_cast<const char*>(error.ErrorStr());
    } catch (const std::exception& error) {
      what = error.what();
    } catch (...) {}
    msgprintf(0, 0, "vuvuDOD: %s: %s\n", where, what.c_str());
  } catch (...) {
    // Not even the report could be made: the standard error stream still
    // takes it, without allocating.
    std::fputs("vuvuDOD: a report of the drawing layer failed\n", stderr);
  }
}

void QGLInstallTable(const QGLTable_c& table) { qglTable = table; }

int QGLInitGraphics() {
  QGLInstallOGL();
  int rc = OGLInit();
  openGLFlag = 1;
  initialised = 1;
  return rc;
}

int QGLIsInitialised() { return initialised; }
int QGLOpenGLFlag() { return openGLFlag; }

void QGLResetForTest() {
  qglTable = kWarningTable;
  initialised = 0;
  openGLFlag = 0;
}
