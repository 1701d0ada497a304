// Mask information of a scheme: its conditions (by number) and the value that
// masked points receive.
#ifndef MEDATA_MEMASK_H
#define MEDATA_MEMASK_H

#include <cstdint>
#include <vector>

class MEMaskCondition_c;

class MEMaskInfo_c {
public:
  MEMaskInfo_c();
  // Work buffer of at least n bytes; grows to n + 10 when too small.
  unsigned char* Work(int n);

  int16_t maskedVariables = 0;
  std::vector<MEMaskCondition_c*> conditions; // owned by the scheme's variable table
  float replacement;

private:
  std::vector<unsigned char> work_;
};

#endif
