#pragma once
#include <cstdint>

#include "online/client/components/util_component.h"
#include "online/client/core/functor.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/login/legal_document_fetch.h"
#include "online/client/login/login_data.h"
#include "online/client/usermanager/user_manager.h"

// The login of one local user as a machine of eight states. The login manager passes the
// title's operations to the current state; what a state does not support is an invalid action,
// reported to the listeners on the scheduler's next run.
namespace Fenra
{
class LoginManager;
class LoginStateMachine;

enum LoginStateId : int32_t
{
    LOGIN_STATE_NONE = -1,
    IDLE = 0,
    ACCOUNT_LOGIN = 1,
    ACCOUNT_PENDING = 2,
    AGE_CHECK = 3,
    LEGAL_DOCUMENTS = 4,
    CREATE_ACCOUNT = 5,
    PERSONA_SELECT = 6,
    AUTHENTICATED = 7,
};
constexpr int32_t kLoginStateCount = 8;

// The login's part of the user's API login state; lower values are the connection's.
namespace ApiLoginState
{
constexpr int32_t CONNECTED = 9;
constexpr int32_t AUTHENTICATE_TRANSITION = 10;
constexpr int32_t AUTHENTICATED = 11;
} // namespace ApiLoginState

// Every login request waits this long for its answer.
constexpr uint32_t kLoginRequestTimeoutMs = 10000;
// The token type of every token the service hands out at login.
constexpr uint32_t kPcLoginToken = 2;

// A state also hears the user manager: the arrival of the session's user is one of the three
// things a login waits for.
class LoginState : public UserManagerListener
{
public:
    LoginState(LoginStateMachine* machine, LoginStateId id, LoginManager* manager);
    ~LoginState() override;
    LoginState(const LoginState&) = delete;
    LoginState& operator=(const LoginState&) = delete;

    virtual void onEnter() {}
    // Drops every scheduler job this state owns.
    virtual void onExit();
    virtual void setEntryArguments(int32_t arg0, int32_t arg1)
    {
        m_entryArgument0 = arg0;
        m_entryArgument1 = arg1;
    }

    virtual void startAccountLogin() { reportInvalidAction(); }
    virtual void startDeviceAccountLogin(uint8_t autoSelect, uint64_t deviceId);
    virtual void startSilentLogin(const LoginTokenRecord* token);
    virtual void loginWithCredentials(const char* email, const char* password, const char* extra, uint32_t option);
    virtual void selectPersona(const char* name);
    virtual void loginWithPersonaName(const char* personaName, const char* password);
    virtual void selectDeviceAccount(const char* email);
    virtual void loginAsGuest(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3);
    // Every state: its requests dropped, "logout" sent, the client metrics sent again later.
    virtual void logout();
    virtual void cancelLogin() { logout(); }
    virtual uint32_t requestPasswordReminder(const char* email, const Functor<uint32_t, uint32_t>& callback);
    virtual void reservedAction() { reportInvalidAction(); }
    virtual void refreshPrompt() { reportInvalidAction(); }
    virtual void cancel() {}
    virtual void startCreateAccount() { reportInvalidAction(); }
    virtual uint32_t updateOptIns(int8_t optIn1, int8_t optIn2, const Functor<uint32_t, uint32_t>& callback);
    virtual uint32_t updateAccountDetails(const char* email, const char* password, const char* text3,
                                          const Functor<uint32_t, uint32_t>& callback);
    virtual void checkAge(const char* country, int32_t date1, int32_t date2, int32_t date3);
    virtual uint32_t getAccount(const Functor<uint32_t, uint32_t, bool, bool>& callback);
    virtual void acceptLegalDocuments() { reportInvalidAction(); }
    virtual void declineLegalDocuments() { reportInvalidAction(); }
    virtual void createAccountWithParameters(const Authentication::CreateAccountParameters& parameters);
    virtual void updateParentalEmail(const char* email);
    virtual void createPersona(const char* name);
    virtual void logoutPersona() { reportInvalidAction(); }
    virtual void disablePersona(const char* name);
    virtual uint32_t setUserOptions(const Util::UserOptions& options, const Functor<uint32_t, uint32_t>& callback);
    // The login data and session back to a fresh login; the completion starts over.
    virtual void reset();

