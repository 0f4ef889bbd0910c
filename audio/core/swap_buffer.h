#pragma once
// Sample data that may be replaced while voices read it: readers pin without locking, and a
// staged replacement becomes current when the last reader lets go. Bit 30 of the state holds
// readers off in a waiter while the owner works.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ko::audio::core
{
class SwapBuffer;

// A reader's view: the front it saw at its pin, the generation then, and its own pin count.
struct DataRef
{
    const void* base = nullptr;
    SwapBuffer* owner = nullptr;
    uint16_t generation = 0;
    uint16_t pins = 0;

    void Pin();
    void Unpin();
};

// Holds a reference pinned for one read; a null reference pins nothing.
class DataPin
{
public:
    explicit DataPin(DataRef* reference) : m_reference(reference)
    {
        if (m_reference != nullptr)
            m_reference->Pin();
    }
    ~DataPin()
    {
        if (m_reference != nullptr)
            m_reference->Unpin();
    }
    DataPin(const DataPin&) = delete;
    DataPin& operator=(const DataPin&) = delete;
    // The bytes the reference saw at its pin, or fallback for a null reference.
    const uint8_t* Base(const void* fallback) const
    {
        return static_cast<const uint8_t*>(m_reference != nullptr ? m_reference->base : fallback);
    }

private:
    DataRef* m_reference;
};

class SwapWaiter
{
public:
    void WaitWhileBlocked(const SwapBuffer* owner);
    void Block(const SwapBuffer* owner);
    void Unblock();
    void BeginRead();
    void EndRead();
    uint32_t ReaderCount();
    void BeginWrite();
    void EndWrite();

private:
    std::mutex m_lock;
    std::condition_variable m_readersMayContinue;
    std::condition_variable m_noReadersLeft;
    std::condition_variable m_ownerReleased;
    const SwapBuffer* m_blockedOwner = nullptr;
    uint32_t m_readers = 0;
    uint8_t m_writer = 0;
};

class SwapBuffer
{
public:
    static constexpr uint32_t kPinMask = 0xFFFFu;
    static constexpr uint32_t kGenerationShift = 16;
    static constexpr uint32_t kGenerationMask = 0x3FFu << kGenerationShift;
    static constexpr uint32_t kSwapPending = 1u << 26;
    static constexpr uint32_t kStagingClosed = 1u << 28;
    static constexpr uint32_t kCloseOnPin = 1u << 29;
    static constexpr uint32_t kHoldReaders = 1u << 30;
    static constexpr uint32_t kBusy = 1u << 31;
    static constexpr uint32_t kInitialState = kStagingClosed | kCloseOnPin;

    virtual ~SwapBuffer() = default;

    void Init(SwapWaiter* waiter);
    // The same, keeping the spare word and the waiter.
    void Init();
    void Pin(DataRef* reference);
    void Unpin();
    int32_t TrySwap();
    int32_t Stage(const void* data);
    int32_t TakeStaged(const void** out);
    bool IsSettled() const;
    uint32_t CloseStagingNow();
    void CloseStaging();
    int32_t OpenStaging();
    void SetUserWords(uintptr_t a, uintptr_t b)
    {
        m_user[0] = a;
        m_user[1] = b;
    }
    const void* Front() const { return m_front.load(); }
    const void* Staged() const { return m_staged.load(); }
    uint32_t State() const { return m_state.load(); }
    // Tests and the owner's set-up: the state word as it is to be.
    void SetState(uint32_t state) { m_state.store(state); }
    void SetFront(const void* data) { m_front.store(data); }

private:
    std::atomic<const void*> m_front{nullptr};
    std::atomic<const void*> m_staged{nullptr};
    std::atomic<uint32_t> m_state{kInitialState};
    std::atomic<uint32_t> m_spare{0};
    SwapWaiter* m_waiter = nullptr;
    uintptr_t m_user[2] = {};
};
} // namespace ko::audio::core
