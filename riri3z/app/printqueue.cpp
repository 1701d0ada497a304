/*
 * Lists printer destinations, remembers the chosen printer or output file, and turns a screen
 * capture or a GIF picture into a printed page or a GIF file. Destinations are either the folders
 * under REZA_PRINT_SPOOL_DIR or the platform's print queues, and SelectPrinter derives the page
 * size in pels from that source. A print to the printer runs CaptureShot or ReadGifPicture, then
 * PrintPicture, which places the picture, writes a PostScript page into a private folder and hands
 * it to Submit. Each private folder is listed in folders_ from MakePrintFolder until
 * RemovePrintFolder; FolderDrop calls that at scope exit, and the destructor calls it for any
 * folder still left.
 */
#include "riri3z/app/printqueue.h"

#include "imaging/gif87a.h"
#include "platform/fileaccess.h"
#include "platform/printqueues.h"
#include "platform/savefile.h"
#include "riri3z/app/bitmap8.h"
#include "riri3z/app/pspage.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Null when the variable is unset or empty; a null result selects the platform print service in
// LoadList, SelectPrinter and Submit.
const char* SpoolDir() {
  const char* d = std::getenv("REZA_PRINT_SPOOL_DIR");
  return d && *d ? d : nullptr;
}

// A4 at 300 dpi for the spool folders.
constexpr long kSpoolDpi = 300;
// A4 in hundredths of a millimetre: 21000 by 29700 is 210 mm by 297 mm.
constexpr long kA4WidthHmm = 21000, kA4HeightHmm = 29700;

// Hundredths of a millimetre to pels, truncated: 21000 / 2540 * 300 is 2480.3, so 2480; 29700
// gives 3507.87, so 3507.
long HmmToPels(long hmm, long dpi) { return static_cast<long>(static_cast<double>(hmm) / 2540.0 * dpi); }

// The largest picture a GIF file may hold here: more than any screen, and
// little enough that its page is written in memory.
constexpr long kMaxGifPels = 1L << 26;

// The name that WindowPictureFile appends to a folder and that FolderOf strips off again.
const char kWindowPicture[] = "/window.gif";

} // namespace

// Reads the first image of a GIF file into an indexed capture. Extension records are read through
// and skipped, other records are passed over, and the file is closed on every return by the Close
// guard.
bool ReadGifPicture(const std::string& path, platform::X11Capture_t& out, std::string& why) {
  out = platform::X11Capture_t();
  int err = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
  if (!gif) {
    why = "cannot read the picture '" + path + "': " + GifErrorString(err);
    return false;
  }
  struct Close {
    GifFileType* gif;
    ~Close() {
      int e = 0;
      DGifCloseFile(gif, &e);
    }
  } closer{gif};
  // Every failure clears out as well, so a caller never receives half a picture.
  auto fail = [&](const char* what) {
    why = "cannot read the picture '" + path + "': " + (what ? what : "not a GIF file");
    out = platform::X11Capture_t();
    return false;
  };
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail(GifErrorString(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) return fail("it holds no picture");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return fail(GifErrorString(gif->Error));
      while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return fail(GifErrorString(gif->Error));
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return fail(GifErrorString(gif->Error));
    const GifImageDesc& image = gif->Image;
    const long w = image.Width, h = image.Height;
    // The product is checked in long before the int casts below, so an oversized picture is
    // refused rather than allocated.
    if (w <= 0 || h <= 0 || w * h > kMaxGifPels) return fail("the picture's size is out of range");
    // The image's own colour table wins; otherwise the global one is used.
    const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif->SColorMap;
    if (!map) return fail("the picture has no colour table");
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.indexed = true;
    out.indices.assign(static_cast<size_t>(w * h), 0);
    // Always 256 entries, packed as red << 16 | green << 8 | blue; entries past the table's
    // ColorCount stay 0.
    out.colormap.assign(256, 0);
    for (int i = 0; i < map->ColorCount && i < 256; ++i)
      out.colormap[i] = static_cast<std::uint32_t>(map->Colors[i].Red) << 16 |
                        static_cast<std::uint32_t>(map->Colors[i].Green) << 8 | map->Colors[i].Blue;
    // An interlaced picture comes in four passes over the rows.
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    const int passes = image.Interlace ? 4 : 1;
    // For a height of 10, the interlaced passes fill rows 0 and 8, then 4, then 2 and 6, then 1,
    // 3, 5, 7 and 9; each row lands at row * w.
    for (int pass = 0; pass < passes; ++pass)
      for (long row = image.Interlace ? starts[pass] : 0; row < h; row += image.Interlace ? steps[pass] : 1)
        if (DGifGetLine(gif, &out.indices[static_cast<size_t>(row * w)], static_cast<int>(w)) == GIF_ERROR)
          return fail(GifErrorString(gif->Error));
    return true;
  }
}