    // A deferred onLoginActionFailed for an operation this state does not support.
    void reportInvalidAction();
    // The user manager's word that a user's session data arrived.
    void onExtendedDataUpdated(uint64_t fenraId) override;
    // The API login state says the user's connection is up (9 or above).
    bool isConnected() const;
    LoginData* getLoginData();

    LoginStateId getId() const { return m_id; }
    int32_t getEntryArgument0() const { return m_entryArgument0; }
    int32_t getEntryArgument1() const { return m_entryArgument1; }

protected:
    void onLogoutReply(uint32_t error, uint32_t jobId);
    // Util "postAuth" through the first user's proxy; its answer fills the manager's records.
    void sendPostAuth();
    void onPostAuthReply(Util::PostAuthResponse* response, uint32_t error, uint32_t jobId);
    void sendDeviceLoginGuest();
    void onConsoleLoginReply(Authentication::ConsoleLoginResponse* response,
                             Authentication::ConsoleCreateAccountRequest* errorResponse, uint32_t error,
                             uint32_t jobId);
    void sendExpressLogin(const char* email, const char* password, const char* personaName);
    // The answer of "silentLogin" and "expressLogin".
    void onFullLoginReply(Authentication::FullLoginResponse* response, uint32_t error, uint32_t jobId);
    // With both document texts the documents come first (then `next`), else the login completes.
    void documentsOrCompletion(const char* path, const char* secondPath, const char* host, int32_t next);
    // AUTHENTICATED once the session's user and the "postAuth" answer are both in, else the login
    // answer is noted as the first of the three.
    void completeLogin();
    // The last of the three is in: AUTHENTICATED, and the connection may report the addresses.
    void finishLogin();
    void setAddressReady();
    // The shared requests of several states.
    uint32_t sendPasswordReminder(const char* email, const Functor<uint32_t, uint32_t>& callback);
    void onPasswordForgotReply(uint32_t error, uint32_t jobId, FunctorBase callback);
    uint32_t sendUpdateOptIns(int8_t optIn1, int8_t optIn2, const Functor<uint32_t, uint32_t>& callback);
    void onUpdateOptInsReply(Authentication::UpdateAccountResponse* response, uint32_t error, uint32_t jobId,
                             uint8_t optIn1, uint8_t optIn2, FunctorBase callback);
    // The API login state goes to 10 before a login-type request leaves.
    void beginLoginRequest();
    // Whether the API login state is still 10, the guard of the login answers.
    bool isAuthenticating() const;
    // The request job becomes the callback owner's too, so it goes when that owner's jobs do.
    void associateWithCaller(uint32_t jobId, const FunctorBase& callback);
    FenraJobScheduler* scheduler() const;

