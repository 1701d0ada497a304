// vuvuDOD as a real process under riri3Z's end of the link (the link
// driver), headless with the real renderer, on the sample data set: the
// reference lines of a horizontal slice drawn through a z-stretch change and
// explicit levels, with the query reply laid down as a horizontal slice in a
// spherical system asks; and the tower displays of special mode 1 on a copy
// of the sample whose grid is "3d_Atmos" with a "Wind" vector and whose
// stations are "TelTowers" without the tower variables: the wind slice is
// made with its streamlines on and drawn, the stations get nothing and the
// lookup is reported, and the data set stays loaded; and a copy made into a
// tower network, whose stations get their presets and draw in tower mode.
#include "tests/vuvudod/core/driverchild.h"
#include "tests/vuvudod/fields/fieldprogram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using drivertest::Child;
using drivertest::Field;
using drivertest::Has;

std::vector<uint8_t> HexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
  return out;
}

int32_t I32At(const std::vector<uint8_t>& b, std::size_t at) {
  int32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, &b[at], 4);
  return v;
}

std::string TextAt(const std::vector<uint8_t>& b, std::size_t at) {
  std::string s;
  for (std::size_t k = at; k < b.size() && b[k]; ++k) s += static_cast<char>(b[k]);
  return s;
}

// Opens the window, sets special mode 1 and loads the sample (its schemes
// renamed by the test, so no scheme line is waited for).
void LoadInSpecialModeOne(Child& driver, const std::string& dir) {
  driver.Write("wait started\nsend MSG_OPEN_WINDOW i:1 i:0 i:0 i:320 i:240\n"
               "send MSG_CONFIGURE i:0 i:-1 d:0 d:0 d:0 d:0 d:0 d:0 d:1e30 d:-1e30 i:1 i:0\n"
               "send MSG_LOAD i:2 t:" +
               dir + "/data/SAMPLE.DeDOR i:7\nwait BACK_LOADED 20000\n");
}

class RefLinesProgramTest : public ::testing::Test {
protected:
  drivertest::TempTree tree{"vuvureflines"};
  const std::string dir = tree.Dir();
};

TEST_F(RefLinesProgramTest, ReferenceLinesOfAHorizontalSlice) {
  ASSERT_TRUE(fieldprogram::WriteSample(dir));
  Child driver(fieldprogram::DriverCommand(dir));
  const std::string object = fieldprogram::LoadSampleWithMiddleSlice(driver, dir, 1);
  ASSERT_FALSE(object.empty()) << driver.All();
  ASSERT_EQ(Field(object, "object_type"), "4");
  const std::string id = Field(object, "object_id");

  // Automatic levels, then a new z stretch, then explicit levels of x (in
  // degrees) with y left automatic.
  driver.Write("send MSG_ENABLE_OPERATOR i:4 i:" + id +
               " i:10 i:1\nsend MSG_SYNC\nwait BACK_DONE 20000\n"
               "send MSG_Z_STRETCH d:2\nsend MSG_SYNC\nwait BACK_DONE 20000\n"
               "options 4 " +
               id +
               " 10 d:15 d:5 d:1\nsend MSG_SYNC\nwait BACK_DONE 20000\n"
               "send MSG_QUERY i:4 i:" +
               id + " i:10\nwait BACK_QUERY_REPLY 20000\n");
  for (int k = 0; k < 3; ++k) ASSERT_FALSE(driver.ReadUntil("< BACK_DONE").empty()) << driver.All();
  const std::string reply = driver.ReadUntil("< BACK_QUERY_REPLY");
  ASSERT_FALSE(reply.empty()) << driver.All();
  const std::vector<uint8_t> record = HexBytes(Field(reply, "options_hex"));
  // x and y enabled, z not; the texts of the sample's spherical system.
  EXPECT_EQ(I32At(record, 795), 1);
  EXPECT_EQ(I32At(record, 799), 1);
  EXPECT_EQ(I32At(record, 803), 0);
  EXPECT_EQ(TextAt(record, 24), "Degrees Longitude");
  EXPECT_EQ(TextAt(record, 281), "Degrees Latitude");
  EXPECT_EQ(TextAt(record, 538), "Meters");
  float x[3];
  ASSERT_GE(record.size(), 819u);
  std::memcpy(x, &record[807], sizeof x);
  EXPECT_EQ(x[0], 15.0f);
  EXPECT_EQ(x[1], 5.0f);
  EXPECT_EQ(x[2], 1.0f);

  driver.Write("send MSG_QUIT\nexit 10000\n");
  EXPECT_EQ(driver.ReadUntil("exit "), "exit 2") << driver.All();
  EXPECT_FALSE(Has(driver.All(), "Disabling Operator")) << driver.All();
  EXPECT_FALSE(Has(driver.All(), "Unable to do")) << driver.All();
  EXPECT_FALSE(Has(driver.All(), "coordinate system is zero")) << driver.All();
}

