/*
 * Checks header parsing, field lookup and chunk decoding against fixed texts, with no network.
 * Tables of cases go through HttpParseResponseHead by way of Parse, and chunked bodies go through
 * Decode, which feeds a fresh decoder in pieces of a chosen size and turns the outcome into one
 * string. Refused input has its own rows beside accepted input, so a change in what is tolerated
 * shows up as a failed case.
 */
#include "netsdk/proto/http_reader.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace
{
// Leaves statusLine at its default of true, so a text without a proper status line is refused.
int32_t Parse(const std::string& text, HttpResponseHead& head)
{
    return HttpParseResponseHead(text.data(), int32_t(text.size()), head);
}

// Decodes the whole text in pieces of n bytes, in place; the body, or "BAD" / "OPEN" when it was
// refused or did not end.
std::string Decode(std::string text, size_t n)
{
    HttpChunkDecoder decoder;
    size_t at = 0;
    size_t produced = 0;
    while (at < text.size() && !decoder.IsDone() && !decoder.IsBad())
    {
        const size_t piece = std::min(n, text.size() - at);
        // Input is read at at and output written at produced, in the same string. produced never
        // gets ahead of at, since framing bytes are read but not written.
        produced += size_t(decoder.Feed(text.data() + at, int32_t(piece), text.data() + produced));
        // Feed may stop before the end of a piece, so the next position comes from Consumed.
        at += size_t(decoder.Consumed());
    }
    if (decoder.IsBad())
        return "BAD";
    if (!decoder.IsDone())
        return "OPEN";
    return text.substr(0, produced);
}
} // namespace

