#include "vuvudod/scene/dedorfile.h"

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/megrid.h"
#include "medata/meparticle.h"
#include "twClib/twerror.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/dedorscheme.h"
#include "vuvudod/scene/scenemakers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

class DeDORAlert_c : public AppAlertError_c {
public:
  DeDORAlert_c(int line, int code, const char* a, const char* b = nullptr)
      : AppAlertError_c(__FILE__, line, 10, code) {
    SetMsg(MsgStr(AppCatalogue(), code, TextOf(a).c_str(), TextOf(b).c_str()));
  }
};

class DeDORNote_c : public AppMsgError_c {
public:
  DeDORNote_c(int line, int code, const char* a, const char* b) : AppMsgError_c(__FILE__, line, 10, code) {
    SetMsg(MsgStr(AppCatalogue(), code, TextOf(a).c_str(), TextOf(b).c_str()));
  }
};

// An open is judged by its result. What the library's list holds after an
// open that succeeded tells of something the data lack (a particle scheme
// without source information, substances without their id field): each
// entry goes to the message window and the log, and the list is emptied so
// that the reads that follow start from none.
void ReportLibraryNotes(MEErrHolder_c& holder, const char* path) {
  for (int i = 0; i < holder.Is_Err(); ++i) {
    std::string text;
    holder.GetErr(text, nullptr, nullptr, nullptr, i);
    DeDORNote_c(__LINE__, 57, path, text.c_str()).Report();
  }
  holder.Errors().KillErr(-9);
}

// The display installed for a scheme's exact name, or null.
template <class Display>
const Display* FindDisplay(const std::vector<Display>& displays, const DataScheme& scheme) {
  const twString name = scheme.GetName();
  const char* text = name;
  if (!text) return nullptr;
  for (const Display& d : displays)
    if (std::strcmp(d.schemeName, text) == 0) return &d;
  return nullptr;
}

} // namespace

std::string TakeLibraryError(MEErrHolder_c& holder) {
  // The text of a report: never refused by the memory limit.
  MemErrorScope reporting;
  std::string text;
  holder.GetErr(text, nullptr, nullptr, nullptr, -1);
  holder.Errors().KillErr(-9);
  return text;
}

DeDORFile::Library::Library() = default;
// The data library's objects go never refused memory, also when a load that
// failed half way takes them down.
DeDORFile::Library::~Library() {
  MemTakeDownScope takingDown;
  Release();
}

void DeDORFile::Library::Release() {
  for (MEScheme*& s : schemes) {
    delete s;
    s = nullptr;
  }
  for (MEScheme*& s : failed) {
    delete s;
    s = nullptr;
  }
  schemes.clear();
  failed.clear();
  dataSet.reset();
}

DeDORFile::DeDORFile(int32_t fileId, const char* path) : DataFile(fileId, path) { DeDORFile::Open(); }

DeDORFile::~DeDORFile() {
  MemTakeDownScope takingDown;
  library_.Release();
}

void DeDORFile::Open() {
  const twString path = GetName();
  library_.dataSet = std::make_unique<MEDataSet>(static_cast<const char*>(path), 2);
  if (library_.dataSet->Is_Valid() < 0)
    throw DeDORAlert_c(__LINE__, 57, path, TakeLibraryError(*library_.dataSet).c_str());
  ReportLibraryNotes(*library_.dataSet, path);
  const int count = library_.dataSet->GetNumSchemes();
  for (int i = 0; i < count; ++i) {
    try {
      MEScheme* s = CreateScheme(i);
      if (!s) continue;
      // From the failed list to the usable one: room first, so that it is
      // always in one of them.
      library_.schemes.reserve(library_.schemes.size() + 1);
      auto& failed = library_.failed;
      failed.erase(std::find(failed.begin(), failed.end(), s));
      library_.schemes.push_back(s);
      const char* attribute = s->GetDataClass();
      const std::string className = attribute ? attribute : "";
      DataClass* dataClass = nullptr;
      for (DataClass* c : Classes()) {
        const twString name = c->GetName();
        const char* text = name;
        if (className == (text ? text : "")) {
          dataClass = c;
          break;
        }
      }
      if (!dataClass) dataClass = MakeClass(className.c_str());
      CreateDataScheme(s, className.c_str(), dataClass);
    } catch (AppError_c& e) {
      // One bad scheme never stops the others.
      ReportFailure(e);
    }
  }
  for (DataClass* c : std::vector<DataClass*>(Classes())) SceneMakers().gridSlices(c);
}

