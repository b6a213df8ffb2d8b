// The port mapping from the command line, for test drivers that set ports through a host and
// need the normalised values our VST 2 host is to send for the same sound:
//
//   lv2_port_map normalised INDEX PORT_VALUE   prints the normalised value the plug-in takes (the
//                                              value limited to its range first), as a C99 hex float
//   lv2_port_map port INDEX NORMALISED         prints the port value, the same way
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lv2/PortMap.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: lv2_port_map normalised|port INDEX VALUE\n");
    return 2;
  }
  const int index = std::atoi(argv[2]);
  const float value = std::strtof(argv[3], nullptr);
  if (!isParameterIndex(index)) {
    std::fprintf(stderr, "lv2_port_map: no parameter %s\n", argv[2]);
    return 2;
  }
  const bool toNormalised = std::strcmp(argv[1], "normalised") == 0;
  const float result = toNormalised ? lv2port::toNormalised(index, lv2port::limitToRange(value, lv2port::declaredRange(index)))
                                    : lv2port::toPort(index, value);
  std::printf("%a\n", (double)result);
  return 0;
}
