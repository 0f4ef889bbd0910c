#include "netsdk/crypto/base64.h"

namespace
{
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of an alphabet character, -1 for another character of '+'..'z' ('=' among them),
// -2 for a character outside that range.
int Value(char c)
{
    if (c < '+' || c > 'z')
        return -2;
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool Blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Decodes into output when it is not null; the decoded size, or -1 when the text is not valid.
int32_t Decode(int32_t length, const char* input, char* output)
{
    int32_t size = 0;
    int32_t at = 0;
    for (;;)
    {
        char group[4];
        int32_t taken = 0;
        while (taken < 4 && at < length)
        {
            const char c = input[at++];
            if (c == 0)
                return -1;
            if (!Blank(c))
                group[taken++] = c;
        }
        if (taken == 0)
            return size;
        if (taken < 4)
            return -1;
        int v[4];
        for (int k = 0; k < 4; ++k)
        {
            v[k] = Value(group[k]);
            if (v[k] == -2)
                return -1;
        }
        if (v[0] < 0 || v[1] < 0)
            return -1;
        const uint32_t bits = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12;
        if (v[2] < 0)
        {
            // Only "==" may stand in the last two places; it ends the text.
            if (group[2] != '=' || group[3] != '=')
                return -1;
            if (output != nullptr)
                output[size] = char(bits >> 16);
            return size + 1;
        }
        const uint32_t three = bits | uint32_t(v[2]) << 6;
        if (v[3] < 0)
        {
            if (group[3] != '=')
                return -1;
            if (output != nullptr)
            {
                output[size] = char(three >> 16);
                output[size + 1] = char(three >> 8);
            }
            return size + 2;
        }
        const uint32_t whole = three | uint32_t(v[3]);
        if (output != nullptr)
        {
            output[size] = char(whole >> 16);
            output[size + 1] = char(whole >> 8);
            output[size + 2] = char(whole);
        }
        size += 3;
    }
}
} // namespace

void Base64Encode(int32_t length, const char* input, char* output)
{
    const uint8_t* in = reinterpret_cast<const uint8_t*>(input);
    int32_t out = 0;
    for (int32_t at = 0; at < length; at += 3)
    {
        const int32_t left = length - at;
        const uint32_t bits = uint32_t(in[at]) << 16 | (left > 1 ? uint32_t(in[at + 1]) << 8 : 0u) |
                              (left > 2 ? uint32_t(in[at + 2]) : 0u);
        output[out++] = kAlphabet[(bits >> 18) & 63];
        output[out++] = kAlphabet[(bits >> 12) & 63];
        output[out++] = left > 1 ? kAlphabet[(bits >> 6) & 63] : '=';
        output[out++] = left > 2 ? kAlphabet[bits & 63] : '=';
    }
    output[out] = 0;
}

int32_t Base64Decode(int32_t length, const char* input, char* output)
{
    if (length < 0 || (input == nullptr && length > 0))
        return 0;
    if (output == nullptr)
    {
        const int32_t size = Decode(length, input, nullptr);
        return size < 0 ? 0 : size;
    }
    if (length == 0)
        return 1;
    // Checked whole before a byte is written: an invalid text found out late must not have
    // written past the size the caller was told (0).
    if (Decode(length, input, nullptr) < 0)
        return 0;
    Decode(length, input, output);
    return 1;
}

char* Binary7Encode(char* output, int32_t outputSize, const uint8_t* input, int32_t length, int32_t terminate)
{
    if (output == nullptr || length < 0 || (input == nullptr && length > 0))
        return nullptr;
    const int64_t needed = (int64_t(length) * 8 + 6) / 7 + (terminate == 1 ? 1 : 0);
    if (needed > outputSize)
        return nullptr;
    uint32_t bits = 0;
    int held = 0;
    char* out = output;
    for (int32_t k = 0; k < length; ++k)
    {
        bits |= uint32_t(input[k]) << held;
        held += 8;
        while (held >= 7)
        {
            *out++ = char(0x80 | (bits & 0x7f));
            bits >>= 7;
            held -= 7;
        }
    }
    if (held > 0)
        *out++ = char(0x80 | (bits & 0x7f));
    if (terminate == 1)
        *out = 0;
    return out;
}

const char* Binary7Decode(uint8_t* output, int32_t outputSize, const char* input)
{
    if (input == nullptr)
        return nullptr;
    uint32_t bits = 0;
    int held = 0;
    int32_t written = 0;
    while ((uint8_t(*input) & 0x80) != 0 && output != nullptr && written < outputSize)
    {
        bits |= uint32_t(uint8_t(*input) & 0x7f) << held;
        held += 7;
        ++input;
        if (held >= 8)
        {
            output[written++] = uint8_t(bits);
            bits >>= 8;
            held -= 8;
        }
    }
    return input;
}
