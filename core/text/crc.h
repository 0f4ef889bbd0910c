#pragma once
#include <cstdint>

// Checksums of names, paths and byte blocks. Several of these values are stored in data files
// and bundles, so every variant is reproduced bit for bit, quirks included.

// Hash of UI texts, binding names and data keys: MsbCrc32 of the text; 0 for "".
uint32_t StringCrc32(const char* text);
// MsbCrc32 of the bytes; 0 for length 0.
uint32_t BufferCrc32(const void* bytes, uint32_t length);
// MSB-first CRC-32 without the zero-byte flush. Lengths 1 to 3 follow a rule of their own.
uint32_t MsbCrc32(const void* bytes, uint32_t length);
// Reflected CRC-32 without the final inversion; 0xFFFFFFFF for length < 1.
uint32_t Crc32Raw(const void* bytes, int length);
// Continues from a running Crc32Raw register over more bytes.
uint32_t Crc32RawContinue(uint32_t crc, const void* bytes, uint32_t length);

struct Crc32Piece
{
    uint32_t length;   // bytes of the piece; 0 skips it
    uint32_t reserved; // carried alongside the length, unused by the checksum
};
// Crc32Raw over four pieces in order, no final inversion.
uint32_t Crc32RawPieces(const void* const bytes[4], const Crc32Piece pieces[4]);

// Standard CRC-32 of the text with A-Z folded to lower case; 0 for "".
uint32_t Crc32NoCase(const char* text);
// Crc32NoCase in the low 32 bits, 0 in the high 32 bits: the resource-name hash.
uint64_t NameHash64(const char* text);
// Crc32Raw of the path with a-z folded to upper case and '\' read as '/'; 0xFFFFFFFF for "".
uint32_t PathCrc32(const char* path);

// CRC-16/ARC table walk from the caller's start value, no final XOR.
uint32_t Crc16Update(const void* bytes, int length, uint16_t start);

// Run-time tables from a caller's polynomial. Before the builder runs the table is all zero.
void Crc12BuildTable(uint32_t polynomial);
uint32_t Crc12(const void* bytes, int length);
void Crc16BuildTable(uint32_t polynomial);
uint32_t Crc16(const void* bytes, int length);
