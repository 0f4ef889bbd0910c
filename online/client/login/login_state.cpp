#include "online/client/login/login_state.h"

#include <cstring>

#include "online/client/components/authentication_component.h"
#include "online/client/components/util_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/login_manager.h"
#include "platform/secret_wipe.h"

namespace Fenra
{
namespace
{
constexpr uint32_t kAuthErrNoAccount = 0x00110001u;
constexpr uint32_t kAuthErrPersonaNotFound = 0x00120001u;
constexpr uint32_t kAuthErrPending = 0x002A0001u;
constexpr uint32_t kAuthErrInvalidMaster = 0x00280001u;
constexpr uint32_t kAuthErrDeactivated = 0x00290001u;

// A callback carried by value through a request job's bound values.
static_assert(sizeof(FunctorBase) == 3 * sizeof(uintptr_t), "a functor is three words");
struct FunctorWords
{
    uintptr_t words[3];
};
FunctorWords WordsOfFunctor(const FunctorBase& functor)
{
    FunctorWords words;
    std::memcpy(words.words, &functor, sizeof words.words);
    return words;
}
// A reply without its answer object is as good as a failed send.
uint32_t FailureOf(uint32_t error)
{
    return error != 0 ? error : SDK_ERR_RPC_SEND_FAILED;
}

FunctorBase FunctorOfWords(uintptr_t object, uintptr_t function, uintptr_t call)
{
    FunctorBase functor;
    const uintptr_t words[3] = {object, function, call};
    std::memcpy(&functor, words, sizeof words);
    return functor;
}
} // namespace

LoginState::LoginState(LoginStateMachine* machine, LoginStateId id, LoginManager* manager)
    : m_machine(machine), m_id(id), m_manager(manager), m_context(manager->getContext())
{
    if (m_context->hub != nullptr)
        if (UserManager* users = m_context->hub->getUserManager())
            users->addListener(this);
}

LoginState::~LoginState()
{
    if (FenraHub* hub = m_context->hub)
    {
        if (UserManager* users = hub->getUserManager())
            users->removeListener(this);
        hub->getScheduler().removeJobsForProvider(this);
    }
}

FenraJobScheduler* LoginState::scheduler() const
{
    return m_context->hub != nullptr ? &m_context->hub->getScheduler() : nullptr;
}

void LoginState::beginLoginRequest()
{
    m_manager->setApiLoginState(ApiLoginState::AUTHENTICATE_TRANSITION, 0);
}

bool LoginState::isAuthenticating() const
{
    return m_manager->getState() == ApiLoginState::AUTHENTICATE_TRANSITION;
}

void LoginState::associateWithCaller(uint32_t jobId, const FunctorBase& callback)
{
    if (jobId == 0 || callback.isEmpty())
        return;
    if (FenraJobScheduler* jobs = scheduler())
        jobs->setJobProvider(jobId, callback);
}

void LoginState::onExit()
{
    if (FenraHub* hub = m_context->hub)
        hub->getScheduler().removeJobsForProvider(this);
}

void LoginState::reportInvalidAction()
{
    m_manager->dispatchLater(&LoginManagerListener::onLoginActionFailed, SDK_ERR_INVALID_LOGIN_ACTION);
}

bool LoginState::isConnected() const
{
    return m_manager->getState() >= ApiLoginState::CONNECTED;
}

LoginData* LoginState::getLoginData()
{
    return m_manager->getLoginData();
}

void LoginState::startDeviceAccountLogin(uint8_t, uint64_t)
{
    reportInvalidAction();
}
void LoginState::startSilentLogin(const LoginTokenRecord*)
{
    reportInvalidAction();
}
void LoginState::loginWithCredentials(const char*, const char*, const char*, uint32_t)
{
    reportInvalidAction();
}
void LoginState::selectPersona(const char*)
{
    reportInvalidAction();
}
void LoginState::loginWithPersonaName(const char*, const char*)
{
    reportInvalidAction();
}
void LoginState::selectDeviceAccount(const char*)
{
    reportInvalidAction();
}
void LoginState::loginAsGuest(uint32_t, uint32_t, uint32_t, uint32_t)
{
    reportInvalidAction();
}
uint32_t LoginState::requestPasswordReminder(const char*, const Functor<uint32_t, uint32_t>&)
{
    reportInvalidAction();
    return 0;
}
uint32_t LoginState::updateOptIns(int8_t, int8_t, const Functor<uint32_t, uint32_t>&)
{
    reportInvalidAction();
    return 0;
}
uint32_t LoginState::updateAccountDetails(const char*, const char*, const char*, const Functor<uint32_t, uint32_t>&)
{
    reportInvalidAction();
    return 0;
}
void LoginState::checkAge(const char*, int32_t, int32_t, int32_t)
{
    reportInvalidAction();
}
uint32_t LoginState::getAccount(const Functor<uint32_t, uint32_t, bool, bool>&)
{
    reportInvalidAction();
    return 0;
}
void LoginState::createAccountWithParameters(const Authentication::CreateAccountParameters&)
{
    reportInvalidAction();
}
void LoginState::updateParentalEmail(const char*)
{
    reportInvalidAction();
}
void LoginState::createPersona(const char*)
{
    reportInvalidAction();
}
void LoginState::disablePersona(const char*)
{
    reportInvalidAction();
}
uint32_t LoginState::setUserOptions(const Util::UserOptions&, const Functor<uint32_t, uint32_t>&)
{
    reportInvalidAction();
    return 0;
}

void LoginState::reset()
{
    if (LoginData* data = m_manager->peekLoginData())
        data->reset();
    Authentication::SessionInfo fresh(m_context->sessionInfo.getMemoryGroup());
    Tdf::copyInto(m_context->sessionInfo, fresh);
    m_context->consoleSessionFlag = 0;
    // All three: a login answer left over from an abandoned login must not count for the next.
    m_manager->getCompletion() = LoginCompletion{};
}

void LoginState::logout()
{
    if (FenraHub* hub = m_context->hub)
        hub->getScheduler().removeJobsForProvider(this);
    if (m_manager->getState() > ApiLoginState::AUTHENTICATE_TRANSITION)
        m_manager->setApiLoginState(ApiLoginState::AUTHENTICATE_TRANSITION, 0);
    if (m_context->authentication != nullptr)
        m_context->authentication->logout(
            nullptr, Authentication::LogoutJob::Callback::bind<&LoginState::onLogoutReply>(this), 0,
            kLoginRequestTimeoutMs);
    if (m_context->hub != nullptr)
        if (ConnectionApi* connection = m_context->hub->getConnectionApi())
            connection->resetClientMetrics();
}

void LoginState::onLogoutReply(uint32_t error, uint32_t)
{
    LoginManager* manager = m_manager;
    reset();
    m_machine->changeState(IDLE, -1, -1);
    if (manager->getState() > ApiLoginState::CONNECTED)
        manager->setApiLoginState(ApiLoginState::CONNECTED, error);
    manager->dispatchLater(&LoginManagerListener::onLoggedOut, error);
}

void LoginState::sendPostAuth()
{
    if (m_context->util == nullptr)
        return;
    m_context->util->postAuth(nullptr, Util::PostAuthJob::Callback::bind<&LoginState::onPostAuthReply>(this), 0,
                              kLoginRequestTimeoutMs);
}

void LoginState::onPostAuthReply(Util::PostAuthResponse* response, uint32_t error, uint32_t)
{
    if (error != 0 || response == nullptr)
    {
        const uint32_t reported = FailureOf(error);
        m_manager->notifyLoginListeners([reported](LoginManagerListener* l) { l->onLoginError(reported); });
        return;
    }
    m_manager->storePostAuth(*response);
    LoginCompletion& completion = m_manager->getCompletion();
    completion.postAuthDone = true;
    if (completion.loginReplyDone && completion.userKnown)
        finishLogin();
}

void LoginState::setAddressReady()
{
    if (ConnectionApi* connection = m_context->hub != nullptr ? m_context->hub->getConnectionApi() : nullptr)
        connection->setAddressReady();
}

void LoginState::finishLogin()
{
    m_manager->getCompletion().loginReplyDone = false;
    m_machine->changeState(AUTHENTICATED, -1, -1);
    setAddressReady();
}

void LoginState::onExtendedDataUpdated(uint64_t fenraId)
{
    if (fenraId != uint64_t(m_context->sessionInfo.getUserId()))
        return;
    LoginCompletion& completion = m_manager->getCompletion();
    completion.userKnown = true;
    if (completion.loginReplyDone && completion.postAuthDone)
        finishLogin();
}

void LoginState::completeLogin()
{
    LoginCompletion& completion = m_manager->getCompletion();
    // The session's user may have been reported before this answer named it.
    if (!completion.userKnown && m_context->hub != nullptr)
        if (UserManager* users = m_context->hub->getUserManager())
            if (const User* user = users->lookupUserById(uint64_t(m_context->sessionInfo.getUserId()));
                user != nullptr && user->hasSessionFlag(0))
                completion.userKnown = true;
    if (completion.userKnown && completion.postAuthDone)
        finishLogin();
    else
        completion.loginReplyDone = true;
}

void LoginState::documentsOrCompletion(const char* path, const char* secondPath, const char* host, int32_t next)
{
    if (path[0] != '\0' && host[0] != '\0')
    {
        if (LoginData* data = getLoginData())
        {
            copyBoundedText(data->documentPath, sizeof data->documentPath, path);
            copyBoundedText(data->secondDocumentPath, sizeof data->secondDocumentPath, secondPath);
            copyBoundedText(data->documentHost, sizeof data->documentHost, host);
        }
        m_machine->changeState(LEGAL_DOCUMENTS, next, -1);
        setAddressReady();
        return;
    }
    completeLogin();
}

void LoginState::sendDeviceLoginGuest()
{
    LoginData* data = getLoginData();
    if (data != nullptr)
        data->guest = 1;
    Authentication::DeviceLoginGuestRequest request(kTemporaryMemoryGroup);
    request.setDeviceId(data != nullptr ? data->deviceId : 0);
    beginLoginRequest();
    if (m_context->authentication != nullptr)
        m_context->authentication->deviceLoginGuest(
            nullptr, &request,
            Authentication::DeviceLoginGuestJob::Callback::bind<&LoginState::onConsoleLoginReply>(this), 0,
            kLoginRequestTimeoutMs);
}

void LoginState::onConsoleLoginReply(Authentication::ConsoleLoginResponse* response,
                                     Authentication::ConsoleCreateAccountRequest*, uint32_t error, uint32_t)
{
    if (!isAuthenticating())
        return;
    LoginData* data = getLoginData();
    if (data != nullptr)
        data->lastError = error;
    if (error == 0 && response != nullptr)
    {
        Tdf::copyInto(m_context->sessionInfo, response->getSessionInfo());
        if (data != nullptr)
        {
            data->loginReplyFlag = response->getFlag1() ? 1 : 0;
            data->secondOptInAllowed = response->getFlag() ? 1 : 0;
        }
        sendPostAuth();
        documentsOrCompletion(response->getTosText3().c_str(), response->getTosText1().c_str(),
                              response->getTosText2().c_str(), AUTHENTICATED);
        return;
    }
    if (error == kAuthErrPersonaNotFound || error == kAuthErrInvalidMaster || error == kAuthErrDeactivated)
    {
        if (data == nullptr || data->country[0] == '\0')
            m_machine->changeState(AGE_CHECK, -1, -1);
        else
            m_machine->changeState(LEGAL_DOCUMENTS, CREATE_ACCOUNT, -1);
        return;
    }
    m_manager->dispatchLater(&LoginManagerListener::onLoginError, FailureOf(error));
}

void LoginState::sendExpressLogin(const char* email, const char* password, const char* personaName)
{
    Authentication::ExpressLoginRequest request(kTemporaryMemoryGroup);
    request.setEmail(email != nullptr ? email : "");
    request.setPassword(password != nullptr ? password : "");
    request.setPersonaName(personaName != nullptr ? personaName : "");
    beginLoginRequest();
    if (m_context->authentication != nullptr)
        m_context->authentication->expressLogin(
            nullptr, &request, Authentication::FullLoginJob::Callback::bind<&LoginState::onFullLoginReply>(this), 0,
            kLoginRequestTimeoutMs);
    // The password was wanted for this request only.
    if (LoginData* data = m_manager->peekLoginData())
        data->wipePassword();
}

void LoginState::onFullLoginReply(Authentication::FullLoginResponse* response, uint32_t error, uint32_t)
{
    if (!isAuthenticating())
        return;
    LoginData* data = getLoginData();
    if (data != nullptr)
        data->lastError = error;
    if (error != 0 || response == nullptr)
    {
        const uint32_t reported = FailureOf(error);
        m_manager->notifyLoginListeners([reported](LoginManagerListener* l) { l->onLoginError(reported); });
        return;
    }
    const Authentication::SessionInfo& session = response->getSessionInfo();
    m_context->setLoginToken(response->getToken().c_str(), uint64_t(session.getPersonaDetails().getPersonaId()),
                             kPcLoginToken);
    if (data != nullptr)
    {
        data->loginReplyFlag = response->getFlag1() ? 1 : 0;
        data->secondOptInAllowed = response->getFlag() ? 1 : 0;
    }
    sendPostAuth();
    Tdf::copyInto(m_context->sessionInfo, session);
    documentsOrCompletion(response->getTosText3().c_str(), response->getTosText1().c_str(),
                          response->getTosText2().c_str(), AUTHENTICATED);
}

uint32_t LoginState::sendPasswordReminder(const char* email, const Functor<uint32_t, uint32_t>& callback)
{
    if (m_context->authentication == nullptr)
        return 0;
    Authentication::PasswordForgotRequest request(kTemporaryMemoryGroup);
    request.setEmail(email != nullptr ? email : "");
    const uint32_t jobId = m_context->authentication->passwordForgot(
        nullptr, &request, Authentication::PasswordForgotJob::Callback::bind<&LoginState::onPasswordForgotReply>(this),
        callback, 0, kLoginRequestTimeoutMs);
    associateWithCaller(jobId, callback);
    return jobId;
}

void LoginState::onPasswordForgotReply(uint32_t error, uint32_t jobId, FunctorBase callback)
{
    m_manager->notifyLoginListeners([error](LoginManagerListener* l) { l->onPasswordReminderSent(error); });
    Functor<uint32_t, uint32_t>::from(callback)(error, jobId);
}

uint32_t LoginState::sendUpdateOptIns(int8_t optIn1, int8_t optIn2, const Functor<uint32_t, uint32_t>& callback)
{
    if (m_context->authentication == nullptr)
        return 0;
    Authentication::UpdateAccountRequest request(kTemporaryMemoryGroup);
    request.setAccountId(int64_t(m_context->accountId));
    request.setOption1(optIn1);
    request.setOption2(optIn2);
    const uint32_t jobId = m_context->authentication->updateAccount(
        nullptr, &request, Authentication::UpdateAccountJob::Callback::bind<&LoginState::onUpdateOptInsReply>(this),
        uint8_t(optIn1), uint8_t(optIn2), callback, 0, kLoginRequestTimeoutMs);
    associateWithCaller(jobId, callback);
    return jobId;
}

void LoginState::onUpdateOptInsReply(Authentication::UpdateAccountResponse*, uint32_t error, uint32_t jobId,
                                     uint8_t optIn1, uint8_t optIn2, FunctorBase callback)
{
    m_manager->notifyLoginListeners([error](LoginManagerListener* l) { l->onOptInsUpdated(error); });
    if (error == 0)
        if (LoginData* data = getLoginData())
        {
            data->optIn1 = optIn1;
            data->optIn2 = optIn2;
        }
    Functor<uint32_t, uint32_t>::from(callback)(error, jobId);
}

void LoginStateIdle::startAccountLogin()
{
    LoginData* data = getLoginData();
    if (data != nullptr)
        copyBoundedText(data->platform, sizeof data->platform, "pc");
    if (!isConnected())
    {
        m_manager->dispatchLater(&LoginManagerListener::onLoginActionFailed, SDK_ERR_NOT_CONNECTED);
        return;
    }
    if (data != nullptr)
        data->loginType = 1;
    m_machine->changeState(ACCOUNT_LOGIN, -1, -1);
}

void LoginStateIdle::startDeviceAccountLogin(uint8_t autoSelect, uint64_t deviceId)
{
    LoginData* data = getLoginData();
    if (data != nullptr)
    {
        copyBoundedText(data->platform, sizeof data->platform, "pc");
        data->deviceId = deviceId;
    }
    if (!isConnected())
    {
        m_manager->dispatchLater(&LoginManagerListener::onLoginActionFailed, SDK_ERR_NOT_CONNECTED);
        return;
    }
    if (data != nullptr)
    {
        data->loginType = 3;
        data->autoSelect = autoSelect;
    }
    if (m_context->authentication == nullptr)
        return;
    Authentication::ListDeviceAccountsRequest request(kTemporaryMemoryGroup);
    request.setDeviceId(deviceId);
    m_context->authentication->listDeviceAccounts(
        nullptr, &request,
        Authentication::ListDeviceAccountsJob::Callback::bind<&LoginStateIdle::onListDeviceAccountsReply>(this), 0,
        kLoginRequestTimeoutMs);
}

void LoginStateIdle::onListDeviceAccountsReply(Authentication::ListDeviceAccountsResponse* response, uint32_t error,
                                               uint32_t)
{
    if (error == 0 && response != nullptr)
    {
        if (LoginData* data = getLoginData())
            data->replaceUserDetails(response->getUserList());
        m_machine->changeState(ACCOUNT_LOGIN, -1, -1);
        return;
    }
    if (error == kAuthErrNoAccount)
    {
        m_machine->changeState(ACCOUNT_LOGIN, -1, -1);
        return;
    }
    const uint32_t reported = FailureOf(error);
    m_manager->notifyLoginListeners([reported](LoginManagerListener* l) { l->onLoginError(reported); });
}

void LoginStateIdle::startSilentLogin(const LoginTokenRecord* token)
{
    if (!isConnected())
    {
        m_manager->dispatchLater(&LoginManagerListener::onLoginActionFailed, SDK_ERR_NOT_CONNECTED);
        return;
    }
    if (LoginData* data = getLoginData())
        data->loginType = 2;
    if (token != nullptr && token != &m_context->loginToken)
        m_context->setLoginToken(token->text, token->id, token->type);
    Authentication::SilentLoginRequest request(kTemporaryMemoryGroup);
    request.setAuthToken(m_context->loginToken.text);
    request.setPersonaId(int64_t(m_context->loginToken.id));
    request.setTokenType(Authentication::TokenType(m_context->loginToken.type));
    beginLoginRequest();
    if (m_context->authentication != nullptr)
        m_context->authentication->silentLogin(
            nullptr, &request, Authentication::FullLoginJob::Callback::bind<&LoginStateIdle::onFullLoginReply>(this), 0,
            kLoginRequestTimeoutMs);
    platform::WipeSecret(const_cast<char*>(request.getAuthToken().c_str()), request.getAuthToken().length());
}

void LoginStateAccountLogin::onEnter()
{
    LoginData* data = getLoginData();
    if (data != nullptr && data->loginType == 3 && data->autoSelect != 0 && data->mUserDetailsList.vectorSize() == 1)
    {
        m_manager->selectDeviceAccount(data->mUserDetailsList.at(0)->getEmail().c_str());
        return;
    }
    refreshPrompt();
}

void LoginStateAccountLogin::refreshPrompt()
{
    m_manager->dispatchLater(&LoginManagerListener::onCredentialsRequired);
}

void LoginStateAccountLogin::startCreateAccount()
{
    m_machine->changeState(AGE_CHECK, -1, -1);
}

void LoginStateAccountLogin::sendLogin(Authentication::LoginRequest& request)
{
    beginLoginRequest();
    if (m_context->authentication != nullptr)
        m_context->authentication->login(
            nullptr, &request, Authentication::LoginJob::Callback::bind<&LoginStateAccountLogin::onLoginReply>(this),
            0, kLoginRequestTimeoutMs);
}

void LoginStateAccountLogin::loginWithCredentials(const char* email, const char* password, const char* extra,
                                                  uint32_t option)
{
    LoginData* data = getLoginData();
    if (data == nullptr)
        return;
    copyBoundedText(data->email, sizeof data->email, email);
    copyBoundedText(data->password, sizeof data->password, password);
    if (extra != nullptr)
        copyBoundedText(data->extraText, sizeof data->extraText, extra);
    data->loginOption = option;
    Authentication::LoginRequest request(kTemporaryMemoryGroup);
    request.setEmail(email != nullptr ? email : "");
    request.setPassword(password != nullptr ? password : "");
    request.setDeviceId(data->deviceId);
    request.setToken(data->extraText);
    request.setTokenType(Authentication::TokenType(option));
    sendLogin(request);
    // The request has left: nothing needs the password any longer.
    data->wipePassword();
}

void LoginStateAccountLogin::selectDeviceAccount(const char* email)
{
    LoginData* data = getLoginData();
    if (data == nullptr)
        return;
    copyBoundedText(data->email, sizeof data->email, email);
    Authentication::LoginRequest request(kTemporaryMemoryGroup);
    request.setEmail(data->email);
    request.setDeviceId(data->deviceId);
    sendLogin(request);
}

void LoginStateAccountLogin::loginWithPersonaName(const char* personaName, const char* password)
{
    sendExpressLogin("", password, personaName);
}

void LoginStateAccountLogin::loginAsGuest(uint32_t, uint32_t, uint32_t, uint32_t)
{
    sendDeviceLoginGuest();
}

uint32_t LoginStateAccountLogin::requestPasswordReminder(const char* email,
                                                         const Functor<uint32_t, uint32_t>& callback)
{
    return sendPasswordReminder(email, callback);
}

void LoginStateAccountLogin::onLoginReply(Authentication::LoginResponse* response,
                                          Authentication::CreateAccountResponse* errorResponse, uint32_t error,
                                          uint32_t)
{
    if (!isAuthenticating())
        return;
    LoginData* data = getLoginData();
    if (data != nullptr)
        data->lastError = error;
    if (error == 0 && response != nullptr)
    {
        if (data != nullptr)
        {
            data->secondOptInAllowed = response->getFlag() ? 1 : 0;
            data->replacePersonas(response->getPersonaDetailsList());
        }
        m_context->setLoginToken(response->getToken().c_str(), 0, kPcLoginToken);
        m_context->accountId = uint64_t(response->getAccountId());
        const char* path = response->getTosText3().c_str();
        const char* host = response->getTosText2().c_str();
        if (path[0] != '\0' && host[0] != '\0')
        {
            if (data != nullptr)
            {
                copyBoundedText(data->documentPath, sizeof data->documentPath, path);
                copyBoundedText(data->secondDocumentPath, sizeof data->secondDocumentPath,
                                response->getTosText1().c_str());
                copyBoundedText(data->documentHost, sizeof data->documentHost, host);
            }
            m_machine->changeState(LEGAL_DOCUMENTS, PERSONA_SELECT, -1);
        }
        else
            m_machine->changeState(PERSONA_SELECT, -1, -1);
        return;
    }
    if (error == kAuthErrPending)
    {
        if (errorResponse != nullptr)
            m_context->accountId = uint64_t(errorResponse->getAccountId());
        m_machine->changeState(ACCOUNT_PENDING, 1, -1);
        return;
    }
    const uint32_t reported = FailureOf(error);
    m_manager->notifyLoginListeners([reported](LoginManagerListener* l) { l->onLoginError(reported); });
}

void LoginStatePersonaSelect::onEnter()
{
    refreshPrompt();
}

void LoginStatePersonaSelect::refreshPrompt()
{
    m_manager->dispatchPersonaSelectionLater();
}

void LoginStatePersonaSelect::cancel()
{
    cancelLogin();
}

void LoginStatePersonaSelect::loginAsGuest(uint32_t, uint32_t, uint32_t, uint32_t)
{
    sendDeviceLoginGuest();
}

uint32_t LoginStatePersonaSelect::updateOptIns(int8_t optIn1, int8_t optIn2,
                                               const Functor<uint32_t, uint32_t>& callback)
{
    return sendUpdateOptIns(optIn1, optIn2, callback);
}

void LoginStatePersonaSelect::selectPersona(const char* name)
{
    if (m_context->authentication == nullptr)
        return;
    Authentication::LoginPersonaRequest request(kTemporaryMemoryGroup);
    request.setPersonaName(name != nullptr ? name : "");
    m_context->authentication->loginPersona(
        nullptr, &request,
        Authentication::LoginPersonaJob::Callback::bind<&LoginStatePersonaSelect::onLoginPersonaReply>(this), 0,
        kLoginRequestTimeoutMs);
}

void LoginStatePersonaSelect::onLoginPersonaReply(Authentication::SessionInfo* response, uint32_t error, uint32_t)
{
    if (!isAuthenticating())
        return;
    if (error != 0 || response == nullptr)
    {
        const uint32_t reported = FailureOf(error);
        m_manager->notifyLoginListeners([reported](LoginManagerListener* l) { l->onLoginPersonaError(reported); });
        return;
    }
    m_context->loginToken.id = uint64_t(response->getPersonaDetails().getPersonaId());
    Tdf::copyInto(m_context->sessionInfo, *response);
    sendPostAuth();
    completeLogin();
}

void LoginStatePersonaSelect::createPersona(const char* name)
{
    if (m_context->authentication == nullptr)
        return;
    Authentication::CreatePersonaRequest request(kTemporaryMemoryGroup);
    request.setPersonaName(name != nullptr ? name : "");
    m_context->authentication->createPersona(
        nullptr, &request,
        Authentication::CreatePersonaJob::Callback::bind<&LoginStatePersonaSelect::onCreatePersonaReply>(this), 0,
        kLoginRequestTimeoutMs);
}

void LoginStatePersonaSelect::onCreatePersonaReply(Authentication::PersonaDetails* response,
                                                   Authentication::FieldValidateErrorList* errorResponse,
                                                   uint32_t error, uint32_t)
{
    if (!isAuthenticating())
        return;
    if (error == 0 && response != nullptr)
    {
        if (LoginData* data = getLoginData())
            data->appendPersona(*response);
        refreshPrompt();
        return;
    }
    const uint32_t reported = FailureOf(error);
    m_manager->notifyLoginListeners(
        [reported, errorResponse](LoginManagerListener* l) { l->onCreatePersonaError(reported, errorResponse); });
}

void LoginStatePersonaSelect::disablePersona(const char* name)
{
    LoginData* data = getLoginData();
    Authentication::PersonaDetails* persona = data != nullptr ? data->findPersonaByName(name) : nullptr;
    if (persona == nullptr)
    {
        m_manager->dispatchLater(&LoginManagerListener::onDisablePersonaError, kAuthErrPersonaNotFound);
        return;
    }
    if (m_context->authentication == nullptr)
        return;
    Authentication::PersonaRequest request(kTemporaryMemoryGroup);
    request.setPersonaId(persona->getPersonaId());
    // The id rides with the request: the record itself may be gone by the time the answer is in.
    m_context->authentication->disablePersona(
        nullptr, &request,
        Authentication::DisablePersonaJob::Callback::bind<&LoginStatePersonaSelect::onDisablePersonaReply>(this),
        uintptr_t(persona->getPersonaId()), 0, kLoginRequestTimeoutMs);
}

void LoginStatePersonaSelect::onDisablePersonaReply(uint32_t error, uint32_t, uintptr_t personaId)
{
    if (!isAuthenticating())
        return;
    if (error != 0)
    {
        m_manager->notifyLoginListeners([error](LoginManagerListener* l) { l->onDisablePersonaError(error); });
        return;
    }
    if (LoginData* data = getLoginData())
        data->removePersonaById(int64_t(personaId));
    refreshPrompt();
}

void LoginStateAuthenticated::onEnter()
{
    m_manager->setApiLoginState(ApiLoginState::AUTHENTICATED, 0);
    if (LoginData* data = m_manager->peekLoginData())
    {
        data->freeDocuments();
        data->documentPath[0] = '\0';
        data->secondDocumentPath[0] = '\0';
        data->documentHost[0] = '\0';
    }
    // A "postAuth" that went with a state left on the way here never answered: ask again, so the
    // Util records are this login's.
    if (!m_manager->getCompletion().postAuthDone)
        sendPostAuth();
}

uint32_t LoginStateAuthenticated::requestPasswordReminder(const char* email,
                                                          const Functor<uint32_t, uint32_t>& callback)
{
    return sendPasswordReminder(email, callback);
}

uint32_t LoginStateAuthenticated::updateOptIns(int8_t optIn1, int8_t optIn2,
                                               const Functor<uint32_t, uint32_t>& callback)
{
    return sendUpdateOptIns(optIn1, optIn2, callback);
}

uint32_t LoginStateAuthenticated::updateAccountDetails(const char* email, const char* password, const char* text3,
                                                       const Functor<uint32_t, uint32_t>& callback)
{
    if (m_context->authentication == nullptr)
        return 0;
    Authentication::UpdateAccountRequest request(kTemporaryMemoryGroup);
    request.setAccountId(int64_t(m_context->accountId));
    request.setEmail(email != nullptr ? email : "");
    request.setPassword(password != nullptr ? password : "");
    if (text3 != nullptr)
        request.setNewPassword(text3);
    const uint32_t jobId = m_context->authentication->updateAccount(
        nullptr, &request,
        Authentication::UpdateAccountContinuedJob::Callback::bind<&LoginStateAuthenticated::onUpdateAccountDetailsReply>(
            this),
        callback, 0, kLoginRequestTimeoutMs);
    associateWithCaller(jobId, callback);
    return jobId;
}

void LoginStateAuthenticated::onUpdateAccountDetailsReply(Authentication::UpdateAccountResponse* response,
                                                          uint32_t error, uint32_t jobId, FunctorBase callback)
{
    if (error == 0 && response != nullptr)
        m_context->setLoginToken(response->getToken().c_str(), m_context->loginToken.id, kPcLoginToken);
    m_manager->notifyLoginListeners([error](LoginManagerListener* l) { l->onAccountDetailsUpdated(error); });
    Functor<uint32_t, uint32_t>::from(callback)(error, jobId);
}

uint32_t LoginStateAuthenticated::getAccount(const Functor<uint32_t, uint32_t, bool, bool>& callback)
{
    FenraJobScheduler* jobs = scheduler();
    if (jobs == nullptr || m_context->authentication == nullptr)
        return 0;
    const uint32_t entry = jobs->callbacks().add(callback);
    return m_context->authentication->getAccount(
        nullptr, Authentication::GetAccountJob::Callback::bind<&LoginStateAuthenticated::onGetAccountReply>(this),
        uintptr_t(entry), 0, kLoginRequestTimeoutMs);
}

void LoginStateAuthenticated::onGetAccountReply(Authentication::AccountInfo* response, uint32_t error,
                                                uint32_t jobId, uintptr_t entry)
{
    FenraJobScheduler* jobs = scheduler();
    FunctorBase stored;
    if (jobs == nullptr || !jobs->callbacks().fetch(uint32_t(entry), stored, true))
        return;
    const auto callback = Functor<uint32_t, uint32_t, bool, bool>::from(stored);
    if (error != 0 || response == nullptr)
    {
        callback(FailureOf(error), jobId, false, false);
        return;
    }
    const bool optIn1 = response->getFlag1() == 1;
    const bool optIn2 = response->getFlag2() == 1;
    if (LoginData* data = getLoginData())
    {
        data->optIn1 = optIn1 ? 1 : 0;
        data->optIn2 = optIn2 ? 1 : 0;
    }
    callback(0, jobId, optIn1, optIn2);
}

void LoginStateAuthenticated::updateParentalEmail(const char* email)
{
    if (m_context->authentication == nullptr)
        return;
    Authentication::UpdateAccountRequest request(kTemporaryMemoryGroup);
    request.setAccountId(int64_t(m_context->accountId));
    request.setText1(email != nullptr ? email : "");
    m_context->authentication->updateParentalEmail(
        nullptr, &request,
        Authentication::UpdateParentalEmailJob::Callback::bind<&LoginStateAuthenticated::onUpdateParentalEmailReply>(
            this),
        0, kLoginRequestTimeoutMs);
}

void LoginStateAuthenticated::onUpdateParentalEmailReply(uint32_t error, uint32_t)
{
    if (error != 0)
        m_manager->notifyLoginListeners([error](LoginManagerListener* l) { l->onAccountCheckError(error); });
}

void LoginStateAuthenticated::logoutPersona()
{
    m_manager->setApiLoginState(ApiLoginState::AUTHENTICATE_TRANSITION, 0);
    if (m_context->authentication != nullptr)
        m_context->authentication->logoutPersona(
            nullptr,
            Authentication::LogoutPersonaJob::Callback::bind<&LoginStateAuthenticated::onLogoutPersonaReply>(this), 0,
            kLoginRequestTimeoutMs);
}

void LoginStateAuthenticated::onLogoutPersonaReply(uint32_t, uint32_t)
{
    if (!isAuthenticating() || m_context->authentication == nullptr)
        return;
    m_context->authentication->listPersonas(
        nullptr, Authentication::ListPersonasJob::Callback::bind<&LoginStateAuthenticated::onListPersonasReply>(this),
        0, kLoginRequestTimeoutMs);
}

void LoginStateAuthenticated::onListPersonasReply(Authentication::ListPersonasResponse* response, uint32_t error,
                                                  uint32_t)
{
    if (!isAuthenticating())
        return;
    if (error != 0 || response == nullptr)
    {
        // No list came: the title hears why and picks from the one it has.
        const uint32_t reported = FailureOf(error);
        m_manager->notifyLoginListeners([reported](LoginManagerListener* l) { l->onLoginError(reported); });
    }
    else if (LoginData* data = getLoginData())
        data->replacePersonas(response->getList());
    m_machine->changeState(PERSONA_SELECT, -1, -1);
}

uint32_t LoginStateAuthenticated::setUserOptions(const Util::UserOptions& options,
                                                 const Functor<uint32_t, uint32_t>& callback)
{
    if (m_context->util == nullptr)
        return 0;
    Util::UserOptions request(kTemporaryMemoryGroup);
    Tdf::copyInto(request, options);
    const FunctorWords words = WordsOfFunctor(callback);
    const uint32_t jobId = m_context->util->setUserOptions(
        nullptr, &request,
        Util::SetUserOptionsJob::Callback::bind<&LoginStateAuthenticated::onSetUserOptionsReply>(this),
        uintptr_t(int32_t(options.getTelemetryOpt())), words.words[0], words.words[1], words.words[2], 0, 0, 0, 0,
        kLoginRequestTimeoutMs);
    associateWithCaller(jobId, callback);
    return jobId;
}

void LoginStateAuthenticated::onSetUserOptionsReply(uint32_t error, uint32_t jobId, uintptr_t value,
                                                    uintptr_t callbackObject, uintptr_t callbackFunction,
                                                    uintptr_t callbackCall, uintptr_t, uintptr_t, uintptr_t)
{
    if (error == 0)
    {
        Util::UserOptions stored(kTemporaryMemoryGroup);
        stored.setTelemetryOpt(Util::TelemetryOpt(int32_t(value)));
        m_manager->storeUserOptions(stored);
    }
    Functor<uint32_t, uint32_t>::from(FunctorOfWords(callbackObject, callbackFunction, callbackCall))(error, jobId);
}

LoginStateMachine::LoginStateMachine(LoginManager* manager)
    : m_idle(this, manager), m_accountLogin(this, manager), m_accountPending(this, manager), m_ageCheck(this, manager),
      m_legalDocuments(this, manager), m_createAccount(this, manager), m_personaSelect(this, manager),
      m_authenticated(this, manager)
{
    changeState(IDLE, -1, -1);
}

LoginStateMachine::~LoginStateMachine() = default;

LoginState* LoginStateMachine::getState(int32_t stateId) const
{
    LoginState* const states[kLoginStateCount] = {
        const_cast<LoginStateIdle*>(&m_idle),
        const_cast<LoginStateAccountLogin*>(&m_accountLogin),
        const_cast<LoginStateAccountPending*>(&m_accountPending),
        const_cast<LoginStateAgeCheck*>(&m_ageCheck),
        const_cast<LoginStateLegalDocuments*>(&m_legalDocuments),
        const_cast<LoginStateCreateAccount*>(&m_createAccount),
        const_cast<LoginStatePersonaSelect*>(&m_personaSelect),
        const_cast<LoginStateAuthenticated*>(&m_authenticated),
    };
    return stateId >= 0 && stateId < kLoginStateCount ? states[stateId] : nullptr;
}

void LoginStateMachine::changeState(int32_t stateId, int32_t arg0, int32_t arg1)
{
    LoginState* next = getState(stateId);
    if (next == nullptr)
        return;
    if (m_current != nullptr)
        m_current->onExit();
    m_previousId = getCurrentStateId();
    m_current = next;
    m_current->setEntryArguments(arg0, arg1);
    m_current->onEnter();
}
} // namespace Fenra
