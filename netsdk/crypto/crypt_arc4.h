#pragma once
// The ARC4 stream cipher of the SDK. Its one habit of its own: the key schedule can run more than
// once over the same permutation, which the link cipher of the telemetry connection relies on.
#include <cstdint>

struct CryptArc4T
{
    uint8_t state[256];
    uint8_t i;
    uint8_t j;
};

// Identity permutation, then the key schedule max(1, passes) times with j carried from one pass to
// the next. A key length of 0 or less leaves the identity. i = j = 0 afterwards.
void CryptArc4Init(CryptArc4T* state, const uint8_t* key, int32_t keyLength, int32_t passes);
// XORs the next length key-stream bytes into buffer (encrypts and decrypts alike).
void CryptArc4Apply(CryptArc4T* state, uint8_t* buffer, int32_t length);
// Discards count key-stream bytes.
void CryptArc4Advance(CryptArc4T* state, int32_t count);
