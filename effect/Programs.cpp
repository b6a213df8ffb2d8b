// Factory presets: a row per program, columns in parameter-index order.
#include "effect/Programs.h"

#include <cstring>

// Fills program records from tables in parameter-index order. Each value goes through set, which
// finds its place in the record through recordPosition, so the tables need not know the field
// order. The constructor gives a record its defaults, and loadFactoryPresets then overwrites the
// first slots, leaving later ones as they were.
ProgramRecord::ProgramRecord() {
  for (int32_t i = 0; i < kNumParams; ++i) set(i, kParameterTable[i].initDefault);
  std::memset(name, 0, sizeof(name));
  std::strcpy(name, "Init");
}

void ProgramRecord::copyFrom(const ProgramRecord& other) {
  // Copies by position, with no index mapping, since both records share one layout. Fields are
  // loaded one at a time, so a concurrent store can leave old and new values mixed in the copy.
  for (int32_t i = 0; i < kNumParams; ++i) fields[i] = other.fields[i].load();
  std::memcpy(name, other.name, sizeof(name));
}

namespace {

struct Preset {
  // At most 23 characters, as strcpy adds a terminator in the record's 24 bytes.
  const char* name;
  float values[kNumParams];
};

// clang-format off
const Preset kFactoryPresets[kNumFactoryPresets] = {
//                  Thresh MinFr  Speed  NAtt   Slope  TDamp   Boost  Trans  ESlope EnhS   Freq   Q      Drive  FOut Harm  Sat Out  Pr Harm Enh Tran Hiss StMo
  {"Universal1",  {0.5f,   0.5f,  0.5f,  0.333f,0.5f,  0.1667f,0.5f,  0.44f, 0.5f,  0.5f,  0.7f,  0.333f,0.667f,1,   0.6f, 1, 0.5f, 1, 1, 1, 1, 1, -1}},
  {"Universal2",  {0.667f, 0.333f,0.5f,  0.5f,  0.667f,0.333f, 0.44f, 0.667f,0.667f,0.667f,0.5f,  0.5f,  0.2f,  0.5f,0.6f, 1, 0.5f, 1, 1, 1, 1, 1, -1}},
  {"acc guitar1", {0.6f,   0.333f,0.5f,  0.5f,  0.667f,0.5f,   0.5f,  0.72f, 0.333f,0.25f, 0.725f,0.58f, 1,     1,   0.5f, 1, 0.5f, 1, 1, 1, 1, 1, -1}},
  {"acc guitar2", {0.25f,  0.125f,0.667f,0.25f, 0.37f, 0.3f,   0.58f, 0.6f,  0.25f, 0.25f, 0.55f, 0.12f, 0,     0,   0.5f, 1, 0.5f, 1, 1, 1, 1, 1, -1}},
  {"vocal1",      {0.333f, 0.25f, 0.667f,0.25f, 0.5f,  0.333f, 0.333f,0.5f,  0.667f,0.85f, 0.75f, 0.333f,1,     1,   0.5f, 1, 0.5f, 1, 1, 1, 1, 1, -1}},
  {"vocal2",      {0.75f,  0.667f,0.333f,0.5f,  0.667f,0.2f,   0.333f,0.6f,  0.16f, 0.16f, 0.72f, 0.1f,  0,     0,   0.6f, 1, 0.5f, 1, 1, 1, 1, 1, -1}},
  {"drums",       {0.55f,  0,     0.5f,  0.333f,0.42f, 0.32f,  0.58f, 0.42f, 0.667f,0.33f, 0.62f, 0.16f, 1.16f, 0,   0.22f,1, 0.5f, 1, 1, 1, 1, 1, -1}},
  {"piano",       {0.5f,   0.667f,0.25f, 0.5f,  0.4f,  0,      0.667f,0.667f,0.5f,  0.25f, 0.8f,  0.333f,0.5f,  1,   0.6f, 1, 0.5f, 1, 1, 1, 1, 1, -1}},
  {"violino",     {0.667f, 0.667f,0.333f,0.5f,  0.5f,  0,      0.667f,0.667f,0.5f,  0.25f, 0.8f,  0.333f,0.5f,  1,   0.75f,1, 0.5f, 1, 1, 1, 1, 1, -1}},
  {"mix1",        {0.22f,  0.5f,  0.75f, 0.18f, 0.5f,  0,      0.5f,  0.31f, 0.33f, 0.33f, 0.8f,  0.667f,0.85f, 1,   0.4f, 1, 0.5f, 1, 1, 1, 1, 1, -1}},
  {"mix2",        {0.22f,  0.333f,0.75f, 0.12f, 0.5f,  0,      0.5f,  0.42f, 0.16f, 0.5f,  0.8f,  0.667f,0.85f, 1,   0.55f,1, 0.5f, 1, 1, 1, 1, 1, -1}},
};
// clang-format on

}  // namespace

// Needs a non-null bank of at least kNumFactoryPresets records. It writes only the bank: current
// values stay as they are and nothing is marked for mapping.
void loadFactoryPresets(ProgramRecord* programs) {
  for (int p = 0; p < kNumFactoryPresets; ++p) {
    // Values are not passed through safeValue: the 1.16 drive of "drums" reaches set as written.
    for (int32_t i = 0; i < kNumParams; ++i) programs[p].set(i, kFactoryPresets[p].values[i]);
    // strcpy stops at the terminator, so this zeroes the rest: "drums" takes 6 bytes and 18 stay
    // zero.
    std::memset(programs[p].name, 0, sizeof(programs[p].name));
    std::strcpy(programs[p].name, kFactoryPresets[p].name);
  }
}
