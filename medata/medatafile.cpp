/*
 * Reads data files known by tag. NetCDFFile_c opens through the ME netCDF calls, AsciiFile_c walks
 * a file word by word with a set of separator characters, and DataFileTable_c keeps one file per
 * tag. AsciiFile_c holds a cursor made of the current line (line_, lineStart_) and value (value_,
 * valuePosition_). GoToLine sets it and caches each line start in a PositionSave_c; GoToValue and
 * the bunch readers count values from it. Words become numbers through ConvertStringToType, whose
 * type codes 1-6 share sizes with GetVarTypeSize. Most failures print to standard output and
 * return -1 or null, and exceptions caught in members go through Refused.
 */
#include "medata/medatafile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "medata/meerr.h"
#include "medata/mefs.h"
#include "medata/menetcdf.h"

namespace {
// NextWord stops a word at kMaxWord characters. kMaxLine only triggers a warning in GoToLine.
constexpr int kMaxWord = 256;
constexpr int kMaxLine = 1000;

// These types keep no error list: what they catch (a refused allocation is
// "Alloc Failed") goes to standard output, as their other failures do.
int Refused() noexcept {
  const MECaught_c caught = MECaughtNow();
  std::printf("%s\n", caught.text);
  return -1;
}
} // namespace

namespace {

// The text's leading integer as atoi reads it, without atoi's undefined
// overflow: strtoll clamps, the narrowing keeps the low bits.
long long LeadingInteger(const char* text) { return std::strtoll(text, nullptr, 10); }

// Writes nothing when out has room for fewer than sizeof(T) bytes.
template <typename T> void Store(void* out, std::size_t capacity, T value) {
  if (capacity < sizeof(T)) return;
  std::memcpy(out, &value, sizeof(T));
}

} // namespace

// Type codes: 1 signed char, 2 character field, 3 int16, 4 int32 (all three integer codes from the
// leading integer), 5 float, 6 double (both from atof). A capacity of 0 means the type's own size.
// A null text or out writes nothing.
void ConvertStringToType(const char* text, int type, void* out, std::size_t capacity) {
  if (!text || !out) return;
  if (capacity == 0) capacity = static_cast<std::size_t>(GetVarTypeSize(type));
  switch (type) {
  case 1:
    // The integer is narrowed to its low byte, so "300" stores 44.
    Store(out, capacity, static_cast<signed char>(LeadingInteger(text)));
    break;
  case 2: {
    // A fixed field: whatever the word's length, nothing beyond the field.
    char* field = static_cast<char*>(out);
    // Copies at most capacity bytes and zero-fills the rest. "AB" in a 4-byte field gives A, B, 0,
    // 0; a text that fills the field leaves no terminating NUL.
    const std::size_t keep = strnlen(text, capacity);
    std::memcpy(field, text, keep);
    std::memset(field + keep, 0, capacity - keep);
    break;
  }
  case 3:
    Store(out, capacity, static_cast<int16_t>(LeadingInteger(text)));
    break;
  case 4:
    Store(out, capacity, static_cast<int32_t>(LeadingInteger(text)));
    break;
  case 5: {
    // A value beyond float's range becomes an infinity, not an undefined cast.
    const double v = std::atof(text);
    float f;
    if (v > std::numeric_limits<float>::max())
      f = std::numeric_limits<float>::infinity();
    else if (v < -std::numeric_limits<float>::max())
      f = -std::numeric_limits<float>::infinity();
    else
      f = static_cast<float>(v);
    Store(out, capacity, f);
    break;
  }
  case 6:
    Store(out, capacity, std::atof(text));
    break;
  // An unknown code prints a message and writes nothing.
  default:
    std::printf("Type not recognized\n");
    break;
  }
}

// Code 6 and every unknown code count 8 bytes. The readers below step through destination by this
// size.
int GetVarTypeSize(int type) {
  switch (type) {
  case 1:
  case 2:
    return 1;
  case 3:
    return 2;
  case 4:
  case 5:
    return 4;
  default:
    return 8;
  }
}

