/*
 * Places a bitmap on a printer page and writes it out as a one-page PostScript file. PlacePicture
 * converts the bitmap's screen size to printer pels, scales it uniformly until the tighter
 * direction fills the page less a margin, and centres it. WritePostScriptPage takes that placement
 * in pels and converts it to points only while writing, so its dpi should match the resolution the
 * page size was measured in. It unpacks the RGB pixels into bytes, run-length codes them, wraps
 * the result in ASCII85, and emits an image operator whose filters undo both codings in reverse
 * order.
 */
#include "riri3z/app/pspage.h"

#include "twClib/twbyteorder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

bool PlacePicture(int bitmapWidth, int bitmapHeight, long pageWidth, long pageHeight, long printerResX,
                  long printerResY, long screenResX, long screenResY, PagePlacement& out) {
  // Reset first, so that a false return leaves an all-zero placement.
  out = PagePlacement();
  if (bitmapWidth <= 0 || bitmapHeight <= 0 || pageWidth <= 0 || pageHeight <= 0 || screenResX <= 0 ||
      screenResY <= 0 || printerResX <= 0 || printerResY <= 0)
    return false;
  out.pageWidth = pageWidth;
  out.pageHeight = pageHeight;
  // The margin is 5% of the shorter side, in integer arithmetic: a 4800 x 6600 page gives m = 240.
  // It is subtracted once from each dimension, so after centring half of it lies on each side.
  long m = 5 * std::min(pageWidth, pageHeight) / 100;
  out.margin = m;
  // Screen pels become printer pels with truncating division: a 640-pel bitmap at 96 screen dpi on
  // a 600 dpi printer gives 600 x 640 / 96 = 4000. A very small bitmap can come out as 0, which
  // the next check rejects.
  long w = printerResX * bitmapWidth / screenResX;
  long h = printerResY * bitmapHeight / screenResY;
  if (w <= 0 || h <= 0 || pageWidth - m <= 0 || pageHeight - m <= 0) return false;
  out.width = w;
  out.height = h;
  // rx and ry say how far the picture overruns the usable area in each direction. s divides by the
  // larger of the two, so that direction fills exactly and the other fits inside; s > 1 enlarges a
  // small picture. With w = 4000, h = 3000 on the page above, rx ≈ 0.877, ry ≈ 0.472 and s ≈ 1.14,
  // giving about 4560 x 3420.
  double rx = static_cast<double>(w) / static_cast<double>(pageWidth - m);
  double ry = static_cast<double>(h) / static_cast<double>(pageHeight - m);
  double s = 1.0 / std::max(rx, ry);
  out.scaledWidth = static_cast<long>(std::trunc(static_cast<double>(w) * s));
  out.scaledHeight = static_cast<long>(std::trunc(static_cast<double>(h) * s));
  // Centring in pels: (4800 - 4560) / 2 = 120 and (6600 - 3420) / 2 = 1590.
  out.x0 = (pageWidth - out.scaledWidth) / 2;
  out.y0 = (pageHeight - out.scaledHeight) / 2;
  return true;
}

// Produces the PostScript RunLengthDecode format. A length byte of 0 to 127 is followed by that
// many plus one literal bytes. A byte of 129 to 255 means the next byte repeats 257 minus that
// many times. 128 ends the data. Empty input therefore yields the single end byte.
std::string RunLengthEncode(const std::vector<std::uint8_t>& data) {
  std::string out;
  size_t i = 0, n = data.size();
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 2) {
      // A run of 2 to 128 maps to 255 down to 129; for example, 5 equal bytes give 252.
      out.push_back(static_cast<char>(257 - run));
      out.push_back(static_cast<char>(data[i]));
      i += run;
      continue;
    }
    // A literal stretch up to the next pair of equal bytes.
    size_t lit = 1;
    while (i + lit < n && lit < 128 && !(i + lit + 1 < n && data[i + lit] == data[i + lit + 1])) ++lit;
    // The count byte is lit - 1, so 0 to 127. The literal stretch stops before a pair of equal
    // bytes so that the pair can begin a repeat record.
    out.push_back(static_cast<char>(lit - 1));
    out.append(reinterpret_cast<const char*>(&data[i]), lit);
    i += lit;
  }
  out.push_back(static_cast<char>(128));
  return out;
}

