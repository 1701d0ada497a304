#include "riri3z/options/colorfile.h"

#include "platform/savefile.h"
#include "twClib/twbyteorder.h"
#include "twClib/twerror.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

const char kProgram[] = "riri3Z";
const char kColorMagic[] = "REZA_COLOR_1.2";
const char kColorMagic10[] = "REZA_COLOR_1.0";
const char kColorPrefix[] = "REZA_COLOR_";
const char kReservedMagic[] = "REZA_COLOR_RESERVED_1.3";
const char kScaleMagic[] = "REZA_SCALE_1.2";
const char kScaleMagic10[] = "REZA_SCALE_1.0";
const char kScalePrefix[] = "REZA_SCALE_";
constexpr size_t kPrefixBytes = 11;

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string Magic(const char* text) {
  std::string m(kMagicBytes, '\0');
  std::memcpy(&m[0], text, std::strlen(text));
  return m;
}

bool MagicIs(const uint8_t* magic, const char* text) {
  return Magic(text).compare(0, kMagicBytes, reinterpret_cast<const char*>(magic), kMagicBytes) == 0;
}

// What every kind of file says when it cannot be opened or read, or is no
// file of this program.
const char kOpenLog[] = "Unable to Open file %s \n";
const char kOpenShow[] = "Unable to open file '%s'.";
const char kReadLog[] = "Unable to read %s \n";
const char kReadShow[] = "Unable to read file '%s'.";
const char kPrefixShow[] = "The file %s \nis not a riri3Z color file";
const char kShortLog[] = "Unable to read from %s \n";
const char kShortShow[] = "Unable to read from file '%s'.";

// The texts in which the kinds of file differ; a null text is not written.
struct FileTexts {
  bool program; // logged texts start with "riri3Z: "
  const char* prefixLog;
  const char* incompatibleShow; // the prefix, but not the reader's format
  const char* incompatibleLog;
};

const FileTexts kColorTexts{
    true, "The file %s \n\tis not a riri3Z color file\n",
    "The file %s\nis an incompatible format riri3Z color file",
    "LoadColorsOkCallback: The file %s\n\tis an incompatible format riri3Z color file\n"};
const FileTexts kReservedTexts{
    false, "LoadColorsOkCallback: The file %s \n\tis not a riri3Z color file\n",
    "The file %s\nis an incompatible format riri3Z color file",
    "LoadColorsOkCallback: The file %s\n\tis an incompatible format riri3Z color file\n"};
const FileTexts kScaleTexts{
    true, "LoadColorsOkCallback: The file %s \n\tis not a riri3Z color file\n",
    "The file %s\nis an incompatible format riri3Z scale file",
    "LoadColorsOkCallback: The file %s\n\tis an incompatible format riri3Z scale file\n"};

void LogPath(const FileTexts& t, const char* format, const std::string& path) {
  if (!format) return;
  std::string f = t.program ? std::string("%s: ") + format : std::string(format);
  char text[2048];
  if (t.program)
    std::snprintf(text, sizeof text, f.c_str(), kProgram, path.c_str());
  else
    std::snprintf(text, sizeof text, f.c_str(), path.c_str());
  msgprintf(0, 0, "%s", text);
}

void ShowPath(const char* format, const std::string& path, int level = 0) {
  char text[2048];
  std::snprintf(text, sizeof text, format, path.c_str());
  puprintf(0, 0, level, "%s", text);
}

// Opens a file and reads its magic; false (reported) when either fails.
bool OpenAndReadMagic(const FileTexts& t, const std::string& path, File& file, uint8_t* magic) {
  file.reset(std::fopen(path.c_str(), "rb"));
  if (!file) {
    LogPath(t, kOpenLog, path);
    ShowPath(kOpenShow, path);
    return false;
  }
  std::memset(magic, 0, kMagicBytes);
  if (std::fread(magic, 1, kMagicBytes, file.get()) == 0) {
    LogPath(t, kReadLog, path);
    ShowPath(kReadShow, path);
    return false;
  }
  return true;
}

bool PrefixIs(const FileTexts& t, const std::string& path, const uint8_t* magic, const char* prefix) {
  if (std::memcmp(magic, prefix, kPrefixBytes) == 0) return true;
  ShowPath(kPrefixShow, path);
  LogPath(t, t.prefixLog, path);
  return false;
}

// Opens a file, reads its magic and checks the kind's prefix.
bool OpenWithPrefix(const FileTexts& t, const std::string& path, File& file, uint8_t* magic,
                    const char* prefix) {
  return OpenAndReadMagic(t, path, file, magic) && PrefixIs(t, path, magic, prefix);
}

