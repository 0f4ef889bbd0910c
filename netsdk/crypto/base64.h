#pragma once
// Two ways of carrying binary data in text: Base64 (RFC 4648), in which PEM certificates arrive,
// and the 7-bit packing of the SDK's text fields, whose characters all have the top bit set.
#include <cstdint>

// Writes the Base64 text of length input bytes and a terminating zero: the output must hold
// 4 * ceil(length / 3) + 1 bytes.
void Base64Encode(int32_t length, const char* input, char* output);
// With a null output: the decoded size, or 0 when the text is not valid. With an output (of that
// size): 1 when decoded, 0 when not valid. Blanks are skipped anywhere; a zero byte within length
// makes the text invalid. Length 0 gives 1, a negative length 0.
int32_t Base64Decode(int32_t length, const char* input, char* output);

// Packs length bytes, seven bits to a character (0x80 + the bits), least significant first:
// ceil(8 * length / 7) characters, and a zero behind them when terminate is 1. The pointer behind
// the last character written, or null when the output is too small.
char* Binary7Encode(char* output, int32_t outputSize, const uint8_t* input, int32_t length, int32_t terminate);
// Unpacks characters while their top bit is set and the output has room; bits left over at the
// end are dropped. The pointer to the first input character not taken.
const char* Binary7Decode(uint8_t* output, int32_t outputSize, const char* input);
