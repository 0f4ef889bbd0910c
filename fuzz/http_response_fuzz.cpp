// What a web server answers: the response header and a chunked body, arriving in pieces of any
// size, as the HTTP client reads them.
#include "fuzz/fuzz_harness.h"
#include "netsdk/proto/http_reader.h"

#include <cstring>
#include <memory>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const uint32_t piece = input.U8() % 64 + 1;
    const std::string rest = input.Rest();

    // The header, exactly as long as it is, so a read past its end is reported.
    size_t length = 0;
    auto exact = std::make_unique<char[]>(rest.size() + 1);
    std::memcpy(exact.get(), rest.data(), rest.size());
    HttpResponseHead head;
    const int32_t headerLength = HttpParseResponseHead(exact.get(), int32_t(rest.size()), head);
    DOV_FUZZ_CHECK(headerLength >= -2 && headerLength <= int32_t(rest.size()));
    if (headerLength > 0)
    {
        DOV_FUZZ_CHECK(head.code >= 100 && head.code <= 999);
        DOV_FUZZ_CHECK(head.contentLength >= -1);
        DOV_FUZZ_CHECK(!head.chunked || head.contentLength == -1);
        // A field looked up in the header text it came with.
        std::string text(rest.data(), size_t(headerLength));
        char value[32];
        const int32_t found = HttpGetHeaderValue(text.c_str(), "content-type", value, sizeof value, nullptr);
        DOV_FUZZ_CHECK(found == 0 || found == -1);
        DOV_FUZZ_CHECK(std::strlen(value) < sizeof value);
        length = size_t(headerLength);
    }

    // The body after it (or all of it) through the chunk decoder, in place, a piece at a time.
    std::string body = rest.substr(length);
    HttpChunkDecoder decoder;
    size_t at = 0;
    size_t produced = 0;
    while (at < body.size() && !decoder.IsDone() && !decoder.IsBad())
    {
        const size_t n = body.size() - at < piece ? body.size() - at : piece;
        const int32_t out = decoder.Feed(body.data() + at, int32_t(n), body.data() + produced);
        DOV_FUZZ_CHECK(out >= 0 && size_t(out) <= n);
        DOV_FUZZ_CHECK(decoder.Consumed() >= out && size_t(decoder.Consumed()) <= n);
        produced += size_t(out);
        at += size_t(decoder.Consumed());
        DOV_FUZZ_CHECK(produced <= at);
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
    };
}
} // namespace

DOV_FUZZ_HARNESS(http_response, Run, Seeds)