// A null fileName prints a message and leaves the name empty. If copying the strings throws, both
// are cleared and the failure is printed; the object is still built.
BaseDataFile_c::BaseDataFile_c(const char* tag, const char* fileName, int kind) : kind_(kind) {
  if (!fileName) std::printf("Parameter NULL\n");
  try {
    fileName_ = fileName ? fileName : "";
    tag_ = tag ? tag : "";
  } catch (...) {
    // A file without its name is never opened.
    fileName_.clear();
    tag_.clear();
    Refused();
  }
}

std::string BaseDataFile_c::DisplayName() const { return METoSystemPath(fileName_); }

NetCDFFile_c::NetCDFFile_c(const char* tag, const char* fileName)
    : BaseDataFile_c(tag, fileName, MENetCDFKind) {
  Open();
}

NetCDFFile_c::~NetCDFFile_c() { Close(); }

// Returns 0 at once when already open. Otherwise it opens read-only; state_ becomes 1 on success,
// or -1 with fileId_ -1 on failure.
int NetCDFFile_c::Open() try {
  if (fileId_ >= 0) return 0;
  MEQuietNetCDF_c quiet;
  fileId_ = MEOpenFile(METoInternalPath(fileName_).c_str(), MEModeRead);
  if (fileId_ < 0) {
    std::printf("Unable to open netCDF file: %s\n", DisplayName().c_str());
    state_ = -1;
    fileId_ = -1;
    return -1;
  }
  state_ = 1;
  return 0;
} catch (...) {
  return Refused();
}

// Closes only a valid id and always resets it to -1, so a second call does nothing.
int NetCDFFile_c::Close() {
  if (fileId_ >= 0) MECloseFile(fileId_);
  fileId_ = -1;
  return 0;
}

// A line already recorded keeps its first position.
void PositionSave_c::Add(int line, long position) {
  if (GetLine(line) >= 0) return;
  // The two tables grow together or not at all.
  lines_.push_back(line);
  // If the second push_back throws, the entry just added to lines_ is removed before rethrowing,
  // so lines_[i] still pairs with positions_[i].
  try {
    positions_.push_back(position);
  } catch (...) {
    lines_.pop_back();
    throw;
  }
}

// A linear search that returns -1 for a line never recorded.
long PositionSave_c::GetLine(int line) const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i] == line) return positions_[i];
  return -1;
}

// Newline also ends a word without being a separator. If filling the separators throws, the file
// is not opened.
AsciiFile_c::AsciiFile_c(const char* tag, const char* fileName) : BaseDataFile_c(tag, fileName, MEAsciiKind) {
  try {
    separators_ = {' ', ','};
  } catch (...) {
    Refused();
    return;
  }
  Open();
}

AsciiFile_c::~AsciiFile_c() {
  line_ = -1;
  value_ = -1;
  Close();
}

// Binary mode means no newline translation, so the tellg values stored as line and value positions
// are plain byte offsets.
int AsciiFile_c::Open() try {
  stream_.open(METoSystemPath(fileName_), std::ios::in | std::ios::binary);
  if (!stream_.is_open()) {
    std::printf("Error Opening File: %s\n", DisplayName().c_str());
    state_ = -1;
    return -1;
  }
  state_ = 1;
  return 0;
} catch (...) {
  return Refused();
}

int AsciiFile_c::Close() {
  if (stream_.is_open()) stream_.close();
  return 0;
}

// A duplicate is not added; the call returns 1 either way.
int AsciiFile_c::AddSeperator(char c) try {
  if (!IsSeperator(c)) separators_.push_back(c);
  return 1;
} catch (...) {
  return Refused();
}

// Removes the first match and returns 1, or returns -1 when c was not a separator.
int AsciiFile_c::RemoveSeperator(char c) try {
  for (std::size_t i = 0; i < separators_.size(); ++i) {
    if (separators_[i] == c) {
      separators_.erase(separators_.begin() + static_cast<long>(i));
      return 1;
    }
  }
  return -1;
} catch (...) {
  return Refused();
}

