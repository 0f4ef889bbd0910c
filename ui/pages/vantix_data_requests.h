#pragma once
// The rivalry pages' named data sets. Each request object of a page becomes a data set: online by
// an HTTP get to the rivalry service whose answer is a JSON document, offline (or when asked) by
// the local answers. The data sets are the page runner's fallback binding root; texts in them that
// name images reach the image cache. A member of the page runner; main thread only.
#include <cstdint>

#include "network/network_request.h"
#include "network/service_url.h"
#include "ui/pages/vantix_local_components.h"

class MemoryHeap;
class PageRunner;
class VantixImageCache;
class JsonObject;
class JsonValue;
namespace DovBinding
{
class BindingPath;
class BindingReader;
} // namespace DovBinding

struct VantixDataSet
{
    char* name = nullptr;
    uint32_t nameCrc = 0;
    JsonObject* object = nullptr;
};

struct VantixRequestSlot
{
    uint8_t sent = 0;
    uint8_t parseResponse = 0;
    uint32_t mode = 0;
    char name[17] = {};
    ServiceUrl url;
};

class VantixDataRequests
{
public:
    enum Mode : uint32_t
    {
        kAdd = 0,
        kReplaceAtOnce = 1,
        kReplaceOnArrival = 2,
    };
    enum State : uint32_t
    {
        kIdle = 0,
        kInFlight = 1,
        kStopped = 2,
    };
    static constexpr uint32_t kMaxDataSets = 16;
    static constexpr uint32_t kQueueSlots = 16;
    static constexpr uint32_t kResponseBytes = 131072;
    static constexpr uint32_t kMaxAnswerBytes = kResponseBytes - 1;
    static constexpr uint32_t kExpansionBytes = 512;
    static constexpr uint32_t kPlayerNameChars = 255;
    static constexpr uint32_t kServiceKind = 6;
    using MemberCallback = void (*)(void* context, const char* name, uint32_t elementNumber, uint32_t kind);

    void Init();
    void Start(MemoryHeap* heap, VantixImageCache* images, PageRunner* runner);
    void Stop();
    bool AddRequest(const char* name, const JsonObject* request, uint32_t mode, bool forceLocal);
    bool RemoveDataSet(const char* name);
    void ClearAll();
    void Update();
    bool ResolveBinding(const DovBinding::BindingPath& path, uint32_t component, DovBinding::BindingReader& reader);
    bool EnumerateMembers(const DovBinding::BindingPath& path, uint32_t component, MemberCallback callback,
                          void* context);
    JsonObject* BuildLocal(const JsonObject* request, MemoryHeap* allocator);
    bool BuildServiceUrl(ServiceUrl& url, const JsonObject* request);
    bool BuildBaseUrl(ServiceUrl& url);

    // Requests are queued or one is in flight.
    bool HasPendingRequests() const { return queueCount != 0; }
    VantixDataSet* FindDataSet(uint32_t nameCrc);
    // Takes the object: it becomes a data set, or is destroyed when no place is left.
    bool AddDataSet(const char* name, JsonObject* object);

    uint8_t started = 0;
    uint8_t usesOnlineData = 0;
    uint8_t pageLoading = 0;
    MemoryHeap* heap = nullptr;
    VantixImageCache* imageCache = nullptr;
    PageRunner* runner = nullptr;
    // What the requests read of the game; without it there is no local player and no local data.
    VantixGameServices* services = nullptr;
    VantixDataSet dataSets[kMaxDataSets];
    uint32_t dataSetCount = 0;
    VantixRequestSlot* queue = nullptr;
    uint32_t queueCount = 0;
    uint32_t state = kIdle;
    char* response = nullptr;
    NetworkRequest request;

private:
    void RaisePageError();
    void RemoveDataSetAt(uint32_t index);
    void WalkImages(JsonValue* value, bool add);
    void RemoveSlot(uint32_t index, bool keepOrder);
    void SendFirst();
    bool Poll();
    void Failed();
};
