#include "online/client/tdf/tdf_string.h"

#include "online/client/tdf/text_functions.h"

#include <cstring>
#include <new>
#include <utility>

namespace Fenra
{
char TdfString::s_emptyText[1] = {0};

TdfString::TdfString(MemoryGroup group, const char* text) : m_group(group)
{
    set(text, 0);
}

TdfString::TdfString(const TdfString& source, MemoryGroup group) : m_group(group)
{
    if (source.m_length == 0)
        return;
    if ((source.m_flags & kDeepCopy) == 0)
    {
        m_text = source.m_text;
        m_length = source.m_length;
        m_flags = 0;
        return;
    }
    // A failed allocation leaves the string empty: its text stays valid.
    auto* text = static_cast<char*>(allocateInMemoryGroup(m_group, source.m_length + 1));
    if (text == nullptr)
        return;
    std::memcpy(text, source.m_text, source.m_length + 1);
    m_text = text;
    m_length = source.m_length;
    m_flags = kDeepCopy | kOwned;
}

void TdfString::release()
{
    if (isOwned())
        freeInMemoryGroup(m_group, m_text);
    m_flags &= uint8_t(~kOwned);
    m_text = s_emptyText;
    m_length = 0;
}

bool TdfString::set(const char* text, uint32_t length)
{
    if (text == nullptr || text[0] == 0)
    {
        if (isOwned())
            m_text[0] = 0;
        else
            m_text = s_emptyText;
        m_length = 0;
        return true;
    }
    if (length == 0)
        length = uint32_t(std::strlen(text));
    if (!isOwned() || length > m_length)
    {
        if (length == UINT32_MAX)
            return false;
        auto* buffer = static_cast<char*>(allocateInMemoryGroup(m_group, length + 1));
        if (buffer == nullptr)
            return false;
        if (isOwned())
            freeInMemoryGroup(m_group, m_text);
        m_text = buffer;
        m_flags |= kOwned;
    }
    // memmove: the text may be a part of the buffer it replaces.
    std::memmove(m_text, text, length);
    m_text[length] = 0;
    m_length = length;
    return true;
}

const char* TdfString::setReference(const char* text)
{
    release();
    if (text == nullptr)
        return nullptr;
    m_length = uint32_t(std::strlen(text));
    // Foreign text is only ever read through c_str().
    m_text = const_cast<char*>(text);
    return text + m_length + 1;
}

char* TdfString::copyTextInto(const char* text, char* position)
{
    const uint32_t length = text != nullptr ? uint32_t(std::strlen(text)) : 0;
    // The text may be this string's own, about to be freed.
    if (length > 0)
        std::memmove(position, text, length);
    position[length] = 0;
    release();
    m_text = position;
    m_length = length;
    return position + length + 1;
}

void TdfString::swap(TdfString& other)
{
    std::swap(m_text, other.m_text);
    std::swap(m_length, other.m_length);
    std::swap(m_group, other.m_group);
    std::swap(m_flags, other.m_flags);
}

bool TdfStringLess::operator()(const TdfString& a, const TdfString& b) const
{
    return FenraStringCompare(a.c_str(), b.c_str()) < 0;
}

bool TdfStringLessNoCase::operator()(const TdfString& a, const TdfString& b) const
{
    return FenraStringCompareNoCase(a.c_str(), b.c_str()) < 0;
}

TdfBlob::TdfBlob(const TdfBlob& source, MemoryGroup group) : m_group(group)
{
    if (source.m_data == nullptr || source.m_capacity == 0)
        return;
    auto* data = static_cast<uint8_t*>(allocateInMemoryGroup(m_group, source.m_capacity));
    if (data == nullptr)
        return;
    std::memcpy(data, source.m_data, source.m_capacity);
    m_data = data;
    m_capacity = source.m_capacity;
    m_size = source.m_size;
}

void TdfBlob::releaseData()
{
    if (isOwned() && m_data != nullptr)
        freeInMemoryGroup(m_group, m_data);
    m_data = nullptr;
}

void TdfBlob::setReference(uint8_t* data, uint32_t size)
{
    releaseData();
    m_flags &= uint8_t(~kOwned);
    m_data = data;
    m_capacity = size;
    m_size = size;
}

bool TdfBlob::resize(uint32_t capacity, bool keep)
{
    if (capacity == 0)
        return false;
    if (capacity == m_capacity && isOwned() && m_data != nullptr)
        return true;
    auto* data = static_cast<uint8_t*>(allocateInMemoryGroup(m_group, capacity));
    if (data == nullptr)
        return false;
    if (keep && m_data != nullptr && capacity > m_size)
        std::memcpy(data, m_data, m_size);
    releaseData();
    m_data = data;
    m_capacity = capacity;
    m_flags |= kOwned;
    return true;
}

bool TdfBlob::setData(const uint8_t* data, uint32_t size)
{
    if (data == nullptr || size == 0)
    {
        releaseData();
        m_flags |= kOwned;
        m_capacity = 0;
        m_size = 0;
        return true;
    }
    if (!resize(size, false))
        return false;
    std::memmove(m_data, data, size);
    m_size = size;
    return true;
}

bool TdfBlob::copyFrom(const TdfBlob& source)
{
    if (&source == this)
        return true;
    if (source.m_size == 0)
        return setData(nullptr, 0);
    if (!resize(source.m_capacity, false))
        return false;
    std::memcpy(m_data, source.m_data, source.m_size);
    m_size = source.m_size;
    return true;
}

TdfBlob* TdfBlob::clone(MemoryGroup group) const
{
    TdfBlob* blob = new (group) TdfBlob(group);
    if (blob != nullptr && !blob->copyFrom(*this))
    {
        delete blob;
        return nullptr;
    }
    return blob;
}

void* TdfBlob::operator new(std::size_t size, MemoryGroup group) noexcept
{
    return allocateInMemoryGroup(group, uint32_t(size));
}

void TdfBlob::operator delete(TdfBlob* blob, std::destroying_delete_t) noexcept
{
    if (blob == nullptr)
        return;
    const MemoryGroup group = blob->m_group;
    blob->~TdfBlob();
    freeInMemoryGroup(group, blob);
}
} // namespace Fenra
