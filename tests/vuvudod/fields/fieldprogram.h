// The steps the program tests of the fields share: the sample data set
// written into the test's folder, vuvuDOD started under the link test driver
// (headless, or with REZA_TEST_X11 set in a real X11 window), its 320 x 240
// window opened and the sample loaded, and a horizontal slice through the
// middle made through the slicer. A test program including this is built
// with VUVUDOD_PROGRAM, LINKDRIVER_PROGRAM and MEDATA_SAMPLE defined.
#pragma once

#include "tests/vuvudod/core/driverchild.h"

#include <cstdlib>
#include <string>

namespace fieldprogram {

// Writes the sample as dir/data/SAMPLE; false when the writer fails.
inline bool WriteSample(const std::string& dir, int size = 8, int frames = 2) {
  const std::string make = "'" MEDATA_SAMPLE "' write '" + dir + "/data/SAMPLE' --size " +
                           std::to_string(size) + " --frames " + std::to_string(frames) + " > /dev/null 2>&1";
  return std::system(make.c_str()) == 0;
}

// The driver's command line for a vuvuDOD in `dir`.
inline std::string DriverCommand(const std::string& dir) {
  const char* x11 = std::getenv("REZA_TEST_X11");
  return drivertest::DriverCommand(LINKDRIVER_PROGRAM, VUVUDOD_PROGRAM, dir, x11 && *x11);
}

// Opens the window and loads the sample: the line announcing its
// "atmosphere" scheme, or "" when that or BACK_LOADED does not come.
inline std::string LoadSample(drivertest::Child& driver, const std::string& dir) {
  driver.Write("wait started\nsend MSG_OPEN_WINDOW i:1 i:0 i:0 i:320 i:240\nsend MSG_LOAD i:2 t:" + dir +
               "/data/SAMPLE.DeDOR i:7\nwait BACK_LOADED 20000\n");
  const std::string scheme = driver.ReadUntil("name=\"atmosphere\"");
  if (scheme.empty() || driver.ReadUntil("< BACK_LOADED").empty()) return "";
  return scheme;
}

// "CLASS GRID" of a scheme line, as the driver's slice command takes them.
inline std::string Ids(const std::string& scheme) {
  return drivertest::Field(scheme, "class_id") + " " + drivertest::Field(scheme, "scheme_id");
}

// An index plane on axis 2 set at the middle, then queued as "Cut" at
// `position` and built: the BACK_OBJECT_ADDED line, or "" when the plane or
// the object is not announced.
inline std::string MakeMiddleSlice(drivertest::Child& driver, const std::string& ids, int position) {
  driver.Write("slice - 5 2 2 0 " + ids + " 60 60 0 0 0\nwait BACK_SLICE_ADDED 20000\n");
  if (driver.ReadUntil("< BACK_SLICE_ADDED").empty()) return "";
  driver.Write("slice Cut 4 2 2 " + std::to_string(position) + " " + ids + " 60 60 0 0 0\nslice - 2 0 0 0 " +
               ids + " 0 0 0 0 0\nwait BACK_OBJECT_ADDED 20000\n");
  return driver.ReadUntil("< BACK_OBJECT_ADDED");
}

// LoadSample, then MakeMiddleSlice at `position`: the slice's
// BACK_OBJECT_ADDED line, or "" when the sample does not load or the slice
// is not announced.
inline std::string LoadSampleWithMiddleSlice(drivertest::Child& driver, const std::string& dir,
                                             int position) {
  const std::string scheme = LoadSample(driver, dir);
  if (scheme.empty()) return "";
  return MakeMiddleSlice(driver, Ids(scheme), position);
}

} // namespace fieldprogram
