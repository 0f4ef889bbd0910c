#pragma once
#include <cstdint>

// UTF-8 <-> UTF-16 conversion for the Basic Multilingual Plane: one 16-bit unit per character,
// surrogate pairs are neither formed nor combined. Capacities count the terminator and are in the
// destination's unit. The decoder expects valid UTF-8; check outside text before converting it.

// Continuation bytes that follow byte when it starts a character (0-3); 255 for a byte that
// cannot start one (a continuation byte, 0xF8-0xFF).
uint8_t Utf8LeadByteClass(uint8_t byte);

// The 16-bit code of the character at text; *length (when given) receives the bytes it takes.
// A byte that cannot start a character, or a sequence cut by the terminator, decodes as that one
// byte's value; the terminator itself decodes as 0 and takes no bytes.
char16_t DecodeUtf8Char(const char* text, uint32_t* length = nullptr);

// Writes unit as one to three bytes into out (the rest cleared) and returns the count. A
// surrogate unit is encoded on its own.
uint32_t EncodeUtf8Unit(char16_t unit, char out[4]);

// Characters before the terminator: bytes that are not continuation bytes (10xxxxxx).
uint32_t Utf8Length(const char* text);

// Decodes one unit per one- to four-byte sequence (a four-byte sequence keeps the low 16 bits of
// its code point), writing at most capacityUnits - 1 units, and always terminates. A capacity of
// 0 writes nothing.
void Utf8ToUtf16(const char* src, char16_t* dst, uint32_t capacityUnits);

// Encodes unit by unit; a unit whose bytes would reach capacityBytes is dropped together with
// everything after it, so the output never splits a character. Always terminates (capacity 0
// writes nothing).
void Utf16ToUtf8(const char16_t* src, char* dst, uint32_t capacityBytes);
