#include "network/services/login_service.h"

#include <algorithm>
#include <cstring>

#include "network/network_request.h"
#include "network/request_router.h"
#include "network/service_requests.h"
#include "network/services/simple_services.h"
#include "online/client/components/authentication_component.h"
#include "online/client/components/util_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/login_manager.h"
#include "online/client/login/login_data.h"
#include "platform/secret_wipe.h"

namespace
{
constexpr uint32_t kLoginKinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
constexpr uint32_t kLoginRequestTimeoutMs = 10000;
constexpr int32_t kLoginDoneState = 11;
constexpr uint32_t kInvalidLoginAction = 0x80070000u; // SDK_ERR_INVALID_LOGIN_ACTION

// The fixed 16-bit texts of the requests as 8-bit texts of the same capacity: units above 127
// become '?', and the last byte always ends the text.
template <size_t N, size_t M> void NarrowText(char (&out)[N], const char16_t (&in)[M])
{
    static_assert(N >= M);
    size_t i = 0;
    for (; i + 1 < M && in[i] != 0; ++i)
        out[i] = in[i] < 128 ? char(in[i]) : '?';
    std::memset(out + i, 0, N - i);
}

// A text of the answer into a caller's buffer of the given size, cut and terminated.
void CopyCut(char* out, uint32_t bytes, const char* text)
{
    if (out == nullptr || bytes == 0)
        return;
    const size_t length = std::min<size_t>(std::strlen(text), bytes - 1);
    std::memcpy(out, text, length);
    out[length] = 0;
}

template <size_t N> void Wipe(char (&text)[N])
{
    platform::WipeSecret(text, N);
}

// A request of at least the payload's size, copied out whole.
template <class T> bool ReadRequest(const void* message, uint32_t size, T& out)
{
    if (message == nullptr || size < sizeof(T))
        return false;
    std::memcpy(static_cast<void*>(&out), message, sizeof(T));
    return true;
}

// The refine rules: {base code, field, field error (0: any), new code}, tried in order.
struct RefineRule
{
    uint32_t base;
    uint32_t field;
    uint32_t fieldError;
    uint32_t code;
};
constexpr uint32_t kAnyFieldError = 0xFFFFFFFFu;
constexpr RefineRule kRefineRules[] = {
    {28, 4, 7, 39}, {28, 1, 7, 38}, {28, 6, 1, 27}, {21, 1, 7, 38}, {21, 1, 1, 42},
    {34, 2, kAnyFieldError, 35}, {34, 4, kAnyFieldError, 36}, {28, 2, kAnyFieldError, 37},
    {28, 4, kAnyFieldError, 18}, {28, 1, kAnyFieldError, 42},
};
} // namespace

const OnlineService::ErrorCode LoginService::kErrors[kErrorCount] = {
    {0x00120001u, 17}, // AUTH_ERR_PERSONA_NOT_FOUND
    {0x00290001u, 20}, // AUTH_ERR_DEACTIVATED
    {0x000C0001u, 21}, // AUTH_ERR_INVALID_PASSWORD
    {0x000B0001u, 23}, // AUTH_ERR_INVALID_USER
    {0x00100001u, 27}, // AUTH_ERR_TOO_YOUNG
    {0x00D30001u, 27}, // AUTH_ERR_FIELD_TOO_YOUNG
    {0x00140001u, 28}, // AUTH_ERR_INVALID_PMAIL
    {0x00150001u, 28}, // AUTH_ERR_INVALID_FIELD
    {0x00C90001u, 28}, // AUTH_ERR_FIELD_INVALID_CHARS
    {0x00CA0001u, 28}, // AUTH_ERR_FIELD_TOO_SHORT
    {0x00CB0001u, 28}, // AUTH_ERR_FIELD_TOO_LONG
    {0x00CC0001u, 28}, // AUTH_ERR_FIELD_MUST_BEGIN_WITH_LETTER
    {0x00CD0001u, 28}, // AUTH_ERR_FIELD_MISSING
    {0x00CE0001u, 28}, // AUTH_ERR_FIELD_INVALID
    {0x00D00001u, 28}, // AUTH_ERR_FIELD_NEEDS_SPECIAL_CHARS
    {0x00D10001u, 28}, // AUTH_ERR_FIELD_ALREADY_EXISTS
    {0x00D20001u, 28}, // AUTH_ERR_FIELD_NEEDS_CONSENT
    {0x00200001u, 29}, // AUTH_ERR_PERSONA_BANNED
    {0x00130001u, 30}, // AUTH_ERR_PERSONA_INACTIVE
    {0x002A0001u, 31}, // AUTH_ERR_PENDING
    {0x002B0001u, 32}, // AUTH_ERR_BANNED
    {0x002C0001u, 33}, // AUTH_ERR_DISABLED
    {0x000F0001u, 34}, // AUTH_ERR_EXISTS
    {0x00160001u, 37}, // AUTH_ERR_INVALID_EMAIL
    {0x00CF0001u, 41}, // AUTH_ERR_FIELD_NOT_ALLOWED
};

