// Refused netCDF writes: a model program's calls that end frames, start the
// next frame, end the run, close a scheme, make a data set or a scheme and
// end a scheme's definitions run again and again, the k-th netCDF write of
// run k refused through the library's table of netCDF calls (as a full disk
// refuses it), until a run refuses none (or, in one row, the k-th read of
// values, as a file that cannot give them). A call that returns 1 has its data
// on disk at once: netCDF, reading the files apart from the library, finds
// them as a run without refusals leaves them at that point. A call that fails says so in its
// object's error list. Either way the model's next ordinary calls on the same
// objects go through, and the data set, once closed, reads back with every
// frame those calls wrote (its values, times, ranges and the kinds' lists)
// and, but where a row says otherwise, in the files a run without refusals
// leaves.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/megrid.h"
#include "medata/meparticle.h"
#include "mefixture.h"
#include "refuseloop.h"

namespace {

enum Kind { kGrid, kDiscrete, kParticle };
// Points of each kind: a 3 x 2 grid, three stations, two particles.
constexpr int kPoints[] = {6, 3, 2};

float Temp(Kind k, int f, int p) { return 100.0f * k + 10.0f * f + p; }
float U(int f, int p) { return 1.0f + f + 0.5f * p; }
float V(int p) { return 2.0f - 0.25f * p; }

std::string Entries(const MEErrHolder_c& holder) { return mefixture::EntryLines(holder); }

// The definitions of a scheme of the kind, made by the data set: locations
// (moving with the particles), "temp", and the kind's own: a wind vector of
// u and v, a group of stations, a particle source.
bool Define(MEScheme& s, Kind k) {
  if (s.SetCoordSystem(1) != 1 || s.ConfigureLocations(k == kParticle ? 1 : 0) != 1) return false;
  if (k == kParticle) {
    auto& p = static_cast<MEParticle&>(s);
    int16_t source = -1;
    if (p.ConfigureParticles(2, 1) != 1 ||
        p.DefineSource("stack", "Stack", nullptr, 0, 5.0f, 6.0f, 7.0f, nullptr, &source) != 1)
      return false;
  }
  if (k == kDiscrete && static_cast<MEDiscrete&>(s).DefineGroup("Pairs", 2, 1, "pairs") < 0) return false;
  if (s.DefineScalar("temp", "Temperature", "K", nullptr, 1) < 0) return false;
  return k != kGrid || (s.DefineScalar("u", nullptr, "m/s", nullptr, 1) >= 0 &&
                        s.DefineScalar("v", nullptr, "m/s", nullptr, 1) >= 0 &&
                        s.DefineVector("wind", "Wind", "u", "v", nullptr) >= 0);
}

// Locations of the points that do not move.
bool StaticLocations(MEScheme& s, Kind k) {
  if (k == kParticle) return true;
  float x[6], y[6], z[6];
  for (int p = 0; p < kPoints[k]; ++p) {
    x[p] = static_cast<float>(p);
    y[p] = 2.0f * p;
    z[p] = 1.0f;
  }
  return s.SetXYZLocations(0, -9, 0, -9, 0, 0, x, y, z) == 1;
}

// The values of frame f, into the open frame.
bool FrameValues(MEScheme& s, Kind k, int f) {
  float t[6], u[6], v[6];
  for (int p = 0; p < kPoints[k]; ++p) {
    t[p] = Temp(k, f, p);
    u[p] = U(f, p);
    v[p] = V(p);
  }
  if (s.WriteScalarArray("temp", 0, -9, 0, -9, 0, 0, t) != 1 || s.ReSetTimeStamp(f, 60.0 * f) != 1)
    return false;
  if (k == kGrid)
    return s.WriteScalarArray("u", 0, -9, 0, -9, 0, 0, u) == 1 &&
           s.WriteScalarArray("v", 0, -9, 0, -9, 0, 0, v) == 1;
  if (k == kParticle) {
    const float x[2] = {1.0f + f, 2.0f + f};
    const int16_t sources[2] = {0, 0};
    const int32_t ids[2] = {100 + f, 200 + f};
    return s.SetXYZLocations(0, -9, 0, 0, 0, 0, x, x, x) == 1 &&
           static_cast<MEParticle&>(s).WriteParticle(0, 1, nullptr, sources, ids) == 1;
  }
  return true;
}

bool StartFrame(MEScheme& s, Kind k, int f) { return s.StartFrameWrite(-1) == 1 && FrameValues(s, k, f); }
bool WholeFrame(MEScheme& s, Kind k, int f) { return StartFrame(s, k, f) && s.EndCurrentFrame() == 1; }

// What the model writes; the one scheme a row's call works on.
struct Scene {
  mefixture::TempDir dir;
  std::unique_ptr<MEDataSet> ds;
  MEScheme* s = nullptr;
  std::string Base() const { return dir.File("run"); }
  std::string File() const { return dir.File("run.DeDOR"); }
};

void NewDataSet(Scene& scene) {
  scene.ds = std::make_unique<MEDataSet>(scene.Base().c_str(), "now", "Test Org", 1);
  ASSERT_EQ(scene.ds->Is_Err(), 0) << Entries(*scene.ds);
}

MEScheme* NewScheme(MEDataSet& ds, Kind k, const char* name) {
  return k == kGrid       ? ds.CreateGrid(name, name, 3, 2, 1, "Meteorology", "unit test", "model")
         : k == kDiscrete ? ds.CreateDiscrete(name, name, 3, "Observations", "unit test", "model")
                          : ds.CreateParticle(name, name, 2, "Dispersion", "unit test", "model");
}

// A scheme of the kind with its definitions ended and its points placed.
void Defined(Scene& scene, Kind k, const char* name) {
  scene.s = NewScheme(*scene.ds, k, name);
  ASSERT_NE(scene.s, nullptr) << Entries(*scene.ds);
  ASSERT_TRUE(Define(*scene.s, k) && scene.s->EndDefine() == 1 && StaticLocations(*scene.s, k))
      << Entries(*scene.s);
}

// The grid g with frame 0 ended and frame 1 written but open. Its data files
// hold two frames each, so that frame 2 starts the second.
// With `buffered`, frame 1's values wait in the scheme's buffers.
void FrameOpenWith(Scene& scene, bool buffered) {
  NewDataSet(scene);
  if (::testing::Test::HasFatalFailure()) return;
  Defined(scene, kGrid, "g");
  if (::testing::Test::HasFatalFailure()) return;
  MEScheme& s = *scene.s;
  s.SetMaxFileSize((s.CalculateDataSize(1, 6) + 1.5f * s.CalculateDataSize(0, 6)) / 1024.0f);
  ASSERT_TRUE(WholeFrame(s, kGrid, 0) && (!buffered || s.SetBufferedWrite() == 1) && StartFrame(s, kGrid, 1))
      << Entries(s);
}
void FrameOpen(Scene& scene) { FrameOpenWith(scene, false); }

// A new data set with a scheme n of the kind, its definitions made but not
// ended.
void InDefineMode(Scene& scene, Kind k) {
  NewDataSet(scene);
  if (::testing::Test::HasFatalFailure()) return;
  scene.s = NewScheme(*scene.ds, k, "n");
  ASSERT_NE(scene.s, nullptr) << Entries(*scene.ds);
  ASSERT_TRUE(Define(*scene.s, k)) << Entries(*scene.s);
}

// The grid g with frames 0 and 1 ended, whose maxima and minima wait for
// its close (max-min state 2), with its max-min file made at the end of its
// definitions or without one.
void WithFoldAtClose(Scene& scene, bool withFile) {
  NewDataSet(scene);
  if (::testing::Test::HasFatalFailure()) return;
  MEScheme* s = scene.s = NewScheme(*scene.ds, kGrid, "g");
  ASSERT_NE(s, nullptr) << Entries(*scene.ds);
  ASSERT_TRUE(Define(*s, kGrid) && (withFile || s->ConfigureMaxMins(2) == 1) && s->EndDefine() == 1 &&
              (!withFile || s->ConfigureMaxMins(2) == 1) && StaticLocations(*s, kGrid) &&
              WholeFrame(*s, kGrid, 0) && WholeFrame(*s, kGrid, 1) &&
              s->MaxMinInq(nullptr, nullptr) == (withFile ? 1 : 0))
      << Entries(*s);
}

// What netCDF reads of every file of the data set, its folder's name (which
// differs from run to run) replaced; of the data-set file only the
// attributes with `attributesOfDataSet`.
std::string Dump(const Scene& scene, bool attributesOfDataSet = false) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(scene.dir.Path())) {
    const std::string name = e.path().filename().string();
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".LOCK") != 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& name : names) {
    const bool dataSetFile = scene.File() == scene.dir.File(name);
    std::istringstream in(mefixture::NetCDFListing(scene.dir.File(name)));
    for (std::string line; std::getline(in, line);) {
      // The header keeps a copy of the location ranges that nothing reads
      // (readers take them from the max-min file), written as it may be.
      if (dataSetFile && line.find("-Loc-m") != std::string::npos) continue;
      if (!dataSetFile || !attributesOfDataSet ||
          (line.find(':') != std::string::npos && line.find(" =") == std::string::npos))
        all += line + "\n";
    }
  }
  const std::string folder = std::filesystem::path(scene.dir.Path()).parent_path().filename().string();
  for (std::size_t at = all.find(folder); at != std::string::npos; at = all.find(folder, at))
    all.replace(at, folder.size(), "DIR");
  return all;
}

