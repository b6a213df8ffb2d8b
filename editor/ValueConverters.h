// The texts the editor's readouts and labels show: the label table and the six converters
// handed to the text views. Each writes one terminated string into a 256-byte buffer.
#pragma once

constexpr int kNumLabels = 18;
extern const char* const labelTexts[kNumLabels];

void labelStringConvert(float value, char* text);
void floatStringConvert(float value, char* text);
void slopeStringConvert(float value, char* text);
void hzStringConvert(float value, char* text);
void percentStringConvert(float value, char* text);
void dbStringConvert(float value, char* text);
