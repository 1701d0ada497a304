// vuvuDOD's record handlers refused memory, one allocation at a time. Each
// row of the table is a stretch of records that makes or takes down scene
// state; it runs with its first, second, third ... allocation refused (the
// memory manager's test hook: the plain operators, the managed seam and the
// class library's std::nothrow seam alike) until a run is refused nothing.
// After every run:
// - no exception has passed the dispatcher, and every request riri3Z waits
//   on (a load, a snapshot, a sync) was answered;
// - every global list (classes, objects, data files, schemes, slices,
//   colour bars, coordinate systems) holds only live objects, each found
//   again by its id and owned where its owner says, and every tool was
//   announced;
// - the next record still gets its answer, and the row's records run once
//   more unrefused do all their work;
// - unloading everything brings every list, the timeline, the name registry
//   and the data spaces back to empty and closes every file the run opened.
// The same rows run again under a spent limit (from one allocation on,
// every one the limit governs is refused), where every report also carries a
// text of its own and an object that was not made is named. A main-loop pass
// that keeps failing at a limit below what the process holds reports once;
// the user's actions at such a limit, in the runs riri3Z sends their records,
// raise one box each, which names what failed and says why, and a
// representation set that cannot be drawn is named and switched off (riri3Z
// told), behind a data box that fails too; riri3Z's selections are taken
// whatever the limit.
// The whole program's record handlers run in this process behind riri3Z's
// end of a real link, over a recording drawing driver, on data sets of a few
// points per scheme. Each row is a test of its own, so that ctest runs the
// rows side by side. Under the sanitizers a list entry left to freed storage
// is reported where the check reads it, and what a run leaks when the
// process ends.
#include "link/msgcatalog.h"
#include "link/optionrecords.h"
#include "link/slicedefinition.h"
#include "tests/mapimport/fixtures.h"
#include "tests/medata/mefixture.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/dispatch.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/frame.h"
#include "vuvudod/core/mainloop.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/scene.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/startup.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/fields/slicedef.h"
#include "vuvudod/fields/slicer.h"
#include "vuvudod/program/layers.h"
#include "vuvudod/scene/coordsystem.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/datafile.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/operator.h"
#include "vuvudod/symbols/colorbar.h"
#include "vuvudod/symbols/tools.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

const char* AppProgramName() { return "vuvuDOD"; }
const twMsgRow* AppCatalogue() { return vuvuDODCatalogue; }

namespace {

using coretest::Back;
using coretest::Msg;

// --- Data sets ---------------------------------------------------------------

// The max-min file of the data library's plain grid fixture, named as the
// library looks for it beside the file.
const char* const kPlainMaxMinCdl = "netcdf plainmaxmin {\ndimensions:\n lat = 2 ;\n lon = 3 ;\nvariables:\n"
                                    " float temp-max(lat, lon) ;\n float temp-min(lat, lon) ;\n}\n";

// The data sets, made in a folder of their own when a row first needs one.
class DataSets {
public:
  static DataSets& Get() {
    static DataSets sets;
    return sets;
  }
  // The model program's sample: a grid of 2 x 2 x 2 points, six stations and
  // a plume, over two frames.
  const std::string& Sample() { return Made(sample_, "SAMPLE", ""); }
  // The sample's stations as a tower network (tower_dataset.py).
  const std::string& Towers() {
    return Made(towers_, "TOWERS",
                "/usr/bin/python3 " REZA_TOWER_DATASET_PY " '" + dir_.File("TOWERS") + "'");
  }
  // A plain netCDF grid of 2 x 3 points over two times.
  const std::string& Plain() {
    if (plain_.empty()) {
      mefixture::MakeNetCDF(dir_.File("plain.nc"), mefixture::kPlainGridCdl);
      mefixture::MakeNetCDF(dir_.File("plain.MaxMin"), kPlainMaxMinCdl);
      plain_ = dir_.File("plain.nc");
    }
    return plain_;
  }
  // A map list of one DLG layer.
  const std::string& MapList() {
    if (mapList_.empty()) {
      mefixture::WriteText(dir_.File("coast.dlg"), fixtures::DlgStandard(0));
      mefixture::WriteText(dir_.File("maps.txt"), "MAPLIST\n" + dir_.File("coast.dlg") + "\n");
      mapList_ = dir_.File("maps.txt");
    }
    return mapList_;
  }
  std::string File(const std::string& name) const { return dir_.File(name); }

private:
  const std::string& Made(std::string& path, const char* name, const std::string& then) {
    if (path.empty()) {
      std::string command =
          "'" MEDATA_SAMPLE "' write '" + dir_.File(name) + "' --size 2 --frames 2 > /dev/null 2>&1";
      if (!then.empty()) command += " && " + then;
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
      path = dir_.File(name) + ".DeDOR";
    }
    return path;
  }
  mefixture::TempDir dir_;
  std::string sample_, towers_, plain_, mapList_;
};

// --- The program in this process ---------------------------------------------

// A colour bar is dragged open: the rubber band ends away from where it began.
void DragRubberBand(int, int x0, int y0, int* x, int* y) {
  *x = x0 + 60;
  *y = y0 + 90;
}

// riri3Z's end of the link and what came back over it. The records are read
// by the dispatcher as the main loop reads them; while a run is watched,
// only the program's own work is counted by the refusal hook, never the
// test's.
class Session {
public:
  void Deliver(const Msg& msg) { DeliverRun({msg}); }
  // Records riri3Z sent together (the answer to one click, say): the
  // dispatcher reads them in one run.
  void DeliverRun(std::initializer_list<Msg> msgs) {
    for (const Msg& msg : msgs) {
      EXPECT_TRUE(riri3z.Send(msg)) << "record type " << msg.record.Type();
      sent.push_back(msg.record.Type());
    }
    Watched([] { ReceiveMessages(); });
  }
  // One pass of the main loop, asked to draw (an expose); the pause after a
  // failed pass ends with the test's next record or after its second.
  void Pass() {
    recqgl::PushEvent(9);
    Watched([] { MainLoopPass(); });
  }
  // A press in the window, which the main loop's pass hands to the tools.
  // The pass comes as the first after the records were read: no pause is
  // left over from a pass that failed before.
  void Press(int32_t x, int32_t y) {
    MainLoopResetForTest();
    recqgl::PushEvent(0, x, y);
    Watched([] { MainLoopPass(); });
  }
  // The newest back record of the type (with that name when given), or null.
  const Back* Newest(int32_t type, const std::string& name = "") const {
    for (auto it = backs.rbegin(); it != backs.rend(); ++it)
      if (it->type == type && (name.empty() || it->Text("name") == name)) return &*it;
    return nullptr;
  }
  // The newest object of that name riri3Z was told of in the session.
  struct Known {
    int32_t type = -1;
    int32_t id = -1;
  };
  Known Object(const std::string& name) const {
    const auto it = objects.find(name);
    return it == objects.end() ? Known() : it->second;
  }