// A listing's lines in order.
std::string Sorted(const std::string& listing) {
  std::istringstream in(listing);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted += line + "\n";
  return sorted;
}

// Where two listings part: "" when they do not, else the line of each and
// the file that holds it.
std::string Parting(const std::string& found, const std::string& wanted) {
  std::istringstream a(found), b(wanted);
  std::string la, lb, file;
  while (true) {
    const bool moreA = static_cast<bool>(std::getline(a, la));
    const bool moreB = static_cast<bool>(std::getline(b, lb));
    if (!moreA && !moreB) return "";
    if (!moreA || !moreB || la != lb)
      return "in " + file + ":\n  found  " + (moreA ? la : "(end)") + "\n  wanted " + (moreB ? lb : "(end)");
    if (la.compare(0, 5, "file ") == 0) file = la;
  }
}

// A text row of a variable of the data-set file, as netCDF reads it.
std::string TextRow(const std::string& file, const std::string& var, std::size_t row) {
  int id = -1, varid = -1, dims[2] = {-1, -1};
  std::size_t width = 0;
  std::string text;
  if (nc_open(file.c_str(), NC_NOWRITE, &id) != NC_NOERR) return "(no file)";
  if (nc_inq_varid(id, var.c_str(), &varid) == NC_NOERR && nc_inq_vardimid(id, varid, dims) == NC_NOERR &&
      nc_inq_dimlen(id, dims[1], &width) == NC_NOERR) {
    std::vector<char> buffer(width + 1, '\0');
    const std::size_t start[2] = {row, 0};
    const std::size_t count[2] = {1, width};
    if (nc_get_vara_text(id, varid, start, count, buffer.data()) == NC_NOERR) text = buffer.data();
  }
  nc_close(id);
  return text;
}

