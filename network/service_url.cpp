/*
 * Turns a service kind into an address in a fixed buffer and appends encoded query parameters to
 * it. Build or Set starts the text over and clears the query flag, so one of them has to come
 * before the appending calls, which refuse an empty address. The parameter and session-key methods
 * all end in AppendEncoded, which also keeps the query flag that decides between '?' and '&'.
 */
#include "network/service_url.h"
#include "network/network_module.h"

#include <cstdio>
#include <cstring>

namespace
{
// Indexed by kind, so the order must match the Kind values: kPageData is 7 and entry 7 is
// "page_data".
const char* const kKindNames[ServiceUrl::kKindCount] = {
    "event",          "post_photo",   "photo_space",      "get_photo",        "profile_sync",
    "friend_upload",  "view_model",   "page_data",        "layout_bundles",   "lua_bundles",
    "server_manifest", "content_rep_view", "content_rep_hide", "content_rep_show", "content_petition"};
} // namespace

const char* ServiceUrl::KindName(uint32_t kind)
{
    return kind < kKindCount ? kKindNames[kind] : nullptr;
}

const char* ServiceUrl::KindArgument(uint32_t kind)
{
    // Kinds 7 to 10 take "052", so a path "a/%s" becomes "a/052"; for the others the "%s" simply
    // disappears.
    return kind >= kPageData && kind <= kServerManifest ? "052" : "";
}

bool ServiceUrl::Build(uint32_t kind)
{
    m_hasQuery = 0;
    m_text[0] = 0;
    const NetworkModuleState* network = NetworkModuleState::Published();
    const char* name = KindName(kind);
    const char* host = network != nullptr ? network->GetServiceUrlText(kHostKey) : "";
    const char* path = network != nullptr && name != nullptr ? network->GetServiceUrlText(name) : "";
    char pattern[kTemplateChars + 1];
    std::snprintf(pattern, sizeof pattern, "%s/%s", host, path);
    // Only the first "%s" is filled; the rest of the text is taken as it stands.
    const char* mark = std::strstr(pattern, "%s");
    if (mark == nullptr)
        std::snprintf(m_text, kCapacity, "%s", pattern);
    else
        std::snprintf(m_text, kCapacity, "%.*s%s%s", int(mark - pattern), pattern, KindArgument(kind), mark + 2);
    // The text is filled even when this is false, so a caller has to test the result and not the
    // text.
    return name != nullptr && network != nullptr && network->HasServiceUrlKey(kHostKey) &&
           network->HasServiceUrlKey(name);
}

bool ServiceUrl::AppendEncoded(const char* prefix, const char* value)
{
    if (m_text[0] == 0 || prefix == nullptr)
        return false;
    const bool ok = UrlAppendEncoded(m_text, kCapacity, prefix, value != nullptr ? value : "");
    // A prefix that brings its own '?' makes the next AddParameter use '&'.
    if (ok && std::strchr(prefix, '?') != nullptr)
        m_hasQuery = 1;
    return ok;
}

bool ServiceUrl::AddParameter(const char* name, const char* value)
{
    if (name == nullptr)
        return false;
    char prefix[128];
    const int n = std::snprintf(prefix, sizeof prefix, "%c%s=", m_hasQuery != 0 ? '&' : '?', name);
    // The separator and '=' leave room for a name of at most 125 characters; a longer one is
    // refused before the address is touched.
    if (n < 0 || size_t(n) >= sizeof prefix)
        return false;
    return AppendEncoded(prefix, value);
}

bool ServiceUrl::AddIntParameter(const char* name, int32_t value)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    return AddParameter(name, digits);
}

bool ServiceUrl::AppendEncodedInt(const char* prefix, int32_t value)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    return AppendEncoded(prefix, digits);
}

bool ServiceUrl::AppendSessionKey(const char* prefix, const char* key)
{
    return IsSecure() && AppendEncoded(prefix, key);
}

bool ServiceUrl::IsSecure() const
{
    return std::strncmp(m_text, "https://", 8) == 0;
}

bool ServiceUrl::Set(const char* text)
{
    m_hasQuery = 0;
    m_text[0] = 0;
    // A null text counts as too long and takes the same refusal.
    const size_t length = text != nullptr ? strnlen(text, kCapacity) : kCapacity;
    if (length >= kCapacity)
        return false;
    std::memcpy(m_text, text, length + 1);
    m_hasQuery = std::strchr(m_text, '?') != nullptr ? 1 : 0;
    return true;
}