// Produces standard ASCII85. Each 4 bytes, read big-endian, become five base-85 digits offset from
// '!'. A zero group becomes 'z'. A final group of r bytes is zero-padded and only r + 1 digits are
// written. The output ends with "~>" and is wrapped after every 75 characters; decoders skip the
// newlines.
std::string Ascii85Encode(const std::string& data) {
  std::string out;
  size_t column = 0;
  auto put = [&](char c) {
    out.push_back(c);
    if (++column == 75) {
      out.push_back('\n');
      column = 0;
    }
  };
  size_t i = 0;
  for (; i + 4 <= data.size(); i += 4) {
    std::uint32_t v = tw::GetBE32(reinterpret_cast<const std::uint8_t*>(data.data() + i));
    // The 'z' shorthand applies only to full groups, so the tail below always writes digits.
    if (v == 0) {
      put('z');
      continue;
    }
    char c[5];
    // The least significant digit goes last, so the digits are filled from the end.
    for (int k = 4; k >= 0; --k) {
      c[k] = static_cast<char>('!' + v % 85);
      v /= 85;
    }
    for (char ch : c) put(ch);
  }
  size_t rest = data.size() - i;
  if (rest) {
    std::uint32_t v = 0;
    // Missing bytes count as zeros; for example, a two-byte tail sits in the top 16 bits of v.
    for (size_t k = 0; k < 4; ++k) v = v << 8 | (k < rest ? static_cast<unsigned char>(data[i + k]) : 0u);
    char c[5];
    for (int k = 4; k >= 0; --k) {
      c[k] = static_cast<char>('!' + v % 85);
      v /= 85;
    }
    // Only rest + 1 digits are kept: 2 tail bytes give 3 characters, and the decoder drops the
    // padding it restores.
    for (size_t k = 0; k < rest + 1; ++k) put(c[k]);
  }
  out += "~>";
  return out;
}

bool WritePostScriptPage(const std::string& path, const std::vector<std::uint32_t>& rgb, int width,
                         int height, const PagePlacement& place, double dpiX, double dpiY, std::string& why) {
  // rgb must hold at least width x height pixels.
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height || dpiX <= 0 ||
      dpiY <= 0) {
    why = "nothing to print";
    return false;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(rgb.size() * 3);
  // Bits 16 to 23, 8 to 15 and 0 to 7 become the R, G and B bytes, in that order; the top byte is
  // dropped. Rows keep the order given, top first.
  for (std::uint32_t p : rgb) {
    bytes.push_back(static_cast<std::uint8_t>(p >> 16));
    bytes.push_back(static_cast<std::uint8_t>(p >> 8));
    bytes.push_back(static_cast<std::uint8_t>(p));
  }
  // The data is run-length coded first and then ASCII85 coded. The image's DataSource chain
  // applies ASCII85Decode and then RunLengthDecode, which undoes the two codings.
  std::string data = Ascii85Encode(RunLengthEncode(bytes));
  // Pels to points: 4800 pels at 600 dpi give 4800 x 72 / 600 = 576 pt.
  auto pt = [](long pels, double dpi) { return static_cast<double>(pels) * 72.0 / dpi; };
  double pageW = pt(place.pageWidth, dpiX), pageH = pt(place.pageHeight, dpiY);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    // The reason comes from the errno set by the failed open.
    why = std::strerror(errno);
    return false;
  }
  // BoundingBox rounds the page up to whole points. translate moves the origin to the picture's
  // lower-left corner, and scale makes the unit square the picture's size. The ImageMatrix [w 0 0
  // -h 0 h] maps image row 0 to the top of that square, matching the top-first pixel order.
  std::fprintf(f,
               "%%!PS-Adobe-3.0\n%%%%Creator: riri3Z\n%%%%Title: riri3Z_Print\n%%%%Pages: 1\n"
               "%%%%BoundingBox: 0 0 %ld %ld\n%%%%HiResBoundingBox: 0 0 %.4f %.4f\n%%%%EndComments\n"
               "%%%%BeginSetup\n<< /PageSize [%.4f %.4f] >> setpagedevice\n%%%%EndSetup\n"
               "%%%%Page: 1 1\ngsave\n%.4f %.4f translate\n%.4f %.4f scale\n/DeviceRGB setcolorspace\n"
               "<< /ImageType 1 /Width %d /Height %d /BitsPerComponent 8 /Decode [0 1 0 1 0 1]\n"
               "   /ImageMatrix [%d 0 0 %d 0 %d]\n"
               "   /DataSource currentfile /ASCII85Decode filter /RunLengthDecode filter >>\nimage\n",
               static_cast<long>(std::ceil(pageW)), static_cast<long>(std::ceil(pageH)), pageW, pageH, pageW,
               pageH, pt(place.x0, dpiX), pt(place.y0, dpiY), pt(place.scaledWidth, dpiX),
               pt(place.scaledHeight, dpiY), width, height, width, -height, height);
  // The encoded bytes follow "image" directly, read through currentfile. The closing "~>" ends the
  // filter, so the interpreter resumes with the trailer.
  std::fwrite(data.data(), 1, data.size(), f);
  std::fprintf(f, "\ngrestore\nshowpage\n%%%%EOF\n");
  // ferror catches any failed write. fclose can also fail while flushing buffered data. Either
  // case gives the same generic reason.
  bool ok = std::ferror(f) == 0;
  if (std::fclose(f) != 0) ok = false;
  if (!ok) why = "the page could not be written";
  return ok;
}
