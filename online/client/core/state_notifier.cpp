#include "online/client/core/state_notifier.h"

namespace Fenra
{
ListenerDispatcher& StateNotifier::tier(int32_t number)
{
    return number == 1 ? m_tier1 : number == 2 ? m_tier2 : m_tier3;
}

void StateNotifier::notifyTier(ListenerDispatcher& tier, uint32_t userIndex, int32_t oldState,
                               int32_t newState, uint32_t error)
{
    tier.dispatch<StateListener>([&](StateListener* listener)
                                 { listener->onStateChanged(this, userIndex, oldState, newState, error); });
}

void StateNotifier::changeState(int32_t newState, uint32_t userIndex, uint32_t error)
{
    if (newState == m_state)
        return;
    const int32_t oldState = m_state;
    m_state = newState;
    ListenerDispatcher* const rising[] = {&m_tier3, &m_tier2, &m_tier1};
    ListenerDispatcher* const falling[] = {&m_tier1, &m_tier2, &m_tier3};
    ListenerDispatcher* const* order = newState > oldState ? rising : falling;
    notifyTier(*order[0], userIndex, oldState, newState, error);
    // A listener may have moved the state on; the later tiers hear where it stands.
    notifyTier(*order[1], userIndex, oldState, m_state, error);
    notifyTier(*order[2], userIndex, oldState, m_state, error);
}

} // namespace Fenra