    LoginStateMachine* m_machine;
    LoginStateId m_id;
    int32_t m_entryArgument0 = -1;
    int32_t m_entryArgument1 = -1;
    LoginManager* m_manager;
    LoginContext* m_context;
};

class LoginStateIdle final : public LoginState
{
public:
    LoginStateIdle(LoginStateMachine* machine, LoginManager* manager) : LoginState(machine, IDLE, manager) {}
    void startAccountLogin() override;
    void startDeviceAccountLogin(uint8_t autoSelect, uint64_t deviceId) override;
    void startSilentLogin(const LoginTokenRecord* token) override;

private:
    void onListDeviceAccountsReply(Authentication::ListDeviceAccountsResponse* response, uint32_t error,
                                   uint32_t jobId);
};
class LoginStateAccountLogin final : public LoginState
{
public:
    LoginStateAccountLogin(LoginStateMachine* machine, LoginManager* manager)
        : LoginState(machine, ACCOUNT_LOGIN, manager)
    {
    }
    void onEnter() override;
    void refreshPrompt() override;
    void startCreateAccount() override;
    void loginWithCredentials(const char* email, const char* password, const char* extra, uint32_t option) override;
    void selectDeviceAccount(const char* email) override;
    void loginWithPersonaName(const char* personaName, const char* password) override;
    void loginAsGuest(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3) override;
    uint32_t requestPasswordReminder(const char* email, const Functor<uint32_t, uint32_t>& callback) override;

private:
    void sendLogin(Authentication::LoginRequest& request);
    void onLoginReply(Authentication::LoginResponse* response, Authentication::CreateAccountResponse* errorResponse,
                      uint32_t error, uint32_t jobId);
};
class LoginStateAccountPending final : public LoginState
{
public:
    LoginStateAccountPending(LoginStateMachine* machine, LoginManager* manager)
        : LoginState(machine, ACCOUNT_PENDING, manager)
    {
    }
    void onEnter() override;
    void refreshPrompt() override;
    void cancel() override;
    void updateParentalEmail(const char* email) override;

private:
    void onParentalEmailReply(uint32_t error, uint32_t jobId);
};
class LoginStateAgeCheck final : public LoginState
{
public:
    LoginStateAgeCheck(LoginStateMachine* machine, LoginManager* manager) : LoginState(machine, AGE_CHECK, manager)
    {
    }
    void onEnter() override;
    void refreshPrompt() override;
    void cancel() override;
    void startCreateAccount() override {}
    void checkAge(const char* country, int32_t date1, int32_t date2, int32_t date3) override;

private:
    void onCheckAgeReply(Authentication::CheckAgeReqResponse* response,
                         Authentication::FieldValidateErrorList* errors, uint32_t error, uint32_t jobId);
};
// Fetches the legal documents the service names (asking it where they are when nothing is
// known), shows them and waits for the title to accept or decline them.
class LoginStateLegalDocuments final : public LoginState, public Idler
{
public:
    LoginStateLegalDocuments(LoginStateMachine* machine, LoginManager* manager)
        : LoginState(machine, LEGAL_DOCUMENTS, manager)
    {
    }
    ~LoginStateLegalDocuments() override;
    void onEnter() override;
    // A fetch still running ends with the state.
    void onExit() override;
    void refreshPrompt() override;
    void cancel() override;
    void acceptLegalDocuments() override;
    void declineLegalDocuments() override;
    void idle(uint32_t now, uint32_t elapsed) override;

    bool isFetching() const { return m_fetch.isRunning(); }
    bool isFetchingSecondDocument() const { return m_secondDocument; }

private:
    void fetch(const char* path);
    void fetchFailed();
    void stopFetch();
    void leaveForNextState();
    void deliverDocuments();
    void onTosInfoReply(Authentication::GetTosInfoResponse* response, uint32_t error, uint32_t jobId);
    void onAcceptReply(uint32_t error, uint32_t jobId);

