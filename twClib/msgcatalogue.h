// The numbered message catalogues: tables of {code, format} rows, each ended
// by a row whose text is null. MsgStr (twerror.h) reads them.
#ifndef TWCLIB_MSGCATALOGUE_H
#define TWCLIB_MSGCATALOGUE_H

#include <cstdint>

struct twMsgRow {
  int32_t code;
  const char* text;
};

// The class library's catalogue (facility 11), shared by both programs.
extern const twMsgRow clibCatalogue[];
// vuvuDOD's program catalogue (facility 10), codes 0 to 118.
extern const twMsgRow vuvuDODCatalogue[];
// riri3Z's program catalogue (facility 10), codes 0 to 18.
extern const twMsgRow riri3ZCatalogue[];

// Number of rows before the terminating row.
int CatalogueSize(const twMsgRow* catalogue);

#endif
