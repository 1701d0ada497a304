// Records as text, for logs, the link test driver and tests.
//
// A record prints as its type name followed by its fields, one "name=value"
// each, texts quoted with C escapes, byte blocks as their length and a short
// checksum. Argument lists are read from the same kind of text: tokens
// separated by blanks,
//   i:<integer>            an integer
//   d:<real>               a real
//   t:<text>               a text; %XX stands for the byte XX (%20 a blank)
//   T:<char>:<count>       a text of count times one character
//   n                      a null pointer
//   b:<seed>:<count>       count bytes, byte k being (seed + 7 k) mod 256
//   l:<int>,<int>,...      a list of integers
#ifndef LINK_LINKDUMP_H
#define LINK_LINKDUMP_H

#include "link/msgcatalog.h"

#include <string>
#include <vector>

std::string FormatRecord(LinkDir dir, const MessageRecord& rec);
// Reads arguments; false with the offending token in error.
bool ParseLinkArgs(const std::string& text, std::vector<LinkArg>& out, std::string& error);
// A type given by number or by name (MSG_ or BACK_); -1 when unknown.
int32_t ParseLinkType(LinkDir dir, const std::string& token);
std::string HexBytes(const uint8_t* data, size_t n);

#endif