TEST(HttpResponseHead, StatusLinesAndFields)
{
    struct Case
    {
        std::string text;
        // A positive result is the header's size: 39 in the first row is 17 for the status line,
        // 20 for the field and 2 for the blank line, with "body" left out.
        int32_t result;
        int32_t code;
        // -1 stands for no length, also where chunked coding overrides a Content-Length, as in the
        // third row.
        int32_t length;
        int chunked;
        int close;
        int http10;
    };
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const Case cases[] = {
        {ok + "Content-Length: 12\r\n\r\nbody", 39, 200, 12, 0, 0, 0},
        {"HTTP/1.0 404 Not Found\r\nconnection: CLOSE\r\n\r\n", 45, 404, -1, 0, 1, 1},
        {ok + "Transfer-Encoding: Chunked\r\nContent-Length: 5\r\n\r\n", 66, 200, -1, 1, 0, 0},
        {"HTTP/2.0   302 Found\r\nLocation: /x\r\n\r\n", 38, 302, -1, 0, 0, 0},
        {ok + "Content-Length: 5\r\ncontent-length: 5\r\n\r\n", 57, 200, 5, 0, 0, 0},
        {ok + "Content-Length: 2147483647\r\n\r\n", 47, 200, 2147483647, 0, 0, 0},
        {ok + "X: y\r\n", -1, -1, -1, 0, 0, 0},
        {ok + "Content-Length: 2147483648\r\n\r\n", -2, 0, 0, 0, 0, 0},
        {ok + "Content-Length: 4\r\nContent-Length: 5\r\n\r\n", -2, 0, 0, 0, 0, 0},
        {ok + "Content-Length: -1\r\n\r\n", -2, 0, 0, 0, 0, 0},
        {ok + "Content-Length: 1e3\r\n\r\n", -2, 0, 0, 0, 0, 0},
        {"HTTP/1.1 20 OK\r\n\r\n", -2, 0, 0, 0, 0, 0},
        {"HTTP/1.1 2000 OK\r\n\r\n", -2, 0, 0, 0, 0, 0},
        {"HTTP/1.1 099 Low\r\n\r\n", -2, 0, 0, 0, 0, 0},
        {"HTTP/x.1 200 OK\r\n\r\n", -2, 0, 0, 0, 0, 0},
        {"ICY 200 OK\r\n\r\n\r\n", -2, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        HttpResponseHead head;
        EXPECT_EQ(Parse(c.text, head), c.result) << c.text;
        // After -1 or -2 the fields of head are not compared, so the other numbers in those rows
        // carry no meaning.
        if (c.result <= 0)
            continue;
        EXPECT_EQ(head.code, c.code) << c.text;
        EXPECT_EQ(head.contentLength, c.length) << c.text;
        EXPECT_EQ(head.chunked, c.chunked) << c.text;
        EXPECT_EQ(head.connectionClose, c.close) << c.text;
        EXPECT_EQ(head.http10, c.http10) << c.text;
    }
}

TEST(HttpResponseHead, HeaderValuesJoinFoldedLinesAndRespectTheirBuffer)
{
    // The text has no blank line at its end; HttpGetHeaderValue goes by the terminator. "Short"
    // comes after "X-Short" so that a match inside the longer name would give "ab" and fail.
    const char* header = "HTTP/1.1 200 OK\r\nX-Long:  first\r\n  second\r\nX-Short: ab\r\nShort: no\r\n";
    char value[32];
    const char* next = nullptr;
    EXPECT_EQ(HttpGetHeaderValue(header, "x-long", value, sizeof value, &next), 0);
    EXPECT_STREQ(value, "firstsecond");
    // next is left at the line break that ends the whole value, not at the one inside the fold.
    EXPECT_EQ(std::strncmp(next, "\r\nX-Short", 9), 0);
    // The 11 characters of "firstsecond" and the terminator.
    EXPECT_EQ(HttpGetHeaderValue(header, "x-long", nullptr, 0, nullptr), 12);
    EXPECT_EQ(HttpGetHeaderValue(header, "short", value, sizeof value, nullptr), 0);
    EXPECT_STREQ(value, "no") << "a name is matched whole, at a line's start";
    // Room for exactly "ab" and its terminator; the longer value below cannot fit and must leave
    // an empty string.
    char small[3];
    EXPECT_EQ(HttpGetHeaderValue(header, "x-short", small, sizeof small, nullptr), 0);
    EXPECT_STREQ(small, "ab");
    EXPECT_EQ(HttpGetHeaderValue(header, "x-long", small, sizeof small, nullptr), -1);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(HttpGetHeaderValue(header, "missing", value, sizeof value, nullptr), -1);
    EXPECT_STREQ(value, "");
}

TEST(HttpChunkDecoder, BodiesInAnyPieces)
{
    // Sizes are hexadecimal: 1A is the 26 letters. The whole text is 63 bytes, so pieces of 1
    // split every "\r\n", while 64 passes it all in one call.
    const std::string body = "4\r\nopen\r\n6;ext=1\r\n road!\r\n1A\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n";
    for (size_t n : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(64)})
        EXPECT_EQ(Decode(body, n), "open road!abcdefghijklmnopqrstuvwxyz") << n;
    EXPECT_EQ(Decode("3\r\nabc\r\n0\r\nX-Sum: 1\r\nY: 2\r\n\r\nafter", 5), "abc") << "trailers are skipped";
    // Bytes after the end are not read.
    HttpChunkDecoder decoder;
    std::string text = "0\r\n\r\nHTTP/1.1 200";
    decoder.Feed(text.data(), int32_t(text.size()), text.data());
    EXPECT_TRUE(decoder.IsDone());
    // "0\r\n\r\n" is 5 bytes; what follows belongs to the next response and is left to the caller.
    EXPECT_EQ(decoder.Consumed(), 5);
}