LoginService::LoginService() : OnlineService(kErrors, kErrorCount) {}

LoginService::~LoginService()
{
    WipeCredentials();
}

void LoginService::RegisterTypes(RequestRouter& router)
{
    for (uint32_t kind : kLoginKinds)
        router.RegisterType(kind, this);
}

uint32_t LoginService::RefineAccountError(uint32_t error, const FieldError* details, uint32_t detailCount) const
{
    const uint32_t code = MapError(error);
    if (details == nullptr)
        return code;
    for (const RefineRule& rule : kRefineRules)
    {
        if (rule.base != code)
            continue;
        uint32_t matches = 0;
        for (uint32_t i = 0; i < detailCount; ++i)
            if (details[i].field == rule.field &&
                (rule.fieldError == kAnyFieldError || details[i].error == rule.fieldError))
                ++matches;
        if (matches == 1)
            return rule.code;
    }
    return code;
}

Fenra::LoginManager* LoginService::ManagerOf(uint32_t userIndex)
{
    if (m_hub == nullptr)
        return nullptr;
    Fenra::LoginManager* manager = m_hub->getLoginManager(userIndex);
    if (manager != nullptr && manager != m_manager)
    {
        if (m_manager != nullptr)
            m_manager->removeLoginListener(this);
        m_manager = manager;
        m_manager->addLoginListener(this);
    }
    return manager;
}

const Fenra::LoginManager* LoginService::ReadManager(uint32_t userIndex, bool loggedIn) const
{
    if (m_hub == nullptr || (loggedIn && !IsLoggedIn()))
        return nullptr;
    return m_hub->getLoginManager(userIndex);
}

bool LoginService::HasAccountId() const
{
    const Fenra::LoginManager* manager = ReadManager(0, false);
    return manager != nullptr && manager->getAccountId() != 0;
}

bool LoginService::HasUserId(uint32_t userIndex) const
{
    const Fenra::LoginManager* manager = ReadManager(userIndex, false);
    return manager != nullptr && manager->getUserId() != 0;
}

uint32_t LoginService::GetPersonaValue(uint32_t userIndex) const
{
    const Fenra::LoginManager* manager = ReadManager(userIndex, true);
    return manager != nullptr ? manager->getPersonaValue() : 0;
}

uint32_t LoginService::GetConsoleSessionValue(uint32_t userIndex) const
{
    const Fenra::LoginManager* manager = ReadManager(userIndex, true);
    return manager != nullptr ? manager->getConsoleSessionValue() : 0;
}

bool LoginService::GetSessionFlag(uint32_t userIndex) const
{
    const Fenra::LoginManager* manager = ReadManager(userIndex, true);
    return manager != nullptr && manager->getSessionFlag();
}

bool LoginService::GetLoginReplyFlag(uint32_t userIndex) const
{
    const Fenra::LoginManager* manager = ReadManager(userIndex, false);
    return manager != nullptr && manager->getLoginReplyFlag();
}

bool LoginService::GetAccountFlags(uint32_t userIndex, uint8_t* flags) const
{
    if (flags == nullptr)
        return false;
    flags[0] = m_telemetry != nullptr && m_telemetry->IsEnabled() ? 1 : 0;
    if (m_hub == nullptr)
        return flags[0] != 0;
    const Fenra::LoginManager* manager = ReadManager(userIndex, true);
    if (manager == nullptr)
        return false;
    manager->getOptIns(&flags[1], &flags[2]);
    return true;
}

