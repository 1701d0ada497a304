// Variable records of a scheme: name, ids, class flags, dimensions with their
// index-box slots, the netCDF type, a frame buffer and the fill value and
// valid range in the variable's own type; plus the index copiers and the
// scratch buffer.
#ifndef MEDATA_MEVAR_H
#define MEDATA_MEVAR_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "medata/menetcdf.h"

class MEScheme;
class MEIndex_c;

// Class flags of a variable (stored as "DeDORVarType").
enum : uint32_t {
  MEClassTime = 1,
  MEClassMaxMin = 2,
  MEClassPoint = 4,
  MEClassScalar = 8,
  MEClassVector = 16,
  MEClassGlobal = 32,
  MEClassClock = 64,
  MEClassPointAtt = 128,
  MEClassGeneric = 256,
  MEClassSubstance = 512,
  MEClassEveryScalar = 1024,
  MEClassSource = 2048,
  MEClassId = 4096,
  MEClassSourceLoc = 8192,
  MEClassMaskCondition = 131072,
  MEClassMaskVar = 262144
};

constexpr int MEMaxVarDims = 5;
// The largest block a buffer of the library asks for: far beyond any data
// the library reads, and small enough that a size derived from it (a
// rounding, a count times a value's size) cannot wrap.
constexpr std::size_t MEMaxBufferBytes = std::size_t(1) << 56;
// netCDF's float fill value and its negation, the float extremes of the library.
constexpr float MEFloatFill = 9.96921e+36f;

float PlusInf();

class MEVar_c {
public:
  MEVar_c();
  virtual ~MEVar_c();
  MEVar_c(const MEVar_c&) = delete;
  MEVar_c& operator=(const MEVar_c&) = delete;

  virtual void InitializeObject();
  // Values over the box of the scheme's current read frame.
  virtual int GetValues(int fx, int lx, int fy, int ly, int fz, int lz, int f4, int l4, void* buffer);
  virtual int IsValueValid(const void* value) const = 0;
  virtual void CopyVar(const MEVar_c* source);
  virtual void ClearBuffer() = 0;
  virtual void Set(std::size_t position, const void* value) = 0;
  // A frame buffer of n values and one spare; null when it cannot be had.
  virtual void* Alloc(std::size_t n) = 0;
  virtual void DeAlloc() = 0;
  virtual int GetSizeOfData() const = 0;
  // The netCDF type of the record's values in memory (MEGetVariableAs).
  virtual nc_type MemoryType() const = 0;
  // Value k of an array of the record's values, as a double.
  virtual double ValueAt(const void* values, std::size_t k) const = 0;
  virtual void AssignFill(void* destination) const = 0;
  virtual void SetFillValue(const void* value) = 0;
  virtual void SetValidMax(const void* value) = 0;
  virtual void SetValidMin(const void* value) = 0;

  // 1, or -1 when n values (and the spare) are more than can be had.
  int AllocateSpace(std::size_t n);
  int DeAllocateSpace();
  std::size_t GetBufferSize() const { return capacity; }
  long GetSizeofVarFrame(int frame) const;
  int ConfigureIndexing();
  // start/count: one entry per dimension of the record; 1, or -1 with the
  // message composed into `message`.
  int CheckBounds(int frame, const long* start, const long* count, std::string& message) const;
  int IsTimeVar() const;
  int IsFullyPointVar() const;
  int ConfigureWrite(int frame, int fx, int lx, int fy, int ly, int fz, int lz, int f4, int l4, long* start,
                     long* count) const;
  int ConfigureWrite(int frame, const int first[5], int last[5], long* start, long* count) const;
  int ConfigureMaxMin(int frame, int fx, int lx, int fy, int ly, int fz, int lz, long* start,
                      long* count) const;
  int BufferData(int frame, const long* start, const long* count, const void* source);
  int GetDimID(int i) const { return (i >= 0 && i < numDims) ? dimIds[i] : -1; }
  std::string GetDimName(int i) const;
  int GetReadDimLength(int i) const;
  int GetWriteDimLength(int i) const;
  bool Is(uint32_t flag) const { return (classFlags & flag) != 0; }

  // Fields (the scheme works on them directly).
  std::string name;
  int varIndex;
  int ncVarId;
  int maxRecordId;
  int minRecordId;
  uint32_t frameFlags;
  int maskVar;
  uint32_t classFlags;
  void* buffer;
  MEIndex_c* indexer;
  int16_t numDims;
  int dimIds[MEMaxVarDims];
  int slots[MEMaxVarDims];
  std::size_t capacity;
  int ncType;
  MEScheme* scheme;

protected:
  // Frame whose dimension lengths apply to this record.
  int LengthFrame(int frame) const;
};

template <typename T> class METypedVar_c : public MEVar_c {
public:
  ~METypedVar_c() override { DeAllocateSpace(); }
  void ClearBuffer() override {
    for (std::size_t i = 0; i < capacity; ++i) typed[i] = fill;
  }
  void Set(std::size_t position, const void* value) override {
    typed[position] = *static_cast<const T*>(value);
  }
  void* Alloc(std::size_t n) override {
    if (n >= MEMaxBufferBytes / sizeof(T)) return nullptr;
    typed = new (std::nothrow) T[n + 1];
    buffer = typed;
    return typed;
  }
  void DeAlloc() override {
    delete[] typed;
    typed = nullptr;
    buffer = nullptr;
  }
  int GetSizeOfData() const override { return static_cast<int>(sizeof(T)); }
  nc_type MemoryType() const override { return MEMemoryType<T>(); }
  double ValueAt(const void* values, std::size_t k) const override {
    return static_cast<double>(static_cast<const T*>(values)[k]);
  }
  void AssignFill(void* destination) const override { *static_cast<T*>(destination) = fill; }
  void SetFillValue(const void* value) override { fill = *static_cast<const T*>(value); }
  void SetValidMax(const void* value) override { validMax = *static_cast<const T*>(value); }
  void SetValidMin(const void* value) override { validMin = *static_cast<const T*>(value); }
  const T* Values() const { return typed; }

  T* typed = nullptr;
  T fill{};
  T validMax{};
  T validMin{};
};

