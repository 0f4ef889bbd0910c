#include "flow/behaviours/service_operation_behaviours.h"

#include <cstring>

#include "core/text/unique_id.h"
#include "flow/behaviours/flow_online_links.h"
#include "flow/behaviours/flow_services.h"
#include "network/service_requests.h"
#include "network/network_module.h"
#include "platform/secret_wipe.h"

using namespace FlowServices;
using namespace FlowServiceOps;
namespace Params = FlowSignInParams;

namespace
{
using DovCore::UniqueId;
constexpr UniqueId kOperationKey = UniqueId::FromString("Operation");
constexpr UniqueId kSuccessExit = UniqueId::FromString("SUCCESS");
constexpr UniqueId kFailureExit = UniqueId::FromString("FAILURE");
constexpr UniqueId kNoPersonaExit = UniqueId::FromString("NO_PERSONA");
constexpr UniqueId kShowTermsExit = UniqueId::FromString("SHOW_TOS");
constexpr UniqueId kCreateExit = UniqueId::FromString("CREATE");
constexpr UniqueId kPCLoginExit = UniqueId::FromString("PC_LOGIN");
constexpr UniqueId kWrongPasswordExit = UniqueId::FromString("WRONG_PWD");
constexpr UniqueId kCountryExit = UniqueId::FromString("COUNTRY_S");

// The network module's errors the handlers answer on their own.
enum : uint32_t
{
    kErrorPCLogin = 14,
    kErrorCountry = 15,
    kErrorCreate = 16,
    kErrorNoPersona = 17,
    kErrorTerms = 19,
    kErrorWrongPassword = 21,
};

constexpr Row kRows[kOperationCount] = {
    {"Connect", "Connect to server", kConnectRequest, kGenericErrors, kConnected},
    {"Login", "Login to server", kLoginRequest, kLoginErrors, kLoggedIn},
    {"ConsoleSilentLogin", "Silent Login (console)", kLoginRequest, kPlainErrors, kLoggedIn},
    {"PCLogin", "pc Login to server", kPasswordLoginRequest, kLoginErrors, kLoggedIn},
    {"SilentLogin", "Silent Login to server", kTokenLoginRequest, kSilentErrors, kLoggedIn},
    {"PrepareCreateAccount", "PC Prepare Create Account", kPrepareAccountRequest, kAccountErrors,
     kAccountCreated},
    {"SetAccountInfo", "Set Account Info", kSetAccountInfoRequest, kAccountErrors, kLoggedIn},
    {"CreateAccount", "Create Account", kCreateAccountRequest, kAccountErrors, kAccountCreated},
    {"AcceptTofS", "Accept Terms of Service", kTermsAnswerRequest, kTermsErrors, kLoggedIn},
    {"DeclineTofS", "Decline Terms of Service", kTermsAnswerRequest, kGenericErrors, kLoggedIn},
    {"CancelLogin", "Cancel Login", kCancelLoginRequest, kGenericErrors, kCancelled},
    {"AddPersona", "Add Persona", kAddPersonaRequest, kGenericErrors, kLoggedIn},
    {"ForgotPassword", "Forgot Password", kForgotPasswordRequest, kGenericErrors, kLoggedIn},
    {"UpdateEMail", "Update EMail Address", kAccountUpdateRequest, kGenericErrors, kEMailUpdated},
    {"UpdatePassword", "Update Password", kAccountUpdateRequest, kGenericErrors, kPasswordUpdated},
    {"UpdateSpammable", "Update Spam Options", kSpamOptionsRequest, kGenericErrors, kRefetch},
    {"GetAccountInfo", "Get Account Info", kAccountInfoRequest, kGenericErrors, kAccountInfo},
    {"ReactivateAccount", "Reactivate Account", kReactivateRequest, kGenericErrors, kLoggedIn},
    {"RetrieveToSUrls", "Retrieve ToS URLs", kTermsAddressesRequest, kGenericErrors, kPlainSuccess},
    {"RetrieveToS", "Retrieve ToS", kTextFetchRequest, kTermsTextErrors, kTermsText},
    {"RetrievePrivacy", "Retrieve Privacy", kTextFetchRequest, kPrivacyTextErrors, kPrivacyText},
};

const FlowOnlineLinks& OpLinks()
{
    return GetFlowOnlineLinks();
}

// Messages may hold a password or a login token: they are cleared once the pool has its copy.
void WipeMessage(void* message, size_t bytes)
{
    platform::WipeSecret(message, bytes);
}

// True once the request is in the network module's input.
template <class Message> bool SendAndWipe(NetworkRequest& request, Message& message)
{
    const bool result = OnlineRequest::Send(request, message);
    WipeMessage(&message, sizeof message);
    return result;
}

void CopyWide(uint32_t field, char16_t* out, uint32_t slots)
{
    out[0] = 0;
    if (Ask(OpLinks().getSignInWide, false, field, out, slots))
        out[slots - 1] = 0;
    else
        out[0] = 0;
}

void CopyNarrow(uint32_t field, char* out, uint32_t capacity)
{
    out[0] = 0;
    if (Ask(OpLinks().getSignInNarrow, false, field, out, capacity))
        out[capacity - 1] = 0;
    else
        out[0] = 0;
}

int32_t Value(uint32_t field)
{
    return Ask(OpLinks().getSignInValue, 0, field);
}

void SetValue(uint32_t field, int32_t value)
{
    Tell(OpLinks().setSignInValue, field, value);
}

void ClearError()
{
    Tell(OpLinks().setSignInError, 0, -1);
}

uint32_t Player()
{
    return uint32_t(Ask(OpLinks().getLocalPlayerIndex, 0));
}

bool LoggedInNow()
{
    const NetworkModuleState* n = Network();
    return n != nullptr && n->IsLoggedInToServer();
}

// Appends the text (read no further than `limit` bytes) to the URL, which holds at most `room`
// characters.
void AppendBounded(char* url, size_t& length, size_t room, const char* text, size_t limit)
{
    if (text == nullptr)
        return;
    const size_t n = strnlen(text, limit);
    for (size_t i = 0; i < n && length < room; ++i)
        url[length++] = text[i];
    url[length] = 0;
}
} // namespace