  // Forgets what was sent and what came back.
  void Clear() {
    sent.clear();
    backs.clear();
    asked.clear();
  }
  // The requests riri3Z waits on whose answers did not come, since Clear.
  std::string Unanswered() const {
    static const struct {
      std::vector<int32_t> requests;
      int32_t answer;
      const char* what;
    } pairs[] = {{{MSG_LOAD}, BACK_LOADED, "a load"},
                 {{MSG_SNAPSHOT_BEGIN}, BACK_SNAPSHOT_READY, "a snapshot"},
                 {{MSG_SNAPSHOT_END, MSG_SYNC}, BACK_DONE, "a snapshot's end or a sync"}};
    std::string missing;
    for (const auto& pair : pairs) {
      const auto asked = std::count_if(sent.begin(), sent.end(), [&pair](int32_t type) {
        return std::find(pair.requests.begin(), pair.requests.end(), type) != pair.requests.end();
      });
      const auto answered =
          std::count_if(backs.begin(), backs.end(), [&pair](const Back& b) { return b.type == pair.answer; });
      if (answered != asked) missing += std::string(" ") + pair.what;
    }
    return missing;
  }

  coretest::Riri3zEnd riri3z;
  std::vector<int32_t> sent;
  std::vector<Back> backs;
  // Every object and tool riri3Z was told of in the session.
  std::map<std::string, Known> objects;
  // Objects asked for in one record (MSG_CREATE_OBJECT of an isosurface).
  std::vector<std::string> asked;
  std::vector<int32_t> toolIds;
  bool watching = false;
  bool escaped = false;
  // Ids the rows' records name, read from what came back.
  int32_t classId = -1, gridId = -1, sampleFile = -1, sliceId = -1;
  std::string sliceName, isoName;
  // The representation the last Set switched on: its object and operator.
  std::string setObject;
  int32_t setOperator = -1;
  // File ids and object names are new at every call, as riri3Z's are: the
  // records run again after a refused run must not meet what it made.
  int32_t NewFileId() { return ++made; }
  std::string NewName(const char* base) {
    const std::string name = base + std::to_string(++made);
    objects.emplace(name, Known());
    return name;
  }

private:
  int32_t made = 0;
  template <class Work> void Watched(Work work) {
    if (watching) MemWatchForTest(true);
    try {
      work();
    } catch (...) {
      escaped = true;
    }
    MemWatchForTest(false);
    for (const Back& b : riri3z.Receive()) {
      if (b.type == BACK_OBJECT_ADDED) objects[b.Text("name")] = {b.I32("object type"), b.I32("object id")};
      if (b.type == BACK_TOOL_ADDED) toolIds.push_back(b.I32("tool id"));
      backs.push_back(b);
    }
  }
};

// --- Records -------------------------------------------------------------------

// Loads a file under a new file id; the id.
int32_t Load(Session& s, int32_t kind, const std::string& path) {
  const int32_t fileId = s.NewFileId();
  s.Deliver(Msg(MSG_LOAD).Set("kind", kind).Set("path", path).Set("file id", fileId));
  return fileId;
}

// The sample, and its grid's ids as the data tree names them.
void LoadSample(Session& s) {
  s.sampleFile = Load(s, 2, DataSets::Get().Sample());
  if (const Back* grid = s.Newest(BACK_SCHEME_ADDED, "atmosphere")) {
    s.classId = grid->I32("class id");
    s.gridId = grid->I32("scheme id");
  }
}

// A snapshot without a dump: a render pass, answered.
void Draw(Session& s) {
  s.Deliver(Msg(MSG_SNAPSHOT_BEGIN).Set("dump", 0));
  s.Deliver(Msg(MSG_SNAPSHOT_END));
}

// A slicer definition of an index plane through the sample's grid.
Msg SliceRecord(const Session& s, int32_t action, const char* name) {
  SliceDefinition d;
  d.name = name;
  d.action = action;
  d.plane.kind = kIndexSliceKind;
  d.plane.axis = 2;
  d.plane.position = 1.0;
  uint8_t record[kSliceDefinitionSize];
  d.Write(record);
  return Msg(MSG_CREATE_OBJECT)
      .Set("name", name)
      .Set("object type", Object::kSlice)
      .Set("class id", s.classId)
      .Set("scheme id", s.gridId)
      .Set("definition", LinkBytes{record + kSliceDefinitionPayloadOffset, kSliceDefinitionBytes});
}

// Set, queue and build: the slicer's road to a slice.
void MakeSlice(Session& s) {
  s.sliceName = s.NewName("Cut");
  for (int32_t action : {kSliceActionSetValue, kSliceActionQueue, kSliceActionBuild})
    s.Deliver(SliceRecord(s, action, s.sliceName.c_str()));
  s.sliceId = s.Object(s.sliceName).id;
}

Msg OperatorRecord(int32_t message, int32_t objectType, int32_t objectId, int32_t op) {
  return Msg(message).Set("object type", objectType).Set("object id", objectId).Set("operator", op);
}

// The operators of the newest object of that name get the variable and are
// switched on; then they are drawn.
void SwitchOn(Session& s, const char* object, std::initializer_list<int32_t> ops, bool vector = false) {
  const int32_t type = s.Object(object).type, id = s.Object(object).id;
  s.Deliver(vector ? Msg(MSG_SELECT_VECTOR).Set("vector name", "ve-wind")
                   : Msg(MSG_SELECT_SCALAR).Set("scalar name", "temp"));
  for (int32_t op : ops) {
    s.Deliver(OperatorRecord(vector ? MSG_SET_OPERATOR_VECTOR : MSG_SET_OPERATOR_SCALAR, type, id, op));
    s.Deliver(OperatorRecord(MSG_ENABLE_OPERATOR, type, id, op).Set("on", 1));
  }
  Draw(s);
}

bool Loaded(const Session& s) {
  const Back* loaded = s.Newest(BACK_LOADED);
  return loaded && loaded->I32("ok") == 1;
}

// An object of the type was announced (its name may carry a number: the
// refused run may have made one of the same name).
bool Announced(const Session& s, int32_t type) {
  for (const Back& b : s.backs)
    if (b.type == BACK_OBJECT_ADDED && b.I32("object type") == type) return true;
  return false;
}

// Drawn: the snapshot was answered and no operator was switched off.
bool Drawn(const Session& s) {
  for (const Back& b : s.backs)
    if (b.type == BACK_OPERATOR_STATE && b.I32("on") == 0) return false;
  return s.Newest(BACK_SNAPSHOT_READY) != nullptr;
}

int Count(const Session& s, int32_t type) {
  return static_cast<int>(
      std::count_if(s.backs.begin(), s.backs.end(), [type](const Back& b) { return b.type == type; }));
}

// The operator of the newest object of that name is on.
bool On(const Session& s, const char* object, int32_t op) {
  try {
    return FindObject(s.Object(object).id).FindOperator(op).IsOn() != 0;
  } catch (const twError&) {
    return false;
  }
}

const int32_t kToolTypes[] = {kAnnotateTool, kCenterTool, kColorBarTool,
                              kLocationTool, kPickTool,   kSymbolTool};

// What came back, for a failure's message: the types, and the texts of the
// reports.
std::string Told(const std::vector<Back>& backs) {
  std::string text;
  for (const Back& b : backs) {
    const MessageSpec* spec = FindSpec(LinkDir::ToRiri3Z, b.type);
    text += std::string("\n  ") + (spec ? spec->name : "?");
    if (b.type == BACK_ERROR) text += " " + b.Text("text");
    if (b.type == BACK_MESSAGE) text += " " + b.Text("text");
    if (b.type == BACK_OPERATOR_STATE)
      text += " " + std::to_string(b.I32("operator")) + (b.I32("on") ? " on" : " off");
    if (b.type == BACK_OBJECT_ADDED) text += " " + b.Text("name");
  }
  return text;
}

// --- The rows ------------------------------------------------------------------

struct Row {
  const char* name;
  // Unrefused: what the row's records need; false when it could not be made.
  bool (*prepare)(Session&);
  // The records, refused in turn.
  void (*run)(Session&);
  // Whether an unrefused run did all of its work.
  bool (*done)(const Session&);
};

// A row goes by its name in the test's listing.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

bool Nothing(Session&) { return true; }
bool Sample(Session& s) {
  LoadSample(s);
  return s.gridId >= 0;
}
bool SampleWithSlice(Session& s) {
  LoadSample(s);
  MakeSlice(s);
  return s.sliceId >= 0;
}
bool SampleWithContouredSlice(Session& s) {
  SampleWithSlice(s);
  SwitchOn(s, s.sliceName.c_str(), {2});
  return On(s, s.sliceName.c_str(), 2);
}
bool TowerMode(Session& s) {
  s.Deliver(Msg(MSG_CONFIGURE).Set("special mode", 1));
  return true;
}
// A contoured slice selected, and the colour-bar tool.
bool ColourBarTool(Session& s) {
  if (!SampleWithContouredSlice(s)) return false;
  s.Deliver(Msg(MSG_TOOL_CREATE).Set("name", "Bar").Set("tool type", kColorBarTool));
  const Back* tool = s.Newest(BACK_TOOL_ADDED);
  if (!tool) return false;
  s.Deliver(Msg(MSG_TOOL_SELECT).Set("tool id", tool->I32("tool id")));
  s.Deliver(Msg(MSG_SELECT_OBJECT).Set("object type", Object::kSlice).Set("object id", s.sliceId));
  return true;
}

template <int32_t Op, bool Vector = false> void SliceOperatorOn(Session& s) {
  SwitchOn(s, s.sliceName.c_str(), {Op}, Vector);
}
template <int32_t Op> bool SliceDrawn(const Session& s) { return On(s, s.sliceName.c_str(), Op) && Drawn(s); }

void LoadPlain(Session& s) { Load(s, 2, DataSets::Get().Plain()); }
// The creation of the isosurface of the session's name in the sample's grid.
Msg IsosurfaceRecord(const Session& s) {
  return Msg(MSG_CREATE_OBJECT)
      .Set("name", s.isoName)
      .Set("object type", Object::kIsosurface)
      .Set("class id", s.classId)
      .Set("scheme id", s.gridId);
}
void MakeIsosurface(Session& s) {
  s.isoName = s.NewName("Iso");
  s.asked.push_back(s.isoName);
  s.Deliver(Msg(MSG_SELECT_SCALAR).Set("scalar name", "temp"));
  s.Deliver(IsosurfaceRecord(s));
  SwitchOn(s, s.isoName.c_str(), {11});
}
void PointOperatorsOn(Session& s) { SwitchOn(s, "stations", {4, 5, 6, 7, 13, 14, 15}); }
void ParticlesOn(Session& s) { SwitchOn(s, "plume", {8}); }
void LoadMap(Session& s) {
  Load(s, 1, DataSets::Get().MapList());
  Draw(s);
}
// The displays go to the set of points named after the station scheme: the
// network is unloaded again, so that the records run once more find the
// name free.
void LoadTowers(Session& s) {
  const int32_t fileId = Load(s, 2, DataSets::Get().Towers());
  Draw(s);
  s.Deliver(Msg(MSG_UNLOAD).Set("kind", 2).Set("file id", fileId));
}
void Annotate(Session& s) {
  s.Deliver(
      Msg(MSG_ANNOTATION).Set("sub-type", 2).Set("x", 10).Set("y", 10).Set("size", 12).Set("text", "Note"));
  Draw(s);
}
void DragColourBar(Session& s) {
  s.Press(20, 20);
  Draw(s);
}
// Every kind of tool made, selected and destroyed.
void Tools(Session& s) {
  for (int32_t type : kToolTypes) s.Deliver(Msg(MSG_TOOL_CREATE).Set("name", "Tool").Set("tool type", type));
  std::vector<int32_t> ids;
  for (const Back& b : s.backs)
    if (b.type == BACK_TOOL_ADDED) ids.push_back(b.I32("tool id"));
  for (int32_t id : ids) s.Deliver(Msg(MSG_TOOL_SELECT).Set("tool id", id));
  for (int32_t id : ids) s.Deliver(Msg(MSG_TOOL_DESTROY).Set("tool id", id));
}
void SliceDrawnOnce(Session& s) {
  MakeSlice(s);
  Draw(s);
}
void RegisterPrimitive(Session& s) {
  s.Deliver(Msg(MSG_REGISTER_PRIMITIVE).Set("name", "mark").Set("v0", 8).Set("v1", 8));
  if (const Back* primitive = s.Newest(BACK_PRIMITIVE))
    s.Deliver(Msg(MSG_DRAW_PRIMITIVE2).Set("primitive id", primitive->I32("primitive id")));
  Draw(s);
}
void UnloadAndLoad(Session& s) {
  s.Deliver(Msg(MSG_UNLOAD).Set("kind", 2).Set("file id", s.sampleFile));
  LoadSample(s);
  Draw(s);
}

const Row kRows[] = {
    {"LoadTheSample", &Nothing, &LoadSample,
     [](const Session& s) {
       return Loaded(s) && Announced(s, Object::kSetOfPoints) && Announced(s, Object::kParticle);
     }},
    {"LoadAPlainNetCDFFile", &Nothing, &LoadPlain,
     [](const Session& s) { return Loaded(s) && s.Newest(BACK_SCHEME_ADDED, "plain"); }},
    {"SliceWithContours", &SampleWithSlice, &SliceOperatorOn<2>, &SliceDrawn<2>},
    {"SliceWithColouredFields", &SampleWithSlice, &SliceOperatorOn<1>, &SliceDrawn<1>},
    {"SliceWithShapes", &SampleWithSlice, &SliceOperatorOn<12>, &SliceDrawn<12>},
    {"SliceWithReferenceLines", &SampleWithSlice, &SliceOperatorOn<10>, &SliceDrawn<10>},
    {"SliceWithArrows", &SampleWithSlice, &SliceOperatorOn<0, true>, &SliceDrawn<0>},
    {"SliceWithStreamlines", &SampleWithSlice, &SliceOperatorOn<16, true>, &SliceDrawn<16>},
    {"Isosurface", &Sample, &MakeIsosurface,
     [](const Session& s) { return On(s, s.isoName.c_str(), 11) && Drawn(s); }},
    {"PointsWithLabelsAndShapes", &Sample, &PointOperatorsOn,
     [](const Session& s) { return On(s, "stations", 7) && On(s, "stations", 15) && Drawn(s); }},
    {"Particles", &Sample, &ParticlesOn, [](const Session& s) { return On(s, "plume", 8) && Drawn(s); }},
    {"Map", &Nothing, &LoadMap,
     [](const Session& s) { return Loaded(s) && Announced(s, Object::kMap) && Drawn(s); }},
    // The tower network's displays switch operators on (BACK_OPERATOR_STATE).
    {"Towers", &TowerMode, &LoadTowers,
     [](const Session& s) { return Loaded(s) && Count(s, BACK_OPERATOR_STATE) > 0 && Drawn(s); }},
    {"Annotations", &Nothing, &Annotate,
     [](const Session& s) { return s.Newest(BACK_ANNOTATION) != nullptr && Drawn(s); }},
    {"ColourBars", &ColourBarTool, &DragColourBar,
     [](const Session& s) { return !ColorBarList().empty() && Drawn(s); }},
    {"Tools", &Nothing, &Tools,
     [](const Session& s) { return Count(s, BACK_TOOL_ADDED) == static_cast<int>(std::size(kToolTypes)); }},
    {"SlicerPlaneQueuedAndBuilt", &Sample, &SliceDrawnOnce,
     [](const Session& s) { return Announced(s, Object::kSlice) && Drawn(s); }},
    {"PrimitiveRegistered", &Nothing, &RegisterPrimitive,
     [](const Session& s) { return s.Newest(BACK_PRIMITIVE) != nullptr && Drawn(s); }},
    {"UnloadAndLoadAgain", &SampleWithContouredSlice, &UnloadAndLoad,
     [](const Session& s) { return Loaded(s) && Drawn(s); }},
};

// --- The checks ----------------------------------------------------------------

template <class T> bool Holds(const std::vector<T*>& list, const void* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Every entry of every list is alive, found again by its id and owned where
// its owner says; nothing is owned that its list lacks.
void ExpectListsHoldLiveObjects() {
  const auto& files = OpenFileList();
  const auto& classes = DataClassList();
  const auto& schemes = DataSchemeList();
  const auto& objects = ObjectList();
  const auto& dataObjects = DataObjectList();
  for (DataFile* f : files) {
    EXPECT_EQ(std::count(files.begin(), files.end(), f), 1);
    for (DataClass* c : f->Classes()) {
      EXPECT_TRUE(Holds(classes, c)) << "a class of a file is not listed";
      EXPECT_EQ(c->GetDataFile(), f);
    }
  }
  for (DataClass* c : classes) {
    EXPECT_EQ(&FindDataClass(c->GetId()), c);
    EXPECT_TRUE(Holds(files, c->GetDataFile()) && Holds(c->GetDataFile()->Classes(), c))
        << "class " << c->GetId() << " has no file";
    for (DataScheme* s : c->schemes) {
      EXPECT_TRUE(Holds(schemes, s)) << "a scheme of class " << c->GetId() << " is not listed";
      EXPECT_EQ(s->GetDataClass(), c);
    }
    const size_t kinds = c->grids.size() + c->discretes.size() + c->particles.size() + c->maps.size();
    EXPECT_EQ(kinds, c->schemes.size()) << "class " << c->GetId();
    for (DataScheme* s : c->grids) EXPECT_TRUE(Holds(c->schemes, s));
    for (DataScheme* s : c->discretes) EXPECT_TRUE(Holds(c->schemes, s));
    for (DataScheme* s : c->particles) EXPECT_TRUE(Holds(c->schemes, s));
    for (DataScheme* s : c->maps) EXPECT_TRUE(Holds(c->schemes, s));
    for (DataObject* o : c->objects)
      EXPECT_TRUE(Holds(dataObjects, o)) << "an object of a class is not listed";
  }
  for (DataScheme* s : schemes) {
    EXPECT_EQ(&FindDataScheme(s->GetId()), s);
    EXPECT_TRUE(Holds(classes, s->GetDataClass()) && Holds(s->GetDataClass()->schemes, s))
        << "scheme " << s->GetId() << " has no class";
  }
  for (DataGrid* g : DataGridList()) EXPECT_EQ(&FindDataGrid(g->GetId()), g);
  EXPECT_EQ(objects.size(), dataObjects.size());
  for (Object* o : objects) EXPECT_EQ(&FindObject(o->GetId()), o);
  for (DataObject* o : dataObjects) {
    EXPECT_EQ(&FindDataObject(o->GetId()), o);
    EXPECT_TRUE(Holds(objects, o));
    EXPECT_TRUE(Holds(FindDataClass(o->GetDataClassId()).objects, o)) << "object " << o->GetId();
  }
  for (Slice* slice : SliceList()) EXPECT_TRUE(Holds(dataObjects, slice));
  for (ColorBar* bar : ColorBarList()) EXPECT_EQ(&ColorBar::Find(bar->GetId()), bar);
  const auto& systems = CoordinateSystemList();
  EXPECT_EQ(static_cast<int32_t>(systems.size()), CoordinateSystemCount());
  for (CoordinateSystem* cs : systems) {
    double e[6];
    cs->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  }
}

// After MSG_UNLOAD_ALL.
void ExpectEverythingUnloaded() {
  EXPECT_TRUE(OpenFileList().empty());
  EXPECT_TRUE(DataClassList().empty());
  EXPECT_TRUE(DataSchemeList().empty());
  EXPECT_TRUE(DataGridList().empty());
  EXPECT_TRUE(ObjectList().empty());
  EXPECT_TRUE(DataObjectList().empty());
  EXPECT_TRUE(SliceList().empty());
  EXPECT_TRUE(ColorBarList().empty());
  EXPECT_TRUE(CoordinateSystemList().empty());
  EXPECT_EQ(GetCurrentCoordinateSystem(), nullptr);
  EXPECT_EQ(FrameManager::Instance().EntryCount(), 0) << "times left in the timeline";
}

// After the scene's end (tools, annotations, the slicer's queue): no name
// of the session is taken any more.
void ExpectNothingLeft(const Session& s) {
  EXPECT_TRUE(ToolList().empty());
  for (const auto& object : s.objects)
    EXPECT_EQ(ONR_IsObjectNameFree(object.first.c_str()), 1) << object.first;
}

// riri3Z can name every tool: each was announced.
void ExpectToolsAnnounced(const Session& s) {
  for (Tool* tool : ToolList())
    EXPECT_NE(std::find(s.toolIds.begin(), s.toolIds.end(), tool->GetId()), s.toolIds.end())
        << "tool " << tool->GetId() << " was never announced";
}

// --- The loop ------------------------------------------------------------------

// The whole program's record handlers in this process, as each test starts.
class ProgramTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ncopts = 0;
    twError::SetProgramName("vuvuDOD");
    // The log goes where the data sets are, never into the working folder.
    Dnew(DataSets::Get().File("vuvuDOD.log").c_str());
    static bool installed = false;
    if (!installed) {
      InstallLayers();
      InstallBackRecords();
      InstallLinkHooks();
      installed = true;
    }
  }
  static void TearDownTestSuite() { Dend(); }
  void SetUp() override {
    coretest::ResetCoreState();
    SigHold_c::DisableHolds();
    DataSpaceInstallDeleteHook();
  }
};

