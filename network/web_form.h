#pragma once
#include <cstdint>

// The form of a web-service query: "name=value" fields joined by '&', names and values encoded
// as in an address (letters and digits as they are, every other byte as '%' and two hex digits),
// written into the caller's buffer and kept terminated.
class WebForm
{
public:
    WebForm(char* text, uint32_t capacity);
    // False, and the form as it was, when the field does not fit.
    bool AddField(const char* name, const char* value);
    bool AddIntField(const char* name, int64_t value);
    const char* GetText() const { return m_text; }

private:
    char* m_text;
    uint32_t m_capacity;
};
