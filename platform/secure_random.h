#pragma once
// The system's cryptographically secure random bytes (getrandom). Tests may put a source of
// their own in its place to make a run repeatable.
#include <cstddef>
#include <cstdint>

// Fills buffer; false when the system could not supply the bytes.
bool SecureRandomBytes(uint8_t* buffer, size_t size);

// Replaces the source until cleared with null. The source answers like SecureRandomBytes.
using SecureRandomSourceT = bool (*)(uint8_t* buffer, size_t size, void* user);
void SecureRandomSetSource(SecureRandomSourceT source, void* user);
