#pragma once
// Newer copies of screen bundles downloaded from the online service into 30 cache slots of the
// bundle region, from which the page loader loads them instead of the copies on disk. A download
// asks for the size first, then reserves a block (evicting and compacting when it must) and gets
// the bytes into it. Only a URL on the configured service host over TLS is fetched, and no copy is
// larger than the bundle region.
#include <cstdint>

#include "core/text/fixed_string.h"
#include "network/network_request.h"
#include "network/network_request_pool.h"

class MemoryHeap;
class UICompactingArena;
class PageRunner;

class ScreenBundleCache
{
public:
    static constexpr uint32_t kSlots = 30;
    static constexpr uint32_t kMaxRequests = 3;
    enum RequestState : uint32_t
    {
        kAskSize = 0,
        kWaitSize = 1,
        kReserve = 2,
        kWaitData = 3,
        kReady = 4,
        kFailed = 5,
    };

    struct Slot
    {
        uint8_t busy = 0;
        FixedStringN<32> name;
        uint32_t size = 0;
    };
    struct Download
    {
        NetworkRequest request;
        FixedStringN<32> name;
        char url[kRequestUrlCapacity] = {};
        void* block = nullptr;
        uint32_t size = 0;
        uint32_t state = kAskSize;
    };
    struct TakeResult
    {
        uint8_t found = 0;
        const char* name = nullptr;
        void* block = nullptr;
        uint32_t size = 0;
    };

    void Start(PageRunner* owner, MemoryHeap* heap, UICompactingArena* bundleRegion);
    // Frees every copy and drops the requests.
    void Release();
    // Clears the failure flag and forgets the runner.
    void Reset();

    // Starts a download of the page's newer bundle unless it is cached or asked for already, the
    // manifest has no valid record for it, its URL is not one the service may be fetched from, or
    // three downloads are under way. True when a download was queued.
    bool Request(const char* pageName);
    void Update();
    bool IsBusy() const { return requestCount != 0; }
    // Marks the cached copy busy while the loader reads it.
    void Take(const char* pageName, TakeResult& out);
    void Untake(const char* pageName);
    void Drop(const char* pageName);

    // The URL may be fetched: https, the host (and port) of the configured service exactly, no
    // user part, no "." or ".." segment, no fragment, no control characters or backslashes.
    static bool IsAllowedUrl(const char* url, const char* serviceUrl);

    PageRunner* runner = nullptr;
    MemoryHeap* allocator = nullptr;
    UICompactingArena* region = nullptr;
    Slot slots[kSlots];
    void* blocks[kSlots] = {};
    Download requests[kMaxRequests];
    uint32_t requestCount = 0;
    uint8_t started = 0;
    uint8_t failed = 0;

private:
    int32_t FindSlot(const char* pageName) const;
    // Frees the lowest ready slot that is not busy; false when none.
    bool EvictOne();
    void FreeSlot(uint32_t index);
    void* Reserve(const char* pageName, uint32_t size);
    void SendSizeQuery(Download& r);
    void SendGet(Download& r);
};
