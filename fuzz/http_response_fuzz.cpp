// What a web server answers: response headers and chunked bodies, arriving in pieces of any
// size, as the HTTP client reads them, one answer behind another as on a pipelined connection.
#include "fuzz/fuzz_harness.h"
#include "netsdk/proto/http_reader.h"

#include <cstring>
#include <memory>

namespace
{
// One answer at the front of text: its header, then its body (a chunked one through the decoder,
// in place, a piece at a time). The bytes the answer took; 0 when what follows cannot be split
// off (no whole header, or a body that runs to the connection's end).
size_t Answer(std::string& text, uint32_t piece)
{
    // The header, exactly as long as it is, so a read past its end is reported.
    auto exact = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(exact.get(), text.data(), text.size());
    HttpResponseHead head;
    const int32_t headerLength = HttpParseResponseHead(exact.get(), int32_t(text.size()), head);
    DOV_FUZZ_CHECK(headerLength >= -2 && headerLength <= int32_t(text.size()));
    size_t length = 0;
    if (headerLength > 0)
    {
        DOV_FUZZ_CHECK(head.code >= 100 && head.code <= 999);
        DOV_FUZZ_CHECK(head.contentLength >= -1);
        DOV_FUZZ_CHECK(!head.chunked || head.contentLength == -1);
        // A field looked up in the header text it came with.
        std::string header(text.data(), size_t(headerLength));
        char value[32];
        const int32_t found = HttpGetHeaderValue(header.c_str(), "content-type", value, sizeof value, nullptr);
        DOV_FUZZ_CHECK(found == 0 || found == -1);
        DOV_FUZZ_CHECK(std::strlen(value) < sizeof value);
        length = size_t(headerLength);
        if (!head.chunked)
        {
            // A known length ends the body; the rest is the next pipelined answer.
            if (head.contentLength < 0 || size_t(head.contentLength) > text.size() - length)
                return 0;
            return length + size_t(head.contentLength);
        }
    }

    // The body after it (or all of it) through the chunk decoder.
    char* body = text.data() + length;
    const size_t bodySize = text.size() - length;
    HttpChunkDecoder decoder;
    size_t at = 0;
    size_t produced = 0;
    while (at < bodySize && !decoder.IsDone() && !decoder.IsBad())
    {
        const size_t n = bodySize - at < piece ? bodySize - at : piece;
        const int32_t out = decoder.Feed(body + at, int32_t(n), body + produced);
        DOV_FUZZ_CHECK(out >= 0 && size_t(out) <= n);
        DOV_FUZZ_CHECK(decoder.Consumed() >= out && size_t(decoder.Consumed()) <= n);
        produced += size_t(out);
        at += size_t(decoder.Consumed());
        DOV_FUZZ_CHECK(produced <= at);
    }
    // The client moves what follows a finished body down behind the decoded bytes.
    if (headerLength <= 0 || !decoder.IsDone())
        return 0;
    std::memmove(body + produced, body + at, bodySize - at);
    text.resize(length + produced + (bodySize - at));
    return length + produced;
}

void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const uint32_t piece = input.U8() % 64 + 1;
    std::string rest = input.Rest();
    // Answers one behind another, as on a pipelined connection.
    for (int answers = 0; answers < 8 && !rest.empty(); ++answers)
    {
        const size_t taken = Answer(rest, piece);
        DOV_FUZZ_CHECK(taken <= rest.size());
        if (taken == 0)
            break;
        rest.erase(0, taken);
    }
}

std::vector<std::string> Seeds()
{
    auto seed = [](uint8_t piece, const std::string& text) { return std::string(1, char(piece)) + text; };
    return {
        seed(7, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: text/plain\r\n\r\nhello"),
        seed(3, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n1a\r\n"
                "abcdefghijklmnopqrstuvwxyz\r\n0\r\nX-Trailer: 1\r\n\r\n"),
        seed(1, "HTTP/1.0 302 Found\r\nLocation: /next\r\n  folded\r\nConnection: close\r\n\r\n"),
        seed(63, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\n"),
        seed(0, "ffffffff\r\n"),
        seed(9, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                "2\r\nde\r\n0\r\n\r\nHTTP/1.1 204 No Content\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nab"),
    };
}
} // namespace

DOV_FUZZ_HARNESS(http_response, Run, Seeds)
