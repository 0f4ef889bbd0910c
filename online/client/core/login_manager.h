#pragma once
#include <cstdint>

#include "online/client/core/listener_dispatcher.h"
#include "online/client/core/state_notifier.h"

// The login of one local user, as far as the hub and the connection state need it so far: its
// state, its login listeners and what a logged-in session holds. The login flow itself comes
// with the login work and takes this class over.
namespace Fenra
{
class FenraHub;

// The title's view of the login flow: 23 notifications, in this order.
class LoginManagerListener
{
public:
    virtual void onAgeCheckRequired() {}
    virtual void onLegalDocumentsReady(const char* first, const char* second)
    {
        (void)first;
        (void)second;
    }
    virtual void onAccountDetailsRequired(void* parameters) { (void)parameters; }
    virtual void onAccountCheckError(uint32_t error) { (void)error; }
    virtual void onCreateAccountError(uint32_t error, void* fieldErrors)
    {
        (void)error;
        (void)fieldErrors;
    }
    virtual void onReservedNotification6() {}
    virtual void onCredentialsRequired() {}
    virtual void onAccountPending() {}
    virtual void onLoginError(uint32_t error) { (void)error; }
    virtual void onOptInsUpdated(uint32_t error) { (void)error; }
    virtual void onAccountDetailsUpdated(uint32_t error) { (void)error; }
    virtual void onPasswordReminderSent(uint32_t error) { (void)error; }
    virtual void onPersonaSelectionRequired(void* personas) { (void)personas; }
    virtual void onCreatePersonaError(uint32_t error, void* fieldErrors)
    {
        (void)error;
        (void)fieldErrors;
    }
    virtual void onLoginPersonaError(uint32_t error) { (void)error; }
    virtual void onDisablePersonaError(uint32_t error) { (void)error; }
    virtual void onReservedNotification17() {}
    virtual void onReservedNotification18() {}
    // The 19th: the result of the step that loads the user's profile.
    virtual void onReservedNotification19(uint32_t error) { (void)error; }
    // The 20th.
    virtual void onLoginActionFailed(uint32_t error) { (void)error; }
    virtual void onLoggedOut(uint32_t error) { (void)error; }
    virtual void onReservedNotification22() {}
    virtual void onReservedNotification23() {}
    virtual ~LoginManagerListener() = default;
};

// What a login session holds that the hub reports when the user logs in.
struct LoginSessionInfo
{
    const char* text = "";
    int32_t number = 0;
    uint32_t value = 0;
};

class LoginManager : public StateNotifier
{
public:
    LoginManager(FenraHub* hub, uint32_t userIndex) : m_hub(hub), m_userIndex(userIndex) {}

    void addLoginListener(LoginManagerListener* listener) { m_loginListeners.add(listener); }
    void removeLoginListener(LoginManagerListener* listener) { m_loginListeners.remove(listener); }
    // The login flow's way to its listeners.
    template <class Call> void notifyLoginListeners(Call&& call)
    {
        m_loginListeners.dispatch<LoginManagerListener>(static_cast<Call&&>(call));
    }

    const LoginSessionInfo& getSessionInfo() const { return m_sessionInfo; }
    // The login flow's record of the session it opened.
    void setSessionInfo(const LoginSessionInfo& session) { m_sessionInfo = session; }
    // The login flow's record of who logged in (the name must outlive the session).
    void setIdentity(uint64_t fenraId, const char* personaName)
    {
        m_fenraId = fenraId;
        m_personaName = personaName != nullptr ? personaName : "";
    }
    uint64_t getFenraId() const { return m_fenraId; }
    const char* getPersonaName() const { return m_personaName; }
    uint32_t getUserIndex() const { return m_userIndex; }
    FenraHub* getHub() const { return m_hub; }

private:
    LoginSessionInfo m_sessionInfo;
    uint64_t m_fenraId = 0;
    const char* m_personaName = "";
    FenraHub* m_hub;
    uint32_t m_userIndex;
    ListenerDispatcher m_loginListeners;
};

// A user's login manager in the default group; null when it cannot be allocated.
LoginManager* createLoginManager(FenraHub* hub, uint32_t userIndex);
} // namespace Fenra
