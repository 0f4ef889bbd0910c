/*
 * Takes login requests for one user and passes each to the current state of a login state machine,
 * which decides what the request means at that moment. Results go back to the registered listeners
 * through deferred calls on the hub's scheduler, so a listener is not called from inside the
 * request that caused it. The manager also owns the login data record that the prompts read from,
 * and keeps the settings and server configurations that must outlast it. Losing the server
 * connection resets the current state and sends the machine back to IDLE.
 */
#include "online/client/core/login_manager.h"

#include "online/client/components/authentication_component.h"
#include "online/client/components/util_component.h"
#include "online/client/core/component_manager.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/group_allocator.h"

namespace Fenra
{
namespace
{
using ErrorOperation = void (LoginManagerListener::*)(uint32_t);
using PromptOperation = void (LoginManagerListener::*)();
}

// Without a hub nothing is registered and no component is looked up, but the login data and the
// machine are still created. The authentication component belongs to this user, while the Util
// component is taken from user 0 whatever the index.
LoginManager::LoginManager(FenraHub* hub, uint32_t userIndex, MemoryGroup group)
    : m_context(hub, userIndex, group), m_pssConfig(group), m_telemetryServer(group), m_tickerServer(group),
      m_userOptions(kTemporaryMemoryGroup)
{
    // Called for its side effect: the record does not exist yet, so this creates it before the
    // machine is built.
    getLoginData();
    if (hub != nullptr)
    {
        hub->addUserStateListener(this, userIndex);
        if (ComponentManager* components = hub->getComponentManager(userIndex))
            m_context.authentication =
                static_cast<AuthenticationComponent*>(components->getComponent(Authentication::kComponentId));
        // "postAuth" and the user options always go through the first user's Util proxy.
        if (ComponentManager* first = hub->getComponentManager(0))
            m_context.util = static_cast<UtilComponent*>(first->getComponent(Util::kComponentId));
    }
    // Built last because it receives this manager, whose context and login data are filled in by
    // now.
    m_machine = newInDefaultGroup<LoginStateMachine>(this);
}

// The machine goes first, while the login data and the context its states may use still exist. The
// listener and the waiting jobs are removed before the memory is released, since the scheduled
// functors are bound to this object and would otherwise run on a destroyed one.
LoginManager::~LoginManager()
{
    if (m_machine != nullptr)
        deleteInDefaultGroup(m_machine);
    destroyLoginData();
    if (m_context.hub != nullptr)
    {
        m_context.hub->removeUserStateListener(this, m_context.userIndex);
        m_context.hub->getScheduler().removeJobsForProvider(this);
    }
}

// Follows the user's connection state. A drop below CONNECTED is ignored while the connection
// itself still reports CONNECTED or higher; any other change is taken over, and a real loss also
// restarts the login machine.
void LoginManager::onStateChanged(StateNotifier* notifier, uint32_t userIndex, int32_t oldState, int32_t newState,
                                  uint32_t error)
{
    (void)notifier;
    (void)userIndex;
    (void)error;
    // The user's connection state also falls when a login step fails (a refused action, say);
    // while the server connection itself is still up that is no loss of the connection, and the
    // login stays as it is.
    if (newState < ApiLoginState::CONNECTED && m_context.hub != nullptr)
        if (ConnectionApi* connection = m_context.hub->getConnectionApi();
            connection != nullptr && connection->getState() >= ApiLoginState::CONNECTED)
            return;
    // Uses the index from the context, not the one passed in, and hands on 0 in place of the
    // reported error.
    changeState(newState, m_context.userIndex, 0);
    // Both sides are tested so that only a fall across CONNECTED restarts the machine. A change
    // between two lower states, as while connecting, leaves it alone.
    if (newState < ApiLoginState::CONNECTED && oldState >= ApiLoginState::CONNECTED && m_machine != nullptr)
    {
        // The state is reset while it is still the current one; after the change to IDLE the
        // machine would return a different state here.
        if (LoginState* state = m_machine->getCurrentState())
            state->reset();
        m_machine->changeState(IDLE, -1, -1);
    }
}

// Runs at once and calls the given member function on every listener. It is the target of the
// deferred call made below, so one function serves all notifications that carry just an error
// code.
void LoginManager::dispatchError(ErrorOperation operation, uint32_t error)
{
    m_loginListeners.dispatch([operation, error](LoginManagerListener* listener) { (listener->*operation)(error); });
}

// Queues the notification and returns, so the caller finishes before a listener can react, for
// instance by starting another login. The listeners reached are those registered when the call
// runs. This object is passed along with the functor, the same pointer the destructor gives to
// removeJobsForProvider.
void LoginManager::dispatchLater(ErrorOperation operation, uint32_t error)
{
    // The scheduler belongs to the hub, so without one the notification is dropped and no listener
    // hears of it.
    if (m_context.hub == nullptr)
        return;
    m_context.hub->getScheduler().scheduleDeferredCall(
        nullptr, Functor<ErrorOperation, uint32_t>::bind<&LoginManager::dispatchError>(this), this, 0, operation,
        error);
}

// The counterpart of dispatchError for notifications without an argument.
void LoginManager::dispatchPrompt(PromptOperation operation)
{
    m_loginListeners.dispatch([operation](LoginManagerListener* listener) { (listener->*operation)(); });
}

void LoginManager::dispatchLater(PromptOperation operation)
{
    if (m_context.hub == nullptr)
        return;
    m_context.hub->getScheduler().scheduleDeferredCall(
        nullptr, Functor<PromptOperation>::bind<&LoginManager::dispatchPrompt>(this), this, 0, operation);
}

namespace
{
// Travels through the scheduler as a plain uint32_t, so the three prompts with different arguments
// can share one functor type and one dispatch function.
enum RecordPrompt : uint32_t
{
    kPersonaSelectionPrompt = 0,
    kLegalDocumentsPrompt = 1,
    kAccountDetailsPrompt = 2,
};
} // namespace

// Reads the login data when the deferred call runs, not when it was scheduled. Listeners therefore
// see the record as it is then, and get null if it was destroyed in between. The pointers lead
// into the record or to texts it refers to, and must not be used after destroyLoginData.
void LoginManager::dispatchRecordPrompt(uint32_t which)
{
    LoginData* data = m_loginData;
    switch (which)
    {
    case kPersonaSelectionPrompt: {
        void* personas = data != nullptr ? &data->mPersonaDetailsList : nullptr;
        m_loginListeners.dispatch([personas](LoginManagerListener* l) { l->onPersonaSelectionRequired(personas); });
        break;
    }
    case kLegalDocumentsPrompt: {
        const char* first = data != nullptr ? data->firstDocument : nullptr;
        const char* second = data != nullptr ? data->secondDocument : nullptr;
        m_loginListeners.dispatch([first, second](LoginManagerListener* l) { l->onLegalDocumentsReady(first, second); });
        break;
    }
    // Takes kAccountDetailsPrompt, and also any value that is not one of the two above.
    default: {
        void* parameters = data != nullptr ? &data->accountCreationRequest.getAccountParameters() : nullptr;
        m_loginListeners.dispatch([parameters](LoginManagerListener* l) { l->onAccountDetailsRequired(parameters); });
        break;
    }
    }
}

// Only the prompt's number is queued. Capturing the list's address here instead would leave a
// dangling pointer if the record were replaced before the call ran.
void LoginManager::dispatchPersonaSelectionLater()
{
    if (m_context.hub != nullptr)
        m_context.hub->getScheduler().scheduleDeferredCall(
            nullptr, Functor<uint32_t>::bind<&LoginManager::dispatchRecordPrompt>(this), this, 0,
            uint32_t(kPersonaSelectionPrompt));
}

void LoginManager::dispatchLegalDocumentsLater()
{
    if (m_context.hub != nullptr)
        m_context.hub->getScheduler().scheduleDeferredCall(
            nullptr, Functor<uint32_t>::bind<&LoginManager::dispatchRecordPrompt>(this), this, 0,
            uint32_t(kLegalDocumentsPrompt));
}

void LoginManager::dispatchAccountDetailsLater()
{
    if (m_context.hub != nullptr)
        m_context.hub->getScheduler().scheduleDeferredCall(
            nullptr, Functor<uint32_t>::bind<&LoginManager::dispatchRecordPrompt>(this), this, 0,
            uint32_t(kAccountDetailsPrompt));
}

// Null both without a machine and with a machine that has no current state; the forwarding macros
// treat the two alike.
LoginState* LoginManager::currentState() const
{
    return m_machine != nullptr ? m_machine->getCurrentState() : nullptr;
}

// Every forwarded operation: the current state's, or an invalid action without one.
#define DOV_FORWARD_TO_STATE(call)                                                                             \
    if (LoginState* state = currentState())                                                                   \
        state->call;                                                                                           \
    else                                                                                                       \
        dispatchLater(&LoginManagerListener::onLoginActionFailed, SDK_ERR_INVALID_LOGIN_ACTION);
// For operations that return a value. Both paths return inside the macro, so it must be the last
// thing in a function. Without a state the result is 0 and the refusal goes to the listeners; the
// callback passed by the caller is not called from here.
#define DOV_FORWARD_TO_STATE_WITH_JOB(call)                                                                    \
    if (LoginState* state = currentState())                                                                   \
        return state->call;                                                                                    \
    dispatchLater(&LoginManagerListener::onLoginActionFailed, SDK_ERR_INVALID_LOGIN_ACTION);                   \
    return 0;

// As with the other void operations below, the caller gets no direct sign of a refusal. Without a
// current state, onLoginActionFailed arrives later with SDK_ERR_INVALID_LOGIN_ACTION; with one,
// the state alone decides whether the request is acceptable. The macro brings its own semicolon,
// so none follows it.
void LoginManager::startAccountLogin()
{
    DOV_FORWARD_TO_STATE(startAccountLogin())
}
void LoginManager::startDeviceAccountLogin(uint8_t autoSelect, uint64_t deviceId)
{
    DOV_FORWARD_TO_STATE(startDeviceAccountLogin(autoSelect, deviceId))
}
void LoginManager::startSilentLogin(const LoginTokenRecord* token)
{
    DOV_FORWARD_TO_STATE(startSilentLogin(token))
}
void LoginManager::loginWithCredentials(const char* email, const char* password, const char* extra, uint32_t option)
{
    DOV_FORWARD_TO_STATE(loginWithCredentials(email, password, extra, option))
}
void LoginManager::selectPersona(const char* name)
{
    DOV_FORWARD_TO_STATE(selectPersona(name))
}
void LoginManager::loginWithPersonaName(const char* personaName, const char* password)
{
    DOV_FORWARD_TO_STATE(loginWithPersonaName(personaName, password))
}
void LoginManager::selectDeviceAccount(const char* email)
{
    DOV_FORWARD_TO_STATE(selectDeviceAccount(email))
}
void LoginManager::loginAsGuest(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3)
{
    DOV_FORWARD_TO_STATE(loginAsGuest(word0, word1, word2, word3))
}
void LoginManager::logout()
{
    DOV_FORWARD_TO_STATE(logout())
}
void LoginManager::cancelLogin()
{
    DOV_FORWARD_TO_STATE(cancelLogin())
}
// The value returned is the state's own, passed through unchanged, as in the other operations that
// take a callback.
uint32_t LoginManager::requestPasswordReminder(const char* email, const Functor<uint32_t, uint32_t>& callback)
{
    DOV_FORWARD_TO_STATE_WITH_JOB(requestPasswordReminder(email, callback))
}
void LoginManager::refreshPrompt()
{
    DOV_FORWARD_TO_STATE(refreshPrompt())
}
void LoginManager::cancel()
{
    DOV_FORWARD_TO_STATE(cancel())
}
void LoginManager::startCreateAccount()
{
    DOV_FORWARD_TO_STATE(startCreateAccount())
}
void LoginManager::checkAge(const char* country, int32_t date1, int32_t date2, int32_t date3)
{
    DOV_FORWARD_TO_STATE(checkAge(country, date1, date2, date3))
}
uint32_t LoginManager::getAccount(const Functor<uint32_t, uint32_t, bool, bool>& callback)
{
    DOV_FORWARD_TO_STATE_WITH_JOB(getAccount(callback))
}
void LoginManager::acceptLegalDocuments()
{
    DOV_FORWARD_TO_STATE(acceptLegalDocuments())
}
void LoginManager::declineLegalDocuments()
{
    DOV_FORWARD_TO_STATE(declineLegalDocuments())
}
void LoginManager::createAccountWithParameters(const Authentication::CreateAccountParameters& parameters)
{
    DOV_FORWARD_TO_STATE(createAccountWithParameters(parameters))
}
void LoginManager::updateParentalEmail(const char* email)
{
    DOV_FORWARD_TO_STATE(updateParentalEmail(email))
}
void LoginManager::createPersona(const char* name)
{
    DOV_FORWARD_TO_STATE(createPersona(name))
}
void LoginManager::logoutPersona()
{
    DOV_FORWARD_TO_STATE(logoutPersona())
}
void LoginManager::disablePersona(const char* name)
{
    DOV_FORWARD_TO_STATE(disablePersona(name))
}
uint32_t LoginManager::updateOptIns(int8_t optIn1, int8_t optIn2, const Functor<uint32_t, uint32_t>& callback)
{
    DOV_FORWARD_TO_STATE_WITH_JOB(updateOptIns(optIn1, optIn2, callback))
}
uint32_t LoginManager::updateAccountDetails(const char* email, const char* password, const char* text3,
                                            const Functor<uint32_t, uint32_t>& callback)
{
    DOV_FORWARD_TO_STATE_WITH_JOB(updateAccountDetails(email, password, text3, callback))
}
uint32_t LoginManager::setUserOptions(const Util::UserOptions& options, const Functor<uint32_t, uint32_t>& callback)
{
    DOV_FORWARD_TO_STATE_WITH_JOB(setUserOptions(options, callback))
}
#undef DOV_FORWARD_TO_STATE
#undef DOV_FORWARD_TO_STATE_WITH_JOB

// Turns an empty token into null, so callers need a single test. The pointer leads into the
// context and is not a copy: it shows later changes to the token and ends with the manager.
const char* LoginManager::getLoginToken() const
{
    return m_context.loginToken.text[0] != '\0' ? m_context.loginToken.text : nullptr;
}

// Stored twice on purpose. The member survives destroyLoginData and seeds the next record, while
// the direct write brings an existing record up to date at once.
void LoginManager::setSettingA(bool value)
{
    m_settingA = value;
    if (m_loginData != nullptr)
        m_loginData->settingA = value;
}

void LoginManager::setSettingB(bool value)
{
    m_settingB = value;
    if (m_loginData != nullptr)
        m_loginData->settingB = value;
}

// Accepted only before authentication begins; from AUTHENTICATE_TRANSITION on, the stored value
// stays as it is and the error is returned. 0 means it was stored.
uint32_t LoginManager::setTitleValue(uint32_t value)
{
    if (getState() >= ApiLoginState::AUTHENTICATE_TRANSITION)
        return SDK_ERR_INVALID_STATE;
    m_context.titleValue = value;
    return 0;
}

// Creates the record on first use and again after destroyLoginData, so callers need not care
// whether one exists. The result is still null if the allocation fails.
LoginData* LoginManager::getLoginData()
{
    if (m_loginData == nullptr)
    {
        m_loginData = newInDefaultGroup<LoginData>(kDefaultMemoryGroup);
        if (m_loginData != nullptr)
        {
            // A new record knows nothing of earlier setter calls, so both settings are copied in
            // from the manager.
            m_loginData->settingA = m_settingA;
            m_loginData->settingB = m_settingB;
        }
    }
    return m_loginData;
}

void LoginManager::destroyLoginData()
{
    if (m_loginData != nullptr)
        deleteInDefaultGroup(m_loginData);
    // Clearing the pointer is what lets getLoginData create a new record later, and keeps the
    // destructor from deleting this one a second time.
    m_loginData = nullptr;
}

// Reports 0 for both when there is no record and, being const, does not create one. Either pointer
// may be null if that value is not wanted.
void LoginManager::getOptIns(uint8_t* optIn1, uint8_t* optIn2) const
{
    if (optIn1 != nullptr)
        *optIn1 = m_loginData != nullptr ? m_loginData->optIn1 : 0;
    if (optIn2 != nullptr)
        *optIn2 = m_loginData != nullptr ? m_loginData->optIn2 : 0;
}

// Unlike getOptIns this creates a missing record, so the list may be new and is null only if that
// creation failed. It is part of the record and disappears with it in destroyLoginData.
UserDetailsVector* LoginManager::getUserDetailsList()
{
    LoginData* data = getLoginData();
    return data != nullptr ? &data->mUserDetailsList : nullptr;
}

// Fills the manager's own members from the server's answer. They lie outside the login data, so
// destroying that record does not lose them.
void LoginManager::storePostAuth(const Util::PostAuthResponse& response)
{
    Tdf::copyInto(m_pssConfig, response.getPssConfig());
    Tdf::copyInto(m_telemetryServer, response.getTelemetryServer());
    Tdf::copyInto(m_tickerServer, response.getTickerServer());
    Tdf::copyInto(m_userOptions, response.getUserOptions());
}

// Replaces just the options that storePostAuth also writes, leaving the three server
// configurations alone; whichever of the two ran last determines the content.
void LoginManager::storeUserOptions(const Util::UserOptions& options)
{
    Tdf::copyInto(m_userOptions, options);
}

// The memory comes from newInDefaultGroup, so the manager must be released with
// deleteInDefaultGroup, the counterpart used above for the machine and the login data. The group
// argument is left to the constructor's default.
LoginManager* createLoginManager(FenraHub* hub, uint32_t userIndex)
{
    return newInDefaultGroup<LoginManager>(hub, userIndex);
}
} // namespace Fenra
