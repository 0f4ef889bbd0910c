#include "online/client/components/authentication_component.h"
#include "online/client/core/component_request.h"

namespace Fenra
{
uint32_t AuthenticationComponent::createAccount(uint32_t* jobIdOut, Authentication::CreateAccountParameters* request,
                                                const Authentication::CreateAccountJob::Callback& callback, uint32_t requestedJobId,
                                                uint32_t timeoutMs, Authentication::CreateAccountResponse* response)
{
    return sendComponentRequest<Authentication::CreateAccountJob>(*this, jobIdOut, Authentication::kCreateAccount, request, callback, requestedJobId,
                                                  timeoutMs, response);
}

uint32_t AuthenticationComponent::updateAccount(uint32_t* jobIdOut, Authentication::UpdateAccountRequest* request,
                                                const Authentication::UpdateAccountJob::Callback& callback, uint8_t firstFlag,
                                                uint8_t secondFlag, const FunctorBase& continuation,
                                                uint32_t requestedJobId, uint32_t timeoutMs,
                                                Authentication::UpdateAccountResponse* response)
{
    return sendComponentRequest<Authentication::UpdateAccountJob>(*this, jobIdOut, Authentication::kUpdateAccount, request, callback, requestedJobId,
                                                  timeoutMs, response, firstFlag, secondFlag, continuation);
}

uint32_t AuthenticationComponent::updateAccount(uint32_t* jobIdOut, Authentication::UpdateAccountRequest* request,
                                                const Authentication::UpdateAccountContinuedJob::Callback& callback,
                                                const FunctorBase& continuation, uint32_t requestedJobId,
                                                uint32_t timeoutMs, Authentication::UpdateAccountResponse* response)
{
    return sendComponentRequest<Authentication::UpdateAccountContinuedJob>(*this, jobIdOut, Authentication::kUpdateAccount, request, callback,
                                                           requestedJobId, timeoutMs, response, continuation);
}

uint32_t AuthenticationComponent::updateParentalEmail(uint32_t* jobIdOut, Authentication::UpdateAccountRequest* request,
                                                      const Authentication::UpdateParentalEmailJob::Callback& callback,
                                                      uint32_t requestedJobId, uint32_t timeoutMs)
{
    return sendComponentRequest<Authentication::UpdateParentalEmailJob>(*this, jobIdOut, Authentication::kUpdateParentalEmail, request, callback,
                                                        requestedJobId, timeoutMs, nullptr);
}

uint32_t AuthenticationComponent::getAccount(uint32_t* jobIdOut, const Authentication::GetAccountJob::Callback& callback,
                                             uintptr_t word, uint32_t requestedJobId, uint32_t timeoutMs,
                                             Authentication::AccountInfo* response)
{
    return sendComponentRequest<Authentication::GetAccountJob>(*this, jobIdOut, Authentication::kGetAccount, nullptr, callback, requestedJobId,
                                               timeoutMs, response, word);
}

uint32_t AuthenticationComponent::login(uint32_t* jobIdOut, Authentication::LoginRequest* request, const Authentication::LoginJob::Callback& callback,
                                        uint32_t requestedJobId, uint32_t timeoutMs, Authentication::LoginResponse* response)
{
    return sendComponentRequest<Authentication::LoginJob>(*this, jobIdOut, Authentication::kLogin, request, callback, requestedJobId, timeoutMs,
                                          response);
}

uint32_t AuthenticationComponent::acceptTos(uint32_t* jobIdOut, Authentication::AcceptTosRequest* request,
                                            const Authentication::AcceptTosJob::Callback& callback, uint32_t requestedJobId,
                                            uint32_t timeoutMs)
{
    return sendComponentRequest<Authentication::AcceptTosJob>(*this, jobIdOut, Authentication::kAcceptTos, request, callback, requestedJobId,
                                              timeoutMs, nullptr);
}

uint32_t AuthenticationComponent::passwordForgot(uint32_t* jobIdOut, Authentication::PasswordForgotRequest* request,
                                                 const Authentication::PasswordForgotJob::Callback& callback,
                                                 const FunctorBase& continuation, uint32_t requestedJobId,
                                                 uint32_t timeoutMs)
{
    return sendComponentRequest<Authentication::PasswordForgotJob>(*this, jobIdOut, Authentication::kPasswordForgot, request, callback,
                                                   requestedJobId, timeoutMs, nullptr, continuation);
}

uint32_t AuthenticationComponent::silentLogin(uint32_t* jobIdOut, Authentication::SilentLoginRequest* request,
                                              const Authentication::FullLoginJob::Callback& callback, uint32_t requestedJobId,
                                              uint32_t timeoutMs, Authentication::FullLoginResponse* response)
{
    return sendComponentRequest<Authentication::FullLoginJob>(*this, jobIdOut, Authentication::kSilentLogin, request, callback, requestedJobId,
                                              timeoutMs, response);
}

uint32_t AuthenticationComponent::checkAgeReq(uint32_t* jobIdOut, Authentication::CheckAgeReqRequest* request,
                                              const Authentication::CheckAgeReqJob::Callback& callback, uint32_t requestedJobId,
                                              uint32_t timeoutMs, Authentication::CheckAgeReqResponse* response)
{
    return sendComponentRequest<Authentication::CheckAgeReqJob>(*this, jobIdOut, Authentication::kCheckAgeReq, request, callback, requestedJobId,
                                                timeoutMs, response);
}

uint32_t AuthenticationComponent::expressLogin(uint32_t* jobIdOut, Authentication::ExpressLoginRequest* request,
                                               const Authentication::FullLoginJob::Callback& callback, uint32_t requestedJobId,
                                               uint32_t timeoutMs, Authentication::FullLoginResponse* response)
{
    return sendComponentRequest<Authentication::FullLoginJob>(*this, jobIdOut, Authentication::kExpressLogin, request, callback, requestedJobId,
                                              timeoutMs, response);
}

uint32_t AuthenticationComponent::logout(uint32_t* jobIdOut, const Authentication::LogoutJob::Callback& callback,
                                         uint32_t requestedJobId, uint32_t timeoutMs)
{
    return sendComponentRequest<Authentication::LogoutJob>(*this, jobIdOut, Authentication::kLogout, nullptr, callback, requestedJobId, timeoutMs,
                                           nullptr);
}

uint32_t AuthenticationComponent::createPersona(uint32_t* jobIdOut, Authentication::CreatePersonaRequest* request,
                                                const Authentication::CreatePersonaJob::Callback& callback, uint32_t requestedJobId,
                                                uint32_t timeoutMs, Authentication::PersonaDetails* response)
{
    return sendComponentRequest<Authentication::CreatePersonaJob>(*this, jobIdOut, Authentication::kCreatePersona, request, callback, requestedJobId,
                                                  timeoutMs, response);
}

uint32_t AuthenticationComponent::listPersonas(uint32_t* jobIdOut, const Authentication::ListPersonasJob::Callback& callback,
                                               uint32_t requestedJobId, uint32_t timeoutMs,
                                               Authentication::ListPersonasResponse* response)
{
    return sendComponentRequest<Authentication::ListPersonasJob>(*this, jobIdOut, Authentication::kListPersonas, nullptr, callback, requestedJobId,
                                                 timeoutMs, response);
}

uint32_t AuthenticationComponent::loginPersona(uint32_t* jobIdOut, Authentication::LoginPersonaRequest* request,
                                               const Authentication::LoginPersonaJob::Callback& callback, uint32_t requestedJobId,
                                               uint32_t timeoutMs, Authentication::SessionInfo* response)
{
    return sendComponentRequest<Authentication::LoginPersonaJob>(*this, jobIdOut, Authentication::kLoginPersona, request, callback, requestedJobId,
                                                 timeoutMs, response);
}

uint32_t AuthenticationComponent::logoutPersona(uint32_t* jobIdOut, const Authentication::LogoutPersonaJob::Callback& callback,
                                                uint32_t requestedJobId, uint32_t timeoutMs)
{
    return sendComponentRequest<Authentication::LogoutPersonaJob>(*this, jobIdOut, Authentication::kLogoutPersona, nullptr, callback,
                                                  requestedJobId, timeoutMs, nullptr);
}

uint32_t AuthenticationComponent::disablePersona(uint32_t* jobIdOut, Authentication::PersonaRequest* request,
                                                 const Authentication::DisablePersonaJob::Callback& callback, uintptr_t word,
                                                 uint32_t requestedJobId, uint32_t timeoutMs)
{
    return sendComponentRequest<Authentication::DisablePersonaJob>(*this, jobIdOut, Authentication::kDisablePersona, request, callback,
                                                   requestedJobId, timeoutMs, nullptr, word);
}

uint32_t AuthenticationComponent::listDeviceAccounts(uint32_t* jobIdOut, Authentication::ListDeviceAccountsRequest* request,
                                                     const Authentication::ListDeviceAccountsJob::Callback& callback,
                                                     uint32_t requestedJobId, uint32_t timeoutMs,
                                                     Authentication::ListDeviceAccountsResponse* response)
{
    return sendComponentRequest<Authentication::ListDeviceAccountsJob>(*this, jobIdOut, Authentication::kListDeviceAccounts, request, callback,
                                                       requestedJobId, timeoutMs, response);
}

uint32_t AuthenticationComponent::deviceLoginGuest(uint32_t* jobIdOut, Authentication::DeviceLoginGuestRequest* request,
                                                   const Authentication::DeviceLoginGuestJob::Callback& callback,
                                                   uint32_t requestedJobId, uint32_t timeoutMs,
                                                   Authentication::ConsoleLoginResponse* response)
{
    return sendComponentRequest<Authentication::DeviceLoginGuestJob>(*this, jobIdOut, Authentication::kDeviceLoginGuest, request, callback,
                                                     requestedJobId, timeoutMs, response);
}

uint32_t AuthenticationComponent::getTosInfo(uint32_t* jobIdOut, Authentication::GetTosInfoRequest* request,
                                             const Authentication::GetTosInfoJob::Callback& callback,
                                             uint32_t requestedJobId, uint32_t timeoutMs,
                                             Authentication::GetTosInfoResponse* response)
{
    return sendComponentRequest<Authentication::GetTosInfoJob>(*this, jobIdOut, Authentication::kGetTosInfo, request,
                                                               callback, requestedJobId, timeoutMs, response);
}

uint32_t AuthenticationComponent::createWalUserSession(uint32_t* jobIdOut,
                                                       const Authentication::CreateWalUserSessionJob::Callback& callback,
                                                       uint32_t requestedJobId, uint32_t timeoutMs,
                                                       Authentication::CreateWalUserSessionResponse* response)
{
    return sendComponentRequest<Authentication::CreateWalUserSessionJob>(*this, jobIdOut,
                                                                         Authentication::kCreateWalUserSession, nullptr,
                                                                         callback, requestedJobId, timeoutMs, response);
}
} // namespace Fenra
