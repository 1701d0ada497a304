// A reader follows a model that is still writing, in another process: frames
// beyond the ones it knows, with or without the data set's Sync, and across
// the writer's renaming of the scheme's files and of the scheme.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/megrid.h"
#include "medata/menetcdf.h"
#include "mefixture.h"
#include "mewriterprocess.h"

namespace {

using mefixture::EntryLines;
using mefixture::ReadTempFrame;
using mefixture::WriteTempFrame;

// The writer's side: the data set written before the reader came, opened
// again for writing.
struct Appender : mefixture::WriterSide {
  std::string file;
  std::string Open() {
    Watch();
    ds = std::make_unique<MEDataSet>(file.c_str(), 1);
    s = ds->OpenScheme("wind", 1);
    return s ? "" : "OpenScheme\n" + EntryLines(*ds);
  }
};

TEST(MEFollowTest, AReaderFollowsALiveWriterAcrossItsRenamings) {
  const struct {
    const char* name;
    bool sync;
  } rows[] = {{"ReadFrame alone", false}, {"Sync before each read", true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    mefixture::TempDir dir;
    {
      MEDataSet ds(dir.File("run").c_str(), "now", nullptr, 1);
      MEScheme* s = mefixture::MakeTempGrid(ds, "wind");
      ASSERT_NE(s, nullptr) << EntryLines(ds);
      for (int f = 0; f < 5; ++f) ASSERT_EQ(WriteTempFrame(*s, f), 1) << EntryLines(*s);
      ASSERT_EQ(s->EndModelling(), 1) << EntryLines(*s);
    }
    Appender w;
    w.file = dir.File("run.DeDOR");
    mefixture::WriterProcess writer({
        [&] { return w.Open(); },
        [&] { return w.Append(5, 7); },
        // Renamed, the writer's next calls touch no file it closed: the
        // frame it reads, the time of a frame ended before, the next frame.
        [&] {
          std::string said = w.Call("ReadFrame", w.s->ReadFrame(6));
          if (said.empty()) said = w.Call("Rename", w.s->Rename("cfiles"));
          std::vector<float> t(100);
          if (said.empty()) said = w.Call("GetScalar", w.s->GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()));
          if (said.empty() && t[99] != 6099.0f) said = "frame 6 reads " + std::to_string(t[99]);
          if (said.empty()) said = w.Call("ReSetTimeStamp", w.s->ReSetTimeStamp(7, 60.0 * 7));
          return said.empty() ? w.Append(8, 8) : said;
        },
        [&] {
          const std::string said = w.Call("ChangeName", w.s->ChangeName("gust"));
          return said.empty() ? w.Append(9, 9) : said;
        },
        [&] {
          const std::string said = w.Call("EndModelling", w.s->EndModelling());
          w.ds.reset();
          return said;
        },
    });
    ASSERT_EQ(writer.Step(), "");
    mefixture::BadIdWatch watch;
    MEDataSet ds(dir.File("run.DeDOR").c_str(), 2);
    ASSERT_EQ(ds.Is_Err(), 0) << EntryLines(ds);
    MEGrid g;
    ASSERT_EQ(ds.OpenScheme("wind", &g), 1) << EntryLines(g);
    ASSERT_EQ(g.NumFrames(), 5);
    // Each step of the writer, and the frames the reader reads after it:
    // the newest first, as a viewer asks for the frame it has just heard of.
    const std::vector<std::vector<int>> reads = {{7, 5, 6}, {8, 0, 7}, {9, 3}, {9}};
    for (std::size_t step = 0; step < reads.size(); ++step) {
      SCOPED_TRACE("writer's step " + std::to_string(step + 1));
      ASSERT_EQ(writer.Step(), "");
      if (r.sync) {
        ASSERT_EQ(ds.Sync(), 1) << EntryLines(ds) << EntryLines(g);
        EXPECT_EQ(g.NumFrames(), reads[step][0] + 1);
      }
      for (int f : reads[step]) EXPECT_EQ(ReadTempFrame(g, f), "") << "frame " << f;
    }
    EXPECT_EQ(writer.Finish(), 0);
    EXPECT_STREQ(g.GetName(), "gust");
    EXPECT_EQ(watch.Calls(), 0) << "the reader's calls on closed files";
  }
}

// A writer that moves a data file to another folder reads on from it, the
// frame it was reading and every other, without touching the file it closed.
TEST(MEFollowTest, AWriterReadsOnFromAFileItMoved) {
  mefixture::TempDir dir;
  const std::string moved = dir.File("moved");
  ASSERT_TRUE(std::filesystem::create_directory(moved));
  mefixture::WriterSide w;
  w.ds = std::make_unique<MEDataSet>(dir.File("run").c_str(), "now", nullptr, 1);
  w.s = mefixture::MakeTempGrid(*w.ds, "wind");
  ASSERT_NE(w.s, nullptr) << EntryLines(*w.ds);
  ASSERT_EQ(w.Append(0, 1), "");
  w.Watch();
  ASSERT_EQ(w.Call("ReadFrame", w.s->ReadFrame(1)), "");
  ASSERT_EQ(w.Call("MoveFile", w.s->MoveFile(0, moved.c_str())), "");
  std::vector<float> t(100);
  ASSERT_EQ(w.Call("GetScalar", w.s->GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data())), "");
  EXPECT_EQ(t[99], 1099.0f);
  EXPECT_EQ(ReadTempFrame(*w.s, 0), "");
  EXPECT_EQ(w.Append(2, 2), "");
  EXPECT_EQ(ReadTempFrame(*w.s, 2), "");
  std::string name;
  ASSERT_EQ(w.s->FormatDataFileName(name, 0), 1);
  EXPECT_TRUE(std::filesystem::exists(moved + "/" + name)) << name << " is not in its new folder";
}

