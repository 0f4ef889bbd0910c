#pragma once
#include <cstddef>

// Clears a secret (a password, a token, a key) in memory so that the store cannot be optimised
// away. Null or an empty size does nothing.
namespace platform
{
void WipeSecret(void* bytes, size_t size);
} // namespace platform