bool LoginService::GetLoginParameters(uint32_t userIndex, LoginParameters& out) const
{
    Fenra::LoginManager* manager = m_hub != nullptr && IsLoggedIn() ? m_hub->getLoginManager(userIndex) : nullptr;
    if (manager == nullptr)
        return false;
    const Fenra::LoginTokenRecord& token = manager->getContext()->getLoginToken();
    if (token.text[0] == 0)
        return false;
    static_assert(Fenra::LoginTokenRecord::kTextSize <= LoginParameters::kTokenBytes);
    platform::WipeSecret(&out, sizeof out);
    std::memcpy(out.AuthToken, token.text, Fenra::LoginTokenRecord::kTextSize);
    out.AuthToken[Fenra::LoginTokenRecord::kTextSize - 1] = 0;
    out.LoginType = token.type;
    out.PersonaId = token.id;
    return true;
}

void LoginService::CompletePending(uint32_t code, const char* text, int32_t extra)
{
    // Whatever answered the sign-in operation, its e-mail and password are no longer needed.
    WipeCredentials();
    if (m_pendingKind == kNoPendingKind)
        return;
    const uint32_t kind = uint32_t(m_pendingKind);
    m_pendingKind = kNoPendingKind;
    pending.Complete(kind, code, text, extra);
}

void LoginService::CompleteMapped(uint32_t error)
{
    CompletePending(MapError(error), error != 0 ? "Login error" : nullptr, error != 0 ? int32_t(error) : -1);
}

void LoginService::CompleteRefined(uint32_t error, const void* fieldErrors)
{
    FieldError details[16];
    uint32_t count = 0;
    const auto* list = static_cast<const Fenra::Authentication::FieldValidateErrorList*>(fieldErrors);
    if (list != nullptr)
    {
        const auto& entries = list->getList();
        for (size_t i = 0; i < entries.vectorSize() && count < std::size(details); ++i)
        {
            const Fenra::Authentication::FieldValidationError& entry = *entries.at(i);
            details[count++] = {uint32_t(entry.getField()), uint32_t(entry.getError())};
        }
    }
    CompletePending(RefineAccountError(error, list != nullptr ? details : nullptr, count), "Account error",
                    int32_t(error));
}

