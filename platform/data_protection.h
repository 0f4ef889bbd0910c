#pragma once
// Per-user data protection: small secrets (the remembered sign-in token) are sealed under a key
// that belongs to the user, so a copy of a save file on another account or machine gives nothing
// back. The key is 32 random bytes in a file only the user can read ("protection.key" in the
// game's configuration folder, mode 0600), made on first use; the seal is AES-256-GCM, so a wrong
// key, a changed byte or a cut blob opens to nothing, never to wrong data.
#include <cstdint>

namespace platform
{
// The sealed form: "DVP1", the plain length (u16, little-endian), the 12-byte nonce, the
// ciphertext and the 16-byte tag.
constexpr uint32_t kProtectedMagicBytes = 4;
constexpr uint32_t kProtectedNonceBytes = 12;
constexpr uint32_t kProtectedTagBytes = 16;
constexpr uint32_t kProtectedOverhead = kProtectedMagicBytes + 2 + kProtectedNonceBytes + kProtectedTagBytes;
constexpr uint32_t kProtectionKeyBytes = 32;
constexpr const char* kProtectionKeyFileName = "protection.key";

// Seals plainBytes bytes into out. The bytes written go to written. False, with nothing written,
// when the key cannot be read or made, the sealed form would not fit the capacity or the plain
// text is longer than 65,535 bytes.
bool ProtectRememberedToken(const uint8_t* plain, uint32_t plainBytes, uint8_t* out, uint32_t capacity,
                            uint32_t* written);
// Opens a sealed form (trailing bytes after it are ignored) into out; the plain length goes to
// plainBytes. False, with out zeroed up to its capacity, when the blob has no header, is cut,
// does not fit the capacity, or does not open under this user's key.
bool UnprotectRememberedToken(const uint8_t* sealed, uint32_t sealedBytes, uint8_t* out, uint32_t capacity,
                              uint32_t* plainBytes);
// True when the bytes start with the sealed form's marker.
bool IsProtectedBlob(const uint8_t* bytes, uint32_t size);
} // namespace platform
