#pragma once
#include <cstdint>

#include "online/client/core/listener_dispatcher.h"
#include "online/client/core/state_notifier.h"
#include "online/client/login/login_state.h"

// The title's handle on the login of one local user: its API login state, its login listeners,
// the login data and context, and the state machine that every login operation is passed to.
namespace Fenra
{
class FenraHub;

// The title's view of the login flow: 21 notifications, in this order, the destructor last.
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
    virtual ~LoginManagerListener() = default;
};

// The title's login listeners: a listener is listed once, a removed one leaves an empty slot
// and one added while the list is being called first hears the next call. Deferred calls run
// on the hub scheduler's next pass, owned by the login manager.
class LoginListenerDispatcher : public ListenerDispatcher
{
public:
    void add(LoginManagerListener* listener) { ListenerDispatcher::add(listener); }
    void remove(LoginManagerListener* listener) { ListenerDispatcher::remove(listener); }
    template <class Call> void dispatch(Call&& call)
    {
        ListenerDispatcher::dispatch<LoginManagerListener>(static_cast<Call&&>(call));
    }
};

// The three facts a login waits for before it counts as complete, in any order.
struct LoginCompletion
{
    bool loginReplyDone = false;
    bool userKnown = false;
    bool postAuthDone = false;
};

class LoginManager : public StateNotifier, public StateListener
{
public:
    LoginManager(FenraHub* hub, uint32_t userIndex, MemoryGroup group = kDefaultMemoryGroup);
    ~LoginManager() override;

    void addLoginListener(LoginManagerListener* listener) { m_loginListeners.add(listener); }
    void removeLoginListener(LoginManagerListener* listener) { m_loginListeners.remove(listener); }
    LoginListenerDispatcher& getLoginListeners() { return m_loginListeners; }
    // The login flow's way to its listeners.
    template <class Call> void notifyLoginListeners(Call&& call) { m_loginListeners.dispatch(static_cast<Call&&>(call)); }
    // One listener operation with one error, on the scheduler's next run; dropped without a hub.
    void dispatchLater(void (LoginManagerListener::*operation)(uint32_t), uint32_t error);
    // One listener operation without arguments, on the scheduler's next run.
    void dispatchLater(void (LoginManagerListener::*operation)());
    // The prompts that hand the title the manager's own records. What they hand over is read when
    // the call runs, so a record freed meanwhile (a logout, destroyLoginData) gives null.
    void dispatchPersonaSelectionLater();
    void dispatchLegalDocumentsLater();
    void dispatchAccountDetailsLater();

    // The hub's word that this user's connection state changed: the API login state follows it,
    // and a fall from connected to below drops the login back to IDLE without a word to the
    // title.
    void onStateChanged(StateNotifier* notifier, uint32_t userIndex, int32_t oldState, int32_t newState,
                        uint32_t error) override;

    // The title's login operations, each passed to the current login state. Without a state
    // machine every one is an invalid action.
    void startAccountLogin();
    void startDeviceAccountLogin(uint8_t autoSelect, uint64_t deviceId);
    void startSilentLogin(const LoginTokenRecord* token);
    void loginWithCredentials(const char* email, const char* password, const char* extra, uint32_t option);
    void selectPersona(const char* name);
    void loginWithPersonaName(const char* personaName, const char* password);
    void selectDeviceAccount(const char* email);
    void loginAsGuest(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3);
    void logout();
    void cancelLogin();
    uint32_t requestPasswordReminder(const char* email, const Functor<uint32_t, uint32_t>& callback);
    void refreshPrompt();
    void cancel();
    void startCreateAccount();
    void checkAge(const char* country, int32_t date1, int32_t date2, int32_t date3);
    uint32_t getAccount(const Functor<uint32_t, uint32_t, bool, bool>& callback);
    void acceptLegalDocuments();
    void declineLegalDocuments();
    void createAccountWithParameters(const Authentication::CreateAccountParameters& parameters);
    void updateParentalEmail(const char* email);
    void createPersona(const char* name);
    void logoutPersona();
    void disablePersona(const char* name);
    uint32_t updateOptIns(int8_t optIn1, int8_t optIn2, const Functor<uint32_t, uint32_t>& callback);
    uint32_t updateAccountDetails(const char* email, const char* password, const char* text3,
                                  const Functor<uint32_t, uint32_t>& callback);
    uint32_t setUserOptions(const Util::UserOptions& options, const Functor<uint32_t, uint32_t>& callback);

    // The stored token text, or null while it is empty.
    const char* getLoginToken() const;
    void setSettingA(bool value);
    void setSettingB(bool value);
    bool getSettingA() const { return m_settingA; }
    bool getSettingB() const { return m_settingB; }
    uint32_t getTitleValue() const { return m_context.titleValue; }
    // Refused with SDK_ERR_INVALID_STATE once a login is under way (API state 10 or above).
    uint32_t setTitleValue(uint32_t value);
    void setApiLoginState(int32_t state, uint32_t reason) { changeState(state, m_context.userIndex, reason); }

