// Mask information of a scheme: its conditions (by number) and the value that
// masked points receive.
#ifndef MEDATA_MEMASK_H
#define MEDATA_MEMASK_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "medata/mevar.h"

class MEMaskCondition_c;

class MEMaskInfo_c {
public:
  MEMaskInfo_c();
  // Work buffer of at least n bytes (it grows to n + 10 when too small);
  // null when a block of that size cannot be had.
  unsigned char* Work(std::size_t n);

  int16_t maskedVariables = 0;
  std::vector<MEMaskCondition_c*> conditions; // owned by the scheme's variable table
  float replacement;

private:
  Buffer_c work_;
};

#endif
