// A scheme's dimension table: the dimensions of its first data file in their
// order (the position is the dimension number) and, per frame, each
// dimension's length and netCDF id in that frame's data file.
#ifndef MEDATA_MEFILEDIMENSIONS_H
#define MEDATA_MEFILEDIMENSIONS_H

#include <memory>
#include <string>
#include <vector>

// One entry of the table: lengths and file ids by dimension number (-1 unknown).
class dimlengths_c {
public:
  int GetLength(int d) const;
  int GetFileDimID(int d) const;
  void Set(int d, int length, int id);
  void Add(int length, int id);
  int Count() const { return static_cast<int>(lengths_.size()); }

private:
  std::vector<int> lengths_;
  std::vector<int> ids_;
};

class MEFileDimensions_c {
public:
  // The new dimension number, or -1.
  int Add(const std::string& name, int length, int ncId);
  // Appends an entry copying the previous one; 1.
  int NewEntry();
  // Loads entry e from an open file; -1 when entry 0 lacks a dimension.
  int LoadEntry(int e, int cdfid);
  int GetLength(int d, int e) const;
  void SetLength(int d, int e, int length);
  int GetFileDimID(int d, int e) const;
  // Makes entries until e exists and stores the counts above 0.
  int SetPointCounts(int e, int nx, int ny, int nz);
  std::string GetName(int d) const;
  int FindName(const std::string& name) const;
  int NumDimensions() const { return static_cast<int>(names_.size()); }
  int NumEntries() const { return static_cast<int>(entries_.size()); }
  void Clear();

  int frameDim = -1;
  int xDim = -1;
  int yDim = -1;
  int zDim = -1;

private:
  std::vector<std::string> names_;
  std::vector<std::unique_ptr<dimlengths_c>> entries_;
};

#endif
