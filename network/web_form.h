#pragma once
#include <cstdint>

// The body of a web-service form post: "name=value" fields joined by '&', each value encoded as
// in an address by the SDK's encoder (letters and digits as they are, every other byte as '%'
// and two hex digits), written into the caller's buffer and kept terminated within its capacity.
class WebForm
{
public:
    WebForm(char* body, uint32_t capacity);
    // Appends "&name=" ("name=" on an empty body) and the encoded value. False when the field
    // did not fit whole: the encoder then cut it at the capacity.
    bool AddField(const char* name, const char* value);
    bool AddIntField(const char* name, int32_t value);
    bool AddUIntField(const char* name, uint32_t value);
    bool AddFloatField(const char* name, float value);
    bool AddInt64Field(const char* name, int64_t value);
    bool AddUInt64Field(const char* name, uint64_t value);
    // Milliseconds as whole seconds, the fraction dropped.
    bool AddMillisecondsField(const char* name, int64_t milliseconds);
    const char* GetText() const { return m_body; }
    uint32_t GetLength() const { return m_length; }

private:
    char* m_body;
    uint32_t m_length = 0;
    uint32_t m_capacity;
};