// Every report riri3Z was sent carries a text of its own: forming and
// sending a report never needs memory that the limit refuses. An object
// asked for in one record and never announced is named by a report.
void ExpectReportsTellTheirReasons(const Session& s) {
  std::string reports;
  for (const Back& b : s.backs) {
    if (b.type != BACK_ERROR && b.type != BACK_MESSAGE) continue;
    std::string text = b.Text("text");
    reports += text;
    if (text.rfind("vuvuDOD:", 0) == 0) text.erase(0, 8);
    EXPECT_NE(text.find_first_not_of(" \n"), std::string::npos)
        << "a report without its text:" << Told(s.backs);
  }
  for (const std::string& name : s.asked) {
    if (s.Object(name).id < 0) {
      EXPECT_NE(reports.find(name), std::string::npos)
          << name << " was neither made nor reported:" << Told(s.backs);
    }
  }
}

class RefusalLoop : public ProgramTest, public ::testing::WithParamInterface<Row> {
protected:
  // One run with allocation n refused (0: none); the allocations counted, 0
  // when a refused run was refused nothing.
  int64_t Run(const Row& row, int64_t n, bool spend = false) {
    // A fresh window, its events of earlier runs gone.
    recqgl::Install();
    qglTable.RubberBand = &DragRubberBand;
    MainLoopResetForTest();
    Session s;
    const int files = mefixture::OpenFileCount();
    s.Deliver(Msg(MSG_OPEN_WINDOW).Set("window id", 1).Set("width", 64).Set("height", 48));
    if (!row.prepare(s)) {
      ADD_FAILURE() << "the row's prerequisites were not made:" << Told(s.backs);
      return 0;
    }
    s.Clear();
    s.watching = true;
    if (spend)
      MemSpendLimitForTest(n);
    else
      MemRefuseNthForTest(n);
    MemWatchForTest(false);
    row.run(s);
    s.watching = false;
    const int64_t counted = MemCountedForTest(), refused = MemRefusedForTest();
    EXPECT_FALSE(s.escaped) << "an exception passed the dispatcher";
    EXPECT_EQ(s.Unanswered(), "") << "requests riri3Z waits on were not answered:" << Told(s.backs);
    ExpectListsHoldLiveObjects();
    ExpectToolsAnnounced(s);
    ExpectReportsTellTheirReasons(s);
    // The next record is answered; after a refusal the row's records run
    // once more and do all their work.
    const std::vector<Back> refusedRun = s.backs;
    s.Clear();
    s.Deliver(Msg(MSG_SYNC));
    EXPECT_EQ(s.Unanswered(), "") << "the next record was not answered";
    if (refused > 0) {
      s.Clear();
      row.run(s);
      ExpectListsHoldLiveObjects();
      ExpectToolsAnnounced(s);
    } else {
      s.backs = refusedRun;
    }
    EXPECT_TRUE(row.done(s)) << "the records did not do their work:" << Told(s.backs)
                             << "\nafter the refused run:" << Told(refusedRun);
    s.Deliver(Msg(MSG_UNLOAD_ALL));
    ExpectEverythingUnloaded();
    EndScene();
    PrimitiveResetForTest();
    Slicer::Instance().ResetForTest();
    ExpectNothingLeft(s);
    EXPECT_EQ(mefixture::OpenFileCount(), files) << "files left open";
    EXPECT_EQ(DataSpaceCount(), 0) << "data spaces left";
    return refused > 0 || n == 0 ? counted : 0;
  }
};

