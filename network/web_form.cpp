/*
 * Builds a form body in the caller's buffer: the typed adders print their value into a small local
 * text and pass it to AddField, which encodes, appends and measures.
 */
#include "network/web_form.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "netsdk/proto/proto_http.h"
#include "network/network_request_pool.h"

WebForm::WebForm(char* body, uint32_t capacity) : m_body(body), m_capacity(capacity)
{
    if (m_body != nullptr && m_capacity > 0)
        m_body[0] = 0;
}

bool WebForm::AddField(const char* name, const char* value)
{
    // The encoder takes the capacity as int32_t, so a larger one would not survive the cast.
    if (m_body == nullptr || m_capacity == 0 || m_capacity > 0x7fffffffu || name == nullptr)
        return false;
    if (value == nullptr)
        value = "";
    char prefix[32];
    const int printed = std::snprintf(prefix, sizeof prefix, m_length > 0 ? "&%s=" : "%s=", name);
    const bool prefixWhole = printed >= 0 && size_t(printed) < sizeof prefix;
    // The length if nothing is cut, taken before the append: "name=" (5) and "a%20b%26c" (9) on an
    // empty body give 14. A shorter body afterwards shows the cut.
    const size_t wanted = m_length + std::strlen(prefix) + UrlEncodedLength(value);
    ProtoHttpUrlEncodeParam(m_body, int32_t(m_capacity), prefix, value);
    m_length = uint32_t(strnlen(m_body, m_capacity));
    return prefixWhole && m_length == wanted;
}

namespace
{
// N is the most characters a value keeps. The cut happens before AddField measures, so it does not
// make the result false.
template <size_t N, class Value> bool AddPrinted(WebForm& form, const char* name, const char* format, Value value)
{
    char text[N + 1];
    std::snprintf(text, sizeof text, format, value);
    return form.AddField(name, text);
}
} // namespace

bool WebForm::AddIntField(const char* name, int32_t value)
{
    return AddPrinted<19>(*this, name, "%" PRId32, value);
}

bool WebForm::AddUIntField(const char* name, uint32_t value)
{
    return AddPrinted<19>(*this, name, "%" PRIu32, value);
}

bool WebForm::AddFloatField(const char* name, float value)
{
    return AddPrinted<19>(*this, name, "%f", double(value));
}

bool WebForm::AddInt64Field(const char* name, int64_t value)
{
    return AddPrinted<19>(*this, name, "%" PRId64, value);
}

bool WebForm::AddUInt64Field(const char* name, uint64_t value)
{
    return AddPrinted<31>(*this, name, "%" PRIu64, value);
}

bool WebForm::AddMillisecondsField(const char* name, int64_t milliseconds)
{
    // Division rounds toward zero: 1999 gives 1 and -1999 gives -1.
    return AddInt64Field(name, milliseconds / 1000);
}
