// The option dialogs of the scene operators: one dialog per operator of an
// object, each with its own copy of the operator's option record. Apply
// sends the record with MSG_SET_OPTIONS; Popup fills the controls from the
// copy and asks vuvuDOD for the operator's state (MSG_QUERY), whose reply
// (SetRange) fills them again unless a newer query is on its way.
#ifndef RIRI3Z_OPTIONS_OPTIONDIALOGS_H
#define RIRI3Z_OPTIONS_OPTIONDIALOGS_H

#include "link/optionrecords.h"
#include "riri3z/app/dialogs.h"
#include "riri3z/panels/optionseams.h"

#include <functional>
#include <string>

// Registers the factory of every dialog below under its class name.
void RegisterOptionDialogs();

// The context with the operator code of a dialog whose operator has one
// code everywhere (isosurface 11, contours 2, coloured fields 1, reference
// lines 10, streamlines 16, particles 8). Arrows, shapes and labels keep the
// code their object gave them (labels of a set of points: 4 to 7).
inline OptionDialogContext WithOperator(const OptionDialogContext& context, int32_t code) {
  OptionDialogContext c = context;
  c.operatorCode = code;
  return c;
}

// What every dialog below keeps of its context besides the base's target.
class OptionDialogBase_c : public ObjectOptionDialog_c {
public:
  OptionDialogBase_c(const OptionDialogContext& context, const std::string& resourceName,
                     const OptionTable& table);
  const OptionRecord_c& Copy() const { return copy_; }
  // Popup fills the controls and shows the dialog; Popdown hides it.
  void Popup() override;
  void Popdown() override { show(false); }
  // Reapply sends the defaults.
  void Reapply() override { Default(); }
  // Shows the copy in the controls and asks for the operator's state.
  virtual void Fill() = 0;
  // Sets the copy to the operator's defaults and sends it.
  virtual void Default() = 0;

protected:
  // Ok for the dialogs that hide on Ok whatever Apply made of the controls.
  void ApplyAndHide() {
    Apply();
    show(false);
  }
  // The colour editor of the scale colours, made when missing.
  void OpenScaleColors();
  // The scale editor for the operator's variable, made when missing; with
  // no variable nothing opens.
  void OpenScaleEditor();

  OptionRecord_c copy_;
  VWindow* parentWindow_;
  std::function<std::string()> variableName_;
};

class IsoOptionDialog_c : public OptionDialogBase_c {
public:
  explicit IsoOptionDialog_c(const OptionDialogContext& context);
  int Apply() override;
  void SetRange(ReplyCallback_c callback, const unsigned char* record) override;
  void Fill() override;
  void Default() override;
  int32_t ColorControlId() const { return colorControl_; }

private:
  VTextBox *max_, *min_, *transText_;
  VEditLine* value_;
  VScrollBar* trans_;
  VButton* colors_;
  int32_t colorControl_ = -1;
};

class ContourOptionDialog_c : public OptionDialogBase_c {
public:
  explicit ContourOptionDialog_c(const OptionDialogContext& context);
  int Apply() override;
  void SetRange(ReplyCallback_c callback, const unsigned char* record) override;
  void Fill() override;
  void Default() override;

private:
  VTextBox *max_, *min_;
  VEditLine *high_, *low_, *interval_;
};

class ColFieldsOptionDialog_c : public OptionDialogBase_c {
public:
  explicit ColFieldsOptionDialog_c(const OptionDialogContext& context);
  int Apply() override;
  void Ok() override { ApplyAndHide(); }
  void SetRange(ReplyCallback_c callback, const unsigned char* record) override;
  void Fill() override;
  void Default() override;

private:
  void ShowCopy();
  VTextBox *max_, *min_, *transText_;
  VEditLine* distort_;
  VToggleButton *on_, *off_;
  VScrollBar* trans_;
};

