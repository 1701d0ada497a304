// The printed page: where the picture goes (in printer pels) and the
// one-page PostScript file that carries it.
//
// Placement keeps the picture's size on the screen, then scales it to fill
// the page less a margin in one direction, centred. The page file holds the
// RGB picture (run-length coded, then ASCII85) in points (pel x 72 / dpi);
// its first row is the top of the picture.
#ifndef RIRI3Z_APP_PSPAGE_H
#define RIRI3Z_APP_PSPAGE_H

#include <cstdint>
#include <string>
#include <vector>

struct PagePlacement {
  long pageWidth = 0, pageHeight = 0; // pels
  long margin = 0;
  long width = 0, height = 0; // the picture's size before scaling
  long scaledWidth = 0, scaledHeight = 0;
  long x0 = 0, y0 = 0; // lower left corner, pels from the lower left of the page
};

// false for an empty picture or page (nothing can be placed).
bool PlacePicture(int bitmapWidth, int bitmapHeight, long pageWidth, long pageHeight, long printerResX,
                  long printerResY, long screenResX, long screenResY, PagePlacement& out);

// Writes the page; false with a reason when the file cannot be written.
bool WritePostScriptPage(const std::string& path, const std::vector<std::uint32_t>& rgbTopFirst, int width,
                         int height, const PagePlacement& place, double printerDpiX, double printerDpiY,
                         std::string& why);

// The two codings, exposed for tests.
std::string RunLengthEncode(const std::vector<std::uint8_t>& data);
std::string Ascii85Encode(const std::string& data);

#endif
