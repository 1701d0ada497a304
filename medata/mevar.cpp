/*
 * Implements the variable records declared in mevar.h. Each record reads its values through its
 * scheme, sizes its frame buffer, and picks an index copier from the count of its dimensions other
 * than the frame dimension. It turns index boxes into netCDF start/count arrays and copies boxes
 * into the frame buffer. AllocateSpace must run before BufferData, since it is what creates the
 * indexer that BufferData needs. The typed records give each netCDF type its fill value and valid
 * range, and MEMakeVarRecord picks the class. The size helpers and Buffer_c keep every request
 * below MEMaxBufferBytes.
 */
#include "medata/mevar.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "medata/mescheme.h"
#include "twClib/twfloat.h"

float PlusInf() { return std::numeric_limits<float>::infinity(); }

// The qualified call runs the base reset. The pointers and capacity are set here because
// InitializeObject leaves them alone.
MEVar_c::MEVar_c() {
  MEVar_c::InitializeObject();
  buffer = nullptr;
  indexer = nullptr;
  capacity = 0;
  scheme = nullptr;
}

// Only the indexer is freed here; the typed buffer is released by METypedVar_c's destructor
// through DeAllocateSpace.
MEVar_c::~MEVar_c() {
  delete indexer;
  indexer = nullptr;
}

// A value of -1 marks an id or slot as unset. The name, scheme, buffer and capacity keep their
// values.
void MEVar_c::InitializeObject() {
  varIndex = -1;
  ncVarId = -1;
  maxRecordId = -1;
  minRecordId = -1;
  frameFlags = 0;
  maskVar = -1;
  classFlags = 0;
  numDims = 0;
  for (int i = 0; i < MEMaxVarDims; ++i) {
    dimIds[i] = -1;
    slots[i] = -1;
  }
  ncType = 0;
}

int MEVar_c::GetValues(int fx, int lx, int fy, int ly, int fz, int lz, int f4, int l4, void* out) {
  if (!scheme) return -1;
  // When the scheme has no current read frame, ReadFrame is called first, and a negative result
  // fails the read with -1.
  if (scheme->GetCurrentReadFrame() < 0 && scheme->ReadFrame(0, 2) < 0) return -1;
  return scheme->MEReadVar(-1, this, -1, fx, lx, fy, ly, fz, lz, f4, l4, out);
}

// Copies identity and layout only. The buffer, capacity, indexer and the typed fill and range stay
// those of this record, and frameFlags restarts at 0.
void MEVar_c::CopyVar(const MEVar_c* source) {
  if (!source) return;
  name = source->name;
  varIndex = source->varIndex;
  ncVarId = source->ncVarId;
  maxRecordId = source->maxRecordId;
  minRecordId = source->minRecordId;
  maskVar = source->maskVar;
  classFlags = source->classFlags;
  numDims = source->numDims;
  ncType = source->ncType;
  scheme = source->scheme;
  for (int i = 0; i < MEMaxVarDims; ++i) {
    dimIds[i] = source->dimIds[i];
    slots[i] = source->slots[i];
  }
  frameFlags = 0;
}

int MEVar_c::AllocateSpace(std::size_t n) {
  // Keeps the buffer only when capacity is strictly above n, so capacity 10 and n 10 reallocates.
  // A failed Alloc leaves capacity 0 and no buffer. A new buffer is filled with the fill value,
  // and the indexer is created once.
  if (capacity > n) return 1;
  DeAlloc();
  capacity = 0;
  if (!Alloc(n)) return -1;
  capacity = n;
  ClearBuffer();
  ConfigureIndexing();
  frameFlags = 0;
  return 1;
}

int MEVar_c::DeAllocateSpace() {
  DeAlloc();
  buffer = nullptr;
  capacity = 0;
  frameFlags = 0;
  return 1;
}

// Only a record whose first dimension is the frame dimension uses the given frame's lengths; any
// other record uses frame 0.
int MEVar_c::LengthFrame(int frame) const {
  return (scheme && numDims > 0 && dimIds[0] == scheme->GetFrameDimID()) ? frame : 0;
}