// The format a reader takes, and a known other format with the same prefix
// that it refuses with texts of its own.
struct FileFormat {
  const FileTexts& texts;
  const char* prefix;
  const char* magic;
  const char* otherMagic;
  int otherLevel;
  const char* otherShow; // given the path, whether or not it names it
  const char* otherLog;  // null: not logged
};

const FileFormat kColorFormat{
    kColorTexts, kColorPrefix, kColorMagic, kColorMagic10, 0, "Unable to read 1.0 color files in OS2",
    nullptr};
const FileFormat kReservedFormat{kReservedTexts,
                                 kColorPrefix,
                                 kReservedMagic,
                                 kColorMagic,
                                 0,
                                 "The file %s\n is not a reserved color format file",
                                 "The file %s\n is not a reserved color format file\n"};
const FileFormat kScaleFormat{
    kScaleTexts, kScalePrefix, kScaleMagic, kScaleMagic10, 3, "Scale file format 1.0 is not supported",
    nullptr};

// Opens a file and reads its magic; false (reported) unless the file is in
// the reader's format.
bool OpenFormat(const FileFormat& k, const std::string& path, File& file) {
  const FileTexts& t = k.texts;
  uint8_t magic[kMagicBytes];
  if (!OpenWithPrefix(t, path, file, magic, k.prefix)) return false;
  if (MagicIs(magic, k.magic)) return true;
  const bool other = MagicIs(magic, k.otherMagic);
  ShowPath(other ? k.otherShow : t.incompatibleShow, path, other ? k.otherLevel : 0);
  LogPath(t, other ? k.otherLog : t.incompatibleLog, path);
  return false;
}

void ShortRead(const FileTexts& t, const std::string& path) {
  LogPath(t, kShortLog, path);
  ShowPath(kShortShow, path);
}

// Reads n bytes; false (reported as a short read) when fewer come.
bool ReadExactly(const FileTexts& t, const std::string& path, File& file, uint8_t* bytes, size_t n) {
  if (std::fread(bytes, 1, n, file.get()) == n) return true;
  ShortRead(t, path);
  return false;
}

// The bytes of a file, written as pieces; a failed piece names its texts.
struct Piece {
  std::string bytes;
  const char* failLog;  // logged (with the texts' program rule)
  const char* failShow; // shown, or null
};

// Writes the pieces as the new contents of path; a failed piece names its
// texts, and a path the user may not write is refused as one that cannot
// be opened.
bool WriteReplacing(const FileTexts& t, const std::string& path, const std::vector<Piece>& pieces,
                    const char* openShow) {
  platform::SaveFile_c f;
  if (f.Open(path) != 0) {
    LogPath(t, kOpenLog, path);
    ShowPath(openShow, path);
    return false;
  }
  const Piece* failed = nullptr;
  for (const Piece& p : pieces) {
    if (!f.Write(p.bytes.data(), p.bytes.size())) {
      failed = &p;
      break;
    }
  }
  if (!failed && !f.Commit()) failed = &pieces.back();
  if (failed) {
    LogPath(t, failed->failLog, path);
    if (failed->failShow) ShowPath(failed->failShow, path);
    return false;
  }
  return true;
}

std::string BE32(uint32_t v) {
  uint8_t b[4];
  tw::PutBE32(b, v);
  return std::string(reinterpret_cast<char*>(b), 4);
}

int32_t ComponentToFile(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 8); }

// Writes the magic and the body; a body that fails logs bodyLog and shows
// bodyShow (when not null).
bool WriteMagicAndBody(const FileTexts& t, const std::string& path, const char* magic, std::string body,
                       const char* bodyLog = "Unable to write to %s \n", const char* bodyShow = nullptr) {
  return WriteReplacing(
      t, path, {{Magic(magic), "Unable to write to %s \n", nullptr}, {std::move(body), bodyLog, bodyShow}},
      "Unable to write colormap file '%s'.");
}

} // namespace

int32_t ComponentFromFile(int32_t stored) {
  double v = std::trunc(stored * 0.00390625);
  return v < 0 ? 0 : v > 255 ? 255 : static_cast<int32_t>(v);
}

bool WriteColorFile(const ColorControl_c& control, const std::string& path) {
  if (!control.HasRange()) return false;
  const std::vector<ColorEntry> entries = control.Entries();
  std::string body = BE32(static_cast<uint32_t>(entries.size()));
  for (const ColorEntry& e : entries) {
    uint8_t b[kColorFileEntryBytes];
    tw::PutBE32(b, ComponentToFile(e.red));
    tw::PutBE32(b + 4, ComponentToFile(e.green));
    tw::PutBE32(b + 8, ComponentToFile(e.blue));
    tw::PutBE32(b + 12, static_cast<uint32_t>(e.held));
    tw::PutBEF32(b + 16, e.position);
    body.append(reinterpret_cast<char*>(b), sizeof b);
  }
  return WriteMagicAndBody(kColorTexts, path, kColorMagic, std::move(body));
}

