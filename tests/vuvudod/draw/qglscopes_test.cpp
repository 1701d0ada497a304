#include "vuvudod/draw/qglscopes.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The state calls of the table, in order; z scaling and the line width are
// kept so that a scope can read back what it saves.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}
int zScaling = 1;
int lineWidth = 3;

void Note(const std::string& call) { Log().push_back(call); }

void InstallStateTable() {
  Log().clear();
  zScaling = 1;
  lineWidth = 3;
  QGLTable_c t = QGLWarningTable();
  t.GetZScaling = []() { return zScaling; };
  t.SetZScaling = [](int on) {
    zScaling = on;
    Note("SetZScaling(" + std::to_string(on) + ")");
  };
  t.FillPattern = [](int p) { Note("FillPattern(" + std::to_string(p) + ")"); };
  t.ShadeModel = [](int m) { Note("ShadeModel(" + std::to_string(m) + ")"); };
  t.XorMode = [](int on, int) { Note("XorMode(" + std::to_string(on) + ")"); };
  t.Overlay2D = [](int on) { Note("Overlay2D(" + std::to_string(on) + ")"); };
  t.GetLineWidth = []() { return lineWidth; };
  t.SetLineWidth = [](int w) {
    lineWidth = w;
    Note("SetLineWidth(" + std::to_string(w) + ")");
  };
  t.PushName = [](int n) { Note("PushName(" + std::to_string(n) + ")"); };
  t.PopName = []() { Note("PopName"); };
  QGLInstallTable(t);
}

struct ScopeCase {
  const char* name;
  // Opens the scope, changes what a drawing would change, and throws.
  std::function<void()> drawAndFail;
  std::vector<std::string> calls;
};

[[noreturn]] void Fail() { throw std::runtime_error("drawing failed"); }

// Every scope puts its state back when the drawing inside it throws, in the
// reverse order of setting it.
TEST(QGLScopesTest, EveryScopeRestoresItsStateWhenTheDrawingThrows) {
  const std::vector<ScopeCase> cases = {
      {"z scaling",
       [] {
         QGLStateSave_c s;
         Fail();
       },
       {"SetZScaling(0)", "SetZScaling(1)"}},
      {"fill pattern",
       [] {
         QGLFillPatternScope s(3);
         Fail();
       },
       {"FillPattern(3)", "FillPattern(0)"}},
      {"pattern and shading",
       [] {
         QGLFillPatternScope pattern(5);
         QGLSmoothShadeScope smooth;
         Fail();
       },
       {"FillPattern(5)", "ShadeModel(1)", "ShadeModel(0)", "FillPattern(0)"}},
      {"xor",
       [] {
         QGLXorScope s;
         Fail();
       },
       {"XorMode(1)", "XorMode(0)"}},
      {"overlay",
       [] {
         QGLOverlayScope s;
         EXPECT_EQ(s.Width(), 3);
         QGLSetLineWidth(9);
         Fail();
       },
       {"Overlay2D(1)", "SetLineWidth(9)", "Overlay2D(0)", "SetLineWidth(3)"}},
      {"pick name",
       [] {
         QGLPickNameScope s(42);
         Fail();
       },
       {"PushName(42)", "PopName"}},
      {"pick name off",
       [] {
         QGLPickNameScope s(42, false);
         Fail();
       },
       {}},
  };
  for (const ScopeCase& c : cases) {
    SCOPED_TRACE(c.name);
    InstallStateTable();
    EXPECT_THROW(c.drawAndFail(), std::runtime_error);
    EXPECT_EQ(Log(), c.calls);
  }
  QGLResetForTest();
}

// The z-scaling scope restores the switch it found, not "on".
TEST(QGLScopesTest, ZScalingComesBackAsItWas) {
  InstallStateTable();
  zScaling = 0;
  { QGLStateSave_c s; }
  EXPECT_EQ(zScaling, 0);
  QGLResetForTest();
}

} // namespace
