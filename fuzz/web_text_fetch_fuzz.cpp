// A small text fetched over HTTP: the answer (status, body, how it trickles in, whether it
// fails or times out) comes from the input, as a server would send it.
#include "netsdk/web_text_fetch.h"
#include "fuzz/fuzz_harness.h"
#include "netsdk/proto_http_script.h"

#include <cstring>
#include <memory>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    ProtoHttpScript script;
    script.getResult = int32_t(int8_t(input.U8()));
    script.code = int32_t(input.U16()) - 100;
    script.updatesBeforeHeader = input.U8() % 4;
    script.bytesPerUpdate = input.U8() ? input.U16() : 0xFFFFFFFFu;
    script.failAfterUpdates = int32_t(int8_t(input.U8()));
    script.timeOutAfterUpdates = int32_t(int8_t(input.U8()));
    const std::string url = input.Text(255);
    const std::string body = input.Rest();
    script.body = body.data();
    script.bodyLength = uint32_t(body.size());

    ProtoHttpRefT* client = ProtoHttpCreate(4096);
    if (client == nullptr)
        dovfuzz::Fail("the HTTP client", __FILE__, __LINE__);
    ProtoHttpScriptSet(client, script);
    auto fetch = std::make_unique<WebTextFetch>();
    fetch->Init(client);
    (void)fetch->Start(url.c_str(), 7);
    for (uint32_t turns = 0; turns < 200 && fetch->GetState() == WebTextFetch::kFetching; ++turns)
        fetch->Update();
    if (fetch->GetState() == WebTextFetch::kFetching)
        fetch->Cancel();
    DOV_FUZZ_CHECK(fetch->GetLength() < WebTextFetch::kTextCapacity);
    if (fetch->GetState() == WebTextFetch::kDone)
        DOV_FUZZ_CHECK(strnlen(fetch->GetText(), WebTextFetch::kTextCapacity) == fetch->GetLength() ||
                       std::memchr(body.data(), 0, body.size()) != nullptr);
    fetch->Release();
    DOV_FUZZ_CHECK(ProtoHttpScriptLiveClients() == 0);
}

std::vector<std::string> Seeds()
{
    auto seed = [](uint16_t code, uint8_t perUpdate, const std::string& body)
    {
        std::string s;
        dovfuzz::PutU8(s, 0);
        dovfuzz::PutU16(s, uint16_t(code + 100));
        dovfuzz::PutU8(s, 1);
        dovfuzz::PutU8(s, perUpdate);
        if (perUpdate)
            dovfuzz::PutU16(s, 7);
        dovfuzz::PutU8(s, 0xFF);
        dovfuzz::PutU8(s, 0xFF);
        dovfuzz::PutText(s, "http://127.0.0.1/news.txt");
        return s + body;
    };
    return {seed(200, 0, "Welcome to the open road."), seed(200, 1, std::string(9000, 'n')),
            seed(404, 0, "missing"), seed(302, 1, "")};
}
} // namespace

DOV_FUZZ_HARNESS(web_text_fetch, Run, Seeds)
