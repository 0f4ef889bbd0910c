#pragma once
#include <cstdint>
#include <cstring>

// The handle of one asynchronous online request, embedded by game code in its own objects and
// polled once a frame: the copy of the result record that completed it, its state (0 idle,
// 1 pending, 2 done), the result code, the request id and the callback that receives the
// request's events. Start puts the request message into the network module's input; Update
// finds the events and the result that carry the handle's id in the module's two lists.
struct NetworkRequest
{
    static constexpr uint32_t kNoRequestId = 0x7fffffff;
    static constexpr uint32_t kResultBytes = 24;
    // The smallest request message: kind, a reserved word and the request id.
    static constexpr uint32_t kMessageHeadBytes = 12;
    enum State : uint32_t
    {
        kIdle = 0,
        kPending = 1,
        kDone = 2,
    };
    // The code of a request that found no room (a full request buffer, or no free pending slot).
    static constexpr uint32_t kNoRoom = 7;
    // Called with each event record of the request (its first word is the request id) and the
    // context given to Start.
    using Callback = void (*)(const void* event, void* context);

    uint8_t result[kResultBytes] = {};
    uint32_t state = kIdle;
    // The result code of the completing result.
    uint32_t error = 0;
    uint32_t requestId = kNoRequestId;
    int32_t extra = -1;
    Callback callback = nullptr;
    void* context = nullptr;

    // Everything back to idle, the request id to none.
    void Reset()
    {
        Clear();
        requestId = kNoRequestId;
    }
    // Everything back to idle but the request id.
    void Clear()
    {
        std::memset(result, 0, sizeof(result));
        state = kIdle;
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

    // Takes the next id of the program-wide counter as the handle's request id; the caller then
    // writes it into word 2 of the message. Returns the counter's advanced value.
    uint32_t NextId();
    // Copies the message (which starts with {kind, 0, request id}) into the request buffer of the
    // network module's input, tagged with its kind, and marks the request pending. Without room
    // (16 requests or 10,240 bytes this frame), without a published input or for a message
    // shorter than its head the request is done at once with code 7 and false comes back.
    bool Start(const void* message, uint32_t size, Callback onEvent, void* eventContext);
    // A pending request hands this frame's events of its id to its callback, then takes the
    // result of its id when one has arrived (the last of several wins) and is done.
    void Update();
    void DeliverEvents();
    void TakeResult();
    // Adds the request id to the input's cancel list (five a frame; later ones are dropped). The
    // state does not change: only services that can abandon the operation end it early.
    void Cancel();

    // The counter's value, and where it goes on from (start-up, and tests).
    static uint32_t PeekNextId() { return s_nextId; }
    static void SetNextId(uint32_t id) { s_nextId = id == kNoRequestId ? 0x80000000u : id; }

private:
    inline static uint32_t s_nextId = 0;
};