// The writer's side of a frame end that a reader meets halfway: while it
// is on, the writes of a frame's time, file and record number into the
// header's tables are held back, as if they had not reached the disk yet,
// while everything else (the point counts in the same rows, which make the
// rows exist, the counts and stamp of the header, the base file's count)
// is written. Put() writes what it held back.
class HeldRows {
public:
  HeldRows() { MENc.varput1 = Hold; }
  ~HeldRows() { MENc.varput1 = MENcDefault.varput1; }
  HeldRows(const HeldRows&) = delete;
  HeldRows& operator=(const HeldRows&) = delete;
  // 1 when every write held back is written and the file synced.
  static int Put() {
    for (const Write& w : Held())
      if (MENcDefault.varput1(w.ncid, w.varid, &w.index, w.value.data()) < 0) return -1;
    const int ncid = Held().empty() ? -1 : Held().front().ncid;
    Held().clear();
    return ncid >= 0 && MENcDefault.sync(ncid) >= 0 ? 1 : -1;
  }
  static std::size_t Count() { return Held().size(); }

private:
  struct Write {
    int ncid;
    int varid;
    long index;
    std::vector<char> value;
  };
  static std::vector<Write>& Held() {
    static std::vector<Write> held;
    return held;
  }
  static int Hold(int ncid, int varid, const long* index, const void* value) {
    char name[NC_MAX_NAME + 1] = {0};
    nc_type type = NC_NAT;
    size_t size = 0;
    const std::string suffixes[] = {"--TimeStamp", "--FileNo", "--InternalFrameNo"};
    if (nc_inq_varname(ncid, varid, name) == NC_NOERR && nc_inq_vartype(ncid, varid, &type) == NC_NOERR &&
        nc_inq_type(ncid, type, nullptr, &size) == NC_NOERR) {
      const std::string n = name;
      for (const std::string& suffix : suffixes) {
        if (n.size() < suffix.size() || n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0)
          continue;
        const char* bytes = static_cast<const char*>(value);
        Held().push_back({ncid, varid, index[0], std::vector<char>(bytes, bytes + size)});
        return 0;
      }
    }
    return MENcDefault.varput1(ncid, varid, index, value);
  }
};

