/*
 * Start clears the caller's request and reads the head, then either hands the record to the
 * network module or keeps a copy in m_entries, depending on m_toNetwork. A kept request stays at
 * state 1 until Complete ends it. Entries hold bare pointers to the requests, so a request must
 * outlive its entry or be passed to Forget first. The URL helpers append one parameter each and
 * check the result by its length.
 */
#include "network/network_request_pool.h"

#include "netsdk/proto/proto_http.h"

#include <cstdio>
#include <cstring>

NetworkRequestPool& NetworkRequestPool::Instance()
{
    static NetworkRequestPool pool = [] {
        // Runs once, on the first call; a pool made elsewhere keeps m_toNetwork false.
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
    // Set before the capacity check, so a request refused by a full pool still carries its
    // record's id.
    request.requestId = head.requestId;
    if (m_toNetwork)
        return request.Start(record, size, nullptr, nullptr);
    if (m_entries.size() >= kCapacity)
    {
        request.state = 2;
        request.error = kPoolFull;
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(record);
    // Only the record's own bytes are copied; pointers inside it still lead to the sender's
    // buffers.
    m_entries.push_back(Entry{&request, head.kind, head.requestId, std::vector<uint8_t>(bytes, bytes + size)});
    request.state = 1;
    return true;
}

void NetworkRequestPool::Complete(uint32_t index, uint32_t error)
{
    if (index >= m_entries.size())
        return;
    // Taken before the erase, which destroys the entry or moves the next one into its place.
    NetworkRequest* request = m_entries[index].request;
    m_entries.erase(m_entries.begin() + index);
    request->error = error;
    request->state = 2;
}

void NetworkRequestPool::Forget(const NetworkRequest& request)
{
    // Runs backwards because an erase shifts only the entries behind it, which have been looked at
    // already.
    for (size_t i = m_entries.size(); i-- > 0;)
        if (m_entries[i].request == &request)
            m_entries.erase(m_entries.begin() + long(i));
}

void NetworkRequestPool::Clear()
{
    m_entries.clear();
}

size_t UrlEncodedLength(const char* value)
{
    size_t length = 0;
    for (const char* p = value != nullptr ? value : ""; *p != 0; ++p)
    {
        const uint8_t c = uint8_t(*p);
        length += ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ? 1 : 3;
    }
    return length;
}

// The SDK's encoder stops short at the end of the buffer without saying so: the text must have
// grown by the whole parameter, else it is put back as it was.
bool UrlAppendEncoded(char* url, uint32_t capacity, const char* name, const char* value)
{
    if (url == nullptr || name == nullptr || value == nullptr || capacity == 0 || capacity > 0x7fffffffu)
        return false;
    const size_t start = strnlen(url, capacity);
    if (start >= capacity)
        return false;
    // The name is counted unencoded: "&v=" with "q q" needs 3 + 5 = 8 characters.
    const size_t wanted = std::strlen(name) + UrlEncodedLength(value);
    ProtoHttpUrlEncodeParam(url, int32_t(capacity), name, value);
    if (std::strlen(url) == start + wanted)
        return true;
    url[start] = 0;
    return false;
}

bool UrlAppendInt(char* url, uint32_t capacity, const char* name, int32_t value)
{
    if (url == nullptr || name == nullptr || capacity == 0 || capacity > 0x7fffffffu)
        return false;
    const size_t start = strnlen(url, capacity);
    if (start >= capacity)
        return false;
    // The longest value, -2147483648, takes 11 characters and a terminator.
    char digits[16];
    const size_t wanted = std::strlen(name) + size_t(std::snprintf(digits, sizeof digits, "%d", int(value)));
    ProtoHttpUrlEncodeIntParam(url, int32_t(capacity), name, value);
    if (std::strlen(url) == start + wanted)
        return true;
    url[start] = 0;
    return false;
}