namespace {

// The entries after the magic: the count, the entries allocated and read,
// then spread over the control. Entries that cannot be allocated raise the
// memory error; nothing of the control changes before the entries are read.
bool ReadColorFileBody(ColorControl_c& control, const std::string& path, File& f) {
  const FileTexts& t = kColorTexts;
  uint8_t nb[4];
  if (!ReadExactly(t, path, f, nb, sizeof nb)) return false;
  // A count outside the palette cannot be a block's; refuse it before
  // reading (or allocating) anything for it.
  int32_t n = static_cast<int32_t>(tw::GetBE32(nb));
  if (n < 1 || n > kPaletteEntries) {
    ShortRead(t, path);
    return false;
  }
  std::vector<uint8_t> raw;
  std::vector<ColorEntry> table;
  try {
    raw.resize(static_cast<size_t>(n) * kColorFileEntryBytes);
    table.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    throw AppMemError_c("colorcntrl", __LINE__);
  }
  if (!ReadExactly(t, path, f, raw.data(), raw.size())) return false;
  for (int i = 0; i < n; ++i) {
    const uint8_t* b = raw.data() + i * kColorFileEntryBytes;
    table[i].red = ComponentFromFile(static_cast<int32_t>(tw::GetBE32(b)));
    table[i].green = ComponentFromFile(static_cast<int32_t>(tw::GetBE32(b + 4)));
    table[i].blue = ComponentFromFile(static_cast<int32_t>(tw::GetBE32(b + 8)));
    table[i].held = static_cast<int32_t>(tw::GetBE32(b + 12));
    table[i].position = tw::GetBEF32(b + 16);
  }
  f.reset();
  ApplyColorEntries(control, table.data(), n);
  control.SetModified(1);
  if (ColorControlOwner_c* owner = GetColorControlOwner()) owner->Refresh(&control);
  return true;
}

} // namespace

bool ReadColorFile(ColorControl_c& control, const std::string& path) {
  if (!control.HasRange()) return false;
  // What goes wrong while the file is read or its texts are shown is
  // reported here, and the file is closed whatever happened.
  try {
    File f;
    if (!OpenFormat(kColorFormat, path, f)) return false;
    return ReadColorFileBody(control, path, f);
  } catch (twError& error) {
    error.Report();
  } catch (const std::bad_alloc&) {
    AppMemError_c("colorcntrl", __LINE__).Report();
  }
  return false;
}

bool WriteReservedColorFile(const ReservedColors& c, const std::string& path) {
  std::string body;
  for (const auto* a : {&c.red, &c.green, &c.blue})
    for (int32_t v : *a) body += BE32(static_cast<uint32_t>(ComponentToFile(v)));
  return WriteMagicAndBody(kReservedTexts, path, kReservedMagic, std::move(body),
                           "Unable to write to '%s'. \n", "Unable to write to '%s'.");
}

bool ReadReservedColorFile(ReservedColors& colors, const std::string& path) {
  const FileTexts& t = kReservedTexts;
  File f;
  if (!OpenFormat(kReservedFormat, path, f)) return false;
  uint8_t raw[3 * 4 * kReservedColors];
  if (!ReadExactly(t, path, f, raw, sizeof raw)) return false;
  ReservedColors got;
  int k = 0;
  for (auto* a : {&got.red, &got.green, &got.blue})
    for (int32_t& v : *a) v = ComponentFromFile(static_cast<int32_t>(tw::GetBE32(raw + 4 * k++)));
  colors = got;
  return true;
}

bool WriteScaleFile(const ScaleTable& table, const std::string& path) {
  std::string body;
  for (const ScaleEntry& e : table) {
    uint8_t b[8];
    tw::PutBEF32(b, e.value);
    tw::PutBE32(b + 4, static_cast<uint32_t>(e.set));
    body.append(reinterpret_cast<char*>(b), sizeof b);
  }
  return WriteMagicAndBody(kScaleTexts, path, kScaleMagic, std::move(body));
}

bool ReadScaleFile(ScaleTable& table, const std::string& path) {
  const FileTexts& t = kScaleTexts;
  File f;
  if (!OpenFormat(kScaleFormat, path, f)) return false;
  uint8_t raw[8 * kScaleRows];
  if (!ReadExactly(t, path, f, raw, sizeof raw)) return false;
  for (int i = 0; i < kScaleRows; ++i)
    table[i] = {tw::GetBEF32(raw + 8 * i), static_cast<int32_t>(tw::GetBE32(raw + 8 * i + 4))};
  return true;
}
