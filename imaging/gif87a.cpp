#include "imaging/gif87a.h"

#include "platform/savefile.h"

#include <algorithm>
#include <memory>
#include <streambuf>
#include <string>

namespace {

// The string table's limits shape the bytes written (they decide when the
// table starts over and which strings grow), so they stay exactly as they
// are whatever structure holds the table.
constexpr int kStoreBytes = 64000; // every string added costs its length + 3
constexpr int kStoreSlack = 64;    // the table starts over with less than this left
constexpr int kLongestGrown = 60;  // a string this long is never extended
constexpr int kLastCode = 4093;    // the table starts over past this code

// The strings live in an open-addressed table at most half full. A string
// is known by the slot of the string one index shorter and its last index,
// and where it is looked for follows from that slot and index alone: along a
// growing string the next place to look is known before the table is read,
// which keeps the encoder ahead of the table's loads. The single indices
// hold fixed slots spread over the table.
constexpr int kSlotBits = 13;
constexpr std::uint32_t kSlots = 1u << kSlotBits;
constexpr std::uint32_t kSlotMask = kSlots - 1;
constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;     // keys use 21 bits
constexpr std::uint32_t kIndexSlot = 0xFFFFFFFEu; // a single index's slot: never a key

// Sub-blocks are gathered and handed to the stream in pieces of this size.
constexpr std::size_t kChunk = 64 * 256;

void PutLE16(std::string* out, int v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

bool Encodable(const Gif87aImage_c& im) {
  return im.pixels && im.width > 0 && im.width <= 0xFFFF && im.height > 0 && im.height <= 0xFFFF &&
         im.stride >= static_cast<std::size_t>(im.width) && (im.palette || im.paletteCount <= 0);
}

class Encoder_c {
public:
  Encoder_c(std::ostream& out, int colourBits)
      : out_(out), clear_(1 << colourBits), end_(clear_ + 1), startSize_(colourBits + 1),
        slots_(new std::uint32_t[kSlots]), codes_(new std::uint16_t[kSlots]),
        chunk_(new std::uint8_t[kChunk]) {
    for (int c = 0; c < clear_; ++c) codes_[Root(c)] = static_cast<std::uint16_t>(c);
    // Every index gets its own step, odd so that a run of one index visits
    // every slot before repeating.
    for (std::uint32_t c = 0; c < 256; ++c) step_[c] = ((c + 1) * 0x9E3779B1u) >> (32 - kSlotBits) | 1;
  }

  int Encode(const Gif87aImage_c& im, Gif87aStats_c* stats) {
    stats_ = stats;
    chunk_[0] = static_cast<std::uint8_t>(startSize_ - 1);
    chunkUsed_ = 1;
    size_ = startSize_;
    PutCode(clear_);
    ResetTable();
    for (int row = 0; row < im.height && !error_; ++row) {
      int bufferRow = im.bottomUp ? im.height - 1 - row : row;
      const std::uint8_t* p = im.pixels + static_cast<std::size_t>(bufferRow) * im.stride;
      Feed(p, p + im.width);
    }
    // A string emptied by a reset at the last pixel has nothing left to write.
    if (at_ != kNone) PutCode(codes_[at_]);
    PutCode(end_);
    if (stats) stats->codes += written_;
    return Finish();
  }

private:
  static constexpr std::uint32_t kNoSlot = ~0u;
  static constexpr std::uint32_t kNone = ~0u;

  // Single indices are spread evenly over the table.
  std::uint32_t Root(std::uint32_t c) const { return c << (kSlotBits - (startSize_ - 1)); }

  // Adds indices to the string so far, writing a code wherever it cannot grow.
  void Feed(const std::uint8_t* p, const std::uint8_t* end) {
    const std::uint32_t mask = static_cast<std::uint32_t>(clear_ - 1);
    const std::uint32_t* slots = slots_.get();
    std::uint32_t at = at_;
    int length = length_;
    while (p != end) {
      const std::uint32_t c = *p++ & mask;
      if (at == kNone) {
        at = Root(c);
        length = 1;
        continue;
      }
      const std::uint32_t key = at << 8 | c;
      std::uint32_t slot = (at * 5 + step_[c]) & kSlotMask;
      std::uint32_t entry = slots[slot];
      while (entry != key && entry != kEmpty) entry = slots[slot = (slot + 1) & kSlotMask];
      if (entry == key && length < kLongestGrown) {
        at = slot;
        ++length;
        continue;
      }
      at = Emit(codes_[at], length, entry == kEmpty ? slot : kNoSlot, key);
      length = 1;
    }
    at_ = at;
    length_ = length;
  }

  // The string so far (length indices, written as code) cannot grow by the
  // index in key's low byte: writes its code and adds the grown string at
  // slot, unless it is known already. Returns the slot of what the string so
  // far becomes: the index alone, or none once the table starts over.
  std::uint32_t Emit(int code, int length, std::uint32_t slot, std::uint32_t key) {
    PutCode(code);
    const int newCode = ++nextCode_;
    if (slot != kNoSlot) {
      slots_[slot] = key;
      codes_[slot] = static_cast<std::uint16_t>(newCode);
      used_ += length + 4;
    }
    code = static_cast<int>(key & 0xFF);
    if (newCode == 1 << size_) ++size_;
    if (newCode > kLastCode || kStoreBytes - used_ < kStoreSlack) {
      PutCode(code);
      // A decoder makes a table entry for the code just written and may
      // widen its codes because of it: the clear must follow that width.
      if (newCode + 1 == 1 << size_ && size_ < 12) ++size_;
      PutCode(clear_);
      if (stats_) stats_->resetAtAssigned.push_back(newCode - end_);
      ResetTable();
      return kNone;
    }
    return Root(static_cast<std::uint32_t>(code));
  }

  void ResetTable() {
    std::fill(slots_.get(), slots_.get() + kSlots, kEmpty);
    for (int c = 0; c < clear_; ++c) slots_[Root(c)] = kIndexSlot;
    nextCode_ = end_;
    used_ = 0;
    size_ = startSize_;
  }

  void PutCode(int code) {
    ++written_;
    bits_ |= static_cast<std::uint64_t>(code) << bitCount_;
    for (bitCount_ += size_; bitCount_ >= 8; bitCount_ -= 8, bits_ >>= 8)
      PutByte(static_cast<std::uint8_t>(bits_));
  }

  // Bytes of code go out in sub-blocks of 255, each after its length.
  void PutByte(std::uint8_t b) {
    if (blockUsed_ == 0) {
      if (chunkUsed_ + 256 > kChunk) WriteChunk();
      blockAt_ = chunkUsed_++;
    }
    chunk_[chunkUsed_++] = b;
    if (++blockUsed_ == 255) {
      chunk_[blockAt_] = 255;
      blockUsed_ = 0;
    }
  }

  // After a failed write nothing more is written, and the failure is kept.
  void WriteChunk() {
    if (!error_) {
      out_.write(reinterpret_cast<const char*>(chunk_.get()), static_cast<std::streamsize>(chunkUsed_));
      if (!out_) error_ = static_cast<int>(out_.rdstate());
    }
    chunkUsed_ = 0;
  }

  int Finish() {
    if (bitCount_ > 0) PutByte(static_cast<std::uint8_t>(bits_));
    if (blockUsed_ > 0) chunk_[blockAt_] = static_cast<std::uint8_t>(blockUsed_);
    if (chunkUsed_ + 1 > kChunk) WriteChunk();
    chunk_[chunkUsed_++] = 0;
    WriteChunk();
    return error_;
  }

  std::ostream& out_;
  const int clear_;
  const int end_;
  const int startSize_;
  std::unique_ptr<std::uint32_t[]> slots_; // slot of the string less its last index << 8 | that index
  std::unique_ptr<std::uint16_t[]> codes_; // code of the string in every slot
  std::uint32_t step_[256];
  std::unique_ptr<std::uint8_t[]> chunk_;
  std::size_t chunkUsed_ = 0;
  std::size_t blockAt_ = 0; // where the open sub-block's length goes
  int blockUsed_ = 0;
  std::uint64_t bits_ = 0;
  int bitCount_ = 0;
  int size_ = 9;
  int nextCode_ = 0; // the last code given to a string
  int used_ = 0;     // store bytes taken by the strings added
  std::size_t written_ = 0;
  std::uint32_t at_ = kNone; // slot of the string so far
  int length_ = 0;           // its length
  Gif87aStats_c* stats_ = nullptr;
  int error_ = 0; // the stream's state at the first failed write
};

} // namespace

int Gif87aWrite(std::ostream& out, const Gif87aImage_c& im, Gif87aStats_c* stats) {
  if (!Encodable(im)) return static_cast<int>(std::ios::failbit);
  const int bits = std::clamp(im.colourBits, 2, 8);
  const int tableSize = 1 << bits;
  std::string head("GIF87a");
  PutLE16(&head, im.width);
  PutLE16(&head, im.height);
  head.push_back(static_cast<char>(0x80 | 0x70 | (bits - 1)));
  head.push_back(0);
  head.push_back(0);
  for (int i = 0; i < tableSize; ++i) {
    std::uint32_t e = i < im.paletteCount ? im.palette[i] : 0;
    head.push_back(static_cast<char>((e >> 16) & 0xFF));
    head.push_back(static_cast<char>((e >> 8) & 0xFF));
    head.push_back(static_cast<char>(e & 0xFF));
  }
  head.push_back(0x2C);
  PutLE16(&head, 0);
  PutLE16(&head, 0);
  PutLE16(&head, im.width);
  PutLE16(&head, im.height);
  head.push_back(0x07);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  if (!out) return static_cast<int>(out.rdstate());
  Encoder_c encoder(out, bits);
  if (int rc = encoder.Encode(im, stats)) return rc;
  out.put(0x3B);
  out.flush();
  return out ? 0 : static_cast<int>(out.rdstate());
}

namespace {

// The encoder's bytes straight into a save: it writes in large pieces, so
// the stream keeps no buffer of its own.
class SaveBuf_c : public std::streambuf {
public:
  explicit SaveBuf_c(platform::SaveFile_c& save) : save_(save) {}

protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return save_.Write(s, static_cast<std::size_t>(n)) ? n : 0;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char b = traits_type::to_char_type(c);
    return save_.Write(&b, 1) ? c : traits_type::eof();
  }

private:
  platform::SaveFile_c& save_;
};

} // namespace

int Gif87aSave(const char* file, const Gif87aImage_c& im) {
  if (!file || !Encodable(im)) return static_cast<int>(std::ios::failbit);
  platform::SaveFile_c save;
  if (save.Open(file) != 0) return static_cast<int>(std::ios::failbit);
  SaveBuf_c buffer(save);
  std::ostream out(&buffer);
  // A save not committed is dropped with what it wrote.
  if (int rc = Gif87aWrite(out, im, nullptr)) return rc;
  return save.Commit() ? 0 : static_cast<int>(std::ios::failbit);
}

int WriteGif87a(const char* file, const std::uint32_t* palette, int count, const std::uint8_t* pixels,
                int width, int height) {
  Gif87aImage_c im;
  im.pixels = pixels;
  im.width = width;
  im.height = height;
  im.stride = width > 0 ? static_cast<std::size_t>((8 * width + 31) / 32 * 4) : 0;
  im.bottomUp = true;
  im.palette = palette;
  im.paletteCount = count;
  im.colourBits = 8;
  return Gif87aSave(file, im);
}