// The rows that load whole data sets make over a thousand allocations, each
// run loading afresh: every allocation up to kEveryUpTo is refused in turn,
// and after it every k-th, k the smallest that keeps a row within kMostRuns
// runs, so that each row stays a test of seconds.
constexpr int64_t kEveryUpTo = 250, kMostRuns = 400;

TEST_P(RefusalLoop, EveryAllocationRefusedInTurn) {
  const Row& row = GetParam();
  const int64_t total = Run(row, 0);
  ASSERT_FALSE(HasFailure()) << "the row fails unrefused";
  const int64_t stride =
      total <= kMostRuns ? 1 : (total - kEveryUpTo + kMostRuns - kEveryUpTo - 1) / (kMostRuns - kEveryUpTo);
  int64_t runs = 0;
  for (int64_t n = 1; n <= total; n += n < kEveryUpTo ? 1 : stride, ++runs) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
    if (Run(row, n) == 0 || HasFailure()) break;
  }
  std::printf("%s: %lld allocations, refused in %lld runs (every %lld-th after %lld)\n", row.name,
              static_cast<long long>(total), static_cast<long long>(runs), static_cast<long long>(stride),
              static_cast<long long>(std::min(total, kEveryUpTo)));
}

// --- A pass that keeps failing --------------------------------------------------

