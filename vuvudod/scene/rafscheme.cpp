/*
 * Builds gridded and particle schemes out of an open RAFFile. RAFGrid::Build reads the grid's
 * definition record and converts its points with a coordinate system chosen by an optional
 * #GRIDMODE record. It then adds scalars and vectors from later table entries and hands itself to
 * its data class. Field values are read per scalar and frame on request into data spaces that stay
 * cached until deleted. RAFParticle reads 20-byte particle records per frame time, takes its
 * coordinate system from the particles at the end and start times, and serves locations, ids and
 * source ids from spaces keyed by frame time and part. Each Get needs its matching Release to
 * unlock the space; the destructors delete the spaces.
 */
#include "vuvudod/scene/rafscheme.h"

#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/frame.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/raffile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <sstream>

namespace {

// This tag is passed with every data-space allocation and lock in this file.
constexpr int32_t kRAFTag = 6;
// The grid counts ny, nx and nz sit at offsets 4, 8 and 12, and the points follow at this offset.
constexpr int32_t kGridDefinitionHeader = 16;
// A mode record holds an int code at offset 0, then two doubles at 4 and 12.
constexpr int32_t kModeRecordSize = 28;
// Each vector definition has its name (48 characters) at 0, then the x, y and z component names
// (64 characters each) at 48, 112 and 176.
constexpr int32_t kVectorDefinitionSize = 256;
// A particle record holds three float coordinates at 0, an int id at 12 and an int16 source at 16.
constexpr int32_t kParticleSize = 20;

int32_t GetInt(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// Blank- (and newline-) separated tokens of an entry text; with `hyphens`
// hyphens separate as well.
std::vector<std::string> Tokens(std::string text, bool hyphens) {
  // Example: "TEMP G1 air-temp" gives TEMP, G1, air, temp with hyphens, and three tokens without.
  for (char& c : text)
    if (c == '\n' || (hyphens && c == '-')) c = ' ';
  std::istringstream in(text);
  std::vector<std::string> out;
  std::string word;
  while (in >> word) out.push_back(word);
  return out;
}

// The rest of the text after its first `count` tokens, without leading blanks.
std::string RestAfter(const std::string& text, int count) {
  // Example: "TEMP G1 K air temperature" with count 3 gives "air temperature"; fewer tokens than
  // count, or nothing after them, gives empty text.
  size_t at = 0;
  for (int n = 0; n < count; ++n) {
    at = text.find_first_not_of(" \n", at);
    if (at == std::string::npos) return std::string();
    at = text.find_first_of(" \n", at);
    if (at == std::string::npos) return std::string();
  }
  at = text.find_first_not_of(" \n", at);
  return at == std::string::npos ? std::string() : text.substr(at);
}

// Extents of points, each axis widened by 0.3 of its range on both sides.
void WidenedExtents(const float* xyz, size_t count, float max[3], float min[3]) {
  for (int a = 0; a < 3; ++a) {
    max[a] = -FLT_MAX;
    min[a] = FLT_MAX;
  }
  for (size_t n = 0; n < count; ++n)
    for (int a = 0; a < 3; ++a) {
      max[a] = std::max(max[a], xyz[3 * n + a]);
      min[a] = std::min(min[a], xyz[3 * n + a]);
    }
  // Example: x from 10 to 20 widens to 7 to 23; a zero range leaves the axis unchanged. The grid
  // checks its counts are positive and the particle constructor skips empty sets, so callers here
  // always pass points.
  for (int a = 0; a < 3; ++a) {
    const float range = max[a] - min[a];
    max[a] = static_cast<float>(max[a] + 0.3f * range);
    min[a] = static_cast<float>(min[a] - 0.3f * range);
  }
}

// A finished answer into its space: allocated, filled, committed and held
// until its Release; a pending space is discarded if anything fails first.
void* Store(int32_t& space, const void* data, size_t bytes) {
  DataSpaceFill fill(space);
  // At least one byte is allocated, so an empty answer still gets a block and a non-null locked
  // pointer.
  void* block = fill.AllocBlock(kRAFTag, DataSpaceFreeBlock, bytes == 0 ? 1 : bytes);
  if (bytes) std::memcpy(block, data, bytes);
  fill.Commit();
  DataSpaceSetPriority(space, 1);
  // The returned block stays locked at priority 1 until the caller's Release unlocks it.
  return DataSpaceLock(kRAFTag, space);
}

} // namespace

std::unique_ptr<CoordinateSystem> RAFMakeCoordinateSystem(int32_t code, const double mode[2],
                                                          const float max[3], const float min[3]) {
  // Codes 0, 1 and 3 take the y extents before x, while code 4 takes x first; only 1 and 3 use the
  // mode doubles. Any other code gives null, which both callers turn into an error.
  switch (code) {
  case 0:
    return std::make_unique<SphericalCoordinateSystem>(max[1], min[1], max[0], min[0], max[2], min[2]);
  case 1:
    return std::make_unique<GlobalSphericalCoordinateSystem>(max[1], min[1], max[0], min[0], max[2], min[2],
                                                             mode[0], mode[1], 0.0);
  case 3:
    return std::make_unique<RegisteredCartesianCoordinateSystem>(max[1], min[1], max[0], min[0], max[2],
                                                                 min[2], mode[0], mode[1], 0.0);
  case 4:
    return std::make_unique<CartesianCoordinateSystem>(max[0], min[0], max[1], min[1], max[2], min[2]);
  default:
    return nullptr;
  }
}

// --- Grid ----------------------------------------------------------------------

namespace {

std::string GridNameOf(const RAFFile& file, int32_t tocIndex) {
  // Example: "GRID G1 cls" gives "G1"; fewer than two tokens gives empty text.
  const std::vector<std::string> t = Tokens(file.EntryText(tocIndex), false);
  return t.size() > 1 ? t[1] : std::string();
}

// The class of the entry's data-class name (third token, hyphens
// separating too); null when the file has none.
DataClass* ClassOf(const RAFFile& file, int32_t tocIndex) {
  const std::vector<std::string> t = Tokens(file.EntryText(tocIndex), true);
  const std::string name = t.size() > 2 ? t[2] : "";
  for (DataClass* c : file.Classes()) {
    const twString text = c->GetName();
    if (name == static_cast<const char*>(text)) return c;
  }
  return nullptr;
}

} // namespace

// The class found by ClassOf may be null; Build checks it before using it.
RAFGrid::RAFGrid(RAFFile& file, int32_t tocIndex)
    : DataGrid(GridNameOf(file, tocIndex).c_str(), &file, ClassOf(file, tocIndex)), file_(file),
      tocIndex_(tocIndex) {
  const RAFFileDesc_c* desc = file.GetDescription();
  // The scratch buffer is sized to the file's largest record, so most reads need no growth.
  scratch_.resize(desc && desc->largestRecord > 0 ? static_cast<size_t>(desc->largestRecord) : 0);
  try {
    Build();
  } catch (AppError_c& e) {
    e.Report();
    // Build's own error is reported first, then replaced by code 40 naming this grid, which
    // BuildGrids catches.
    throw RAFError_c(__LINE__, 40, NameText());
  }
}

RAFGrid::~RAFGrid() {
  for (auto& f : fields_)
    if (f.second != 0) DataSpaceDeleteActive(f.second);
  for (auto& m : maxMin_)
    if (m.second.first != 0) DataSpaceDeleteActive(m.second.first);
}

int32_t RAFGrid::ReadRecord(int32_t mode, int32_t* index, const char* name, int32_t time, int32_t size) {
  if (size < 0) size = 0;
  if (scratch_.size() < static_cast<size_t>(size)) scratch_.resize(static_cast<size_t>(size));
  int32_t got = size;
  int32_t t = time;
  // got carries the buffer size in and the record size out.
  const int32_t read = RAFRead(file_.GetHandle(), mode, index, name, scratch_.data(), &got, &t);
  if (read < 0) throw RAFError_c(__LINE__, 21, file_.Path().c_str(), RAFErrorText(read));
  // The clamp means callers never copy more than size bytes, even when the table reports a larger
  // record.
  if (got < 0 || got > size) got = size; // never more than the buffer holds
  // The buffer shrinks to the record when it is more than 1024 bytes larger.
  if (scratch_.size() > static_cast<size_t>(got) + 1024) scratch_.resize(static_cast<size_t>(got));
  return got;
}

void RAFGrid::Build() {
  const std::string path = file_.Path();
  const std::string entry = file_.EntryText(tocIndex_);
  const RAFFileDesc_c* desc = file_.GetDescription();
  // The definition is read at the record length its table entry gives.
  const int32_t length = desc->toc[tocIndex_].recordLength;
  // The grid definition.
  int32_t index = tocIndex_;
  const int32_t got = ReadRecord(kRAFReadOnce, &index, entry.c_str(), -1, length);
  if (got < kGridDefinitionHeader) throw RAFError_c(__LINE__, 21, path.c_str(), "grid definition too short");
  // Data class.
  DataClass* dataClass = GetDataClass();
  if (!dataClass) {
    const std::vector<std::string> words = Tokens(entry, true);
    throw RAFError_c(__LINE__, 37, words.size() > 2 ? words[2].c_str() : "", NameText());
  }
  // Geometry: the counts must fit the record that carries the points.
  ny_ = GetInt(scratch_.data() + 4);
  nx_ = GetInt(scratch_.data() + 8);
  nz_ = GetInt(scratch_.data() + 12);
  if (nx_ <= 0 || ny_ <= 0 || nz_ <= 0)
    throw RAFError_c(__LINE__, 21, path.c_str(), "grid definition does not hold its points");
  CheckGridPoints(static_cast<const char*>(GetName()), nx_, ny_, nz_);
  const int64_t points = static_cast<int64_t>(nx_) * ny_ * nz_;
  // Example: nx 2, ny 3, nz 4 is 24 points of 12 bytes, so got must be at least 16 + 288 = 304.
  // The product is 64-bit so large counts cannot wrap.
  if (points * 12 > static_cast<int64_t>(got) - kGridDefinitionHeader)
    throw RAFError_c(__LINE__, 21, path.c_str(), "grid definition does not hold its points");
  std::vector<float> xyz(static_cast<size_t>(points) * 3);
  std::memcpy(xyz.data(), scratch_.data() + kGridDefinitionHeader, xyz.size() * sizeof(float));
  // Coordinate system.
  int32_t code = 0;
  double mode[2] = {0, 0};
  {
    // When "#GRIDMODE <grid>" is missing or shorter than 28 bytes, code stays 0 and the mode stays
    // zero, which selects the spherical system.
    const std::string name = "#GRIDMODE " + TextOf(GetName());
    int32_t modeIndex = -1;
    uint8_t record[kModeRecordSize] = {};
    int32_t size = kModeRecordSize, time = -1;
    if (RAFRead(file_.GetHandle(), kRAFReadOnce, &modeIndex, name.c_str(), record, &size, &time) >= 0 &&
        size >= kModeRecordSize) {
      code = GetInt(record);
      std::memcpy(&mode[0], record + 4, 8);
      std::memcpy(&mode[1], record + 12, 8);
    }
  }
  float max[3], min[3];
  // The extents are taken in the file's coordinates and widened by 0.3 of each range before the
  // system is built from them.
  WidenedExtents(xyz.data(), static_cast<size_t>(points), max, min);
  std::unique_ptr<CoordinateSystem> cs = RAFMakeCoordinateSystem(code, mode, max, min);
  if (!cs) throw RAFError_c(__LINE__, 39, NameText());
  // Points in the cube, stored at j + ny (i + nx k).
  points_ = std::make_unique<DataContainXD_c<Point3f>>(3, nx_, ny_, nz_);
  Point3f* out = points_->GetData();
  for (int64_t n = 0; n < points; ++n) {
    float p[3];
    cs->ToNormalizedF(xyz[3 * n], xyz[3 * n + 1], xyz[3 * n + 2], p[0], p[1], p[2]);
    out[n] = Point3f(p[0], p[1], p[2]);
  }
  SetCoordinateSystem(std::move(cs));
  // extents_ holds normalized extents, maximum in even slots and minimum in odd, in x, y, z order;
  // GetExtents reads them back.
  for (int a = 0; a < 3; ++a) {
    extents_[2 * a] = -FLT_MAX;
    extents_[2 * a + 1] = FLT_MAX;
  }
  for (int64_t n = 0; n < points; ++n) {
    const float v[3] = {out[n].x, out[n].y, out[n].z};
    for (int a = 0; a < 3; ++a) {
      extents_[2 * a] = std::max(extents_[2 * a], v[a]);
      extents_[2 * a + 1] = std::min(extents_[2 * a + 1], v[a]);
    }
  }
  const double highest[3] = {extents_[0], extents_[2], extents_[4]};
  const double lowest[3] = {extents_[1], extents_[3], extents_[5]};
  meanSpacing_ = MeanSpacingOver(highest, lowest, nx_, ny_, nz_);
  // All grids and particles of the file share this frame list.
  SetFrames(file_.Frames());
  AnnounceScheme(*this, kLinkGrid);

  // Scalars: the entries after the last GRID entry naming this grid.
  const std::string grid = TextOf(GetName());
  // Scalar entries are searched only after the file's last GRID entry, so no GRID entry is taken
  // as a scalar.
  int32_t lastGrid = -1;
  for (int32_t at = RAFFindTocEntry(desc, "GRID", 0); at >= 0; at = RAFFindTocEntry(desc, "GRID", at + 1))
    lastGrid = at;
  const int32_t ownerId = file_.GetId();
  for (int32_t at = lastGrid + 1; at < desc->tocCount; ++at) {
    const std::string text = file_.EntryText(at);
    const std::vector<std::string> t = Tokens(text, false);
    // Entries whose second token names this grid become scalars, except VECT entries: the third
    // token is the units, the text after three tokens is the comment, and the record name is e.g.
    // "TEMP G1 " with a trailing blank.
    if (t.size() < 2 || t[1] != grid || t[0] == "VECT") continue;
    const std::string units = t.size() > 2 ? t[2] : "";
    AddScalar(new RAFScalar(ownerId, t[0].c_str(), units.c_str(), RestAfter(text, 3).c_str(),
                            t[0] + " " + grid + " ", at));
  }
  // Vectors from the VECT entries of this grid.
  for (int32_t at = RAFFindTocEntry(desc, "VECT", 0); at >= 0; at = RAFFindTocEntry(desc, "VECT", at + 1)) {
    const std::string text = file_.EntryText(at);
    const std::vector<std::string> t = Tokens(text, false);
    if (t.size() < 2 || t[1] != grid) continue;
    int32_t vectIndex = at;
    const int32_t size = ReadRecord(kRAFReadOnce, &vectIndex, text.c_str(), -1, desc->toc[at].recordLength);
    // Only whole definitions count: a 600-byte record gives two, and its last 88 bytes are
    // skipped.
    for (int32_t d = 0; d + kVectorDefinitionSize <= size; d += kVectorDefinitionSize) {
      const char* def = reinterpret_cast<const char*>(scratch_.data() + d);
      auto field = [def](int at, int width) { return std::string(def + at, strnlen(def + at, width)); };
      const std::string name = field(0, 48), x = field(48, 64), y = field(112, 64), z = field(176, 64);
      // A first component that is no scalar of the grid leaves the texts
      // empty: the vector fails only when its values are asked for.
      std::string units, comment;
      for (int s = 0; s < NumScalars(); ++s) {
        if (TextOf(GetScalar(s)->GetName()) != x) continue;
        units = TextOf(GetScalar(s)->GetUnits());
        comment = TextOf(GetScalar(s)->GetComment());
        break;
      }
      AddVector(new RAFVector(ownerId, name.c_str(), x.c_str(), y.c_str(), z.c_str(), units.c_str(),
                              comment.c_str()));
    }
  }
  for (int s = 0; s < NumScalars(); ++s) {
    const twString name = GetScalar(s)->GetName();
    const std::string n = TextOf(name);
    // Scalars whose names start with MAX or MIN stay in the grid but are not announced.
    if (n.rfind("MAX", 0) != 0 && n.rfind("MIN", 0) != 0) AnnounceScalar(*GetScalar(s), GetId());
  }
  for (int v = 0; v < NumVectors(); ++v) AnnounceVector(*GetVector(v), GetId());
  // Built: the class takes it.
  dataClass->AddScheme(dataClass->grids, this);
  built_ = true;
}

int32_t RAFGrid::Index(int32_t, int32_t i, int32_t j, int32_t k) {
  // With no points every index is 0.
  return points_ ? points_->Index(i, j, k) : 0;
}

RAFScalar& RAFGrid::Scalar(int32_t scalar) const {
  return static_cast<RAFScalar&>(*DataScheme::GetScalar(scalar));
}

void RAFGrid::GetExtents(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax, float& zmin) {
  // Asking before Build has finished throws code 42.
  if (!built_) throw RAFError_c(__LINE__, 42);
  xmax = extents_[0];
  xmin = extents_[1];
  ymax = extents_[2];
  ymin = extents_[3];
  zmax = extents_[4];
  zmin = extents_[5];
}

DataContainXD_c<Point3f>* RAFGrid::GetLocations(int32_t, int32_t) { return points_.get(); }
void RAFGrid::ReleaseLocations(int32_t, int32_t) {}

// A valid space gives the cached field; otherwise the full nx*ny*nz floats are read, once when
// time is negative and at that time otherwise, and a shorter record throws.
DataContainXD_c<float>* RAFGrid::Field(int32_t& space, const std::string& record, int32_t time, int32_t) {
  const size_t count = static_cast<size_t>(nx_) * ny_ * nz_;
  DataContainXD_c<float>* held = nullptr;
  {
    DataSpaceHandle<DataContainXD_c<float>> handle(space, kRAFTag);
    if (handle.IsValid()) {
      held = handle.Get();
    } else {
      int32_t index = -1;
      const int32_t got = ReadRecord(time < 0 ? kRAFReadOnce : kRAFReadAtTime, &index, record.c_str(), time,
                                     static_cast<int32_t>(count * sizeof(float)));
      if (static_cast<size_t>(got) < count * sizeof(float))
        throw RAFError_c(__LINE__, 21, file_.Path().c_str(), "record shorter than its field");
      auto values = std::make_unique<DataContainXD_c<float>>(3, nx_, ny_, nz_);
      std::memcpy(values->GetData(), scratch_.data(), count * sizeof(float));
      held = handle.Set(values.release());
      handle.Commit();
      handle.SetPriority(1);
    }
  }
  // Every call locks, cached or not, so each call needs its own release.
  if (held && space != 0) DataSpaceLock(kRAFTag, space);
  return held;
}

DataContainXD_c<float>* RAFGrid::GetScalar(int32_t scalar, int32_t frame) {
  const int32_t time = file_.FrameTimeOf(frame);
  // The key is the frame time's id from the shared list, falling back to the frame index when
  // there is no list.
  const int32_t key = GetFrames() ? GetFrames()->FrameTime(frame).GetId() : frame;
  // operator[] creates a zero space on first use, meaning nothing is held yet.
  int32_t& space = fields_[{scalar, key}];
  return Field(space, Scalar(scalar).GetRecord(), time, Scalar(scalar).GetTocIndex());
}

void RAFGrid::ReleaseScalar(int32_t scalar, int32_t frame) {
  const int32_t key = GetFrames() ? GetFrames()->FrameTime(frame).GetId() : frame;
  auto it = fields_.find({scalar, key});
  if (it != fields_.end() && it->second != 0) DataSpaceUnlock(it->second);
}

void RAFGrid::GetScalarMaxMin(int32_t scalar, DataContainXD_c<float>*& max, DataContainXD_c<float>*& min) {
  const std::string name = TextOf(DataScheme::GetScalar(scalar)->GetName());
  const std::string grid = TextOf(GetName());
  DataContainXD_c<float>** out[2] = {&max, &min};
  for (int part = 0; part < 2; ++part) {
    auto& cell = maxMin_[{scalar, part}];
    // A cell filled under an older update word is deleted and read again.
    if (cell.first != 0 && cell.second != file_.GetUpdateWord()) {
      DataSpaceDeleteActive(cell.first);
      cell.first = 0;
    }
    *out[part] =
        Field(cell.first, (part == 0 ? "MAX " : "MIN ") + name + " " + grid, file_.FrameTimeOf(0), -1);
    cell.second = file_.GetUpdateWord();
  }
}

void RAFGrid::ReleaseScalarMaxMin(int32_t scalar) {
  for (int part = 0; part < 2; ++part) {
    auto it = maxMin_.find({scalar, part});
    if (it != maxMin_.end() && it->second.first != 0) DataSpaceUnlock(it->second.first);
  }
}

void RAFGrid::GetScalarGlobalMaxMin(int32_t scalar, float& max, float& min) {
  // These come from the scalar's table entry, without reading a record.
  const RAFTocEntry_c& e = file_.GetDescription()->toc[Scalar(scalar).GetTocIndex()];
  max = e.maximum;
  min = e.minimum;
}

DataContainXD_c<float>* RAFGrid::VectorField(int32_t vector, int part) {
  const DataVector& v = *GetVector(vector);
  const twString names[3] = {v.GetXComponent(), v.GetYComponent(), v.GetZComponent()};
  // Vector cells use keys -1 - vector, so vector 0 takes -1 and never meets a scalar's key, which
  // is 0 or more.
  auto& cell = maxMin_[{-1 - vector, part}];
  if (cell.first != 0 && cell.second != file_.GetUpdateWord()) {
    DataSpaceDeleteActive(cell.first);
    cell.first = 0;
  }
  DataContainXD_c<float>* held = nullptr;
  {
    DataSpaceHandle<DataContainXD_c<float>> handle(cell.first, kRAFTag);
    if (handle.IsValid()) {
      held = handle.Get();
    } else {
      const size_t count = static_cast<size_t>(nx_) * ny_ * nz_;
      std::vector<double> sum(count, 0.0);
      for (const twString& component : names) {
        const int32_t s = FindScalar(component);
        DataContainXD_c<float>*max = nullptr, *min = nullptr;
        GetScalarMaxMin(s, max, min);
        const float* f = (part == 0 ? max : min)->GetData();
        // Per point, this is the square root of the summed squares of the three components'
        // maximum fields (part 0) or minimum fields (part 1); e.g. 3, 4, 0 gives 5.
        for (size_t n = 0; n < count; ++n) sum[n] += static_cast<double>(f[n]) * f[n];
        // Each component is released right after it is summed; only the combined field stays
        // locked.
        ReleaseScalarMaxMin(s);
      }
      auto values = std::make_unique<DataContainXD_c<float>>(3, nx_, ny_, nz_);
      for (size_t n = 0; n < count; ++n) values->GetData()[n] = static_cast<float>(std::sqrt(sum[n]));
      held = handle.Set(values.release());
      handle.Commit();
      handle.SetPriority(1);
    }
  }
  cell.second = file_.GetUpdateWord();
  if (held) DataSpaceLock(kRAFTag, cell.first);
  return held;
}

void RAFGrid::GetVectorMaxMin(int32_t vector, DataContainXD_c<float>*& max, DataContainXD_c<float>*& min) {
  max = VectorField(vector, 0);
  min = VectorField(vector, 1);
}

void RAFGrid::ReleaseVectorMaxMin(int32_t vector) {
  for (int part = 0; part < 2; ++part) {
    auto it = maxMin_.find({-1 - vector, part});
    if (it != maxMin_.end() && it->second.first != 0) DataSpaceUnlock(it->second.first);
  }
}

void RAFGrid::GetVectorGlobalMaxMin(int32_t vector, float& max, float& min) {
  const DataVector& v = *GetVector(vector);
  // The same combination applied to each component's table maximum and minimum, e.g. 3, 4, 0 gives
  // 5.
  double smax = 0, smin = 0;
  for (const twString& component : {v.GetXComponent(), v.GetYComponent(), v.GetZComponent()}) {
    float cmax = 0, cmin = 0;
    GetScalarGlobalMaxMin(FindScalar(component), cmax, cmin);
    smax += static_cast<double>(cmax) * cmax;
    smin += static_cast<double>(cmin) * cmin;
  }
  max = static_cast<float>(std::sqrt(smax));
  min = static_cast<float>(std::sqrt(smin));
}

// --- Particles -------------------------------------------------------------------

RAFParticle::RAFParticle(RAFFile& file, DataClass& dataClass)
    : DataParticle(static_cast<const char*>(dataClass.GetName()), &file, &dataClass), file_(file) {
  AnnounceScheme(*this, kLinkParticle);
  SetFrames(file_.Frames());
  // Coordinate system.
  double mode[2] = {0, 0};
  {
    int32_t index = -1;
    uint8_t record[kModeRecordSize] = {};
    int32_t size = kModeRecordSize, time = -1;
    // code_ is taken when at least 4 bytes arrive; the mode doubles only with the full 28 bytes.
    if (RAFRead(file_.GetHandle(), kRAFReadOnce, &index, "#LPDMMODE", record, &size, &time) >= 0 &&
        size >= 4) {
      code_ = GetInt(record);
      if (size >= kModeRecordSize) {
        std::memcpy(&mode[0], record + 4, 8);
        std::memcpy(&mode[1], record + 12, 8);
      }
    }
  }
  float max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX}, min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  // The particles at the end and start times are each widened and then merged, so the system
  // covers both.
  for (int32_t time : {file_.GetEndTime(), file_.GetStartTime()}) {
    const std::vector<uint8_t> records = ReadParticles(time, true);
    std::vector<float> xyz;
    for (size_t p = 0; p * kParticleSize < records.size(); ++p) {
      float v[3];
      std::memcpy(v, records.data() + p * kParticleSize, sizeof v);
      xyz.insert(xyz.end(), v, v + 3);
    }
    if (xyz.empty()) continue;
    float tmax[3], tmin[3];
    WidenedExtents(xyz.data(), xyz.size() / 3, tmax, tmin);
    for (int a = 0; a < 3; ++a) {
      max[a] = std::max(max[a], tmax[a]);
      min[a] = std::min(min[a], tmin[a]);
    }
  }
  std::unique_ptr<CoordinateSystem> cs = RAFMakeCoordinateSystem(code_, mode, max, min);
  if (!cs) {
    // An unknown code throws alert 16 carrying that code.
    AppAlertError_c unknown("rafio", __LINE__, 10, 16);
    unknown.SetMsg(MsgStr(AppCatalogue(), 16, code_));
    throw unknown;
  }
  SetCoordinateSystem(std::move(cs));
  // Built: the class takes it.
  dataClass.AddScheme(dataClass.particles, this);
}