void LoginService::HandleRequest(const void* message, uint32_t size)
{
    const uint32_t kind = MessageKind(message, size);
    const uint32_t requestId = MessageRequestId(message, size);
    if (requestId == NetworkRequest::kNoRequestId)
        return;
    if (!pending.Acquire(kind, requestId))
        return;
    if (m_pendingKind != kNoPendingKind)
    {
        // One sign-in operation at a time; the one in hand keeps its place.
        const uint32_t busy[3] = {requestId, 8, 0xFFFFFFFFu};
        pending.CompleteWithResult12(busy, "Busy");
        return;
    }
    m_pendingKind = int32_t(kind);
    if (m_hub == nullptr)
    {
        CompletePending(1, kNoHubText, -1);
        return;
    }
    switch (kind)
    {
    case kLoginRequest: {
        ServicePlayerFlagRequest request;
        Fenra::LoginManager* manager = ReadRequest(message, size, request) ? ManagerOf(request.player) : nullptr;
        if (manager == nullptr)
            break;
        if (IsLoggedIn())
        {
            CompletePending(0, nullptr, -1);
            return;
        }
        if (manager->getState() == kLoginDoneState)
            return;
        m_loginInProgress = 1;
        m_loginUser = uint8_t(request.player);
        manager->startAccountLogin();
        return;
    }
    case kPasswordLoginRequest: {
        ServicePasswordLoginRequest request;
        Fenra::LoginManager* manager = ReadRequest(message, size, request) ? ManagerOf(request.player) : nullptr;
        if (manager == nullptr)
            break;
        NarrowText(m_email, request.email);
        NarrowText(m_password, request.password);
        manager->loginWithCredentials(m_email, m_password, nullptr, 1);
        return;
    }
    case kTokenLoginRequest: {
        ServiceTokenLoginRequest request;
        Fenra::LoginManager* manager = ReadRequest(message, size, request) ? ManagerOf(request.player) : nullptr;
        if (manager == nullptr)
            break;
        if (manager->getState() == kLoginDoneState)
        {
            CompletePending(0, nullptr, -1);
            return;
        }
        auto* token = Fenra::newInDefaultGroup<Fenra::LoginTokenRecord>();
        if (token == nullptr)
            break;
        LoginParameters block;
        std::memcpy(&block, request.block, sizeof block);
        static_assert(Fenra::LoginTokenRecord::kTextSize <= LoginParameters::kTokenBytes);
        std::memcpy(token->text, block.AuthToken, Fenra::LoginTokenRecord::kTextSize);
        token->text[Fenra::LoginTokenRecord::kTextSize - 1] = 0;
        token->type = block.LoginType;
        token->id = block.PersonaId;
        platform::WipeSecret(&block, sizeof block);
        m_loginInProgress = 1;
        m_loginUser = uint8_t(request.player);
        manager->startSilentLogin(token);
        platform::WipeSecret(token->text, sizeof token->text);
        Fenra::deleteInDefaultGroup(token);
        platform::WipeSecret(request.block, sizeof request.block);
        return;
    }
    case kPrepareAccountRequest: {
        ServiceWordRequest request;
        Fenra::LoginManager* manager = ReadRequest(message, size, request) ? ManagerOf(request.value) : nullptr;
        if (manager == nullptr)
            break;
        manager->startCreateAccount();
        return;
    }
    case kSetAccountInfoRequest: {
        ServiceAccountInfoRequest request;
        Fenra::LoginManager* manager = ReadRequest(message, size, request) ? ManagerOf(request.player) : nullptr;
        if (manager == nullptr)
            break;
        request.country[sizeof request.country - 1] = 0;
        manager->checkAge(request.country, request.day, request.month, request.year);
        return;
    }
    case kCreateAccountRequest: {
        ServiceCreateAccountRequest request;
        Fenra::LoginManager* manager = ReadRequest(message, size, request) ? ManagerOf(request.player) : nullptr;
        if (manager == nullptr || m_account == nullptr)
            break;
        NarrowText(m_email, request.email);
        NarrowText(m_password, request.password);
        request.language[sizeof request.language - 1] = 0;
        m_account->setEmail(m_email);
        m_account->setPassword(m_password);
        m_account->setShortCode(request.language);
        if (manager->getUserId() != 0)
        {
            // An account of its own already: no step takes a second one.
            CompletePending(MapError(kInvalidLoginAction), "Invalid login action", int32_t(kInvalidLoginAction));
            return;
        }
        manager->createAccountWithParameters(*m_account);
        return;
    }
    case kTermsAnswerRequest: {
        ServicePlayerFlagRequest request;
        Fenra::LoginManager* manager = ReadRequest(message, size, request) ? ManagerOf(request.player) : nullptr;
        if (manager == nullptr)
            break;
        if (request.flag != 0)
        {
            manager->acceptLegalDocuments();
            return;
        }
        manager->declineLegalDocuments();
        if (m_hub->getConnectionApi() != nullptr)
            m_hub->getConnectionApi()->disconnect(0);
        CompletePending(0, nullptr, -1);
        return;
    }
    case kCancelLoginRequest: {
        ServiceWordRequest request;
        Fenra::LoginManager* manager = ReadRequest(message, size, request) ? ManagerOf(request.value) : nullptr;
        if (manager == nullptr)
            break;
        manager->logout();
        return;
    }
    case kAddPersonaRequest: {
        ServiceAddPersonaRequest request;
        Fenra::LoginManager* manager = ReadRequest(message, size, request) ? ManagerOf(request.player) : nullptr;
        if (manager == nullptr)
            break;
        char name[ServiceRequestSlots::kPersona];
        NarrowText(name, request.persona);
        manager->createPersona(name);
        return;
    }
    case kForgotPasswordRequest: {
        ServiceForgotPasswordRequest request;
        Fenra::LoginManager* manager = ReadRequest(message, size, request) ? ManagerOf(0) : nullptr;
        Fenra::AuthenticationComponent* authentication =
            manager != nullptr ? manager->getContext()->authentication : nullptr;
        if (authentication == nullptr)
            break;
        NarrowText(m_email, request.email);
        Fenra::Authentication::PasswordForgotRequest forgot(Fenra::kTemporaryMemoryGroup);
        forgot.setEmail(m_email);
        authentication->passwordForgot(
            nullptr, &forgot, Fenra::Authentication::PasswordForgotJob::Callback::bind<&LoginService::OnPasswordForgot>(this),
            Fenra::FunctorBase(), 0, kLoginRequestTimeoutMs);
        return;
    }
    case kSpamOptionsRequest: {
        ServiceSpamOptionsRequest request;
        Fenra::LoginManager* manager = ReadRequest(message, size, request) ? ManagerOf(request.player) : nullptr;
        Fenra::UtilComponent* util = manager != nullptr ? manager->getContext()->util : nullptr;
        if (util == nullptr)
            break;
        m_optionsUser = uint8_t(request.player);
        m_options[0] = request.otInfo;
        m_options[1] = request.shareInfo;
        m_shareUsage = request.shareUsage != 0 ? 1 : 0;
        Fenra::Util::UserSettingsSaveRequest save(Fenra::kTemporaryMemoryGroup);
        save.setKey(kShareUsageKey);
        save.setData(m_shareUsage != 0 ? "TRUE" : "FALSE");
        uint32_t jobId = 0;
        using Saved = Fenra::Util::UserSettingsSaveJob::Callback;
        util->userSettingsSave(&jobId, &save, Saved::bind<&LoginService::OnShareUsageSaved>(this), 0,
                               kLoginRequestTimeoutMs);
        if (jobId == 0)
            break;
        return;
    }
    case kAccountUpdateRequest: {
        ServiceAccountUpdateRequest request;
        Fenra::LoginManager* manager = ReadRequest(message, size, request) ? ManagerOf(request.player) : nullptr;
        if (manager == nullptr)
        {
            platform::WipeSecret(&request, sizeof request);
            break;
        }
        // Only a flagged e-mail or new password is sent; the current password always is.
        const bool newEMail = request.hasNewEMail != 0;
        const bool newPasswordSet = request.hasNewPassword != 0;
        char newPassword[kPasswordBytes];
        NarrowText(m_email, request.newEMail);
        NarrowText(newPassword, request.newPassword);
        NarrowText(m_password, request.password);
        platform::WipeSecret(&request, sizeof request);
        // The request is read during the call: the copies go at once.
        manager->updateAccountDetails(newEMail ? m_email : nullptr, m_password, newPasswordSet ? newPassword : nullptr,
                                      Fenra::Functor<uint32_t, uint32_t>());
        Wipe(newPassword);
        WipeCredentials();
        return;
    }
    case kAccountInfoRequest: {
        ServiceWordRequest request;
        Fenra::LoginManager* manager = ReadRequest(message, size, request) ? ManagerOf(request.value) : nullptr;
        if (manager == nullptr)
            break;
        // A refusal comes back through the login manager's listener.
        using Fetched = Fenra::Functor<uint32_t, uint32_t, bool, bool>;
        manager->getAccount(Fetched::bind<&LoginService::OnAccountFetched>(this));
        return;
    }
    case kTermsAddressesRequest: {
        ServiceTermsAddressesRequest request;
        Fenra::LoginManager* manager = ReadRequest(message, size, request) ? ManagerOf(request.player) : nullptr;
        Fenra::AuthenticationComponent* authentication =
            manager != nullptr ? manager->getContext()->authentication : nullptr;
        if (authentication == nullptr)
            break;
        Fenra::Authentication::GetTosInfoRequest info(Fenra::kTemporaryMemoryGroup);
        info.setText("pc");
        using Answer = Fenra::Authentication::GetTosInfoJob::Callback;
        if (authentication->getTosInfo(nullptr, &info, Answer::bind<&LoginService::OnTermsInfo>(this), 0,
                                       kLoginRequestTimeoutMs) == 0)
            break;
        m_termsBuffers[0] = request.termsPath;
        m_termsBuffers[1] = request.privacyPath;
        m_termsBuffers[2] = request.base;
        return;
    }
    case kReactivateRequest: {
        ServicePasswordLoginRequest request;
        Fenra::LoginManager* manager = ReadRequest(message, size, request) ? ManagerOf(request.player) : nullptr;
        if (manager == nullptr || m_account == nullptr)
            break;
        NarrowText(m_email, request.email);
        NarrowText(m_password, request.password);
        m_account->setEmail(m_email);
        m_account->setPassword(m_password);
        manager->createAccountWithParameters(*m_account);
        return;
    }
    default:
        break;
    }
    CompletePending(1, "Request not carried out", -1);
}

