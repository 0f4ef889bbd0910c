#include "online/client/components/authentication_component.h"
#include "online/client/components/util_component.h"
#include "online/client/core/fake_service.h"
#include "online/client/core/request_recorder_test_support.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The Authentication and Util request operations against a scripted service: what each sends,
// and what its callback hears for an answer, an error answer, a time-out and a failed send.
namespace Fenra::Testing
{
namespace
{
namespace Auth = Authentication;

class RequestScene
{
public:
    RequestScene()
    {
        AuthenticationComponent::addComponent(service);
        UtilComponent::addToComponentManager(service);
        auth = static_cast<AuthenticationComponent*>(service.getComponent(1));
        util = static_cast<UtilComponent*>(service.getComponent(9));
    }

    FunctorBase continuation() { return Functor<int>::bind<&BoundContinuation::run>(&marker); }

    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    FakeService service;
    AuthenticationComponent* auth = nullptr;
    UtilComponent* util = nullptr;
    RequestRecorder recorder;
    BoundContinuation marker;
};

template <class T> std::unique_ptr<Tdf> MakeAuthMessage()
{
    return std::unique_ptr<Tdf>(new (kDefaultMemoryGroup) T(kDefaultMemoryGroup));
}

constexpr uint8_t kFirstFlag = 7;
constexpr uint8_t kSecondFlag = 250;
constexpr uintptr_t kWord = uintptr_t(0xFEDCBA9876543210ull);

using RequestSendFunction = uint32_t (*)(RequestScene& scene, Tdf* request, uint32_t* jobIdOut, uint32_t requestedJobId);

struct RequestRow
{
    const char* operation;
    uint16_t componentId;
    uint16_t commandId;
    // Full class names; null where the command has none.
    const char* requestClass;
    const char* responseClass;
    const char* errorClass;
    const char* kind;
    const char* bound;
    std::unique_ptr<Tdf> (*makeRequest)();
    std::unique_ptr<Tdf> (*makeResponse)();
    std::unique_ptr<Tdf> (*makeError)();
    RequestSendFunction send;
};

std::unique_ptr<Tdf> NoRequestMessage()
{
    return nullptr;
}

// A request with one text set, so that its bytes are its own.
template <class T> std::unique_ptr<Tdf> FilledRequest()
{
    auto message = std::unique_ptr<T>(new (kDefaultMemoryGroup) T(kDefaultMemoryGroup));
    if constexpr (requires { message->setEmail("x"); })
        message->setEmail("kestrel@dov.test");
    else if constexpr (requires { message->setPersonaName("x"); })
        message->setPersonaName("Kestrel");
    else if constexpr (requires { message->setDeviceId(uint64_t(1)); })
        message->setDeviceId(uint64_t(0x1020304050607080ull));
    else if constexpr (requires { message->setPersonaId(int64_t(1)); })
        message->setPersonaId(int64_t(0x0102030405060708));
    else if constexpr (requires { message->setAuthToken("x"); })
        message->setAuthToken("token-for-silent");
    else if constexpr (requires { message->setTosText3("x"); })
        message->setTosText3("tos v3");
    else if constexpr (requires { message->setCountryCode("x"); })
        message->setCountryCode("NL");
    else if constexpr (requires { message->setTelemetryOpt(Util::TELEMETRY_OPT_IN); })
        message->setTelemetryOpt(Util::TELEMETRY_OPT_IN);
    return message;
}

// The table of the commands: id, classes, what the callback receives and what is bound to it.
const RequestRow kRequestRows[] = {
    {"createAccount", 1, 10, "Fenra::Authentication::CreateAccountParameters",
     "Fenra::Authentication::CreateAccountResponse", "Fenra::Authentication::FieldValidateErrorList", "full", "",
     &FilledRequest<Auth::CreateAccountParameters>, &MakeAuthMessage<Auth::CreateAccountResponse>, &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.auth->createAccount(
             out, static_cast<Auth::CreateAccountParameters*>(request),
             Auth::CreateAccountJob::Callback::bind<
                 &RequestRecorder::full<Auth::CreateAccountResponse, Auth::FieldValidateErrorList>>(&s.recorder),
             requested, 10000);
     }},
    {"updateAccount (flags and continuation)", 1, 20, "Fenra::Authentication::UpdateAccountRequest",
     "Fenra::Authentication::UpdateAccountResponse", nullptr, "response", " byte 7 byte 250 functor runs",
     &FilledRequest<Auth::UpdateAccountRequest>, &MakeAuthMessage<Auth::UpdateAccountResponse>, &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.auth->updateAccount(
             out, static_cast<Auth::UpdateAccountRequest*>(request),
             Auth::UpdateAccountJob::Callback::bind<
                 &RequestRecorder::response<Auth::UpdateAccountResponse, uint8_t, uint8_t, FunctorBase>>(&s.recorder),
             kFirstFlag, kSecondFlag, s.continuation(), requested, 10000);
     }},
    {"updateAccount (continuation)", 1, 20, "Fenra::Authentication::UpdateAccountRequest",
     "Fenra::Authentication::UpdateAccountResponse", nullptr, "response", " functor runs",
     &FilledRequest<Auth::UpdateAccountRequest>, &MakeAuthMessage<Auth::UpdateAccountResponse>, &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.auth->updateAccount(
             out, static_cast<Auth::UpdateAccountRequest*>(request),
             Auth::UpdateAccountContinuedJob::Callback::bind<
                 &RequestRecorder::response<Auth::UpdateAccountResponse, FunctorBase>>(&s.recorder),
             s.continuation(), requested, 10000);
     }},
    {"updateParentalEmail", 1, 28, "Fenra::Authentication::UpdateAccountRequest", nullptr, nullptr, "error", "",
     &FilledRequest<Auth::UpdateAccountRequest>, &NoRequestMessage, &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.auth->updateParentalEmail(
             out, static_cast<Auth::UpdateAccountRequest*>(request),
             Auth::UpdateParentalEmailJob::Callback::bind<&RequestRecorder::errorOnly<>>(&s.recorder), requested, 10000);
     }},
    {"getAccount", 1, 30, nullptr, "Fenra::Authentication::AccountInfo", nullptr, "response",
     " word fedcba9876543210", &NoRequestMessage, &MakeAuthMessage<Auth::AccountInfo>, &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf*, uint32_t* out, uint32_t requested) {
         return s.auth->getAccount(
             out, Auth::GetAccountJob::Callback::bind<&RequestRecorder::response<Auth::AccountInfo, uintptr_t>>(&s.recorder),
             kWord, requested, 10000);
     }},
    {"login", 1, 40, "Fenra::Authentication::LoginRequest", "Fenra::Authentication::LoginResponse",
     "Fenra::Authentication::CreateAccountResponse", "full", "", &FilledRequest<Auth::LoginRequest>,
     &MakeAuthMessage<Auth::LoginResponse>, &MakeAuthMessage<Auth::CreateAccountResponse>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.auth->login(
             out, static_cast<Auth::LoginRequest*>(request),
             Auth::LoginJob::Callback::bind<&RequestRecorder::full<Auth::LoginResponse, Auth::CreateAccountResponse>>(
                 &s.recorder),
             requested, 10000);
     }},
    {"acceptTos", 1, 41, "Fenra::Authentication::AcceptTosRequest", nullptr, nullptr, "error", "",
     &FilledRequest<Auth::AcceptTosRequest>, &NoRequestMessage, &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.auth->acceptTos(out, static_cast<Auth::AcceptTosRequest*>(request),
                                  Auth::AcceptTosJob::Callback::bind<&RequestRecorder::errorOnly<>>(&s.recorder), requested,
                                  10000);
     }},
    {"passwordForgot", 1, 45, "Fenra::Authentication::PasswordForgotRequest", nullptr, nullptr, "error",
     " functor runs", &FilledRequest<Auth::PasswordForgotRequest>, &NoRequestMessage, &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.auth->passwordForgot(
             out, static_cast<Auth::PasswordForgotRequest*>(request),
             Auth::PasswordForgotJob::Callback::bind<&RequestRecorder::errorOnly<FunctorBase>>(&s.recorder),
             s.continuation(), requested, 10000);
     }},
    {"silentLogin", 1, 50, "Fenra::Authentication::SilentLoginRequest", "Fenra::Authentication::FullLoginResponse",
     nullptr, "response", "", &FilledRequest<Auth::SilentLoginRequest>, &MakeAuthMessage<Auth::FullLoginResponse>,
     &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.auth->silentLogin(
             out, static_cast<Auth::SilentLoginRequest*>(request),
             Auth::FullLoginJob::Callback::bind<&RequestRecorder::response<Auth::FullLoginResponse>>(&s.recorder), requested,
             10000);
     }},
    {"checkAgeReq", 1, 51, "Fenra::Authentication::CheckAgeReqRequest", "Fenra::Authentication::CheckAgeReqResponse",
     "Fenra::Authentication::FieldValidateErrorList", "full", "", &FilledRequest<Auth::CheckAgeReqRequest>,
     &MakeAuthMessage<Auth::CheckAgeReqResponse>, &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.auth->checkAgeReq(
             out, static_cast<Auth::CheckAgeReqRequest*>(request),
             Auth::CheckAgeReqJob::Callback::bind<
                 &RequestRecorder::full<Auth::CheckAgeReqResponse, Auth::FieldValidateErrorList>>(&s.recorder),
             requested, 10000);
     }},
    {"expressLogin", 1, 60, "Fenra::Authentication::ExpressLoginRequest", "Fenra::Authentication::FullLoginResponse",
     nullptr, "response", "", &FilledRequest<Auth::ExpressLoginRequest>, &MakeAuthMessage<Auth::FullLoginResponse>,
     &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.auth->expressLogin(
             out, static_cast<Auth::ExpressLoginRequest*>(request),
             Auth::FullLoginJob::Callback::bind<&RequestRecorder::response<Auth::FullLoginResponse>>(&s.recorder), requested,
             10000);
     }},
    {"logout", 1, 70, nullptr, nullptr, nullptr, "error", "", &NoRequestMessage, &NoRequestMessage,
     &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf*, uint32_t* out, uint32_t requested) {
         return s.auth->logout(out, Auth::LogoutJob::Callback::bind<&RequestRecorder::errorOnly<>>(&s.recorder), requested,
                               10000);
     }},
    {"createPersona", 1, 80, "Fenra::Authentication::CreatePersonaRequest", "Fenra::Authentication::PersonaDetails",
     "Fenra::Authentication::FieldValidateErrorList", "full", "", &FilledRequest<Auth::CreatePersonaRequest>,
     &MakeAuthMessage<Auth::PersonaDetails>, &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.auth->createPersona(
             out, static_cast<Auth::CreatePersonaRequest*>(request),
             Auth::CreatePersonaJob::Callback::bind<
                 &RequestRecorder::full<Auth::PersonaDetails, Auth::FieldValidateErrorList>>(&s.recorder),
             requested, 10000);
     }},
    {"listPersonas", 1, 100, nullptr, "Fenra::Authentication::ListPersonasResponse", nullptr, "response", "",
     &NoRequestMessage, &MakeAuthMessage<Auth::ListPersonasResponse>, &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf*, uint32_t* out, uint32_t requested) {
         return s.auth->listPersonas(
             out, Auth::ListPersonasJob::Callback::bind<&RequestRecorder::response<Auth::ListPersonasResponse>>(&s.recorder),
             requested, 10000);
     }},
    {"loginPersona", 1, 110, "Fenra::Authentication::LoginPersonaRequest", "Fenra::Authentication::SessionInfo",
     nullptr, "response", "", &FilledRequest<Auth::LoginPersonaRequest>, &MakeAuthMessage<Auth::SessionInfo>,
     &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.auth->loginPersona(
             out, static_cast<Auth::LoginPersonaRequest*>(request),
             Auth::LoginPersonaJob::Callback::bind<&RequestRecorder::response<Auth::SessionInfo>>(&s.recorder), requested,
             10000);
     }},
    {"logoutPersona", 1, 120, nullptr, nullptr, nullptr, "error", "", &NoRequestMessage, &NoRequestMessage,
     &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf*, uint32_t* out, uint32_t requested) {
         return s.auth->logoutPersona(out, Auth::LogoutPersonaJob::Callback::bind<&RequestRecorder::errorOnly<>>(&s.recorder),
                                      requested, 10000);
     }},
    {"disablePersona", 1, 141, "Fenra::Authentication::PersonaRequest", nullptr, nullptr, "error",
     " word fedcba9876543210", &FilledRequest<Auth::PersonaRequest>, &NoRequestMessage, &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.auth->disablePersona(
             out, static_cast<Auth::PersonaRequest*>(request),
             Auth::DisablePersonaJob::Callback::bind<&RequestRecorder::errorOnly<uintptr_t>>(&s.recorder), kWord, requested,
             10000);
     }},
    {"listDeviceAccounts", 1, 143, "Fenra::Authentication::ListDeviceAccountsRequest",
     "Fenra::Authentication::ListDeviceAccountsResponse", nullptr, "response", "",
     &FilledRequest<Auth::ListDeviceAccountsRequest>, &MakeAuthMessage<Auth::ListDeviceAccountsResponse>,
     &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.auth->listDeviceAccounts(
             out, static_cast<Auth::ListDeviceAccountsRequest*>(request),
             Auth::ListDeviceAccountsJob::Callback::bind<&RequestRecorder::response<Auth::ListDeviceAccountsResponse>>(
                 &s.recorder),
             requested, 10000);
     }},
    {"deviceLoginGuest", 1, 300, "Fenra::Authentication::DeviceLoginGuestRequest",
     "Fenra::Authentication::ConsoleLoginResponse", "Fenra::Authentication::ConsoleCreateAccountRequest", "full", "",
     &FilledRequest<Auth::DeviceLoginGuestRequest>, &MakeAuthMessage<Auth::ConsoleLoginResponse>,
     &MakeAuthMessage<Auth::ConsoleCreateAccountRequest>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.auth->deviceLoginGuest(
             out, static_cast<Auth::DeviceLoginGuestRequest*>(request),
             Auth::DeviceLoginGuestJob::Callback::bind<
                 &RequestRecorder::full<Auth::ConsoleLoginResponse, Auth::ConsoleCreateAccountRequest>>(&s.recorder),
             requested, 10000);
     }},
    {"postAuth", 9, 8, nullptr, "Fenra::Util::PostAuthResponse", nullptr, "response", "", &NoRequestMessage,
     &MakeAuthMessage<Util::PostAuthResponse>, &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf*, uint32_t* out, uint32_t requested) {
         return s.util->postAuth(
             out, Util::PostAuthJob::Callback::bind<&RequestRecorder::response<Util::PostAuthResponse>>(&s.recorder),
             requested, 10000);
     }},
    {"setUserOptions", 9, 26, "Fenra::Util::UserOptions", nullptr, nullptr, "error",
     " word 1 word 80000000 word ffffffff word 100000000 word 5 word 0 word fedcba9876543210",
     &FilledRequest<Util::UserOptions>, &NoRequestMessage, &MakeAuthMessage<Auth::FieldValidateErrorList>,
     [](RequestScene& s, Tdf* request, uint32_t* out, uint32_t requested) {
         return s.util->setUserOptions(
             out, static_cast<Util::UserOptions*>(request),
             Util::SetUserOptionsJob::Callback::bind<&RequestRecorder::errorOnly<uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                                                          uintptr_t, uintptr_t, uintptr_t>>(
                 &s.recorder),
             1, 0x80000000u, 0xFFFFFFFFu, uintptr_t(0x100000000ull), 5, 0, kWord, requested, 10000);
     }},
};

