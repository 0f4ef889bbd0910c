/*
 * Computes three message digests piece by piece: Init, then Update for each piece, then Final, on
 * a state the caller owns. Update gathers bytes in the state's block buffer and runs the matching
 * block function whenever the buffer fills, so the way a message is cut into calls doesn't change
 * its digest. Final pads through the same buffer, processes the last block or blocks and writes
 * the digest out. It doesn't put the starting values back, so a state needs Init again before its
 * next message.
 */
#include "netsdk/crypto/crypt_hash.h"

#include <cstring>

namespace
{
// bits must lie in 1..31: at 0 the right shift would be by 32, which is undefined for a 32-bit
// value. The block functions pass 1 to 30.
uint32_t Rotl(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

// Zero-terminated text when length is negative.
int32_t TextLength(const void* data, int32_t length)
{
    // Null data counts as empty whatever the length, so the callers' loops don't touch the
    // pointer. A length of -1 with "abc" gives 3.
    if (length >= 0 || data == nullptr)
        return data == nullptr ? 0 : length;
    return int32_t(std::strlen(static_cast<const char*>(data)));
}

void Sha1Block(CryptSha1T* state, const uint8_t* block)
{
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 | uint32_t(block[4 * t + 2]) << 8 |
               block[4 * t + 3];
    // Stretches the block's 16 big-endian words to 80, each made from four earlier ones, so the
    // loop must run upwards.
    for (int t = 16; t < 80; ++t)
        w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = state->h[0], b = state->h[1], c = state->h[2], d = state->h[3], e = state->h[4];
    for (int t = 0; t < 80; ++t)
    {
        uint32_t f, k;
        if (t < 20)
            f = (b & c) | (~b & d), k = 0x5A827999;
        else if (t < 40)
            f = b ^ c ^ d, k = 0x6ED9EBA1;
        else if (t < 60)
            f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
        else
            f = b ^ c ^ d, k = 0xCA62C1D6;
        const uint32_t next = Rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = next;
    }
    // The block's result is added to the chaining value, not stored over it; this links each block
    // to those before it.
    state->h[0] += a;
    state->h[1] += b;
    state->h[2] += c;
    state->h[3] += d;
    state->h[4] += e;
}

// Little-endian, unlike the words of Sha1Block, and read bytewise, so p needs no alignment and the
// host's byte order doesn't matter.
uint32_t Md5Word(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Md5Block(CryptMD5T* state, const uint8_t* block)
{
    static const uint32_t kSine[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    uint32_t x[16];
    for (int k = 0; k < 16; ++k)
        x[k] = Md5Word(block + 4 * k);
    uint32_t a = state->h[0], b = state->h[1], c = state->h[2], d = state->h[3];
    for (int t = 0; t < 64; ++t)
    {
        // Each round of 16 steps reads all 16 words once, in its own order: t = 16, 17, 18 gives g
        // = 1, 6, 11, and t = 48, 49 gives g = 0, 7.
        const int round = t / 16;
        uint32_t f;
        int g;
        if (round == 0)
            f = (b & c) | (~b & d), g = t;
        else if (round == 1)
            f = (d & b) | (~d & c), g = (5 * t + 1) % 16;
        else if (round == 2)
            f = b ^ c ^ d, g = (3 * t + 5) % 16;
        else
            f = c ^ (b | ~d), g = (7 * t) % 16;
        const uint32_t next = b + Rotl(a + f + kSine[t] + x[g], kShift[round][t % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state->h[0] += a;
    state->h[1] += b;
    state->h[2] += c;
    state->h[3] += d;
}

// The permutation of 0..255 made from the digits of pi (RFC 1319).
const uint8_t kMd2Pi[256] = {
    41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,  98,  167, 5,   243, 192, 199,
    115, 140, 152, 147, 43,  217, 188, 76,  130, 202, 30,  155, 87,  60,  253, 212, 224, 22,  103, 66,  111, 24,
    138, 23,  229, 18,  190, 78,  196, 214, 218, 158, 222, 73,  160, 251, 245, 142, 187, 47,  238, 122, 169, 104,
    121, 145, 21,  178, 7,   63,  148, 194, 16,  137, 11,  34,  95,  33,  128, 127, 93,  154, 90,  144, 50,  39,
    53,  62,  204, 231, 191, 247, 151, 3,   255, 25,  48,  179, 72,  165, 181, 209, 215, 94,  146, 42,  172, 86,
    170, 198, 79,  184, 56,  210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4,   241, 69,  157, 112, 89,
    100, 113, 135, 32,  134, 91,  207, 101, 230, 45,  168, 2,   27,  96,  37,  173, 174, 176, 185, 246, 28,  70,
    97,  105, 52,  64,  126, 15,  85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249, 206, 186, 197, 234, 38,
    44,  83,  13,  110, 133, 40,  132, 9,   211, 223, 205, 244, 65,  129, 77,  82,  106, 220, 55,  200, 108, 193,
    171, 250, 36,  225, 123, 8,   12,  189, 177, 74,  120, 136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254,
    59,  0,   29,  57,  242, 239, 183, 14,  102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,  49,  68,
    80,  180, 143, 237, 31,  26,  219, 153, 141, 51,  159, 17,  131, 20};

void Md2Block(CryptMD2T* state, const uint8_t* block)
{
    uint8_t x[48];
    std::memcpy(x, state->state, 16);
    std::memcpy(x + 16, block, 16);
    // Mixes in the old state, so it must run before the state is overwritten with the first 16
    // bytes of x below.
    for (int k = 0; k < 16; ++k)
        x[32 + k] = uint8_t(state->state[k] ^ block[k]);
    uint8_t t = 0;
    for (int round = 0; round < 18; ++round)
    {
        // t carries from byte to byte and on into the next round, so each byte depends on those
        // before it. In the first step x[0] is XORed with kMd2Pi[0], which is 41.
        for (int k = 0; k < 48; ++k)
            t = x[k] ^= kMd2Pi[t];
        t = uint8_t(t + round);
    }
    std::memcpy(state->state, x, 16);
    // The checksum runs over the message blocks separately from the state and starts from its own
    // last byte, which chains it across blocks.
    uint8_t last = state->checksum[15];
    for (int k = 0; k < 16; ++k)
        last = state->checksum[k] ^= kMd2Pi[block[k] ^ last];
}
} // namespace

void CryptSha1Init(CryptSha1T* state)
{
    std::memset(state, 0, sizeof *state);
    state->h[0] = 0x67452301;
    state->h[1] = 0xEFCDAB89;
    state->h[2] = 0x98BADCFE;
    state->h[3] = 0x10325476;
    state->h[4] = 0xC3D2E1F0;
}

void CryptSha1Update(CryptSha1T* state, const uint8_t* data, int32_t length)
{
    if (data == nullptr)
        return;
    // A zero or negative length hashes nothing here; the zero-terminated text form exists only for
    // the other two hashes.
    for (int32_t k = 0; k < length; ++k)
    {
        state->block[state->waiting++] = data[k];
        if (state->waiting == 64)
        {
            Sha1Block(state, state->block);
            state->waiting = 0;
        }
    }
    if (length > 0)
        state->count += uint32_t(length);
}

void CryptSha1Final(CryptSha1T* state, uint8_t* output, int32_t length)
{
    // Taken before padding, since the padding bytes also go through Update and raise count.
    // Widened first, so the multiplication by 8 can't overflow 32 bits.
    const uint64_t bits = uint64_t(state->count) * 8;
    const uint32_t count = state->count;
    const uint8_t one = 0x80;
    CryptSha1Update(state, &one, 1);
    const uint8_t zero = 0;
    // Leaves exactly 8 bytes of the block for the bit length. With 55 message bytes the 0x80
    // already reaches 56 and no zero is added; with 56 it reaches 57, and 63 zeros run through a
    // second block.
    while (state->waiting != 56)
        CryptSha1Update(state, &zero, 1);
    uint8_t tail[8];
    for (int k = 0; k < 8; ++k)
        tail[k] = uint8_t(bits >> (56 - 8 * k));
    CryptSha1Update(state, tail, 8);
    state->count = count;
    for (int32_t k = 0; k < length && k < kCryptSha1Bytes; ++k)
        output[k] = uint8_t(state->h[k / 4] >> (24 - 8 * (k % 4)));
}

void CryptMD5Init(CryptMD5T* state)
{
    std::memset(state, 0, sizeof *state);
    state->h[0] = 0x67452301;
    state->h[1] = 0xefcdab89;
    state->h[2] = 0x98badcfe;
    state->h[3] = 0x10325476;
}

void CryptMD5Update(CryptMD5T* state, const void* data, int32_t length)
{
    length = TextLength(data, length);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (int32_t k = 0; k < length; ++k)
    {
        // count also serves as the buffer position. As 2^32 is a multiple of 64, the position
        // stays right even if count wraps.
        state->block[state->count % 64] = bytes[k];
        ++state->count;
        if (state->count % 64 == 0)
            Md5Block(state, state->block);
    }
}

void CryptMD5Final(CryptMD5T* state, void* output, int32_t length)
{
    const uint64_t bits = uint64_t(state->count) * 8;
    const uint8_t one = 0x80;
    CryptMD5Update(state, &one, 1);
    const uint8_t zero = 0;
    while (state->count % 64 != 56)
        CryptMD5Update(state, &zero, 1);
    uint8_t tail[8];
    // Low byte first, the reverse of SHA-1: for "abc" the 24 bits give 18 00 00 00 00 00 00 00 in
    // hex.
    for (int k = 0; k < 8; ++k)
        tail[k] = uint8_t(bits >> (8 * k));
    CryptMD5Update(state, tail, 8);
    uint8_t digest[kCryptMD5Bytes];
    for (int k = 0; k < kCryptMD5Bytes; ++k)
        digest[k] = uint8_t(state->h[k / 4] >> (8 * (k % 4)));
    uint8_t* out = static_cast<uint8_t*>(output);
    // 32 bytes could hold the digits but not the closing zero, so lengths of 17 to 32 still get
    // the 16 raw bytes.
    if (length >= 2 * kCryptMD5Bytes + 1)
    {
        static const char kHex[] = "0123456789abcdef";
        for (int k = 0; k < kCryptMD5Bytes; ++k)
        {
            out[2 * k] = uint8_t(kHex[digest[k] >> 4]);
            out[2 * k + 1] = uint8_t(kHex[digest[k] & 15]);
        }
        out[2 * kCryptMD5Bytes] = 0;
        return;
    }
    for (int32_t k = 0; k < length && k < kCryptMD5Bytes; ++k)
        out[k] = digest[k];
}

void CryptMD2Init(CryptMD2T* state)
{
    std::memset(state, 0, sizeof *state);
}

void CryptMD2Update(CryptMD2T* state, const void* data, int32_t length)
{
    length = TextLength(data, length);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (int32_t k = 0; k < length; ++k)
    {
        state->block[state->waiting++] = bytes[k];
        if (state->waiting == 16)
        {
            Md2Block(state, state->block);
            state->waiting = 0;
        }
    }
}

void CryptMD2Final(CryptMD2T* state, uint8_t* output, int32_t length)
{
    if (output == nullptr || length < kCryptMD2Bytes)
        return;
    // waiting is at most 15 here, so pad is 1 to 16 and at least one byte is added. "abc" gets 13
    // bytes of value 13; an empty message or one ending on a block edge gets a whole block of 16s.
    const uint8_t pad = uint8_t(16 - state->waiting);
    for (uint32_t k = state->waiting; k < 16; ++k)
        state->block[k] = pad;
    Md2Block(state, state->block);
    // The checksum is hashed as one more block. Md2Block updates state->checksum as well, so it is
    // handed a copy as its input.
    uint8_t checksum[16];
    std::memcpy(checksum, state->checksum, 16);
    Md2Block(state, checksum);
    std::memcpy(output, state->state, kCryptMD2Bytes);
    state->waiting = 0;
}