namespace FlowServiceOps
{
uint32_t FindOperation(const char* name)
{
    for (uint32_t i = 0; name != nullptr && i < kOperationCount; ++i)
        if (std::strcmp(kRows[i].name, name) == 0)
            return i;
    return kNone;
}

const Row* GetRow(uint32_t operation)
{
    return operation < kOperationCount ? &kRows[operation] : nullptr;
}

bool NeedsConnection(uint32_t operation)
{
    switch (operation)
    {
    case kLogin:
    case kConsoleSilentLogin:
    case kPCLogin:
    case kSilentLogin:
    case kPrepareCreateAccount:
    case kSetAccountInfo:
    case kCreateAccount:
        return true;
    default:
        return false;
    }
}
} // namespace FlowServiceOps

void HSMBehaviourServiceOperation::OnFirstEnter()
{
    wasLoggedIn = LoggedInNow() ? 1 : 0;
    inFlight = kNone;
    requested = kNone;
    textBuffer = nullptr;
    textBufferBytes = 0;
    startedOperation = 0;
    const uint32_t operation = FindOperation(GetParameterText(kOperationKey.Value()));
    if (operation != kNone)
    {
        requested = operation;
        startedOperation = Start(operation) ? 1 : 0;
    }
}

bool HSMBehaviourServiceOperation::Start(uint32_t operation)
{
    const NetworkModuleState* n = Network();
    if (NeedsConnection(operation) && (n == nullptr || !n->IsConnectedToServer()))
        return Send(kConnect);
    return Send(operation);
}

