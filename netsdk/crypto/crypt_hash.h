#pragma once
// The SDK's own hashes: SHA-1 (FIPS 180-1), MD5 (RFC 1321) and MD2 (RFC 1319), for certificate
// signatures and the link cipher's tickets. Messages are limited to 2^32 - 1 bytes. A negative
// length given to MD5 or MD2 means the data is zero-terminated text.
#include <cstdint>

struct CryptSha1T
{
    uint32_t count;   // bytes hashed so far
    uint32_t waiting; // bytes in block
    uint32_t h[5];
    uint8_t block[64];
};

struct CryptMD5T
{
    uint8_t block[64];
    uint32_t count;
    uint32_t h[4];
};

struct CryptMD2T
{
    uint32_t waiting;
    uint8_t state[16];
    uint8_t checksum[16];
    uint8_t block[16];
};

constexpr int32_t kCryptSha1Bytes = 20;
constexpr int32_t kCryptMD5Bytes = 16;
constexpr int32_t kCryptMD2Bytes = 16;

void CryptSha1Init(CryptSha1T* state);
void CryptSha1Update(CryptSha1T* state, const uint8_t* data, int32_t length);
// Writes the first min(length, 20) digest bytes; the rest of output is left as it was.
void CryptSha1Final(CryptSha1T* state, uint8_t* output, int32_t length);

void CryptMD5Init(CryptMD5T* state);
void CryptMD5Update(CryptMD5T* state, const void* data, int32_t length);
// An output of 33 bytes or more gets the digest as 32 lower-case hex digits and a zero; a smaller
// one the first min(length, 16) raw digest bytes.
void CryptMD5Final(CryptMD5T* state, void* output, int32_t length);

void CryptMD2Init(CryptMD2T* state);
void CryptMD2Update(CryptMD2T* state, const void* data, int32_t length);
// Writes the 16 digest bytes only into an output of at least 16 bytes (a shorter one gets
// nothing), then clears the count of waiting bytes.
void CryptMD2Final(CryptMD2T* state, uint8_t* output, int32_t length);
