// The option dialogs and the colour editor against their baselines, in one
// process under an X server (run it under xvfb-run -a -s "-screen 0
// 1280x1024x24" with LIBGL_ALWAYS_SOFTWARE=1):
//
// - BACK_PALETTE records for a shown colour editor, each delivered through
//   the back-message table's row of the options and then painted (the toolkit flushed),
//   per record, against the same records for the editor hidden;
// - Popup of the isosurface options to filled controls, with the real
//   vuvuDOD answering the query for an isosurface of the sample data set,
//   against a MSG_SYNC to BACK_DONE round trip over the same link.
//
// Both sides of each pair poll the link the same way (CommTick in a loop).
#include "link/msgcatalog.h"
#include "riri3z/app/appmain.h"
#include "riri3z/app/linkend.h"
#include "riri3z/app/messages.h"
#include "riri3z/app/registry.h"
#include "riri3z/options/colorcontrol.h"
#include "riri3z/options/coloreditor.h"
#include "riri3z/options/colourseams.h"
#include "riri3z/options/editors.h"
#include "riri3z/options/optiondialogs.h"
#include "riri3z/panels/optionseams.h"
#include "views/vboxes.h"
#include "views/vnotifier.h"

#include <FL/Fl.H>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Folder() {
  static std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/optionsbenchXXXXXX";
    return mkdtemp(&t[0]) ? t : std::string(".");
  }();
  return folder;
}

MessageRecord Back(int32_t type, const std::vector<LinkArg>& args) {
  MessageRecord r;
  std::string error;
  if (BuildRecord(LinkDir::ToRiri3Z, type, args, r, &error) != BuildResult::Ok)
    std::fprintf(stderr, "%s\n", error.c_str());
  return r;
}

// Polls the link until done() holds; false after the time limit.
bool PumpUntil(const std::function<bool()>& done, double seconds = 30.0) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end || ChildGone()) return false;
    CommTick();
  }
  return true;
}

// ---- the colour editor and BACK_PALETTE ----

struct EditorSetup {
  EditorSetup() {
    if (!mainwin()->isReady()) return;
    view = std::make_unique<AppView_c>();
    seams = MakeColourSeams();
    seams->CreatePanels(view.get(), REZA_SHIPPED_VRF);
    InstallColourBackHandlers();
    control = std::make_unique<ColorControl_c>(1, 5);
    control->SetRange(15, 189);
    GetColorEditor()->SetCurrentControl(control.get());
    for (int k = 0; k < 2; ++k) {
      PaletteRecord table[kPaletteEntries] = {};
      for (int i = 0; i < kPaletteEntries; ++i)
        table[i] = {0, static_cast<int16_t>(k ? i : 255 - i), static_cast<int16_t>((3 * i + 80 * k) % 256),
                    static_cast<int16_t>(k ? 255 - i : i)};
      std::string pal = EncodePaletteTable(table);
      records[k] = Back(BACK_PALETTE, {LinkBytes{pal.data(), pal.size()}, 15, 189, 5});
    }
    ready = true;
  }
  ~EditorSetup() {
    DestroyColorEditor();
    control.reset();
    seams.reset();
  }
  bool ready = false;
  std::unique_ptr<AppView_c> view;
  std::unique_ptr<OptionsSeams_c> seams;
  std::unique_ptr<ColorControl_c> control;
  MessageRecord records[2];
};

EditorSetup& E() {
  static EditorSetup s;
  return s;
}

void PaletteRecords(benchmark::State& state, bool shown) {
  if (!E().ready) return state.SkipWithError("no display");
  GetColorEditor()->show(shown);
  mainwin()->processEvents(0.3); // mapped (or unmapped) before timing
  Fl::flush();
  int k = 0;
  for (auto _ : state) {
    DispatchBackMsg(E().records[k ^= 1]);
    Fl::flush();
  }
  GetColorEditor()->show(false);
  state.SetItemsProcessed(state.iterations());
}

void BM_PaletteRecordEditorShown(benchmark::State& state) { PaletteRecords(state, true); }
void BM_PaletteRecordEditorHidden(benchmark::State& state) { PaletteRecords(state, false); }

// ---- the real vuvuDOD ----

