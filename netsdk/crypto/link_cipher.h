#pragma once
// The light protection of the framed packet connection: a pair of ARC4 streams per connection,
// one per direction, keyed from a ticket whose keys travel enciphered under a shared 32-byte
// secret. A protected packet is the plain packet and 8 check bytes (the first 8 bytes of MD5 over
// the packet), enciphered as a whole with the sender's outbound stream.
#include <cstdint>

#include "netsdk/crypto/crypt_arc4.h"

constexpr int32_t kLinkCipherTicketBytes = 84;
constexpr int32_t kLinkCipherWireTicketBytes = 52;
constexpr int32_t kLinkCipherSecretBytes = 32;
constexpr int32_t kLinkCipherKeyBytes = 32;
constexpr int32_t kLinkCipherCheckBytes = 8;
// A ticket is accepted up to this many seconds after it was made.
constexpr uint32_t kLinkCipherTicketLifetime = 3600;

struct LinkCipherState
{
    uint32_t enabled = 0;   // keys are set
    uint32_t confirmed = 0; // at least one packet was deciphered
    CryptArc4T inbound{};
    CryptArc4T outbound{};
};

// The 84-byte ticket: send key, receive key, IV, then the block (both keys and the creation time,
// little-endian) enciphered under secret, IV, secret.
void LinkCipherCreateTicket(uint8_t* ticket, const uint8_t* secret, uint32_t time, const char* name);
// Copies ticket bytes 0-31 into keys and 32-83 into wire (either may be null): 1.
int32_t LinkCipherExportTicket(const uint8_t* ticket, uint8_t* keys, uint8_t* wire);
// keys null: disabled, 0. Else outbound from keys 0-15, inbound from keys 16-31: 1.
int32_t LinkCipherInit(LinkCipherState* state, const uint8_t* keys);
// wire null: disabled, 0. -1 when the ticket's time lies after now or 3,601 seconds or more before
// it; else inbound = block 0-15, outbound = block 16-31: 1.
int32_t LinkCipherAcceptTicket(LinkCipherState* state, const uint8_t* wire, const uint8_t* secret, uint32_t now);
int32_t LinkCipherPacketSize(const LinkCipherState* state, int32_t plainSize);
// Writes the check bytes into the last 8 of size bytes: 0, or -1 below 8 bytes.
int32_t LinkCipherSign(const LinkCipherState* state, uint8_t* packet, int32_t size);
void LinkCipherEncrypt(LinkCipherState* state, uint8_t* data, int32_t length);
void LinkCipherDecrypt(LinkCipherState* state, uint8_t* data, int32_t length);
// 0 when it matches (or nothing was deciphered yet, or the cipher is off); -1 below 8 bytes; -2 on
// a mismatch.
int32_t LinkCipherVerify(const LinkCipherState* state, const uint8_t* packet, int32_t size);
int32_t LinkCipherPayloadSize(const LinkCipherState* state, int32_t size);
int32_t LinkCipherIsConfirmed(const LinkCipherState* state);
// secret, IV, secret into 80 bytes: 80.
int32_t LinkCipherBuildKey(uint8_t* key, const uint8_t* secret, const uint8_t* iv);
// 32 bytes or more replace the secret; fewer are XORed into it cyclically (repeated over its 32).
void LinkCipherFoldSecret(uint8_t* secret, const uint8_t* data, int32_t length);
