// Number fields of the text map forms.
//
// DLG, French and DXF files are read by the rules of C++ stream extraction
// in the classic locale: leading blanks are skipped, then an optional sign,
// decimal digits with at most one point, and an exponent introduced by E or
// e; the number ends at the first character that cannot belong to it. Hex
// numbers, "inf" and "nan" are not numbers here (strtod would take them), and
// a comma never is a decimal point, whatever locale the program runs in.
//
// The scanners work on a bounded buffer and never look past its end; a NUL
// ends a number like any other foreign character.
#ifndef MAPIMPORT_MAPNUMBER_H
#define MAPIMPORT_MAPNUMBER_H

#include <cstdint>

// Scans a floating-point number starting at p. On success stores it and
// returns the position just behind it. When the text holds no number, or one
// too large for a double, stores 0 and returns null (stream extraction fails
// there too). A number too small for a double becomes 0 or a denormal, as
// extraction gives it.
const char* MapScanDouble(const char* p, const char* end, double* out);

// Scans a decimal integer (optional sign, digits) starting at p. Stores it and
// returns the position just behind it; null with 0 stored when the text holds
// no integer or one outside the int32 range.
const char* MapScanInt(const char* p, const char* end, int32_t* out);

#endif
