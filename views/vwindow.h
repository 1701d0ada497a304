// Windows and controls of the user-interface layer.
//
// A VWindow wraps one toolkit widget together with its resource name, its
// class and its background colour. A parent owns its children: deleting a
// window deletes the children left in it, and a child deleted first leaves
// its parent. Frames are pixels (or fractions) of the parent's client area.
//
// Values set from code never call a handler; only user input and an
// explicit clicked() do, and a click always runs the most derived clicked().
#ifndef VIEWS_VWINDOW_H
#define VIEWS_VWINDOW_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "views/vobject.h"

struct VImpl; // the toolkit side, private to the layer
class VMenu;
class VRscArchiver;
class VPort;

class VWindow : public VObject {
public:
  ~VWindow() override;
  VWindow(const VWindow&) = delete;
  VWindow& operator=(const VWindow&) = delete;

  const VClass& iam() const override;
  static const VClass& theClass();

  // show(true) shows the window and, when it is shown already, brings it to
  // the top; show(false) hides it and keeps the object.
  virtual void show(bool on = true);
  bool isShown() const;
  void bringToTop();
  // Disabling greys the window and every child.
  virtual void enable(bool on = true);
  void disable() { enable(false); }
  bool isEnabled() const;

  void setBackground(const VColor& c);
  const VColor& background() const { return background_; }

  const std::string& name() const { return name_; }
  void setName(const std::string& n) { name_ = n; }
  virtual void setTitle(const std::string& t);
  std::string title() const;

  // The child (at any depth) of exactly that name whose class is cls or
  // derives from it; null when there is none or it has another class.
  VWindow* findWindow(const std::string& name, const VClass& cls) const;
  template <class T> T* find(const std::string& name) const {
    return static_cast<T*>(findWindow(name, T::theClass()));
  }

  VWindow* parent() const { return parent_; }
  const std::vector<VWindow*>& children() const { return children_; }

  // The frame relative to the parent's client area, and on the screen.
  VFrame frame() const;
  void screenRect(int& x, int& y, int& w, int& h) const;
  void redraw();

  VImpl* impl() const { return impl_; }

protected:
  // A derived class makes its toolkit side with attach() in its constructor.
  explicit VWindow(VWindow* parent);
  void attach(VImpl* impl, const VFrame& frame);

private:
  friend struct VImpl;
  VWindow* parent_;
  std::vector<VWindow*> children_;
  VImpl* impl_ = nullptr;
  std::string name_;
  VColor background_;
  // Set while the destructor runs: children then leave their widgets to the
  // parent's widget, which deletes them all at once.
  bool dying_ = false;

protected:
  // True when the parent is being deleted (its widget takes ours with it).
  bool parentDying() const { return parent_ && parent_->dying_; }
};

// Style bit: do not show the control when it is made.
constexpr int kVHidden = 0x800;

class VControl : public VWindow {
public:
  const VClass& iam() const override;
  static const VClass& theClass();

  // Mouse events in the control's own coordinates. The press captures the
  // mouse: moves and the release arrive until the button is up, also outside
  // the control.
  virtual void mouseDn(int x, int y);
  virtual void mouseMv(int x, int y, int buttonDown);
  virtual void mouseUp(int x, int y);
  virtual void mouseDbl(int x, int y);
  virtual void paint();
  // 1 when the control paints its whole area itself.
  virtual int erased();
  virtual void getMinSize(int& w, int& h) const;

protected:
  // A control with its own painting (dials, views).
  VControl(const VFrame& frame, VWindow* parent, int style = 0);
  // A control on a toolkit widget made by a derived class.
  explicit VControl(VWindow* parent) : VWindow(parent) {}
};

// A drawing area: paint() and the mouse virtuals.
class VView : public VControl {
public:
  VView(const VFrame& frame, VWindow* parent, int style = 0) : VControl(frame, parent, style) {}
  const VClass& iam() const override;
  static const VClass& theClass();
};

// An empty area of the layout that code fills with its own controls.
class VPlaceholder : public VControl {
public:
  VPlaceholder(const VFrame& frame, VWindow* parent, int style = 0);
  const VClass& iam() const override;
  static const VClass& theClass();
};

