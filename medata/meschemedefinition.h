// Deferred definitions of a scheme being defined: values that must be stored
// with a definition but can only be written once netCDF define mode ends.
#ifndef MEDATA_MESCHEMEDEFINITION_H
#define MEDATA_MESCHEMEDEFINITION_H

#include <functional>
#include <memory>
#include <vector>

class MEScheme;

// One queued write of a whole (small) variable; owns its bytes.
class MEWrite_c {
public:
  MEWrite_c(MEScheme* scheme, int varIndex, std::vector<unsigned char> data);
  int Write();
  int pending = 1;

private:
  MEScheme* scheme_;
  int varIndex_;
  std::vector<unsigned char> data_;
};

class MESchemeDefinition_c {
public:
  explicit MESchemeDefinition_c(MEScheme* scheme) : scheme_(scheme) {}
  int AddWriteVar(int varIndex, const void* bytes, int size);
  // 1, or -1 at the first write that fails (the rest stay queued).
  int WriteAll();

private:
  MEScheme* scheme_;
  std::vector<std::unique_ptr<MEWrite_c>> writes_;
};

// Scoped netCDF define mode of one file: on at construction (id >= 0), off at
// End or at the end of its scope, when construction turned it on.
class DefineObject_c {
public:
  explicit DefineObject_c(int cdfid);
  ~DefineObject_c();
  DefineObject_c(const DefineObject_c&) = delete;
  DefineObject_c& operator=(const DefineObject_c&) = delete;
  int Ok() const { return ok_; }
  // Leaves define mode now if the guard entered it: 1, or -1 when netCDF
  // refuses.
  int End();

private:
  int id_;
  int ok_ = 0;
};

// The step at which a write that may need define mode failed.
enum MEWriteStep { MEWritten = 0, MEEnterDefineFailed, MEWriteFailed, MELeaveDefineFailed };

// Writes through `write`: first as the file stands, and when that fails (a
// new or longer attribute) inside define mode, unless the file is in define
// mode already (`inDefine`). The step that failed, or MEWritten.
MEWriteStep MEWriteInDefine(int cdfid, bool inDefine, const std::function<int()>& write);

// The texts an operation gives the failing steps of such a write.
struct MEStepTexts_c {
  const char* enter;
  const char* write;
  const char* leave;
  const char* Of(MEWriteStep step) const {
    return step == MEEnterDefineFailed ? enter : step == MELeaveDefineFailed ? leave : write;
  }
};

#endif
