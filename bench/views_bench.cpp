// The user-interface layer against its baselines in the same binary.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Round_Button.H>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "views/vdraw.h"
#include "views/vnotifier.h"
#include "views/vrf.h"
#include "views/vrscarchiver.h"
#include "views/vwindow.h"

namespace {

// A path that cannot be opened gives an empty string rather than an error, and that empty text is
// then what gets timed.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Chosen by c % 4 in Generated(); the switch in BM_FltkBuild60 uses the same order, so control c
// is the same kind of widget in both.
const char* const kKinds[] = {"button", "textbox", "editline", "radiobutton"};

// 40 dialogs of 60 controls each and 30 bitmaps of 32 x 32.
std::string Generated() {
  std::ostringstream s;
  s << "vrf 1\n";
  for (int d = 0; d < 40; ++d) {
    s << "dialog \"Dialog" << d << "\" title \"Generated dialog " << d << "\" size 640 480 at 10 10\n";
    // Six columns 100 pixels apart and ten rows 40 apart: control 13 lands at 100 80.
    for (int c = 0; c < 60; ++c)
      s << "  " << kKinds[c % 4] << " \"Control" << c << "\" at " << (c % 6) * 100 << " " << (c / 6) * 40
        << " size 90 30 label \"Label " << c << "\"\n";
    s << "end\n";
  }
  for (int b = 0; b < 30; ++b) {
    s << "bitmap \"Bitmap" << b << "\" xpm\n  \"32 32 4 1\"\n  \"  c None\"\n  \". c #102030\"\n"
      << "  \"+ c #A0A0A0\"\n  \"@ c #FFFFFF\"\n";
    for (int y = 0; y < 32; ++y) {
      s << "  \"";
      // Each pixel takes one of the four colour characters by (x * y + b) % 4; in bitmap 0, x = 3
      // and y = 2 give 6 % 4 = 2, the '+'.
      for (int x = 0; x < 32; ++x) s << " .+@"[(x * y + b) % 4];
      s << "\"\n";
    }
    s << "end\n";
  }
  return s.str();
}

// A fresh File and Error each iteration keep parsed state from carrying over; bytes processed is
// iterations times text size, a rate in bytes per second.
void Parse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    vrf::File f;
    vrf::Error e;
    bool ok = vrf::Parse(text, f, e);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The baseline only splits the same text into lines and sums their lengths, so its gap to Parse is
// the parser's own work.
void Lines(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    std::istringstream in(text);
    std::string line;
    std::size_t n = 0;
    while (std::getline(in, line)) n += line.size();
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The text is read or generated as the call's argument, before Parse or Lines is entered, so
// making it is never timed.
void BM_ParseShipped(benchmark::State& s) { Parse(s, Slurp(REZA_SHIPPED_VRF)); }
void BM_GetlineShipped(benchmark::State& s) { Lines(s, Slurp(REZA_SHIPPED_VRF)); }
void BM_ParseGenerated(benchmark::State& s) { Parse(s, Generated()); }
void BM_GetlineGenerated(benchmark::State& s) { Lines(s, Generated()); }
BENCHMARK(BM_ParseShipped);
BENCHMARK(BM_GetlineShipped);
// The generated text has one header line, 40 dialogs of 62 lines and 30 bitmaps of 39 lines, 3651
// lines in all, hence milliseconds.
BENCHMARK(BM_ParseGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetlineGenerated)->Unit(benchmark::kMillisecond);

// The generated file on disk for the run, removed at exit.
struct GeneratedFile {
  // The process id in the name keeps runs started together in one directory from sharing a file.
  GeneratedFile() : path("views_bench_" + std::to_string(getpid()) + ".vrf") {
    std::ofstream(path) << Generated();
  }
  ~GeneratedFile() { std::remove(path.c_str()); }
  std::string path;
};

const std::string& GeneratedPath() {
  // A function-local static: the file is written on the first call only, which comes after the
  // display check, and its destructor removes it at program exit.
  static const GeneratedFile file;
  return file.path;
}

void BM_GetObject60(benchmark::State& state) {
  if (!mainwin()->isReady()) {
    state.SkipWithError("no display");
    return;
  }
  VRscArchiver a;
  if (!a.open(GeneratedPath())) {
    state.SkipWithError(a.lastError().c_str());
    return;
  }
  // Building is timed, as in the baseline; taking down is not (the toolkit
  // deletes windows in its loop, the baseline's too).
  for (auto _ : state) {
    auto d = std::make_unique<VDialog>();
    // Demanding exactly 60 children keeps a partly built dialog from counting as a result.
    if (!a.getObject("Dialog7", d.get(), VDialog::theClass()) || d->children().size() != 60) {
      state.SkipWithError("the dialog was not built");
      break;
    }
    benchmark::DoNotOptimize(d->children().size());
    state.PauseTiming();
    d.reset();
    VNotifier::instance().processEvents(0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GetObject60)->Unit(benchmark::kMicrosecond);

// The same 60 widgets made directly in code.
void BM_FltkBuild60(benchmark::State& state) {
  if (!mainwin()->isReady()) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    // Geometry and title match Dialog7 in the generated text: at 10 10, size 640 480, "Generated
    // dialog 7".
    auto* w = new Fl_Double_Window(10, 10, 640, 480);
    w->copy_label("Generated dialog 7");
    for (int c = 0; c < 60; ++c) {
      int x = (c % 6) * 100, y = (c / 6) * 40;
      std::string label = "Label " + std::to_string(c);
      Fl_Widget* k;
      switch (c % 4) {
      case 0:
        k = new Fl_Button(x, y, 90, 30);
        break;
      case 1:
        k = new Fl_Box(x, y, 90, 30);
        break;
      case 2:
        k = new Fl_Input(x, y, 90, 30);
        break;
      default:
        k = new Fl_Round_Button(x, y, 90, 30);
        break;
      }
      // Inputs, the editline kind at c % 4 == 2, show the text as their value; the other widgets
      // take it as a label.
      if (c % 4 != 2)
        k->copy_label(label.c_str());
      else
        static_cast<Fl_Input*>(k)->value(label.c_str());
    }
    w->end();
    // Fl::delete_widget only schedules the deletion; it is carried out during event processing,
    // which runs below with timing paused.
    Fl::delete_widget(w); // as the layer deletes windows
    state.PauseTiming();
    VNotifier::instance().processEvents(0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FltkBuild60)->Unit(benchmark::kMicrosecond);

void BM_ListAppend10000(benchmark::State& state) {
  if (!mainwin()->isReady()) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    VNotifier::instance().processEvents(0);
    VDialog d(VFrame(10, 10, 300, 300), nullptr, "list");
    auto* l = new VListBox(VFrame(0, 0, 300, 300), &d);
    state.ResumeTiming();
    // Only the 10000 appends are timed; the row text is built inside the timed loop in the same
    // way in BM_BrowserAdd10000.
    for (int i = 0; i < 10000; ++i) l->append("row " + std::to_string(i));
    benchmark::DoNotOptimize(l->count());
    state.PauseTiming();
    d.show(false);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ListAppend10000)->Unit(benchmark::kMillisecond);

void BM_BrowserAdd10000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto* w = new Fl_Double_Window(10, 10, 300, 300);
    auto* b = new Fl_Hold_Browser(0, 0, 300, 300);
    w->end();
    state.ResumeTiming();
    for (int i = 0; i < 10000; ++i) b->add(("row " + std::to_string(i)).c_str());
    benchmark::DoNotOptimize(b->size());
    state.PauseTiming();
    delete w;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BrowserAdd10000)->Unit(benchmark::kMillisecond);

// A 200 ms timer over 50 ticks while a view redraws at 60 Hz: the mean
// period and the standard deviation of the periods, in milliseconds.
class Busy : public VView {
public:
  using VView::VView;
  void paint() override {
    VPort port(this);
    // The red component follows the paint count and wraps through the unsigned char cast: the
    // 300th paint, with paints at 299, uses 43.
    port.fillRect(VRegion(0, 0, 400, 300), VColor(static_cast<unsigned char>(paints), 80, 120));
    ++paints;
  }
  int paints = 0;
};

void BM_TimerPeriod200ms(benchmark::State& state) {
  if (!mainwin()->isReady()) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    VDialog d(VFrame(10, 10, 400, 300), nullptr, "redraw");
    auto* v = new Busy(VFrame(0, 0, 400, 300), &d);
    d.show(true);
    VTimer redraw, tick;
    redraw.uponTimeout([v](VTimer*) { v->redraw(); });
    // A 16 ms period is 62.5 redraws a second, the 60 Hz load.
    redraw.start(16);
    std::vector<double> at;
    tick.uponTimeout([&](VTimer*) {
      at.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
              .count());
      // 51 stamps give 50 periods; stopping the notifier lets the start() call below return.
      if (at.size() == 51) VNotifier::instance().stop();
    });
    tick.start(200);
    VNotifier::instance().start();
    // Both timers stop before at and the dialog, which their callbacks use, go out of scope.
    tick.stop();
    redraw.stop();
    double sum = 0, sq = 0;
    // The differences telescope to at[50] - at[0]: a total of 10012 ms gives a mean of 200.24.
    for (std::size_t i = 1; i < at.size(); ++i) sum += at[i] - at[i - 1];
    double mean = sum / 50;
    for (std::size_t i = 1; i < at.size(); ++i) sq += (at[i] - at[i - 1] - mean) * (at[i] - at[i - 1] - mean);
    state.counters["period_ms"] = mean;
    state.counters["jitter_ms"] = std::sqrt(sq / 50);
    // Ten seconds at a 16 ms period allow about 625 redraw requests; this counts how many were
    // painted.
    state.counters["paints"] = v->paints;
  }
}
// One iteration, since a run takes about ten seconds: 50 ticks of 200 ms.
BENCHMARK(BM_TimerPeriod200ms)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
