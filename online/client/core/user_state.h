#pragma once
#include <cstdint>
#include <vector>

#include "online/client/core/group_allocator.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/state_notifier.h"

// The notifiers of the client's core: each local user's connection state, the aggregate of a
// user's API states, and the base every API layer builds on.
namespace Fenra
{
class ConnectionApi;
class FenraHub;

// The connection state of one local user, as the rest of the client reads it (9 and above:
// connected; 11: logged in). It follows the login manager's error notifications.
class UserConnectionState : public StateNotifier
{
public:
    UserConnectionState() : m_loginListener(*this) {}
    ~UserConnectionState() override;

    // The hub's wiring: index, connection object and login manager, whose listener it becomes.
    void attach(uint32_t userIndex, ConnectionApi* connectionApi, LoginManager* loginManager);
    uint32_t getUserIndex() const { return m_userIndex; }
    LoginManager* getLoginManager() const { return m_loginManager; }
    ConnectionApi* getConnectionApi() const { return m_connectionApi; }
    ListenerDispatcher& tier4() { return m_tier4; }

private:
    class LoginListener final : public LoginManagerListener
    {
    public:
        explicit LoginListener(UserConnectionState& owner) : m_owner(owner) {}
        void onReservedNotification19(uint32_t error) override;
        void onLoginActionFailed(uint32_t error) override;

    private:
        UserConnectionState& m_owner;
    };

    LoginListener m_loginListener;
    uint32_t m_userIndex = 0;
    LoginManager* m_loginManager = nullptr;
    ConnectionApi* m_connectionApi = nullptr;
    ListenerDispatcher m_tier4;
};

// The lowest state of the notifiers it observes (the user's connection state and every
// registered API), reported to its tier 1.
class UserApiStateAggregate : public StateNotifier
{
public:
    UserApiStateAggregate() : m_listener(*this) {}
    ~UserApiStateAggregate() override;

    // Observes the notifier through its tier 2; a notifier not at 0 lowers the aggregate to its
    // state at once, without telling anyone.
    virtual void addObserved(StateNotifier* notifier);

private:
    class Listener final : public StateListener
    {
    public:
        explicit Listener(UserApiStateAggregate& owner) : m_owner(owner) {}
        void onStateChanged(StateNotifier* notifier, uint32_t userIndex, int32_t oldState, int32_t newState,
                            uint32_t error) override;

    private:
        UserApiStateAggregate& m_owner;
    };

    Listener m_listener;
    std::vector<StateNotifier*, GroupAllocator<StateNotifier*>> m_observed;
};

// The base of every API layer: its state follows user 0's connection state.
class FenraApiBase : public StateNotifier
{
public:
    explicit FenraApiBase(FenraHub* hub);
    ~FenraApiBase() override;

    virtual uint16_t getApiValue() const { return 0; }
    virtual bool isActive() const { return getState() != 0; }
    virtual void deactivate() { changeState(0, 0, 0); }
    virtual void activate() { changeState(1, 0, 0); }
    // Called once the hub has taken the API into its table.
    virtual void onRegistered() = 0;
    // User 0's state changed; the API's state follows it.
    virtual void onUserStateChanged(StateNotifier* source, uint32_t userIndex, int32_t oldState, int32_t newState,
                                    uint32_t reason)
    {
        (void)source, (void)oldState;
        changeState(newState, userIndex, reason);
    }

    FenraHub* getHub() const { return m_hub; }

private:
    class Listener final : public StateListener
    {
    public:
        explicit Listener(FenraApiBase& owner) : m_owner(owner) {}
        void onStateChanged(StateNotifier* notifier, uint32_t userIndex, int32_t oldState, int32_t newState,
                            uint32_t error) override;

    private:
        FenraApiBase& m_owner;
    };

    Listener m_listener;
    FenraHub* m_hub;
};
} // namespace Fenra
