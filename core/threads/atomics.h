/*
 * Wraps the compiler's atomic builtins in typed helpers for 4-byte and 8-byte integers, and builds
 * two counter classes on them. The free functions work on plain integers owned by the caller, so
 * such a field is atomic only where these helpers touch it. The classes hide their cell and reach
 * it through the same helpers, turning the previous value those return into the new one for
 * arithmetic.
 */
#pragma once
#include <cstdint>
#include <type_traits>

// The engine's atomic helpers. Every operation is a full barrier (sequentially consistent).
// "Previous" forms return the value before the change; the member forms of AtomicInt32 and
// AtomicInt64 return the value after it.

namespace dov_atomic_detail
{
// Size is checked as well, so handing an 8-byte cell to a 4-byte helper, or the reverse, fails to
// compile.
template <typename T, unsigned N>
concept Word = std::is_integral_v<T> && sizeof(T) == N;
}

// Only the cell decides T: type_identity_t keeps n out of deduction, so a literal 1 works with an
// int32_t or a uint32_t cell and is converted to its type.
template <dov_atomic_detail::Word<4> T> inline T AtomicAdd(T* cell, std::type_identity_t<T> n)
{
    return __atomic_fetch_add(cell, n, __ATOMIC_SEQ_CST);
}
template <dov_atomic_detail::Word<4> T> inline T AtomicIncrement(T* cell)
{
    return __atomic_fetch_add(cell, T(1), __ATOMIC_SEQ_CST);
}
template <dov_atomic_detail::Word<4> T> inline T AtomicDecrement(T* cell)
{
    return __atomic_fetch_sub(cell, T(1), __ATOMIC_SEQ_CST);
}
template <dov_atomic_detail::Word<4> T> inline T AtomicSubtract(T* cell, std::type_identity_t<T> n)
{
    return __atomic_fetch_sub(cell, n, __ATOMIC_SEQ_CST);
}
template <dov_atomic_detail::Word<4> T> inline T AtomicExchange(T* cell, std::type_identity_t<T> v)
{
    return __atomic_exchange_n(cell, v, __ATOMIC_SEQ_CST);
}
template <dov_atomic_detail::Word<4> T>
inline bool AtomicCompareAndSwap(T* cell, std::type_identity_t<T> expected, std::type_identity_t<T> desired)
{
    // On failure the builtin writes the value it found into expected, but that is this function's
    // own copy, so the caller learns only true or false. The false argument asks for the strong
    // form, which does not fail while the values match.
    return __atomic_compare_exchange_n(cell, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
template <dov_atomic_detail::Word<4> T> inline T AtomicRead(const T* cell)
{
    return __atomic_load_n(cell, __ATOMIC_SEQ_CST);
}
template <dov_atomic_detail::Word<4> T> inline void AtomicWrite(T* cell, std::type_identity_t<T> v)
{
    __atomic_store_n(cell, v, __ATOMIC_SEQ_CST);
}

template <dov_atomic_detail::Word<8> T> inline T AtomicAdd64(T* cell, std::type_identity_t<T> n)
{
    return __atomic_fetch_add(cell, n, __ATOMIC_SEQ_CST);
}
template <dov_atomic_detail::Word<8> T> inline T AtomicIncrement64(T* cell)
{
    return __atomic_fetch_add(cell, T(1), __ATOMIC_SEQ_CST);
}
template <dov_atomic_detail::Word<8> T> inline T AtomicSubtract64(T* cell, std::type_identity_t<T> n)
{
    return __atomic_fetch_sub(cell, n, __ATOMIC_SEQ_CST);
}
template <dov_atomic_detail::Word<8> T>
inline bool AtomicCompareAndSwap64(T* cell, std::type_identity_t<T> expected, std::type_identity_t<T> desired)
{
    return __atomic_compare_exchange_n(cell, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
// A whole-word 64-bit read; on x86-64 an aligned load is atomic, so no compare-and-swap is needed.
template <dov_atomic_detail::Word<8> T> inline T AtomicRead64(const T* cell)
{
    return __atomic_load_n(cell, __ATOMIC_SEQ_CST);
}
template <dov_atomic_detail::Word<8> T> inline T AtomicExchange64(T* cell, std::type_identity_t<T> v)
{
    return __atomic_exchange_n(cell, v, __ATOMIC_SEQ_CST);
}

inline void AtomicFullFence()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

// (value + alignment - 1) & -alignment; alignment must be a power of two.
inline uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    // AlignUp(17, 128): 17 + 127 = 144, and the mask 0xFFFFFF80 leaves 128. The sum must fit in 32
    // bits.
    return (value + alignment - 1) & (0u - alignment);
}

// A 32-bit cell changed only by interlocked operations.
class AtomicInt32
{
public:
    AtomicInt32() = default;
    explicit AtomicInt32(int32_t v) : m_value(v) {}
    AtomicInt32(const AtomicInt32&) = delete;
    AtomicInt32& operator=(const AtomicInt32&) = delete;

    int32_t GetValue() const { return AtomicRead(&m_value); }
    // Hands back the value it replaced, not the new one: on a cell of 10, SetValue(3) returns 10.
    int32_t SetValue(int32_t v) { return AtomicExchange(&m_value, v); }
    // The order is desired, then expected, the reverse of AtomicCompareAndSwap; both are int32_t,
    // so mixing them up would compile.
    bool SetValueConditional(int32_t desired, int32_t expected)
    {
        return AtomicCompareAndSwap(&m_value, expected, desired);
    }
    int32_t Increment() { return AtomicAdd(&m_value, 1) + 1; }
    int32_t Decrement() { return AtomicSubtract(&m_value, 1) - 1; }
    // The new value is worked out from the old one rather than read again, so another thread's
    // later change cannot show in it. Unsigned arithmetic lets the sum wrap where a signed
    // overflow would be undefined.
    int32_t Add(int32_t n) { return int32_t(uint32_t(AtomicAdd(&m_value, n)) + uint32_t(n)); }
    int32_t Subtract(int32_t n) { return int32_t(uint32_t(AtomicSubtract(&m_value, n)) - uint32_t(n)); }

private:
    int32_t m_value = 0;
};

// A 64-bit cell changed only by interlocked operations on the whole 8 bytes.
class AtomicInt64
{
public:
    AtomicInt64() = default;
    explicit AtomicInt64(int64_t v) : m_value(v) {}
    AtomicInt64(const AtomicInt64&) = delete;
    AtomicInt64& operator=(const AtomicInt64&) = delete;

    int64_t GetValue() const { return AtomicRead64(&m_value); }
    int64_t SetValue(int64_t v) { return AtomicExchange64(&m_value, v); }
    bool SetValueConditional(int64_t desired, int64_t expected)
    {
        return AtomicCompareAndSwap64(&m_value, expected, desired);
    }
    int64_t Increment() { return AtomicAdd64(&m_value, 1) + 1; }
    int64_t Decrement() { return AtomicSubtract64(&m_value, 1) - 1; }
    int64_t Add(int64_t n) { return int64_t(uint64_t(AtomicAdd64(&m_value, n)) + uint64_t(n)); }
    int64_t Subtract(int64_t n) { return int64_t(uint64_t(AtomicSubtract64(&m_value, n)) - uint64_t(n)); }

private:
    int64_t m_value = 0;
};
