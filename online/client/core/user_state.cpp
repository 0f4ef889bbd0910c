#include "online/client/core/user_state.h"

#include <algorithm>

#include "online/client/core/fenra_hub.h"

namespace Fenra
{
namespace
{
// Login states the connection state reacts to.
constexpr int32_t kStateInitialized = 3;
constexpr int32_t kStateProfileLoadTransition = 4;
constexpr int32_t kStateProfileLoaded = 5;
} // namespace

UserConnectionState::~UserConnectionState()
{
    if (m_loginManager != nullptr)
        m_loginManager->removeLoginListener(&m_loginListener);
}

void UserConnectionState::attach(uint32_t userIndex, ConnectionApi* connectionApi, LoginManager* loginManager)
{
    m_userIndex = userIndex;
    m_connectionApi = connectionApi;
    m_loginManager = loginManager;
    if (loginManager != nullptr)
        loginManager->addLoginListener(&m_loginListener);
}

void UserConnectionState::LoginListener::onReservedNotification19(uint32_t error)
{
    if (m_owner.getState() != kStateProfileLoadTransition)
        return;
    if (error == 0)
        m_owner.changeState(kStateProfileLoaded, m_owner.m_userIndex, 0);
    else
        m_owner.changeState(kStateInitialized, m_owner.m_userIndex, error);
}

void UserConnectionState::LoginListener::onLoginActionFailed(uint32_t error)
{
    if (m_owner.getState() >= kStateProfileLoadTransition)
        m_owner.changeState(kStateInitialized, m_owner.m_userIndex, error);
}

UserApiStateAggregate::~UserApiStateAggregate()
{
    for (StateNotifier* notifier : m_observed)
        notifier->tier(2).remove(&m_listener);
}

void UserApiStateAggregate::addObserved(StateNotifier* notifier)
{
    if (notifier == nullptr)
        return;
    m_observed.push_back(notifier);
    notifier->tier(2).add(&m_listener);
    if (notifier->getState() != 0)
        setStateQuietly(std::min(getState(), notifier->getState()));
}

void UserApiStateAggregate::Listener::onStateChanged(StateNotifier* notifier, uint32_t userIndex,
                                                     int32_t oldState, int32_t newState, uint32_t error)
{
    (void)oldState;
    (void)newState;
    UserApiStateAggregate& owner = m_owner;
    const int32_t current = owner.getState();
    int32_t candidate = current;
    uint32_t passedError = error;
    if (notifier->getState() != 0)
        candidate = std::min(current, notifier->getState());
    else
    {
        passedError = 0;
        for (auto at = owner.m_observed.rbegin(); at != owner.m_observed.rend(); ++at)
            if ((*at)->getState() != 0)
            {
                candidate = std::min(current, (*at)->getState());
                break;
            }
    }
    if (candidate == current)
        return;
    owner.setStateQuietly(candidate);
    owner.notifyTier(owner.tier(1), userIndex, current, candidate, passedError);
}

FenraApiBase::FenraApiBase(FenraHub* hub) : m_listener(*this), m_hub(hub)
{
    if (hub != nullptr && hub->getUserCount() > 0)
        hub->getUserConnectionState(0)->tier(2).add(&m_listener);
}

FenraApiBase::~FenraApiBase()
{
    if (m_hub != nullptr && m_hub->getUserCount() > 0)
        m_hub->getUserConnectionState(0)->tier(2).remove(&m_listener);
}

void FenraApiBase::Listener::onStateChanged(StateNotifier* notifier, uint32_t userIndex, int32_t oldState,
                                            int32_t newState, uint32_t error)
{
    m_owner.onUserStateChanged(notifier, userIndex, oldState, newState, error);
}
} // namespace Fenra