    // Made on first use with the current settings A and B.
    LoginData* getLoginData();
    LoginData* peekLoginData() const { return m_loginData; }
    void destroyLoginData();
    LoginContext* getContext() { return &m_context; }
    LoginStateMachine* getStateMachine() const { return m_machine; }

    uint64_t getUserId() const { return uint64_t(m_context.sessionInfo.getUserId()); }
    uint64_t getAccountId() const { return uint64_t(m_context.sessionInfo.getAccountId()); }
    uint64_t getPersonaId() const { return uint64_t(m_context.sessionInfo.getPersonaDetails().getPersonaId()); }
    const char* getEmail() const { return m_context.sessionInfo.getEmail().c_str(); }
    const char* getSessionKey() const { return m_context.sessionInfo.getText().c_str(); }
    const char* getPersonaName() const { return m_context.sessionInfo.getPersonaDetails().getDisplayName().c_str(); }
    uint64_t getFenraId() const { return getUserId(); }
    // Null without login data.
    const char* getLoginDataText() const { return m_loginData != nullptr ? m_loginData->reservedText : nullptr; }
    const char* getSecondDocumentText() const
    {
        return m_loginData != nullptr ? m_loginData->secondDocument : nullptr;
    }
    uint32_t getLastLoginError() const { return m_loginData != nullptr ? m_loginData->lastError : 0; }

    uint64_t getConsoleAccountId() const
    {
        return m_loginData != nullptr ? uint64_t(m_loginData->accountCreationRequest.getAccountId()) : 0;
    }
    uint32_t getConsoleSessionValue() const { return m_context.consoleSessionValue; }
    bool isConsoleSession() const { return m_context.consoleSessionFlag != 0; }
    bool getLoginReplyFlag() const { return m_loginData != nullptr && m_loginData->loginReplyFlag != 0; }
    bool getAgeCheckResult() const { return m_loginData != nullptr && m_loginData->ageResult != 0; }
    uint32_t getPersonaValue() const { return m_context.sessionInfo.getPersonaDetails().getNumber(); }
    uint64_t getSessionInfoValue() const { return uint64_t(m_context.sessionInfo.getNumber()); }
    bool getSessionFlag() const { return m_context.sessionInfo.getFlag(); }
    bool isSecondOptInAllowed() const { return m_loginData != nullptr && m_loginData->secondOptInAllowed != 0; }
    bool isSecondOptInForbidden() const { return !isSecondOptInAllowed(); }
    bool getAgeCheckFlag() const { return m_loginData != nullptr && m_loginData->ageFlag != 0; }
    void getOptIns(uint8_t* optIn1, uint8_t* optIn2) const;
    const Util::PssConfig& getPssConfig() const { return m_pssConfig; }
    const Util::GetTelemetryServerResponse& getTelemetryServer() const { return m_telemetryServer; }
    const Util::GetTickerServerResponse& getTickerServer() const { return m_tickerServer; }
    const Util::UserOptions& getUserOptions() const { return m_userOptions; }
    // Made with the login data when it is missing.
    UserDetailsVector* getUserDetailsList();
    // The four records of a "postAuth" answer, copied in.
    void storePostAuth(const Util::PostAuthResponse& response);
    void storeUserOptions(const Util::UserOptions& options);
    LoginCompletion& getCompletion() { return m_completion; }

    // The session the login opened, as the service described it.
    const Authentication::SessionInfo& getSessionInfo() const { return m_context.sessionInfo; }
    uint32_t getUserIndex() const { return m_context.userIndex; }
    FenraHub* getHub() const { return m_context.hub; }

private:
    LoginState* currentState() const;
    void dispatchError(void (LoginManagerListener::*operation)(uint32_t), uint32_t error);
    void dispatchPrompt(void (LoginManagerListener::*operation)());
    void dispatchRecordPrompt(uint32_t which);

    LoginData* m_loginData = nullptr;
    LoginContext m_context;
    LoginListenerDispatcher m_loginListeners;
    Util::PssConfig m_pssConfig;
    Util::GetTelemetryServerResponse m_telemetryServer;
    Util::GetTickerServerResponse m_tickerServer;
    Util::UserOptions m_userOptions;
    LoginStateMachine* m_machine = nullptr;
    LoginCompletion m_completion;
    bool m_settingA = true;
    bool m_settingB = false;
};

// A user's login manager in the default group; null when it cannot be allocated.
LoginManager* createLoginManager(FenraHub* hub, uint32_t userIndex);
} // namespace Fenra