PrintQueue_c::PrintQueue_c() {
  // The default capture asks the platform for the window's pixels, passing a null display;
  // SetCapture can replace it.
  capture_ = [](unsigned long window, platform::X11Capture_t& out, std::string& why) {
    return platform::CaptureX11(nullptr, window, out, why);
  };
}

// Removes from the back; RemovePrintFolder takes a copy because it erases the very element it is
// handed.
PrintQueue_c::~PrintQueue_c() {
  while (!folders_.empty()) RemovePrintFolder(folders_.back());
}

// Removes its folder when it leaves scope, so each return of a print path removes the folder.
struct PrintQueue_c::FolderDrop {
  PrintQueue_c& queue;
  std::string folder;
  ~FolderDrop() { queue.RemovePrintFolder(folder); }
};

// Only a folder that was actually made is recorded, so "" never enters folders_.
std::string PrintQueue_c::MakePrintFolder() {
  std::string why;
  std::string folder = platform::MakePrintFolder(why);
  if (folder.empty())
    DebugPrintAt("print", 310, "error in Print Screen: %s", why.c_str());
  else
    folders_.push_back(folder);
  return folder;
}

// Only folders in folders_ are touched, so "" or a foreign path is ignored. The entry is dropped
// even when the removal on disk fails, which is only logged.
void PrintQueue_c::RemovePrintFolder(std::string folder) {
  auto at = std::find(folders_.begin(), folders_.end(), folder);
  if (at == folders_.end()) return;
  folders_.erase(at);
  if (!platform::RemovePrintFolder(folder))
    DebugPrintAt("print", 311, "riri3Z: the folder '%s' of a print could not be removed", folder.c_str());
}

namespace {

// The folder of a window picture.
std::string FolderOf(const std::string& picture) {
  // n is 11, the length of "/window.gif". "/tmp/p1/window.gif" gives "/tmp/p1"; a name that is
  // exactly "/window.gif" or has another ending gives "".
  const size_t n = sizeof kWindowPicture - 1;
  if (picture.size() <= n || picture.compare(picture.size() - n, n, kWindowPicture) != 0) return "";
  return picture.substr(0, picture.size() - n);
}

} // namespace

void PrintQueue_c::DropPrintFolder(const std::string& picture) { RemovePrintFolder(FolderOf(picture)); }

// A fresh folder per call, so several window prints in flight each keep their own picture.
std::string PrintQueue_c::WindowPictureFile() {
  const std::string folder = MakePrintFolder();
  return folder.empty() ? folder : folder + kWindowPicture;
}

// Prints a picture that vuvuDOD wrote for a print under way and removes its folder afterwards.
int PrintQueue_c::PrintWindowPicture(const std::string& picture, bool written,
                                     const PrinterChoice_t& printer) {
  const std::string folder = FolderOf(picture);
  // Checked before FolderDrop exists, so a picture outside this queue's folders removes nothing.
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) {
    DebugPrintAt("print", 315, "error in Print Screen: '%s' is no picture of a print under way",
                 picture.c_str());
    return -1;
  }
  FolderDrop drop{*this, folder};
  if (printer.name.empty()) return -1;
  if (!written) {
    DebugPrintAt("print", 312, "error in Print Screen: vuvuDOD could not write the graphics window to '%s'",
                 picture.c_str());
    return -1;
  }
  platform::X11Capture_t shot;
  std::string why;
  if (!ReadGifPicture(picture, shot, why)) {
    DebugPrintAt("print", 313, "error in Print Screen: %s", why.c_str());
    return -1;
  }
  // The picture keeps the size it has on the screen.
  shot.dpiX = shot.dpiY = 96.0;
  platform::ScreenResolutionX11(nullptr, shot.dpiX, shot.dpiY);
  return PrintPicture(shot, folder, printer);
}

// Reloads the destinations: with a spool folder, its subfolders sorted by name; otherwise the
// print service's names, whose trouble is reported even when a list comes back.
void PrintQueue_c::LoadList() {
  list_.clear();
  cursor_ = 0;
  if (const char* spool = SpoolDir()) {
    for (const std::string& n : platform::ListDirectory(spool))
      if (platform::IsDirectory(std::string(spool) + "/" + n)) list_.push_back(n);
    std::sort(list_.begin(), list_.end());
    return;
  }
  std::string why;
  list_ = platform::PrintQueueNames(why);
  if (!why.empty()) ServiceTrouble(why);
}

