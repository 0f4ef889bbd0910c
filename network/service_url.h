#pragma once
// A web-service address under construction: the host and the path of a service kind from the
// server's "Url" configuration, then query parameters, each value URL-encoded, within the
// address capacity. A session key is only ever added to an address that goes over TLS
// ("https://"), so it never travels in clear.
#include <cstdint>

#include "network/network_request_pool.h"

class ServiceUrl
{
public:
    static constexpr uint32_t kCapacity = kRequestUrlCapacity;
    enum Kind : uint32_t
    {
        kEvent = 0,
        kPostPhoto = 1,
        kGetPhoto = 3,
        kFriendUpload = 5,
        kPageData = 7,
        kServerManifest = 10,
        kKindCount = 15,
    };
    // The "Url" key of the host every kind's path is put after.
    static constexpr const char* kHostKey = "vantix_host";
    static constexpr uint32_t kTemplateChars = 511;
    // The configuration key of a kind; null past the last.
    static const char* KindName(uint32_t kind);

    // The host ("vantix_host"), "/" and the kind's path (at most 511 characters together), its
    // first "%s" replaced by the kind's argument, cut to the capacity; without configuration just
    // "/". False when the kind is unknown or its host or path is not configured.
    bool Build(uint32_t kind);
    // The argument a kind's path takes in place of its "%s".
    static const char* KindArgument(uint32_t kind);
    // prefix as it is, then the URL-encoded value; false (text unchanged) when it does not fit.
    bool AppendEncoded(const char* prefix, const char* value);
    // '?' before the first parameter, '&' before the others, then "name=" and the encoded value.
    bool AddParameter(const char* name, const char* value);
    bool AddIntParameter(const char* name, int32_t value);
    bool AppendEncodedInt(const char* prefix, int32_t value);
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
