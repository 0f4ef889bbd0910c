#include "online/client/login/login_state.h"

#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/login_manager.h"

namespace Fenra
{
LoginState::LoginState(LoginStateMachine* machine, LoginStateId id, LoginManager* manager)
    : m_machine(machine), m_id(id), m_manager(manager), m_context(manager->getContext())
{
}

LoginState::~LoginState()
{
    if (FenraHub* hub = m_context->hub)
        hub->getScheduler().removeJobsForProvider(this);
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
    return m_manager->getState() >= 9;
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

void LoginStateAccountLogin::onEnter()
{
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