std::string ExpectedClass(const char* text)
{
    return text != nullptr ? text : "";
}
} // namespace

TEST(AuthenticationRequests, EachCommandSendsItsMessageAndCallsBackWithItsResultKind)
{
    constexpr uint32_t kAuthWrongPassword = 0x000C0001u;
    for (const RequestRow& row : kRequestRows)
    {
        SCOPED_TRACE(row.operation);
        RequestScene scene;

        const uint32_t held = scene.allocator.liveCount();
        // An answer.
        std::unique_ptr<Tdf> request = row.makeRequest();
        ASSERT_EQ(request != nullptr, row.requestClass != nullptr);
        if (request != nullptr)
        {
            EXPECT_STREQ(request->getFullClassName(), row.requestClass);
        }
        uint32_t jobId = 0xBADu;
        const uint32_t returned = row.send(scene, request.get(), &jobId, 0);
        ASSERT_EQ(scene.service.requests().size(), 1u);
        const FakeService::Request& sent = scene.service.lastRequest();
        EXPECT_EQ(sent.componentId, row.componentId);
        EXPECT_EQ(sent.commandId, row.commandId);
        EXPECT_EQ(sent.timeoutMs, 10000u);
        EXPECT_EQ(sent.requestedJobId, 0u);
        EXPECT_NE(returned & kJobIdMask, 0u);
        EXPECT_EQ(returned, jobId);
        EXPECT_EQ(returned, sent.jobId);
        EXPECT_EQ(sent.hasMessage, request != nullptr);
        if (request != nullptr)
        {
            EXPECT_EQ(sent.payload, EncodeHeat2(*request));
            EXPECT_FALSE(sent.payload.empty());
            std::unique_ptr<Tdf> received = row.makeRequest();
            ASSERT_TRUE(scene.service.decodeRequest(0, *received));
            EXPECT_EQ(EncodeHeat2(*received), sent.payload);
        }
        else
        {
            EXPECT_TRUE(sent.payload.empty());
        }
        // The request was only read: the caller may drop it at once.
        request.reset();
        EXPECT_TRUE(scene.recorder.outcomes.empty()) << "never inside the call";
        std::unique_ptr<Tdf> response = row.makeResponse();
        ASSERT_TRUE(scene.service.reply(returned, response.get()));
        ASSERT_EQ(scene.recorder.outcomes.size(), 1u);
        {
            const RequestOutcome& heard = scene.recorder.outcomes[0];
            EXPECT_EQ(heard.kind, row.kind);
            EXPECT_EQ(heard.error, 0u);
            EXPECT_EQ(heard.jobId, returned);
            EXPECT_EQ(heard.response, row.responseClass != nullptr);
            EXPECT_EQ(heard.responseClass, ExpectedClass(row.responseClass));
            if (heard.response)
            {
                EXPECT_EQ(heard.responseGroup, kTemporaryMemoryGroup);
            }
            EXPECT_EQ(heard.errorClass, "");
            EXPECT_EQ(heard.bound, row.bound);
        }
        EXPECT_FALSE(scene.service.reply(returned, nullptr)) << "one answer per job";

        // An error answer, with the error object the service sends; a requested job id is kept.
        request = row.makeRequest();
        const uint32_t second = row.send(scene, request.get(), nullptr, 0x1234u);
        EXPECT_EQ(second & kJobIdMask, 0x1234u);
        EXPECT_EQ(scene.service.lastRequest().requestedJobId, 0x1234u);
        std::unique_ptr<Tdf> errorObject = row.makeError();
        ASSERT_TRUE(scene.service.replyError(second, kAuthWrongPassword, errorObject.get()));
        ASSERT_EQ(scene.recorder.outcomes.size(), 2u);
        {
            const RequestOutcome& heard = scene.recorder.outcomes[1];
            EXPECT_EQ(heard.kind, row.kind);
            EXPECT_EQ(heard.error, kAuthWrongPassword);
            EXPECT_EQ(heard.jobId, second);
            EXPECT_FALSE(heard.response);
            EXPECT_EQ(heard.errorClass, ExpectedClass(row.errorClass));
            if (row.errorClass != nullptr)
            {
                EXPECT_EQ(heard.errorGroup, kTemporaryMemoryGroup);
            }
            EXPECT_EQ(heard.bound, row.bound);
        }

        // No answer: the time-out, with nothing but the error.
        const uint32_t third = row.send(scene, request.get(), nullptr, 0);
        scene.service.idle(10000);
        EXPECT_EQ(scene.recorder.outcomes.size(), 2u) << "due after the time-out, not at it";
        scene.service.idle(1);
        ASSERT_EQ(scene.recorder.outcomes.size(), 3u);
        {
            const RequestOutcome& heard = scene.recorder.outcomes[2];
            EXPECT_EQ(heard.kind, row.kind);
            EXPECT_EQ(heard.error, 0x80040000u);
            EXPECT_EQ(heard.jobId, third);
            EXPECT_FALSE(heard.response);
            EXPECT_EQ(heard.errorClass, "");
            EXPECT_EQ(heard.bound, row.bound);
        }
        EXPECT_EQ(scene.service.getScheduler().getJob(third), nullptr);
        request.reset();
        response.reset();
        errorObject.reset();
        EXPECT_EQ(scene.allocator.liveCount(), held) << "the job freed what it made";
    }
}

