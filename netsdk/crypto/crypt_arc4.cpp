#include "netsdk/crypto/crypt_arc4.h"

#include <utility>

void CryptArc4Init(CryptArc4T* state, const uint8_t* key, int32_t keyLength, int32_t passes)
{
    for (int32_t k = 0; k < 256; ++k)
        state->state[k] = uint8_t(k);
    state->i = 0;
    state->j = 0;
    if (key == nullptr || keyLength <= 0)
        return;
    const int32_t runs = passes > 1 ? passes : 1;
    uint8_t j = 0;
    for (int32_t run = 0; run < runs; ++run)
    {
        for (int32_t k = 0; k < 256; ++k)
        {
            j = uint8_t(j + state->state[k] + key[k % keyLength]);
            std::swap(state->state[k], state->state[j]);
        }
    }
}

namespace
{
uint8_t NextKeyByte(CryptArc4T* state)
{
    state->i = uint8_t(state->i + 1);
    state->j = uint8_t(state->j + state->state[state->i]);
    std::swap(state->state[state->i], state->state[state->j]);
    return state->state[uint8_t(state->state[state->i] + state->state[state->j])];
}
} // namespace

void CryptArc4Apply(CryptArc4T* state, uint8_t* buffer, int32_t length)
{
    for (int32_t k = 0; k < length; ++k)
        buffer[k] ^= NextKeyByte(state);
}

void CryptArc4Advance(CryptArc4T* state, int32_t count)
{
    for (int32_t k = 0; k < count; ++k)
        NextKeyByte(state);
}
