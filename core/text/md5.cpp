/*
 * Computes MD5 digests incrementally. An Init function sets the four chaining words, Md5Update
 * feeds bytes through Compress in blocks of 64 and keeps an incomplete block in the context, and
 * Md5Final pads, appends the length and writes the digest. The low six bits of byteCount tell how
 * much of the stored block is filled, so no separate fill count exists. Md5Final changes the
 * context, which needs a new Init before the next message.
 */
#include "core/text/md5.h"

#include <cstring>

namespace
{
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Each row serves one round of 16 steps. The values run from 4 to 23, which keeps both shifts in
// Rotl below 32, where they are defined.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

inline uint32_t Rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

void Compress(Md5Context* ctx, const uint8_t* block)
{
    uint32_t m[16];
    // Assembling the words byte by byte gives little-endian order on any host and puts no
    // alignment demand on block.
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[i * 4]) | (uint32_t(block[i * 4 + 1]) << 8) | (uint32_t(block[i * 4 + 2]) << 16) |
               (uint32_t(block[i * 4 + 3]) << 24);
    uint32_t a = ctx->a, b = ctx->b, c = ctx->c, d = ctx->d;
    for (int i = 0; i < 64; ++i)
    {
        uint32_t f;
        int g;
        if (i < 16)
        {
            f = (b & c) | (~b & d);
            g = i;
        }
        else if (i < 32)
        {
            f = (d & b) | (~d & c);
            // Each round reads the 16 words in another order: this one starts 1, 6, 11, the next
            // 5, 8, 11 and the last 0, 7, 14.
            g = (5 * i + 1) & 15;
        }
        else if (i < 48)
        {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        }
        else
        {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // The four words rotate one place per step. The old d is saved because it is overwritten
        // before a receives it, and b is computed while a still holds its old value.
        uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
        a = t;
    }
    ctx->a += a;
    ctx->b += b;
    ctx->c += c;
    ctx->d += d;
}
} // namespace

void Md5Init(Md5Context* context)
{
    context->byteCount = 0;
    context->a = 0x67452301u;
    context->b = 0xEFCDAB89u;
    context->c = 0x98BADCFEu;
    context->d = 0x10325476u;
}

void Md5InitChaining(Md5Context* context, const uint32_t chaining[4])
{
    // With a count of 0 the block counts as empty, so its old contents need no clearing.
    context->byteCount = 0;
    context->a = chaining[0];
    context->b = chaining[1];
    context->c = chaining[2];
    context->d = chaining[3];
}

void Md5Update(Md5Context* context, const void* bytes, int length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    size_t n = length < 0 ? std::strlen(static_cast<const char*>(bytes)) : size_t(length);
    uint32_t used = context->byteCount & 63u;
    // The count may wrap at 2^32 without harming the fill position, since 2^32 is a multiple of
    // 64.
    context->byteCount += uint32_t(n);
    if (used != 0)
    {
        // Tops up the stored block first. With 60 bytes stored and 10 new ones, 4 complete the
        // block and the other 6 start the next.
        size_t take = 64 - used;
        if (take > n)
            take = n;
        std::memcpy(context->block + used, p, take);
        used += uint32_t(take);
        p += take;
        n -= take;
        if (used < 64)
            return;
        Compress(context, context->block);
    }
    while (n >= 64)
    {
        Compress(context, p);
        p += 64;
        n -= 64;
    }
    if (n)
        std::memcpy(context->block, p, n);
}

void Md5Final(Md5Context* context, void* output, int outputSize)
{
    // Taken before the padding, because the updates below advance byteCount as well.
    const uint32_t count = context->byteCount;
    static const uint8_t kPad[64] = {0x80};
    uint32_t used = count & 63u;
    // Pads to 56 modulo 64, leaving room for the 8 length bytes. 3 used bytes need 53 more; 60
    // need 60, reaching 120 in a second block. The result lies between 1 and 64, so kPad is long
    // enough and its 0x80 marker is always included.
    uint32_t padLength = used < 56 ? 56 - used : 120 - used;
    Md5Update(context, kPad, int(padLength));
    // Bit count as 64-bit little-endian, built from the 32-bit byte count.
    uint64_t bits = uint64_t(count) << 3;
    uint8_t tail[8];
    for (int i = 0; i < 8; ++i)
        tail[i] = uint8_t(bits >> (8 * i));
    Md5Update(context, tail, 8);

    uint8_t digest[16];
    const uint32_t words[4] = {context->a, context->b, context->c, context->d};
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i)
            digest[w * 4 + i] = uint8_t(words[w] >> (8 * i));

    uint8_t* out = static_cast<uint8_t*>(output);
    if (outputSize < 33)
    {
        int n = outputSize < 16 ? outputSize : 16;
        // A zero or negative size writes nothing.
        if (n > 0)
            std::memcpy(out, digest, size_t(n));
        return;
    }
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i)
    {
        // High half first: the byte 0x9c becomes '9' and then 'c'.
        out[i * 2] = uint8_t(kHex[digest[i] >> 4]);
        out[i * 2 + 1] = uint8_t(kHex[digest[i] & 15]);
    }
    out[32] = 0;
}

void Md5Digest(void* output, int outputSize, const void* bytes, int length)
{
    Md5Context ctx;
    Md5Init(&ctx);
    Md5Update(&ctx, bytes, length);
    Md5Final(&ctx, output, outputSize);
}
