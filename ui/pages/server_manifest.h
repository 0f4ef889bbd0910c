#pragma once
// The rivalry feature's server manifest: a JSON document fetched from the online service when
// the game goes online. It says whether the feature's server side is active, whether photos may
// be posted, and which screen bundles have newer copies to download. The answer is outside input:
// its length is checked, it is parsed by the checked JSON parser and only members of the expected
// kinds are read.
#include <cstdint>

#include "network/network_request.h"
#include "network/network_request_pool.h"
#include "network/service_url.h"

class MemoryHeap;
class JsonObject;
class PageRunner;

namespace ServerManifest
{
// The page's record under "bundles"; null when serverActive is clear, there is no document,
// "bundles" is not an object or the entry is not one.
JsonObject* FindBundleRecord(const JsonObject* document, bool serverActive, const char* pageName);
// "url" a text, "isDelta" a bool and "md5" a text.
bool IsValidBundleRecord(const JsonObject* record);
// Reads the two switches of a parsed manifest: each only when its member is a bool.
void ReadSwitches(const JsonObject* document, uint8_t* serverActive, uint8_t* postPhotos);
// The answer of received bytes in a buffer of capacity bytes as a document: the length must leave
// room for the terminating zero, the text must parse and its root be an object. Null otherwise,
// with nothing left allocated.
JsonObject* ParseAnswer(char* buffer, uint32_t capacity, uint32_t received, MemoryHeap* allocator);
} // namespace ServerManifest

class ServerManifestFetch
{
public:
    enum State : uint32_t
    {
        kNew = 0,
        kBuilding = 1,
        kRequesting = 2,
        kParse = 3,
        kDone = 4,
    };
    static constexpr uint32_t kBufferBytes = 30720;
    static constexpr uint32_t kServiceKind = ServiceUrl::kServerManifest;

    // One step; true once the manifest is fetched (or given up on).
    bool Update(MemoryHeap* fetchAllocator, PageRunner* owner);
    // Back to state 0 with no document; a request in flight is dropped before its buffer goes.
    bool Reset();

    uint32_t state = kNew;
    MemoryHeap* allocator = nullptr;
    PageRunner* runner = nullptr;
    JsonObject* document = nullptr;
    uint8_t serverActive = 0;
    uint8_t postPhotos = 0;
    char* buffer = nullptr;
    NetworkRequest request;

private:
    void FreeBuffer();
    void FreeDocument();
};