struct PeerSetup {
  PeerSetup() {
    if (!mainwin()->isReady()) return;
    // vuvuDOD's messages would open boxes: they go to the error stream.
    VModalHook::Set([](const VModalInfo& info, std::string&) {
      std::fprintf(stderr, "box: %s\n", info.text.c_str());
      return 0;
    });
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("REZA_RUNTIME_DIR", Folder().c_str(), 1);
    const std::string data = Folder() + "/SAMPLE";
    const std::string make =
        "'" REZA_SAMPLE_PROGRAM "' write '" + data + "' --size 16 --frames 2 > /dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return;

    SetBackMsgHandler(BACK_SCHEME_ADDED, [this](const MessageRecord& r) {
      if (schemeId < 0) {
        classId = r.I32(256);
        schemeId = r.I32(260);
      }
    });
    SetBackMsgHandler(BACK_LOADED, [this](const MessageRecord&) { loaded = true; });
    // The load announces objects of its own: the isosurface is the one
    // named "Iso".
    SetBackMsgHandler(BACK_OBJECT_ADDED, [this](const MessageRecord& r) {
      if (r.Text(0, 256) == "Iso") objectId = r.I32(260);
    });
    SetBackMsgHandler(BACK_DONE, [this](const MessageRecord&) { ++done; });

    ChildConConfig config;
    config.installDir = REZA_FONT_FOLDER; // vuvuDOD's home: its stroke fonts
    config.program = REZA_VUVUDOD_PROGRAM;
    InitChildCon(config);
    if (!PumpUntil(LinkStarted)) return;
    SndMsg(MSG_OPEN_WINDOW, 1, 0, 0, 320, 240);
    SndMsg(MSG_LOAD, 2, data + ".DeDOR", 7);
    if (!PumpUntil([this] { return loaded && schemeId >= 0; }, 60)) return;
    uint8_t zero[48] = {};
    SndMsg(MSG_SELECT_SCHEME, schemeId);
    SndMsg(MSG_SELECT_SCALAR, "temp");
    SndMsg(MSG_CREATE_OBJECT, "Iso", 0, classId, schemeId, LinkBytes{zero, sizeof zero});
    if (!PumpUntil([this] { return objectId >= 0; })) return;

    view = std::make_unique<AppView_c>();
    SetPopupParent(view.get());
    RegisterOptionDialogs();
    OptionDialogContext c;
    c.parent = view.get();
    c.resourceFile = REZA_SHIPPED_VRF;
    c.typeCode = 0;
    c.objectId = objectId;
    c.operatorCode = 11;
    c.schemeId = schemeId;
    c.variableName = [] { return std::string("temp"); };
    dialog = MakeOptionDialog("IsoOptionDialog_c", c);
    if (!dialog || !(maximum = dialog->find<VTextBox>("MaximumTextBox"))) return;
    SndMsg(MSG_SET_OBJECT_SCHEME, 0, objectId, -1);
    SndMsg(MSG_SET_OPERATOR_SCALAR, 0, objectId, 11);
    SndMsg(MSG_ENABLE_OPERATOR, 0, objectId, 11, 1);
    if (!Sync()) return;
    ready = true;
  }
  ~PeerSetup() {
    dialog.reset();
    SetPopupParent(nullptr);
    view.reset();
    // vuvuDOD goes with the benchmark.
    if (LinkStarted() && !ChildGone()) {
      SndMsg(MSG_QUIT);
      PumpUntil([] { return false; }, 5);
    }
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
  }
  bool Sync() {
    int before = done;
    SndMsg(MSG_SYNC);
    return PumpUntil([&] { return done != before; });
  }
  bool ready = false, loaded = false;
  int done = 0;
  int32_t classId = -1, schemeId = -1, objectId = -1;
  std::unique_ptr<AppView_c> view;
  std::unique_ptr<ObjectOptionDialog_c> dialog;
  VTextBox* maximum = nullptr;
};

PeerSetup& P() {
  static PeerSetup s;
  return s;
}

// The query goes out, vuvuDOD answers, the reply fills the controls (the
// dialog stays shown between rounds).
void BM_PopupToFilledControls(benchmark::State& state) {
  if (!P().ready) return state.SkipWithError("no display or no vuvuDOD");
  for (auto _ : state) {
    P().maximum->setText("");
    P().dialog->Popup();
    if (!PumpUntil([] { return !P().maximum->text().empty(); }))
      return state.SkipWithError("no reply from vuvuDOD");
  }
  P().dialog->Popdown();
}

void BM_SyncRoundTrip(benchmark::State& state) {
  if (!P().ready) return state.SkipWithError("no display or no vuvuDOD");
  for (auto _ : state)
    if (!P().Sync()) return state.SkipWithError("no BACK_DONE from vuvuDOD");
}

} // namespace

BENCHMARK(BM_PaletteRecordEditorShown)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaletteRecordEditorHidden)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PopupToFilledControls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SyncRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
