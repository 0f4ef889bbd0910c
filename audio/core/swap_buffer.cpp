/*
 * Lets readers pin a front pointer while a replacement is staged, and exchanges the two only at a
 * moment without pins. Pin count, generation and flags share one atomic word changed by
 * compare-exchange, so a check and the change that depends on it are one step. Stage marks a swap
 * as pending, and TrySwap, which the last Unpin also calls, carries it out under a busy bit that
 * keeps new pins away. SwapWaiter is the blocking side: it holds back the readers of one buffer
 * and has a separate gate between readers and a writer.
 */
#include "audio/core/swap_buffer.h"

#include <thread>

namespace ko::audio::core
{
void DataRef::Pin()
{
    // Nested pins of one reference count once in the buffer, so base and generation stay the same
    // until the last one is released.
    if (pins == 0 && owner != nullptr)
        owner->Pin(this);
    ++pins;
}

void DataRef::Unpin()
{
    if (pins == 0)
        return;
    --pins;
    if (pins == 0 && owner != nullptr)
        owner->Unpin();
}

void SwapWaiter::WaitWhileBlocked(const SwapBuffer* owner)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Holds back readers of the one blocked buffer; those of other buffers pass at once.
    m_ownerReleased.wait(lock, [&] { return m_blockedOwner != owner; });
}

void SwapWaiter::Block(const SwapBuffer* owner)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_blockedOwner = owner;
}

void SwapWaiter::Unblock()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_blockedOwner = nullptr;
    }
    m_ownerReleased.notify_all();
}

void SwapWaiter::BeginRead()
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Counted before the wait, so a reader held up by one write is already seen by the next
    // BeginWrite, which must let it finish first.
    ++m_readers;
    m_readersMayContinue.wait(lock, [&] { return m_writer == 0; });
}

void SwapWaiter::EndRead()
{
    std::lock_guard<std::mutex> lock(m_lock);
    --m_readers;
    if (m_readers == 0)
        m_noReadersLeft.notify_one();
}

uint32_t SwapWaiter::ReaderCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_readers;
}

void SwapWaiter::BeginWrite()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_noReadersLeft.wait(lock, [&] { return m_readers == 0; });
    // A flag and not a count, so writes must not overlap.
    m_writer = 1;
}

void SwapWaiter::EndWrite()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_writer = 0;
    }
    m_readersMayContinue.notify_all();
}

void SwapBuffer::Init(SwapWaiter* waiter)
{
    m_spare.store(0);
    m_waiter = waiter;
    Init();
}

// The fields are reset one after another, so this has to happen while no other thread uses the
// buffer.
void SwapBuffer::Init()
{
    m_front.store(nullptr);
    m_staged.store(nullptr);
    m_state.store(kInitialState);
    m_user[0] = m_user[1] = 0;
}

void SwapBuffer::Pin(DataRef* reference)
{
    uint32_t next = 0;
    for (;;)
    {
        uint32_t s = m_state.load();
        if ((s & kBusy) != 0)
        {
            std::this_thread::yield();
            continue;
        }
        if ((s & kHoldReaders) != 0 && m_waiter != nullptr)
        {
            m_waiter->WaitWhileBlocked(this);
            continue;
        }
        // The count sits in the lowest bits, so adding 1 adds a pin. With kCloseOnPin set, the
        // same step also closes staging.
        next = (s + 1) | ((s & kCloseOnPin) != 0 ? kStagingClosed : 0);
        if (m_state.compare_exchange_weak(s, next))
            break;
    }
    // Read after the pin is counted: TrySwap refuses while pins exist, so this pointer stays the
    // front until Unpin.
    reference->base = m_front.load();
    reference->generation = uint16_t((next & kGenerationMask) >> kGenerationShift);
}

void SwapBuffer::Unpin()
{
    uint32_t s = m_state.load();
    uint32_t next;
    do
        next = (s & ~kPinMask) | (((s & kPinMask) - 1) & kPinMask);
    while (!m_state.compare_exchange_weak(s, next));
    // A swap staged while readers held pins could not happen then; the last one to leave makes up
    // for it.
    if ((next & kPinMask) == 0 && (s & kSwapPending) != 0)
        TrySwap();
}

int32_t SwapBuffer::TrySwap()
{
    uint32_t s = m_state.load();
    if ((s & kPinMask) != 0 || (s & kSwapPending) == 0 || (s & (kStagingClosed | kBusy)) != 0)
        return -1;
    // One attempt only: if the state changed since it was read, the conditions above may no longer
    // hold, and the call reports -1.
    if (!m_state.compare_exchange_strong(s, s | kBusy))
        return -1;
    const void* front = m_front.load();
    m_front.store(m_staged.load());
    m_staged.store(front);
    // Read again because staging or closing may have set flags during the exchange, and those must
    // survive. The generation has ten bits, so 1023 is followed by 0.
    uint32_t current = m_state.load();
    uint32_t next;
    do
    {
        const uint32_t generation = ((((current & kGenerationMask) >> kGenerationShift) + 1) & 0x3FFu) << kGenerationShift;
        next = (current & ~(kGenerationMask | kSwapPending | kBusy)) | generation;
    } while (!m_state.compare_exchange_weak(current, next));
    return 0;
}

int32_t SwapBuffer::Stage(const void* data)
{
    // Stored before the pending bit is set, so whoever sees the bit finds the new pointer. On
    // refusal it is cleared again and the result is -1.
    m_staged.store(data);
    uint32_t s = m_state.load();
    for (;;)
    {
        if ((s & kStagingClosed) != 0 || ((s & kCloseOnPin) != 0 && (s & kPinMask) > 0))
        {
            m_staged.store(nullptr);
            return -1;
        }
        if (m_state.compare_exchange_weak(s, s | kSwapPending))
            return 0;
    }
}

int32_t SwapBuffer::TakeStaged(const void** out)
{
    uint32_t s = m_state.load();
    for (;;)
    {
        if ((s & kBusy) != 0)
        {
            std::this_thread::yield();
            s = m_state.load();
            continue;
        }
        if (m_state.compare_exchange_weak(s, s | kBusy))
            break;
    }
    *out = m_staged.load();
    m_staged.store(nullptr);
    // -1 means the pointer was still waiting for its swap, which is hereby called off; 0 means
    // none was pending, as with a former front left here by TrySwap.
    const int32_t result = (s & kSwapPending) != 0 ? -1 : 0;
    uint32_t current = m_state.load();
    while (!m_state.compare_exchange_weak(current, current & ~(kBusy | kSwapPending)))
    {
    }
    return result;
}

bool SwapBuffer::IsSettled() const
{
    const uint32_t s = m_state.load();
    // With staging closed a pending swap cannot proceed, so that state counts as settled too.
    return (s & kSwapPending) == 0 || (s & kStagingClosed) != 0;
}

uint32_t SwapBuffer::CloseStagingNow()
{
    uint32_t s = m_state.load();
    while (!m_state.compare_exchange_weak(s, (s | kStagingClosed) & ~kCloseOnPin))
    {
    }
    // The state from before the change, since a successful exchange leaves s untouched.
    return s;
}

void SwapBuffer::CloseStaging() { m_state.fetch_or(kStagingClosed | kCloseOnPin); }

int32_t SwapBuffer::OpenStaging()
{
    uint32_t s = m_state.load();
    for (;;)
    {
        if ((s & kPinMask) != 0 && (s & kCloseOnPin) != 0)
            return -1;
        // kCloseOnPin stays set if it was, so the next pin closes staging again.
        if (m_state.compare_exchange_weak(s, s & ~kStagingClosed))
            return 0;
    }
}
} // namespace ko::audio::core
