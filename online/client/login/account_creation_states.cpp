// The states through which a user without a usable account gets one: the pending account, the
// age check, the legal documents and the account creation itself.
#include "online/client/core/connection_api.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/login_manager.h"
#include "online/client/login/login_state.h"

#include <cstring>

namespace Fenra
{
namespace
{
// The service's answer for an account that waits for a parent's consent.
constexpr uint32_t kPendingAccountError = 0x002A0001;
constexpr uint32_t kAccountRequestTimeoutMs = 10000;

void disconnectFromService(LoginContext* context, uint32_t error)
{
    if (context->hub == nullptr)
        return;
    if (ConnectionApi* connection = context->hub->getConnectionApi())
        connection->disconnect(error);
}

void replaceDocumentText(char*& held, char* text)
{
    if (held != nullptr)
        freeInMemoryGroup(kDefaultMemoryGroup, held);
    held = text;
}
} // namespace

// ACCOUNT_PENDING

void LoginStateAccountPending::onEnter()
{
    refreshPrompt();
}

void LoginStateAccountPending::refreshPrompt()
{
    m_manager->notifyLoginListeners([](LoginManagerListener* listener) { listener->onAccountPending(); });
}

void LoginStateAccountPending::cancel()
{
    disconnectFromService(m_context, 0);
}

void LoginStateAccountPending::updateParentalEmail(const char* email)
{
    Authentication::UpdateAccountRequest request(kTemporaryMemoryGroup);
    request.setAccountId(int64_t(m_context->accountId));
    request.setText1(email != nullptr ? email : "");
    if (m_context->authentication != nullptr)
        m_context->authentication->updateParentalEmail(
            nullptr, &request,
            Authentication::UpdateParentalEmailJob::Callback::bind<
                &LoginStateAccountPending::onParentalEmailReply>(this),
            0, kAccountRequestTimeoutMs);
}

void LoginStateAccountPending::onParentalEmailReply(uint32_t error, uint32_t)
{
    if (error != 0)
    {
        m_manager->notifyLoginListeners([error](LoginManagerListener* listener)
                                        { listener->onAccountCheckError(error); });
        return;
    }
    disconnectFromService(m_context, kPendingAccountError);
}

// AGE_CHECK

void LoginStateAgeCheck::onEnter()
{
    refreshPrompt();
}

void LoginStateAgeCheck::refreshPrompt()
{
    m_manager->dispatchLater(&LoginManagerListener::onAgeCheckRequired);
}

void LoginStateAgeCheck::cancel()
{
    m_machine->changeState(ACCOUNT_LOGIN, -1, -1);
}

void LoginStateAgeCheck::checkAge(const char* country, int32_t date1, int32_t date2, int32_t date3)
{
    Authentication::CheckAgeReqRequest request(kTemporaryMemoryGroup);
    request.setCountryCode(country != nullptr ? country : "");
    request.setBirthPart1(date1);
    request.setBirthPart2(date2);
    request.setBirthPart3(date3);
    if (LoginData* data = getLoginData())
    {
        copyBoundedText(data->country, sizeof data->country, country);
        data->dateOfBirth1 = date1;
        data->dateOfBirth2 = date2;
        data->dateOfBirth3 = date3;
    }
    if (m_context->authentication != nullptr)
        m_context->authentication->checkAgeReq(
            nullptr, &request,
            Authentication::CheckAgeReqJob::Callback::bind<&LoginStateAgeCheck::onCheckAgeReply>(this), 0,
            kAccountRequestTimeoutMs);
}

void LoginStateAgeCheck::onCheckAgeReply(Authentication::CheckAgeReqResponse* response,
                                         Authentication::FieldValidateErrorList*, uint32_t error, uint32_t)
{
    if (error != 0 || response == nullptr)
    {
        m_manager->notifyLoginListeners([error](LoginManagerListener* listener)
                                        { listener->onAccountCheckError(error); });
        return;
    }
    if (LoginData* data = getLoginData())
    {
        data->secondOptInAllowed = response->getValue2();
        data->ageFlag = response->getValue1();
        data->ageResult = response->getFlag() ? 1 : 0;
    }
    m_machine->changeState(LEGAL_DOCUMENTS, CREATE_ACCOUNT, -1);
}

// LEGAL_DOCUMENTS

LoginStateLegalDocuments::~LoginStateLegalDocuments()
{
    stopFetch();
}

void LoginStateLegalDocuments::onEnter()
{
    m_secondDocument = false;
    LoginData* data = getLoginData();
    fetch(data != nullptr ? data->documentPath : "");
}

void LoginStateLegalDocuments::onExit()
{
    stopFetch();
    m_secondDocument = false;
    LoginState::onExit();
}

void LoginStateLegalDocuments::fetch(const char* path)
{
    LoginData* data = getLoginData();
    if (data == nullptr)
        return;
    const char* host = data->documentHost;
    if (path[0] == '\0' || host[0] == '\0')
    {
        Authentication::GetTosInfoRequest request(kTemporaryMemoryGroup);
        request.setCountryCode(data->country);
        request.setText(data->platform);
        if (m_context->authentication != nullptr)
            m_context->authentication->getTosInfo(
                nullptr, &request,
                Authentication::GetTosInfoJob::Callback::bind<&LoginStateLegalDocuments::onTosInfoReply>(
                    this),
                0, kAccountRequestTimeoutMs);
        return;
    }
    if (path[1] == '\0' || host[1] == '\0')
    {
        refreshPrompt();
        return;
    }
    char url[kLegalDocumentUrlSize];
    if (!buildLegalDocumentUrl(url, sizeof url, host, path) ||
        !m_fetch.start(url, m_context->hub != nullptr &&
                                m_context->hub->getParameters().plainTextDocumentHeader != 0))
    {
        fetchFailed();
        return;
    }
    if (m_context->hub != nullptr)
    {
        m_context->hub->addIdler(this);
        m_listening = true;
    }
}

void LoginStateLegalDocuments::idle(uint32_t, uint32_t)
{
    const LegalDocumentFetch::Progress progress = m_fetch.poll();
    if (progress == LegalDocumentFetch::Progress::kRunning)
        return;
    if (progress == LegalDocumentFetch::Progress::kFailed)
    {
        fetchFailed();
        return;
    }
    char* text = m_fetch.takeText();
    stopFetch();
    LoginData* data = getLoginData();
    if (data == nullptr)
    {
        freeInMemoryGroup(kDefaultMemoryGroup, text);
        return;
    }
    if (!m_secondDocument)
    {
        replaceDocumentText(data->firstDocument, text);
        if (data->secondDocumentPath[0] != '\0')
        {
            m_secondDocument = true;
            fetch(data->secondDocumentPath);
        }
    }
    else
    {
        replaceDocumentText(data->secondDocument, text);
        m_secondDocument = false;
    }
    if (!m_secondDocument)
        refreshPrompt();
}

void LoginStateLegalDocuments::stopFetch()
{
    if (m_listening && m_context->hub != nullptr)
        m_context->hub->removeIdler(this);
    m_listening = false;
    m_fetch.end();
}

void LoginStateLegalDocuments::fetchFailed()
{
    stopFetch();
    m_secondDocument = false;
    if (getEntryArgument0() == CREATE_ACCOUNT)
    {
        m_manager->dispatchLater(&LoginManagerListener::onLoginActionFailed, SDK_ERR_TOS_UNAVAILABLE);
        return;
    }
    leaveForNextState();
}

void LoginStateLegalDocuments::leaveForNextState()
{
    if (LoginData* data = getLoginData())
        data->freeDocuments();
    m_machine->changeState(getEntryArgument0(), -1, -1);
}

void LoginStateLegalDocuments::refreshPrompt()
{
    if (m_context->hub != nullptr)
        m_context->hub->getScheduler().scheduleDeferredCall(
            nullptr, Functor<>::bind<&LoginStateLegalDocuments::deliverDocuments>(this), this, 0);
}

void LoginStateLegalDocuments::deliverDocuments()
{
    // The texts as they stand when the title hears of them, never ones freed in between.
    LoginData* data = getLoginData();
    const char* first = data != nullptr ? data->firstDocument : nullptr;
    const char* second = data != nullptr ? data->secondDocument : nullptr;
    m_manager->notifyLoginListeners([first, second](LoginManagerListener* listener)
                                    { listener->onLegalDocumentsReady(first, second); });
}

void LoginStateLegalDocuments::onTosInfoReply(Authentication::GetTosInfoResponse* response, uint32_t error,
                                              uint32_t)
{
    LoginData* data = getLoginData();
    if (error != 0 || response == nullptr || data == nullptr)
    {
        fetchFailed();
        return;
    }
    Authentication::CreateAccountParameters& kept = data->accountCreationRequest.getAccountParameters();
    kept.setOption1(uint8_t(response->getNumber1() & 0xFF));
    kept.setOption2(uint8_t(response->getNumber2() & 0xFF));
    if (response->getTosText3().c_str()[0] == '\0' || response->getTosText2().c_str()[0] == '\0')
    {
        fetchFailed();
        return;
    }
    data->setDocumentLocations(response->getTosText3().c_str(), response->getTosText1().c_str(),
                               response->getTosText2().c_str());
    onEnter();
}

void LoginStateLegalDocuments::acceptLegalDocuments()
{
    LoginData* data = getLoginData();
    Authentication::AcceptTosRequest request(kTemporaryMemoryGroup);
    request.setTosText3(data != nullptr ? data->documentPath : "");
    if (m_context->authentication != nullptr)
        m_context->authentication->acceptTos(
            nullptr, &request,
            Authentication::AcceptTosJob::Callback::bind<&LoginStateLegalDocuments::onAcceptReply>(this), 0,
            kAccountRequestTimeoutMs);
}

void LoginStateLegalDocuments::onAcceptReply(uint32_t, uint32_t)
{
    // Whatever the service said, the documents were shown and accepted.
    leaveForNextState();
}

void LoginStateLegalDocuments::declineLegalDocuments()
{
    disconnectFromService(m_context, 0);
}

void LoginStateLegalDocuments::cancel()
{
    disconnectFromService(m_context, 0);
}

// CREATE_ACCOUNT

void LoginStateCreateAccount::onEnter()
{
    LoginData* data = getLoginData();
    if (data != nullptr && data->guest != 0)
    {
        Authentication::CreateAccountParameters parameters(kTemporaryMemoryGroup);
        parameters.setCountryCode(data->country);
        parameters.setShortCode("en");
        createAccountWithParameters(parameters);
        return;
    }
    refreshPrompt();
}

void LoginStateCreateAccount::refreshPrompt()
{
    if (m_context->hub != nullptr)
        m_context->hub->getScheduler().scheduleDeferredCall(
            nullptr, Functor<>::bind<&LoginStateCreateAccount::deliverDetailsPrompt>(this), this, 0);
}

void LoginStateCreateAccount::deliverDetailsPrompt()
{
    LoginData* data = getLoginData();
    void* parameters = data != nullptr ? &data->accountCreationRequest.getAccountParameters() : nullptr;
    m_manager->notifyLoginListeners([parameters](LoginManagerListener* listener)
                                    { listener->onAccountDetailsRequired(parameters); });
}

void LoginStateCreateAccount::cancel()
{
    m_machine->changeState(ACCOUNT_LOGIN, -1, -1);
}

void LoginStateCreateAccount::createAccountWithParameters(
    const Authentication::CreateAccountParameters& parameters)
{
    LoginData* data = getLoginData();
    if (data == nullptr)
        return;
    copyBoundedText(data->email, sizeof data->email, parameters.getEmail().c_str());
    copyBoundedText(data->password, sizeof data->password, parameters.getPassword().c_str());
    Authentication::CreateAccountParameters& kept = data->accountCreationRequest.getAccountParameters();
    // The title may hand back the very parameters it was given.
    if (&kept != &parameters)
        Tdf::copyInto(kept, parameters);
    kept.setText2(data->documentPath);
    kept.setCountryCode(data->country);
    kept.setBirthPart1(data->dateOfBirth1);
    kept.setBirthPart2(data->dateOfBirth2);
    kept.setBirthPart3(data->dateOfBirth3);
    if (data->secondOptInAllowed == 0)
        kept.setOption2(0);
    kept.setFlag(data->guest != 0);
    kept.setDeviceId(data->deviceId);
    if (m_context->authentication != nullptr)
        m_context->authentication->createAccount(
            nullptr, &kept,
            Authentication::CreateAccountJob::Callback::bind<&LoginStateCreateAccount::onCreateAccountReply>(
                this),
            0, kAccountRequestTimeoutMs);
}

void LoginStateCreateAccount::onCreateAccountReply(Authentication::CreateAccountResponse* response,
                                                   Authentication::FieldValidateErrorList* errors,
                                                   uint32_t error, uint32_t)
{
    if (!isConnected())
        return;
    if (error == kPendingAccountError)
    {
        disconnectFromService(m_context, kPendingAccountError);
        return;
    }
    if (error != 0 || response == nullptr)
    {
        m_manager->notifyLoginListeners([error, errors](LoginManagerListener* listener)
                                        { listener->onCreateAccountError(error, errors); });
        return;
    }
    m_context->accountId = uint64_t(response->getAccountId());
    m_manager->setApiLoginState(10, 0);
    LoginData* data = getLoginData();
    if (data != nullptr && data->guest != 0)
        sendDeviceLoginGuest();
    else if (data != nullptr && data->email[0] == '\0')
        // Without an address the new account logs in by the persona name the service gave it.
        sendExpressLogin("", data->password, response->getPersonaName().c_str());
    else if (data != nullptr && data->password[0] != '\0')
        requestSignInToken(data);
    else
        m_machine->changeState(PERSONA_SELECT, -1, -1);
}

void LoginStateCreateAccount::requestSignInToken(LoginData* data)
{
    Authentication::LoginRequest request(kTemporaryMemoryGroup);
    request.setEmail(data->email);
    request.setPassword(data->password);
    request.setDeviceId(data->deviceId);
    if (m_context->authentication != nullptr)
        m_context->authentication->login(
            nullptr, &request,
            Authentication::LoginJob::Callback::bind<&LoginStateCreateAccount::onSignInTokenReply>(this), 0,
            kLoginRequestTimeoutMs);
    // The request has left: nothing needs the password any longer.
    data->wipePassword();
    if (m_context->authentication == nullptr)
        m_machine->changeState(PERSONA_SELECT, -1, -1);
}

void LoginStateCreateAccount::onSignInTokenReply(Authentication::LoginResponse* response,
                                                 Authentication::CreateAccountResponse*, uint32_t error, uint32_t)
{
    if (!isConnected())
        return;
    // Without the token the account still signs in now; only the next start asks again.
    if (error == 0 && response != nullptr)
        m_context->setLoginToken(response->getToken().c_str(), 0, kPcLoginToken);
    m_machine->changeState(PERSONA_SELECT, -1, -1);
}
} // namespace Fenra
