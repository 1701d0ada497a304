// Segment records of the map import and the stream-state values its readers
// report.
//
// A segment is a polyline: its points (first coordinate then second: x, y or
// longitude, latitude in radians) and its attribute pairs (major, minor). A
// new record holds null buffers; copying a record copies the four fields and
// shares the buffers. Every read into a record frees its old buffers and
// gives it new ones, so the record's holder owns the buffers of the last read
// and frees them with Free().
#ifndef MAPIMPORT_MAPSEGMENT_H
#define MAPIMPORT_MAPSEGMENT_H

#include <cstdint>
#include <ios>

template <class T> struct segment_record_t {
  int32_t point_count = 0;
  int32_t attribute_count = 0;
  T* points = nullptr;           // point_count pairs
  int32_t* attributes = nullptr; // attribute_count pairs

  void Free() {
    delete[] points;
    delete[] attributes;
    points = nullptr;
    attributes = nullptr;
  }
};

using segment_record_double_t = segment_record_t<double>;
using segment_record_single_t = segment_record_t<float>;

// The map import's stream state: 0 good; bit 1 bad, bit 2 failed, bit 4 end
// of file. The standard library numbers its flags differently, so they are
// mapped one by one.
inline int32_t MapStreamState(std::ios_base::iostate s) {
  int32_t v = 0;
  if (s & std::ios_base::badbit) v |= 1;
  if (s & std::ios_base::failbit) v |= 2;
  if (s & std::ios_base::eofbit) v |= 4;
  return v;
}

#endif