int AsciiFile_c::IsSeperator(char c) const {
  for (char s : separators_)
    if (s == c) return 1;
  return 0;
}

// Skips newlines and separators, then collects characters up to a newline, separator or end of
// file, consuming that terminator. Returns -1 once the word reaches 256 characters, leaving the
// rest in the stream. Returns 0 at end of file when nothing was read or requireEnd is set, and 1
// otherwise.
int AsciiFile_c::NextWord(std::string& word, bool requireEnd) {
  stream_.clear();
  word.clear();
  int c = stream_.get();
  while (c != EOF && (c == '\n' || IsSeperator(static_cast<char>(c)))) c = stream_.get();
  while (c != EOF && c != '\n' && !IsSeperator(static_cast<char>(c))) {
    word.push_back(static_cast<char>(c));
    if (static_cast<int>(word.size()) >= kMaxWord) return -1;
    c = stream_.get();
  }
  // With requireEnd, a last word ended by end of file rather than a separator gives 0, though word
  // holds it.
  if (c == EOF && (requireEnd || word.empty())) return 0;
  return 1;
}

int AsciiFile_c::RefuseNull() const {
  std::printf("File: %s -- Passed NULL pointer for requested value\n", DisplayName().c_str());
  return -1;
}

int AsciiFile_c::ReadValue(int type, void* out, std::size_t capacity) try {
  if (!out) return RefuseNull();
  std::string word;
  const int result = NextWord(word, true);
  if (result == 0) {
    stream_.clear();
    std::printf("File: %s -- Unable to read further (position %ld).\n", DisplayName().c_str(),
                static_cast<long>(stream_.tellg()));
    return -1;
  }
  if (result < 0) {
    std::printf("File: %s -- Word to long (postion %ld).\n", DisplayName().c_str(),
                static_cast<long>(stream_.tellg()));
    return -1;
  }
  ConvertStringToType(word.c_str(), type, out, capacity);
  return 1;
} catch (...) {
  return Refused();
}

// Lines count from 0. Positions the stream at the line's start and returns that byte offset; a
// cached start is used directly.
long AsciiFile_c::GoToLine(int line) try {
  stream_.clear();
  const long known = lineIndex_.GetLine(line);
  if (known >= 0) {
    stream_.seekg(known);
    line_ = line;
    lineStart_ = valuePosition_ = known;
    value_ = 0;
    return known;
  }
  int current = 0;
  long position = 0;
  if (line >= line_ && line_ >= 0) {
    current = line_;
    position = lineStart_;
  }
  stream_.seekg(position);
  while (current < line) {
    int length = 0;
    int c = stream_.get();
    while (c != EOF && c != '\n') {
      // An over-long line is reported once, at its 1001st character, and still skipped.
      if (++length == kMaxLine + 1)
        std::printf("File: %s -- Line %d too long (MAX: %d)\n", DisplayName().c_str(), current, kMaxLine);
      c = stream_.get();
    }
    // Reaching line n takes n newlines. A target past the last newline fails here and nothing is
    // cached.
    if (c == EOF) {
      std::printf("File: %s -- Unable to reach line %d -- End of File\n", DisplayName().c_str(), line);
      stream_.clear();
      return -1;
    }
    ++current;
  }
  position = static_cast<long>(stream_.tellg());
  // The line start is cached, so the next GoToLine to this line seeks straight there.
  lineIndex_.Add(line, position);
  line_ = line;
  lineStart_ = valuePosition_ = position;
  value_ = 0;
  return position;
} catch (...) {
  return Refused();
}