bool HSMBehaviourServiceOperation::Send(uint32_t operation)
{
    inFlight = operation;
    request.Reset();
    const uint32_t kind = kRows[operation].kind;
    const OnlineRequestHeader header{kind};
    switch (operation)
    {
    case kConnect:
    case kPrepareCreateAccount:
    case kCancelLogin:
    case kGetAccountInfo:
    {
        ServiceWordRequest m{header, operation == kConnect ? 1u : Player()};
        if (SendAndWipe(request, m) && operation == kCancelLogin)
            SetValue(Params::kAccountCreated, 0);
        break;
    }
    case kLogin:
    case kConsoleSilentLogin:
    case kAcceptTofS:
    case kDeclineTofS:
    {
        ServicePlayerFlagRequest m{header, Player(), operation == kAcceptTofS ? 1u : 0u};
        SendAndWipe(request, m);
        break;
    }
    case kPCLogin:
    case kReactivateAccount:
    {
        ServicePasswordLoginRequest m{};
        m.header = header;
        CopyWide(Params::kEMail, m.email, ServiceRequestSlots::kEMail);
        CopyWide(Params::kPassword, m.password, ServiceRequestSlots::kPassword);
        m.player = Player();
        SendAndWipe(request, m);
        break;
    }
    case kSilentLogin:
    {
        SetValue(Params::kRememberMe, 1);
        ServiceTokenLoginRequest m{};
        m.header = header;
        if (!Ask(OpLinks().getRememberedAccount, false, m.block))
            WipeMessage(m.block, sizeof m.block);
        m.player = Player();
        m.flag = 0;
        SendAndWipe(request, m);
        break;
    }
    case kSetAccountInfo:
    {
        ServiceAccountInfoRequest m{};
        m.header = header;
        CopyNarrow(Params::kCountry, m.country, sizeof m.country);
        m.player = Player();
        m.day = Value(Params::kDay);
        m.month = Value(Params::kMonth);
        m.year = Value(Params::kYear);
        SendAndWipe(request, m);
        break;
    }
    case kCreateAccount:
    {
        ServiceCreateAccountRequest m{};
        m.header = header;
        CopyNarrow(Params::kLanguage, m.language, sizeof m.language);
        CopyWide(Params::kEMail, m.email, ServiceRequestSlots::kEMail);
        CopyWide(Params::kPassword, m.password, ServiceRequestSlots::kPassword);
        m.player = Player();
        m.flag = 0;
        SendAndWipe(request, m);
        break;
    }
    case kAddPersona:
    {
        ServiceAddPersonaRequest m{};
        m.header = header;
        CopyWide(Params::kPersona, m.persona, ServiceRequestSlots::kPersona);
        m.player = Player();
        SendAndWipe(request, m);
        break;
    }
    case kForgotPassword:
    {
        ServiceForgotPasswordRequest m{};
        m.header = header;
        CopyWide(Params::kEMail, m.email, ServiceRequestSlots::kEMail);
        m.player = Player();
        SendAndWipe(request, m);
        break;
    }
    case kUpdateEMail:
    case kUpdatePassword:
    {
        ServiceAccountUpdateRequest m{};
        m.header = header;
        if (operation == kUpdateEMail)
        {
            CopyWide(Params::kNewEMail, m.newEMail, ServiceRequestSlots::kEMail);
            m.hasNewEMail = 1;
        }
        else
        {
            CopyWide(Params::kNewPassword, m.newPassword, ServiceRequestSlots::kPassword);
            m.hasNewPassword = 1;
        }
        CopyWide(Params::kPassword, m.password, ServiceRequestSlots::kPassword);
        m.player = Player();
        SendAndWipe(request, m);
        break;
    }
    case kUpdateSpammable:
    {
        ServiceSpamOptionsRequest m{};
        m.header = header;
        m.player = Player();
        m.otInfo = uint8_t(Value(Params::kOtInfo));
        m.shareInfo = uint8_t(Value(Params::kShareInfo));
        m.shareUsage = uint8_t(Value(Params::kShareUsage));
        SendAndWipe(request, m);
        break;
    }
    case kRetrieveToSUrls:
    {
        ServiceTermsAddressesRequest m{};
        m.header = header;
        m.player = Player();
        if (!Ask(OpLinks().getTermsTexts, false, m.termsPath, m.privacyPath, m.base))
            m.termsPath = m.privacyPath = m.base = nullptr;
        SendAndWipe(request, m);
        break;
    }
    case kRetrieveToS:
    case kRetrievePrivacy:
    {
        ServiceTextFetchRequest m{};
        m.header = header;
        char* terms = nullptr;
        char* privacy = nullptr;
        char* base = nullptr;
        Ask(OpLinks().getTermsTexts, false, terms, privacy, base);
        size_t length = 0;
        AppendBounded(m.url, length, ServiceRequestSlots::kFetchUrlChars, base, ServiceRequestSlots::kTermsTextBytes);
        AppendBounded(m.url, length, ServiceRequestSlots::kFetchUrlChars,
                      operation == kRetrieveToS ? terms : privacy, ServiceRequestSlots::kTermsTextBytes);
        textKind = operation == kRetrieveToS ? 0 : 1;
        uint32_t bytes = 0;
        textBuffer = Ask(OpLinks().allocTermsBuffer, static_cast<char*>(nullptr), textKind, bytes);
        // The server setting sizes the buffer: never more than the largest the state allows.
        textBufferBytes =
            textBuffer != nullptr ? (bytes < kMaxTextFetchBytes ? bytes : kMaxTextFetchBytes) : 0;
        if (textBuffer == nullptr || textBufferBytes == 0)
        {
            // No buffer to fetch into: the request fails as one without room would.
            textBuffer = nullptr;
            textBufferBytes = 0;
            request.state = NetworkRequest::kDone;
            request.error = NetworkRequest::kNoRoom;
            break;
        }
        m.buffer = textBuffer;
        m.bufferBytes = textBufferBytes;
        m.one = 1;
        SendAndWipe(request, m);
        break;
    }
    default:
        break;
    }
    return true;
}

