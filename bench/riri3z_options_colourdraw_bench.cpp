// The colour editor's repaint of 175 swatches (fill, outline and number of
// each) against 175 plain rectangle fills through the same drawing port,
// both into one off-screen image. Needs a display.
#include "imaging/palette.h"
#include "riri3z/app/appmain.h"
#include "riri3z/options/coloreditor.h"
#include "riri3z/options/coloreditorlayout.h"
#include "riri3z/options/editors.h"
#include "views/vnotifier.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Setup {
  Setup() {
    if (!mainwin()->isReady()) return;
    view = std::make_unique<AppView_c>();
    CreateColorEditor(view.get(), REZA_SHIPPED_VRF);
    control = std::make_unique<ColorControl_c>(1, 5);
    control->SetRange(15, 189);
    GetColorEditor()->SetCurrentControl(control.get());
    image = std::make_unique<VOffscreen>(480, 360);
  }
  ~Setup() {
    DestroyColorEditor();
    control.reset();
  }
  std::unique_ptr<AppView_c> view;
  std::unique_ptr<ColorControl_c> control;
  std::unique_ptr<VOffscreen> image;
};

Setup& S() {
  static Setup s;
  return s;
}

void BM_PaletteRepaint(benchmark::State& state) {
  if (!S().image) return state.SkipWithError("no display");
  VPort port(*S().image);
  for (auto _ : state) {
    GetColorEditor()->DrawPalette(port);
    GetColorEditor()->DrawHeld(port);
  }
}

void BM_PlainFills(benchmark::State& state) {
  if (!S().image) return state.SkipWithError("no display");
  VPort port(*S().image);
  const PaletteEntry_c* p = PaletteBuffer();
  for (auto _ : state)
    for (int i = 0; i < 175; ++i)
      port.fillRect(SwatchRect(i), VColor(p[15 + i].red, p[15 + i].green, p[15 + i].blue));
}

// The repaint without its numbers: where the rest of its time goes.
void BM_FillsAndFrames(benchmark::State& state) {
  if (!S().image) return state.SkipWithError("no display");
  VPort port(*S().image);
  const PaletteEntry_c* p = PaletteBuffer();
  for (auto _ : state)
    for (int i = 0; i < 175; ++i) {
      const PaletteEntry_c& e = p[15 + i];
      port.fillRect(SwatchRect(i), VColor(e.red, e.green, e.blue));
      port.frameRect(SwatchRect(i), LabelColor(e.red, e.green));
    }
}

} // namespace

BENCHMARK(BM_PaletteRepaint);
BENCHMARK(BM_FillsAndFrames);
BENCHMARK(BM_PlainFills);
BENCHMARK_MAIN();
