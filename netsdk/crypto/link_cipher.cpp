/*
 * Makes, exports and accepts tickets that carry two ARC4 keys and a creation time, and protects
 * packets with the streams keyed from them. LinkCipherInit keys one end from the first 32 ticket
 * bytes, and LinkCipherAcceptTicket keys the other from the 52-byte wire part with the two keys
 * swapped. The sender sizes a packet, signs it and then enciphers it; the receiver deciphers it,
 * verifies it and asks for the payload size. Each stream moves on with the bytes it handles, so
 * packets must be deciphered in the order they were enciphered.
 */
#include "netsdk/crypto/link_cipher.h"

#include "netsdk/crypto/crypt_hash.h"

#include <cstdio>
#include <cstring>

namespace
{
// The words around the link name in the three key texts; both ends use the same.
constexpr const char* kLinkSendWord = "lsnd";
constexpr const char* kLinkRecvWord = "lrcv";
constexpr const char* kLinkIvWord = "iv";
constexpr int32_t kLinkKeyTextBytes = 256;
// Two 16-byte keys and the 4-byte creation time.
constexpr int32_t kLinkBlockBytes = 36;
constexpr int32_t kLinkBuiltKeyBytes = 80;

// Hashes word-name-word into the 16 bytes at out. A null name counts as empty, so "iv" then hashes
// "iv--iv".
void LinkHashText(uint8_t* out, const char* word, const char* name)
{
    char text[kLinkKeyTextBytes];
    const int32_t written = std::snprintf(text, sizeof text, "%s-%s-%s", word, name != nullptr ? name : "", word);
    // snprintf returns the length the full text would have had, which can exceed the buffer: a
    // text of 300 characters is hashed as its first 255, and a failure hashes nothing.
    const int32_t length = written < 0 ? 0 : (written >= kLinkKeyTextBytes ? kLinkKeyTextBytes - 1 : written);
    CryptMD5T md5;
    CryptMD5Init(&md5);
    CryptMD5Update(&md5, text, length);
    CryptMD5Final(&md5, out, kCryptMD5Bytes);
}

void LinkCheckValue(uint8_t* out, const uint8_t* data, int32_t length)
{
    uint8_t digest[kCryptMD5Bytes];
    CryptMD5T md5;
    CryptMD5Init(&md5);
    CryptMD5Update(&md5, data, length);
    CryptMD5Final(&md5, digest, kCryptMD5Bytes);
    std::memcpy(out, digest, kLinkCipherCheckBytes);
}

// ARC4 XORs a key stream into the data, so this one call both enciphers the block of a new ticket
// and deciphers that of a received one.
void LinkApplyBlock(uint8_t* block, const uint8_t* secret, const uint8_t* iv)
{
    uint8_t key[kLinkBuiltKeyBytes];
    LinkCipherBuildKey(key, secret, iv);
    CryptArc4T arc4;
    CryptArc4Init(&arc4, key, kLinkBuiltKeyBytes, 1);
    CryptArc4Apply(&arc4, block, kLinkBlockBytes);
}
} // namespace

void LinkCipherCreateTicket(uint8_t* ticket, const uint8_t* secret, uint32_t time, const char* name)
{
    LinkHashText(ticket, kLinkSendWord, name);
    LinkHashText(ticket + 16, kLinkRecvWord, name);
    LinkHashText(ticket + 32, kLinkIvWord, name);
    uint8_t* block = ticket + 48;
    // The copy is enciphered, not the original: bytes 0-31 stay readable for the maker's own
    // LinkCipherInit.
    std::memcpy(block, ticket, 32);
    // Low byte first on every machine: 1700000123 is 0x6553F17B and is stored as 7B F1 53 65.
    for (int32_t i = 0; i < 4; ++i)
        block[32 + i] = uint8_t(time >> (8 * i));
    LinkApplyBlock(block, secret, ticket + 32);
}

int32_t LinkCipherExportTicket(const uint8_t* ticket, uint8_t* keys, uint8_t* wire)
{
    if (keys != nullptr)
        std::memcpy(keys, ticket, kLinkCipherKeyBytes);
    if (wire != nullptr)
        std::memcpy(wire, ticket + 32, kLinkCipherWireTicketBytes);
    return 1;
}

int32_t LinkCipherInit(LinkCipherState* state, const uint8_t* keys)
{
    *state = LinkCipherState{};
    if (keys == nullptr)
        return 0;
    CryptArc4Init(&state->outbound, keys, 16, 1);
    CryptArc4Init(&state->inbound, keys + 16, 16, 1);
    state->enabled = 1;
    return 1;
}

