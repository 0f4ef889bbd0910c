#pragma once
#include <cassert>
#include <cstdint>
#include <cstdlib>

#include "platform/virtual_memory.h"

namespace platform
{
// True when p can be stored in a 32-bit field of loaded data.
inline bool FitsPtr32(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) < LowMemoryLimit;
}
} // namespace platform

// A pointer field inside loaded data (bundles, resources, relocated records). It stays 32 bits
// wide so byte layouts match the files; the memory it points into lives below 2 GiB.
template <typename T> class Ptr32
{
public:
    Ptr32() = default;
    Ptr32(T* p) { Set(p); }

    T* Get() const { return reinterpret_cast<T*>(uintptr_t(m_value)); }
    void Set(T* p)
    {
        if (!platform::FitsPtr32(p))
        {
            assert(!"address does not fit a 32-bit field");
            std::abort();
        }
        m_value = uint32_t(reinterpret_cast<uintptr_t>(p));
    }

    uint32_t Raw() const { return m_value; }
    void SetRaw(uint32_t v) { m_value = v; }
    // Moves the stored address by delta, as relocation of a block does.
    void Relocate(int64_t delta)
    {
        if (m_value != 0)
            m_value = uint32_t(int64_t(m_value) + delta);
    }

    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return m_value != 0; }
    Ptr32& operator=(T* p)
    {
        Set(p);
        return *this;
    }

private:
    uint32_t m_value = 0;
};

static_assert(sizeof(Ptr32<int>) == 4);