TEST_F(RefLinesProgramTest, TowerDisplaysOfSpecialModeOne) {
  ASSERT_TRUE(fieldprogram::WriteSample(dir));
  const std::string script = dir + "/data/edit.py";
  std::ofstream(script) << "import netCDF4\n"
                           "h = netCDF4.Dataset('"
                        << dir
                        << "/data/SAMPLE.DeDOR', 'a')\n"
                           "def rename(i, name):\n"
                           "    h.variables['Scheme-%d' % i].setncattr('SchemeName', name)\n"
                           "    h.variables['SchemeNames'][i] = netCDF4.stringtoarr(name, 65)\n"
                           "rename(0, '3d_Atmos')\nrename(1, 'TelTowers')\nh.close()\n"
                           "g = netCDF4.Dataset('"
                        << dir
                        << "/data/SAMPLE_atmos.1.1', 'a')\ng.renameVariable('ve-wind', 'Wind')\ng.close()\n"
                           "m = netCDF4.Dataset('"
                        << dir
                        << "/data/SAMPLE_atmos.1.MaxMin', 'a')\n"
                           "for end in ('max', 'min'):\n"
                           "    m.renameVariable('ve-wind-' + end, 'Wind-' + end)\n"
                           "    m.renameAttribute('Global-ve-wind-' + end, 'Global-Wind-' + end)\n"
                           "m.close()\n";
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0) << "python3-netcdf4 is needed";

  Child driver(fieldprogram::DriverCommand(dir));
  LoadInSpecialModeOne(driver, dir);
  ASSERT_FALSE(driver.ReadUntil("< BACK_LOADED").empty()) << driver.All();
  driver.Write(
      "send MSG_SYNC\nwait BACK_DONE 20000\nsend MSG_Z_STRETCH d:3\nsend MSG_SYNC\nwait BACK_DONE 20000\n");
  for (int k = 0; k < 2; ++k) ASSERT_FALSE(driver.ReadUntil("< BACK_DONE").empty()) << driver.All();
  driver.Write("send MSG_QUIT\nexit 10000\n");
  EXPECT_EQ(driver.ReadUntil("exit "), "exit 2") << driver.All();

  // The wind slice, announced after the data set's BACK_LOADED, with its
  // streamlines on.
  std::string slice;
  int streamlines = 0, stationStates = 0;
  bool loaded = false, sliceAfterLoaded = false;
  for (const drivertest::Back& b : drivertest::Backs(driver.All())) {
    if (b.type == "BACK_LOADED") loaded = true;
    if (b.type == "BACK_OBJECT_ADDED" &&
        Has(b.fields.count("name") ? b.fields.at("name") : "", "Height = 10m")) {
      slice = b.fields.at("object_id");
      sliceAfterLoaded = loaded;
    }
    if (b.type == "BACK_OPERATOR_STATE" && b.fields.count("operator") && b.fields.at("operator") == "16" &&
        b.fields.at("on") == "1" && b.fields.at("object_id") == slice)
      ++streamlines;
    if (b.type == "BACK_OPERATOR_STATE" && b.fields.count("object_type") && b.fields.at("object_type") == "3")
      ++stationStates;
  }
  EXPECT_FALSE(slice.empty()) << driver.All();
  EXPECT_TRUE(sliceAfterLoaded) << driver.All();
  EXPECT_EQ(streamlines, 1) << driver.All();
  EXPECT_EQ(stationStates, 0) << driver.All();
  EXPECT_TRUE(Has(driver.All(), "Unable to find the Vector Wind")) << driver.All();
  EXPECT_FALSE(Has(driver.All(), "Disabling Operator")) << driver.All();
  EXPECT_FALSE(Has(driver.All(), "Unable to do")) << driver.All();
}

// A tower network (tower_dataset.py on a copy of the sample) in special
// mode 1: the stations' wind symbols and four corner labels are switched on
// with their presets, and the passes with tower mode's heights, highlights,
// names and zoom sizes (near and far) draw without an error.
TEST_F(RefLinesProgramTest, TelTowersInTowerMode) {
  ASSERT_TRUE(fieldprogram::WriteSample(dir, 4, 1));
  ASSERT_EQ(std::system(("/usr/bin/python3 " REZA_TOWER_DATASET_PY " '" + dir + "/data/SAMPLE'").c_str()), 0)
      << "python3-netcdf4 is needed";
  Child driver(fieldprogram::DriverCommand(dir));
  LoadInSpecialModeOne(driver, dir);
  ASSERT_FALSE(driver.ReadUntil("< BACK_LOADED").empty()) << driver.All();
  driver.Write("send MSG_SYNC\nwait BACK_DONE 20000\n"
               "send MSG_TRANSLATE i:0 d:0 i:0 d:0 i:1 d:950\nsend MSG_SYNC\nwait BACK_DONE 20000\n"
               "send MSG_TRANSLATE i:0 d:0 i:0 d:0 i:1 d:-600\nsend MSG_SYNC\nwait BACK_DONE 20000\n");
  for (int k = 0; k < 3; ++k) ASSERT_FALSE(driver.ReadUntil("< BACK_DONE").empty()) << driver.All();
  driver.Write("send MSG_QUIT\nexit 10000\n");
  EXPECT_EQ(driver.ReadUntil("exit "), "exit 2") << driver.All();

  std::vector<std::string> operators;
  for (const drivertest::Back& b : drivertest::Backs(driver.All()))
    if (b.type == "BACK_OPERATOR_STATE" && b.fields.count("object_type") &&
        b.fields.at("object_type") == "3" && b.fields.at("on") == "1")
      operators.push_back(b.fields.at("operator"));
  EXPECT_EQ(operators, (std::vector<std::string>{"0", "4", "5", "6", "7"})) << driver.All();
  EXPECT_FALSE(Has(driver.All(), "Disabling Operator")) << driver.All();
  EXPECT_FALSE(Has(driver.All(), "Unable to do")) << driver.All();
  EXPECT_FALSE(Has(driver.All(), "Unable to find")) << driver.All();
}

} // namespace
