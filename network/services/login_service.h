#pragma once
// The sign-in of a local user (kinds 1 to 14 and 20): drives that user's login manager of the
// hub, turns each step it enters and each refusal into the result code of the pending login
// request, and asks for the key of the web services once the user is logged in.
#include <cstdint>

#include "network/login_parameters.h"
#include "network/online_service.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/state_notifier.h"

namespace Fenra::Authentication
{
class CreateAccountParameters;
class CreateWalUserSessionResponse;
class FieldValidateErrorList;
class GetTosInfoResponse;
} // namespace Fenra::Authentication
namespace Fenra::Util
{
class UserSettingsResponse;
}
class TelemetryService;

class LoginService final : public OnlineService, public Fenra::StateListener, public Fenra::LoginManagerListener
{
public:
    static constexpr uint32_t kPersonaNameBytes = 20;
    static constexpr uint32_t kSessionKeyBytes = 65;
    static constexpr uint32_t kEMailBytes = 257;
    static constexpr uint32_t kPasswordBytes = 65;
    static constexpr uint32_t kErrorCount = 25;
    static const ErrorCode kErrors[kErrorCount];
    static constexpr int32_t kNoPendingKind = -1;
    static constexpr uint8_t kNoUser = 255;
    // The user setting that holds the player's consent to share usage data.
    static constexpr const char* kShareUsageKey = "SHARE_USAGE";
    static constexpr uint32_t kSettingNotFound = 0x00C80009u; // UTIL_USS_RECORD_NOT_FOUND

    struct State
    {
        // Mirrors the first local user's logged-in connection state once the key is in.
        uint8_t loggedIn = 0;
        // Not terminated when it fills all 20 bytes.
        char personaName[kPersonaNameBytes] = {};
        char sessionKey[kSessionKeyBytes] = {};
    };

    // One per-field detail of a refused account or persona operation.
    struct FieldError
    {
        uint32_t field;
        uint32_t error;
    };

    LoginService();
    ~LoginService() override;
    void RegisterTypes(RequestRouter& router) override;
    void HandleRequest(const void* message, uint32_t size) override;
    // Only a token login in progress can be called off: it logs out and ends with 4.
    void Cancel(uint32_t requestId) override;
    const char* GetName() const override { return "Login Service"; }
    void OnHubCreated(Fenra::FenraHub* hub, IAllocator* allocator, void* connectionAdapter) override;
    void OnHubDestroyed(Fenra::FenraHub* hub, IAllocator* allocator) override;

    // The account error made sharper by the server's per-field details.
    uint32_t RefineAccountError(uint32_t error, const FieldError* details, uint32_t detailCount) const;

    // Logged in with a key of the web services: the flag is set only when the key arrives while
    // the first local user is logged in, and cleared with the key.
    bool IsLoggedIn() const { return m_state.loggedIn != 0; }
    const char* GetPersonaName() const { return m_state.personaName; }
    // "" while logged out.
    const char* GetSessionKey() const { return IsLoggedIn() ? m_state.sessionKey : ""; }
    // The user id of the hub's first local user while logged in, else 0.
    uint64_t GetLocalUserId() const;
    int32_t GetPendingKind() const { return m_pendingKind; }

    // What a local user's login manager holds, for the module's state queries. Each answers
    // false or 0 without a hub (or without that user); those marked so also while logged out.
    // The first user's account id is not 0.
    bool HasAccountId() const;
    bool HasUserId(uint32_t userIndex) const;
    // The persona's number and the console-session value; logged in only.
    uint32_t GetPersonaValue(uint32_t userIndex) const;
    uint32_t GetConsoleSessionValue(uint32_t userIndex) const;
    // The session's flag; logged in only.
    bool GetSessionFlag(uint32_t userIndex) const;
    // The flag of the last login answer.
    bool GetLoginReplyFlag(uint32_t userIndex) const;
    // Three bytes: telemetry enabled, then the account's two opt-ins. Without a hub only the
    // first is written and returned; logged out it answers false with the opt-ins left alone.
    bool GetAccountFlags(uint32_t userIndex, uint8_t* flags) const;
    // The sign-in block the login manager keeps from the last login (its token, type and
    // persona), zeroed and copied into `out`; false, `out` untouched, while logged out or
    // without a token.
    bool GetLoginParameters(uint32_t userIndex, LoginParameters& out) const;
    // The session's shutdown: the current user's logged-in flag goes.
    bool Shutdown()
    {
        m_state.loggedIn = 0;
        return true;
    }
    void Release();
    // Where the share-usage answer turns telemetry on or off.
    void SetTelemetry(TelemetryService* telemetry) { m_telemetry = telemetry; }