// The smallest and largest of values.
struct Range {
  float lo = HUGE_VALF, hi = -HUGE_VALF;
  void Take(float v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // Whether this range takes in `inner` and lies within `outer`, each end
  // give or take `slack` of itself.
  bool Between(const Range& inner, const Range& outer, float slack) const {
    auto le = [slack](float a, float b) { return a <= b + slack * std::fabs(b); };
    return le(outer.lo, lo) && le(lo, inner.lo) && le(inner.hi, hi) && le(hi, outer.hi);
  }
  std::string Text() const { return std::to_string(lo) + ".." + std::to_string(hi); }
};

// A wind speed as the library works it out: the square root of the sum of
// the squares, in single precision.
float Speed(float u, float v) {
  float sum = 0.0f;
  sum += u * u;
  sum += v * v;
  return std::sqrt(sum);
}

// The first scheme's "ModelRunning" in the data-set file, as netCDF reads it.
int RunningOnDisk(const std::string& file) {
  int id = -1, varid = -1;
  short running = -1;
  if (nc_open(file.c_str(), NC_NOWRITE, &id) != NC_NOERR) return -1;
  if (nc_inq_varid(id, "Scheme-0", &varid) == NC_NOERR) nc_get_att_short(id, varid, "ModelRunning", &running);
  nc_close(id);
  return running;
}

// A scheme as the data set must hold it: its kind and number of frames (at
// least `fewest` where that is given); `closeFailed`: one whose close failed,
// which need not open, nor have ranges that take in its frames; `unranged`:
// one whose ranges may miss frames it holds.
struct Expect {
  const char* name;
  Kind kind;
  int frames;
  int fewest = -1;
  bool closeFailed = false;
  bool unranged = false;
};

// What a reader finds wrong in a closed data set that should hold `want`:
// "" when each scheme opens with its frames, values, times and ranges, and
// its kind's lists.
std::string Misses(const std::string& file, const std::vector<Expect>& want) {
  MEDataSet ds(file.c_str(), 2);
  if (ds.Is_Valid() != 1 || ds.Is_Err()) return "the data set does not open:" + Entries(ds);
  if (ds.GetNumSchemes() != static_cast<int>(want.size()))
    return "the data set holds " + std::to_string(ds.GetNumSchemes()) + " schemes";
  for (int i = 0; i < ds.GetNumSchemes(); ++i) {
    const Expect& e = want[static_cast<std::size_t>(i)];
    const std::string label = std::string("scheme ") + e.name;
    if (std::string(ds.GetSchemeName(i)) != e.name) return label + " is listed as " + ds.GetSchemeName(i);
    MEGrid grid;
    MEDiscrete discrete;
    MEParticle particle;
    MEScheme& s = e.kind == kGrid       ? static_cast<MEScheme&>(grid)
                  : e.kind == kDiscrete ? static_cast<MEScheme&>(discrete)
                                        : static_cast<MEScheme&>(particle);
    if (ds.OpenScheme(i, &s, -1) != 1 || s.Is_Err()) {
      if (e.closeFailed) continue;
      return label + " does not open:" + Entries(s);
    }
    const int frames = s.NumFrames();
    if (frames > e.frames || frames < (e.fewest < 0 ? e.frames : e.fewest))
      return label + " has " + std::to_string(frames) + " frames";
    if (s.GetVarID("temp") < 0) return label + " has no temp";
    const int n = kPoints[e.kind];
    // The ranges take in the frames held; a frame whose end failed may have
    // widened them (they only ever widen), up to the frames the model wrote.
    Range temp, wind, tempMost, windMost;
    for (int f = 0; f < e.frames; ++f)
      for (int p = 0; p < n; ++p) {
        tempMost.Take(Temp(e.kind, f, p));
        windMost.Take(Speed(U(f, p), V(p)));
      }
    for (int f = 0; f < frames; ++f) {
      const std::string at = label + " frame " + std::to_string(f);
      float t[6] = {}, u[6] = {}, v[6] = {};
      if (s.ReadFrame(f) != 1 || s.GetScalar("temp", 0, -9, 0, -9, 0, 0, t) != 1)
        return at + ":" + Entries(s);
      if (s.GetTime(f) != 60.0 * f) return at + " has time " + std::to_string(s.GetTime(f));
      for (int p = 0; p < n; ++p) {
        if (t[p] != Temp(e.kind, f, p)) return at + " temp " + std::to_string(t[p]);
        temp.Take(t[p]);
      }
      if (e.kind == kGrid) {
        if (s.GetScalar("u", 0, -9, 0, -9, 0, 0, u) != 1 || s.GetScalar("v", 0, -9, 0, -9, 0, 0, v) != 1)
          return at + ":" + Entries(s);
        for (int p = 0; p < n; ++p) {
          if (u[p] != U(f, p) || v[p] != V(p)) return at + " wind";
          wind.Take(Speed(u[p], v[p]));
        }
      }
      if (e.kind == kParticle) {
        int32_t ids[2] = {};
        if (particle.GetPartID(0, 1, ids) != 1 || ids[1] != 200 + f) return at + " ids";
      }
    }
    if (frames > 0 && !e.closeFailed && !e.unranged) {
      Range found;
      if (s.GetGlobalMaxMin("temp", &found.hi, &found.lo) != 1 || !found.Between(temp, tempMost, 0.0f))
        return label + " temp ranges " + found.Text() + " for " + temp.Text() + Entries(s);
      if (e.kind == kGrid &&
          (s.GetVeGlobalMaxMin(0, &found.hi, &found.lo) != 1 || !found.Between(wind, windMost, 1e-6f)))
        return label + " wind ranges " + found.Text() + " for " + wind.Text() + Entries(s);
    }
    const std::string header = "Scheme-" + std::to_string(i);
    if (e.kind != kGrid && TextRow(file, header + "--GroupList", 0) != (e.kind == kDiscrete ? "Pairs" : ""))
      return label + " group list row 0: " + TextRow(file, header + "--GroupList", 0);
    if (e.kind == kDiscrete &&
        (discrete.GetNumGroups() != 1 || discrete.GroupInq(0, nullptr, nullptr, nullptr, nullptr) < 0))
      return label + " groups";
    if (e.kind == kParticle && (TextRow(file, header + "--SourceList", 0) != "stack" ||
                                particle.SourceInq("stack", nullptr, nullptr, nullptr) != 0))
      return label + " sources: " + TextRow(file, header + "--SourceList", 0) + Entries(s);
  }
  return "";
}

// Whether the files of a run, once closed, are those a run without
// refusals leaves, as netCDF reads them.
enum Ending {
  kSameFiles,
  // A failed close loses what it cannot write.
  kSameFilesWhenThrough,
  // A failed creation leaves the variables of its scheme's header in the
  // data-set file, and the next creation takes them over in that order,
  // with their records as netCDF filled them: the scheme files are the
  // same, and so are the data-set file's attributes, in another order.
  kSameContents,
};

// One call of the model program, refused in turn. `next` carries on as a
// model program does after the call (whatever it returned) and names the
// first call that fails; `want` is what the data set holds once closed.
struct Row {
  const char* name;
  std::function<void(Scene&)> prepare;
  std::function<bool(Scene&)> call;
  std::function<MEErrHolder_c&(Scene&)> list; // the error list of the object called
  std::function<std::string(Scene&, bool through)> next;
  std::function<std::vector<Expect>(bool through)> want;
  Ending ending = kSameFiles;
  // The frame that the call ends for the model and goes on past: when its
  // fold alone failed, the frame counts as ended, the call goes through
  // with the fold's entry, and the model folds the frame in again.
  int foldAgain = -1;
  // Refuses the reads of values in turn, not the writes.
  bool reads = false;
};

// A model program's answer to a call that failed while it ended a frame:
// a frame left open is ended again; one that counts as ended may have
// missed its maxima and minima, and is folded in again, which changes
// nothing where they took it in.
std::string EndOrFoldAgain(MEScheme& s) {
  if (s.GetCurrentWriteFrame() >= 0)
    return s.EndCurrentFrame() == 1 ? std::string() : "EndCurrentFrame again" + Entries(s);
  const int f = s.GetLastFrameWritten();
  return s.DoMaxMins(f, f) == 1 ? std::string() : "DoMaxMins again" + Entries(s);
}

MEErrHolder_c& SchemeList(Scene& scene) { return *scene.s; }
MEErrHolder_c& DataSetList(Scene& scene) { return *scene.ds; }

// The frame rows carry on to frame 2 and the end of the run.
std::string ThirdFrame(Scene& scene) {
  MEScheme& s = *scene.s;
  if (!StartFrame(s, kGrid, 2)) return "frame 2 start" + Entries(s);
  if (s.EndCurrentFrame() != 1) return "frame 2 end" + Entries(s);
  if (s.GetFileOfFrame(2) != 1) return "frame 2 is not in the second file";
  return s.EndModelling() == 1 ? "" : "EndModelling" + Entries(s);
}

// The rows that make a scheme (or the data set) carry on with its
// definitions and a frame, and end the run.
std::string FirstFrame(MEScheme* s, Kind k, bool defined) {
  if (!s) return "no scheme";
  if (!defined && !Define(*s, k)) return "definitions" + Entries(*s);
  if (s->StartFrameWrite(-1) != 1 || !StaticLocations(*s, k) || !FrameValues(*s, k, 0) ||
      s->EndCurrentFrame() != 1 || s->EndModelling() != 1)
    return "frame 0" + Entries(*s);
  return "";
}

Row CreateRow(const char* name, Kind k) {
  return {name,
          [](Scene& scene) {
            FrameOpen(scene);
            if (::testing::Test::HasFatalFailure()) return;
            ASSERT_EQ(scene.s->EndModelling(), 1) << Entries(*scene.s);
          },
          [k](Scene& scene) { return (scene.s = NewScheme(*scene.ds, k, "n")) != nullptr; },
          DataSetList,
          [k](Scene& scene, bool through) {
            if (!through && !(scene.s = NewScheme(*scene.ds, k, "n")))
              return "the scheme again" + Entries(*scene.ds);
            return FirstFrame(scene.s, k, false);
          },
          [k](bool) {
            return std::vector<Expect>{{"g", kGrid, 2}, {"n", k, 1}};
          },
          kSameContents};
}

Row EndDefineRow(const char* name, Kind k) {
  return {name,
          [k](Scene& scene) { InDefineMode(scene, k); },
          [](Scene& scene) { return scene.s->EndDefine() == 1; },
          SchemeList,
          [k](Scene& scene, bool through) {
            if (!through && scene.s->EndDefine() != 1) return "EndDefine again" + Entries(*scene.s);
            return FirstFrame(scene.s, k, true);
          },
          [k](bool) {
            return std::vector<Expect>{{"n", k, 1}};
          }};
}

// The end of frame 1, after which the model goes on to frame 2.
Row EndFrameRow(const char* name, std::function<void(Scene&)> prepare) {
  return {name,
          std::move(prepare),
          [](Scene& scene) { return scene.s->EndCurrentFrame() == 1; },
          SchemeList,
          [](Scene& scene, bool through) {
            const std::string again = through ? std::string() : EndOrFoldAgain(*scene.s);
            return again.empty() ? ThirdFrame(scene) : again;
          },
          [](bool) {
            return std::vector<Expect>{{"g", kGrid, 3}};
          }};
}

// The close of a scheme: a failure is only its entry, for nobody takes up
// the scheme after it, and the data set holds what the close could keep.
Row CloseRow(const char* name, std::function<void(Scene&)> prepare,
             std::function<std::vector<Expect>(bool through)> want) {
  return {name,
          std::move(prepare),
          [](Scene& scene) { return scene.s->CleanupSchemeforClose() == 1; },
          SchemeList,
          [](Scene&, bool) { return std::string(); },
          std::move(want),
          kSameFilesWhenThrough};
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      EndFrameRow("EndCurrentFrame", FrameOpen),
      EndFrameRow("EndCurrentFrameBuffered", [](Scene& scene) { FrameOpenWith(scene, true); }),
      // A frame end reads the frame's values back into its ranges.
      [] {
        Row row = EndFrameRow("EndCurrentFrameWithReadsRefused", FrameOpen);
        row.reads = true;
        return row;
      }(),
      // Frame 2 lies in the scheme's second data file.
      {"EndCurrentFrameInTheSecondFile",
       [](Scene& scene) {
         FrameOpen(scene);
         if (::testing::Test::HasFatalFailure()) return;
         MEScheme& s = *scene.s;
         ASSERT_TRUE(s.EndCurrentFrame() == 1 && StartFrame(s, kGrid, 2) && s.GetFileOfFrame(2) == 1)
             << Entries(s);
       },
       [](Scene& scene) { return scene.s->EndCurrentFrame() == 1; }, SchemeList,
       [](Scene& scene, bool through) {
         MEScheme& s = *scene.s;
         const std::string again = through ? std::string() : EndOrFoldAgain(s);
         if (!again.empty()) return again;
         return s.EndModelling() == 1 ? std::string() : "EndModelling" + Entries(s);
       },
       [](bool) {
         return std::vector<Expect>{{"g", kGrid, 3}};
       }},
      // A frame start with a frame open ends it first; frame 2 starts the
      // scheme's second data file.
      {"StartFrameWriteWithAFrameOpen", FrameOpen,
       [](Scene& scene) { return scene.s->StartFrameWrite(-1) == 1; }, SchemeList,
       [](Scene& scene, bool through) {
         MEScheme& s = *scene.s;
         if (!through) {
           const std::string again = EndOrFoldAgain(s);
           if (!again.empty()) return again;
           if (s.StartFrameWrite(-1) != 1) return "StartFrameWrite again" + Entries(s);
         }
         if (!FrameValues(s, kGrid, 2) || s.EndCurrentFrame() != 1) return "frame 2" + Entries(s);
         if (s.GetFileOfFrame(2) != 1) return std::string("frame 2 is not in the second file");
         return s.EndModelling() == 1 ? std::string() : "EndModelling" + Entries(s);
       },
       [](bool) {
         return std::vector<Expect>{{"g", kGrid, 3}};
       },
       kSameFiles, 1},
      // The first frame start of a scheme still in define mode ends its
      // definitions and begins the run.
      {"StartFrameWriteInDefineMode", [](Scene& scene) { InDefineMode(scene, kGrid); },
       [](Scene& scene) { return scene.s->StartFrameWrite(-1) == 1; }, SchemeList,
       [](Scene& scene, bool through) {
         MEScheme& s = *scene.s;
         if (!through && s.StartFrameWrite(-1) != 1) return "StartFrameWrite again" + Entries(s);
         // A reader sees the run begun.
         if (RunningOnDisk(scene.File()) != 1) return std::string("the header does not say the model runs");
         if (!StaticLocations(s, kGrid) || !FrameValues(s, kGrid, 0) || s.EndCurrentFrame() != 1 ||
             s.EndModelling() != 1)
           return "frame 0" + Entries(s);
         return std::string();
       },
       [](bool) {
         return std::vector<Expect>{{"n", kGrid, 1}};
       }},
      {"EndModellingWithAFrameOpen", FrameOpen, [](Scene& scene) { return scene.s->EndModelling() == 1; },
       SchemeList,
       [](Scene& scene, bool through) {
         if (through) return std::string();
         const std::string again = EndOrFoldAgain(*scene.s);
         if (!again.empty()) return again;
         return scene.s->EndModelling() == 1 ? std::string() : "EndModelling again" + Entries(*scene.s);
       },
       [](bool) {
         return std::vector<Expect>{{"g", kGrid, 2}};
       },
       kSameFiles, 1},
      // A close ends the open frame; one whose maxima and minima wait for it
      // folds the frames into the max-min file it has, or into one it makes
      // then; one still in define mode ends the definitions.
      // A close that fails once the frame counts as ended leaves its
      // ranges without it: nobody takes up the scheme after its close.
      CloseRow("CloseWithAFrameOpen", FrameOpen,
               [](bool through) {
                 return std::vector<Expect>{{"g", kGrid, 2, through ? 2 : 1, false, !through}};
               }),
      CloseRow(
          "CloseFoldingTheFrames", [](Scene& scene) { WithFoldAtClose(scene, true); },
          [](bool through) {
            return std::vector<Expect>{{"g", kGrid, 2, 2, !through}};
          }),
      CloseRow(
          "CloseMakingTheMaxMinFile", [](Scene& scene) { WithFoldAtClose(scene, false); },
          [](bool through) {
            return std::vector<Expect>{{"g", kGrid, 2, 2, !through}};
          }),
      CloseRow(
          "CloseInDefineMode", [](Scene& scene) { InDefineMode(scene, kGrid); },
          [](bool through) {
            return std::vector<Expect>{{"n", kGrid, 0, 0, !through}};
          }),
      CreateRow("CreateGrid", kGrid),
      CreateRow("CreateDiscrete", kDiscrete),
      CreateRow("CreateParticle", kParticle),
      EndDefineRow("EndDefineGrid", kGrid),
      EndDefineRow("EndDefineDiscrete", kDiscrete),
      EndDefineRow("EndDefineParticle", kParticle),
      {"CreateDataSet", [](Scene&) {},
       [](Scene& scene) {
         scene.ds = std::make_unique<MEDataSet>(scene.Base().c_str(), "now", "Test Org", 1);
         return scene.ds->Is_Valid() == 1;
       },
       DataSetList,
       [](Scene& scene, bool through) {
         if (!through) {
           scene.ds.reset();
           scene.ds = std::make_unique<MEDataSet>(scene.Base().c_str(), "now", "Test Org", 1);
           if (scene.ds->Is_Valid() != 1) return "the data set again" + Entries(*scene.ds);
         }
         scene.s = NewScheme(*scene.ds, kGrid, "g");
         return FirstFrame(scene.s, kGrid, false);
       },
       [](bool) {
         return std::vector<Expect>{{"g", kGrid, 1}};
       }},
  };
  return rows;
}

class MEWriteRefusalTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MEWriteRefusalTest, ACallThatReturnsOneHasItsDataOnDiskAndTheNextCallsGoThrough) {
  const Row& row = Rows()[GetParam()];
  mefixture::SleepCounter noSleeps;
  // Times in the files are the same in every run.
  mefixture::FixedClock clock(1700000000.0);
  std::string reference;
  std::string closed, closedSorted;
  {
    Scene scene;
    row.prepare(scene);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(row.call(scene)) << Entries(row.list(scene));
    reference = Dump(scene);
    ASSERT_EQ(row.next(scene, true), "");
    scene.ds.reset();
    ASSERT_EQ(Misses(scene.File(), row.want(true)), "");
    closed = Dump(scene);
    closedSorted = Sorted(Dump(scene, true));
  }
  std::unique_ptr<Scene> scene;
  int files = 0;
  const int runs = mefixture::RefuseEachWrite(
      [&](int) {
        files = mefixture::OpenFileCount();
        scene = std::make_unique<Scene>();
        row.prepare(*scene);
        if (scene->ds) scene->ds->KillErr(-9);
        if (scene->s) scene->s->KillErr(-9);
      },
      [&] { return row.call(*scene); },
      [&](int n, bool through) {
        const std::string run = "run " + std::to_string(n);
        MEErrHolder_c& list = row.list(*scene);
        if (through) {
          if (row.foldAgain >= 0 && list.Is_Err() > 0) {
            EXPECT_EQ(scene->s->DoMaxMins(row.foldAgain, row.foldAgain), 1) << run << Entries(*scene->s);
          } else {
            EXPECT_EQ(list.Is_Err(), 0) << run << ": an entry beside the success" << Entries(list);
          }
          EXPECT_EQ(Parting(Dump(*scene), reference), "") << run << " returned 1";
        } else {
          EXPECT_GT(list.Is_Err(), 0) << run << ": a failure without an entry";
        }
        EXPECT_EQ(row.next(*scene, through), "") << run << (through ? " (returned 1)" : " (failed)");
        const std::string file = scene->File();
        scene->ds.reset();
        EXPECT_EQ(Misses(file, row.want(through)), "") << run << (through ? " (returned 1)" : " (failed)");
        if (row.ending == kSameFiles || (row.ending == kSameFilesWhenThrough && through)) {
          EXPECT_EQ(Parting(Dump(*scene), closed), "") << run << ", closed";
        } else if (row.ending == kSameContents) {
          EXPECT_EQ(Parting(Sorted(Dump(*scene, true)), closedSorted), "") << run << ", closed";
        }
        scene.reset();
        EXPECT_EQ(mefixture::OpenFileCount(), files) << run << ": files left open";
      },
      row.reads);
  EXPECT_GT(runs, 1) << "the call made nothing to refuse";
}

