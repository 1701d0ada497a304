/*
 * RAFFile opens a RAF file through the access interface in its constructor. It reads the 16-byte
 * INFO record into start time, end time, step and frame count, and counts the GRID entries in the
 * table of contents. On demand it builds one frame list that all its schemes share, with frame f
 * at start plus f times step. RAFGridFile then makes one data class per class name in the GRID
 * entries and one RAFGrid per entry. RAFParticleFile makes a single class named after the file and
 * one RAFParticle. Failures are reported as RAFError_c or thrown as RAFAlert_c, using catalogue
 * codes.
 */
#include "vuvudod/scene/raffile.h"

#include "twClib/twerror.h"
#include "vuvudod/core/frame.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/modelsync.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/rafscheme.h"
#include "vuvudod/scene/scenemakers.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace {

// memcpy lets an int be read from any byte offset of the header buffer with no alignment
// requirement.
int32_t GetInt(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

} // namespace

RAFError_c::RAFError_c(int line, int code, const char* a, const char* b)
    : AppMsgError_c("rafio", line, 10, code) {
  SetMsg(MsgStr(AppCatalogue(), code, TextOf(a).c_str(), TextOf(b).c_str()));
}

RAFAlert_c::RAFAlert_c(int line, int code, const char* a, const char* b)
    : AppAlertError_c("rafio", line, 10, code) {
  SetMsg(MsgStr(AppCatalogue(), code, TextOf(a).c_str(), TextOf(b).c_str()));
}

// The qualified call runs RAFFile's own Open even if a derived class overrides it; a throw here
// leaves the object unconstructed.
RAFFile::RAFFile(int32_t fileId, const char* path)
    : DataFile(fileId, path), handle_(-1), openResult_(0), openText_{}, description_(nullptr), mode_(259),
      start_(0), end_(0), step_(0), frames_(0), gridCount_(0), noTimeStep_(0), infoIndex_(-1),
      updateWord_(0) {
  RAFFile::Open();
}

RAFFile::~RAFFile() {
  MemTakeDownScope takingDown;
  // Only a handle that Open obtained is closed; Open puts -1 back on failure, so a failed open is
  // never closed.
  const int32_t closed = handle_ >= 0 ? RAFClose(handle_) : 0;
  if (closed < 0) {
    // The path by its own text: nothing is copied in a destructor.
    const char* path = NameText();
    const char* text = RAFErrorText(closed);
    msgprintf(0, 0, "%s: Cannot Close RAF File %s, %s \n", "vuvuDOD", path ? path : "", text ? text : "");
    puprintf(0, 0, 3, "Cannont Close RAF File ");
  }
  handle_ = -1;
  // The schemes go with their classes, before the shared frame list.
  DeleteClasses();
  if (syncId_ != 0) MSunregisterModelData(syncId_);
  frameList_.reset();
}

std::string RAFFile::Path() const {
  const twString path = GetName();
  const char* text = path;
  return text ? text : "";
}

std::shared_ptr<SchemeFrames> RAFFile::Frames() {
  if (!frameList_) {
    std::vector<double> times;
    // Example: start 100, step 10, frames 3 gives times 100, 110, 120; a zero step or a
    // non-positive frame count gives only the start time. The list is built once and shared by
    // later calls.
    const int32_t count = step_ != 0 && frames_ > 0 ? frames_ : 1;
    for (int32_t f = 0; f < count; ++f) times.push_back(static_cast<double>(FrameTimeOf(f)));
    frameList_ = std::make_shared<SchemeFrames>(static_cast<int32_t>(times.size()), times.data());
    MSregisterModelData(syncId_, frameList_.get(), this, nullptr);
  }
  return frameList_;
}

// A linear search over the same times Frames uses; with the example above, 105 gives -1.
int32_t RAFFile::FrameOfTime(int32_t time) const {
  const int32_t count = step_ != 0 && frames_ > 0 ? frames_ : 1;
  for (int32_t f = 0; f < count; ++f)
    if (FrameTimeOf(f) == time) return f;
  return -1;
}

void RAFFile::Open() {
  const twString path = GetName();
  mode_ = 259;
  // The text buffer is cleared before each open, so nothing from an earlier open remains.
  std::memset(openText_, 0, sizeof openText_);
  handle_ = RAFOpen(path, &openResult_, &description_, mode_, openText_);
  if (handle_ < 0) {
    const int32_t code = handle_;
    // Resetting to -1 before the throw keeps the destructor from closing a handle that was never
    // opened.
    handle_ = -1;
    throw RAFAlert_c(161, 27, path, RAFErrorText(code));
  }
  const int32_t header = ReadHeader();
  if (header < 0) throw RAFAlert_c(167, 27, path, RAFErrorText(header));
  // A file without a time step has nothing to check the frame count with.
  if (step_ != 0) {
    // Computed in unsigned arithmetic. Example: start 0, end 100, step 10 expects 11 frames. A
    // mismatch only warns, and the file still loads.
    const uint32_t expected =
        (static_cast<uint32_t>(end_) - static_cast<uint32_t>(start_)) / static_cast<uint32_t>(step_) + 1u;
    if (expected != static_cast<uint32_t>(frames_)) {
      msgprintf(
          0, 0,
          "%s: Bad Timestep Information in RAF File %s,\n     StartTime = %d, EndTime = %d,\n     TimeStep = "
          "%d, FrameCount = %d.\n     Errors may occur\n",
          "vuvuDOD", TextOf(path).c_str(), start_, end_, step_, frames_);
      puprintf(0, 0, 3, "Bad Timestep Information in RAF File\n %s \n Errors may occur",
               TextOf(path).c_str());
    }
  }
  gridCount_ = 0;
  // Each search starts one past the previous hit, so every GRID entry is counted once; the loop
  // stops at the first negative result.
  for (int32_t at = RAFFindTocEntry(description_, "GRID", 0); at >= 0;
       at = RAFFindTocEntry(description_, "GRID", at + 1))
    ++gridCount_;
}

