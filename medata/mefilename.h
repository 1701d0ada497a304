// Names of the library's files (data-set file, scheme data files, max-min
// files) in their long and 8.3 forms, and helpers for fixed text fields.
#ifndef MEDATA_MEFILENAME_H
#define MEDATA_MEFILENAME_H

#include <string>

// Library-wide default file-name form; bit 0 set: long names. 1 at start.
extern int MEDefaultFileNameFormat;
void SetFileNameFormat(int formatFlags);

// The number that stands for "no such part" in a name, and for the max-min file.
constexpr int MENoNamePart = -10;
constexpr int MEMaxMinStep = -2;

int FormatDeDORFileName(std::string& out, int longForm, const char* path, int version);
// First number slot: the scheme number; second: the data-file number
// (MEMaxMinStep for the max-min file).
int FormatSchemeFileName(std::string& out, int longForm, const char* baseName, int fileNumber, int stepNumber,
                         const char* kindName, int version);
int UnformatSchemeFileName(const char* fileName, int version, std::string& baseName, int* fileNumber,
                           int* stepNumber, int* longForm);
int RegularizeName(std::string& text);
int RegularizeFileName(std::string& text);

// Axis of a dimension named the common way of plain files (x/lon/longitude,
// y/lat/latitude, z/lev/level/height/depth/altitude, any case): 0 X, 1 Y,
// 2 Z, -1 none.
int MEPlainAxisOf(const char* name);

// 0 when the first n characters agree ignoring case, -1 otherwise (also when
// either text ends within them).
int strncmpi(const char* a, const char* b, int n);
// A fixed field of `size` bytes: the text cut to size-1, the fill, a NUL.
void fstr(char* target, const char* source, char fill, int size);
// Copies a field without its trailing blanks.
void cstr(char* target, const char* source);
// Pads a text with blanks up to the field size, without a terminator.
void fcstr(char* text, int size);

#endif