MEScheme* DeDORFile::CreateScheme(int index) {
  const twString path = GetName();
  MEDataSet& dataSet = *library_.dataSet;
  const char* nameText = dataSet.GetSchemeName(index);
  const char* typeText = dataSet.GetSchemeType(index);
  const std::string name = nameText ? nameText : "";
  const std::string type = typeText ? typeText : "";
  // Room in the failed list before the library's scheme is made: made, it is
  // always the file's.
  library_.failed.reserve(library_.failed.size() + 1);
  MEScheme* s = nullptr;
  if (type == "Discrete")
    s = new MEDiscrete();
  else if (type == "Gridded")
    s = new MEGrid();
  else if (type == "Particle")
    s = new MEParticle();
  if (!s) {
    AppMsgError_c unknown(__FILE__, __LINE__, 10, 32);
    unknown.SetMsg(MsgStr(AppCatalogue(), 32, type.c_str()));
    unknown.Report();
    return nullptr;
  }
  library_.failed.push_back(s); // until it proves usable
  if (s->Is_Err()) throw DeDORAlert_c(__LINE__, 57, path, TakeLibraryError(*s).c_str());
  if (dataSet.OpenScheme(name.c_str(), s, -1) != 1) {
    // Said with the library's reason, kept by the scheme or else the set.
    DeDORAlert_c refused(__LINE__, 30, name.c_str(), path);
    MEErrHolder_c& holder = s->Is_Err() ? static_cast<MEErrHolder_c&>(*s) : dataSet;
    if (holder.Is_Err()) AddReason(refused, TakeLibraryError(holder).c_str());
    throw refused;
  }
  ReportLibraryNotes(*s, path);
  if (s->ExistsMaskforScheme()) {
    s->ToggleAutomaticVarMasking(1);
    if (type == "Discrete" && static_cast<int16_t>(s->GetVisualMaskID()) != -1) s->ToggleVisualMask(1);
  }
  int state = 0, pathId = 0;
  if (!s->MaxMinInq(&state, &pathId)) {
    // Named as opened (a plain netCDF file's scheme has no name in the set).
    const char* opened = s->GetName();
    throw DeDORAlert_c(__LINE__, 59, opened && *opened ? opened : name.c_str());
  }
  return s;
}

void DeDORFile::CreateDataScheme(MEScheme* s, const char*, DataClass* dataClass) {
  const std::string type = s->GetType() ? s->GetType() : "";
  const std::string name = s->GetName() ? s->GetName() : "";
  if (type == "Discrete") {
    DataDiscrete* scheme = dataClass->AddScheme(
        dataClass->discretes, std::make_unique<DeDORDiscrete>(name.c_str(), this, dataClass, s));
    scheme->MakeSetOfPoints(*dataClass);
  } else if (type == "Gridded") {
    dataClass->AddScheme(dataClass->grids, std::make_unique<DeDORGrid>(name.c_str(), this, dataClass, s));
  } else if (type == "Particle") {
    DataParticle* scheme = dataClass->AddScheme(
        dataClass->particles, std::make_unique<DeDORParticle>(name.c_str(), this, dataClass, s));
    SceneMakers().particles(name.c_str(), dataClass->GetId(), scheme->GetId());
  }
}

void DeDORFile::CreateModelDisplays() {
  const SceneMakers_c& makers = SceneMakers();
  for (DataClass* c : std::vector<DataClass*>(Classes())) {
    // Each grid display goes to the first grid of its name in the class.
    std::vector<const GridDisplay_c*> made;
    for (DataGrid* grid : std::vector<DataGrid*>(c->grids)) {
      const GridDisplay_c* display = FindDisplay(makers.gridDisplays, *grid);
      if (!display || std::find(made.begin(), made.end(), display) != made.end()) continue;
      made.push_back(display);
      display->make(*grid);
    }
    for (DataDiscrete* scheme : std::vector<DataDiscrete*>(c->discretes))
      if (const DiscreteDisplay_c* display = FindDisplay(makers.discreteDisplays, *scheme))
        display->make(*scheme);
  }
}

void DeDORFile::RefreshScheme(DataScheme* scheme) {
  if (scheme) scheme->RefreshFrames();
}

int DeDORFile::IsSchemeRunning(DataScheme* scheme) { return scheme ? scheme->IsModelRunning() : 0; }

void DeDORFile::Sync() {
  if (library_.dataSet) library_.dataSet->Sync();
}