void LoginService::SetTelemetryEnabled(bool enabled)
{
    if (m_telemetry != nullptr)
        m_telemetry->SetEnabled(enabled);
}

void LoginService::OnShareUsageSaved(uint32_t error, uint32_t)
{
    if (error == 0)
        SetTelemetryEnabled(m_shareUsage != 0);
    if (m_pendingKind != int32_t(kSpamOptionsRequest))
        return;
    // A failed save is not reported here: the account update that follows ends the request.
    Fenra::LoginManager* manager = ManagerOf(m_optionsUser);
    if (manager == nullptr)
    {
        CompletePending(1, "Request not carried out", -1);
        return;
    }
    manager->updateOptIns(int8_t(m_options[0]), int8_t(m_options[1]), Fenra::Functor<uint32_t, uint32_t>());
}

void LoginService::OnAccountFetched(uint32_t error, uint32_t, bool, bool)
{
    if (m_pendingKind != int32_t(kAccountInfoRequest))
        return;
    if (error != 0)
    {
        CompleteMapped(error);
        return;
    }
    Fenra::UtilComponent* util = m_manager != nullptr ? m_manager->getContext()->util : nullptr;
    uint32_t jobId = 0;
    if (util != nullptr)
    {
        Fenra::Util::UserSettingsLoadRequest load(Fenra::kTemporaryMemoryGroup);
        load.setKey(kShareUsageKey);
        using Loaded = Fenra::Util::UserSettingsLoadJob::Callback;
        util->userSettingsLoad(&jobId, &load, Loaded::bind<&LoginService::OnShareUsageLoaded>(this), 0,
                               kLoginRequestTimeoutMs);
    }
    if (jobId == 0)
        CompletePending(1, "Request not carried out", -1);
}