// A reader never takes a frame whose rows in the header's tables are not
// all written: it counts the whole ones, and takes the rest at its next look
// once they are there. A reader that syncs, one that only reads frames, and
// one that opens the data set while the rows are missing.
TEST(MEFollowTest, AReaderTakesNoFrameWhoseRowsAreNotAllWritten) {
  enum Follow { kSync, kReadFrame, kOpen };
  const struct {
    const char* name;
    Follow follow;
  } rows[] = {{"Sync", kSync}, {"ReadFrame alone", kReadFrame}, {"opened in between", kOpen}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    mefixture::TempDir dir;
    mefixture::WriterSide w;
    std::unique_ptr<HeldRows> held;
    mefixture::WriterProcess writer({
        [&] {
          w.ds = std::make_unique<MEDataSet>(dir.File("run").c_str(), "now", nullptr, 1);
          w.s = mefixture::MakeTempGrid(*w.ds, "wind");
          return w.s ? w.Append(0, 1) : "MakeTempGrid\n" + EntryLines(*w.ds);
        },
        [&] {
          held = std::make_unique<HeldRows>();
          const std::string said = w.Append(2, 2);
          return said.empty() && HeldRows::Count() != 3 ? "held " + std::to_string(HeldRows::Count()) : said;
        },
        [&] {
          held.reset();
          return HeldRows::Put() == 1 ? w.Call("EndModelling", w.s->EndModelling()) : "the rows held back";
        },
    });
    ASSERT_EQ(writer.Step(), "");
    std::unique_ptr<MEDataSet> ds;
    auto g = std::make_unique<MEGrid>();
    auto open = [&] {
      ds = std::make_unique<MEDataSet>(dir.File("run.DeDOR").c_str(), 2);
      g = std::make_unique<MEGrid>();
      return ds->OpenScheme("wind", g.get()) == 1 ? "" : EntryLines(*ds) + EntryLines(*g);
    };
    if (r.follow != kOpen) {
      ASSERT_EQ(open(), "");
    }
    ASSERT_EQ(writer.Step(), "");
    switch (r.follow) {
    case kSync:
      ASSERT_EQ(ds->Sync(), 1) << EntryLines(*ds) << EntryLines(*g);
      break;
    case kReadFrame:
      g->ReadFrame(2);
      EXPECT_EQ(EntryLines(*g), "\n  Frame: 2 >= TotalFrames: 2");
      EXPECT_EQ(g->GetCurrentReadFrame(), 1);
      g->KillErr(-9);
      break;
    case kOpen:
      ASSERT_EQ(open(), "");
      break;
    }
    EXPECT_EQ(g->NumFrames(), 2);
    for (int f = 0; f < 2; ++f) EXPECT_EQ(ReadTempFrame(*g, f), "") << "frame " << f;
    ASSERT_EQ(writer.Step(), "");
    if (r.follow != kReadFrame) {
      ASSERT_EQ(ds->Sync(), 1) << EntryLines(*ds) << EntryLines(*g);
    }
    EXPECT_EQ(ReadTempFrame(*g, 2), "");
    EXPECT_EQ(g->NumFrames(), 3);
    EXPECT_EQ(writer.Finish(), 0);
  }
}

// A model may give a frame netCDF's fill value as its time: the frame is
// whole all the same, and so are the ones after it.
TEST(MEFollowTest, AFrameWhoseTimeIsTheFillValueIsTaken) {
  mefixture::TempDir dir;
  MEDataSet writer(dir.File("run").c_str(), "now", nullptr, 1);
  MEScheme* s = mefixture::MakeTempGrid(writer, "wind");
  ASSERT_NE(s, nullptr) << EntryLines(writer);
  for (int f = 0; f < 4; ++f) ASSERT_EQ(WriteTempFrame(*s, f), 1) << EntryLines(*s);
  ASSERT_EQ(s->ReSetTimeStamp(2, NC_FILL_DOUBLE), 1) << EntryLines(*s);
  MEDataSet reader(dir.File("run.DeDOR").c_str(), 2);
  MEGrid g;
  ASSERT_EQ(reader.OpenScheme("wind", &g), 1) << EntryLines(g);
  EXPECT_EQ(g.NumFrames(), 4);
  EXPECT_EQ(g.GetTime(2), NC_FILL_DOUBLE);
  EXPECT_EQ(ReadTempFrame(g, 3), "");
}

