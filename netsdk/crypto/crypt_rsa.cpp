#include "netsdk/crypto/crypt_rsa.h"

#include <cstring>

#include "platform/secure_random.h"

namespace
{
constexpr int32_t kMaxLimbs = 256;
// The shortest modulus a secret is wrapped for, and the frame around the secret.
constexpr int32_t kMasterMinModulus = 128;
constexpr int32_t kMasterFrameBytes = 11;

struct BigNumber
{
    uint16_t limb[kMaxLimbs];
};

// n big-endian bytes into count limbs; with odd n the first byte stands alone in the top limb.
void FromBytes(BigNumber& out, const uint8_t* bytes, int32_t n, int32_t count)
{
    std::memset(out.limb, 0, sizeof out.limb);
    for (int32_t k = 0; k < n; ++k)
    {
        const int32_t fromEnd = n - 1 - k;
        const int32_t limb = count - 1 - fromEnd / 2;
        out.limb[limb] = uint16_t(out.limb[limb] | (uint32_t(bytes[k]) << (8 * (fromEnd % 2))));
    }
}

void ToBytes(const BigNumber& in, uint8_t* bytes, int32_t n, int32_t count)
{
    for (int32_t k = 0; k < n; ++k)
    {
        const int32_t fromEnd = n - 1 - k;
        bytes[k] = uint8_t(in.limb[count - 1 - fromEnd / 2] >> (8 * (fromEnd % 2)));
    }
}

// r += b; the carry out of the top limb.
bool Add(BigNumber& r, const BigNumber& b, int32_t count)
{
    uint32_t carry = 0;
    for (int32_t k = count - 1; k >= 0; --k)
    {
        const uint32_t sum = uint32_t(r.limb[k]) + b.limb[k] + carry;
        r.limb[k] = uint16_t(sum);
        carry = sum >> 16;
    }
    return carry != 0;
}

// r -= m by trial: the difference is kept when there was no borrow or the addition before it
// carried out (r then stood above the limbs' range).
void ReduceOnce(BigNumber& r, const BigNumber& m, int32_t count, bool carried)
{
    BigNumber difference;
    uint32_t borrow = 0;
    for (int32_t k = count - 1; k >= 0; --k)
    {
        const uint32_t value = uint32_t(r.limb[k]) - m.limb[k] - borrow;
        difference.limb[k] = uint16_t(value);
        borrow = (value >> 16) & 1;
    }
    if (borrow == 0 || carried)
        std::memcpy(r.limb, difference.limb, sizeof(uint16_t) * size_t(count));
}

// r = a * b mod m, shift and add from a's top bit down.
void MulMod(BigNumber& r, const BigNumber& a, const BigNumber& b, const BigNumber& m, int32_t count)
{
    BigNumber sum;
    std::memset(sum.limb, 0, sizeof sum.limb);
    for (int32_t k = 0; k < count; ++k)
    {
        for (int bit = 15; bit >= 0; --bit)
        {
            BigNumber twice = sum;
            ReduceOnce(sum, m, count, Add(sum, twice, count));
            if ((a.limb[k] >> bit) & 1)
                ReduceOnce(sum, m, count, Add(sum, b, count));
        }
    }
    r = sum;
}

void SetOne(BigNumber& r, int32_t count)
{
    std::memset(r.limb, 0, sizeof r.limb);
    if (count > 0)
        r.limb[count - 1] = 1;
}

int32_t CutLength(int32_t length)
{
    return length < 0 ? 0 : length > kCryptRSAMaxBytes ? kCryptRSAMaxBytes : length;
}
} // namespace

void CryptRSAInit(CryptRSAState* state, const uint8_t* modulus, int32_t modulusLength, const uint8_t* exponent,
                  int32_t exponentLength)
{
    state->modulusLength = modulus != nullptr ? CutLength(modulusLength) : 0;
    state->exponentLength = exponent != nullptr ? CutLength(exponentLength) : 0;
    if (state->modulusLength > 0)
        std::memcpy(state->modulus, modulus, size_t(state->modulusLength));
    if (state->exponentLength > 0)
        std::memcpy(state->exponent, exponent, size_t(state->exponentLength));
}

int32_t CryptRSAInitMaster(CryptRSAState* state, const uint8_t* secret, int32_t secretLength)
{
    const int32_t n = state->modulusLength;
    if (secret == nullptr || secretLength < 0 || n < kMasterMinModulus || n < secretLength + kMasterFrameBytes)
        return -1;
    uint8_t* block = state->block;
    block[0] = 0x00;
    block[1] = 0x02;
    const int32_t padding = n - secretLength - 3;
    if (!SecureRandomBytes(block + 2, size_t(padding)))
        return -1;
    // Padding bytes must be non-zero: a zero is drawn again.
    for (int32_t k = 2; k < 2 + padding; ++k)
    {
        while (block[k] == 0)
        {
            if (!SecureRandomBytes(block + k, 1))
                return -1;
        }
    }
    block[2 + padding] = 0x00;
    std::memcpy(block + n - secretLength, secret, size_t(secretLength));
    return 0;
}

void CryptRSAInitSignature(CryptRSAState* state, const uint8_t* signature, int32_t length)
{
    const int32_t n = state->modulusLength;
    if (signature == nullptr || length < 0)
        length = 0;
    if (length > n)
        length = n;
    std::memset(state->block, 0, size_t(n));
    std::memcpy(state->block + n - length, signature, size_t(length));
}

void CryptRSAEncrypt(CryptRSAState* state)
{
    const int32_t n = state->modulusLength;
    const int32_t count = (n + 1) / 2;
    if (count == 0)
        return;
    BigNumber m;
    BigNumber b;
    BigNumber r;
    FromBytes(m, state->modulus, n, count);
    FromBytes(b, state->block, n, count);
    // Exponents longer than four bytes keep their last four.
    uint32_t e = 0;
    for (int32_t k = 0; k < state->exponentLength; ++k)
        e = (e << 8) | state->exponent[k];
    // The usual public exponents square a fixed number of times, then multiply once.
    int squarings = -1;
    if (state->exponentLength > 0)
        squarings = e == 3 ? 0 : e == 17 ? 3 : e == 65537 ? 15 : -1;
    if (squarings >= 0)
    {
        MulMod(r, b, b, m, count);
        for (int k = 0; k < squarings; ++k)
        {
            const BigNumber square = r;
            MulMod(r, square, square, m, count);
        }
        const BigNumber last = r;
        MulMod(r, last, b, m, count);
    }
    else
    {
        SetOne(r, count);
        if (state->exponentLength > 0)
        {
            for (; e != 0; e >>= 1)
            {
                if (e & 1)
                {
                    const BigNumber product = r;
                    MulMod(r, product, b, m, count);
                }
                const BigNumber base = b;
                MulMod(b, base, base, m, count);
            }
        }
    }
    ToBytes(r, state->block, n, count);
}