// Bytes per value times the product of the dimension lengths; a float record of lengths 10 and 20
// gives 4*10*20 = 800.
long MEVar_c::GetSizeofVarFrame(int frame) const {
  if (!scheme) return 0;
  long size = GetSizeOfData();
  const int f = LengthFrame(frame);
  for (int i = 0; i < numDims; ++i) size *= scheme->Dimensions().GetLength(dimIds[i], f < 0 ? 0 : f);
  return size;
}

int MEVar_c::ConfigureIndexing() {
  if (indexer) return 1;
  // The frame dimension is not stored in the buffer, so dims (time, y, x) give n = 2 and an
  // MEIndex2_c. More than four stored dimensions leaves the indexer null and returns -1.
  const int n = numDims - IsTimeVar();
  switch (n) {
  case 0:
    indexer = new (std::nothrow) MEIndex0_c(this);
    break;
  case 1:
    indexer = new (std::nothrow) MEIndex1_c(this);
    break;
  case 2:
    indexer = new (std::nothrow) MEIndex2_c(this);
    break;
  case 3:
    indexer = new (std::nothrow) MEIndex3_c(this);
    break;
  case 4:
    indexer = new (std::nothrow) MEIndex4_c(this);
    break;
  default:
    indexer = nullptr;
    break;
  }
  return indexer ? 1 : -1;
}

int MEVar_c::CheckBounds(int frame, const long* start, const long* count, std::string& message) const {
  if (!scheme) return -1;
  int f = LengthFrame(frame);
  if (f < 0) f = 0;
  bool bad = false;
  // Every dimension is checked, but the message keeps only the last bad one. With length 10, start
  // 8 and count 3 the end is 11, giving "From: 8 To:10".
  for (int i = 0; i < numDims; ++i) {
    const long length = scheme->Dimensions().GetLength(dimIds[i], f);
    if (start[i] > length || count[i] > length || start[i] + count[i] > length || start[i] < 0 ||
        count[i] < 1) {
      char text[400];
      std::snprintf(text, sizeof text, "From: %ld To:%ld Out of Range for Dim: %s", start[i],
                    start[i] + count[i] - 1, scheme->Dimensions().GetName(dimIds[i]).c_str());
      message = text;
      bad = true;
    }
  }
  return bad ? -1 : 1;
}

int MEVar_c::IsTimeVar() const {
  return (scheme && numDims > 0 && dimIds[0] == scheme->GetFrameDimID()) ? 1 : 0;
}

int MEVar_c::IsFullyPointVar() const {
  if (!scheme) return 0;
  int n = 0;
  // Counts the dimensions that match any of the scheme's three point dimension ids. The record is
  // fully point only when that count equals the scheme's dimension count.
  for (int i = 0; i < numDims; ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      if (dimIds[i] >= 0 && dimIds[i] == scheme->GetPointDimID(axis)) ++n;
    }
  }
  return n == scheme->GetNumDimensions() ? 1 : 0;
}

int MEVar_c::ConfigureWrite(int frame, int fx, int lx, int fy, int ly, int fz, int lz, int f4, int l4,
                            long* start, long* count) const {
  // Slot 0 carries the internal frame number, and slots 1 to 4 carry x, y, z and the fourth axis.
  // The last array is local, so the -1 ends it resolves stay here.
  const int internal = scheme ? scheme->GetInternalFrameNo(frame) : 0;
  const int first[5] = {internal, fx, fy, fz, f4};
  int last[5] = {internal, lx, ly, lz, l4};
  return ConfigureWrite(frame, first, last, start, count);
}

int MEVar_c::ConfigureWrite(int frame, const int first[5], int last[5], long* start, long* count) const {
  int f = LengthFrame(frame);
  if (f < 0) f = 0;
  for (int i = 0; i < numDims; ++i) {
    // A slot outside 0..4 reads slot 0. A last of -1 means the whole dimension: with length 50 and
    // first 0, last becomes 49 and the count is 50.
    const int k = (slots[i] >= 0 && slots[i] <= 4) ? slots[i] : 0;
    start[i] = first[k];
    // The caller's array is changed, so later dimensions of the same slot
    // see the resolved index.
    if (last[k] < 0) last[k] = (scheme ? scheme->Dimensions().GetLength(dimIds[i], f) : 1) - 1;
    count[i] = static_cast<long>(last[k]) - first[k] + 1;
  }
  return 1;
}