void LoginService::OnShareUsageLoaded(Fenra::Util::UserSettingsResponse* response, uint32_t error, uint32_t)
{
    uint32_t code = 0;
    if (error == 0)
    {
        if (response != nullptr && std::strcmp(response->getKey().c_str(), kShareUsageKey) == 0)
            SetTelemetryEnabled(std::strcmp(response->getData().c_str(), "TRUE") == 0);
    }
    else if (error != kSettingNotFound)
    {
        code = MapError(error);
    }
    if (m_pendingKind != int32_t(kAccountInfoRequest))
        return;
    CompletePending(code, code != 0 ? "Login error" : nullptr, error != 0 ? int32_t(error) : -1);
}

void LoginService::OnTermsInfo(Fenra::Authentication::GetTosInfoResponse* response, uint32_t error, uint32_t)
{
    char* buffers[3] = {m_termsBuffers[0], m_termsBuffers[1], m_termsBuffers[2]};
    ForgetTermsBuffers();
    if (m_pendingKind != int32_t(kTermsAddressesRequest))
        return;
    if (error != 0 || response == nullptr)
    {
        CompleteMapped(error != 0 ? error : kInvalidLoginAction);
        return;
    }
    // The terms path, the privacy path and the host they are relative to.
    const char* texts[3] = {response->getTosText3().c_str(), response->getTosText1().c_str(),
                            response->getTosText2().c_str()};
    if (texts[0][0] == 0 || texts[2][0] == 0)
    {
        CompletePending(19, "No terms of service", -1);
        return;
    }
    for (size_t i = 0; i < 3; ++i)
        CopyCut(buffers[i], ServiceRequestSlots::kTermsTextBytes, texts[i]);
    CompletePending(0, nullptr, -1);
}

void LoginService::ForgetTermsBuffers()
{
    m_termsBuffers[0] = m_termsBuffers[1] = m_termsBuffers[2] = nullptr;
}

void LoginService::OnPasswordForgot(uint32_t error, uint32_t, Fenra::FunctorBase)
{
    if (m_pendingKind == int32_t(kForgotPasswordRequest))
        CompleteMapped(error);
}

