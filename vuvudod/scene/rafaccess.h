// The RAF access interface: the entry points through which the RAF reader
// reaches random-access files, behind one replaceable table. The delivered
// table refuses every call (-1), so every RAF file is refused at its open;
// tests put a scripted table behind it.
#ifndef VUVUDOD_SCENE_RAFACCESS_H
#define VUVUDOD_SCENE_RAFACCESS_H

#include <cstdint>

// A table-of-contents entry as the interface hands it over (84 bytes): 64
// characters of text (not NUL-terminated when full), whose first word is
// the entry's kind.
struct RAFTocEntry_c {
  char text[64];
  int32_t recordLength;
  int32_t reserved1;
  float maximum;
  float minimum;
  int32_t reserved2;
};
static_assert(sizeof(RAFTocEntry_c) == 84, "a RAF table-of-contents entry is 84 bytes");

struct RAFFileDesc_c {
  int32_t tocCount;
  int32_t reserved;
  int32_t largestRecord;
  const RAFTocEntry_c* toc;
};

struct RAFInterface_c {
  int32_t (*Open)(const char* path, int32_t* result, RAFFileDesc_c** description, int32_t mode,
                  char* text256);
  int32_t (*Close)(int32_t handle);
  int32_t (*FindTocEntry)(const RAFFileDesc_c* description, const char* kind, int32_t first);
  int32_t (*Read)(int32_t handle, int32_t mode, int32_t* index, const char* name, void* buffer, int32_t* size,
                  int32_t* time);
  int32_t (*Status)(int32_t handle);
};

// The refusing table.
const RAFInterface_c& RAFRefusingInterface();
// Installs a table (null: the refusing one again); the caller keeps it.
void SetRAFInterface(const RAFInterface_c* table);

int32_t RAFOpen(const char* path, int32_t* result, RAFFileDesc_c** description, int32_t mode, char* text256);
int32_t RAFClose(int32_t handle);
int32_t RAFFindTocEntry(const RAFFileDesc_c* description, const char* kind, int32_t first);
int32_t RAFRead(int32_t handle, int32_t mode, int32_t* index, const char* name, void* buffer, int32_t* size,
                int32_t* time);
int32_t RAFStatus(int32_t handle);

// The text of a RAF error code, in one buffer that the next call overwrites
// (main thread only); "%s" texts carry the system's text for errno.
const char* RAFErrorText(int32_t code);

// Read modes and status bits.
constexpr int32_t kRAFReadOnce = 0x10001;
constexpr int32_t kRAFReadAtTime = 0x10002;
constexpr int32_t kRAFSizeAtTime = 0x30002;
constexpr int32_t kRAFStatusWriting = 0x200;
constexpr int32_t kRAFStatusNoTimeStep = 0x2000;

#endif