// Value 0 is the line's first word. A lower index restarts from lineStart_; a higher one continues
// from the last value reached.
long AsciiFile_c::GoToValue(int value, int stopAtLineEnd) try {
  stream_.clear();
  if (value < value_) {
    stream_.seekg(lineStart_);
    value_ = 0;
  } else {
    stream_.seekg(valuePosition_);
  }
  int steps = value - value_;
  int done = 0;
  while (done < steps) {
    int length = 0;
    int c = stream_.get();
    // Each step consumes one word and its terminator. When the position is on a separator the word
    // is empty, so a line opening with a separator counts it as a value.
    while (c != EOF && c != '\n' && !IsSeperator(static_cast<char>(c))) {
      if (++length == kMaxWord + 1)
        std::printf("File: %s -- Line %d  Value %d -- Value Too Long (FilePosition %ld)",
                    DisplayName().c_str(), line_, value_ + done, static_cast<long>(stream_.tellg()));
      c = stream_.get();
    }
    if (c == EOF) {
      std::printf("File: %s -- Unable to reach value # %d on line %d -- End of File\n", DisplayName().c_str(),
                  value, line_);
      stream_.clear();
      return -1;
    }
    // With stopAtLineEnd, a newline ends the search and is pushed back. Without it, the newline is
    // consumed and counting runs on into the next line.
    if (c == '\n' && stopAtLineEnd) {
      stream_.unget();
      std::printf("File: %s -- Unable to reach value # %d on line %d", DisplayName().c_str(), value, line_);
      return -1;
    }
    // Trailing separators are skipped and the next character is pushed back, so valuePosition_
    // lands on the next word. With space and comma as separators, one step on "a, b" stops on 'b'.
    if (c != '\n') {
      c = stream_.get();
      while (c != EOF && IsSeperator(static_cast<char>(c))) c = stream_.get();
      if (c != EOF)
        stream_.unget();
      else
        stream_.clear();
      // A separator run that ends in a newline fails only while steps remain, and the newline
      // stays unread.
      if (c == '\n' && stopAtLineEnd && done + 1 < steps) {
        std::printf("File: %s -- Unable to reach value # %d on line %d", DisplayName().c_str(), value, line_);
        return -1;
      }
    }
    ++done;
  }
  value_ = value;
  valuePosition_ = static_cast<long>(stream_.tellg());
  return valuePosition_;
} catch (...) {
  return Refused();
}

// An offset past the end is reported but still sought. The state is cleared before the reached
// position is returned.
long AsciiFile_c::GoToByte(long offset) try {
  stream_.clear();
  stream_.seekg(0, std::ios::end);
  const long end = static_cast<long>(stream_.tellg());
  stream_.seekg(offset);
  if (!stream_) std::printf("File: %s error\n", DisplayName().c_str());
  if (offset > end) std::printf("File: %s -- Byte %ld past End of File\n", DisplayName().c_str(), offset);
  stream_.clear();
  return static_cast<long>(stream_.tellg());
} catch (...) {
  return Refused();
}

// A short read prints, clears the state and returns -1; destination keeps the bytes read.
int AsciiFile_c::Read(int count, int size, void* destination) try {
  if (count < 0 || size < 0) return -1;
  if (!destination && count > 0 && size > 0) return RefuseNull();
  stream_.read(static_cast<char*>(destination), static_cast<std::streamsize>(count) * size);
  if (stream_.gcount() < static_cast<std::streamsize>(count) * size) {
    stream_.clear();
    std::printf("Hit EOF in %s at byte: %ld", DisplayName().c_str(), static_cast<long>(stream_.tellg()));
    return -1;
  }
  return 1;
} catch (...) {
  return Refused();
}

// Reads count*size*stride bytes in one buffer and keeps the first size bytes of each stride group.
// Count 3, size 4, stride 2 reads 24 bytes and keeps bytes 0-3, 8-11 and 16-19. The skipped slots
// after the last kept one must also be in the file.
int AsciiFile_c::ReadEverySoOftenBinary(int count, int size, int stride, void* destination) try {
  if (stride < 1) stride = 1;
  if (stride == 1) return Read(count, size, destination);
  if (count < 0 || size < 0) return -1;
  if (!destination && count > 0 && size > 0) return RefuseNull();
  const std::size_t bytes = static_cast<std::size_t>(count) * size * stride;
  std::vector<char> work;
  try {
    work.resize(bytes);
  } catch (const std::bad_alloc&) {
    std::printf("Alloc Failed ( %zu Bytes) \n", bytes);
    return -1;
  }
  stream_.read(work.data(), static_cast<std::streamsize>(bytes));
  if (static_cast<std::size_t>(stream_.gcount()) < bytes) {
    stream_.clear();
    std::printf("File: %s -- End of File\n", DisplayName().c_str());
    return -1;
  }
  char* out = static_cast<char*>(destination);
  for (int i = 0; i < count; ++i)
    std::memcpy(out + static_cast<std::size_t>(i) * size,
                work.data() + static_cast<std::size_t>(i) * size * stride, static_cast<std::size_t>(size));
  return 1;
} catch (...) {
  return Refused();
}

