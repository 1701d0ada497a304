// A restored backup: the scheme that survives it writes on from the frames
// the backup holds, a reader following the data set in another process reads
// every frame the header counts, and a scheme the backup does not hold
// refuses its calls.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/megrid.h"
#include "mefixture.h"
#include "mewriterprocess.h"

namespace {

using mefixture::EntryLines;
using mefixture::ReadTempFrame;

TEST(MERestoreTest, ASchemeThatSurvivesARestoreWritesOnFromTheBackupsFrames) {
  const struct {
    const char* name;
    bool newFile; // the frames written after the backup open a data file
  } rows[] = {{"frames in one file", false}, {"frames after the backup in a new file", true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    mefixture::TempDir dir;
    mefixture::WriterSide w;
    // The frames each step leaves in the header, and the tag of each.
    const std::vector<std::vector<int>> tags = {{0, 1}, {0, 1, 2, 3}, {0, 1}, {0, 1, 7}};
    auto frames = [&](int expected) {
      return w.s->NumFrames() == expected && w.s->GetLastFrameWritten() == expected - 1
                 ? std::string()
                 : "the writer counts " + std::to_string(w.s->NumFrames()) + " frames, the last written " +
                       std::to_string(w.s->GetLastFrameWritten());
    };
    mefixture::WriterProcess writer({
        [&] {
          w.Watch();
          w.ds = std::make_unique<MEDataSet>(dir.File("run").c_str(), "now", nullptr, 1);
          w.s = mefixture::MakeTempGrid(*w.ds, "a");
          if (!w.s) return "MakeTempGrid\n" + EntryLines(*w.ds);
          // Room for the definitions and two frames a file.
          if (r.newFile)
            w.s->SetMaxFileSize((w.s->CalculateDataSize(1, 100) + w.s->CalculateDataSize(0, 100)) / 1024.0f +
                                0.01f);
          std::string said = w.Append(0, 1);
          if (said.empty() && w.ds->MakeBackup() < 0) said = "MakeBackup\n" + EntryLines(*w.ds);
          return said;
        },
        [&] {
          const std::string said = w.Append(2, 3);
          if (said.empty() && w.s->GetFileOfFrame(2) != (r.newFile ? 1 : 0))
            return std::string("frame 2's file");
          return said;
        },
        [&] {
          if (w.ds->RestoreBackup() < 0) return "RestoreBackup\n" + EntryLines(*w.ds);
          return frames(2);
        },
        [&] {
          std::string said = w.Call("frame", mefixture::WriteTempFrame(*w.s, 2, 7));
          return said.empty() ? frames(3) : said;
        },
        [&] {
          const std::string said = w.Call("EndModelling", w.s->EndModelling());
          w.ds.reset();
          return said;
        },
    });
    ASSERT_EQ(writer.Step(), "");
    MEDataSet ds(dir.File("run.DeDOR").c_str(), 2);
    ASSERT_EQ(ds.Is_Err(), 0) << EntryLines(ds);
    MEGrid g;
    ASSERT_EQ(ds.OpenScheme("a", &g), 1) << EntryLines(g);
    for (std::size_t step = 0; step <= tags.size(); ++step) {
      SCOPED_TRACE("after the writer's step " + std::to_string(step + 1));
      if (step > 0) {
        ASSERT_EQ(writer.Step(), "");
        ASSERT_EQ(ds.Sync(), 1) << EntryLines(ds) << EntryLines(g);
      }
      const std::vector<int>& t = tags[step < tags.size() ? step : tags.size() - 1];
      ASSERT_EQ(g.NumFrames(), static_cast<int>(t.size()));
      for (std::size_t f = 0; f < t.size(); ++f)
        EXPECT_EQ(ReadTempFrame(g, static_cast<int>(f), t[f]), "") << "frame " << f;
    }
    EXPECT_EQ(writer.Finish(), 0);
    // A reader that comes now reads the same, and so do netCDF's own readers.
    MEDataSet after(dir.File("run.DeDOR").c_str(), 2);
    MEGrid h;
    ASSERT_EQ(after.OpenScheme("a", &h), 1) << EntryLines(h);
    ASSERT_EQ(h.NumFrames(), 3);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(ReadTempFrame(h, f, tags.back()[f]), "") << "frame " << f;
    // The header's times, file numbers and file count.
    EXPECT_EQ(mefixture::PythonEval(dir.File("run.DeDOR"),
                                    "[ds.variables['Scheme-0--TimeStamp'][:].tolist(), "
                                    "ds.variables['Scheme-0--FileNo'][:].tolist(), "
                                    "int(ds.variables['Scheme-0'].TotalFiles)]"),
              r.newFile ? "[[0.0, 60.0, 420.0], [0, 0, 1], 2]" : "[[0.0, 60.0, 420.0], [0, 0, 0], 1]");
  }
}

// A reader that followed the writer past its backup by reading frames alone
// takes the frames the restored backup leaves, at its next Sync or at its
// next read of a frame: a frame taken back is refused at once with an entry
// (the read goes on with the last frame there is), its old values and time
// are never read, and nothing waits. The frame written next in its place is
// read as written.
TEST(MERestoreTest, AReaderTakesTheFramesARestoreLeaves) {
  const struct {
    const char* name;
    bool sync; // the reader syncs after the restore, else it only reads
  } rows[] = {{"Sync", true}, {"ReadFrame alone", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    mefixture::TempDir dir;
    mefixture::WriterSide w;
    mefixture::WriterProcess writer({
        [&] {
          w.ds = std::make_unique<MEDataSet>(dir.File("run").c_str(), "now", nullptr, 1);
          w.s = mefixture::MakeTempGrid(*w.ds, "a");
          if (!w.s) return "MakeTempGrid\n" + EntryLines(*w.ds);
          std::string said = w.Append(0, 1);
          if (said.empty() && w.ds->MakeBackup() < 0) said = "MakeBackup\n" + EntryLines(*w.ds);
          return said;
        },
        [&] { return w.Append(2, 3); },
        [&] {
          if (w.ds->RestoreBackup() < 0) return "RestoreBackup\n" + EntryLines(*w.ds);
          return w.s->NumFrames() == 2 ? std::string()
                                       : "the writer counts " + std::to_string(w.s->NumFrames());
        },
        [&] { return w.Call("frame", mefixture::WriteTempFrame(*w.s, 2, 7)); },
    });
    ASSERT_EQ(writer.Step(), "");
    MEDataSet ds(dir.File("run.DeDOR").c_str(), 2);
    ASSERT_EQ(ds.Is_Err(), 0) << EntryLines(ds);
    MEGrid g;
    ASSERT_EQ(ds.OpenScheme("a", &g), 1) << EntryLines(g);
    ASSERT_EQ(writer.Step(), "");
    ASSERT_EQ(ReadTempFrame(g, 3), "");
    ASSERT_EQ(g.NumFrames(), 4);
    ASSERT_EQ(writer.Step(), "");

    mefixture::SleepCounter sleeps;
    if (r.sync) {
      EXPECT_EQ(ds.Sync(), 1) << EntryLines(ds) << EntryLines(g);
      EXPECT_EQ(g.NumFrames(), 2);
    }
    g.KillErr(-9);
    g.ReadFrame(2);
    EXPECT_EQ(EntryLines(g), "\n  Frame: 2 >= TotalFrames: 2");
    EXPECT_EQ(g.GetCurrentReadFrame(), 1);
    EXPECT_EQ(g.NumFrames(), 2);
    std::vector<float> t(100);
    EXPECT_EQ(g.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()), 1) << EntryLines(g);
    EXPECT_EQ(t[99], 1099.0f) << "the values of frame 1";
    g.KillErr(-9);
    EXPECT_EQ(ReadTempFrame(g, 0), "");
    EXPECT_EQ(ReadTempFrame(g, 1), "");
    EXPECT_EQ(sleeps.Count(), 0) << "a read waited for a frame taken back";

    ASSERT_EQ(writer.Step(), "");
    if (r.sync) {
      EXPECT_EQ(ds.Sync(), 1) << EntryLines(ds) << EntryLines(g);
    }
    EXPECT_EQ(ReadTempFrame(g, 2, 7), "");
    EXPECT_EQ(g.NumFrames(), 3);
    EXPECT_EQ(writer.Finish(), 0);
  }
}

// A scheme that a restored backup does not hold is cut off: its reads of
// values and times are refused as its other calls are, not answered from
// the files it had.
TEST(MERestoreTest, ACutOffSchemeRefusesItsReadsOfValuesAndTimes) {
  mefixture::TempDir dir;
  MEDataSet ds(dir.File("run").c_str(), "now", nullptr, 1);
  ASSERT_NE(mefixture::MakeTempGrid(ds, "a"), nullptr) << EntryLines(ds);
  ASSERT_GE(ds.MakeBackup(), 0) << EntryLines(ds);
  MEScheme* b = ds.CreateGrid("b", "b", 10, 10, 1, nullptr, nullptr, nullptr);
  ASSERT_NE(b, nullptr) << EntryLines(ds);
  std::vector<float> v(100, 2.0f);
  ASSERT_EQ(b->SetCoordSystem(1), 1);
  ASSERT_EQ(b->ConfigureLocations(0), 1) << EntryLines(*b);
  for (const char* name : {"temp", "u", "v"}) ASSERT_GE(b->DefineScalar(name, name, "K", nullptr, 1), 0);
  ASSERT_GE(b->DefineVector("wind", "Wind", "u", "v", nullptr), 0) << EntryLines(*b);
  ASSERT_EQ(b->SetXYZLocations(0, -9, 0, -9, 0, 0, v.data(), v.data(), v.data()), 1) << EntryLines(*b);
  ASSERT_EQ(b->StartFrameWrite(-1), 1) << EntryLines(*b);
  for (const char* name : {"temp", "u", "v"})
    ASSERT_EQ(b->WriteScalarArray(name, 0, -9, 0, -9, 0, 0, v.data()), 1) << EntryLines(*b);
  ASSERT_EQ(b->ReSetTimeStamp(0, 60.0), 1) << EntryLines(*b);
  ASSERT_EQ(b->EndCurrentFrame(), 1) << EntryLines(*b);
  ASSERT_EQ(b->ReadFrame(0), 1) << EntryLines(*b);
  ASSERT_GE(ds.RestoreBackup(), 0) << EntryLines(ds);
  ASSERT_TRUE(b->IsCutOff());
  const struct {
    const char* call;
    std::function<int()> run;
  } rows[] = {
      {"ReadFrame", [&] { return b->ReadFrame(0); }},
      {"GetScalar by name", [&] { return b->GetScalar("temp", 0, -9, 0, -9, 0, 0, v.data()); }},
      {"GetScalar by position", [&] { return b->GetScalar(0, 0, -9, 0, -9, 0, 0, v.data()); }},
      {"GetVector", [&] { return b->GetVector(0, 0, -9, 0, -9, 0, 0, v.data()); }},
      {"GetTime", [&] { return static_cast<int>(b->GetTime(0)); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.call);
    b->KillErr(-9);
    EXPECT_EQ(r.run(), -1);
    std::string text;
    int code = 0;
    b->GetErr(text, nullptr, &code);
    EXPECT_EQ(text, "Scheme b is no longer in its data set");
    EXPECT_EQ(code, 6);
  }
}

} // namespace