TEST(AuthenticationRequests, ErrorObjectsAndAnswersArriveWithTheirContents)
{
    RequestScene scene;
    using LoginCallback = Auth::LoginJob::Callback;
    Auth::LoginRequest login(kDefaultMemoryGroup);
    login.setEmail("kestrel@dov.test");
    const uint32_t failed = scene.auth->login(
        nullptr, &login,
        LoginCallback::bind<&RequestRecorder::full<Auth::LoginResponse, Auth::CreateAccountResponse>>(&scene.recorder), 0,
        10000);
    Auth::CreateAccountResponse why(kDefaultMemoryGroup);
    why.setPersonaName("Kestrel");
    why.setAccountId(int64_t(0x55AA55AA55AA));
    ASSERT_TRUE(scene.service.replyError(failed, 0x000B0001u, &why));
    ASSERT_EQ(scene.recorder.outcomes.size(), 1u);
    EXPECT_EQ(scene.recorder.outcomes[0].errorBytes, EncodeHeat2(why));

    Auth::DeviceLoginGuestRequest guest(kDefaultMemoryGroup);
    const uint32_t guestJob = scene.auth->deviceLoginGuest(
        nullptr, &guest,
        Auth::DeviceLoginGuestJob::Callback::bind<
            &RequestRecorder::full<Auth::ConsoleLoginResponse, Auth::ConsoleCreateAccountRequest>>(&scene.recorder),
        0, 10000);
    Auth::ConsoleCreateAccountRequest consoleWhy(kDefaultMemoryGroup);
    consoleWhy.setText("create one first");
    consoleWhy.getAccountParameters().setEmail("guest@dov.test");
    ASSERT_TRUE(scene.service.replyError(guestJob, 0x00110001u, &consoleWhy));
    ASSERT_EQ(scene.recorder.outcomes.size(), 2u);
    EXPECT_EQ(scene.recorder.outcomes[1].errorBytes, EncodeHeat2(consoleWhy));
    EXPECT_EQ(scene.recorder.outcomes[1].errorClass, "Fenra::Authentication::ConsoleCreateAccountRequest");

    Auth::CreatePersonaRequest persona(kDefaultMemoryGroup);
    const uint32_t personaJob = scene.auth->createPersona(
        nullptr, &persona,
        Auth::CreatePersonaJob::Callback::bind<&RequestRecorder::full<Auth::PersonaDetails, Auth::FieldValidateErrorList>>(
            &scene.recorder),
        0, 10000);
    Auth::FieldValidateErrorList fields(kDefaultMemoryGroup);
    Auth::FieldValidationError* field = fields.getList().pullBack();
    field->setField(Auth::ValidationField::DISPLAY_NAME);
    field->setError(Auth::ValidationError::TOO_SHORT);
    ASSERT_TRUE(scene.service.replyError(personaJob, 0x00CA0001u, &fields));
    EXPECT_EQ(scene.recorder.outcomes[2].errorBytes, EncodeHeat2(fields));

    // A login answer, decoded whole.
    const uint32_t fine = scene.auth->login(
        nullptr, &login,
        LoginCallback::bind<&RequestRecorder::full<Auth::LoginResponse, Auth::CreateAccountResponse>>(&scene.recorder), 0,
        10000);
    Auth::LoginResponse answer(kDefaultMemoryGroup);
    answer.setAccountId(int64_t(41));
    answer.getPersonaDetailsList().pullBack()->setDisplayName("Kestrel");
    ASSERT_TRUE(scene.service.reply(fine, &answer));
    EXPECT_EQ(scene.recorder.outcomes[3].responseBytes, EncodeHeat2(answer));
    EXPECT_FALSE(scene.recorder.outcomes[3].responseBytes.empty());
}

