#pragma once
#include <cstdint>
#include <cstring>

// The least of the handle of one asynchronous online request: the result area, its state
// (0 idle, 1 pending, 2 done), error, request id and the event callback. In-memory only, so its
// size is what the fields make here. Start, Update and Cancel go through the network module's
// input (its request pool and cancel list) and its results, found in the module directory.
struct NetworkRequest
{
    static constexpr uint32_t kNoRequestId = 0x7fffffff;
    static constexpr uint32_t kResultBytes = 24;
    enum State : uint32_t
    {
        kIdle = 0,
        kPending = 1,
        kDone = 2,
    };
    // The error of a request the pool had no room for.
    static constexpr uint32_t kPoolFull = 7;
    using Callback = void (*)(NetworkRequest* request, void* context);

    uint8_t result[kResultBytes] = {};
    uint32_t state = 0;
    uint32_t error = 0;
    uint32_t requestId = kNoRequestId;
    int32_t extra = -1;
    Callback callback = nullptr;
    void* context = nullptr;

    // Clears everything but the request id.
    void Clear()
    {
        std::memset(result, 0, sizeof(result));
        state = 0;
        error = 0;
        extra = -1;
        callback = nullptr;
        context = nullptr;
    }
    int32_t Init()
    {
        Clear();
        return 0;
    }
    // Clears everything, the request id included.
    void Reset()
    {
        Clear();
        requestId = kNoRequestId;
    }

    // Copies the message (which starts with {kind, 0, request id}) into the network module's
    // request pool and marks the request pending; without room, or without a network module,
    // the request is done at once with error 7. 0 when queued, else 7.
    uint32_t Start(const void* message, uint32_t size, Callback onDone, void* onDoneContext);
    // A pending request takes the network module's result of its id once it has arrived (result
    // area, error, extra word) and is done; the callback then runs once.
    void Update();
    // Asks the network module to cancel the request: its id joins the input's cancel list (five
    // ids; ignored when full). The request still ends through its result.
    void Cancel();

    // The one program-wide request counter: a request takes its value and the counter moves on,
    // stepping over kNoRequestId (to 0x80000000) so an idle request's id is never handed out.
    static uint32_t NextId()
    {
        const uint32_t id = s_nextId;
        s_nextId = id + 1 == kNoRequestId ? 0x80000000u : id + 1;
        return id;
    }
    // Where the counter goes on from (start-up, and tests).
    static void SetNextId(uint32_t id) { s_nextId = id == kNoRequestId ? 0x80000000u : id; }

private:
    inline static uint32_t s_nextId = 0;
};