class VDialog : public VWindow {
public:
  // A dialog whose layout the resource file will give (getObject).
  VDialog();
  VDialog(const VFrame& frame, VWindow* parent, const std::string& title);
  ~VDialog() override;
  const VClass& iam() const override;
  static const VClass& theClass();

  // The Enter key when no edit line consumed it; true when handled.
  virtual bool enterHit();
  // Called after the layout was read, with the archive still open.
  virtual void loadResources(VRscArchiver& archive);
  // The owner for placement and stacking.
  void setOwner(VWindow* owner) { owner_ = owner; }
  VWindow* owner() const { return owner_; }

  // Builds the toolkit window (the archive calls it with the stored size).
  void realize(const VFrame& frame, VWindow* owner, const std::string& title);

private:
  VWindow* owner_ = nullptr;
};

// The application's main window: it carries the menu bar; closing it calls
// quit(), and a false answer hides it and ends the event loop.
class VAppView : public VWindow {
public:
  explicit VAppView(const VFrame& frame = VFrame(0, 0, 350, 55));
  ~VAppView() override;
  const VClass& iam() const override;
  static const VClass& theClass();

  virtual bool quit();
  void addMenu(VMenu* menu);
  void removeMenu(VMenu* menu);
  VMenu* menu() const { return menu_; }
  // The close request as the window system sends it.
  void closeRequest();

private:
  VMenu* menu_ = nullptr;
};

// ---- Controls ----

class VButton : public VControl {
public:
  VButton(const VFrame& frame, VWindow* parent, const std::string& label = "", int style = 0);
  const VClass& iam() const override;
  static const VClass& theClass();

  template <class T, class M> void uponClick(T* client, M method) {
    onClick_ = vbind::Bind<VButton*>(client, method);
  }
  void uponClick(std::function<void(VButton*)> f) { onClick_ = std::move(f); }
  // A click: runs the bound handler. User clicks come here too.
  virtual void clicked();
  void hilite(int on);
  int isHilited() const;
  // Pictures shown released and pressed (bitmaps of the archive).
  void setImages(const std::string& up, const std::string& down);
  // 1 shows the pressed picture, 0 the released one.
  void setStartSequence(int pressed);
  void setLabel(const std::string& label);
  std::string label() const;

protected:
  VButton(VWindow* parent) : VControl(parent) {}
  std::function<void(VButton*)> onClick_;
};

// Two-state button; exclusivity among radio buttons is left to the program.
class VToggleButton : public VButton {
public:
  VToggleButton(const VFrame& frame, VWindow* parent, const std::string& label = "", int style = 0);
  const VClass& iam() const override;
  static const VClass& theClass();
  void setState(int on);
  int getState() const;

protected:
  VToggleButton(VWindow* parent) : VButton(parent) {}
};

class VCheckBox : public VToggleButton {
public:
  VCheckBox(const VFrame& frame, VWindow* parent, const std::string& label = "", int style = 0);
  const VClass& iam() const override;
  static const VClass& theClass();
};

class VRadioButton : public VToggleButton {
public:
  VRadioButton(const VFrame& frame, VWindow* parent, const std::string& label = "", int style = 0);
  const VClass& iam() const override;
  static const VClass& theClass();
};

class VEditLine : public VControl {
public:
  VEditLine(const VFrame& frame, VWindow* parent, int style = 0);
  const VClass& iam() const override;
  static const VClass& theClass();

  void setText(const std::string& text);
  std::string text() const;
  void getText(VString& out) const { out = text(); }
  void setMaxLength(int n);
  int maxLength() const;
  // 0 left, 1 centre, 2 right.
  void align(int how);
  // The user changed the text; the mark stays until cleared.
  template <class T, class M> void uponChange(T* client, M method) {
    onChange_ = vbind::Bind<VEditLine*>(client, method);
  }
  void uponChange(std::function<void(VEditLine*)> f) { onChange_ = std::move(f); }
  // Enter in the line: with a handler bound the line consumes Enter.
  template <class T, class M> void uponEnter(T* client, M method) {
    onEnter_ = vbind::Bind<VEditLine*>(client, method);
  }
  void uponEnter(std::function<void(VEditLine*)> f) { onEnter_ = std::move(f); }
  bool hasEnterHandler() const { return static_cast<bool>(onEnter_); }
  int changed() const { return changed_; }
  void clearChanged() { changed_ = 0; }