// Stores each word in consecutive GetVarTypeSize(type) slots and then discards stride-1 words,
// whose read results are not checked.
int AsciiFile_c::ReadEverySoOftenAscii(int count, int stride, int type, void* destination) try {
  if (!destination && count > 0) return RefuseNull();
  char* out = static_cast<char*>(destination);
  const int size = GetVarTypeSize(type);
  std::string word;
  for (int i = 0; i < count; ++i) {
    if (NextWord(word, false) <= 0) {
      std::printf("File: %s -- End of File\n", DisplayName().c_str());
      return -1;
    }
    ConvertStringToType(word.c_str(), type, out + static_cast<std::size_t>(i) * size);
    for (int s = 1; s < stride; ++s) NextWord(word, false);
  }
  return 1;
} catch (...) {
  return Refused();
}

int AsciiFile_c::ReadThisBunchAscii(int count, const int* values, int type, void* destination) {
  return ReadNoSpaceBunchAscii(count, values, nullptr, type, destination);
}

// For each i, goes to value values[i] of the current line, reads it, cuts it to widths[i]
// characters when widths is given and non-negative, and stores it in slot i. Indexes may come in
// any order, because GoToValue restarts from lineStart_ for a lower one.
int AsciiFile_c::ReadNoSpaceBunchAscii(int count, const int* values, const int* widths, int type,
                                       void* destination) try {
  if ((!destination || !values) && count > 0) return RefuseNull();
  char* out = static_cast<char*>(destination);
  const int size = GetVarTypeSize(type);
  std::string word;
  for (int i = 0; i < count; ++i) {
    if (GoToValue(values[i], 0) < 0 || NextWord(word, false) <= 0) {
      std::printf("File: %s -- End of File\n", DisplayName().c_str());
      return -1;
    }
    if (widths && widths[i] >= 0 && static_cast<int>(word.size()) > widths[i])
      word.resize(static_cast<std::size_t>(widths[i]));
    ConvertStringToType(word.c_str(), type, out + static_cast<std::size_t>(i) * size);
    // NextWord moved past the word, so seeking back puts the stream where value_ and
    // valuePosition_ say it is.
    stream_.clear();
    stream_.seekg(valuePosition_);
  }
  return 1;
} catch (...) {
  return Refused();
}

// Returns the position just past the terminator of the first word equal to text, or -1 at end of
// file. Over-long word results are never compared.
long AsciiFile_c::ScanToString(const char* text) try {
  std::string word;
  const std::string wanted = text ? text : "";
  while (true) {
    const int result = NextWord(word, false);
    if (result == 0) {
      std::printf("ScanString: %s not found.\n", wanted.c_str());
      stream_.clear();
      return -1;
    }
    if (result > 0 && word == wanted) return static_cast<long>(stream_.tellg());
  }
} catch (...) {
  return Refused();
}

// Returns the position just after c. With stopAtLineEnd, a newline ends the search and stays
// consumed.
long AsciiFile_c::ScanToChar(char c, int stopAtLineEnd) try {
  while (true) {
    const int got = stream_.get();
    if (got == EOF) {
      stream_.clear();
      std::printf("ScanChar: %c not found.\n", c);
      return -1;
    }
    if (got == c) return static_cast<long>(stream_.tellg());
    if (got == '\n' && stopAtLineEnd) {
      std::printf("ScanChar: %c not found on line.\n", c);
      return -1;
    }
  }
} catch (...) {
  return Refused();
}

