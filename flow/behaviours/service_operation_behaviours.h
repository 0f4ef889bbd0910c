#pragma once
// The state that runs one named online account operation (connect, log in, create an account,
// answer the terms, update the e-mail or password, fetch the terms texts ...) against the network
// module and leaves through the exit its outcome names. The operations are rows of one fixed
// table; those that need the server connect first, and a login, an account creation or a
// spam-option update fetches the account's details after it.
#include <cstdint>

#include "flow/machine/hsm_behaviour.h"
#include "network/network_request.h"

namespace FlowServiceOps
{
// The rows, in table order.
enum Operation : uint32_t
{
    kConnect,
    kLogin,
    kConsoleSilentLogin,
    kPCLogin,
    kSilentLogin,
    kPrepareCreateAccount,
    kSetAccountInfo,
    kCreateAccount,
    kAcceptTofS,
    kDeclineTofS,
    kCancelLogin,
    kAddPersona,
    kForgotPassword,
    kUpdateEMail,
    kUpdatePassword,
    kUpdateSpammable,
    kGetAccountInfo,
    kReactivateAccount,
    kRetrieveToSUrls,
    kRetrieveToS,
    kRetrievePrivacy,
    kOperationCount,
    kNone = 0xFFFFFFFFu,
};

// How a failure of the requested operation is turned into an exit.
enum ErrorHandler : uint32_t
{
    kGenericErrors,
    kPlainErrors,
    kLoginErrors,
    kSilentErrors,
    kAccountErrors,
    kTermsErrors,
    kTermsTextErrors,
    kPrivacyTextErrors,
};

// What a success of the operation in flight does.
enum SuccessHandler : uint32_t
{
    kConnected,
    kLoggedIn,
    kAccountCreated,
    kCancelled,
    kEMailUpdated,
    kPasswordUpdated,
    kAccountInfo,
    kRefetch,
    kPlainSuccess,
    kTermsText,
    kPrivacyText,
};

struct Row
{
    const char* name;
    const char* description;
    uint32_t kind;
    ErrorHandler onError;
    SuccessHandler onSuccess;
};

// The row of that name (whole and case-sensitive), kNone for none; a row by index (null past
// the table).
uint32_t FindOperation(const char* name);
const Row* GetRow(uint32_t operation);
// The operations that connect to the server first.
bool NeedsConnection(uint32_t operation);

// The sign-in error left when the state is left with a request still pending.
inline constexpr int32_t kAbandonedError = 1;
inline constexpr int32_t kAbandonedDetail = 504;
// The creation defaults offered when the service gives none.
inline constexpr uint32_t kAccountDefaults[7] = {0, 0, 0, 0, 1, 4, 2010};
// The largest text-fetch buffer the state hands the network module.
inline constexpr uint32_t kMaxTextFetchBytes = 1u << 20;
} // namespace FlowServiceOps

// HSM_SERV_OP.
class HSMBehaviourServiceOperation : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;
    void OnStarted() override;
    void OnFinish() override;

    NetworkRequest request;
    uint32_t inFlight = FlowServiceOps::kNone;
    uint32_t requested = FlowServiceOps::kNone;
    uint8_t startedOperation = 0;
    uint8_t wasLoggedIn = 0;
    // The terms or privacy buffer a fetch fills, and its kind (0 terms, 1 privacy).
    char* textBuffer = nullptr;
    uint32_t textBufferBytes = 0;
    uint32_t textKind = 0;

private:
    // Starts the row (or the connect it needs first); true once a request went out.
    bool Start(uint32_t operation);
    bool Send(uint32_t operation);
    uint32_t OnError(uint32_t error);
    void OnSuccess();
    void LoggedIn();
    void RefreshRememberedAccount(bool ask);
    void TakeAccountEMail();
    void ReleaseTextBuffer();
    uint32_t Fail(uint32_t error);
    uint32_t ShowTerms();
    uint32_t Create();
    uint32_t ClearAndExit(uint64_t exit);
};
