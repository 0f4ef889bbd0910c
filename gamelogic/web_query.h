#pragma once
// A query to one of the game's web services: its address with the query parameters, sent by
// the save-game block as an HTTP request and answered with a JSON document that the query owns
// (in its caller's allocator). Main thread only.
#include <cstdint>

#include "network/service_url.h"

class JsonValue;
class MemoryHeap;
class SaveGameOnline;

class WebQuery
{
public:
    enum Status : uint32_t
    {
        kPrepared = 0,
        kSent = 1,
        kAnswered = 2,
        kNotSent = 3,
        kFailed = 4,
        kIdle = 5,
    };

    WebQuery() = default;
    WebQuery(const WebQuery&) = delete;
    WebQuery& operator=(const WebQuery&) = delete;
    ~WebQuery() { Release(); }

    // Prepared (status 0); valid when the address of the service kind could be built. Any
    // earlier answer is released first.
    void Init(uint32_t serviceKind, MemoryHeap* answerAllocator);
    // Each only while the query is valid.
    bool AddParameter(const char* name, const char* text);
    bool AddIntParameter(const char* name, int32_t value);
    bool AddBoolParameter(const char* name, bool value);
    // Idle (status 5), the answer destroyed and freed, and a query still in flight forgotten.
    void Release();

    bool IsValid() const { return valid != 0; }
    const char* GetUrl() const { return url.GetText(); }

    uint8_t state = 0;
    uint8_t valid = 0;
    uint32_t status = kIdle;
    JsonValue* answer = nullptr;
    MemoryHeap* allocator = nullptr;
    ServiceUrl url;
    // The block it went out through while it is in flight.
    SaveGameOnline* submittedTo = nullptr;
};
