#pragma once
#include <cstddef>

namespace online_test
{
// The ASCII text as the wide text of a sign-in request, the rest of the field zero.
template <size_t N> void Widen(char16_t (&out)[N], const char* text)
{
    size_t i = 0;
    for (; i + 1 < N && text[i] != 0; ++i)
        out[i] = char16_t(static_cast<unsigned char>(text[i]));
    for (; i < N; ++i)
        out[i] = 0;
}
} // namespace online_test
