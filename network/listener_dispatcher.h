#pragma once
// Hands messages to per-message handlers and broadcast values to registered listeners. The
// dispatcher's two pointer arrays come from a module heap; the listeners and handlers belong to
// their owners.
#include <cstdint>

class MemoryHeap;
class ListenerDispatcher;

class DispatcherListener
{
public:
    virtual ~DispatcherListener() = default;
    virtual void Attach(ListenerDispatcher& dispatcher) = 0;
    virtual void ReceiveBroadcast(uint32_t value) = 0;
};

class MessageHandler
{
public:
    virtual ~MessageHandler() = default;
    // A message starts with its 32-bit id.
    virtual bool Receive(const void* message) = 0;
};

class ListenerDispatcher
{
public:
    MemoryHeap* heap = nullptr;
    DispatcherListener** listeners = nullptr;
    int32_t listenerCount = 0;
    MessageHandler** handlers = nullptr; // indexed by message id
    int32_t handlerCount = 0;

    // Copies the n listeners, makes handlerSlots null handlers, then attaches every listener in
    // order. False, with nothing kept, when the heap is missing or cannot give the arrays.
    bool Init(MemoryHeap* memory, DispatcherListener* const* listenerArray, int32_t n, int32_t handlerSlots);
    // False, storing nothing, for an id outside the handler table.
    bool SetHandler(uint32_t id, MessageHandler* handler);
    // The handler of the message's id, with its result. Ids come from peers: one outside the
    // table or without a handler does nothing and gives false.
    bool Dispatch(const void* message);
    void Broadcast(uint32_t value);
    // Frees the handler array, then the listener array, and clears both with their counts.
    void FreeArrays();
    bool Release();
};
