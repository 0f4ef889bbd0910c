#pragma once
#include <cstdint>

#include "network/network_request.h"

// Game code's wrapper around one asynchronous online request: the holder keeps its own progress
// beside the request so that its owner can poll it once a frame and read whether it finished.
// The base leaves the poll and the two state tests to the holder classes.
class RequestHolderBase
{
public:
    RequestHolderBase() = default;
    RequestHolderBase(const RequestHolderBase&) = delete;
    RequestHolderBase& operator=(const RequestHolderBase&) = delete;

    // The request forgets its id as well, so late results of the old request no longer match.
    virtual void Reset() { request.Reset(); }
    // Clears the request but keeps its id; the holder's own state stays.
    virtual void ClearRequest() { request.Clear(); }
    // The holder class's own poll of the request.
    virtual void Update() = 0;
    // Called by the owner once it has consumed a finished result; the request id is kept.
    virtual int32_t Finish() { return request.Init(); }
    virtual bool IsIdle() = 0;
    virtual bool IsDone() = 0;
    virtual bool HasError() { return request.error != 0; }

    NetworkRequest request;

protected:
    virtual ~RequestHolderBase() = default;
};

// The result fields a holder class keeps beside its state. Reset and Finish set them to zero.
struct NoRequestResults
{
};
struct RequestResultWordsAndFlag
{
    uint32_t words[3];
    uint8_t flag;
};
struct RequestResultWords
{
    uint32_t words[2];
};

// The layout and state tests the holder classes share: state 0 idle, 1 pending and DoneState
// done (2; the holder that reports an empty result as finished uses 3). The classes define
// Update.
template <class Results, uint32_t DoneState = 2> class RequestHolder : public RequestHolderBase
{
public:
    static constexpr uint32_t kIdle = 0;
    static constexpr uint32_t kPending = 1;
    static constexpr uint32_t kDone = DoneState;

    void Reset() override
    {
        request.Reset();
        state = kIdle;
        results = Results{};
    }
    int32_t Finish() override
    {
        request.Init();
        state = kIdle;
        results = Results{};
        return 0;
    }
    bool IsIdle() override { return state == kIdle; }
    bool IsDone() override { return state == kDone; }

    // The owner's two words; Reset and Finish leave them as they are.
    uint32_t ownerWord0 = 0;
    uint32_t state = kIdle;
    uint32_t ownerWord1 = 0;
    [[no_unique_address]] Results results = {};
};

// The three shapes of holder: three result words and a flag; two result words, done at 3;
// no result fields.
using WordsAndFlagRequestHolder = RequestHolder<RequestResultWordsAndFlag>;
using EmptyResultRequestHolder = RequestHolder<RequestResultWords, 3>;
using PlainRequestHolder = RequestHolder<NoRequestResults>;