void PrintQueue_c::ServiceTrouble(const std::string& why) {
  DebugPrintAt("print", 430, "riri3Z: %s", why.c_str());
  msgprintf(-1, -1, "riri3Z: %s\n", why.c_str());
}

// Loads the list on the first call of a round. After the last name it clears listed_, so the call
// after false starts a new round with a fresh list: names a and b give a, b, false, then a again.
bool PrintQueue_c::NextDriver(std::string& name) {
  if (!listed_) {
    LoadList();
    listed_ = true;
  }
  if (cursor_ >= list_.size()) {
    listed_ = false;
    return false;
  }
  name = list_[cursor_++];
  return true;
}

// The new choice is built apart and stored only at the end, so every failure return keeps the
// printer chosen before.
int PrintQueue_c::SelectPrinter(const std::string& name) {
  if (name.empty()) return 6;
  PrinterChoice_t chosen;
  chosen.name = name;
  if (const char* spool = SpoolDir()) {
    // A spool queue is any existing folder, always A4 at 300 dpi, that is 2480 by 3507 pels.
    if (!platform::IsDirectory(std::string(spool) + "/" + name)) return 3;
    chosen.dpi = kSpoolDpi;
    chosen.pageWidth = HmmToPels(kA4WidthHmm, chosen.dpi);
    chosen.pageHeight = HmmToPels(kA4HeightHmm, chosen.dpi);
  } else {
    platform::PrintMedia_t media;
    std::string why;
    int rc = platform::PrintQueueMedia(name, media, why);
    if (!why.empty()) ServiceTrouble(why);
    if (rc != 0) return rc;
    chosen.dpi = media.dpi;
    chosen.pageWidth = HmmToPels(media.widthHmm, chosen.dpi);
    chosen.pageHeight = HmmToPels(media.lengthHmm, chosen.dpi);
  }
  printer_ = chosen;
  printerReady_ = true;
  // Choosing a printer ends file mode; SetFileName does the reverse and clears printerReady_, so
  // ChosenPrinter then returns a choice with no name.
  fileMode_ = false;
  return 0;
}

int PrintQueue_c::SetFileName(const std::string& name) {
  if (name.empty()) return -1;
  fileName_ = name;
  fileMode_ = true;
  printerReady_ = false;
  return 0;
}

// Copies the page in 64 KiB reads into the first job-N.ps not yet present, N from 1 to 99999. A
// failure to open or write that job ends the attempt; it does not move on to the next N.
bool SpoolPage(const std::string& queue, const std::string& page, std::string& job, std::string& why) {
  platform::ReadOnlyFile_c in;
  if (const int e = in.Open(page)) {
    why = "cannot read the page '" + page + "': " + std::strerror(e);
    return false;
  }
  for (int n = 1; n < 100000; ++n) {
    job = queue + "/job-" + std::to_string(n) + ".ps";
    if (platform::PathExists(job)) continue;
    // The job takes its name only once the whole page is in it: a disk that
    // fills part way leaves no part of a job behind.
    platform::SaveFile_c out;
    if (const int e = out.Open(job)) {
      why = "cannot write '" + job + "': " + std::strerror(e);
      return false;
    }
    std::vector<char> buffer(1 << 16);
    for (std::int64_t at = 0;;) {
      const std::int64_t got = in.ReadAt(buffer.data(), buffer.size(), at);
      if (got == 0) break;
      if (got < 0) {
        why = "cannot read the page '" + page + "': " + std::strerror(errno);
        return false;
      }
      if (!out.Write(buffer.data(), static_cast<std::size_t>(got))) {
        why = "the page could not be written to '" + job + "': " + std::strerror(errno);
        return false;
      }
      at += got;
    }
    if (!out.Commit()) {
      why = "the page could not be written to '" + job + "'";
      return false;
    }
    return true;
  }
  why = "the queue '" + queue + "' holds too many jobs";
  return false;
}

// Hands the page to the destination: a spool queue gets it copied as a job, the print service gets
// the file; 0 on success, -1 with the reason logged.
int PrintQueue_c::Submit(const std::string& file, const PrinterChoice_t& printer) {
  if (const char* spool = SpoolDir()) {
    std::string dir = std::string(spool) + "/" + printer.name;
    if (!platform::IsDirectory(dir)) {
      DebugPrintAt("print", 422, "error in Print Screen: the queue '%s' has gone (no folder '%s')",
                   printer.name.c_str(), dir.c_str());
      return -1;
    }
    std::string job, why;
    if (!SpoolPage(dir, file, job, why)) {
      DebugPrintAt("print", 423, "error in Print Screen: %s", why.c_str());
      return -1;
    }
    return 0;
  }
  // The queue name is what comes before the first '/': "office/duplex" gives "office", and a name
  // without '/' is kept whole.
  std::string queue = printer.name.substr(0, printer.name.find('/'));
  std::string why;
  if (!platform::PrintFile(queue, file, "riri3Z_Print", why)) {
    DebugPrintAt("print", 420, "error in Print Screen: %s", why.c_str());
    ServiceTrouble(why);
    return -1;
  }
  // A reason that comes with a successful print is only logged.
  if (!why.empty()) DebugPrintAt("print", 421, "riri3Z: %s", why.c_str());
  return 0;
}