uint32_t HSMBehaviourServiceOperation::ChooseExit()
{
    if (startedOperation == 0)
        return ChooseExitId(kFailureExit.Value());
    request.Update();
    if (request.error != 0)
        return OnError(request.error);
    if (request.state != NetworkRequest::kDone)
        return 0;
    OnSuccess();
    return inFlight == kNone ? ChooseExitId(kSuccessExit.Value()) : 0;
}

void HSMBehaviourServiceOperation::TakeAccountEMail()
{
    char16_t email[ServiceRequestSlots::kEMail] = {};
    if (Ask(OpLinks().getAccountEMail, false, email, ServiceRequestSlots::kEMail))
    {
        email[ServiceRequestSlots::kEMail - 1] = 0;
        Tell(OpLinks().setSignInWide, uint32_t(Params::kEMail), static_cast<const char16_t*>(email));
    }
}

void HSMBehaviourServiceOperation::RefreshRememberedAccount(bool ask)
{
    if (ask && !Ask(OpLinks().shouldRememberAccount, false))
        return;
    uint8_t block[Params::kLoginBlockBytes] = {};
    if (Ask(OpLinks().getLoginParameters, false, block))
        Tell(OpLinks().setRememberedAccount, static_cast<const uint8_t*>(block));
    else
        Tell(OpLinks().forgetRememberedAccount);
    WipeMessage(block, sizeof block);
}

void HSMBehaviourServiceOperation::LoggedIn()
{
    if (wasLoggedIn == 0 && LoggedInNow())
    {
        const int32_t player = int32_t(Player());
        const bool firstUse =
            Ask(OpLinks().getFirstUseFlagA, false, player) || Ask(OpLinks().getFirstUseFlagB, false, player);
        SetValue(Params::kFirstUseInTitle, firstUse ? 1 : 0);
        TakeAccountEMail();
        startedOperation = Start(kGetAccountInfo) ? 1 : 0;
    }
    ClearError();
}

void HSMBehaviourServiceOperation::ReleaseTextBuffer()
{
    if (textBuffer != nullptr)
        Tell(OpLinks().releaseTermsBuffer, textKind);
    textBuffer = nullptr;
    textBufferBytes = 0;
}

void HSMBehaviourServiceOperation::OnSuccess()
{
    const uint32_t operation = inFlight;
    inFlight = kNone;
    const Row* row = GetRow(operation);
    if (row == nullptr)
        return;
    switch (row->onSuccess)
    {
    case kConnected:
        if (requested != kConnect && requested != kNone)
            startedOperation = Send(requested) ? 1 : 0;
        ClearError();
        break;
    case kLoggedIn:
        LoggedIn();
        break;
    case kAccountCreated:
        LoggedIn();
        SetValue(Params::kAccountCreated, 1);
        break;
    case kCancelled:
        break;
    case kEMailUpdated:
    case kPasswordUpdated:
    {
        const bool email = row->onSuccess == kEMailUpdated;
        char16_t text[ServiceRequestSlots::kEMail] = {};
        const uint32_t slots = email ? ServiceRequestSlots::kEMail : ServiceRequestSlots::kPassword;
        CopyWide(email ? Params::kNewEMail : Params::kNewPassword, text, slots);
        Tell(OpLinks().setSignInWide, uint32_t(email ? Params::kEMail : Params::kPassword),
             static_cast<const char16_t*>(text));
        WipeMessage(text, sizeof text);
        ClearError();
        if (LoggedInNow())
            RefreshRememberedAccount(true);
        TakeAccountEMail();
        break;
    }
    case kAccountInfo:
        if (LoggedInNow())
        {
            uint8_t options[3] = {};
            if (Ask(OpLinks().getAccountOptions, false, options))
            {
                SetValue(Params::kOtInfo, options[0]);
                SetValue(Params::kShareInfo, options[1]);
                SetValue(Params::kShareUsage, options[2]);
            }
            RefreshRememberedAccount(false);
            TakeAccountEMail();
        }
        ClearError();
        break;
    case kRefetch:
        startedOperation = Start(kGetAccountInfo) ? 1 : 0;
        ClearError();
        break;
    case kPlainSuccess:
        ClearError();
        break;
    case kTermsText:
    case kPrivacyText:
        if (textBuffer != nullptr)
        {
            // The fetched text ends inside its buffer whatever the service wrote.
            textBuffer[textBufferBytes - 1] = 0;
            Tell(OpLinks().setTermsText, textKind, static_cast<const char*>(textBuffer));
        }
        ReleaseTextBuffer();
        break;
    }
}