// A reader that follows by reading frames alone, across a removal that
// renumbers the scheme it reads: the first of its schemes to read after the
// removal, the one removed or the one left, takes the rebuilt file for both;
// the scheme left reads its frames, the new one too, without waiting, and
// the one removed is refused.
TEST(MEFollowTest, AReaderThatOnlyReadsFramesFollowsARemoval) {
  for (const bool removedFirst : {true, false}) {
    SCOPED_TRACE(removedFirst ? "the scheme removed reads first" : "the scheme left reads first");
    mefixture::TempDir dir;
    mefixture::WriterSide w;
    MEScheme* b = nullptr;
    mefixture::WriterProcess writer({
        [&] {
          w.ds = std::make_unique<MEDataSet>(dir.File("run").c_str(), "now", nullptr, 1);
          w.s = mefixture::MakeTempGrid(*w.ds, "a");
          b = mefixture::MakeTempGrid(*w.ds, "b");
          if (!w.s || !b) return "MakeTempGrid\n" + EntryLines(*w.ds);
          std::string said = w.Append(0, 0);
          return said.empty() ? w.Call("frame", WriteTempFrame(*b, 0)) : said;
        },
        [&] {
          w.s = b;
          if (w.ds->RemoveScheme("a") != 1) return "RemoveScheme\n" + EntryLines(*w.ds);
          return w.Append(1, 1);
        },
    });
    ASSERT_EQ(writer.Step(), "");
    MEDataSet ds(dir.File("run.DeDOR").c_str(), 2);
    MEGrid ga, gb;
    ASSERT_EQ(ds.OpenScheme("a", &ga), 1) << EntryLines(ga);
    ASSERT_EQ(ds.OpenScheme("b", &gb), 1) << EntryLines(gb);
    ASSERT_EQ(ReadTempFrame(ga, 0), "");
    ASSERT_EQ(ReadTempFrame(gb, 0), "");
    ASSERT_EQ(writer.Step(), "");
    mefixture::SleepCounter sleeps;
    if (removedFirst) {
      EXPECT_EQ(ga.ReadFrame(0), -1);
      EXPECT_EQ(EntryLines(ga), "\n  Scheme a is no longer in its data set");
    }
    EXPECT_EQ(ReadTempFrame(gb, 0), "");
    EXPECT_EQ(ReadTempFrame(gb, 1), "");
    EXPECT_EQ(gb.NumFrames(), 2);
    EXPECT_TRUE(ga.IsCutOff());
    EXPECT_EQ(sleeps.Count(), 0) << "a read waited";
    EXPECT_EQ(writer.Finish(), 0);
  }
}

// The openings of data-set files, counted while a Sync runs: one is the
// reopening every Sync makes, a second the reading of the tables again.
int opens = 0;
int CountedOpen(const char* path, int mode) {
  const std::string p = path;
  if (p.size() > 6 && p.compare(p.size() - 6, 6, ".DeDOR") == 0) ++opens;
  return MENcDefault.open(path, mode);
}
int CountedSync(MEDataSet& ds) {
  opens = 0;
  MENc.open = CountedOpen;
  const int result = ds.Sync();
  MENc.open = MENcDefault.open;
  return result;
}