TEST(AuthenticationRequests, ACallersResponseObjectIsTheOneFilled)
{
    RequestScene scene;
    Auth::SessionInfo mine(kDefaultMemoryGroup);
    Auth::LoginPersonaRequest request(kDefaultMemoryGroup);
    request.setPersonaName("Kestrel");
    const uint32_t job = scene.auth->loginPersona(
        nullptr, &request,
        Auth::LoginPersonaJob::Callback::bind<&RequestRecorder::response<Auth::SessionInfo>>(&scene.recorder), 0, 10000,
        &mine);
    Auth::SessionInfo answer(kDefaultMemoryGroup);
    answer.setUserId(int64_t(1000123));
    answer.setEmail("kestrel@dov.test");
    ASSERT_TRUE(scene.service.reply(job, &answer));
    ASSERT_EQ(scene.recorder.outcomes.size(), 1u);
    EXPECT_EQ(scene.recorder.outcomes[0].responseObject, &mine);
    EXPECT_EQ(mine.getUserId(), int64_t(1000123));
    EXPECT_STREQ(mine.getEmail().c_str(), "kestrel@dov.test");
}

TEST(AuthenticationRequests, FailedSendsReachTheCallbackOnTheNextPass)
{
    struct SendFailureRow
    {
        uint32_t error;
        const char* operation;
    };
    const SendFailureRow rows[] = {
        {0x80060000u, "login"}, {0x80020000u, "login"},         {0x80060000u, "silentLogin"},
        {0x80020000u, "logout"}, {0x80060000u, "setUserOptions"},
    };
    for (const SendFailureRow& failure : rows)
    {
        SCOPED_TRACE(std::string(failure.operation) + " " + std::to_string(failure.error));
        const RequestRow* row = nullptr;
        for (const RequestRow& candidate : kRequestRows)
            if (std::string(candidate.operation) == failure.operation)
                row = &candidate;
        ASSERT_NE(row, nullptr);
        RequestScene scene;
        scene.service.failNextSend(failure.error);
        std::unique_ptr<Tdf> request = row->makeRequest();
        uint32_t jobId = 0;
        const uint32_t returned = row->send(scene, request.get(), &jobId, 0);
        EXPECT_NE(returned, 0u);
        EXPECT_EQ(jobId, returned);
        EXPECT_TRUE(scene.recorder.outcomes.empty());
        EXPECT_FALSE(scene.service.reply(returned, nullptr)) << "nothing was sent to answer";
        scene.service.idle(0);
        ASSERT_EQ(scene.recorder.outcomes.size(), 1u);
        EXPECT_EQ(scene.recorder.outcomes[0].error, failure.error);
        EXPECT_EQ(scene.recorder.outcomes[0].jobId, returned);
        EXPECT_FALSE(scene.recorder.outcomes[0].response);
        EXPECT_EQ(scene.recorder.outcomes[0].errorClass, "");
        EXPECT_EQ(scene.recorder.outcomes[0].bound, row->bound);
    }
}