RAFParticle::~RAFParticle() {
  for (auto& s : spaces_)
    if (s.second != 0) DataSpaceDeleteActive(s.second);
}

std::vector<uint8_t> RAFParticle::ReadParticles(int32_t time, bool forExtents) {
  const std::string path = file_.Path();
  int32_t index = -1, size = 0, t = time;
  // A size query with a null buffer returns the byte size of the LPDM record at that time.
  const int32_t sized = RAFRead(file_.GetHandle(), kRAFSizeAtTime, &index, "LPDM", nullptr, &size, &t);
  if (sized < 0) throw RAFError_c(__LINE__, 85, path.c_str(), RAFErrorText(sized));
  // The size must be whole particles: 100 bytes is 5, and 90 throws code 86.
  if (size < 0 || size % kParticleSize != 0) throw RAFError_c(__LINE__, 86);
  std::vector<uint8_t> records;
  try {
    records.resize(static_cast<size_t>(size));
  } catch (std::bad_alloc&) {
    throw RAFError_c(__LINE__, 77, path.c_str());
  }
  int32_t got = size;
  t = time;
  const int32_t read = RAFRead(file_.GetHandle(), kRAFReadAtTime, &index, "LPDM", records.data(), &got, &t);
  if (read < 0) throw RAFError_c(__LINE__, forExtents ? 83 : 84, path.c_str(), RAFErrorText(read));
  // The read must return exactly the size the query announced.
  if (got != size) throw RAFError_c(__LINE__, 86);
  return records;
}

