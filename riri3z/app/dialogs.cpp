/*
 * Builds dialogs from a resource archive by name and wires their buttons. ResourceDialog_c loads
 * the layout and sets loaded_, which each derived constructor checks first, so a broken resource
 * leaves a dialog with no handlers. OptionDialog_c binds Apply, Ok and Close; ObjectOptionDialog_c
 * keeps its range requests in the shared request registry and cancels the waiting ones when
 * destroyed. The splash window is one lazily made dialog in a file-local pointer.
 */
#include "riri3z/app/dialogs.h"

#include "twClib/debug.h"
#include "views/vrscarchiver.h"

#include <cstdio>

ResourceDialog_c::ResourceDialog_c(VWindow* parent, const std::string& resourceFile,
                                   const std::string& resourceName)
    : resourceName_(resourceName), resourceFile_(resourceFile) {
  setOwner(parent);
  VRscArchiver archive;
  if (!archive.open(resourceFile)) return;
  // loaded_ is set before getObject and reset on failure, so derived constructors skip wiring when
  // the named dialog is not in the archive; an archive that does not open leaves it 0 as well.
  loaded_ = 1;
  if (!archive.getObject(resourceName, this, VDialog::theClass(), parent, true)) {
    loaded_ = 0;
    std::fprintf(stderr, "Error Reading the resourse file '%s'. Unable to getObject '%s'\n",
                 resourceFile.c_str(), resourceName.c_str());
  } else {
    loadResources(archive);
    if (parent) setBackground(parent->background());
  }
  archive.close();
}

OptionDialog_c::OptionDialog_c(VWindow* parent, const std::string& resourceFile,
                               const std::string& resourceName)
    : ResourceDialog_c(parent, resourceFile, resourceName) {
  if (!loaded_) return;
  struct Row {
    const char* name;
    VButton** slot;
    void (OptionDialog_c::*click)();
  };
  // ApplyButton has no member pointer and gets its own lambda below. A button missing from the
  // resource is reported and its slot stays null, which is why enterHit checks it.
  const Row rows[] = {{"ApplyButton", &applyButton_, nullptr},
                      {"OkButton", &okButton_, &OptionDialog_c::Ok},
                      {"CloseButton", &closeButton_, &OptionDialog_c::Close}};
  for (const Row& row : rows) {
    *row.slot = find<VButton>(row.name);
    if (!*row.slot) {
      std::fprintf(stderr, "Error Reading the resource file '%s'. Unable to find '%s' for '%s'\n",
                   resourceFile.c_str(), row.name, resourceName.c_str());
      continue;
    }
    // The most derived override runs: the call goes through the vtable.
    if (row.click)
      (*row.slot)->uponClick([this, f = row.click](VButton*) { (this->*f)(); });
    else
      (*row.slot)->uponClick([this](VButton*) { Apply(); });
  }
}

bool OptionDialog_c::enterHit() {
  if (applyButton_) applyButton_->clicked();
  return true;
}

ObjectOptionDialog_c::ObjectOptionDialog_c(VWindow* parent, const std::string& resourceFile,
                                           const std::string& resourceName, const OptionTarget& target)
    : OptionDialog_c(parent, resourceFile, resourceName), target_(target) {}

ObjectOptionDialog_c::~ObjectOptionDialog_c() {
  for (int32_t id : requests_) TheRequestRegistry().Cancel(id);
}

int32_t ObjectOptionDialog_c::RequestRange() {
  // Each request raises the pending count before it is registered, whatever Register returns.
  AddPendingReply();
  RequestRegistry_c& registry = TheRequestRegistry();
  // The tag is the id this request will get.
  replyTag_ = registry.LastId() + 1;
  ReplyCallback_c callback;
  callback.client = this;
  callback.tag = replyTag_;
  int32_t id = registry.Register(target_.typeCode, target_.objectId, target_.operatorCode, &callback);
  // Forget ids that have been answered, keep the ones still waiting.
  std::vector<int32_t> waiting;
  for (int32_t r : requests_)
    if (registry.Pending(r)) waiting.push_back(r);
  waiting.push_back(id);
  requests_.swap(waiting);
  return id;
}

AboutDialog::AboutDialog(VWindow* parent, const std::string& resourceFile)
    : ResourceDialog_c(parent, resourceFile, "AboutDialog") {
  if (!loaded_) return;
  VButton* ok = find<VButton>("OkButton");
  if (!ok) {
    DebugPrintAt("about", 31, "Error Reading the resource file '%s'. Unable to find '%s' for '%s'\n",
                 resourceFile.c_str(), "OkButton", "AboutDialog");
    return;
  }
  ok->uponClick([this](VButton*) { show(false); });
}

namespace {
ResourceDialog_c* copyright = nullptr;
}

void ShowCopyrightDialog(VWindow* parent, const std::string& resourceFile) {
  // Made once, on the first call, and never deleted; later calls reuse it with its first parent
  // and resource file, and CloseCopyrightDialog does nothing before that first call.
  if (!copyright) copyright = new ResourceDialog_c(parent, resourceFile, "CopyrightDialog");
  copyright->show(true);
}

void CloseCopyrightDialog() {
  if (copyright) copyright->show(false);
}

VDialog* CopyrightDialog() { return copyright; }
