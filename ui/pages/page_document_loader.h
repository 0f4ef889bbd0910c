#pragma once
// The page document: the JSON text stored as resource NAME.JSON in the page's screen bundle, read
// when the page loads and kept parsed while it is shown. The resource is a u32 byte count and the
// text; the count is checked against the resource's size before the text is parsed.
#include <cstdint>

#include "core/text/fixed_string.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

class MemoryHeap;
class JsonObject;
class PageRunner;

class PageDocumentLoader
{
public:
    enum State : uint32_t
    {
        kIdle = 0,
        kLoading = 1,
        kStopped = 2,
    };
    static constexpr uint32_t kResourceType = 19;
    static constexpr uint32_t kResourceNameChars = 63;

    void Start(MemoryHeap* heap, PageRunner* owner);
    // State 2, document freed.
    void Stop();
    // The document freed.
    void Release();
    void Reset();

    // False, with the runner's page error set, while a name is queued already.
    bool Queue(const char* pageName);
    void Update();
    bool IsBusy() const { return queue[0].used != 0; }
    JsonObject* GetDocument() const { return document; }
    const char* GetDocumentName() const { return documentName.GetText(); }

    // The document of a resource's bytes: a u32 count and count bytes of text, which must lie
    // inside the resource (a terminating zero is added when the text has none). Null when the
    // count passes the size or the text is not a JSON object.
    static JsonObject* ParseResource(const uint8_t* data, uint32_t size, MemoryHeap* heap);

    uint32_t state = kStopped;
    uint8_t started = 0;
    MemoryHeap* allocator = nullptr;
    PageRunner* runner = nullptr;
    FixedStringN<17> documentName;
    JsonObject* document = nullptr;
    struct QueueEntry
    {
        uint8_t used = 0;
        uint8_t requested = 0;
        FixedStringN<17> name;
    } queue[1];
    struct ResourceRequest
    {
        enum State : uint32_t
        {
            kIdle = 0,
            kRequested = 1,
            kFinished = 2,
        };
        enum Result : uint32_t
        {
            kFound = 1,
            kMissing = 3,
        };
        uint32_t state = kIdle;
        uint32_t result = 0;
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        FixedStringN<64> name;
        ResourceAcquireList list;
        DovResource::THandle handle;
    } request;
};