void* RAFParticle::Get(int32_t frame, Part part) {
  const int32_t key = GetFrames() ? GetFrames()->FrameTime(frame).GetId() : frame;
  // A cached space is reused only if its lock succeeds; otherwise the frame is read again and
  // Store refills the same space.
  int32_t& space = spaces_[{key, part}];
  if (space != 0) {
    if (void* held = DataSpaceLock(kRAFTag, space)) return held;
  }
  const std::vector<uint8_t> records = ReadParticles(file_.FrameTimeOf(frame), false);
  const size_t n = records.size() / kParticleSize;
  // The count stored here lets GetNumPoints skip its size query.
  counts_[key] = static_cast<int32_t>(n);
  std::vector<uint8_t> out;
  switch (part) {
  case kLocations: {
    std::vector<float> xyz(3 * n);
    for (size_t p = 0; p < n; ++p) {
      float v[3];
      std::memcpy(v, records.data() + p * kParticleSize, sizeof v);
      // Locations are stored in normalized coordinates, 12 bytes per particle.
      GetCoordinateSystem()->ToNormalizedF(v[0], v[1], v[2], xyz[3 * p], xyz[3 * p + 1], xyz[3 * p + 2]);
    }
    out.resize(xyz.size() * sizeof(float));
    std::memcpy(out.data(), xyz.data(), out.size());
    break;
  }
  case kIds:
    out.resize(n * 4);
    for (size_t p = 0; p < n; ++p)
      std::memcpy(out.data() + 4 * p, records.data() + p * kParticleSize + 12, 4);
    break;
  case kSources:
    out.resize(n * 2);
    for (size_t p = 0; p < n; ++p)
      std::memcpy(out.data() + 2 * p, records.data() + p * kParticleSize + 16, 2);
    break;
  default:
    // Any other part, substances included, gets zeros, two bytes per particle.
    out.assign(n * 2, 0);
    break;
  }
  return Store(space, out.data(), out.size());
}