void LoginService::Cancel(uint32_t requestId)
{
    if (m_pendingKind == int32_t(kTermsAddressesRequest))
    {
        // Its answer still ends the request, but the caller's buffers may be gone by then.
        for (uint32_t slot = 0; slot < PendingRequestTable::kSlots; ++slot)
            if (pending.IsInUse(slot) && pending.GetSlot(slot).requestId == requestId &&
                pending.GetSlot(slot).kind == kTermsAddressesRequest)
                ForgetTermsBuffers();
        return;
    }
    if (m_pendingKind != int32_t(kTokenLoginRequest) || m_loginInProgress == 0)
        return;
    for (uint32_t slot = 0; slot < PendingRequestTable::kSlots; ++slot)
    {
        if (!pending.IsInUse(slot) || pending.GetSlot(slot).requestId != requestId ||
            pending.GetSlot(slot).kind != kTokenLoginRequest)
            continue;
        if (Fenra::LoginManager* manager = ManagerOf(m_loginUser); manager != nullptr)
            manager->logout();
        m_loginInProgress = 0;
        m_loginUser = kNoUser;
        CompletePending(4, "Cancelled", -1);
        return;
    }
}

void LoginService::OnHubCreated(Fenra::FenraHub* hub, IAllocator*, void*)
{
    m_hub = hub;
    if (hub == nullptr)
        return;
    hub->addUserStateListener(this, 0);
    ManagerOf(0);
    m_account = Fenra::newInDefaultGroup<Fenra::Authentication::CreateAccountParameters>(Fenra::kTemporaryMemoryGroup);
}

void LoginService::OnHubDestroyed(Fenra::FenraHub* hub, IAllocator*)
{
    if (hub != nullptr)
        hub->removeUserStateListener(this, 0);
    if (m_manager != nullptr)
        m_manager->removeLoginListener(this);
    m_manager = nullptr;
    if (m_account != nullptr)
    {
        m_account->setPassword("");
        m_account->setEmail("");
        Fenra::deleteInDefaultGroup(m_account);
    }
    m_account = nullptr;
    m_hub = nullptr;
    WipeCredentials();
    ClearLogin();
    ForgetTermsBuffers();
}

void LoginService::Release()
{
    WipeCredentials();
    m_state = State{};
    m_pendingKind = kNoPendingKind;
    m_loginInProgress = 0;
    m_sessionKeyRequested = 0;
    m_loginUser = kNoUser;
    ForgetTermsBuffers();
    pending.Reset();
}

void LoginService::ClearLogin()
{
    m_state.loggedIn = 0;
    Wipe(m_state.sessionKey);
}

void LoginService::WipeCredentials()
{
    Wipe(m_email);
    Wipe(m_password);
}

void LoginService::RequestSessionKey()
{
    Fenra::AuthenticationComponent* authentication =
        m_manager != nullptr ? m_manager->getContext()->authentication : nullptr;
    if (authentication == nullptr)
        return;
    m_sessionKeyRequested = 1;
    authentication->createWalUserSession(
        nullptr, Fenra::Authentication::CreateWalUserSessionJob::Callback::bind<&LoginService::OnSessionKey>(this), 0,
        kLoginRequestTimeoutMs);
}

void LoginService::OnSessionKey(Fenra::Authentication::CreateWalUserSessionResponse* response, uint32_t error,
                                uint32_t)
{
    m_loginInProgress = 0;
    m_sessionKeyRequested = 0;
    m_loginUser = kNoUser;
    if (error != 0 || response == nullptr)
    {
        ClearLogin();
        if (m_hub != nullptr && m_hub->getConnectionApi() != nullptr)
            m_hub->getConnectionApi()->disconnect(error);
        CompleteMapped(error);
        return;
    }
    // The key of this session replaces whatever an earlier one left.
    Wipe(m_state.sessionKey);
    std::strncpy(m_state.sessionKey, response->getSessionKey().c_str(), kSessionKeyBytes - 1);
    std::memset(m_state.personaName, 0, sizeof m_state.personaName);
    if (m_manager != nullptr)
        std::memcpy(m_state.personaName, m_manager->getPersonaName(),
                    strnlen(m_manager->getPersonaName(), sizeof m_state.personaName));
    m_state.loggedIn =
        m_hub != nullptr && m_hub->getUserState(0) == kLoginDoneState && m_state.sessionKey[0] != 0 ? 1 : 0;
    CompletePending(0, nullptr, -1);
}