int MEVar_c::ConfigureMaxMin(int frame, int fx, int lx, int fy, int ly, int fz, int lz, long* start,
                             long* count) const {
  // The frame dimension's entries are dropped and the rest are packed to the front. The fourth
  // axis is fixed at 0..0.
  long fullStart[MEMaxVarDims] = {0};
  long fullCount[MEMaxVarDims] = {0};
  ConfigureWrite(frame, fx, lx, fy, ly, fz, lz, 0, 0, fullStart, fullCount);
  int n = 0;
  for (int i = 0; i < numDims; ++i) {
    if (scheme && dimIds[i] == scheme->GetFrameDimID()) continue;
    start[n] = fullStart[i];
    count[n] = fullCount[i];
    ++n;
  }
  return 1;
}

int MEVar_c::BufferData(int frame, const long* start, const long* count, const void* source) {
  int f = LengthFrame(frame);
  if (f < 0) f = 0;
  // The bounds are half-open: start 2 and count 3 give low 2 and high 5. The frame dimension is
  // skipped so that the axes match the indexer's count.
  int low[MEMaxVarDims] = {0};
  int high[MEMaxVarDims] = {0};
  int lengths[MEMaxVarDims] = {0};
  int n = 0;
  for (int i = 0; i < numDims; ++i) {
    if (scheme && dimIds[i] == scheme->GetFrameDimID()) continue;
    low[n] = static_cast<int>(start[i]);
    high[n] = static_cast<int>(start[i] + count[i]);
    lengths[n] = scheme ? scheme->Dimensions().GetLength(dimIds[i], f) : 0;
    ++n;
  }
  if (!indexer) return -1;
  if (indexer->Stuff(low, high, lengths, source) < 0) return -1;
  // Bit 2 of frameFlags is set only after the whole box was copied.
  frameFlags |= 2;
  return 1;
}

std::string MEVar_c::GetDimName(int i) const {
  if (!scheme || i < 0 || i >= numDims) return std::string();
  return scheme->Dimensions().GetName(dimIds[i]);
}

int MEVar_c::GetReadDimLength(int i) const {
  if (!scheme || i < 0 || i >= numDims) return -1;
  return scheme->GetDimLength(dimIds[i], scheme->GetCurrentReadFrame());
}

int MEVar_c::GetWriteDimLength(int i) const {
  if (!scheme || i < 0 || i >= numDims) return -1;
  return scheme->GetDimLength(dimIds[i], scheme->GetCurrentWriteFrame());
}

// Typed records ---------------------------------------------------------

MEByteVar_c::MEByteVar_c() {
  fill = 0;
  validMin = 0;
  validMax = 255;
}

int MEByteVar_c::IsValueValid(const void* value) const {
  const unsigned char v = *static_cast<const unsigned char*>(value);
  return (validMin <= v && v <= validMax) ? 1 : 0;
}

MEShortVar_c::MEShortVar_c() {
  fill = -32767;
  validMin = std::numeric_limits<int16_t>::min();
  validMax = std::numeric_limits<int16_t>::max();
}

int MEShortVar_c::IsValueValid(const void* value) const {
  const int16_t v = *static_cast<const int16_t*>(value);
  // The fill -32767 is rejected even when the valid range holds it.
  return (validMin <= v && v <= validMax && v != -32767) ? 1 : 0;
}

MELongVar_c::MELongVar_c() {
  fill = -2147483647;
  validMin = std::numeric_limits<int32_t>::min();
  validMax = std::numeric_limits<int32_t>::max();
}

int MELongVar_c::IsValueValid(const void* value) const {
  const int32_t v = *static_cast<const int32_t*>(value);
  return (validMin <= v && v <= validMax && v != -2147483647) ? 1 : 0;
}