// The reports that came back, by their texts in the message window (where
// a failure's report goes, whether or not it raises a box).
std::vector<std::string> Reports(const Session& s) {
  std::vector<std::string> texts;
  for (const Back& b : s.backs)
    if (b.type == BACK_ERROR) texts.push_back(b.Text("text"));
  return texts;
}

// A limit below what the process holds: a pass that draws the sample's grid
// box, whose locations were never read, fails for want of memory, every time
// alike.
Msg LimitRecord(int32_t bytes) { return Msg(MSG_CONFIGURE).Set("memory limit", bytes); }

// The gestures' clock: the user acts a second after the last gesture; the
// records of one action come at one time, however long they take here.
int64_t gestureNowMs = 0;
int64_t GestureNow() { return gestureNowMs; }
void NextGesture() { gestureNowMs += 1000; }

class FailingPass : public ProgramTest {
protected:
  // Passes of the main loop, each asked to draw; the reports they sent.
  std::vector<std::string> Passes(Session& s, int count) {
    s.Clear();
    for (int i = 0; i < count; ++i) s.Pass();
    return Reports(s);
  }
};

// A pass that fails again in the same way does not report again: its report
// comes back once a record has come between.
TEST_F(FailingPass, ReportsOnceUntilARecordComes) {
  recqgl::Install();
  MainLoopResetForTest();
  SetGestureClockForTest(&GestureNow);
  ForgetFailuresTold();
  Session s;
  s.Deliver(Msg(MSG_OPEN_WINDOW).Set("window id", 1).Set("width", 64).Set("height", 48));
  ASSERT_TRUE(Sample(s)) << Told(s.backs);
  NextGesture();
  s.Deliver(LimitRecord(1));
  const std::vector<std::string> first = Passes(s, 3);
  ASSERT_FALSE(first.empty()) << "the passes under the limit did not fail";
  EXPECT_EQ(first.size(), 1u) << "a pass that keeps failing reported again:" << Told(s.backs);
  // A record that only chooses changes nothing that failed.
  s.Deliver(Msg(MSG_SELECT_SCALAR).Set("scalar name", "temp"));
  EXPECT_EQ(Passes(s, 1), std::vector<std::string>()) << Told(s.backs);
  // A record that may change the scene or the limit: the next failing pass
  // tells its reason again, once.
  NextGesture();
  s.Deliver(LimitRecord(1));
  EXPECT_EQ(Passes(s, 2), std::vector<std::string>(first.begin(), first.begin() + 1)) << Told(s.backs);
  // Room again: the pass goes through.
  NextGesture();
  s.Deliver(Msg(MSG_CONFIGURE).Set("memory limit", 0));
  EXPECT_EQ(Passes(s, 1), std::vector<std::string>()) << Told(s.backs);
  s.Deliver(Msg(MSG_UNLOAD_ALL));
  ExpectEverythingUnloaded();
  EndScene();
  PrimitiveResetForTest();
  Slicer::Instance().ResetForTest();
  SetGestureClockForTest(nullptr);
}