// A data set's Sync reads the data-set file's tables again only when they
// changed: a file untouched for a while, or changed by frame ends, is opened
// once a Sync (the reopening itself); each change of the tables in place,
// however soon after another and of whatever length, is taken. The space a
// writer has used goes with its frames, and is taken as they are.
TEST(MEFollowTest, SyncReadsTheTablesAgainOnlyWhenTheyChanged) {
  mefixture::TempDir dir;
  {
    MEDataSet ds(dir.File("run").c_str(), "now", nullptr, 1);
    MEScheme* s = mefixture::MakeTempGrid(ds, "wind");
    ASSERT_NE(s, nullptr) << EntryLines(ds);
    ASSERT_EQ(WriteTempFrame(*s, 0), 1) << EntryLines(*s);
  }
  const std::string file = dir.File("run.DeDOR");
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::hours(1));
  MEDataSet reader(file.c_str(), 2);
  MEGrid g;
  ASSERT_EQ(reader.OpenScheme("wind", &g), 1) << EntryLines(g);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(CountedSync(reader), 1) << EntryLines(reader);
    EXPECT_EQ(opens, 1);
  }
  mefixture::WriterSide w;
  MEScheme* gust = nullptr;
  auto frameOf = [&](MEScheme* s, int f) { return w.Call("frame", WriteTempFrame(*s, f)); };
  const struct {
    const char* change;
    std::function<std::string()> write;
    bool tablesRead;
    std::function<std::string()> seen; // "" when the reader has it
  } rows[] = {
      {"a scheme added",
       [&] {
         w.ds = std::make_unique<MEDataSet>(file.c_str(), 1);
         w.s = w.ds->OpenScheme("wind", 1);
         gust = mefixture::MakeTempGrid(*w.ds, "gust");
         return w.s && gust ? "" : "MakeTempGrid\n" + EntryLines(*w.ds);
       },
       true,
       [&] {
         return reader.GetNumSchemes() == 2 ? std::string()
                                            : "schemes " + std::to_string(reader.GetNumSchemes());
       }},
      {"a frame of a scheme the reader does not follow", [&] { return frameOf(gust, 0); }, false,
       [&] {
         const std::string used =
             mefixture::PythonEval(file, "round(float(ds.variables['PathSpaceUsed'][0]), 3)");
         char mine[32];
         std::snprintf(mine, sizeof mine, "%.3f", reader.GetPathSizeUsed(0));
         return std::stod(used) > 0 && std::stod(used) == std::stod(mine)
                    ? std::string()
                    : "space used " + std::string(mine) + ", " + used + " on file";
       }},
      {"a scheme renamed in the table alone, to a name as long",
       [&] { return w.ds->ChangeSchemeName(1, "gale") == 1 ? "" : "ChangeSchemeName\n" + EntryLines(*w.ds); },
       true, [&] { return std::string(reader.GetSchemeName(1)) == "gale" ? "" : reader.GetSchemeName(1); }},
      {"a scheme renamed", [&] { return w.Call("ChangeName", gust->ChangeName("storm")); }, true,
       [&] { return std::string(reader.GetSchemeName(1)) == "storm" ? "" : reader.GetSchemeName(1); }},
      {"the data set renamed, to a name as long",
       [&] { return w.ds->ChangeName("nur") == 1 ? "" : "ChangeName\n" + EntryLines(*w.ds); }, true,
       [&] { return reader.GetName() == "nur" ? "" : reader.GetName(); }},
      {"a path added",
       [&] { return w.ds->AddPath(dir.Path().c_str()) == 1 ? "" : "AddPath\n" + EntryLines(*w.ds); }, true,
       [&] {
         return reader.GetNumPaths() == 2 ? std::string() : "paths " + std::to_string(reader.GetNumPaths());
       }},
      {"a frame of the scheme the reader follows", [&] { return frameOf(w.s, 1); }, false,
       [&] { return g.NumFrames() == 2 ? ReadTempFrame(g, 1) : "frames " + std::to_string(g.NumFrames()); }},
  };
  std::vector<mefixture::WriterProcess::Step_t> steps;
  for (const auto& r : rows) steps.push_back(r.write);
  steps.push_back([&] {
    const std::string said = w.Call("EndModelling", w.s->EndModelling());
    w.ds.reset();
    return said;
  });
  mefixture::WriterProcess writer(steps);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.change);
    ASSERT_EQ(writer.Step(), "");
    ASSERT_EQ(CountedSync(reader), 1) << EntryLines(reader) << EntryLines(g);
    EXPECT_EQ(opens, r.tablesRead ? 2 : 1);
    EXPECT_EQ(r.seen(), "");
  }
  ASSERT_EQ(writer.Step(), "");
  EXPECT_EQ(writer.Finish(), 0);
  EXPECT_EQ(ReadTempFrame(g, 0), "");
}

} // namespace
