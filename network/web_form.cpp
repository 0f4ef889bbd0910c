#include "network/web_form.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "network/network_request_pool.h"

WebForm::WebForm(char* text, uint32_t capacity) : m_text(text), m_capacity(capacity)
{
    if (m_text != nullptr && m_capacity > 0)
        m_text[0] = 0;
}

bool WebForm::AddField(const char* name, const char* value)
{
    if (m_text == nullptr || m_capacity == 0 || name == nullptr)
        return false;
    const size_t length = std::strlen(m_text);
    // The separator, the encoded name, then '=' and the encoded value.
    const bool ok = UrlAppendEncoded(m_text, m_capacity, length == 0 ? "" : "&", name) &&
                    UrlAppendEncoded(m_text, m_capacity, "=", value != nullptr ? value : "");
    if (!ok)
        m_text[length] = 0;
    return ok;
}

bool WebForm::AddIntField(const char* name, int64_t value)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, "%" PRId64, value);
    return AddField(name, digits);
}