TEST(AuthenticationRequests, AnEmptyCallbackDropsTheResultAndTheCallbacksObjectOwnsTheJob)
{
    RequestScene scene;
    // Neither a function nor an object: the answer is taken and dropped.
    const uint32_t dropped = scene.auth->logout(nullptr, Auth::LogoutJob::Callback(), 0, 10000);
    EXPECT_NE(dropped, 0u);
    EXPECT_TRUE(scene.service.reply(dropped, nullptr));
    EXPECT_EQ(scene.service.getScheduler().getJob(dropped), nullptr);
    const uint32_t timedOut =
        scene.auth->listPersonas(nullptr, Auth::ListPersonasJob::Callback(), 0, 10000);
    scene.service.idle(10001);
    EXPECT_EQ(scene.service.getScheduler().getJob(timedOut), nullptr);

    // The job goes with the callback's object: removed unheard, or cancelled with the error.
    Auth::PasswordForgotRequest request(kDefaultMemoryGroup);
    const uint32_t removed = scene.auth->passwordForgot(
        nullptr, &request, Auth::PasswordForgotJob::Callback::bind<&RequestRecorder::errorOnly<FunctorBase>>(&scene.recorder),
        scene.continuation(), 0, 10000);
    ASSERT_NE(scene.service.getScheduler().getJob(removed), nullptr);
    EXPECT_TRUE(scene.service.getScheduler().removeJobsForProvider(&scene.recorder));
    EXPECT_EQ(scene.service.getScheduler().getJob(removed), nullptr);
    scene.service.idle(20000);
    EXPECT_TRUE(scene.recorder.outcomes.empty());
    const uint32_t cancelled = scene.auth->passwordForgot(
        nullptr, &request, Auth::PasswordForgotJob::Callback::bind<&RequestRecorder::errorOnly<FunctorBase>>(&scene.recorder),
        scene.continuation(), 0, 10000);
    EXPECT_FALSE(scene.service.getScheduler().cancelJobsForProvider(&scene.marker, 0x80050000u))
        << "the bound continuation's object is not the owner";
    EXPECT_TRUE(scene.service.getScheduler().cancelJobsForProvider(&scene.recorder, 0x80050000u));
    ASSERT_EQ(scene.recorder.outcomes.size(), 1u);
    EXPECT_EQ(scene.recorder.outcomes[0].error, 0x80050000u);
    EXPECT_EQ(scene.recorder.outcomes[0].jobId, cancelled);
    EXPECT_EQ(scene.recorder.outcomes[0].bound, " functor runs");
}

