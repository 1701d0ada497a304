/*
 * Keeps dimension names in one vector and, per entry, a dimlengths_c of parallel length and
 * netCDF-id vectors indexed by dimension number. Add registers a name and fills entry 0. NewEntry
 * appends a copy of the last entry, and LoadEntry refreshes an entry from an open file.
 * SetPointCounts writes the x, y and z counts into an entry. Lookups outside the tables return -1
 * or an empty name rather than throwing.
 */
#include "medata/mefiledimensions.h"

#include "medata/menetcdf.h"

int dimlengths_c::GetLength(int d) const {
  return (d >= 0 && d < Count()) ? lengths_[static_cast<std::size_t>(d)] : -1;
}

int dimlengths_c::GetFileDimID(int d) const {
  return (d >= 0 && d < Count()) ? ids_[static_cast<std::size_t>(d)] : -1;
}

void dimlengths_c::Set(int d, int length, int id) {
  if (d < 0) return;
  while (Count() <= d) Add(-1, -1);
  lengths_[static_cast<std::size_t>(d)] = length;
  ids_[static_cast<std::size_t>(d)] = id;
}

void dimlengths_c::Add(int length, int id) {
  // The two tables grow together or not at all.
  lengths_.push_back(length);
  try {
    ids_.push_back(id);
  } catch (...) {
    // The length is removed again so that both vectors keep the same count when the id cannot be
    // stored.
    lengths_.pop_back();
    throw;
  }
}

int MEFileDimensions_c::Add(const std::string& name, int length, int ncId) {
  if (entries_.empty()) entries_.push_back(std::make_unique<dimlengths_c>());
  // The entry first: a name is only added with its length.
  const int d = static_cast<int>(names_.size());
  // Only entry 0 receives the new dimension. Entries already made return -1 for it.
  entries_[0]->Set(d, length, ncId);
  names_.push_back(name);
  return d;
}

int MEFileDimensions_c::NewEntry() {
  auto entry = std::make_unique<dimlengths_c>();
  if (!entries_.empty()) {
    const dimlengths_c& previous = *entries_.back();
    // The new entry starts with every length and id of the previous one.
    for (int d = 0; d < previous.Count(); ++d) entry->Add(previous.GetLength(d), previous.GetFileDimID(d));
  }
  entries_.push_back(std::move(entry));
  return 1;
}

int MEFileDimensions_c::LoadEntry(int e, int cdfid) {
  if (e < 0) return -1;
  while (NumEntries() <= e) NewEntry();
  dimlengths_c& entry = *entries_[static_cast<std::size_t>(e)];
  int result = 1;
  for (int d = 0; d < NumDimensions(); ++d) {
    // Entry 0 is reset to unknown, so a dimension missing from the file reads -1 afterwards.
    if (e == 0) entry.Set(d, -1, -1);
    const int id = MEDimensionID(cdfid, names_[static_cast<std::size_t>(d)].c_str());
    long length = 0;
    if (id >= 0 && MEDimensionInq(cdfid, id, nullptr, &length) >= 0) {
      entry.Set(d, static_cast<int>(length), id);
    } else if (e == 0) {
      result = -1;
    } else {
      // A later file without this dimension keeps the previous length.
      entry.Set(d, entries_[static_cast<std::size_t>(e) - 1]->GetLength(d), -1);
    }
  }
  return result;
}

int MEFileDimensions_c::GetLength(int d, int e) const {
  if (e < 0 || e >= NumEntries()) return -1;
  return entries_[static_cast<std::size_t>(e)]->GetLength(d);
}

void MEFileDimensions_c::SetLength(int d, int e, int length) {
  if (e < 0 || e >= NumEntries()) return;
  dimlengths_c& entry = *entries_[static_cast<std::size_t>(e)];
  // Only the length changes; the entry's file id for d is kept.
  entry.Set(d, length, entry.GetFileDimID(d));
}

int MEFileDimensions_c::GetFileDimID(int d, int e) const {
  if (e < 0 || e >= NumEntries()) return -1;
  return entries_[static_cast<std::size_t>(e)]->GetFileDimID(d);
}

int MEFileDimensions_c::SetPointCounts(int e, int nx, int ny, int nz) {
  if (e < 0) return -1;
  while (NumEntries() <= e) NewEntry();
  const int counts[3] = {nx, ny, nz};
  const int dims[3] = {xDim, yDim, zDim};
  for (int axis = 0; axis < 3; ++axis) {
    // For example, with xDim 2, nx 100 and a stored 80, the length becomes 100. A count of 0 or an
    // axis dimension of -1 leaves that axis unchanged.
    if (dims[axis] >= 0 && counts[axis] > 0 && counts[axis] != GetLength(dims[axis], e))
      SetLength(dims[axis], e, counts[axis]);
  }
  return 1;
}

std::string MEFileDimensions_c::GetName(int d) const {
  return (d >= 0 && d < NumDimensions()) ? names_[static_cast<std::size_t>(d)] : std::string();
}

int MEFileDimensions_c::FindName(const std::string& name) const {
  // With duplicate names, the lowest dimension number is returned.
  for (int d = 0; d < NumDimensions(); ++d)
    if (names_[static_cast<std::size_t>(d)] == name) return d;
  return -1;
}

void MEFileDimensions_c::Clear() {
  names_.clear();
  entries_.clear();
  // The axis and frame dimension numbers are reset along with the tables.
  frameDim = xDim = yDim = zDim = -1;
}
