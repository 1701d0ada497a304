// Roots of the user-interface layer: class identity, handler binding, texts,
// frames and colours.
//
// Every window and control names its class with a VClass; a class knows its
// base, so asking for a base class finds every class derived from it. Classes
// that the resource file may name beyond the built-in kinds are registered by
// the module that owns them, by an explicit call (static initialisers of a
// static library would be dropped by the linker).
//
// Handlers are bound as a client object and a member function; the member
// may take the sender's arguments or none. The layer calls every handler
// through VGuard, so an exception never crosses into the toolkit: a twError
// is reported, anything else becomes one message line, and the loop goes on.
#ifndef VIEWS_VOBJECT_H
#define VIEWS_VOBJECT_H

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

class VWindow;
struct VFrame;

class VClass {
public:
  // Makes a control of a registered class inside parent at the frame.
  using Factory = std::function<VWindow*(const VFrame&, VWindow* parent)>;

  VClass(const char* name, const VClass* base);
  const std::string& name() const { return name_; }
  const VClass* base() const { return base_; }
  // True when this class is cls or derives from it.
  bool isA(const VClass& cls) const;

  // Registers a class the resource file may name as a control kind. The
  // returned class lives for the whole run; registering a name again replaces
  // its factory and keeps the class.
  static const VClass& Register(const char* name, const VClass& base, Factory factory);
  // The registered class of that name, or null.
  static const VClass* Find(const std::string& name);
  // The factory of a registered class (empty for built-in classes).
  static Factory FactoryOf(const std::string& name);

private:
  std::string name_;
  const VClass* base_;
};

class VObject {
public:
  virtual ~VObject();
  virtual const VClass& iam() const;
  static const VClass& theClass();
};

// Owning text.
class VString : public std::string {
public:
  using std::string::string;
  VString() = default;
  VString(const std::string& s) : std::string(s) {}
  const char* gets() const { return c_str(); }
  void puts(const char* s) { assign(s ? s : ""); }
};

// A path in and out of the file dialog.
class VPathString : public VString {
public:
  using VString::VString;
};

// A placement in pixels with the origin at the top left of the parent's
// client area (the screen for top-level windows), or in fractions of the
// parent's client area for code-made children.
struct VFrame {
  VFrame() = default;
  VFrame(int x, int y, int w, int h) : x(x), y(y), w(w), h(h) {}
  VFrame(double fx, double fy, double fw, double fh) : fraction(true), x(fx), y(fy), w(fw), h(fh) {}
  bool fraction = false;
  double x = 0, y = 0, w = 0, h = 0;
};

struct VColor {
  VColor() = default;
  VColor(unsigned char r, unsigned char g, unsigned char b) : r(r), g(g), b(b) {}
  bool operator==(const VColor& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const VColor& o) const { return !(*this == o); }
  // The class library's standard colours by number (7: the dialog grey).
  static VColor Standard(int index);
  unsigned char r = 212, g = 208, b = 200;
};

// Runs f, reporting whatever it throws: a twError through its Report, any
// other exception as one msgprintf line naming where. Returns false when f
// threw.
bool VGuard(const char* where, const std::function<void()>& f);

namespace vbind {
// A handler from a client and a member function that takes the sender's
// arguments or nothing; the member's result is ignored.
template <class... A, class T, class M> std::function<void(A...)> Bind(T* client, M method) {
  return [client, method](A... args) {
    if constexpr (std::is_invocable_v<M, T*, A...>)
      (void)std::invoke(method, client, args...);
    else
      (void)std::invoke(method, client);
  };
}
} // namespace vbind

#endif
