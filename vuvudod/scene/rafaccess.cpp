/*
 * Routes every RAF entry point through one installed table of function pointers. The table starts
 * as one whose five functions all return -1, and SetRAFInterface can replace it. RAFOpen through
 * RAFStatus only forward to whichever table is installed at the moment of the call, so a table
 * installed after a file is opened also receives that file's later reads and closes. RAFErrorText
 * turns a negative RAF code into text from a fixed table, filling in the current errno text where
 * a row asks for it.
 */
#include "vuvudod/scene/rafaccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Each refusing function ignores its arguments and returns -1, so an open fails before any handle
// or description is handed out.
int32_t RefuseOpen(const char*, int32_t*, RAFFileDesc_c**, int32_t, char*) { return -1; }
int32_t RefuseClose(int32_t) { return -1; }
int32_t RefuseFind(const RAFFileDesc_c*, const char*, int32_t) { return -1; }
int32_t RefuseRead(int32_t, int32_t, int32_t*, const char*, void*, int32_t*, int32_t*) { return -1; }
int32_t RefuseStatus(int32_t) { return -1; }

// The initializers follow RAFInterface_c's member order: Open, Close, FindTocEntry, Read, Status.
const RAFInterface_c refusing = {RefuseOpen, RefuseClose, RefuseFind, RefuseRead, RefuseStatus};
const RAFInterface_c* installed = &refusing;

struct ErrorRow {
  int32_t code;
  const char* text;
};
const ErrorRow kErrors[] = {
    {-2, "System error opening file look %s"},
    {-3, "File does not exist"},
    {-4, "Cannot open file for read only %s"},
    {-5, "Cannot open file for read-write %s"},
    {-6, "End of file reading RAF header"},
    {-7, "No riri3Z magic number"},
    {-8, "No QAVER magic number"},
    {-9, "No LPDM magic number"},
    {-10, "No concentration magic number"},
    {-11, "No mapfile magic number"},
    {-12, "RAF header not this RAF I/O version"},
    {-13, "End of file reading TOC"},
    {-14, "Error reading info record %s"},
    {-15, "Trying to create an existing file"},
    {-16, "Error opening file %s"},
    {-17, "Error writing header %s"},
    {-18, "Error closing file %s"},
    {-19, "Toc entry not found"},
    {-20, "Error writing headers %s"},
    {-21, "Attempt to write a read only file"},
    {-22, "Overwrite attempt on NEW or APPEND file"},
    {-23, "Overwrite record larger than existing"},
    {-24, "Toc entry missing on write"},
    {-25, "Toc name and ordinal don't match"},
    {-26, "Error during seek %s"},
    {-27, "Error writing record header %s"},
    {-28, "Error writing record data %s"},
    {-29, "Zero or negative length error"},
    {-30, "Toc entry missing on read  %s"},
    {-31, "Toc name and ordinal don't match"},
    {-32, "No data int the requested record"},
    {-33, "Sequential read, seek error %s"},
    {-34, "Sequential read error on header %s"},
    {-35, "Sequential read error on data %s"},
    {-36, "No start time for this data"},
    {-37, "Time step earlier than startime"},
    {-38, "Time step later than end time"},
    {-39, "Random read, seek error %s"},
    {-40, "Random read error on header %s"},
    {-41, "Random read error on data  %s"},
    {-42, "Time in record doesn't match request"},
    {-43, "File creator not a legal RAF creator"},
    {-44, "No match for smalltoc search"},
    {-100, "Undefined internal error in RAF"},
};

// One buffer shared by every RAFErrorText call; snprintf cuts longer texts at 511 characters plus
// the terminator.
char textBuffer[512];

} // namespace

const RAFInterface_c& RAFRefusingInterface() { return refusing; }
void SetRAFInterface(const RAFInterface_c* table) { installed = table ? table : &refusing; }

int32_t RAFOpen(const char* path, int32_t* result, RAFFileDesc_c** description, int32_t mode, char* text256) {
  return installed->Open(path, result, description, mode, text256);
}
int32_t RAFClose(int32_t handle) { return installed->Close(handle); }
int32_t RAFFindTocEntry(const RAFFileDesc_c* description, const char* kind, int32_t first) {
  return installed->FindTocEntry(description, kind, first);
}
int32_t RAFRead(int32_t handle, int32_t mode, int32_t* index, const char* name, void* buffer, int32_t* size,
                int32_t* time) {
  return installed->Read(handle, mode, index, name, buffer, size, time);
}
int32_t RAFStatus(int32_t handle) { return installed->Status(handle); }

const char* RAFErrorText(int32_t code) {
  // errno is read before the search and formatting, so the system text belongs to the failed RAF
  // call rather than to anything done here.
  const char* systemText = std::strerror(errno);
  for (const ErrorRow& row : kErrors) {
    if (row.code != code) continue;
    // Rows with "%s" get the system text; other rows go in as an argument to "%s", so any percent
    // sign in them is printed literally.
    if (std::strstr(row.text, "%s"))
      std::snprintf(textBuffer, sizeof textBuffer, row.text, systemText);
    else
      std::snprintf(textBuffer, sizeof textBuffer, "%s", row.text);
    return textBuffer;
  }
  // Codes missing from the table end here, including the -1 that every refusing call returns: -1
  // gives "Undefined RAF error number -1".
  std::snprintf(textBuffer, sizeof textBuffer, "Undefined RAF error number %d", code);
  return textBuffer;
}
