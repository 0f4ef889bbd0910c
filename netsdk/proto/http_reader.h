#pragma once
// Reading what an HTTP server sends: the response header (status line and fields) and the
// chunked transfer coding of a body. Both read outside input and check it before trusting it:
// numbers are bounded, lines have a length limit, anything malformed is refused.
#include <cstdint>

// ASCII letter case folded, and texts compared without regard to it.
char HttpLower(char c);
bool HttpEqualsNoCase(const char* a, const char* b);

// What the client needs of a response header.
struct HttpResponseHead
{
    int32_t code = -1;
    uint8_t http10 = 0;
    // -1 when the header gives no length.
    int32_t contentLength = -1;
    uint8_t chunked = 0;
    uint8_t connectionClose = 0;
};

// The header's length (through its blank line) and its fields in head; -1 while the blank line
// has not arrived within size bytes; -2 for a header that is no HTTP response (a status line
// other than "HTTP/" digits '.' digits, a space and a three-digit code), a Content-Length that is
// not a decimal number below 2^31, or two differing Content-Length fields. Without statusLine a
// header whose first line is no status line reads as code 200; its fields are checked the same.
int32_t HttpParseResponseHead(const char* data, int32_t size, HttpResponseHead& head, bool statusLine = true);

// The value of the named field of a header text (letter case ignored in the name; folded lines
// joined) into buffer, terminated. 0 when copied; -1 when the field is missing or its value does
// not fit (buffer emptied); with a null buffer, the size needed with the terminator.
int32_t HttpGetHeaderValue(const char* header, const char* name, char* buffer, int32_t length,
                           const char** next);

// Decodes a chunked body as its bytes arrive, in any pieces. The data bytes are written to
// out, which may be the input itself or any place before it (each byte written stands for at
// least one byte read).
class HttpChunkDecoder
{
public:
    // Longest chunk-size line (extensions included) and trailer line taken.
    static constexpr int32_t kMaxLine = 1024;

    // Reads n bytes of in, writes the body's data bytes to out and returns their count; stops at
    // the body's end (bytes after it are not read) or at the first malformed byte.
    int32_t Feed(const char* in, int32_t n, char* out);
    bool IsDone() const { return m_phase == kDone; }
    bool IsBad() const { return m_phase == kBad; }
    // Bytes of in the last Feed read.
    int32_t Consumed() const { return m_consumed; }
    void Reset() { *this = HttpChunkDecoder(); }

private:
    enum Phase : uint8_t
    {
        kSize,
        kExtension,
        kSizeEnd,
        kData,
        kDataEnd,
        kDataEndLf,
        kTrailer,
        kTrailerEnd,
        kDone,
        kBad,
    };
    Phase m_phase = kSize;
    uint8_t m_digits = 0;
    uint8_t m_trailerEmpty = 1;
    int32_t m_lineLength = 0;
    int64_t m_left = 0;
    int32_t m_consumed = 0;
};
