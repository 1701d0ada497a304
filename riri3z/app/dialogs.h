// Dialog bases: dialogs whose layout the resource file gives by name,
// option dialogs with Apply, Ok and Close, and option dialogs of a scene
// object that ask vuvuDOD for value ranges. Also the About dialog and the
// splash window.
#ifndef RIRI3Z_APP_DIALOGS_H
#define RIRI3Z_APP_DIALOGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "riri3z/app/registry.h"
#include "views/vwindow.h"

class ResourceDialog_c : public VDialog {
public:
  ResourceDialog_c(VWindow* parent, const std::string& resourceFile, const std::string& resourceName);
  int Loaded() const { return loaded_; }
  const std::string& ResourceName() const { return resourceName_; }
  const std::string& ResourceFile() const { return resourceFile_; }

protected:
  int loaded_ = 0;
  std::string resourceName_;
  std::string resourceFile_;
};

class OptionDialog_c : public ResourceDialog_c {
public:
  OptionDialog_c(VWindow* parent, const std::string& resourceFile, const std::string& resourceName);
  // Enter: a click on the Apply button when there is one; always handled.
  bool enterHit() override;
  virtual int Apply() { return 1; }
  virtual void Close() { show(false); }
  virtual void Ok() {
    if (Apply()) Close();
  }

protected:
  VButton* applyButton_ = nullptr;
  VButton* okButton_ = nullptr;
  VButton* closeButton_ = nullptr;
};

// The scene object and operator a dialog edits, as far as the dialog needs
// them.
struct OptionTarget {
  int32_t typeCode = 0;
  int32_t objectId = 0;
  int32_t operatorCode = 0;
};

class ObjectOptionDialog_c : public OptionDialog_c, public ReplyClient_c {
public:
  ObjectOptionDialog_c(VWindow* parent, const std::string& resourceFile, const std::string& resourceName,
                       const OptionTarget& target);
  // Cancels the requests still waiting, so no late reply reaches a dialog
  // that has gone.
  ~ObjectOptionDialog_c() override;
  virtual void Popup() {}
  virtual void Popdown() { show(false); }
  virtual void Reapply() {}
  void SetRange(ReplyCallback_c, const unsigned char*) override {}

  // The tag replies carry: the id of the newest request, so a reply to an
  // older one can be told apart.
  int32_t GetReplyHandler() const { return replyTag_; }
  int PendingReplies() const { return pending_; }
  void AddPendingReply() { ++pending_; }
  void DropPendingReply() {
    if (pending_ > 0) --pending_;
  }
  // Sends a range request for the target (MSG_QUERY) and returns its id.
  int32_t RequestRange();
  const OptionTarget& Target() const { return target_; }

private:
  OptionTarget target_;
  int32_t replyTag_ = 0;
  int pending_ = 0;
  std::vector<int32_t> requests_;
};

class AboutDialog : public ResourceDialog_c {
public:
  AboutDialog(VWindow* parent, const std::string& resourceFile);
  bool enterHit() override {
    show(false);
    return true;
  }
};

void ShowCopyrightDialog(VWindow* parent, const std::string& resourceFile);
void CloseCopyrightDialog();
VDialog* CopyrightDialog();

#endif
