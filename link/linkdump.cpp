/*
 * Renders link records as one line of text and reads argument tokens back into LinkArg values,
 * both driven by the message catalogue. FormatRecord walks a spec's fields and prints each one
 * according to its kind. ParseLinkArgs turns blank-separated tokens into the arguments that
 * BuildRecord takes. ParseLinkType resolves a type given by number or by catalogue name.
 */
#include "link/linkdump.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {
// Backslash-escapes quotes and backslashes and writes a newline as \n. Every other byte below 32
// or from 127 up becomes \xHH, so a tab prints as \x09.
std::string Quote(const std::string& s) {
  std::string q = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += static_cast<char>(c);
    } else if (c == '\n') {
      q += "\\n";
    } else if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      q += buf;
    } else {
      q += static_cast<char>(c);
    }
  }
  return q + "\"";
}

std::string Real(double v) {
  char buf[64];
  // Nine significant digits are enough to give a float32 back exactly.
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// An 8-byte value (a time in seconds since 1970, say) in as few digits as
// give it back exactly, at least those of Real.
std::string Real64(double v) {
  char buf[64];
  // Whole values below 1e15 print without exponent or fraction, so 1e10 prints as 10000000000
  // rather than the 1e+10 that %.9g would give.
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  // For other values, the loop keeps the first precision from 9 to 17 digits that reads back
  // equal; 17 digits always suffice for a double.
  for (int digits = 9; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}
} // namespace

// Writes the high nibble first, so 0xA5 becomes "a5".
std::string HexBytes(const uint8_t* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    s += digits[data[i] >> 4];
    s += digits[data[i] & 15];
  }
  return s;
}

std::string FormatRecord(LinkDir dir, const MessageRecord& rec) {
  const MessageSpec* spec = FindSpec(dir, rec.Type());
  if (!spec) return "type " + std::to_string(rec.Type()) + " (unknown)";
  std::string s = spec->name;
  for (const FieldSpec& f : spec->fields) {
    std::string v;
    switch (f.kind) {
    case FieldKind::I16:
      v = std::to_string(rec.I16(f.offset));
      break;
    case FieldKind::I32:
    case FieldKind::Present:
      v = std::to_string(rec.I32(f.offset));
      break;
    case FieldKind::F32:
      v = Real(rec.F32(f.offset));
      break;
    case FieldKind::F64:
      v = Real64(rec.F64(f.offset));
      break;
    case FieldKind::Char:
      v = Quote(std::string(1, static_cast<char>(rec.Payload()[f.offset])));
      break;
    case FieldKind::Num32:
      // Num32 shows both readings of the same four bytes, integer first and float second, because
      // the record's kind word decides which one the receiver uses.
      v = std::to_string(rec.I32(f.offset)) + "/" + Real(rec.F32(f.offset));
      break;
    case FieldKind::Text:
      v = Quote(rec.Text(f.offset, f.width));
      break;
    case FieldKind::I32Array:
      for (int k = 0; k < f.width / 4; ++k) v += (k ? "," : "") + std::to_string(rec.I32(f.offset + 4 * k));
      break;
    case FieldKind::Bytes: {
      unsigned sum = 0;
      // Computes a 24-bit rolling checksum. For example, bytes {1, 2} give 1, then 1·31 + 2 = 33,
      // which prints as "[2 bytes 000021]".
      for (int k = 0; k < f.width; ++k) sum = (sum * 31 + rec.Payload()[f.offset + k]) & 0xffffffu;
      char buf[32];
      std::snprintf(buf, sizeof buf, "[%d bytes %06x]", f.width, sum);
      v = buf;
      break;
    }
    case FieldKind::Unset:
    case FieldKind::Overlay:
      // Unset and overlay fields are skipped entirely, name included.
      continue;
    }
    s += " ";
    // Blanks in field names become underscores, so "file id" prints as file_id=.
    for (const char* p = f.name; *p; ++p) s += *p == ' ' ? '_' : *p;
    s += "=" + v;
  }
  return s;
}

