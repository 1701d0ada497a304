/*
 * Writes an 8-bit indexed image as a GIF87a file. Gif87aWrite emits the header, the global colour
 * table and the image descriptor, then Encoder_c compresses the pixels with LZW into
 * length-prefixed sub-blocks, and a trailer ends the file. The encoder keeps its string table as a
 * hash of offsets into a byte store and assigns new codes from end + 1 upward. It widens codes as
 * the table grows and sends a clear code to start over when the codes or the store run out. Every
 * function returns 0 on success or the stream's rdstate bits on failure.
 */
#include "vuvudod/draw/gif87a.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

constexpr int kHashSlots = 8193;
constexpr int kStoreBytes = 64000;
constexpr int kMaxString = 61; // a string of 61 bytes is never looked up

void PutLE16(std::ostream& out, int v) {
  out.put(static_cast<char>(v & 0xFF));
  out.put(static_cast<char>((v >> 8) & 0xFF));
}

class Encoder_c {
public:
  // With 8 colour bits the clear code is 256, the end code 257, and codes start 9 bits wide.
  Encoder_c(std::ostream& out, int colourBits, Gif87aStats_c* stats)
      : out_(out), stats_(stats), clear_(1 << colourBits), end_(clear_ + 1), startSize_(colourBits + 1),
        slots_(new std::int32_t[kHashSlots]), store_(new std::uint8_t[kStoreBytes]) {}

  int Encode(const Gif87aImage_c& im) {
    // The first data byte is the LZW minimum code size, which is the colour bits.
    out_.put(static_cast<char>(startSize_ - 1));
    if (!out_) return State();
    std::memset(buffer_, 0, sizeof buffer_);
    bitPos_ = 0;
    size_ = startSize_;
    if (int rc = PutCode(clear_)) return rc;
    ResetTable();
    int length = 0;
    std::uint32_t hash = 0;
    int code = 0;
    for (int row = 0; row < im.height; ++row) {
      // A bottom-up buffer is read last row first, so the file's first row is the buffer's last.
      int bufferRow = im.bottomUp ? im.height - 1 - row : row;
      const std::uint8_t* p = im.pixels + static_cast<std::size_t>(bufferRow) * im.stride;
      for (int x = 0; x < im.width; ++x) {
        std::uint8_t c = p[x];
        string_[length++] = c;
        if (length == 1) {
          code = c;
          hash = 301u * c + 903u;
          continue;
        }
        // Mixes each byte and the running length into the previous hash; the unsigned arithmetic
        // wraps.
        hash = (static_cast<std::uint32_t>(c) + static_cast<std::uint32_t>(length)) * hash;
        int slot = static_cast<int>(hash % kHashSlots);
        int found = -1;
        bool empty = false;
        // Linear probing starts one slot past the hash; an empty slot (-1) ends the search with no
        // match, and that slot is where a new record goes.
        for (int probes = 0; probes < kHashSlots; ++probes) {
          slot = (slot + 1) % kHashSlots;
          std::int32_t rec = slots_[slot];
          if (rec < 0) {
            empty = true;
            break;
          }
          if (store_[rec + 2] == length && std::memcmp(store_.get() + rec + 3, string_, length) == 0) {
            found = rec;
            break;
          }
        }
        // A match of up to 60 bytes extends the string; otherwise the code of the string without c
        // is sent.
        if (found >= 0 && length + 3 < 64) {
          code = store_[found] | store_[found + 1] << 8;
          continue;
        }
        if (int rc = PutCode(code)) return rc;
        // A code number is used for every string sent, even when no empty slot was found and so no
        // record is stored.
        ++assigned_;
        if (empty) {
          int newCode = end_ + assigned_;
          store_[used_] = static_cast<std::uint8_t>(newCode & 0xFF);
          store_[used_ + 1] = static_cast<std::uint8_t>((newCode >> 8) & 0xFF);
          store_[used_ + 2] = static_cast<std::uint8_t>(length);
          std::memcpy(store_.get() + used_ + 3, string_, length);
          slots_[slot] = used_;
          used_ += length + 3;
        }
        string_[0] = c;
        length = 1;
        code = c;
        hash = 301u * c + 903u;
        // With 8 colour bits, once assigned reaches 255 the next code is 512 and codes grow to 10
        // bits.
        if (end_ + assigned_ == (1 << size_)) ++size_;
        // Starts over before the 12-bit code space runs out, or when the store lacks room for the
        // largest record of 3 header bytes and 61 string bytes; the pending one-byte string is
        // sent first, so the new table starts empty.
        if (end_ + assigned_ > 4093 || kStoreBytes - used_ < 64) {
          if (int rc = PutCode(code)) return rc;
          // A decoder makes a table entry for the code just written and may
          // widen its codes because of it: the clear must follow that width.
          if (end_ + assigned_ + 1 == (1 << size_) && size_ < 12) ++size_;
          if (int rc = PutCode(clear_)) return rc;
          if (stats_) stats_->resetAtAssigned.push_back(assigned_);
          ResetTable();
          length = 0;
        }
      }
    }
    // A string emptied by a reset at the last pixel has nothing left to write.
    if (length > 0) {
      if (int rc = PutCode(code)) return rc;
    }
    if (int rc = PutCode(end_)) return rc;
    return Flush();
  }

private:
  int State() const { return static_cast<int>(out_.rdstate()); }