// Moves the stream back to the start of the word before the current position, skipping separators
// and newlines, and copies that word into *word when given. Returns -1 when no word lies before.
// Each call leaves the stream on a word start, so repeated calls walk back one word at a time.
int AsciiFile_c::StepBackWord(std::string* word) {
  stream_.clear();
  long position = static_cast<long>(stream_.tellg()) - 1;
  auto charAt = [&](long p) {
    stream_.seekg(p);
    return stream_.get();
  };
  while (position >= 0) {
    const int c = charAt(position);
    if (c != '\n' && !IsSeperator(static_cast<char>(c))) break;
    --position;
  }
  if (position < 0) return -1;
  long end = position;
  while (position >= 0) {
    const int c = charAt(position);
    if (c == '\n' || IsSeperator(static_cast<char>(c))) break;
    --position;
  }
  const long start = position + 1;
  if (word) {
    word->clear();
    stream_.seekg(start);
    for (long p = start; p <= end; ++p) word->push_back(static_cast<char>(stream_.get()));
  }
  stream_.clear();
  stream_.seekg(start);
  if (!stream_) {
    std::printf("File: %s -- Read Failed (pos %ld).\n", DisplayName().c_str(), start);
    return -1;
  }
  return 1;
}

// Returns the start of the nearest earlier word equal to text, or -1 once no earlier word remains.
long AsciiFile_c::BackUpToWord(const char* text) try {
  const std::string wanted = text ? text : "";
  std::string word;
  while (StepBackWord(&word) > 0) {
    if (word == wanted) return static_cast<long>(stream_.tellg());
  }
  return -1;
} catch (...) {
  return Refused();
}

int AsciiFile_c::BackUpWord(int count) try {
  for (int i = 0; i < count; ++i)
    if (StepBackWord(nullptr) < 0) return -1;
  return 1;
} catch (...) {
  return Refused();
}

// A tag already declared returns its file when the names also match, and null with a message
// otherwise. A new file's constructor opens it; a kind other than "netCDF" or "ASCII" leaves file
// null and returns null below.
BaseDataFile_c* DataFileTable_c::Add(const char* tag, const char* fileName, const char* kind) try {
  const std::string t = tag ? tag : "";
  const std::string name = fileName ? fileName : "";
  for (auto& f : files_) {
    if (f->Tag() == t) {
      if (f->FileName() == name) return f.get();
      std::printf("Tag %s already declared for file %s (not %s)\n", t.c_str(),
                  METoSystemPath(f->FileName()).c_str(), METoSystemPath(name).c_str());
      return nullptr;
    }
  }
  std::unique_ptr<BaseDataFile_c> file;
  const std::string k = kind ? kind : "";
  if (k == "netCDF")
    file.reset(new (std::nothrow) NetCDFFile_c(tag, fileName));
  else if (k == "ASCII")
    file.reset(new (std::nothrow) AsciiFile_c(tag, fileName));
  if (!file) {
    std::printf("Alloc Failed\n");
    return nullptr;
  }
  files_.push_back(std::move(file));
  return files_.back().get();
} catch (...) {
  Refused();
  return nullptr;
}

// Tags are searched before file names, so a tag match wins over another entry whose file name
// equals the text.
BaseDataFile_c* DataFileTable_c::GetDataFile(const char* tagOrName) try {
  const std::string wanted = tagOrName ? tagOrName : "";
  for (auto& f : files_)
    if (f->Tag() == wanted) return f.get();
  for (auto& f : files_)
    if (f->FileName() == wanted) return f.get();
  std::printf("File: %s not declared.\n", METoSystemPath(wanted).c_str());
  return nullptr;
} catch (...) {
  Refused();
  return nullptr;
}

BaseDataFile_c* DataFileTable_c::GetDataFile(int index) try {
  // An out-of-range index is reported on standard error and gives null.
  if (index < 0 || index >= Count()) {
    std::fprintf(stderr, "DataFile %d not defined.\n", index);
    return nullptr;
  }
  return files_[static_cast<std::size_t>(index)].get();
} catch (...) {
  Refused();
  return nullptr;
}
