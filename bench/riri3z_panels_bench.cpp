// riri3Z's panels, each measurement beside its baseline in the same run:
//  - loading the small netCDF files of one directory through the data tree
//    (detection, ids, the list, MSG_LOAD) against readdir + open + a 64-byte
//    read of each, at 1,000 and 10,000 files (time per file should stay flat);
//  - 1,000 schemes x 100 scalars announced into the data lists (records
//    counted) against appending the same names to a plain vector;
//  - redrawing an object list of 1,000 objects against filling the list box
//    with their names;
//  - one slider event to its record drained on vuvuDOD's side against a bare
//    SndMsg of the same record.
#include "link/msgcatalog.h"
#include "platform/seqpacketlink.h"
#include "riri3z/app/appcore.h"
#include "riri3z/app/linkend.h"
#include "riri3z/panels/controlpanel.h"
#include "riri3z/panels/datatree.h"
#include "riri3z/panels/objecttypes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// vuvuDOD's end of a link in this process; Drain counts what arrived.
struct Link {
  Link() {
    ResetChildCon();
    auto pair = platform::SeqPacketLink_c::Pair();
    AttachChildCon(std::move(pair.first), 0);
    peer = std::move(pair.second);
    MessageRecord started;
    started.SetType(BACK_STARTED);
    peer.Send(started.Data(), 4);
    CommTick();
  }
  ~Link() { ResetChildCon(); }
  long Drain() {
    FlushMsgQueue();
    return Receive();
  }
  // Only vuvuDOD's side (safe on another thread).
  long Receive() {
    long n = 0;
    for (;;) {
      MessageRecord r;
      if (peer.Recv(r.Data(), kMaxRecord).length <= 0) break;
      ++n;
    }
    return n;
  }
  platform::SeqPacketLink_c peer;
};

class NullBox : public ListBoxView_c {
public:
  void Clear() override { n = 0; }
  void SetRepaint(bool) override {}
  void Append(const std::string& t) override { n += static_cast<long>(t.size()); }
  void SelectItem(int) override {}
  long n = 0;
};

std::string gDirs[2];
// The directories go at exit.
void RemoveDirs() {
  for (const std::string& d : gDirs)
    if (!d.empty()) std::system(("rm -rf '" + d + "'").c_str());
}

// A directory of count small classic netCDF heads, made once per count.
const std::string& Files(int count) {
  static bool registered = (std::atexit(RemoveDirs), true);
  (void)registered;
  std::string* dirs = gDirs;
  std::string& d = dirs[count > 1000 ? 1 : 0];
  if (!d.empty()) return d;
  char t[] = "/tmp/panelsbenchXXXXXX";
  d = mkdtemp(t);
  std::string head = std::string("CDF\x01") + std::string(96, '\0');
  for (int i = 0; i < count; ++i) {
    FILE* f = std::fopen((d + "/f" + std::to_string(i) + ".nc").c_str(), "wb");
    std::fwrite(head.data(), 1, head.size(), f);
    std::fclose(f);
  }
  return d;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') out.push_back(dir + "/" + e->d_name);
  closedir(d);
  return out;
}