std::string RowName(const ::testing::TestParamInfo<std::size_t>& info) { return Rows()[info.param].name; }

INSTANTIATE_TEST_SUITE_P(Calls, MEWriteRefusalTest, ::testing::Range<std::size_t>(0, Rows().size()), RowName);

// A frame that started the scheme's second data file, whose end fails with
// the disk full from then on, so that the scheme's close cannot end it
// either: the data set, once closed, opens with every frame that was ended.
TEST(MEWriteRefusalTest, AClosedSchemeOpensWithTheFramesEndedWhateverTheDiskRefused) {
  mefixture::SleepCounter noSleeps;
  mefixture::FixedClock clock(1700000000.0);
  std::unique_ptr<Scene> scene;
  int ended = 0;
  const int runs = mefixture::RefuseInTurn(
      mefixture::RefuseWritesFrom, mefixture::StopRefusingWrites,
      [&](int) {
        scene = std::make_unique<Scene>();
        NewDataSet(*scene);
        if (HasFatalFailure()) return;
        Defined(*scene, kGrid, "g");
        if (HasFatalFailure()) return;
        MEScheme& s = *scene->s;
        // A data file holds one frame.
        s.SetMaxFileSize((s.CalculateDataSize(1, 6) + 0.5f * s.CalculateDataSize(0, 6)) / 1024.0f);
        ASSERT_TRUE(WholeFrame(s, kGrid, 0) && StartFrame(s, kGrid, 1) && s.GetFileOfFrame(1) == 1)
            << Entries(s);
      },
      [&] {
        ended = scene->s->EndCurrentFrame() == 1 ? 2 : 1;
        scene->ds.reset();
        return ended == 2;
      },
      [&](int n, bool) {
        EXPECT_EQ(Misses(scene->File(), {{"g", kGrid, 2, ended == 2 ? 2 : 1, false, true}}), "")
            << "run " << n << (ended == 2 ? " (returned 1)" : " (failed)");
        scene.reset();
      },
      false);
  EXPECT_GT(runs, 1) << "the call made no write to refuse";
}

} // namespace