// --- One box a gesture ---------------------------------------------------------

// What riri3Z sends for the user's actions, in the runs it sends them (one
// run: the records of one callback, read together), with the passes of the
// main loop between them, as at a limit too small to draw the scene: a
// failure that an action causes raises one box, which names what failed and
// says why, and is not raised again by the records riri3Z sends of itself.
struct GestureRow {
  const char* name;
  // Unlimited: what the action needs.
  bool (*prepare)(Session&);
  // The action, at the limit.
  void (*act)(Session&);
  // The boxes it raises, and a text each must hold (none: any name).
  int boxes;
  const char* names;
  // The representation the action sets cannot be drawn at the limit: it is
  // named in a report with its reason below, switched off, and riri3Z is
  // told it is off.
  bool setOff = false;
};

void PrintTo(const GestureRow& row, std::ostream* out) { *out << row.name; }

Msg RenderNow(int16_t on) { return Msg(MSG_RENDER_NOW).Set("flag", on); }
Msg ViewFlag(int32_t type, int32_t index) { return Msg(type).Set("flag index", index); }
Msg RotateX(float angle) { return Msg(MSG_ROTATE).Set("angle", angle).Set("axis", 'x'); }

// The isosurface's options with that level, as its dialog sends them.
Msg IsoOptions(const Session& s, float level) {
  OptionRecord_c record(kIsoOptionTable);
  for (int f : {isoopt::Unused1, isoopt::Unused2, isoopt::Unused3}) record.Set(f, -1);
  record.SetF(isoopt::Level, level);
  uint8_t bytes[kOptionRecordBytes] = {};
  record.Encode(bytes);
  const Session::Known iso = s.Object(s.isoName);
  return Msg(MSG_SET_OPTIONS)
      .Set("object type", iso.type)
      .Set("object id", iso.id)
      .Set("operator", 11)
      .Set("options", LinkBytes{bytes, sizeof bytes});
}

// An isosurface of the sample, made and given its dialog's first options
// (the level unset), as riri3Z gives every representation it is told of.
constexpr float kLevelUnset = 3.40282347e38f;
bool SampleWithIsosurface(Session& s) {
  if (!Sample(s)) return false;
  s.isoName = s.NewName("Iso");
  s.Deliver(Msg(MSG_SELECT_SCALAR).Set("scalar name", "temp"));
  s.Deliver(IsosurfaceRecord(s));
  if (s.Object(s.isoName).id < 0) return false;
  s.Deliver(OperatorRecord(MSG_SET_OPERATOR_SCALAR, Object::kIsosurface, s.Object(s.isoName).id, 11));
  s.Deliver(IsoOptions(s, kLevelUnset));
  return true;
}
bool SampleWithScalar(Session& s) {
  if (!Sample(s)) return false;
  s.Deliver(Msg(MSG_SELECT_SCALAR).Set("scalar name", "temp"));
  return true;
}

