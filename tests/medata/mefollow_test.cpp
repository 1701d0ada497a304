// A reader follows a model that is still writing, in another process: frames
// beyond the ones it knows, with or without the data set's Sync, and across
// the writer's renaming of the scheme's files and of the scheme.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

int opens = 0;
int CountedOpen(const char* path, int mode) {
  ++opens;
  return MENcDefault.open(path, mode);
}

// A data set's Sync reads the data-set file's tables again only when the
// file changed since they were read: a file untouched for a while is opened
// once a Sync (the reopening itself), and the changes of a writer, however
// soon after each other, are taken.
TEST(MEFollowTest, SyncReadsTheTablesAgainOnlyOfAChangedFile) {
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
  opens = 0;
  MENc.open = CountedOpen;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.Sync(), 1) << EntryLines(reader);
  MENc.open = MENcDefault.open;
  EXPECT_EQ(opens, 3);
  // The writer's changes, the second soon after the first.
  mefixture::WriterSide w;
  mefixture::WriterProcess writer({
      [&] {
        w.ds = std::make_unique<MEDataSet>(file.c_str(), 1);
        w.s = mefixture::MakeTempGrid(*w.ds, "gust");
        return w.s ? "" : "MakeTempGrid\n" + EntryLines(*w.ds);
      },
      [&] {
        const std::string said = w.Call("ChangeName", w.s->ChangeName("storm"));
        w.ds.reset();
        return said;
      },
  });
  const char* names[] = {"gust", "storm"};
  for (const char* name : names) {
    ASSERT_EQ(writer.Step(), "");
    ASSERT_EQ(reader.Sync(), 1) << EntryLines(reader);
    ASSERT_EQ(reader.GetNumSchemes(), 2);
    EXPECT_STREQ(reader.GetSchemeName(1), name);
  }
  ASSERT_EQ(ReadTempFrame(g, 0), "");
}

} // namespace