MEFloatVar_c::MEFloatVar_c() {
  fill = MEFloatFill;
  validMax = MEFloatFill;
  validMin = -MEFloatFill;
}

int MEFloatVar_c::IsValueValid(const void* value) const {
  const float v = *static_cast<const float*>(value);
  // The fill is rejected even when SetValidMax widens the range to hold it.
  return (!IsNaN(v) && validMin <= v && v <= validMax && v != MEFloatFill) ? 1 : 0;
}

namespace {

// memcpy reinterprets the bit pattern without breaking the aliasing rules.
double DoubleFromBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// One unit in the last place above netCDF's own double fill, so that
// netCDF's fill passes the fill test.
const uint64_t kDoubleFillBits = 0x479E000000000001ull;

} // namespace

MEDoubleVar_c::MEDoubleVar_c() {
  fill = DoubleFromBits(kDoubleFillBits);
  validMax = fill;
  validMin = -fill;
}

int MEDoubleVar_c::IsValueValid(const void* value) const {
  double v;
  std::memcpy(&v, value, sizeof v);
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // Comparing bits rejects only the exact fill pattern, and the memcpy lets value be unaligned.
  return (!IsNaN(v) && validMin <= v && v <= validMax && bits != kDoubleFillBits) ? 1 : 0;
}

MEVector_c::MEVector_c() = default;

// The fourth-axis bounds are ignored, and out is filled as floats.
int MEVector_c::GetValues(int fx, int lx, int fy, int ly, int fz, int lz, int, int, void* out) {
  if (!scheme) return -1;
  return scheme->GetVector(this, fx, lx, fy, ly, fz, lz, static_cast<float*>(out));
}

MEMaskCondition_c::MEMaskCondition_c() { MEMaskCondition_c::InitializeObject(); }

void MEMaskCondition_c::InitializeObject() {
  maskSwitch = 0;
  number = -1;
}

std::unique_ptr<MEVar_c> MEMakeVarRecord(uint32_t classFlags, int ncType) {
  MEVar_c* var = nullptr;
  // The mask-condition flag wins over vector, and vector wins over scalar. Only records with none
  // of these are chosen by ncType, where 1 and 2 both give a byte record and any other type gives
  // null.
  if (classFlags & MEClassMaskCondition)
    var = new (std::nothrow) MEMaskCondition_c;
  else if (classFlags & MEClassVector)
    var = new (std::nothrow) MEVector_c;
  else if (classFlags & MEClassScalar)
    var = new (std::nothrow) MEScalar_c;
  else {
    switch (ncType) {
    case 1:
    case 2:
      var = new (std::nothrow) MEByteVar_c;
      break;
    case 3:
      var = new (std::nothrow) MEShortVar_c;
      break;
    case 4:
      var = new (std::nothrow) MELongVar_c;
      break;
    case 5:
      var = new (std::nothrow) MEFloatVar_c;
      break;
    case 6:
      var = new (std::nothrow) MEDoubleVar_c;
      break;
    default:
      break;
    }
  }
  return std::unique_ptr<MEVar_c>(var);
}

// Index copiers -----------------------------------------------------------

namespace {

int StuffOne(MEVar_c* var, long position, const unsigned char*& source, int size) {
  // A position equal to capacity is allowed; it lands on the spare value that Alloc adds. Each
  // stored value moves source on by size bytes.
  if (position < 0 || static_cast<std::size_t>(position) > var->capacity) return -1;
  var->Set(static_cast<std::size_t>(position), source);
  source += size;
  return 1;
}

} // namespace

// A record without stored dimensions holds one value at position 0, whatever the box.
int MEIndex0_c::Stuff(const int*, const int*, const int*, const void* source) {
  var_->Set(0, source);
  return 1;
}

int MEIndex1_c::Stuff(const int* low, const int* high, const int*, const void* source) {
  const unsigned char* s = static_cast<const unsigned char*>(source);
  const int b = var_->GetSizeOfData();
  for (long i = low[0]; i < high[0]; ++i)
    if (StuffOne(var_, i, s, b) < 0) return -1;
  return 1;
}