    // The hub's connection-state changes of the first local user.
    void onStateChanged(Fenra::StateNotifier* notifier, uint32_t userIndex, int32_t oldState, int32_t newState,
                        uint32_t error) override;

    // The login manager's events.
    void onAgeCheckRequired() override;
    void onLegalDocumentsReady(const char* first, const char* second) override;
    void onAccountDetailsRequired(void* parameters) override;
    void onAccountCheckError(uint32_t error) override;
    void onCreateAccountError(uint32_t error, void* fieldErrors) override;
    void onCredentialsRequired() override;
    void onLoginError(uint32_t error) override;
    void onOptInsUpdated(uint32_t error) override;
    void onAccountDetailsUpdated(uint32_t error) override;
    void onPasswordReminderSent(uint32_t error) override;
    void onPersonaSelectionRequired(void* personas) override;
    void onCreatePersonaError(uint32_t error, void* fieldErrors) override;
    void onLoginPersonaError(uint32_t error) override;
    void onLoginActionFailed(uint32_t error) override;
    void onLoggedOut(uint32_t error) override;

private:
    friend struct OnlineStateSeam;
    Fenra::LoginManager* ManagerOf(uint32_t userIndex);
    // The user's login manager for a read: null without a hub, for a user it lacks, or (when
    // asked) while logged out.
    const Fenra::LoginManager* ReadManager(uint32_t userIndex, bool loggedIn) const;
    // Completes the pending kind (if any) with the code and forgets it.
    void CompletePending(uint32_t code, const char* text, int32_t extra);
    void CompleteMapped(uint32_t error);
    void CompleteRefined(uint32_t error, const void* fieldErrors);
    void RequestSessionKey();
    void OnSessionKey(Fenra::Authentication::CreateWalUserSessionResponse* response, uint32_t error, uint32_t jobId);
    void OnPasswordForgot(uint32_t error, uint32_t jobId, Fenra::FunctorBase continuation);
    void OnShareUsageSaved(uint32_t error, uint32_t jobId);
    void OnAccountFetched(uint32_t error, uint32_t jobId, bool flag1, bool flag2);
    void OnShareUsageLoaded(Fenra::Util::UserSettingsResponse* response, uint32_t error, uint32_t jobId);
    void OnTermsInfo(Fenra::Authentication::GetTosInfoResponse* response, uint32_t error, uint32_t jobId);
    void SetTelemetryEnabled(bool enabled);
    void ForgetTermsBuffers();
    void ClearLogin();
    void WipeCredentials();

    Fenra::FenraHub* m_hub = nullptr;
    Fenra::LoginManager* m_manager = nullptr;
    Fenra::Authentication::CreateAccountParameters* m_account = nullptr;
    int32_t m_pendingKind = kNoPendingKind;
    uint8_t m_loginInProgress = 0;
    uint8_t m_sessionKeyRequested = 0;
    uint8_t m_loginUser = kNoUser;
    // The last sign-in's e-mail and password, wiped once their operation is answered.
    char m_email[kEMailBytes] = {};
    char m_password[kPasswordBytes] = {};
    State m_state;
    TelemetryService* m_telemetry = nullptr;
    // Kind 10's user and account options, kept until the share-usage setting is saved.
    uint8_t m_optionsUser = 0;
    uint8_t m_options[2] = {};
    uint8_t m_shareUsage = 0;
    // Kind 20's three text buffers of the caller, until the answer or a cancel.
    char* m_termsBuffers[3] = {};
};