// A ticket refused with -1 leaves state as it was; a null wire or an accepted ticket resets it.
int32_t LinkCipherAcceptTicket(LinkCipherState* state, const uint8_t* wire, const uint8_t* secret, uint32_t now)
{
    if (wire == nullptr)
    {
        *state = LinkCipherState{};
        return 0;
    }
    uint8_t block[kLinkBlockBytes];
    std::memcpy(block, wire + 16, kLinkBlockBytes);
    LinkApplyBlock(block, secret, wire);
    const uint32_t made = uint32_t(block[32]) | uint32_t(block[33]) << 8 | uint32_t(block[34]) << 16 |
                          uint32_t(block[35]) << 24;
    // The order matters because the subtraction is unsigned: with now 5 and made 4294967290 it
    // would wrap to 11 and pass the age test.
    if (made > now || now - made > kLinkCipherTicketLifetime)
        return -1;
    *state = LinkCipherState{};
    // The maker's send key is this end's inbound key, the mirror image of LinkCipherInit.
    CryptArc4Init(&state->inbound, block, 16, 1);
    CryptArc4Init(&state->outbound, block + 16, 16, 1);
    state->enabled = 1;
    return 1;
}

int32_t LinkCipherPacketSize(const LinkCipherState* state, int32_t plainSize)
{
    return state->enabled != 0 ? plainSize + kLinkCipherCheckBytes : plainSize;
}

// size counts the check bytes too, so it is the value LinkCipherPacketSize gave. Sign before
// enciphering: the check covers the plain bytes.
int32_t LinkCipherSign(const LinkCipherState* state, uint8_t* packet, int32_t size)
{
    if (state->enabled == 0)
        return 0;
    if (size < kLinkCipherCheckBytes)
        return -1;
    LinkCheckValue(packet + size - kLinkCipherCheckBytes, packet, size - kLinkCipherCheckBytes);
    return 0;
}

void LinkCipherEncrypt(LinkCipherState* state, uint8_t* data, int32_t length)
{
    if (state->enabled != 0)
        CryptArc4Apply(&state->outbound, data, length);
}

void LinkCipherDecrypt(LinkCipherState* state, uint8_t* data, int32_t length)
{
    if (state->enabled == 0)
        return;
    CryptArc4Apply(&state->inbound, data, length);
    state->confirmed = 1;
}

int32_t LinkCipherVerify(const LinkCipherState* state, const uint8_t* packet, int32_t size)
{
    // Tested before the size, so even a 3-byte packet gives 0 until something was deciphered.
    if (state->enabled == 0 || state->confirmed == 0)
        return 0;
    if (size < kLinkCipherCheckBytes)
        return -1;
    uint8_t check[kLinkCipherCheckBytes];
    LinkCheckValue(check, packet, size - kLinkCipherCheckBytes);
    return std::memcmp(check, packet + size - kLinkCipherCheckBytes, kLinkCipherCheckBytes) == 0 ? 0 : -2;
}

int32_t LinkCipherPayloadSize(const LinkCipherState* state, int32_t size)
{
    if (state->enabled != 0 && state->confirmed != 0 && size >= kLinkCipherCheckBytes)
        return size - kLinkCipherCheckBytes;
    return size;
}

int32_t LinkCipherIsConfirmed(const LinkCipherState* state)
{
    return state->enabled != 0 && state->confirmed != 0 ? 1 : 0;
}

int32_t LinkCipherBuildKey(uint8_t* key, const uint8_t* secret, const uint8_t* iv)
{
    std::memcpy(key, secret, kLinkCipherSecretBytes);
    std::memcpy(key + 32, iv, 16);
    std::memcpy(key + 48, secret, kLinkCipherSecretBytes);
    return kLinkBuiltKeyBytes;
}

void LinkCipherFoldSecret(uint8_t* secret, const uint8_t* data, int32_t length)
{
    if (length >= kLinkCipherSecretBytes)
    {
        std::memcpy(secret, data, kLinkCipherSecretBytes);
        return;
    }
    // A length of zero would divide by zero in the modulo below; the secret stays unchanged
    // instead.
    if (length <= 0)
        return;
    for (int32_t i = 0; i < kLinkCipherSecretBytes; ++i)
        secret[i] ^= data[i % length];
}
