#include "vuvudod/core/startup.h"

#include "imaging/palette.h"
#include "link/msgcatalog.h"
#include "platform/childprocess.h"
#include "platform/filelimit.h"
#include "platform/logfile.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/commwait.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/mainloop.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/colorblock.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/draw/stext.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char* const VuvuVersionToken = kLinkVersionToken;

namespace {

// The installation directory is a path on this system; a longer text cannot
// name a directory and is refused.
const std::size_t kMaxHomeLength = PATH_MAX - 32;

[[noreturn]] void StartFailure(int line, const char* text) {
  DebugPrintAt("main", line, "%s", text);
  std::fprintf(stderr, "%s\n", text);
  std::exit(1);
}

// A decimal integer argument; out-of-range or malformed text gives 0 or the
// nearest int.
long DecimalArgument(const char* text) {
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text) return 0;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return value;
}

// What colour blocks and primitives tell riri3Z.
class ColorBlockBack_c : public ColorBlockLink_c {
public:
  void ColorBlockMessage(int sub, int blockId, int control, int a, int b) override {
    SndBackMsg(BACK_COLOR_BLOCK, sub, blockId, control, a, b);
  }
  void PaletteMessage(const PaletteEntry_c* buffer, int first, int last, int control) override {
    // The palette travels as its 191 records of 10 bytes, little-endian.
    uint8_t bytes[kPaletteSize * 10];
    for (int i = 0; i < kPaletteSize; ++i) {
      uint8_t* out = bytes + 10 * i;
      uint32_t word = static_cast<uint32_t>(buffer[i].reserved);
      for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(word >> (8 * k));
      const int16_t colours[3] = {buffer[i].red, buffer[i].green, buffer[i].blue};
      for (int c = 0; c < 3; ++c) {
        uint16_t v = static_cast<uint16_t>(colours[c]);
        out[4 + 2 * c] = static_cast<uint8_t>(v);
        out[5 + 2 * c] = static_cast<uint8_t>(v >> 8);
      }
    }
    SndBackMsg(BACK_PALETTE, LinkBytes{bytes, sizeof bytes}, first, last, control);
  }
};

void AnnouncePrimitive(const char* name, int id) { SndBackMsg(BACK_PRIMITIVE, name, id); }
float ViewZ() { return ViewValues.tz; }

} // namespace

void InstallBackRecords() {
  static ColorBlockBack_c colorBlockBack;
  ColorBlockSetLink(&colorBlockBack);
  PrimitiveSetAnnounce(&AnnouncePrimitive);
}

void VuvuMain(int argc, char** argv) {
  // The vuvuDODs of runs started from one installation folder share its
  // vuvuDOD.log.
  DebugSetLogOpener(platform::OpenLogFile);
  if (argc < 9) {
    Dnew("vuvuDOD.log");
    DebugPrintAt("main", 133, "vuvuDOD cannot be run standalone, run riri3Z instead");
    Dend();
    std::fprintf(stderr, "vuvuDOD cannot be run standalone, run riri3Z instead\n");
    std::exit(1);
  }
  std::string token = argv[1];
  StartDebugFlags = static_cast<int>(DecimalArgument(argv[2]));
  long riri3zPid = DecimalArgument(argv[3]);
  StartArg4 = static_cast<int>(DecimalArgument(argv[4]));
  PipeNumber = static_cast<int>(DecimalArgument(argv[5]));
  StartArg6 = static_cast<int>(DecimalArgument(argv[6]));
  HomeDirectory = argv[8];

  // The whole start-up runs under the main hold.
  SigHold_c::EnableHolds();
  static SigHold_c mainHold;
  MainHold = &mainHold;

  platform::RaiseFileLimitTo(64);
  std::atexit(&ShutdownAtExit);

  if (HomeDirectory.size() > kMaxHomeLength) {
    Dnew("vuvuDOD.log");
    StartFailure(150, "vuvuDOD: installation directory too long");
  }
  Dnew((HomeDirectory + "/vuvuDOD.log").c_str());
  // Every line reaches the file as it is written: the log must tell what
  // happened also when vuvuDOD does not end normally.
  DalwaysFlush(1);
  DebugPrintAt("main", 163, "vuvuDOD Started");

  // riri3Z's end is ours to follow: leave when it goes.
  platform::IgnoreSigPipe();
  if (riri3zPid > 0 && !platform::InstallParentDeathSignal(riri3zPid))
    StartFailure(170, "vuvuDOD: riri3Z is gone");

  Vuvu.doubleBufferAnimation = std::getenv("RIRI3Z_DOUBLE_BUFFER_ANIMATION") != nullptr;
  twError::SetProgramName(ProgramName);

  InstallLinkHooks();
  DataSpaceInstallDeleteHook();
  InstallBackRecords();
  PrimitiveSetViewZ(&ViewZ);
  OpenChannel(PipeNumber, riri3zPid);
  if (CommWait* wait = CurrentCommWait()) platform::InstallTerminationHandler(wait->PrivateSemaphore().Fd());

  if (!QGLInitGraphics()) StartFailure(188, "vuvuDOD: Unable to start the graphics");
  GraphicsStarted();
  AfterGraphicsInit();

  if (token != VuvuVersionToken)
    StartFailure(194, "vuvuDOD version does not match that of riri3Z, check your PATH");

  if (StartDebugFlags == 16) twError::SetFileLineMode(1);

  for (int16_t& flag : Vuvu.viewFlags) flag = 0;
  Vuvu.viewFlags[4] = 1;

  // Every palette message writes into this buffer: without it nothing can run.
  if (!PaletteBuffer()) StartFailure(214, "vuvuDOD: Unable to allocate the palette buffer");

  // A missing font is reported, not fatal.
  static const char* const fontFiles[] = {"meteo.fnt", "romancs.fnt"};
  for (int slot = 0; slot < 2; ++slot) {
    std::string bare = fontFiles[slot];
    std::string home = HomeDirectory + "/" + bare;
    if (STFontLoad(bare.c_str(), slot) || STFontLoad(home.c_str(), slot)) continue;
    msgprintf(StartArg4, StartArg6, "%s: Unable to open font file '%s' or '%s'\n", ProgramName, bare.c_str(),
              home.c_str());
    puprintf(StartArg4, StartArg6, 3, "Unable to open font file %s", bare.c_str());
  }

  SndBackMsg(BACK_STARTED);
  MainLoop();
}