class MEByteVar_c : public METypedVar_c<unsigned char> {
public:
  MEByteVar_c();
  int IsValueValid(const void* value) const override;
};

class MEShortVar_c : public METypedVar_c<int16_t> {
public:
  MEShortVar_c();
  int IsValueValid(const void* value) const override;
};

class MELongVar_c : public METypedVar_c<int32_t> {
public:
  MELongVar_c();
  int IsValueValid(const void* value) const override;
};

class MEFloatVar_c : public METypedVar_c<float> {
public:
  MEFloatVar_c();
  int IsValueValid(const void* value) const override;
  float GetValidMin() const { return validMin; }
  float GetValidMax() const { return validMax; }
};

class MEDoubleVar_c : public METypedVar_c<double> {
public:
  MEDoubleVar_c();
  int IsValueValid(const void* value) const override;
};

class MEScalar_c : public MEFloatVar_c {
public:
  MEScalar_c() = default;
};

class MEVector_c : public MEFloatVar_c {
public:
  MEVector_c();
  int GetValues(int fx, int lx, int fy, int ly, int fz, int lz, int f4, int l4, void* buffer) override;
  int xComponent = -1;
  int yComponent = -1;
  int zComponent = -1;
};

class MEMaskCondition_c : public MEByteVar_c {
public:
  MEMaskCondition_c();
  void InitializeObject() override;
  int16_t maskSwitch = 0;
  int16_t number = -1;
};

// Makes the record of the proper class for class flags and netCDF type;
// null for a type the library does not keep.
std::unique_ptr<MEVar_c> MEMakeVarRecord(uint32_t classFlags, int ncType);

// Copies a box of values into the positions of a full frame.
class MEIndex_c {
public:
  explicit MEIndex_c(MEVar_c* var) : var_(var) {}
  virtual ~MEIndex_c() = default;
  virtual int Stuff(const int* low, const int* high, const int* lengths, const void* source) = 0;

protected:
  MEVar_c* var_;
};

class MEIndex0_c : public MEIndex_c {
public:
  using MEIndex_c::MEIndex_c;
  int Stuff(const int* low, const int* high, const int* lengths, const void* source) override;
};
class MEIndex1_c : public MEIndex_c {
public:
  using MEIndex_c::MEIndex_c;
  int Stuff(const int* low, const int* high, const int* lengths, const void* source) override;
};
class MEIndex2_c : public MEIndex_c {
public:
  using MEIndex_c::MEIndex_c;
  int Stuff(const int* low, const int* high, const int* lengths, const void* source) override;
};
class MEIndex3_c : public MEIndex_c {
public:
  using MEIndex_c::MEIndex_c;
  int Stuff(const int* low, const int* high, const int* lengths, const void* source) override;
};
class MEIndex4_c : public MEIndex_c {
public:
  using MEIndex_c::MEIndex_c;
  int Stuff(const int* low, const int* high, const int* lengths, const void* source) override;
};

// Values in an index box: the product over `axes` axes of |last - first| + 1.
// False when it passes MEMaxBufferBytes: no buffer could hold the box.
bool MEBoxValues(const int* first, const int* last, int axes, std::size_t& values);
// Whether a netCDF box of `n` counts moves any value: not when a count is
// below 1 (a null buffer may then stand for the values).
bool MEBoxMovesValues(const long* count, int n);
// Bytes of `values` values of `size` bytes each and `extra` bytes more;
// false when that passes MEMaxBufferBytes.
bool MEBufferBytes(std::size_t values, std::size_t size, std::size_t extra, std::size_t& bytes);

// Scratch block that grows on demand (to the next multiple of 8 above the
// request) and never keeps its contents when it grows. A request the block
// cannot grow to (more than MEMaxBufferBytes, or refused by the allocator)
// gives null and leaves the buffer empty, never the smaller block it had.
class Buffer_c {
public:
  Buffer_c() = default;
  ~Buffer_c() { DeAllocate(); }
  Buffer_c(const Buffer_c&) = delete;
  Buffer_c& operator=(const Buffer_c&) = delete;
  void* Allocate(std::size_t bytes);
  void DeAllocate();
  std::size_t Size() const { return size_; }
  void* Block() const { return block_; }

private:
  unsigned char* block_ = nullptr;
  std::size_t size_ = 0;
};

// Where scratch buffers take their blocks: the global allocator's nothrow
// new[] unless replaced. A replacement hands out blocks of new[] (they are
// released with delete[]) or null to refuse; tests use it to see the sizes
// asked for without taking them. Null restores the default; the old one is
// returned.
using MEBufferAllocFn = unsigned char* (*)(std::size_t bytes);
MEBufferAllocFn MESetBufferAllocator(MEBufferAllocFn allocate);

#endif
