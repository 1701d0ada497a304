/*
 * Keeps a registry of named classes, with a base pointer for isA checks and a factory for each
 * name. Also provides the standard colour table and VGuard, which runs a callback and reports any
 * exception it throws.
 */
#include "views/vobject.h"

#include <exception>
#include <map>
#include <memory>

#include "twClib/twerror.h"

namespace {

struct Registered {
  std::unique_ptr<VClass> cls;
  VClass::Factory factory;
};

// A function-local static, so the registry exists before its first use.
std::map<std::string, Registered>& Registry() {
  static std::map<std::string, Registered> registry;
  return registry;
}

} // namespace

VClass::VClass(const char* name, const VClass* base) : name_(name), base_(base) {}

// Walks from this class through its bases, so a class counts as itself and as each of its
// ancestors.
bool VClass::isA(const VClass& cls) const {
  for (const VClass* c = this; c; c = c->base_)
    if (c == &cls) return true;
  return false;
}

const VClass& VClass::Register(const char* name, const VClass& base, Factory factory) {
  Registered& r = Registry()[name];
  // Registering a name again keeps the first VClass and its base, so earlier references stay
  // valid, but the factory is replaced.
  if (!r.cls) r.cls = std::make_unique<VClass>(name, &base);
  r.factory = std::move(factory);
  return *r.cls;
}

const VClass* VClass::Find(const std::string& name) {
  auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : it->second.cls.get();
}

VClass::Factory VClass::FactoryOf(const std::string& name) {
  auto it = Registry().find(name);
  // Unknown names give an empty factory.
  return it == Registry().end() ? Factory() : it->second.factory;
}

VObject::~VObject() = default;

const VClass& VObject::theClass() {
  static const VClass c("VObject", nullptr);
  return c;
}

const VClass& VObject::iam() const { return theClass(); }

VColor VColor::Standard(int index) {
  // The sixteen standard colours; 7 is the window grey of dialogs.
  static const VColor table[16] = {{255, 255, 255}, {0, 0, 0},     {0, 0, 255},   {255, 0, 0},
                                   {255, 0, 255},   {0, 255, 0},   {0, 255, 255}, {212, 208, 200},
                                   {128, 128, 128}, {0, 0, 128},   {128, 0, 0},   {128, 0, 128},
                                   {0, 128, 0},     {0, 128, 128}, {128, 128, 0}, {192, 192, 192}};
  // Any index outside 0..15 falls back to the window grey.
  if (index < 0 || index > 15) index = 7;
  return table[index];
}

// Returns true only when f finishes normally; otherwise the exception is reported here and does
// not leave through the caller.
bool VGuard(const char* where, const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (twError& e) {
    e.Report();
  } catch (const std::exception& e) {
    msgprintf(-1, -1, "%s: exception in %s: %s\n", AppProgramName(), where, e.what());
  } catch (...) {
    msgprintf(-1, -1, "%s: unknown exception in %s\n", AppProgramName(), where);
  }
  return false;
}
