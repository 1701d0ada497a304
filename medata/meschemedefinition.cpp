#include "medata/meschemedefinition.h"

#include <cstring>

#include "medata/menetcdf.h"
#include "medata/mescheme.h"

MEWrite_c::MEWrite_c(MEScheme* scheme, int varIndex, std::vector<unsigned char> data)
    : scheme_(scheme), varIndex_(varIndex), data_(std::move(data)) {}

int MEWrite_c::Write() {
  if (!scheme_) return -1;
  const int result =
      scheme_->MEWriteVar(-2, varIndex_, 0, 0, -1, 0, -1, 0, -1, 0, -1, data_.data(), data_.size());
  // A write that failed stays queued, for the definitions' next ending.
  if (result >= 0) pending = 0;
  return result;
}

int MESchemeDefinition_c::AddWriteVar(int varIndex, const void* bytes, int size) {
  std::vector<unsigned char> data(static_cast<std::size_t>(size));
  if (size > 0) std::memcpy(data.data(), bytes, static_cast<std::size_t>(size));
  writes_.push_back(std::make_unique<MEWrite_c>(scheme_, varIndex, std::move(data)));
  return 1;
}

int MESchemeDefinition_c::WriteAll() {
  for (auto& w : writes_) {
    if (!w->pending) continue;
    if (w->Write() < 0) return -1;
  }
  return 1;
}

DefineObject_c::DefineObject_c(int cdfid) : id_(cdfid) {
  if (id_ >= 0) ok_ = MEDefineToggle(1, id_) >= 0 ? 1 : 0;
}

DefineObject_c::~DefineObject_c() { End(); }

int DefineObject_c::End() {
  // Only a bracket this guard opened is closed: a file it could not put into
  // define mode (read-only, or in define mode already) is left as it was,
  // and netCDF's error word keeps the reason entering failed.
  const int id = id_;
  id_ = -1;
  if (id < 0 || !ok_) return 1;
  ok_ = 0;
  if (MEDefineToggle(0, id) >= 0) return 1;
  MEDefineLeftOpen(id);
  return -1;
}

MEWriteStep MEWriteInDefine(int cdfid, bool inDefine, const std::function<int()>& write) {
  {
    MEQuietNetCDF_c quiet;
    if (write() >= 0) return MEWritten;
  }
  if (inDefine) return MEWriteFailed;
  // Scoped: a write that throws still leaves define mode.
  DefineObject_c define(cdfid);
  if (!define.Ok()) return MEEnterDefineFailed;
  const int result = write();
  if (define.End() < 0) return MELeaveDefineFailed;
  return result < 0 ? MEWriteFailed : MEWritten;
}