void BM_LoadDirectory(benchmark::State& state) {
  const std::string& dir = Files(static_cast<int>(state.range(0)));
  Link link;
  long records = 0;
  for (auto _ : state) {
    std::vector<std::string> names = Names(dir);
    DataTree_c tree(nullptr, nullptr);
    for (const std::string& n : names) {
      tree.LoadDataFile(n);
      records += link.Drain(); // vuvuDOD reads as the records come
    }
    records += link.Drain();
    state.PauseTiming();
    while (BusyDepth() > 0) EndAllBusy();
    state.ResumeTiming();
  }
  state.counters["records"] = static_cast<double>(records) / state.iterations();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadDirectory)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadDirectoryBaselineReaddirOpenRead(benchmark::State& state) {
  const std::string& dir = Files(static_cast<int>(state.range(0)));
  long sum = 0;
  for (auto _ : state) {
    std::vector<std::string> names = Names(dir);
    for (const std::string& n : names) {
      int fd = open(n.c_str(), O_RDONLY);
      char b[64];
      sum += read(fd, b, sizeof b);
      close(fd);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadDirectoryBaselineReaddirOpenRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_AnnounceSchemesAndScalars(benchmark::State& state) {
  const int schemes = 1000, scalars = 100;
  Link link;
  long records = 0;
  for (auto _ : state) {
    NullBox boxes[DataTree_c::kBoxCount];
    ListBoxView_c* b[DataTree_c::kBoxCount] = {&boxes[0], &boxes[1], &boxes[2], &boxes[3], &boxes[4]};
    DataTree_c tree(b, nullptr);
    tree.AddDataFile(0, "/data/run.nc");
    MessageRecord r;
    BuildRecord(LinkDir::ToRiri3Z, BACK_CLASS_ADDED, LinkArgs("model", 0, 1), r);
    tree.OnClassAdded(r);
    for (int s = 0; s < schemes; ++s) {
      BuildRecord(LinkDir::ToRiri3Z, BACK_SCHEME_ADDED, LinkArgs("grid", 1, s, 1), r);
      tree.OnSchemeAdded(r);
      for (int v = 0; v < scalars; ++v) {
        BuildRecord(LinkDir::ToRiri3Z, BACK_SCALAR_ADDED, LinkArgs("T", "v" + std::to_string(v), "K", s, v),
                    r);
        tree.OnScalarAdded(r);
      }
      records += link.Drain();
    }
    tree.OnLoaded([] {
      MessageRecord l;
      BuildRecord(LinkDir::ToRiri3Z, BACK_LOADED, LinkArgs(0, 1), l);
      return l;
    }());
    records += link.Drain();
  }
  state.counters["records"] = static_cast<double>(records) / state.iterations();
}
BENCHMARK(BM_AnnounceSchemesAndScalars)->Unit(benchmark::kMillisecond);

void BM_AnnounceBaselineVector(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::vector<std::string>> v(1000);
    for (int s = 0; s < 1000; ++s)
      for (int k = 0; k < 100; ++k) v[s].push_back("v" + std::to_string(k));
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_AnnounceBaselineVector)->Unit(benchmark::kMillisecond);

void BM_RedrawObjects1000(benchmark::State& state) {
  Link link;
  FileList_c files;
  files.Add("f", 0);
  files.Select(0);
  files.ClassesListAt(0)->Add("k", 1);
  files.ClassesListAt(0)->Select(1);
  DataSetList_c* d = files.ClassesListAt(0)->DataSetListAt(0);
  d->AddDataSet("grid", 5, 1);
  NullBox types, objects;
  ObjectTypeList_c::Services s;
  s.files = [&files] { return &files; };
  ObjectTypeList_c list(&types, &objects, s);
  files.SetObjectTypeList(&list);
  d->Select(5);
  list.Redraw();
  list.TypeClicked(1);
  for (int i = 0; i < 1000; ++i) {
    MessageRecord r;
    BuildRecord(LinkDir::ToRiri3Z, BACK_OBJECT_ADDED, LinkArgs("iso " + std::to_string(i), 0, i, 5, 0), r);
    list.OnObjectAdded(r);
    link.Drain();
  }
  // The redraw's records are built and dropped (the link is off), so the
  // measure is the redraw itself, not the socket's size.
  ResetChildCon();
  auto pair = platform::SeqPacketLink_c::Pair();
  AttachChildCon(std::move(pair.first), 8);
  for (auto _ : state) list.TypeClicked(1); // two MSG_SELECT_OBJECT per listed object
  state.counters["objects"] = 1000;
  files.SetObjectTypeList(nullptr);
}
BENCHMARK(BM_RedrawObjects1000)->Unit(benchmark::kMillisecond);

void BM_RedrawBaselineFillBox(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) names.push_back("iso " + std::to_string(i));
  NullBox box;
  for (auto _ : state) {
    box.Clear();
    for (const std::string& n : names) box.Append(n);
    benchmark::DoNotOptimize(box.n);
  }
}
BENCHMARK(BM_RedrawBaselineFillBox)->Unit(benchmark::kMicrosecond);

void BM_SliderEventToDrainedRecord(benchmark::State& state) {
  Link link;
  ControlPanel_c panel([] { return true; });
  int pos = 0;
  for (auto _ : state) {
    panel.SliderChanged(0, pos);
    pos = (pos + 37) % 10000;
    benchmark::DoNotOptimize(link.Drain());
  }
}
BENCHMARK(BM_SliderEventToDrainedRecord)->Unit(benchmark::kMicrosecond);

void BM_SliderBaselineBareSndMsg(benchmark::State& state) {
  Link link;
  int pos = 0;
  for (auto _ : state) {
    SndMsg(MSG_TRANSLATE, 1, pos / 100.0, 0, 0.0, 0, 0.0);
    pos = (pos + 37) % 10000;
    benchmark::DoNotOptimize(link.Drain());
  }
}
BENCHMARK(BM_SliderBaselineBareSndMsg)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
