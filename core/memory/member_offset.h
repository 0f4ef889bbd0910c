#pragma once
// The byte offset of a data member, for the binding tables and layout checks of classes that are
// not standard-layout (a manager or view model holding fixed wide strings), where offsetof is
// only conditionally supported.
#include <bit>
#include <cstddef>
#include <cstdint>

// On the x86-64 C++ ABI the game is built for, a pointer to a data member holds the member's
// byte offset from the start of its class (and -1 for the null member pointer).
template <class Class, class Member> uint32_t MemberOffset(Member Class::*member)
{
    static_assert(sizeof member == sizeof(ptrdiff_t), "a data member pointer is one offset");
    return uint32_t(std::bit_cast<ptrdiff_t>(member));
}
