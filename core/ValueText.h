// The two text rules every value text is built from: the eight-character number text and
// the decibel text. Both are exact and the same on every target.
#pragma once

// Writes exactly eight characters and a terminator (9 bytes) for any float.
void numberText(float value, char* text);
// "  -oo   " for values <= 0, otherwise the number text of 20 log10(value) rounded to float.
void decibelText(float value, char* text);
