// Parameter table rows: one per parameter, in index order.
#include "Parameters.h"

// clang-format off
const ParameterInfo kParameterTable[kNumParams] = {
//  host name       host label     Init   record field
  {"Thresh",      "    dB   ",   0.5f,    4},
  {"MinFreq",     "   Hz   ",    0.5f,   14},
  {"Speed",       "         ",   0.5f,    5},
  {"NoiseAtten",  "   dB   ",    0.5f,    8},
  {"Slope",       " dB/oct ",    0.5f,    6},
  {"TranDamp",    "        ",    0.5f,    9},
  {"Boost",       "   1:x  ",    0.5f,    3},
  {"Trancients",  "   dB   ",    0.75f,   7},
  {"EnhSlope",    " dB/oct ",    0.5f,   11},
  {"EnhanceS",    "        ",    0.0f,   10},
  {"Freq",        "    Hz   ",   0.5f,    0},
  {"Q",           "    Q    ",   0.5f,    2},
  {"Drive",       "        ",    0.5f,   12},
  {"FirstOut",    "        ",    0.5f,    1},
  {"Harmonics",   "   dB   ",    0.5f,   13},
  {"Saturation",  " Off/On ",    0.0f,   15},
  {"Output",      "   dB  ",     0.5f,   16},
  {"Process",     " Off/On ",    1.0f,   17},
  {"ProcessHarm", " Off/On ",    1.0f,   18},
  {"ProcessEnh",  " Off/On ",    1.0f,   19},
  {"ProcessTran", " Off/On ",    1.0f,   20},
  {"ProcessHiss", " Off/On ",    1.0f,   21},
  {"StereoMono",  "         ",  -1.0f,   22},
};
// clang-format on

const int32_t kProgramApplyOrder[kNumParams] = {10, 11, 6, 0, 2, 4, 7, 3, 5, 12, 13, 14,
                                                9,  8,  1, 15, 16, 17, 18, 19, 20, 21, 22};
