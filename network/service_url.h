#pragma once
// A web-service address under construction: the configured address of a service kind, then
// query parameters, each value URL-encoded, within 1,500 characters. A session key is only ever
// added to an address that goes over TLS ("https://"), so it never travels in clear.
#include <cstdint>

#include "network/network_request_pool.h"

class ServiceUrl
{
public:
    static constexpr uint32_t kCapacity = kRequestUrlCapacity;
    enum Kind : uint32_t
    {
        kEvent = 0,
        kFriendUpload = 5,
        kKindCount = 15,
    };
    // The configuration key of a kind; null past the last.
    static const char* KindName(uint32_t kind);

    // The configured address of the kind (the request pool's service configuration); false,
    // and an empty text, when the kind is unknown, not configured or too long.
    bool Build(uint32_t kind);
    // prefix as it is, then the URL-encoded value; false (text unchanged) when it does not fit.
    bool AppendEncoded(const char* prefix, const char* value);
    // '?' before the first parameter, '&' before the others, then "name=" and the encoded value.
    bool AddParameter(const char* name, const char* value);
    bool AddIntParameter(const char* name, int32_t value);
    // As AppendEncoded, refused (false, nothing added) unless the address is an https one.
    bool AppendSessionKey(const char* prefix, const char* key);
    // The whole address as it is (no query of ours yet); false, and an empty text, when it does
    // not fit.
    bool Set(const char* text);
    bool IsSecure() const;
    const char* GetText() const { return m_text; }

private:
    char m_text[kCapacity] = {};
    uint8_t m_hasQuery = 0;
};