  void ResetTable() {
    std::fill(slots_.get(), slots_.get() + kHashSlots, -1);
    used_ = 0;
    assigned_ = 0;
    size_ = startSize_;
  }

  int PutCode(int code) {
    if (stats_) ++stats_->codes;
    // Codes are packed least significant bit first; a code of at most 12 bits shifted by up to 7
    // spans no more than three bytes.
    std::uint32_t shifted = static_cast<std::uint32_t>(code) << (bitPos_ % 8);
    int at = bitPos_ / 8;
    buffer_[at] |= static_cast<std::uint8_t>(shifted & 0xFF);
    buffer_[at + 1] |= static_cast<std::uint8_t>((shifted >> 8) & 0xFF);
    buffer_[at + 2] |= static_cast<std::uint8_t>((shifted >> 16) & 0xFF);
    bitPos_ += size_;
    // 2040 bits fill one 255-byte sub-block; the bits past it sit in bytes 255 and 256 and move to
    // the front.
    if (bitPos_ >= 2040) {
      out_.put(static_cast<char>(255));
      out_.write(reinterpret_cast<const char*>(buffer_), 255);
      if (!out_) return State();
      buffer_[0] = buffer_[255];
      buffer_[1] = buffer_[256];
      std::memset(buffer_ + 2, 0, sizeof buffer_ - 2);
      bitPos_ -= 2040;
    }
    return 0;
  }

  int Flush() {
    // A partial last byte counts as whole; an empty buffer writes no sub-block, only the
    // zero-length terminator.
    int n = (bitPos_ + 7) / 8;
    if (n != 0) {
      out_.put(static_cast<char>(n));
      out_.write(reinterpret_cast<const char*>(buffer_), n);
    }
    out_.put(0);
    return out_ ? 0 : State();
  }

  std::ostream& out_;
  Gif87aStats_c* stats_;
  const int clear_;
  const int end_;
  const int startSize_;
  std::unique_ptr<std::int32_t[]> slots_; // offsets into the store, -1 empty
  std::unique_ptr<std::uint8_t[]> store_; // records {code LE16, length, bytes}
  std::uint8_t buffer_[512];
  std::uint8_t string_[kMaxString + 1];
  int bitPos_ = 0;
  int size_ = 9;
  // Codes assigned since the last clear; the latest new code is end + assigned.
  int assigned_ = 0;
  // Bytes of the store in use; the next record is written here.
  int used_ = 0;
};

} // namespace

int Gif87aWrite(std::ostream& out, const Gif87aImage_c& im, Gif87aStats_c* stats) {
  // Colour bits outside 2 to 8 are clamped, and the colour table always has 2^bits entries.
  const int bits = std::clamp(im.colourBits, 2, 8);
  const int tableSize = 1 << bits;
  out.write("GIF87a", 6);
  PutLE16(out, im.width);
  PutLE16(out, im.height);
  // Packed screen flags: global table present, colour resolution field all ones, and table size
  // bits - 1.
  out.put(static_cast<char>(0x80 | 0x70 | (bits - 1)));
  out.put(0);
  out.put(0);
  for (int i = 0; i < tableSize; ++i) {
    // Palette entries are 0xRRGGBB; entries past the given count are written black.
    std::uint32_t e = i < im.paletteCount ? im.palette[i] : 0;
    out.put(static_cast<char>((e >> 16) & 0xFF));
    out.put(static_cast<char>((e >> 8) & 0xFF));
    out.put(static_cast<char>(e & 0xFF));
  }
  // The image descriptor places the image at the origin and covers the whole screen.
  out.put(0x2C);
  PutLE16(out, 0);
  PutLE16(out, 0);
  PutLE16(out, im.width);
  PutLE16(out, im.height);
  out.put(0x07);
  if (!out) return static_cast<int>(out.rdstate());
  Encoder_c encoder(out, bits, stats);
  if (int rc = encoder.Encode(im)) return rc;
  out.put(0x3B);
  out.flush();
  return out ? 0 : static_cast<int>(out.rdstate());
}

int WriteGif87a(const char* file, const std::uint32_t* palette, int count, const std::uint8_t* pixels,
                int width, int height) {
  // A null name fails with failbit without opening any file.
  if (!file) return static_cast<int>(std::ios::failbit);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return static_cast<int>(out.rdstate());
  Gif87aImage_c im;
  im.pixels = pixels;
  im.width = width;
  im.height = height;
  // Rows are padded to a multiple of 4 bytes, so width 10 gives a stride of 12.
  im.stride = static_cast<std::size_t>((8 * width + 31) / 32 * 4);
  im.bottomUp = true;
  im.palette = palette;
  im.paletteCount = count;
  im.colourBits = 8;
  int rc = Gif87aWrite(out, im, nullptr);
  if (rc) return rc;
  out.close();
  return out ? 0 : static_cast<int>(out.rdstate());
}
