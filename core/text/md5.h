#pragma once
#include <cstdint>

// The MD5 message digest (RFC 1321) over a caller-owned context.
struct Md5Context
{
    uint8_t block[64];
    uint32_t byteCount; // total bytes fed so far
    uint32_t a, b, c, d;
};

void Md5Init(Md5Context* context);
// A start from the caller's four chaining values instead of the standard ones.
void Md5InitChaining(Md5Context* context, const uint32_t chaining[4]);
// A negative length means the bytes run up to a terminating NUL.
void Md5Update(Md5Context* context, const void* bytes, int length);
// Below 33 bytes of output the first min(size, 16) digest bytes are written raw; from 33 on,
// 32 lower-case hexadecimal digits and a NUL.
void Md5Final(Md5Context* context, void* output, int outputSize);
void Md5Digest(void* output, int outputSize, const void* bytes, int length);