    LegalDocumentFetch m_fetch;
    bool m_secondDocument = false;
    bool m_listening = false;
};
class LoginStateCreateAccount final : public LoginState
{
public:
    LoginStateCreateAccount(LoginStateMachine* machine, LoginManager* manager)
        : LoginState(machine, CREATE_ACCOUNT, manager)
    {
    }
    void onEnter() override;
    void refreshPrompt() override;
    void cancel() override;
    void createAccountWithParameters(const Authentication::CreateAccountParameters& parameters) override;

private:
    void deliverDetailsPrompt();
    void onCreateAccountReply(Authentication::CreateAccountResponse* response,
                              Authentication::FieldValidateErrorList* errors, uint32_t error, uint32_t jobId);
    // The new account's reply carries no token for a later silent login: one login by its
    // address and password fetches it before the personas are chosen.
    void requestSignInToken(LoginData* data);
    void onSignInTokenReply(Authentication::LoginResponse* response, Authentication::CreateAccountResponse* errors,
                            uint32_t error, uint32_t jobId);
};
class LoginStatePersonaSelect final : public LoginState
{
public:
    LoginStatePersonaSelect(LoginStateMachine* machine, LoginManager* manager)
        : LoginState(machine, PERSONA_SELECT, manager)
    {
    }
    void onEnter() override;
    void refreshPrompt() override;
    void cancel() override;
    void selectPersona(const char* name) override;
    void createPersona(const char* name) override;
    void disablePersona(const char* name) override;
    void loginAsGuest(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3) override;
    uint32_t updateOptIns(int8_t optIn1, int8_t optIn2, const Functor<uint32_t, uint32_t>& callback) override;

private:
    void onLoginPersonaReply(Authentication::SessionInfo* response, uint32_t error, uint32_t jobId);
    void onCreatePersonaReply(Authentication::PersonaDetails* response,
                              Authentication::FieldValidateErrorList* errorResponse, uint32_t error, uint32_t jobId);
    void onDisablePersonaReply(uint32_t error, uint32_t jobId, uintptr_t persona);
};
class LoginStateAuthenticated final : public LoginState
{
public:
    LoginStateAuthenticated(LoginStateMachine* machine, LoginManager* manager)
        : LoginState(machine, AUTHENTICATED, manager)
    {
    }
    void onEnter() override;
    uint32_t requestPasswordReminder(const char* email, const Functor<uint32_t, uint32_t>& callback) override;
    uint32_t updateOptIns(int8_t optIn1, int8_t optIn2, const Functor<uint32_t, uint32_t>& callback) override;
    uint32_t updateAccountDetails(const char* email, const char* password, const char* text3,
                                  const Functor<uint32_t, uint32_t>& callback) override;
    uint32_t getAccount(const Functor<uint32_t, uint32_t, bool, bool>& callback) override;
    void updateParentalEmail(const char* email) override;
    void logoutPersona() override;
    uint32_t setUserOptions(const Util::UserOptions& options, const Functor<uint32_t, uint32_t>& callback) override;

private:
    void onUpdateAccountDetailsReply(Authentication::UpdateAccountResponse* response, uint32_t error,
                                     uint32_t jobId, FunctorBase callback);
    void onGetAccountReply(Authentication::AccountInfo* response, uint32_t error, uint32_t jobId, uintptr_t entry);
    void onUpdateParentalEmailReply(uint32_t error, uint32_t jobId);
    void onLogoutPersonaReply(uint32_t error, uint32_t jobId);
    void onListPersonasReply(Authentication::ListPersonasResponse* response, uint32_t error, uint32_t jobId);
    void onSetUserOptionsReply(uint32_t error, uint32_t jobId, uintptr_t value, uintptr_t callbackObject,
                               uintptr_t callbackFunction, uintptr_t callbackCall, uintptr_t, uintptr_t, uintptr_t);
};

class LoginStateMachine
{
public:
    // Builds the eight states and enters IDLE with (-1, -1).
    explicit LoginStateMachine(LoginManager* manager);
    ~LoginStateMachine();
    LoginStateMachine(const LoginStateMachine&) = delete;
    LoginStateMachine& operator=(const LoginStateMachine&) = delete;

    // The current state's exit, then the new state's entry arguments and entry; an id outside
    // the table changes nothing.
    void changeState(int32_t stateId, int32_t arg0, int32_t arg1);
    LoginState* getCurrentState() const { return m_current; }
    int32_t getCurrentStateId() const { return m_current != nullptr ? m_current->getId() : LOGIN_STATE_NONE; }
    int32_t getPreviousStateId() const { return m_previousId; }
    LoginState* getState(int32_t stateId) const;

private:
    LoginStateIdle m_idle;
    LoginStateAccountLogin m_accountLogin;
    LoginStateAccountPending m_accountPending;
    LoginStateAgeCheck m_ageCheck;
    LoginStateLegalDocuments m_legalDocuments;
    LoginStateCreateAccount m_createAccount;
    LoginStatePersonaSelect m_personaSelect;
    LoginStateAuthenticated m_authenticated;
    LoginState* m_current = nullptr;
    int32_t m_previousId = LOGIN_STATE_NONE;
};
} // namespace Fenra