  // Called by the toolkit side.
  void userChanged();
  void userEnter();

private:
  std::function<void(VEditLine*)> onChange_, onEnter_;
  int changed_ = 0;
  std::string last_; // the text at the last notification
};

class VTextBox : public VControl {
public:
  VTextBox(const VFrame& frame, VWindow* parent, const std::string& text = "", int style = 0);
  const VClass& iam() const override;
  static const VClass& theClass();
  void setText(const std::string& text);
  std::string text() const;
  void setTextColor(const VColor& c);
  void setBackColor(const VColor& c);
};

// Rows are numbered from 0; -1 means no selection.
class VListBox : public VControl {
public:
  VListBox(const VFrame& frame, VWindow* parent, int style = 0);
  const VClass& iam() const override;
  static const VClass& theClass();
  void clear();
  int append(const std::string& text);
  int count() const;
  std::string rowText(int row) const;
  void select(int row);
  int selected() const;
  void repaintOff() {}
  void repaintOn() {}
  template <class T, class M> void uponSelect(T* client, M method) {
    onSelect_ = vbind::Bind<VListBox*>(client, method);
  }
  void uponSelect(std::function<void(VListBox*)> f) { onSelect_ = std::move(f); }
  template <class T, class M> void uponDoubleClick(T* client, M method) {
    onDouble_ = vbind::Bind<VListBox*>(client, method);
  }
  void userSelect(bool doubleClick);

private:
  std::function<void(VListBox*)> onSelect_, onDouble_;
};

class VComboBox : public VControl {
public:
  VComboBox(const VFrame& frame, VWindow* parent, int style = 0);
  const VClass& iam() const override;
  static const VClass& theClass();
  void clear();
  int append(const std::string& text);
  int count() const;
  void select(int row);
  int selected() const;
  std::string selectedText() const;
  template <class T, class M> void uponSelect(T* client, M method) {
    onSelect_ = vbind::Bind<VComboBox*>(client, method);
  }
  void uponSelect(std::function<void(VComboBox*)> f) { onSelect_ = std::move(f); }
  void userSelect();

private:
  std::function<void(VComboBox*)> onSelect_;
};

class VScrollBar : public VControl {
public:
  VScrollBar(const VFrame& frame, VWindow* parent, bool vertical = false, int style = 0);
  const VClass& iam() const override;
  static const VClass& theClass();
  // Limits and the steps of the arrows and of a click into the trough.
  void setValues(int lo, int hi, int line, int page);
  void setPos(int pos);
  int getPos() const;
  int lineStep() const { return line_; }
  int pageStep() const { return page_; }
  // Tracking on: changes while the thumb is dragged; off: one at release.
  void setTracking(bool on);
  bool tracking() const { return tracking_; }
  template <class T, class M> void uponChange(T* client, M method) {
    onChange_ = vbind::Bind<VScrollBar*>(client, method);
  }
  void uponChange(std::function<void(VScrollBar*)> f) { onChange_ = std::move(f); }
  void userChange();
  int lo() const { return lo_; }
  int hi() const { return hi_; }

private:
  std::function<void(VScrollBar*)> onChange_;
  int lo_ = 0, hi_ = 100, line_ = 1, page_ = 10;
  bool tracking_ = true;
};

// Read-only text with both scroll bars.
class VTextEditor : public VControl {
public:
  VTextEditor(const VFrame& frame, VWindow* parent, int style = 0);
  ~VTextEditor() override;
  const VClass& iam() const override;
  static const VClass& theClass();
  void setText(const std::string& text);
  std::string text() const;
  // Puts the selection at the end of the text and scrolls it into view.
  void selectEnd();
};

#endif
