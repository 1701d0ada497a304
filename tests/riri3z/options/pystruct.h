// Golden bytes from Python's struct module: the expression is evaluated by
// /usr/bin/python3 with struct imported and F bound to the largest float32;
// it must give a bytes value.
#ifndef TESTS_RIRI3Z_OPTIONS_PYSTRUCT_H
#define TESTS_RIRI3Z_OPTIONS_PYSTRUCT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<uint8_t> PyBytes(const std::string& expression) {
  std::string script = "import struct,sys\nF=struct.unpack('<f',bytes.fromhex('ffff7f7f'))[0]\n"
                       "def opts(t,i,o,fmt,*v):\n"
                       "    return struct.pack('<iii',t,i,o)+struct.pack('<'+fmt,*v).ljust(52,b'\\0')\n"
                       "sys.stdout.write((" +
                       expression + ").hex())\n";
  std::string command = "/usr/bin/python3 -c '";
  for (char c : script) {
    if (c == '\'')
      command += "'\\''";
    else
      command += c;
  }
  command += "'";
  std::vector<uint8_t> out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    ADD_FAILURE() << "cannot run python3";
    return out;
  }
  std::string hex;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) hex.append(buf, n);
  int rc = pclose(p);
  EXPECT_EQ(rc, 0) << expression;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

#endif
