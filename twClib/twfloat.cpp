/*
 * Supplies the missing-data float by copying its fixed bit pattern.
 */
#include "twClib/twfloat.h"

float GetMissingValue(const void* /*unused*/) {
  float value;
  // A byte copy reinterprets the bits, where a cast would convert the integer's value.
  std::memcpy(&value, &kMissingValueBits, sizeof value);
  return value;
}
