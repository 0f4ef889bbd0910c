#pragma once
#include <cstdint>

#include "online/client/core/listener_dispatcher.h"

// How far a local user has come (connected, logged in, ...) as a small number, and the objects
// that follow it. A notifier tells three tiers of listeners of every change: a rise reaches tier
// 3 first, a fall tier 1 first, so the lower layers hear of a connection before the layers
// above use it and the layers above hear of a loss first.
namespace Fenra
{
class StateNotifier;

class StateListener
{
public:
    virtual ~StateListener() = default;
    virtual void onStateChanged(StateNotifier* notifier, uint32_t userIndex, int32_t oldState,
                                int32_t newState, uint32_t error) = 0;
};

class StateNotifier
{
public:
    StateNotifier() = default;
    virtual ~StateNotifier() = default;
    StateNotifier(const StateNotifier&) = delete;
    StateNotifier& operator=(const StateNotifier&) = delete;

    virtual int32_t getState() const { return m_state; }
    // Tier 1.
    virtual void addListener(StateListener* listener) { m_tier1.add(listener); }
    virtual void removeListener(StateListener* listener) { m_tier1.remove(listener); }
    // Nothing when the state stays; else stores it and tells the tiers (see above), each
    // listener with the old state and the state current at its tier's turn.
    virtual void changeState(int32_t newState, uint32_t userIndex, uint32_t error);

    // Tiers 1 to 3 (any other number is tier 3).
    ListenerDispatcher& tier(int32_t number);

protected:
    // Sets the state without telling anyone.
    void setStateQuietly(int32_t state) { m_state = state; }
    void notifyTier(ListenerDispatcher& tier, uint32_t userIndex, int32_t oldState, int32_t newState,
                    uint32_t error);

private:
    int32_t m_state = 1;
    ListenerDispatcher m_tier1;
    ListenerDispatcher m_tier2;
    ListenerDispatcher m_tier3;
};

} // namespace Fenra