TEST(HttpChunkDecoder, MalformedFramingIsRefused)
{
    const std::string refused[] = {
        "zz\r\nab\r\n0\r\n\r\n",        // no hex digits
        "3\nabc\r\n0\r\n\r\n",          // a bare line feed
        "3\r\nabcd\r\n0\r\n\r\n",       // the data runs past its size
        "123456789\r\n",                // nine digits
        "80000000\r\n",                 // above what a length can say
        "3 x\r\nabc\r\n0\r\n\r\n\n",    // an extension, then a stray line feed at the end is never read
    };
    EXPECT_EQ(Decode(refused[0], 4), "BAD");
    EXPECT_EQ(Decode(refused[1], 4), "BAD");
    // The fourth letter comes where kDataEnd expects '\r'.
    EXPECT_EQ(Decode(refused[2], 4), "BAD");
    EXPECT_EQ(Decode(refused[3], 4), "BAD");
    EXPECT_EQ(Decode(refused[4], 4), "BAD");
    // A blank after the size opens an extension, just as ';' does.
    EXPECT_EQ(Decode(refused[5], 4), "abc");
    EXPECT_EQ(Decode("7fffffff\r\nab", 4), "OPEN") << "the largest chunk is taken, and waits for its bytes";
    EXPECT_EQ(Decode("5\r\nab", 2), "OPEN");
    // The limit holds across calls: pieces of 64 bytes add up in m_lineLength until it passes
    // 1024.
    EXPECT_EQ(Decode("1;" + std::string(2000, 'e') + "\r\na\r\n0\r\n\r\n", 64), "BAD") << "a line past its limit";
}

// Names and the values compared against words are matched from their first character to their
// last: one letter off at either end, or a missing colon, is another field.
TEST(HttpResponseHead, NamesAndWordsMatchFromTheFirstLetterToTheLast)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    struct Case
    {
        std::string fields;
        int32_t length;
        int chunked;
        int close;
    };
    // A good field is followed by near copies: one letter changed at the start or the end, or the
    // colon gone. "chunke" and "chunkedx" check that neither text may be just the beginning of the
    // other.
    const Case cases[] = {
        {"Content-Length: 12\r\n", 12, 0, 0},      {"Xontent-Length: 12\r\n", -1, 0, 0},
        {"Content-Lengtx: 12\r\n", -1, 0, 0},      {"Content-Length 12\r\n", -1, 0, 0},
        {"Transfer-Encoding: chunked\r\n", -1, 1, 0}, {"Xransfer-Encoding: chunked\r\n", -1, 0, 0},
        {"Transfer-Encodinx: chunked\r\n", -1, 0, 0}, {"Transfer-Encoding: xhunked\r\n", -1, 0, 0},
        {"Transfer-Encoding: chunkex\r\n", -1, 0, 0}, {"Transfer-Encoding: chunke\r\n", -1, 0, 0},
        {"Transfer-Encoding: chunkedx\r\n", -1, 0, 0}, {"Connection: close\r\n", -1, 0, 1},
        {"Xonnection: close\r\n", -1, 0, 0},       {"Connectiox: close\r\n", -1, 0, 0},
        {"Connection: xlose\r\n", -1, 0, 0},       {"Connection: closx\r\n", -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        HttpResponseHead head;
        const std::string text = ok + c.fields + "\r\n";
        // An unknown field is passed over, not refused, so the header still parses to its full
        // size.
        EXPECT_EQ(Parse(text, head), int32_t(text.size())) << c.fields;
        EXPECT_EQ(head.contentLength, c.length) << c.fields;
        EXPECT_EQ(head.chunked, c.chunked) << c.fields;
        EXPECT_EQ(head.connectionClose, c.close) << c.fields;
    }
    // A field on the text's first line (no status line) and on later lines alike.
    struct Lookup
    {
        const char* header;
        const char* value;
    };
    // In the second to fourth rows the first line nearly matches, and the lookup must go on to the
    // next line and give "/b".
    const Lookup lookups[] = {
        {"Location: /a\r\nLocation: /b\r\n", "/a"}, {"Xocation: /a\r\nLocation: /b\r\n", "/b"},
        {"Locatiox: /a\r\nLocation: /b\r\n", "/b"}, {"Location /a\r\nLocation: /b\r\n", "/b"},
        {"Xocation: /a\r\nLocatiox: /b\r\n", nullptr}, {"Via: x\r\nXocation: /b\r\n", nullptr},
        {"Via: x\r\nlocation:/c\r\n", "/c"},
    };
    for (const Lookup& l : lookups)
    {
        // Starts as "?" so that the empty string expected after a failed lookup has to come from
        // the call.
        char value[16] = "?";
        EXPECT_EQ(HttpGetHeaderValue(l.header, "location", value, sizeof value, nullptr), l.value ? 0 : -1)
            << l.header;
        EXPECT_STREQ(value, l.value ? l.value : "") << l.header;
    }
}
