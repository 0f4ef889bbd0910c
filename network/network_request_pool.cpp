#include "network/network_request_pool.h"

#include <cstdio>
#include <cstring>

NetworkRequestPool& NetworkRequestPool::Instance()
{
    static NetworkRequestPool pool = [] {
        NetworkRequestPool p;
        p.m_toNetwork = true;
        return p;
    }();
    return pool;
}

bool NetworkRequestPool::Start(NetworkRequest& request, const void* record, uint32_t size)
{
    request.Clear();
    NetworkRequestHead head{};
    if (record == nullptr || size < sizeof(head))
    {
        request.state = 2;
        request.error = kPoolFull;
        return false;
    }
    std::memcpy(&head, record, sizeof(head));
    request.requestId = head.requestId;
    if (m_toNetwork)
        return request.Start(record, size, nullptr, nullptr) == 0;
    if (m_entries.size() >= kCapacity)
    {
        request.state = 2;
        request.error = kPoolFull;
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(record);
    m_entries.push_back(Entry{&request, head.kind, head.requestId, std::vector<uint8_t>(bytes, bytes + size)});
    request.state = 1;
    return true;
}

void NetworkRequestPool::Complete(uint32_t index, uint32_t error)
{
    if (index >= m_entries.size())
        return;
    NetworkRequest* request = m_entries[index].request;
    m_entries.erase(m_entries.begin() + index);
    request->error = error;
    request->state = 2;
}

void NetworkRequestPool::Forget(const NetworkRequest& request)
{
    for (size_t i = m_entries.size(); i-- > 0;)
        if (m_entries[i].request == &request)
            m_entries.erase(m_entries.begin() + long(i));
}

void NetworkRequestPool::Clear()
{
    m_entries.clear();
    loggedIn = false;
    sessionKey[0] = 0;
    for (ServiceEntry& s : m_services)
        s = ServiceEntry{};
}

bool NetworkRequestPool::SetServiceUrl(const char* kind, const char* url)
{
    if (kind == nullptr || url == nullptr || std::strlen(kind) >= sizeof(ServiceEntry::kind) ||
        std::strlen(url) >= sizeof(ServiceEntry::url))
        return false;
    ServiceEntry* free = nullptr;
    for (ServiceEntry& s : m_services)
    {
        if (std::strcmp(s.kind, kind) == 0 && s.kind[0] != 0)
            free = &s;
        else if (free == nullptr && s.kind[0] == 0)
            free = &s;
    }
    if (free == nullptr)
        return false;
    std::snprintf(free->kind, sizeof(free->kind), "%s", kind);
    std::snprintf(free->url, sizeof(free->url), "%s", url);
    return true;
}

bool NetworkRequestPool::BuildServiceUrl(const char* kind, char* out, uint32_t capacity) const
{
    if (out == nullptr || capacity == 0)
        return false;
    out[0] = 0;
    if (kind == nullptr)
        return false;
    for (const ServiceEntry& s : m_services)
        if (s.kind[0] != 0 && std::strcmp(s.kind, kind) == 0)
        {
            if (std::strlen(s.url) >= capacity)
                return false;
            std::memcpy(out, s.url, std::strlen(s.url) + 1);
            return true;
        }
    return false;
}

namespace
{
bool IsKept(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
} // namespace

bool UrlAppendEncoded(char* url, uint32_t capacity, const char* name, const char* value)
{
    static const char kHex[] = "0123456789ABCDEF";
    if (url == nullptr || name == nullptr || value == nullptr)
        return false;
    size_t length = std::strlen(url);
    const size_t start = length;
    auto put = [&](char c) {
        if (length + 1 >= capacity)
            return false;
        url[length++] = c;
        return true;
    };
    bool ok = true;
    for (const char* p = name; *p != 0 && ok; ++p)
        ok = put(*p);
    for (const char* p = value; *p != 0 && ok; ++p)
    {
        const uint8_t c = uint8_t(*p);
        if (IsKept(c))
            ok = put(char(c));
        else
            ok = put('%') && put(kHex[c >> 4]) && put(kHex[c & 15]);
    }
    url[ok ? length : start] = 0;
    return ok;
}

bool UrlAppendInt(char* url, uint32_t capacity, const char* name, int32_t value)
{
    if (url == nullptr || name == nullptr)
        return false;
    const size_t length = std::strlen(url);
    if (length >= capacity)
        return false;
    const int n = std::snprintf(url + length, capacity - length, "%s%d", name, int(value));
    if (n < 0 || size_t(n) >= capacity - length)
    {
        url[length] = 0;
        return false;
    }
    return true;
}
