#pragma once
#include <cstdint>

// The caller's side of a loader request: units answer it by calling Notify with the answer, its
// size, their own unit id and the index of the request's entry. A chained listener hears every
// answer after the contract itself.
class Contract
{
public:
    // States callers poll: 3 idle (after reset), 2 submitted and waiting, 0 complete.
    static constexpr int32_t StateComplete = 0;
    static constexpr int32_t StateWaiting = 2;
    static constexpr int32_t StateIdle = 3;

    virtual void OnMessage(const void* answer, uint32_t size, int32_t senderUnit, uint32_t entryIndex) = 0;

    void Notify(const void* answer, uint32_t size, int32_t senderUnit, uint32_t entryIndex)
    {
        // The listener is read first: the contract may finish inside its own handler.
        Contract* listener = this->listener;
        OnMessage(answer, size, senderUnit, entryIndex);
        if (listener != nullptr)
            listener->OnMessage(answer, size, senderUnit, entryIndex);
    }

    // "Not yet" for the caller: submitted, or never submitted since the reset.
    static bool IsPending(int32_t state) { return state == StateWaiting || state == StateIdle; }

    int32_t state = StateIdle;
    // Blocks held in the manager's request arena.
    int32_t arenaAllocs = 0;
    Contract* listener = nullptr;

protected:
    Contract() = default;
    ~Contract() = default;
    Contract(const Contract&) = delete;
    Contract& operator=(const Contract&) = delete;
};