namespace {
bool ParseInt(const std::string& s, int64_t& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  // Base 0 accepts decimal, 0x hex and leading-0 octal. The whole string must be used, so "12x"
  // fails. Text past the int64 range is clamped by strtoll rather than refused.
  v = std::strtoll(s.c_str(), &end, 0);
  return *end == '\0';
}
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
} // namespace

bool ParseLinkArgs(const std::string& text, std::vector<LinkArg>& out, std::string& error) {
  std::istringstream in(text);
  std::string tok;
  // out is cleared first; on failure it keeps the arguments parsed before the bad token.
  out.clear();
  while (in >> tok) {
    bool ok = true;
    LinkArg a;
    if (tok == "n") {
      a = LinkArg(nullptr);
    } else if (tok.size() >= 2 && tok[1] == ':') {
      std::string body = tok.substr(2);
      switch (tok[0]) {
      case 'i': {
        int64_t v = 0;
        ok = ParseInt(body, v);
        a = LinkArg(v);
        break;
      }
      case 'd': {
        // Reals are read in the "C" locale whatever the process's locale says.
        std::istringstream num(body);
        num.imbue(std::locale::classic());
        double v = 0;
        // The whole body must be a number: for "1.5x", peek finds the x and the token fails.
        ok = static_cast<bool>(num >> v) && num.peek() == EOF;
        a = LinkArg(v);
        break;
      }
      case 't': {
        std::string s;
        for (size_t k = 0; k < body.size(); ++k) {
          // A % not followed by two hex digits is kept as it stands.
          if (body[k] == '%' && k + 2 < body.size() && Hex(body[k + 1]) >= 0 && Hex(body[k + 2]) >= 0) {
            s += static_cast<char>(Hex(body[k + 1]) * 16 + Hex(body[k + 2]));
            k += 2;
          } else {
            s += body[k];
          }
        }
        a = LinkArg(s);
        break;
      }
      case 'T': {
        int64_t count = 0;
        // For example, body "x:5" gives "xxxxx"; the count must be 0 to 99999.
        ok = body.size() >= 3 && body[1] == ':' && ParseInt(body.substr(2), count) && count >= 0 &&
             count < 100000;
        if (ok) a = LinkArg(std::string(static_cast<size_t>(count), body[0]));
        break;
      }
      case 'b': {
        size_t colon = body.find(':');
        int64_t seed = 0, count = 0;
        ok = colon != std::string::npos && ParseInt(body.substr(0, colon), seed) &&
             ParseInt(body.substr(colon + 1), count) && count >= 0 && count < 100000;
        if (ok) {
          std::string bytes(static_cast<size_t>(count), '\0');
          // For example, b:250:3 gives the bytes 250, 1 and 8.
          for (int64_t k = 0; k < count; ++k) bytes[k] = static_cast<char>((seed + 7 * k) & 0xff);
          a = LinkArg(LinkBytes{bytes.data(), bytes.size()});
        }
        break;
      }
      case 'l': {
        std::vector<int32_t> v;
        std::istringstream list(body);
        std::string item;
        // An empty item, as in "1,,2", fails, while an empty body gives an empty list. Each value
        // is cast to int32.
        while (ok && std::getline(list, item, ',')) {
          int64_t x = 0;
          ok = ParseInt(item, x);
          v.push_back(static_cast<int32_t>(x));
        }
        a = LinkArg(v);
        break;
      }
      default:
        ok = false;
      }
    } else {
      ok = false;
    }
    if (!ok) {
      error = "bad argument '" + tok + "'";
      return false;
    }
    out.push_back(std::move(a));
  }
  return true;
}

int32_t ParseLinkType(LinkDir dir, const std::string& token) {
  int64_t v;
  if (ParseInt(token, v))
    return PayloadSize(dir, static_cast<int32_t>(v)) >= 0 ? static_cast<int32_t>(v) : -1;
  for (const MessageSpec& s : Catalogue(dir))
    if (token == s.name) return s.type;
  return -1;
}