void RAFParticle::Release(int32_t frame, Part part) {
  const int32_t key = GetFrames() ? GetFrames()->FrameTime(frame).GetId() : frame;
  auto it = spaces_.find({key, part});
  if (it != spaces_.end() && it->second != 0) DataSpaceUnlock(it->second);
}

int32_t RAFParticle::GetNumPoints(int32_t frame) {
  const int32_t key = GetFrames() ? GetFrames()->FrameTime(frame).GetId() : frame;
  auto it = counts_.find(key);
  if (it != counts_.end()) return it->second;
  int32_t index = -1, size = 0, t = file_.FrameTimeOf(frame);
  const int32_t sized = RAFRead(file_.GetHandle(), kRAFSizeAtTime, &index, "LPDM", nullptr, &size, &t);
  if (sized < 0) throw RAFError_c(__LINE__, 85, file_.Path().c_str(), RAFErrorText(sized));
  // Without a cached count, only a size query is made; the result is kept per frame key.
  return counts_[key] = size > 0 ? size / kParticleSize : 0;
}

float* RAFParticle::GetLocations(int32_t frame, int32_t& count) {
  // Get runs before GetNumPoints, so after a fresh read the count is already cached.
  float* held = static_cast<float*>(Get(frame, kLocations));
  count = GetNumPoints(frame);
  return held;
}
void RAFParticle::ReleaseLocations(int32_t frame) { Release(frame, kLocations); }
int32_t* RAFParticle::GetParticleIds(int32_t frame) { return static_cast<int32_t*>(Get(frame, kIds)); }
void RAFParticle::ReleaseParticleIds(int32_t frame) { Release(frame, kIds); }
int16_t* RAFParticle::GetSourceIds(int32_t frame) { return static_cast<int16_t*>(Get(frame, kSources)); }
void RAFParticle::ReleaseSourceIds(int32_t frame) { Release(frame, kSources); }
int16_t* RAFParticle::GetSubstanceIds(int32_t frame) {
  return static_cast<int16_t*>(Get(frame, kSubstances));
}
void RAFParticle::ReleaseSubstanceIds(int32_t frame) { Release(frame, kSubstances); }