// A dial dragged: pressed, turned (each turn drawn at once), let go; its
// last turn comes after the release.
void DragDial(Session& s) {
  s.DeliverRun({RenderNow(1), ViewFlag(MSG_SET_FLAG, 6)});
  s.Pass();
  s.DeliverRun({RotateX(10)});
  s.Pass();
  s.DeliverRun({RenderNow(0), ViewFlag(MSG_CLEAR_FLAG, 6), RotateX(20)});
  s.Pass();
}
// A page of the Z move slider clicked: the move is drawn at once.
void ClickPage(Session& s) {
  s.DeliverRun({RenderNow(1), ViewFlag(MSG_SET_FLAG, 6),
                Msg(MSG_TRANSLATE).Set("z", 19.0f).Set("z enable", int16_t{1})});
  s.Pass();
  s.DeliverRun({RenderNow(0), ViewFlag(MSG_CLEAR_FLAG, 6)});
  s.Pass();
}
// The name dialog's OK: the name asked for, the isosurface created, then
// what riri3Z sends of itself for a new object: its colour control, its
// dialog's first options and its selection.
void CreateIsosurface(Session& s) {
  s.isoName = s.NewName("Iso");
  s.DeliverRun({Msg(MSG_CHECK_NAME).Set("name", s.isoName)});
  s.DeliverRun({IsosurfaceRecord(s)});
  s.Pass();
  const Session::Known iso = s.Object(s.isoName);
  if (iso.id < 0) return;
  s.DeliverRun({Msg(MSG_COLOR_CONTROL).Set("sub-type", 0).Set("block id", -1).Set("control id", 7),
                IsoOptions(s, kLevelUnset),
                Msg(MSG_SELECT_OBJECT).Set("object type", iso.type).Set("object id", iso.id)});
  s.Pass();
}
// The slicer opened: its plane reset, then placed (nameless records).
void OpenSlicer(Session& s) {
  Msg reset = SliceRecord(s, kSliceActionRedraw, "");
  Msg place = SliceRecord(s, kSliceActionSetPosition, "");
  s.DeliverRun({reset, place});
  s.Pass();
}
void SetIsosurface(Session& s) {
  s.setObject = s.isoName;
  s.setOperator = 11;
  s.DeliverRun(
      {OperatorRecord(MSG_ENABLE_OPERATOR, Object::kIsosurface, s.Object(s.isoName).id, 11).Set("on", 1)});
  s.Pass();
}
void ClearIsosurface(Session& s) {
  s.DeliverRun(
      {OperatorRecord(MSG_ENABLE_OPERATOR, Object::kIsosurface, s.Object(s.isoName).id, 11).Set("on", 0)});
  s.Pass();
}
void ApplyNewLevel(Session& s) {
  s.DeliverRun({IsoOptions(s, 250.0f)});
  s.Pass();
}
void OptionsAsTheyWere(Session& s) {
  s.DeliverRun({IsoOptions(s, kLevelUnset)});
  s.Pass();
}
void LoadTheSample(Session& s) {
  s.DeliverRun(
      {Msg(MSG_LOAD).Set("kind", 2).Set("path", DataSets::Get().Sample()).Set("file id", s.NewFileId())});
  s.Pass();
}
void UnloadThenLoad(Session& s) {
  s.DeliverRun({Msg(MSG_UNLOAD).Set("kind", 2).Set("file id", s.sampleFile)});
  s.Pass();
  NextGesture();
  LoadTheSample(s);
}
// The Set button's records, read in two runs with a pass between them, as
// when vuvuDOD wakes at the first of them.
void SetReadInTwoRuns(Session& s) {
  const int32_t id = s.Object(s.isoName).id;
  s.setObject = s.isoName;
  s.setOperator = 11;
  s.DeliverRun({Msg(MSG_SET_OBJECT_SCHEME).Set("object type", Object::kIsosurface).Set("object id", id)});
  s.Pass();
  s.DeliverRun({OperatorRecord(MSG_SET_OPERATOR_SCALAR, Object::kIsosurface, id, 11),
                OperatorRecord(MSG_ENABLE_OPERATOR, Object::kIsosurface, id, 11).Set("on", 1)});
  s.Pass();
}

// The Set button of a representation as riri3Z sends it, in one run: the
// object's scheme, the variable chosen in the data lists, the switch.
void PressSet(Session& s, const std::string& object, int32_t op) {
  const Session::Known o = s.Object(object);
  s.setObject = object;
  s.setOperator = op;
  s.DeliverRun({Msg(MSG_SET_OBJECT_SCHEME).Set("object type", o.type).Set("object id", o.id),
                OperatorRecord(MSG_SET_OPERATOR_SCALAR, o.type, o.id, op),
                OperatorRecord(MSG_ENABLE_OPERATOR, o.type, o.id, op).Set("on", 1)});
  s.Pass();
}
void SetTheIsosurface(Session& s) { PressSet(s, s.isoName, 11); }
void SetThenClearedByRiri3Z(Session& s) {
  PressSet(s, s.isoName, 11);
  gestureNowMs += 1000;
  ClearIsosurface(s);
}
void SetStationShapes(Session& s) { PressSet(s, "stations", 13); }

// An isosurface as riri3Z's Create leaves it: made, given its dialog's first
// options, its variable not yet given (the Set gives it). With the data box
// drawn or not.
bool NewIsosurface(Session& s, bool box) {
  if (!Sample(s)) return false;
  if (!box) s.Deliver(ViewFlag(MSG_CLEAR_FLAG, 4));
  s.isoName = s.NewName("Iso");
  s.Deliver(Msg(MSG_SELECT_SCALAR).Set("scalar name", "temp"));
  s.Deliver(IsosurfaceRecord(s));
  if (s.Object(s.isoName).id < 0) return false;
  s.Deliver(IsoOptions(s, kLevelUnset));
  return true;
}
bool NewIsosurfaceWithoutTheBox(Session& s) { return NewIsosurface(s, false); }
bool NewIsosurfaceInTheBox(Session& s) { return NewIsosurface(s, true); }
bool SampleWithoutTheBox(Session& s) {
  if (!Sample(s)) return false;
  s.Deliver(ViewFlag(MSG_CLEAR_FLAG, 4));
  s.Deliver(Msg(MSG_SELECT_SCALAR).Set("scalar name", "speed"));
  return true;
}

const GestureRow kGestures[] = {
    {"DialDragged", &Sample, &DragDial, 1, nullptr},
    {"PageClicked", &Sample, &ClickPage, 1, nullptr},
    {"IsosurfaceCreated", &SampleWithScalar, &CreateIsosurface, 1, nullptr},
    {"SlicerOpened", &Sample, &OpenSlicer, 1, "slicer plane"},
    // Behind the data box, whose failure takes the gesture's box: the
    // representation is named in the message window, and switched off.
    {"RepresentationSet", &SampleWithIsosurface, &SetIsosurface, 1, nullptr, true},
    {"RepresentationSetInTwoRuns", &SampleWithIsosurface, &SetReadInTwoRuns, 1, nullptr, true},
    {"SetRightAfterCreate", &NewIsosurfaceWithoutTheBox, &SetTheIsosurface, 1, "Render Isosurface", true},
    {"SetRightAfterCreateBehindTheBox", &NewIsosurfaceInTheBox, &SetTheIsosurface, 1, "atmosphere", true},
    {"ShapesSetOnStations", &SampleWithoutTheBox, &SetStationShapes, 1, "Plot Shapes", true},
    // riri3Z answers a representation it is told is off by switching it off
    // itself, after the long pass that failed: no second box. A Clear of a
    // representation that is off changes nothing that fails.
    {"SetThenClearedByRiri3Z", &NewIsosurfaceInTheBox, &SetThenClearedByRiri3Z, 1, "atmosphere", true},
    {"RepresentationClearedWhenOff", &SampleWithIsosurface, &ClearIsosurface, 0, nullptr},
    {"NewLevelApplied", &SampleWithIsosurface, &ApplyNewLevel, 1, nullptr},
    // riri3Z's own options, unchanged, leave the failure told.
    {"OptionsSentAgainUnchanged", &SampleWithIsosurface, &OptionsAsTheyWere, 0, nullptr},
    {"Loaded", &Nothing, &LoadTheSample, 1, "SAMPLE.DeDOR"},
    {"LoadedAfterAnUnload", &Sample, &UnloadThenLoad, 1, "SAMPLE.DeDOR"},
};

