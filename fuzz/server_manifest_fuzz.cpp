// The server manifest is the online service's answer: any received bytes and any claimed length
// must give a document or none with nothing left allocated, the switches only from bools, and a
// bundle record's URL accepted only on the service's host over TLS, inside its folders.
#include "core/memory/memory_heap.h"
#include "fuzz/fuzz_harness.h"
#include "player/save/json_document.h"
#include "ui/pages/screen_bundle_cache.h"
#include "ui/pages/server_manifest.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Run copies an answer into a fixed-size receive buffer, parses it from a heap, reads the
// switches, and checks the bundle records by name before destroying the document. The heap is
// static and shared by all inputs, so its largest free block must return to the starting value
// each time. This address is what bundle URLs are judged against, and its host must stay the same
// as the prefix in StartsWithServiceHost.
constexpr const char* kService = "https://svc.dovgame.test/rivalry/manifest";

// Only the URL's side is lowercased, so the prefix must stay lower case. Its closing slash
// matters: a longer host name that merely begins with the service's fails on that character.
bool StartsWithServiceHost(const char* url)
{
    const char* prefix = "https://svc.dovgame.test/";
    for (size_t i = 0; prefix[i] != 0; ++i)
        if (url[i] == 0 || std::tolower(uint8_t(url[i])) != prefix[i])
            return false;
    return true;
}

void Run(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> block(4u << 20);
    static MemoryHeap heap;
    static bool ready = heap.Init(block.data(), uint32_t(block.size()));
    // Must come after Init, and is measured once, before anything has been allocated.
    static uint32_t freeAtStart = heap.GetLargestFreeBlock(1);
    if (!ready || size < 2)
        return;
    // The first two bytes claim the received length (as the network module reports it) above
    // the bytes that arrived; the rest is the answer.
    dovfuzz::Input input(data, size);
    const uint32_t claim = input.U16();
    const std::string body = input.Rest();
    // The filler is non-zero, so bytes after the body cannot pass for a terminator by accident.
    std::vector<char> buffer(ServerManifestFetch::kBufferBytes, char(0xBE));
    std::memcpy(buffer.data(), body.data(), body.size() < buffer.size() ? body.size() : buffer.size());
    // The claim counts only when its top bit is set. For the third seed, a 22-byte body with
    // 0x8000 | 30000 gives 22 + 30000 = 30022; a claim of 0 gives just the body's size.
    const uint32_t received = uint32_t(body.size()) + (claim & 0x8000 ? claim & 0x7fff : 0);
    JsonObject* document = ServerManifest::ParseAnswer(buffer.data(), uint32_t(buffer.size()), received, &heap);
    if (received > buffer.size() - 1)
        DOV_FUZZ_CHECK(document == nullptr);
    uint8_t active = 0;
    uint8_t photos = 0;
    // Called for a null document too, and both switches must still be 0 or 1.
    ServerManifest::ReadSwitches(document, &active, &photos);
    DOV_FUZZ_CHECK(active <= 1 && photos <= 1);
    if (document != nullptr)
    {
        JsonValue* bundles = document->FindMemberByName("bundles");
        if (bundles != nullptr && bundles->kind == kJsonObject)
        {
            auto* list = static_cast<JsonObject*>(bundles);
            for (uint32_t i = 0; i < list->count && i < 32; ++i)
            {
                JsonObject* record = ServerManifest::FindBundleRecord(document, true, list->members[i].name);
                DOV_FUZZ_CHECK(ServerManifest::FindBundleRecord(document, false, list->members[i].name) == nullptr);
                if (!ServerManifest::IsValidBundleRecord(record))
                    continue;
                // The cast relies on the validity check above having established that url is a
                // string.
                const char* url = static_cast<JsonString*>(record->FindMemberByName("url"))->text;
                if (ScreenBundleCache::IsAllowedUrl(url, kService))
                {
                    DOV_FUZZ_CHECK(StartsWithServiceHost(url));
                    DOV_FUZZ_CHECK(std::strstr(url, "/../") == nullptr && std::strchr(url, '\\') == nullptr);
                    DOV_FUZZ_CHECK(std::strchr(url, '@') == nullptr || std::strchr(url, '@') > std::strchr(url + 8, '/'));
                }
            }
        }
        // record and url point into the document, so they cannot be used after this, and the heap
        // comparison below only holds once it is gone.
        JsonValue::Destroy(document, &heap);
    }
    DOV_FUZZ_CHECK(heap.GetLargestFreeBlock(1) == freeAtStart);
}

std::vector<std::string> Seeds()
{
    auto withClaim = [](uint16_t claim, const std::string& body) {
        std::string out;
        dovfuzz::PutU16(out, claim);
        return out + body;
    };
    return {
        withClaim(0, R"({"serverActive": true, "allow": {"postPhotos": false}, "bundles": {"garage": )"
                     R"({"url": "https://svc.dovgame.test/rivalry/b/GARAGE.BNDL", "isDelta": false, "md5": "ab"}}})"),
        withClaim(0, R"({"bundles": {"a": {"url": "https://svc.dovgame.test/x/../y", "isDelta": true, "md5": ""},)"
                     R"("b": {"url": "https://svc.dovgame.test@evil.test/", "isDelta": true, "md5": ""}}})"),
        withClaim(0x8000 | 30000, R"({"serverActive": true})"),
        withClaim(0, "[1, 2, 3]"),
    };
}
} // namespace

DOV_FUZZ_HARNESS(server_manifest, Run, Seeds)
