#pragma once
// The game-logic module's web-service client: queries to a component of the game's web service,
// each with named text parameters in order, answered with a JSON document. Least version: a
// submitted query is only recorded; whoever stands for the service (tests, a later network
// request) answers it with the reply text, which the client parses with the JSON reader. One
// query may be pending at a time, and none goes out while the player is not logged in (the request pool's login flag).
// Main thread only.
#include <cstdint>

#include "core/memory/memory_heap.h"

class JsonValue;
class JsonObject;

class WebServiceClient
{
public:
    // A query's states.
    enum State : uint32_t
    {
        kSent = 1,
        kAnswered = 2,
        kNotSent = 3,
        kFailed = 4,
        kIdle = 5,
    };
    static constexpr uint32_t kMaxParameters = 8;
    static constexpr uint32_t kNameCapacity = 32;
    static constexpr uint32_t kValueCapacity = 64;
    static constexpr uint32_t kComponentCapacity = 32;
    // The answers' heap: a speedwall of a hundred entries takes a small part of it.
    static constexpr uint32_t kHeapBytes = 256 * 1024;

    struct Parameter
    {
        char name[kNameCapacity];
        char value[kValueCapacity];
    };

    // One query record: open flag, state, the parsed answer and the request it went out as.
    struct Query
    {
        uint8_t open = 0;
        uint32_t state = kIdle;
        JsonValue* answer = nullptr;
        uint32_t request = 0;
        char component[kComponentCapacity] = {};
        Parameter parameters[kMaxParameters] = {};
        uint32_t parameterCount = 0;
    };

    // Inline: the modules below game logic build the module's data in their tests.
    WebServiceClient() { m_heap.Init(m_heapMemory, kHeapBytes); }
    WebServiceClient(const WebServiceClient&) = delete;
    WebServiceClient& operator=(const WebServiceClient&) = delete;
    ~WebServiceClient() { m_heap.Shutdown(); }

    // Back to idle: any answer freed, the record closed.
    void Reset(Query& query);
    // Opens the record on the component (idle, no parameters); false for a name that does not fit.
    bool BeginQuery(Query& query, const char* component);
    // Appends a parameter; false (nothing added) when the record is not open, full, or a text does
    // not fit.
    bool AddParameter(Query& query, const char* name, const char* value);
    bool AddParameter(Query& query, const char* name, int64_t value);
    // Sends the query: state 1, or 3 when the player is not logged in or another query of the
    // client is pending.
    void Submit(Query& query);
    // Closes the record; a pending query is forgotten (its answer, when it comes, is dropped).
    void Release(Query& query);

    // The answer to the pending query: parsed into its record (state 2), or state 4 when the text
    // is not a JSON object. False when no query is pending.
    bool Answer(const char* text, uint32_t length);
    // The pending query failed (state 4).
    bool Fail();
    const Query* GetPending() const { return m_pending; }

    // The answer's root object, null unless the query is open and answered with an object.
    static const JsonObject* GetAnswerObject(const Query& query);

private:
    void FreeAnswer(Query& query);

    Query* m_pending = nullptr;
    uint32_t m_nextRequest = 1;
    MemoryHeap m_heap;
    alignas(16) uint8_t m_heapMemory[kHeapBytes];
};
