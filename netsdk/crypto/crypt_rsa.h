#pragma once
// RSA public-key operations of the SDK on big numbers of 16-bit limbs (most significant first, at
// most 256 limbs: 4,096 bits): certificate signatures are checked with them and a secret can be
// wrapped for a server's key in a PKCS #1 v1.5 block. Everything works in place, without
// allocation; the working numbers live on the stack.
#include <cstdint>

constexpr int32_t kCryptRSAMaxBytes = 512;

struct CryptRSAState
{
    int32_t modulusLength;  // bytes, at most 512
    int32_t exponentLength; // bytes, at most 512
    uint8_t block[1024];    // input, and output after CryptRSAEncrypt (modulus length bytes)
    uint8_t modulus[kCryptRSAMaxBytes];
    uint8_t exponent[kCryptRSAMaxBytes];
};

// Stores modulus and exponent (big-endian), each cut to 512 bytes.
void CryptRSAInit(CryptRSAState* state, const uint8_t* modulus, int32_t modulusLength, const uint8_t* exponent,
                  int32_t exponentLength);
// Builds the PKCS #1 v1.5 type 2 block of modulus length in the input block: 0x00, 0x02, non-zero
// secure random bytes, 0x00, the secret. 0, or -1 (nothing built) when the modulus is below 128
// bytes or too short for the secret and 11 bytes of frame, or no random bytes could be had.
int32_t CryptRSAInitMaster(CryptRSAState* state, const uint8_t* secret, int32_t secretLength);
// Copies a signature (at most modulus length bytes, right-aligned) into the input block.
void CryptRSAInitSignature(CryptRSAState* state, const uint8_t* signature, int32_t length);
// block = block^exponent mod modulus, modulus length bytes, big-endian. The input must be below
// the modulus.
void CryptRSAEncrypt(CryptRSAState* state);