namespace
{
std::string g_requestTrace;
void TraceRequests(const char* text, void*)
{
    g_requestTrace += text;
}
} // namespace

TEST(AuthenticationRequests, TracedLoginsShowNoPasswordTokenOrSessionKey)
{
    RequestScene scene;
    g_requestTrace.clear();
    setRpcTraceHook(&TraceRequests, nullptr);
    Auth::LoginRequest login(kDefaultMemoryGroup);
    login.setEmail("kestrel@dov.test");
    login.setPassword("pw-Hunter2-Kestrel");
    const uint32_t loginJob = scene.auth->login(
        nullptr, &login,
        Auth::LoginJob::Callback::bind<&RequestRecorder::full<Auth::LoginResponse, Auth::CreateAccountResponse>>(
            &scene.recorder),
        0, 10000);
    Auth::LoginResponse loggedIn(kDefaultMemoryGroup);
    loggedIn.setToken("tok-issued-7781");
    loggedIn.setSessionKey("key-login-5512");
    loggedIn.setAccountId(int64_t(41));
    ASSERT_TRUE(scene.service.reply(loginJob, &loggedIn));

    Auth::SilentLoginRequest silent(kDefaultMemoryGroup);
    silent.setAuthToken("tok-auth-9903");
    silent.setPersonaId(int64_t(77));
    const uint32_t silentJob = scene.auth->silentLogin(
        nullptr, &silent,
        Auth::FullLoginJob::Callback::bind<&RequestRecorder::response<Auth::FullLoginResponse>>(&scene.recorder), 0, 10000);
    Auth::FullLoginResponse full(kDefaultMemoryGroup);
    full.setToken("tok-full-6620");
    full.getSessionInfo().setText("key-persona-3318");
    full.getSessionInfo().setEmail("kestrel@dov.test");
    ASSERT_TRUE(scene.service.reply(silentJob, &full));
    // However short a password is, it is hidden.
    Auth::ExpressLoginRequest express(kDefaultMemoryGroup);
    express.setPassword("Q");
    scene.auth->expressLogin(nullptr, &express, Auth::FullLoginJob::Callback(), 0, 10000);
    setRpcTraceHook(nullptr, nullptr);

    // The trace names the commands and shows the plain members...
    EXPECT_NE(g_requestTrace.find("login(40)"), std::string::npos) << g_requestTrace;
    EXPECT_NE(g_requestTrace.find("silentLogin(50)"), std::string::npos) << g_requestTrace;
    EXPECT_NE(g_requestTrace.find("kestrel@dov.test"), std::string::npos) << g_requestTrace;
    // ...and none of the secrets.
    for (const char* secret :
         {"pw-Hunter2-Kestrel", "tok-issued-7781", "key-login-5512", "tok-auth-9903", "tok-full-6620", "key-persona-3318"})
        EXPECT_EQ(g_requestTrace.find(secret), std::string::npos) << secret << " in " << g_requestTrace;
    EXPECT_EQ(g_requestTrace.find("PASS = \"Q\""), std::string::npos) << g_requestTrace;
    EXPECT_NE(g_requestTrace.find("PASS = \"<hidden>\""), std::string::npos) << g_requestTrace;
    EXPECT_NE(g_requestTrace.find("reply resp AuthenticationComponent(1).login(40) id=1\n"), std::string::npos)
        << g_requestTrace;
    EXPECT_NE(g_requestTrace.find("request req AuthenticationComponent(1).expressLogin(60) id=3\n"),
              std::string::npos)
        << g_requestTrace;
}
} // namespace Fenra::Testing
