#pragma once
// How persona names are compared and copied. A persona name travels in a 20-byte field that is not terminated when it
// fills all 20; copies kept by the game are always terminated within the field.
#include <cstdint>

constexpr uint32_t kPersonaNameBytes = 20;

// Equal when they match with case ignored, and with spaces, control characters and bytes 127
// and above skipped. Each text ends at its NUL or after kPersonaNameBytes bytes; a null text is
// an empty one.
bool PersonaNameEquals(const char* a, const char* b);
// Copies at most kPersonaNameBytes - 1 bytes of the name (it ends at its NUL or after
// kPersonaNameBytes bytes) and terminates the copy; a null name gives an empty one.
void CopyPersonaName(char (&out)[kPersonaNameBytes], const char* name);