void LoginService::onStateChanged(Fenra::StateNotifier*, uint32_t, int32_t oldState, int32_t newState,
                                  uint32_t error)
{
    if (newState == kLoginDoneState && m_pendingKind != kNoPendingKind && m_loginInProgress != 0 &&
        m_sessionKeyRequested == 0)
        RequestSessionKey();
    if (newState < kLoginDoneState)
        ClearLogin();
    if (error == 0)
        return;
    if (oldState >= kLoginDoneState && newState <= 10)
    {
        WipeCredentials();
        pending.CompleteAll(2, int32_t(error));
        m_loginInProgress = 0;
        m_sessionKeyRequested = 0;
        m_loginUser = kNoUser;
    }
    else if (m_pendingKind != kNoPendingKind)
    {
        CompleteMapped(error);
    }
    m_pendingKind = kNoPendingKind;
}

void LoginService::onAgeCheckRequired()
{
    CompletePending(15, nullptr, -1);
}

void LoginService::onLegalDocumentsReady(const char*, const char*)
{
    // The terms wait for the player's answer: 19, the two words of the step unused here. The
    // login that led here has been answered.
    WipeCredentials();
    if (m_pendingKind == kNoPendingKind)
        return;
    const uint32_t kind = uint32_t(m_pendingKind);
    m_pendingKind = kNoPendingKind;
    for (uint32_t slot = 0; slot < PendingRequestTable::kSlots; ++slot)
    {
        if (!pending.IsInUse(slot) || pending.GetSlot(slot).kind != kind)
            continue;
        const uint32_t result[5] = {pending.GetSlot(slot).requestId, 19, 0xFFFFFFFFu, 0, 0};
        pending.CompleteWithResult20(result, "Terms of service");
    }
}

void LoginService::onAccountDetailsRequired(void* parameters)
{
    if (parameters != nullptr && m_account != nullptr)
        Fenra::Tdf::copyInto(*m_account, *static_cast<const Fenra::Authentication::CreateAccountParameters*>(parameters));
    CompletePending(16, nullptr, -1);
}

void LoginService::onAccountCheckError(uint32_t error)
{
    CompleteMapped(error);
}

void LoginService::onCreateAccountError(uint32_t error, void* fieldErrors)
{
    CompleteRefined(error, fieldErrors);
}

void LoginService::onCredentialsRequired()
{
    CompletePending(14, nullptr, -1);
}

void LoginService::onLoginError(uint32_t error)
{
    CompleteMapped(error);
}

void LoginService::onOptInsUpdated(uint32_t error)
{
    CompleteMapped(error);
}

void LoginService::onAccountDetailsUpdated(uint32_t error)
{
    CompleteMapped(error);
}

void LoginService::onPasswordReminderSent(uint32_t error)
{
    CompleteMapped(error);
}

void LoginService::onPersonaSelectionRequired(void* personas)
{
    // The password has been answered.
    WipeCredentials();
    const auto* list = static_cast<const Fenra::PersonaDetailsVector*>(personas);
    if (list == nullptr || list->vectorSize() == 0 || m_manager == nullptr)
    {
        CompletePending(17, "No persona on Ot Account", -1);
        return;
    }
    m_manager->selectPersona(list->at(0)->getDisplayName().c_str());
}

void LoginService::onCreatePersonaError(uint32_t error, void* fieldErrors)
{
    CompleteRefined(error, fieldErrors);
}

void LoginService::onLoginPersonaError(uint32_t error)
{
    CompleteMapped(error);
}

void LoginService::onLoginActionFailed(uint32_t error)
{
    CompleteMapped(error);
}

void LoginService::onLoggedOut(uint32_t error)
{
    ClearLogin();
    if (m_pendingKind != int32_t(kCancelLoginRequest))
        return;
    m_loginInProgress = 0;
    m_loginUser = kNoUser;
    CompleteMapped(error);
}

uint64_t LoginService::GetLocalUserId() const
{
    const Fenra::LoginManager* login = IsLoggedIn() && m_hub != nullptr ? m_hub->getLoginManager(0) : nullptr;
    return login != nullptr ? login->getUserId() : 0;
}
