#pragma once
#include <cstdint>

// A list of listener objects that may change while it calls them: additions made during a call
// wait until the outermost call has ended, removals only empty a slot (the list never shrinks),
// so a walk never sees the list move under it. Eight listeners fit without an allocation; more
// come from the default memory group.
namespace Fenra
{
class ListenerDispatcher
{
public:
    static constexpr uint32_t kInlineListeners = 8;

    ListenerDispatcher() = default;
    virtual ~ListenerDispatcher();
    ListenerDispatcher(const ListenerDispatcher&) = delete;
    ListenerDispatcher& operator=(const ListenerDispatcher&) = delete;

    // Nothing for a listener already present (or null). Outside a call it takes the first empty
    // slot, else goes to the end; during a call it waits in the pending list.
    void add(void* listener);
    // Empties the listener's slot.
    void remove(void* listener);
    // call(listener) on every listener present when the call began, in list order, skipping
    // those removed meanwhile; the pending additions join once the outermost call ends.
    template <class Listener, class Call> void dispatch(Call&& call)
    {
        const uint32_t count = m_listeners.size;
        ++m_depth;
        for (uint32_t i = 0; i < count; ++i)
            if (void* listener = m_listeners.items[i]; listener != nullptr)
                call(static_cast<Listener*>(listener));
        --m_depth;
        if (m_depth <= 0)
            addPending();
    }
    // Adds the pending listeners when no call runs.
    void flushPending();

    bool contains(const void* listener) const;
    // Slots in the list, empty ones included.
    uint32_t slotCount() const { return m_listeners.size; }
    void* slot(uint32_t index) const { return index < m_listeners.size ? m_listeners.items[index] : nullptr; }
    uint32_t pendingCount() const { return m_pending.size; }
    int32_t depth() const { return m_depth; }

private:
    // Pointers with room for eight in the object; growth doubles through the default group.
    struct Slots
    {
        void** items = inlineItems;
        uint32_t size = 0;
        uint32_t capacity = kInlineListeners;
        void* inlineItems[kInlineListeners] = {};

        Slots() = default;
        Slots(const Slots&) = delete;
        Slots& operator=(const Slots&) = delete;
        ~Slots();
        // Nothing when the list is full and cannot grow.
        void append(void* item);
    };

    void addPending();

    Slots m_listeners;
    int32_t m_depth = 0;
    Slots m_pending;
};
} // namespace Fenra