int MEIndex2_c::Stuff(const int* low, const int* high, const int* len, const void* source) {
  const unsigned char* s = static_cast<const unsigned char*>(source);
  const int b = var_->GetSizeOfData();
  for (long i = low[0]; i < high[0]; ++i)
    for (long j = low[1]; j < high[1]; ++j)
      if (StuffOne(var_, i * len[1] + j, s, b) < 0) return -1;
  return 1;
}

int MEIndex3_c::Stuff(const int* low, const int* high, const int* len, const void* source) {
  const unsigned char* s = static_cast<const unsigned char*>(source);
  const int b = var_->GetSizeOfData();
  for (long i = low[0]; i < high[0]; ++i)
    for (long j = low[1]; j < high[1]; ++j)
      for (long k = low[2]; k < high[2]; ++k)
        if (StuffOne(var_, (i * len[1] + j) * len[2] + k, s, b) < 0) return -1;
  return 1;
}

int MEIndex4_c::Stuff(const int* low, const int* high, const int* len, const void* source) {
  const unsigned char* s = static_cast<const unsigned char*>(source);
  const int b = var_->GetSizeOfData();
  for (long i = low[0]; i < high[0]; ++i)
    for (long j = low[1]; j < high[1]; ++j)
      for (long k = low[2]; k < high[2]; ++k)
        for (long l = low[3]; l < high[3]; ++l)
          if (StuffOne(var_, ((i * len[1] + j) * len[2] + k) * len[3] + l, s, b) < 0) return -1;
  return 1;
}

bool MEBoxMovesValues(const long* count, int n) {
  // With n = 0 no count is checked, and the result is true.
  for (int i = 0; i < n; ++i)
    if (count[i] < 1) return false;
  return true;
}

bool MEBufferBytes(std::size_t values, std::size_t size, std::size_t extra, std::size_t& bytes) {
  if (extra > MEMaxBufferBytes) return false;
  // Dividing rather than multiplying keeps the check from wrapping. Size 0 gives just extra; 3
  // values of 4 bytes plus 1 gives 13.
  if (size != 0 && values > (MEMaxBufferBytes - extra) / size) return false;
  bytes = values * size + extra;
  return true;
}

bool MEBoxValues(const int* first, const int* last, int axes, std::size_t& values) {
  std::size_t n = 1;
  for (int a = 0; a < axes; ++a) {
    // The absolute span makes a reversed box count the same: first 5 and last 2 give 4. Zero axes
    // give 1 value.
    const long span = static_cast<long>(last[a]) - first[a];
    const std::size_t along = static_cast<std::size_t>(span < 0 ? -span : span) + 1;
    if (n > MEMaxBufferBytes / along) return false;
    n *= along;
  }
  values = n;
  return true;
}

namespace {

unsigned char* DefaultBufferAlloc(std::size_t bytes) { return new (std::nothrow) unsigned char[bytes]; }

MEBufferAllocFn bufferAlloc = DefaultBufferAlloc;

} // namespace

MEBufferAllocFn MESetBufferAllocator(MEBufferAllocFn allocate) {
  const MEBufferAllocFn old = bufferAlloc;
  bufferAlloc = allocate ? allocate : DefaultBufferAlloc;
  return old;
}

void* Buffer_c::Allocate(std::size_t bytes) {
  // A smaller block is freed before the new request, so a failure leaves the buffer empty.
  // Rounding gives 24 bytes for 16 and 8 for 0.
  if (block_ && size_ >= bytes) return block_;
  DeAllocate();
  if (bytes >= MEMaxBufferBytes) return nullptr;
  const std::size_t want = (bytes / 8 + 1) * 8;
  block_ = bufferAlloc(want);
  size_ = block_ ? want : 0;
  return block_;
}

void Buffer_c::DeAllocate() {
  // delete[] matches the allocator rule that blocks come from new[].
  delete[] block_;
  block_ = nullptr;
  size_ = 0;
}