// A capture result that is not 0 is passed on after logging; an empty picture counts as -1.
int PrintQueue_c::CaptureShot(platform::X11Capture_t& shot) {
  std::string why;
  int rc = capture_(captureWindow_, shot, why);
  if (rc != 0) {
    DebugPrintAt("print", 300, "%s", why.c_str());
    return rc;
  }
  return shot.width <= 0 || shot.height <= 0 ? -1 : 0;
}

// Follows whichever of SetFileName and SelectPrinter came last.
int PrintQueue_c::CaptureAndPrint() {
  if (fileMode_) return CaptureToFile(fileName_);
  return CaptureToPrinter(ChosenPrinter());
}

int PrintQueue_c::CaptureToFile(const std::string& file) {
  if (file.empty()) return -1;
  platform::X11Capture_t shot;
  if (int rc = CaptureShot(shot)) return rc;
  Bitmap8 bitmap;
  if (!MakeBitmap8(shot, bitmap)) return -1;
  if (bitmap.reduced)
    msgprintf(-1, -1, "riri3Z: the screen has more than 256 colours; the picture was reduced\n");
  // The GIF writer's result is returned as it is and logged in hex.
  const int r = Gif87aSave(file.c_str(), GifImageOf(bitmap));
  DebugPrintAt("print", 520, "After Write Gif %08x", static_cast<unsigned>(r));
  return r;
}

int PrintQueue_c::CaptureToPrinter(const PrinterChoice_t& printer) {
  if (printer.name.empty()) return -1;
  platform::X11Capture_t shot;
  // Captured before the folder is made, so a failed capture leaves no folder.
  if (int rc = CaptureShot(shot)) return rc;
  const std::string folder = MakePrintFolder();
  if (folder.empty()) return -1;
  FolderDrop drop{*this, folder};
  return PrintPicture(shot, folder, printer);
}

// Places the picture on the page, writes the page as folder/page.ps and submits it; the folder
// stays for the caller to remove.
int PrintQueue_c::PrintPicture(const platform::X11Capture_t& shot, const std::string& folder,
                               const PrinterChoice_t& printer) {
  if (shot.width <= 0 || shot.height <= 0) return -1;
  // Rounded to whole dots per inch: 95.6 gives 96.
  long screenX = static_cast<long>(shot.dpiX + 0.5), screenY = static_cast<long>(shot.dpiY + 0.5);
  PagePlacement place;
  const long dpi = printer.dpi;
  if (!PlacePicture(shot.width, shot.height, printer.pageWidth, printer.pageHeight, dpi, dpi, screenX,
                    screenY, place))
    return -1;
  DebugPrintAt("print", 500, "ImageWidth    = %ld\tImageHeight   = %ld", place.scaledWidth,
               place.scaledHeight);
  DebugPrintAt("print", 501, "PrinterSize.x = %ld\tPrinterSize.y = %ld", place.pageWidth, place.pageHeight);
  DebugPrintAt("print", 502, "PrinterRes.x  = %ld\tPrinterRes.y  = %ld", dpi, dpi);
  DebugPrintAt("print", 503, "ScreenRes.x   = %ld\tScreenRes.y   = %ld", screenX, screenY);
  DebugPrintAt("print", 504, "XMargin       = %ld\tYMargin       = %ld", place.x0, place.y0);
  // Logged as page rectangle then source rectangle, each as two corners.
  const long corners[4][2] = {{place.x0, place.y0},
                              {place.x0 + place.scaledWidth, place.y0 + place.scaledHeight},
                              {0, 0},
                              {shot.width, shot.height}};
  for (int i = 0; i < 4; ++i)
    DebugPrintAt("print", 505, "aptl[%d].x = %ld, aptl[%d].y = %ld", i, corners[i][0], i, corners[i][1]);
  const std::string page = folder + "/page.ps";
  std::string why;
  if (!WritePostScriptPage(page, CaptureRgb(shot), shot.width, shot.height, place, static_cast<double>(dpi),
                           static_cast<double>(dpi), why)) {
    DebugPrintAt("print", 510, "error in Print Screen: %s", why.c_str());
    return -1;
  }
  return Submit(page, printer);
}