class RefLineOptionDialog_c : public OptionDialogBase_c {
public:
  explicit RefLineOptionDialog_c(const OptionDialogContext& context);
  int Apply() override;
  void SetRange(ReplyCallback_c callback, const unsigned char* record) override;
  void Fill() override;
  void Default() override;

private:
  struct Axis {
    VTextBox *max, *min, *units;
    VEditLine *high, *low, *interval;
  };
  Axis axes_[3];
};

class ArrowOptionDialog_c : public OptionDialogBase_c {
public:
  explicit ArrowOptionDialog_c(const OptionDialogContext& context);
  int Apply() override;
  void Ok() override { ApplyAndHide(); }
  // Default, then Apply: the controls show the copy from construction on,
  // so the second record equals the first.
  void Reapply() override;
  void SetRange(ReplyCallback_c callback, const unsigned char* record) override;
  void Fill() override;
  void ReadControls();
  void Default() override;

private:
  void ShowStyle(const OptionRecord_c& style, bool emptyLowest);
  VTextBox *mins_[3], *maxs_[3];
  VEditLine *multi_[3], *offset_[3], *length_;
  VToggleButton *onB_[3], *offB_[3];
  VToggleButton *speed_, *single_, *standard_, *barbs_, *badData_;
};

class StreamOptionDialog_c : public OptionDialogBase_c {
public:
  explicit StreamOptionDialog_c(const OptionDialogContext& context);
  int Apply() override;
  void SetRange(ReplyCallback_c callback, const unsigned char* record) override;
  void Fill() override;
  void Default() override;

private:
  VTextBox *mins_[3], *maxs_[3];
  VEditLine* multi_[3];
  VToggleButton *faster_, *better_;
};

// Shapes and labels share the limits, data range, offset presets and size
// controls.
class PointOptionDialog_c : public OptionDialogBase_c {
public:
  PointOptionDialog_c(const OptionDialogContext& context, const std::string& resourceName,
                      const OptionTable& table, const char* sizeFormat);
  void Default() override;
  void Fill() override;

protected:
  // Limits, size and offsets from a record laid out as the table says.
  void ShowLimits(float upper, float lower);
  void ShowSize(float size);
  void ShowOffsets(float x, float y, float z);
  void ReadCommon(float& upper, float& lower, float offsets[3]) const;
  VEditLine *up_, *low_;
  VTextBox *maxData_, *minData_, *sizeText_;
  VScrollBar *offsets_[3], *size_;
  const char* sizeFormat_;
};

class ColShapeOptionDialog_c : public PointOptionDialog_c {
public:
  explicit ColShapeOptionDialog_c(const OptionDialogContext& context);
  int Apply() override;
  void Ok() override { ApplyAndHide(); }
  void SetRange(ReplyCallback_c callback, const unsigned char* record) override;
  void Fill() override;

private:
  void ShowKind(int32_t kind);
  void ShowPattern(int32_t pattern);
  VToggleButton* kinds_[3];
  VTextBox* transText_;
  VScrollBar* trans_;
};

class LabelOptionDialog_c : public PointOptionDialog_c {
public:
  explicit LabelOptionDialog_c(const OptionDialogContext& context);
  int Apply() override;
  void SetRange(ReplyCallback_c callback, const unsigned char* record) override;
  void Fill() override;

private:
  void ShowLabel(const OptionRecord_c& options);
  VToggleButton* facing_[6]; // by facing code: +X, +Y, +Z, -X, -Y, -Z
  VToggleButton *badData_, *point_, *units_;
};

class PartOptionDialog_c : public OptionDialogBase_c {
public:
  explicit PartOptionDialog_c(const OptionDialogContext& context);
  int Apply() override;
  void SetRange(ReplyCallback_c callback, const unsigned char* record) override;
  void Fill() override;
  void Default() override;

private:
  void ShowCopy();
  VEditLine *inc_, *maxClip_, *minClip_;
  VToggleButton *height_, *type_, *source_;
};

#endif