// The representation the gesture set, which could not be drawn: off,
// riri3Z told so, and named in one report (a box or the message window)
// with its reason on the line below.
void ExpectSwitchedOffAndNamed(const Session& s) {
  const Session::Known set = s.Object(s.setObject);
  ASSERT_GE(set.id, 0) << s.setObject << " was not made";
  EXPECT_FALSE(On(s, s.setObject.c_str(), s.setOperator)) << "left on:" << Told(s.backs);
  const bool toldOff = std::any_of(s.backs.begin(), s.backs.end(), [&](const Back& b) {
    return b.type == BACK_OPERATOR_STATE && b.I32("object id") == set.id &&
           b.I32("operator") == s.setOperator && b.I32("on") == 0;
  });
  EXPECT_TRUE(toldOff) << "riri3Z was not told it is off:" << Told(s.backs);
  const std::string named = "Unable to do '" +
                            TextOf(FindObject(set.id).FindOperator(s.setOperator).GetName()) +
                            "' for object '" + s.setObject + "'\n";
  const std::vector<std::string> reports = Reports(s);
  EXPECT_EQ(
      std::count_if(reports.begin(), reports.end(),
                    [&named](const std::string& text) { return text.find(named) != std::string::npos; }),
      1)
      << "not named once with its reason:" << Told(s.backs);
}

class OneBoxAGesture : public ProgramTest, public ::testing::WithParamInterface<GestureRow> {};

TEST_P(OneBoxAGesture, TellsTheFailureOnceWithItsReasonAndName) {
  const GestureRow& row = GetParam();
  recqgl::Install();
  MainLoopResetForTest();
  MainLoopPauseForTest(0);
  SetGestureClockForTest(&GestureNow);
  // Whatever an earlier test told, the first record begins a gesture.
  ForgetFailuresTold();
  Session s;
  s.Deliver(Msg(MSG_OPEN_WINDOW).Set("window id", 1).Set("width", 64).Set("height", 48));
  ASSERT_TRUE(row.prepare(s)) << Told(s.backs);
  // The scene fails to draw at the limit; its box was answered.
  NextGesture();
  s.Deliver(LimitRecord(1));
  s.Pass();
  s.Clear();
  NextGesture();
  row.act(s);
  std::vector<std::string> boxes;
  for (const Back& b : s.backs)
    if (b.type == BACK_MESSAGE) boxes.push_back(b.Text("text"));
  EXPECT_EQ(static_cast<int>(boxes.size()), row.boxes) << Told(s.backs);
  for (const std::string& box : boxes) {
    // What failed, then why.
    EXPECT_TRUE(box.find('\n') != std::string::npos || box.find(", ") != std::string::npos)
        << "a box without its reason: " << box;
    if (row.names) {
      EXPECT_NE(box.find(row.names), std::string::npos) << box;
    }
  }
  const Back* status = s.Newest(BACK_STATUS);
  EXPECT_TRUE(!status || status->Text("status") != "Loading") << "the status left at Loading";
  EXPECT_EQ(s.Unanswered(), "") << Told(s.backs);
  s.Deliver(Msg(MSG_CONFIGURE).Set("memory limit", 0));
  // Checked with room again: the names are looked up.
  if (row.setOff) ExpectSwitchedOffAndNamed(s);
  s.Deliver(Msg(MSG_UNLOAD_ALL));
  ExpectEverythingUnloaded();
  EndScene();
  PrimitiveResetForTest();
  Slicer::Instance().ResetForTest();
  MainLoopResetForTest();
  SetGestureClockForTest(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rows, OneBoxAGesture, ::testing::ValuesIn(kGestures),
                         [](const ::testing::TestParamInfo<GestureRow>& info) {
                           return std::string(info.param.name);
                         });

// The variables riri3Z selects are taken whatever the limit: a selection
// refused would leave vuvuDOD making objects of another variable than the
// one riri3Z shows, and say so only in the message window.
TEST_F(ProgramTest, SelectionsAreTakenAtASpentLimit) {
  recqgl::Install();
  MainLoopResetForTest();
  Session s;
  s.Deliver(Msg(MSG_OPEN_WINDOW).Set("window id", 1).Set("width", 64).Set("height", 48));
  ASSERT_TRUE(Sample(s)) << Told(s.backs);
  s.Pass();
  const struct {
    int32_t type;
    const char* field;
    twString (*current)();
  } selections[] = {{MSG_SELECT_SCALAR, "scalar name", &GetCurrentScalarName},
                    {MSG_SELECT_VECTOR, "vector name", &GetCurrentVectorName}};
  for (const auto& selection : selections) {
    for (const char* name : {"a variable of a name longer than any short string holds", "u"}) {
      SCOPED_TRACE(name);
      s.Clear();
      MemSpendLimitForTest(1);
      s.Deliver(Msg(selection.type).Set(selection.field, name));
      MemRefuseNthForTest(0);
      EXPECT_EQ(Reports(s), std::vector<std::string>()) << Told(s.backs);
      EXPECT_EQ(TextOf(selection.current()), name);
    }
  }
  s.Deliver(Msg(MSG_UNLOAD_ALL));
  EndScene();
  PrimitiveResetForTest();
  Slicer::Instance().ResetForTest();
}

// The limit spent part way through the row's records: from one allocation
// on, every one the limit governs is refused, at a spread of starts.
class SpentLimit : public RefusalLoop {};

TEST_P(SpentLimit, EveryReportKeepsItsText) {
  const Row& row = GetParam();
  const int64_t total = Run(row, 0);
  ASSERT_FALSE(HasFailure()) << "the row fails unrefused";
  // Every start up to kEveryStartUpTo, then about kStarts more spread over
  // the rest.
  constexpr int64_t kEveryStartUpTo = 40, kStarts = 20;
  const int64_t stride = std::max<int64_t>(1, (total - kEveryStartUpTo) / kStarts);
  for (int64_t n = 1; n <= total; n += n < kEveryStartUpTo ? 1 : stride) {
    SCOPED_TRACE("the limit spent from allocation " + std::to_string(n));
    if (Run(row, n, true) == 0 || HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SpentLimit, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Rows, RefusalLoop, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