int32_t RAFFile::ReadHeader() {
  infoIndex_ = -1;
  uint8_t info[16] = {};
  int32_t size = sizeof info;
  int32_t time = -1;
  // The INFO record holds start, end, step and frame count as four ints; the index RAF reports for
  // it is kept in infoIndex_.
  const int32_t read = RAFRead(handle_, kRAFReadOnce, &infoIndex_, "INFO ", info, &size, &time);
  if (read < 0) return read;
  start_ = GetInt(info);
  end_ = GetInt(info + 4);
  step_ = GetInt(info + 8);
  frames_ = GetInt(info + 12);
  const int32_t status = RAFStatus(handle_);
  if (status < 0) return status;
  noTimeStep_ = (status & kRAFStatusNoTimeStep) ? 1 : 0;
  // Forcing step 0 makes FrameTimeOf return the start time for every frame, and Frames then builds
  // a single time.
  if (noTimeStep_) step_ = 0;
  return 0;
}

int RAFFile::IsSchemeRunning(DataScheme*) {
  const int32_t status = RAFStatus(handle_);
  // A failed status read counts as not running.
  return status < 0 ? 0 : (status & kRAFStatusWriting);
}

std::string RAFFile::EntryText(int32_t index) const {
  // An index outside the table, or a missing description or table, gives empty text.
  if (!description_ || !description_->toc || index < 0 || index >= description_->tocCount)
    return std::string();
  const char* text = description_->toc[index].text;
  return std::string(text, strnlen(text, sizeof description_->toc[index].text));
}

RAFGridFile::RAFGridFile(int32_t fileId, const char* path) : RAFFile(fileId, path) { BuildGrids(); }

void RAFGridFile::BuildGrids() {
  const twString path = GetName();
  // One class per data-class name of the GRID entries (third token, blanks,
  // hyphens and newlines separating).
  std::vector<std::string> grids;
  // First pass: grid names (the second token) are collected in entry order so the second pass can
  // name a failed grid by its position.
  for (int32_t at = RAFFindTocEntry(GetDescription(), "GRID", 0); at >= 0;
       at = RAFFindTocEntry(GetDescription(), "GRID", at + 1)) {
    std::string text = EntryText(at);
    std::istringstream words(text);
    std::string kind, grid;
    words >> kind >> grid;
    for (char& c : text)
      if (c == '-' || c == '\n') c = ' ';
    std::istringstream parts(text);
    std::string a, b, className;
    parts >> a >> b >> className;
    bool known = false;
    for (DataClass* c : Classes()) known = known || TextOf(c->GetName()) == className;
    if (!known) MakeClass(className.c_str());
    grids.push_back(grid);
  }
  bool failed = false;
  size_t n = 0;
  // Each grid is built in its own try, so a failing grid is reported and the others are still
  // built; the alert comes only after all were tried.
  for (int32_t at = RAFFindTocEntry(GetDescription(), "GRID", 0); at >= 0;
       at = RAFFindTocEntry(GetDescription(), "GRID", at + 1), ++n) {
    try {
      new RAFGrid(*this, at); // its class owns it
    } catch (AppError_c& e) {
      e.Report();
      failed = true;
    } catch (clibError&) {
      RAFError_c(__LINE__, 40, n < grids.size() ? grids[n].c_str() : "").Report();
      failed = true;
    } catch (std::exception&) {
      RAFError_c(__LINE__, 40, n < grids.size() ? grids[n].c_str() : "").Report();
      failed = true;
    }
  }
  // A file with no GRID entries only warns and is not refused.
  if (grids.empty()) puprintf(0, 0, 3, "No Grids in File\n %s", TextOf(path).c_str());
  if (failed) throw RAFAlert_c(__LINE__, 41, path);
  // Slices are requested for every class of the file, only after all grids were attempted.
  for (DataClass* c : Classes()) SceneMakers().gridSlices(c);
}

RAFParticleFile::RAFParticleFile(int32_t fileId, const char* path) : RAFFile(fileId, path) {
  BuildParticles();
}

void RAFParticleFile::BuildParticles() {
  const std::string path = Path();
  const size_t slash = path.rfind('/');
  // Example: "/a/b/plume" gives "plume"; a path without a slash is used whole.
  const std::string className = slash == std::string::npos ? path : path.substr(slash + 1);
  DataClass* dataClass = MakeClass(className.c_str());
  // The RAFParticle constructor adds itself to the class.
  auto* scheme = new RAFParticle(*this, *dataClass);
  SceneMakers().particles(className.c_str(), dataClass->GetId(), scheme->GetId());
}
