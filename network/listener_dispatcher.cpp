/*
 * Routes each message to one handler by its leading id and sends broadcast values to the listeners
 * in order. Init takes both arrays from the heap and Release gives them back, so Release belongs
 * between two Inits. Listeners and handlers are only pointed to and must outlive their use here.
 */
#include "network/listener_dispatcher.h"

#include <cstring>

#include "core/memory/memory_heap.h"

namespace
{
// The arrays hold pointers, so they take the pointer's alignment.
constexpr uint32_t kPointerAlignment = alignof(void*);
} // namespace

bool ListenerDispatcher::Init(MemoryHeap* memory, DispatcherListener* const* listenerArray, int32_t n,
                              int32_t handlerSlots)
{
    if (memory == nullptr || n < 0 || handlerSlots < 0 || (n > 0 && listenerArray == nullptr))
        return false;
    heap = memory;
    auto* copied = static_cast<DispatcherListener**>(
        memory->Allocate(static_cast<uint32_t>(n) * sizeof(DispatcherListener*), kPointerAlignment));
    auto* slots = static_cast<MessageHandler**>(
        memory->Allocate(static_cast<uint32_t>(handlerSlots) * sizeof(MessageHandler*), kPointerAlignment));
    // A null result for a zero-sized array is no failure, so zero listeners or zero slots are
    // accepted.
    if ((copied == nullptr && n > 0) || (slots == nullptr && handlerSlots > 0))
    {
        if (copied != nullptr)
            memory->Free(copied);
        if (slots != nullptr)
            memory->Free(slots);
        heap = nullptr;
        return false;
    }
    listeners = copied;
    listenerCount = n;
    handlers = slots;
    handlerCount = handlerSlots;
    for (int32_t i = 0; i < n; ++i)
        listeners[i] = listenerArray[i];
    for (int32_t i = 0; i < handlerSlots; ++i)
        handlers[i] = nullptr;
    // Attaching comes last, when the table is ready, so a listener can call SetHandler from its
    // Attach.
    for (int32_t i = 0; i < n; ++i)
        listeners[i]->Attach(*this);
    return true;
}

bool ListenerDispatcher::SetHandler(uint32_t id, MessageHandler* handler)
{
    if (handlers == nullptr || id >= static_cast<uint32_t>(handlerCount))
        return false;
    // Replaces an earlier handler; null empties the slot again.
    handlers[id] = handler;
    return true;
}

bool ListenerDispatcher::Dispatch(const void* message)
{
    if (message == nullptr || handlers == nullptr)
        return false;
    uint32_t id;
    // The copy reads the id without needing the message to be aligned; four bytes must be
    // readable.
    std::memcpy(&id, message, sizeof id);
    if (id >= static_cast<uint32_t>(handlerCount) || handlers[id] == nullptr)
        return false;
    return handlers[id]->Receive(message);
}

void ListenerDispatcher::Broadcast(uint32_t value)
{
    for (int32_t i = 0; i < listenerCount; ++i)
        listeners[i]->ReceiveBroadcast(value);
}

// Keeps heap, and a second call finds null pointers and frees nothing.
void ListenerDispatcher::FreeArrays()
{
    if (heap != nullptr)
    {
        if (handlers != nullptr)
            heap->Free(handlers);
        if (listeners != nullptr)
            heap->Free(listeners);
    }
    handlers = nullptr;
    handlerCount = 0;
    listeners = nullptr;
    listenerCount = 0;
}

bool ListenerDispatcher::Release()
{
    // Must run before heap is cleared, since it frees through it.
    FreeArrays();
    heap = nullptr;
    return true;
}