uint32_t HSMBehaviourServiceOperation::ClearAndExit(uint64_t exit)
{
    ClearError();
    return ChooseExitId(exit);
}

uint32_t HSMBehaviourServiceOperation::Fail(uint32_t error)
{
    Tell(OpLinks().setSignInError, Ask(OpLinks().errorToDisplayCode, 1, error), request.extra);
    return ChooseExitId(kFailureExit.Value());
}

uint32_t HSMBehaviourServiceOperation::ShowTerms()
{
    SetValue(Params::kNeedToReviewTofS, 1);
    ClearError();
    // The two references follow the result's id, code and extra words.
    uint32_t words[2] = {};
    std::memcpy(words, request.result + 12, sizeof words);
    Tell(OpLinks().setTermsReferences, words[0], words[1]);
    return ChooseExitId(kShowTermsExit.Value());
}

uint32_t HSMBehaviourServiceOperation::Create()
{
    uint32_t defaults[7];
    std::memcpy(defaults, kAccountDefaults, sizeof defaults);
    Tell(OpLinks().getAccountDefaults, static_cast<uint32_t*>(defaults));
    Tell(OpLinks().setAccountDefaults, static_cast<const uint32_t*>(defaults));
    SetValue(Params::kEMailHasOtAccount, Ask(OpLinks().emailHasAccount, false, int32_t(Player())) ? 1 : 0);
    return ClearAndExit(kCreateExit.Value());
}

uint32_t HSMBehaviourServiceOperation::OnError(uint32_t error)
{
    const Row* row = GetRow(requested);
    ErrorHandler handler = row != nullptr ? row->onError : kGenericErrors;
    if (handler == kTermsTextErrors || handler == kPrivacyTextErrors)
    {
        ReleaseTextBuffer();
        handler = kGenericErrors;
    }
    switch (handler)
    {
    case kGenericErrors:
        return error == kErrorNoPersona ? ClearAndExit(kNoPersonaExit.Value()) : Fail(error);
    case kLoginErrors:
        switch (error)
        {
        case kErrorPCLogin:
            return ClearAndExit(kPCLoginExit.Value());
        case kErrorCreate:
            return Create();
        case kErrorNoPersona:
            return ClearAndExit(kNoPersonaExit.Value());
        case kErrorTerms:
            return ShowTerms();
        case kErrorWrongPassword:
            return ClearAndExit(kWrongPasswordExit.Value());
        default:
            return Fail(error);
        }
    case kSilentErrors:
        return error == kErrorTerms ? ShowTerms() : Fail(error);
    case kAccountErrors:
        switch (error)
        {
        case kErrorCountry:
            ClearError();
            SetValue(Params::kAccountCreated, 1);
            return ChooseExitId(kCountryExit.Value());
        case kErrorNoPersona:
            ClearError();
            SetValue(Params::kAccountCreated, 1);
            return ChooseExitId(kNoPersonaExit.Value());
        case kErrorTerms:
            ShowTerms();
            SetValue(Params::kAccountCreated, 1);
            return 1;
        case kErrorWrongPassword:
            return ClearAndExit(kWrongPasswordExit.Value());
        default:
            return Fail(error);
        }
    case kTermsErrors:
        switch (error)
        {
        case kErrorCreate:
            return Create();
        case kErrorNoPersona:
            return ClearAndExit(kNoPersonaExit.Value());
        case kErrorWrongPassword:
            return ClearAndExit(kWrongPasswordExit.Value());
        default:
            return Fail(error);
        }
    case kPlainErrors:
    default:
        return Fail(error);
    }
}

uint32_t HSMBehaviourServiceOperation::IsFinished()
{
    if (request.state == NetworkRequest::kDone)
        request.Clear();
    if (request.state == NetworkRequest::kIdle)
        return 1;
    request.Update();
    return 0;
}

void HSMBehaviourServiceOperation::OnStarted()
{
    if (request.state == NetworkRequest::kPending)
    {
        request.Cancel();
        Tell(OpLinks().setSignInError, kAbandonedError, kAbandonedDetail);
    }
}

void HSMBehaviourServiceOperation::OnFinish()
{
    request.Clear();
}
