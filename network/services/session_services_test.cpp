/*
 * Feeds request records, hub events and scripted server replies to the session's network services
 * and checks the result records they queue. A request enters through HandleRequest with a kind and
 * an id, waits in the service's pending table, and leaves as a record that Results drains, so each
 * check sees just what ended since the last drain. Some tests call a service's listener methods
 * directly with no hub; the fixtures build a hub on a manual clock, where replies and time-outs
 * run only when a test idles the scheduler. A service is told of the hub after it is made and
 * again before it is destroyed. The session tests at the centre drive the whole network module
 * from Prepare to Release.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/module_command_buffer.h"
#include "network/loopback_address_test_support.h"
#include "network/online_peer_test_support.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer.h"
#include "network/online_state_seam.h"
#include "network/service_requests.h"
#include "network/service_url.h"
#include "network/services/connection_service.h"
#include "network/services/login_service.h"
#include "network/services/util_service.h"
#include "network/services/wide_text_test_support.h"
#include "network/network_request_pool.h"
#include "online/client/core/fake_service.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/components/profanity/profanity_filter_api.h"
#include "online/client/components/util_component.h"
#include "online/client/core/memory_groups.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/rpc_job.h"
#include "online/client/network/conn_api_adapter.h"
#include "network/online_session.h"
#include "online/client/login/login_state.h"
#include "online/client/messages/user_session_messages.h"
#include "online/client/tdf/tdf_test_support.h"

namespace
{
// The first 12 bytes of a result record. The extra word holds the raw online error as a signed
// number; endings without one mostly carry -1, while an answered filter carries 0. The three
// fields must stay four bytes wide and in this order, because Results copies raw bytes over them.
// The defaulted comparison lets whole lists be compared in one check.
struct Result
{
    uint32_t id;
    uint32_t code;
    int32_t extra;
    bool operator==(const Result&) const = default;
};

// Draining moves the finished records out of the pending table, so a second call returns an empty
// list unless something ended in between. Tests rely on that to show that a request ends once, and
// call it as a bare statement to throw away leftovers. Requests that are still running stay in the
// table.
std::vector<Result> Results(OnlineService& service)
{
    ModuleCommandBufferStorage<16, 2048> results;
    ModuleCommandBufferStorage<16, 2048> events;
    // MoveInto fills two buffers; the events are received only because the call needs somewhere to
    // put them, and are dropped here.
    service.pending.MoveInto(results, events);
    std::vector<Result> out;
    for (int32_t i = 0; i < results.GetCount(); ++i)
    {
        const RecordEntry& e = results.GetEntry(i);
        Result r{};
        // Only the head is copied, since a record may be longer: the terms step queues 20 bytes.
        // Copying also avoids reading the byte buffer through a pointer to another type.
        std::memcpy(&r, e.data, 12);
        out.push_back(r);
    }
    return out;
}

// The online errors as the Authentication table numbers them.
constexpr uint32_t Auth(uint32_t code)
{
    // The error number sits in the upper half and the component's id, 1, in the lower: Auth(0x12)
    // is 0x00120001. Util errors end in 9 the same way, matching the ids under which the scripted
    // service counts requests.
    return (code << 16) | 1u;
}
} // namespace

// Checks the connection service's translation of raw errors into result codes. Unrelated errors
// fold together: 0x40060000 and 0x800E0000 both give 2, 0x40050000 and 0x80040000 both give 3, and
// no error gives 0. The last row, 0x000C0001, is an Authentication error: it gives 1 here, while
// the login service maps the same value to 21.
TEST(SessionErrorTables, ConnectionErrorsMapAsTabled)
{
    const ConnectionService service;
    const struct
    {
        uint32_t error;
        uint32_t code;
    } rows[] = {
        {0x800D0000u, 1},  {0x00010005u, 1},  {0x00020005u, 1}, {0x00030005u, 1}, {0x00040005u, 1},
        {0x00060005u, 1},  {0x00070005u, 1},  {0x000A0005u, 1}, {0x00050005u, 11}, {0x00080005u, 12},
        {0x00090005u, 13}, {0x40060000u, 2}, {0x800E0000u, 2}, {0x40050000u, 3}, {0x80040000u, 3},
        {0, 0},            {0x000C0001u, 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(service.MapError(row.error), row.code) << std::hex << row.error;
    // Pins the size of the table, so an entry added or removed shows up here even when the rows
    // above still pass.
    EXPECT_EQ(ConnectionService::kErrorCount, 11u);
}

// Checks the login service's base codes, the ones used before field details refine them. Many
// field errors share 28, and Auth(0x10) and Auth(0xD3) share 27, so the result code alone does not
// tell which error came; the extra word of the result does. Disconnects and time-outs keep the
// codes 2 and 3 that the connection service gives them.
TEST(SessionErrorTables, AuthenticationErrorsMapAsTabled)
{
    const LoginService service;
    const struct
    {
        uint32_t error;
        uint32_t code;
        // Used only in the failure message, where it says which row broke.
        const char* name;
    } rows[] = {
        {Auth(0x12), 17, "PERSONA_NOT_FOUND"},
        {Auth(0x29), 20, "DEACTIVATED"},
        {Auth(0x0C), 21, "INVALID_PASSWORD"},
        {Auth(0x0B), 23, "INVALID_USER"},
        {Auth(0x10), 27, "TOO_YOUNG"},
        {Auth(0xD3), 27, "FIELD_TOO_YOUNG"},
        {Auth(0x14), 28, "INVALID_PMAIL"},
        {Auth(0x15), 28, "INVALID_FIELD"},
        {Auth(0xC9), 28, "FIELD_INVALID_CHARS"},
        {Auth(0xCA), 28, "FIELD_TOO_SHORT"},
        {Auth(0xCB), 28, "FIELD_TOO_LONG"},
        {Auth(0xCC), 28, "FIELD_MUST_BEGIN_WITH_LETTER"},
        {Auth(0xCD), 28, "FIELD_MISSING"},
        {Auth(0xCE), 28, "FIELD_INVALID"},
        {Auth(0xD0), 28, "FIELD_NEEDS_SPECIAL_CHARS"},
        {Auth(0xD1), 28, "FIELD_ALREADY_EXISTS"},
        {Auth(0xD2), 28, "FIELD_NEEDS_CONSENT"},
        {Auth(0x20), 29, "PERSONA_BANNED"},
        {Auth(0x13), 30, "PERSONA_INACTIVE"},
        {Auth(0x2A), 31, "PENDING"},
        {Auth(0x2B), 32, "BANNED"},
        {Auth(0x2C), 33, "DISABLED"},
        {Auth(0x0F), 34, "EXISTS"},
        {Auth(0x16), 37, "INVALID_EMAIL"},
        {Auth(0xCF), 41, "FIELD_NOT_ALLOWED"},
        // The rest give 1.
        {Auth(0x02), 1, "TOS_REQUIRED"},
        {Auth(0x0D), 1, "INVALID_TOKEN"},
        {Auth(0x11), 1, "NO_ACCOUNT"},
        {0x80070000u, 1, "SDK_ERR_INVALID_LOGIN_ACTION"},
        {0x80060000u, 1, "SDK_ERR_NOT_CONNECTED"},
        {0x800E0000u, 2, "SDK_ERR_SERVER_DISCONNECT"},
        {0x80040000u, 3, "SDK_ERR_RPC_TIMEOUT"},
        {0x00090005u, 1, "a redirector error"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(service.MapError(row.error), row.code) << row.name;
}

// Each detail is a field and error pair. Rules are tried in order, and one applies only if the
// base code fits and exactly one detail matches it; otherwise the next is tried, and the plain
// mapping is the fallback. With {2,1}, {2,3} and {4,8}, rule 8 matches twice and is passed over,
// then rule 9 matches once and gives 18. The base is the mapped code, so Auth(0xCD) reaches rule 2
// just as Auth(0x15) does: both map to 28.
TEST(SessionErrorTables, AccountErrorsAreRefinedByTheFirstRuleWithExactlyOneMatchingDetail)
{
    const LoginService service;
    using F = LoginService::FieldError;
    // Fields: PASSWORD 1, EMAIL 2, DISPLAY_NAME 4, DOB 6; errors: INVALID_VALUE 1, MISSING 3,
    // TOO_SHORT 7.
    const struct
    {
        const char* what;
        uint32_t error;
        std::vector<F> details;
        uint32_t code;
    } cases[] = {
        {"rule 1", Auth(0x15), {{4, 7}}, 39},
        {"rule 2", Auth(0x15), {{1, 7}}, 38},
        {"rule 3", Auth(0x15), {{6, 1}}, 27},
        {"rule 4", Auth(0x0C), {{1, 7}}, 38},
        {"rule 5", Auth(0x0C), {{1, 1}}, 42},
        {"rule 6", Auth(0x0F), {{2, 4}}, 35},
        {"rule 7", Auth(0x0F), {{4, 4}}, 36},
        {"rule 8", Auth(0x15), {{2, 3}}, 37},
        {"rule 9", Auth(0x15), {{4, 3}}, 18},
        {"rule 10", Auth(0x15), {{1, 3}}, 42},
        {"rule 2 before rule 10", Auth(0xCD), {{1, 7}, {2, 2}, {2, 3}}, 38},
        {"two matches of rule 8, one of rule 9", Auth(0x15), {{2, 1}, {2, 3}, {4, 8}}, 18},
        {"two of every rule", Auth(0x15), {{1, 7}, {1, 7}}, 28},
        {"no detail matches", Auth(0x15), {{6, 3}}, 28},
        {"base code other than the rules'", Auth(0x12), {{1, 7}}, 17},
        {"no details", Auth(0x15), {}, 28},
    };
    // The list goes in as a pointer and a count, so the empty row passes a count of 0 and must
    // fall back to the plain mapping.
    for (const auto& c : cases)
        EXPECT_EQ(service.RefineAccountError(c.error, c.details.data(), uint32_t(c.details.size())), c.code)
            << c.what;
    // A null list is accepted even with a count of 3: the pointer decides, and the result is the
    // plain mapping of Auth(0x15).
    EXPECT_EQ(service.RefineAccountError(Auth(0x15), nullptr, 3), 28u) << "no list";
}

// Kind 0's word goes to the connect call as its silent choice; a cancel stops connecting and ends
// the request with 4.
TEST(ConnectionServiceRequests, TheConnectWordReachesTheConnectCallAndACancelEndsItWithFour)
{
    // Each word gets a hub, a service and a scripted network of its own, so connectTexts holds
    // this round's connect call alone and its size can be checked against 1.
    for (const uint32_t word : {1u, 0u})
    {
        Fenra::Testing::CountingAllocator allocator;
        Fenra::Testing::EmptyMemoryGroups groups;
        Fenra::Testing::ScopedNetConn netConn;
        Fenra::Testing::ScriptedNetworkSdk sdk;
        // The network layer has to be running before the hub is made; checking it first keeps a
        // failed start from looking like a hub failure.
        ASSERT_TRUE(netConn.started());
        Fenra::FenraHub* hub = nullptr;
        ASSERT_EQ(Fenra::FenraHub::initialize(&hub, Fenra::Testing::TestHubParameters(), &allocator, nullptr, nullptr),
                  0u);
        ConnectionService service;
        // Hands the hub to the service. Without this call the same request would end at once with
        // 1, as the test without a hub shows.
        service.OnHubCreated(hub, nullptr, nullptr);
        ServiceWordRequest connect{};
        connect.header.kind = kConnectRequest;
        connect.header.requestId = 31;
        connect.value = word;
        service.HandleRequest(&connect, sizeof connect);
        // One connect call must have gone out from HandleRequest itself, with no update or idle
        // step in between.
        ASSERT_EQ(sdk.connectTexts.size(), 1u) << word;
        EXPECT_NE(sdk.connectTexts[0].find(word != 0 ? "silent=true" : "silent=false"), std::string::npos)
            << sdk.connectTexts[0];
        EXPECT_TRUE(Results(service).empty()) << "connecting";
        service.Cancel(30);
        EXPECT_TRUE(Results(service).empty()) << "another request's cancel";
        service.Cancel(31);
        // The cancelled request ends inside Cancel, and its extra word is -1 because no online
        // error was behind it.
        EXPECT_EQ(Results(service), (std::vector<Result>{{31, 4, -1}}));
        // The service is told before the hub is destroyed, so that it can let go of the hub while
        // the pointer is still valid.
        service.OnHubDestroyed(hub, nullptr);
        Fenra::FenraHub::destroy(hub);
    }
}

// Kind 46 waits for the next early update: a connection not begun ends with 0 there; a live one
// is dropped and the request ends when the state falls below 8.
TEST(ConnectionServiceRequests, ADisconnectActsInTheNextEarlyUpdate)
{
    Fenra::Testing::CountingAllocator allocator;
    Fenra::Testing::EmptyMemoryGroups groups;
    Fenra::Testing::ScopedNetConn netConn;
    ASSERT_TRUE(netConn.started());
    Fenra::FenraHub* hub = nullptr;
    ASSERT_EQ(Fenra::FenraHub::initialize(&hub, Fenra::Testing::TestHubParameters(), &allocator, nullptr, nullptr), 0u);
    ConnectionService service;
    service.OnHubCreated(hub, nullptr, nullptr);
    // The header alone matters for this kind; the test without a hub sends just an
    // OnlineRequestHeader for the same request.
    ServiceWordRequest disconnect{};
    disconnect.header.kind = ConnectionService::kDisconnectKind;
    disconnect.header.requestId = 51;
    service.HandleRequest(&disconnect, sizeof disconnect);
    EXPECT_TRUE(Results(service).empty()) << "not before the early update";
    service.EarlyUpdate();
    EXPECT_EQ(Results(service), (std::vector<Result>{{51, 0, -1}})) << "nothing to drop";

    // Puts the connection straight into state 9, connected, without a server. The last argument is
    // the error that comes with the change, none here.
    hub->getConnectionApi()->changeState(9, 0, 0);
    disconnect.header.requestId = 52;
    service.HandleRequest(&disconnect, sizeof disconnect);
    // The early update starts the drop, which takes the state from 9 to 8. That is not yet below
    // 8, so request 52 goes on waiting until the change to 3.
    service.EarlyUpdate();
    EXPECT_EQ(service.ConnectionState(), 8) << "being dropped";
    EXPECT_TRUE(Results(service).empty());
    hub->getConnectionApi()->changeState(3, 0, 0); // the link is down
    EXPECT_EQ(Results(service), (std::vector<Result>{{52, 0, -1}}));
    // A further early update must find nothing to do; a flag left set would act on the connection
    // again with no request behind it.
    service.EarlyUpdate();
    EXPECT_TRUE(Results(service).empty()) << "the flag is cleared";
    service.OnHubDestroyed(hub, nullptr);
    Fenra::FenraHub::destroy(hub);
}

// Shows where each kind is answered when no hub was ever given. The connect ends inside
// HandleRequest, while the disconnect is only noted there and ends in the next early update, with
// 1 rather than the 0 of a hub that has nothing to drop.
TEST(ConnectionServiceRequests, WithoutAHubBothKindsEndWithOne)
{
    ConnectionService service;
    // The inner braces fill the header by position: kind 0, a middle field left at 0, request id
    // 41. The 1 after them is the request's word.
    const ServiceWordRequest connect{{0, 0, 41}, 1};
    service.HandleRequest(&connect, sizeof connect);
    const OnlineRequestHeader disconnect{46, 0, 42};
    service.HandleRequest(&disconnect, sizeof disconnect);
    EXPECT_EQ(Results(service), (std::vector<Result>{{41, 1, -1}})) << "the disconnect waits for the early update";
    service.EarlyUpdate();
    EXPECT_EQ(Results(service), (std::vector<Result>{{42, 1, -1}}));
    service.EarlyUpdate();
    EXPECT_TRUE(Results(service).empty()) << "once";
}

// Both requests wait in the table while one state change is reported. A connect ends on reaching 9
// with 0, or on any of these errors with its mapped code. A disconnect ends with 0 when the state
// crosses from 8 or above to below it. So 8 to 3 with 0x00090005 ends both, 13 and 0, while 6 to 3
// with 0x00080005 ends only the connect, since 6 was already below the line.
TEST(ConnectionServiceRequests, TheStateChangesCompleteConnectAndDisconnect)
{
    struct Step
    {
        const char* what;
        int32_t oldState;
        int32_t newState;
        uint32_t error;
        uint32_t connectCode; // 0xFF: still pending
        uint32_t disconnectCode;
    } steps[] = {
        {"refused by a server that is down", 8, 3, 0x00090005u, 13, 0},
        {"sunset", 6, 3, 0x00080005u, 12, 0xFF},
        {"connected", 8, 9, 0, 0, 0xFF},
        {"a rise short of connected", 6, 7, 0, 0xFF, 0xFF},
        {"a fall that stays at 8", 9, 8, 0, 0xFF, 0xFF},
        {"a fall from 8 without error", 8, 3, 0, 0xFF, 0},
        {"timed out", 7, 3, 0x40050000u, 3, 0xFF},
    };
    for (const Step& s : steps)
    {
        ConnectionService service;
        // Acquire takes a kind and a request id and puts the request into the table as waiting,
        // without the work HandleRequest would start. Id 7 is the connect, id 8 the disconnect.
        service.pending.Acquire(0, 7);
        service.pending.Acquire(46, 8);
        // The listener is called by hand with no connection object, so the outcome rests on the
        // old state, the new state and the error alone.
        service.onStateChanged(nullptr, 0, s.oldState, s.newState, s.error);
        std::vector<Result> expected;
        // The connect reports the raw error beside its code, or -1 when it ended without one. It
        // is queued ahead of the disconnect, and the expected list depends on that order.
        if (s.connectCode != 0xFF)
            expected.push_back({7, s.connectCode, s.error != 0 ? int32_t(s.error) : -1});
        // The disconnect's extra word stays -1 even when the change carried an error, as in the
        // first row: the link being down is what was asked for.
        if (s.disconnectCode != 0xFF)
            expected.push_back({8, s.disconnectCode, -1});
        EXPECT_EQ(Results(service), expected) << s.what;
        // Connected is what the hub says now (there is none here), not what a change reported.
        EXPECT_FALSE(service.IsConnected()) << s.what;
    }
}

// Only one login request may wait at a time. One that arrives while another is pending ends at
// once with 8 and must not disturb the first, whose later answer still finds its own id.
TEST(LoginServiceRequests, WithoutAHubARequestEndsWithOneAndASecondWhilePendingWithEight)
{
    LoginService service;
    const ServicePlayerFlagRequest login{{1, 0, 50}, 0, 0};
    service.HandleRequest(&login, sizeof login);
    EXPECT_EQ(Results(service), (std::vector<Result>{{50, 1, -1}}));
    // The request that failed must also give back the pending place, or the next login would be
    // turned away with 8.
    EXPECT_EQ(service.GetPendingKind(), LoginService::kNoPendingKind);
    EXPECT_FALSE(service.IsLoggedIn());

    // A pending login (its step not answered yet) keeps its place; the second ends at once.
    service.pending.Acquire(2, 60);
    // Two things make a login pending: the table entry with its id, and the pending kind, which
    // tells a login manager event which request it answers. Acquire sets just the first, so the
    // kind is set here.
    OnlineStateSeam::SetPendingLoginKind(service, 2);
    const ServiceWordRequest logout{{8, 0, 61}, 0};
    service.HandleRequest(&logout, sizeof logout);
    EXPECT_EQ(Results(service), (std::vector<Result>{{61, 8, -1}}));
    EXPECT_EQ(service.GetPendingKind(), 2);
    // Its answer then completes the first.
    service.onLoginError(0x000C0001u);
    // 0x000C0001 is Auth(0x0C), the wrong password row of the table, so request 60 ends with 21
    // and keeps the raw error in its extra word.
    EXPECT_EQ(Results(service), (std::vector<Result>{{60, 21, int32_t(0x000C0001u)}}));
}

// Each event of the login manager ends the pending request. The steps that ask the player for
// something have codes of their own, 14 to 17 here, with -1 as extra; a refusal gives its mapped
// code with the raw error beside it. A null detail list leaves the create-account refusal at its
// plain 34.
TEST(LoginServiceRequests, EachStepTheLoginManagerEntersGivesItsCode)
{
    const struct
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; the service they
        // act on is passed in, so each row can run on a new one.
        void (*event)(LoginService&);
        uint32_t code;
        int32_t extra;
    } events[] = {
        {"age check", [](LoginService& s) { s.onAgeCheckRequired(); }, 15, -1},
        {"account details", [](LoginService& s) { s.onAccountDetailsRequired(nullptr); }, 16, -1},
        {"credentials", [](LoginService& s) { s.onCredentialsRequired(); }, 14, -1},
        {"no persona", [](LoginService& s) { s.onPersonaSelectionRequired(nullptr); }, 17, -1},
        {"age check refused", [](LoginService& s) { s.onAccountCheckError(Auth(0x10)); }, 27, int32_t(Auth(0x10))},
        {"account refused, no details", [](LoginService& s) { s.onCreateAccountError(Auth(0x0F), nullptr); }, 34,
         int32_t(Auth(0x0F))},
        {"persona refused", [](LoginService& s) { s.onLoginPersonaError(Auth(0x20)); }, 29, int32_t(Auth(0x20))},
        {"step refused", [](LoginService& s) { s.onLoginActionFailed(0x80060000u); }, 1, int32_t(0x80060000u)},
        {"update answered", [](LoginService& s) { s.onAccountDetailsUpdated(0); }, 0, -1},
    };
    for (const auto& e : events)
    {
        LoginService service;
        service.pending.Acquire(5, 70);
        OnlineStateSeam::SetPendingLoginKind(service, 5);
        e.event(service);
        EXPECT_EQ(Results(service), (std::vector<Result>{{70, e.code, e.extra}})) << e.what;
        EXPECT_EQ(service.GetPendingKind(), LoginService::kNoPendingKind) << e.what;
        // The same event again, with no request waiting. It must queue nothing, as the pending
        // kind was cleared when the first one was answered.
        e.event(service);
        EXPECT_TRUE(Results(service).empty()) << e.what << ": nothing is pending any more";
    }
}

// Two requests are in the table, but only kind 7 is the pending one, so the terms step ends
// request 80 and leaves 81 waiting.
TEST(LoginServiceRequests, TheTermsStepAnswersWithTwentyBytes)
{
    LoginService service;
    service.pending.Acquire(7, 80);
    service.pending.Acquire(1, 81);
    OnlineStateSeam::SetPendingLoginKind(service, 7);
    service.onLegalDocumentsReady("terms", "privacy");
    // The buffers are drained by hand because Results keeps 12 bytes of each record, and here the
    // full length is part of the check.
    ModuleCommandBufferStorage<16, 2048> results;
    ModuleCommandBufferStorage<16, 2048> events;
    service.pending.MoveInto(results, events);
    ASSERT_EQ(results.GetCount(), 1);
    ASSERT_EQ(results.GetEntry(0).size, 20u);
    // The first three words are the usual id, code and extra, with 0xFFFFFFFF being -1 unsigned.
    // The other two words are counted in the size but their contents are not checked.
    uint32_t words[5];
    std::memcpy(words, results.GetEntry(0).data, 20);
    EXPECT_EQ(words[0], 80u);
    EXPECT_EQ(words[1], 19u);
    EXPECT_EQ(words[2], 0xFFFFFFFFu);
}

// A lost connection is different from any other failure: it ends all waiting login requests, not
// only the pending kind. Here kind 9 ends along with kind 3, although only kind 3 was marked
// pending.
TEST(LoginServiceRequests, ALostConnectionEndsEveryLoginRequestWithTwo)
{
    LoginService service;
    service.pending.Acquire(3, 90);
    service.pending.Acquire(9, 91);
    OnlineStateSeam::SetPendingLoginKind(service, 3);
    service.onStateChanged(nullptr, 0, 11, 3, 0x40060000u);
    EXPECT_EQ(Results(service), (std::vector<Result>{{90, 2, 0x40060000}, {91, 2, 0x40060000}}));
    EXPECT_EQ(service.GetPendingKind(), LoginService::kNoPendingKind);

    // Any other change with an error ends the pending kind with its code.
    service.pending.Acquire(2, 92);
    OnlineStateSeam::SetPendingLoginKind(service, 2);
    // The state rises from 9 to 10 with an error, so the connection is still up. The time-out maps
    // to 3 and ends the pending request alone.
    service.onStateChanged(nullptr, 0, 9, 10, 0x40050000u);
    EXPECT_EQ(Results(service), (std::vector<Result>{{92, 3, 0x40050000}}));
}

// Dropping from 11 to 9 without an error leaves the connection up but the player logged out. That
// alone has to take the session key away, both from what the state object returns and from the
// bytes held in the login service.
TEST(LoginServiceRequests, ASessionKeyGoesWithTheLoggedInState)
{
    online_test::PublishedNetwork net;
    net.LogIn("old-key");
    EXPECT_TRUE(net.state.IsLoggedInToServer());
    net.module.session.login.onStateChanged(nullptr, 0, 11, 9, 0);
    EXPECT_FALSE(net.state.IsLoggedInToServer());
    EXPECT_STREQ(net.state.GetSessionKey(), "");
    EXPECT_EQ(OnlineStateSeam::Login(net.module).sessionKey[0], 0) << "wiped, not just hidden";
}

namespace
{
// Tests the configuration maps without a hub: fetch job ids are planted in the util service, and
// Answer then plays the server's reply for one of them.
class ConfigFixture : public ::testing::Test
{
protected:
    // The response objects that Answer builds take memory from the groups, so each empty group
    // slot needs an allocator before any test body runs.
    void SetUp() override { Fenra::fillEmptyMemoryGroupSlots(&allocator); }
    void TearDown() override
    {
        // The allocator is a member of the fixture, so the slots must stop pointing at it before
        // it is gone.
        for (uint32_t slot = 0; slot < Fenra::kMemoryGroupSlots; ++slot)
            Fenra::FenraHub::setAllocator(Fenra::MemoryGroup(slot), nullptr);
    }
    // The answer of a fetch: the pairs as the server's map carries them.
    void Answer(uint32_t jobId, uint32_t error, std::vector<std::pair<const char*, const char*>> pairs)
    {
        // This response is destroyed when Answer returns, yet the tests read the values
        // afterwards, so the maps have to keep copies of their own.
        Fenra::Util::FetchConfigResponse response(Fenra::kDefaultMemoryGroup);
        for (const auto& [key, value] : pairs)
            response.getConfig().insert(key)->set(value);
        // Calls the fetch callback directly, in place of the hub finishing the job. The job id
        // decides which map is filled, if any.
        util().OnFetchConfig(&response, error, jobId);
    }
    UtilService& util() { return net.module.session.util; }

    // Declared ahead of net, so it is destroyed after it.
    Fenra::Testing::CountingAllocator allocator;
    online_test::PublishedNetwork net;
};
} // namespace

// An answer is taken only if its job id matches a waiting fetch, with bit 27 ignored on both
// sides: the stored 0x08000005 accepts job 5, and the stored 6 accepts 0x08000006. Job 0 belongs
// to the service URLs and job 1 to the server configuration, and each answer fills its own map
// without touching the other.
TEST_F(ConfigFixture, TheAnswersFillTheMapOfTheirJobWithBit27Masked)
{
    OnlineStateSeam::SetFetchJobs(util(), 0x08000005u, 6);
    EXPECT_FALSE(net.state.HasServiceUrls());
    EXPECT_FALSE(net.state.HasServerConfig());
    EXPECT_EQ(net.state.GetServerConfigInt("laps"), 0);

    Answer(7, 0, {{"laps", "3"}});
    Answer(6, 0x40050000u, {{"laps", "3"}});
    EXPECT_FALSE(net.state.HasServerConfig()) << "an unknown job and an error change nothing";
    // The failed answer leaves the job id in place, which is why a later answer for job 6 is still
    // taken below.
    EXPECT_EQ(util().GetFetchJobId(1), 6u);

    Answer(5, 0, {{"vantix_host", "https://v.test"}, {"page_data", "pages/%s/data"}});
    EXPECT_TRUE(net.state.HasServiceUrls());
    EXPECT_FALSE(net.state.HasServerConfig());
    // A good answer clears its job id to 0, so the map counts as fetched and a repeat of the same
    // job no longer matches.
    EXPECT_EQ(util().GetFetchJobId(0), 0u);
    EXPECT_STREQ(net.state.GetServiceUrlText("vantix_host"), "https://v.test");
    EXPECT_FALSE(net.state.HasServerConfigKey("vantix_host")) << "the other map";
    // A null key is treated as one that is not there: the text is empty, not null, and the lookup
    // is false.
    EXPECT_STREQ(util().GetConfigText(UtilService::kUrlMap, nullptr), "") << "no key finds nothing";
    EXPECT_FALSE(util().HasConfigKey(UtilService::kUrlMap, nullptr));

    // Exactly as long as a stored key may be, so it goes in whole; the longer key further down
    // shares these characters.
    const std::string longKey(128, 'k');
    Answer(0x08000006u, 0, {{"off", "0"}, {"on", "7"}, {"minus", "-3"}, {"word", "fast"}, {longKey.c_str(), "12"}});
    EXPECT_TRUE(net.state.HasServerConfig());
    // Numbers are read from the text on demand, and text without digits reads as 0. The flag is
    // true only for a number above zero, so -3 is false. "word" and "absent" both read as 0 and
    // false, and only the presence check tells them apart.
    const struct
    {
        const char* key;
        int32_t number;
        bool flag;
        bool present;
    } rows[] = {
        {"off", 0, false, true},     {"on", 7, true, true},   {"minus", -3, false, true},
        {"word", 0, false, true},    {"absent", 0, false, false},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(net.state.GetServerConfigInt(row.key), row.number) << row.key;
        EXPECT_EQ(net.state.GetServerConfigBool(row.key), row.flag) << row.key;
        EXPECT_EQ(net.state.HasServerConfigKey(row.key), row.present) << row.key;
    }
    const std::string longerKey = longKey + "tail";
    // The lookup key has 132 characters; cut to 128 it equals the stored one. Keys that differ
    // only after that point therefore count as the same key.
    EXPECT_EQ(net.state.GetServerConfigInt(longerKey.c_str()), 12) << "keys are cut to 128 characters";

    // Preparing the service starts it empty again, whatever had been fetched before.
    util().Prepare();
    EXPECT_FALSE(net.state.HasServiceUrls());
    EXPECT_FALSE(net.state.HasServerConfig());
}

// The module's release forgets both maps and the fetches in flight.
TEST_F(ConfigFixture, TheReleaseForgetsTheMaps)
{
    OnlineStateSeam::SetFetchJobs(util(), 1, 2);
    Answer(1, 0, {{"vantix_host", "https://v.test"}});
    // The first map is already filled; a new fetch is now marked as running as well, so the
    // release has both a filled map and open fetches to clear.
    OnlineStateSeam::SetFetchJobs(util(), 3, 2);
    ASSERT_TRUE(net.state.HasServiceUrls());
    util().Release();
    EXPECT_FALSE(net.state.HasServiceUrls());
    EXPECT_FALSE(net.state.HasServerConfig());
    EXPECT_STREQ(net.state.GetServiceUrlText("vantix_host"), "");
    EXPECT_EQ(util().GetFetchJobId(0), 0u);
    EXPECT_EQ(util().GetFetchJobId(1), 0u);
    // Job 2 was waiting before the release. Its id is now 0 in the service, so the late answer
    // matches nothing.
    Answer(2, 0, {{"laps", "3"}});
    EXPECT_FALSE(net.state.HasServerConfig()) << "a fetch of before the release is not taken";
}

// The maps belong to the connection that fetched them. When the hub goes, both are emptied and
// both job ids cleared, so an answer that was already on its way cannot fill a map again.
TEST_F(ConfigFixture, LosingTheHubForgetsBothMapsAndTheFetchesInFlight)
{
    OnlineStateSeam::SetFetchJobs(util(), 5, 6);
    Answer(5, 0, {{"vantix_host", "https://v.test"}});
    Answer(6, 0, {{"laps", "3"}});
    ASSERT_TRUE(net.state.HasServiceUrls());
    ASSERT_TRUE(net.state.HasServerConfig());
    // Two newer fetches are put in flight on top of the filled maps, so that their ids can be
    // checked after the loss.
    OnlineStateSeam::SetFetchJobs(util(), 7, 8);
    // The service is told with a null hub, so the clearing cannot depend on the pointer it is
    // given.
    util().OnHubDestroyed(nullptr, nullptr);
    EXPECT_FALSE(net.state.HasServiceUrls());
    EXPECT_FALSE(net.state.HasServerConfig());
    EXPECT_EQ(util().GetFetchJobId(UtilService::kUrlMap), 0u);
    EXPECT_EQ(util().GetFetchJobId(UtilService::kGameMap), 0u);
    Answer(7, 0, {{"vantix_host", "https://late.test"}});
    Answer(8, 0, {{"laps", "4"}});
    EXPECT_FALSE(net.state.HasServiceUrls()) << "the lost hub's fetches fill nothing";
    EXPECT_FALSE(net.state.HasServerConfig());
}

// An address is the configured host, a slash and the path stored under the kind's key, with the
// first %s of the path filled in. Parameters are then added to the finished text: the first with
// '?', the later ones with '&'.
TEST_F(ConfigFixture, ServiceAddressesAreTheHostAndTheKindsPath)
{
    ServiceUrl url;
    EXPECT_FALSE(url.Build(ServiceUrl::kPageData));
    // Host and path are both empty here, so the slash between them is all that is left, and Build
    // reports failure.
    EXPECT_STREQ(url.GetText(), "/") << "without configuration";

    // The position is the kind's number: "event" is kind 0 and "page_data" is kind 7, the value
    // kPageData builds from.
    const char* keys[15] = {"event",          "post_photo",       "photo_space",      "get_photo",
                            "profile_sync",   "friend_upload",    "view_model",       "page_data",
                            "layout_bundles", "lua_bundles",      "server_manifest",  "content_rep_view",
                            "content_rep_hide", "content_rep_show", "content_petition"};
    OnlineStateSeam::SetFetchJobs(util(), 1, 2);
    std::vector<std::pair<const char*, const char*>> pairs = {{"vantix_host", "https://v.test"}};
    std::vector<std::string> paths;
    for (uint32_t kind = 0; kind < 15; ++kind)
        paths.push_back(std::string("k") + std::to_string(kind) + "/%s/%s");
    // The pairs hold bare pointers into the strings, so they are gathered only after all the paths
    // exist. Taking them in the loop above would leave pointers behind when the growing vector
    // moved its strings.
    for (uint32_t kind = 0; kind < 15; ++kind)
        pairs.emplace_back(keys[kind], paths[kind].c_str());
    Answer(1, 0, pairs);
    for (uint32_t kind = 0; kind < 15; ++kind)
    {
        ASSERT_TRUE(url.Build(kind)) << kind;
        const std::string argument = kind >= 7 && kind <= 10 ? "052" : "";
        EXPECT_EQ(std::string(url.GetText()), "https://v.test/k" + std::to_string(kind) + "/" + argument + "/%s")
            << "only the first %s is filled, kind " << kind;
    }
    // 15 is one past the last kind, and is refused rather than looked up.
    EXPECT_FALSE(url.Build(15));

    ASSERT_TRUE(url.Build(ServiceUrl::kEvent));
    EXPECT_TRUE(url.AddParameter("a", "1"));
    EXPECT_TRUE(url.AddParameter("b", "2"));
    EXPECT_STREQ(url.GetText(), "https://v.test/k0//%s?a=1&b=2");
    // AppendEncodedInt takes the separator and name as they are and percent-encodes the number, so
    // -7 becomes %2D7. The caller supplies the '&' itself.
    EXPECT_TRUE(url.AppendEncodedInt("&n=", -7));
    EXPECT_TRUE(url.AddIntParameter("m", 12));
    EXPECT_STREQ(url.GetText(), "https://v.test/k0//%s?a=1&b=2&n=%2D7&m=12");
    // Set replaces the whole text. The new one has no parameters yet, so the next AddParameter
    // must begin with '?' again.
    url.Set("http://other.test/x");
    EXPECT_TRUE(url.AddParameter("c", "3"));
    EXPECT_STREQ(url.GetText(), "http://other.test/x?c=3");
}

// The host, slash and path are joined and cut to 511 characters first; the argument is put in
// after the cut. The order matters because the argument can make the address longer than the cut
// pattern.
TEST_F(ConfigFixture, TheTemplateIsCutAt511AndTheAddressAtItsCapacity)
{
    OnlineStateSeam::SetFetchJobs(util(), 1, 2);
    // 608 characters with its scheme, so the cut falls inside the host, and neither the slash nor
    // the path is left.
    const std::string host = "https://" + std::string(600, 'h');
    Answer(1, 0, {{"vantix_host", host.c_str()}, {"page_data", "%s"}});
    ServiceUrl url;
    ASSERT_TRUE(url.Build(ServiceUrl::kPageData));
    EXPECT_EQ(std::string(url.GetText()), host.substr(0, 511)) << "host, '/' and path within 511 characters";

    const std::string path = "p%s" + std::string(505, 'q');
    // Answers the second fetch of the first round with no pairs before new jobs are planted.
    Answer(2, 0, {});
    OnlineStateSeam::SetFetchJobs(util(), 3, 4);
    Answer(3, 0, {{"vantix_host", "https://v.test"}, {"lua_bundles", path.c_str()}});
    ASSERT_TRUE(url.Build(9));
    // The 15 characters of host and slash and the 508 of the path make 523, cut to 511. Replacing
    // the two characters of %s with the three of "052" then gives an address of 512, one more than
    // the cut pattern.
    const std::string pattern = ("https://v.test/" + path).substr(0, 511);
    EXPECT_EQ(std::string(url.GetText()), "https://v.test/p052" + pattern.substr(std::string("https://v.test/p%s").size()));
}

namespace
{
// The profanity filter's requests against a hub of their own that reaches no server.
class FilterFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        ASSERT_EQ(Fenra::FenraHub::initialize(&hub, Fenra::Testing::TestHubParameters(), &allocator, nullptr, nullptr),
                  0u);
        util.OnHubCreated(hub, nullptr, nullptr);
    }
    void TearDown() override
    {
        // Tests that destroy the hub themselves set the pointer to null, so the hub is not
        // released a second time here.
        if (hub != nullptr)
        {
            util.OnHubDestroyed(hub, nullptr);
            Fenra::FenraHub::destroy(hub);
        }
        // With the hub gone, each block taken from the allocator must have been returned. This
        // runs after each test in the fixture and catches anything a request left behind.
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    // Sends one filter request of the given kind through the raw record path. The service writes
    // into the caller's buffer later, when the answer arrives, so the answer buffer is a fixture
    // member and outlives this call; the message itself is a local.
    void Filter(uint32_t kind, uint32_t requestId)
    {
        ProfanityFilterRequest message{};
        message.head.kind = kind;
        message.head.requestId = requestId;
        message.text = "a darn lap";
        message.length = -1;
        message.answerBytes = sizeof answer;
        message.answer = answer;
        util.HandleRequest(&message, sizeof message);
    }
    // Moves the manual clock and then lets the scheduler run for the same time, so nothing times
    // out unless a test passes the time. Pass(0) runs the jobs that are due without any time going
    // by.
    void Pass(uint32_t milliseconds)
    {
        tick.advance(milliseconds);
        hub->getScheduler().idle(tick.now(), milliseconds);
    }

    Fenra::Testing::ManualTick tick{5000};
    Fenra::Testing::CountingAllocator allocator;
    Fenra::Testing::EmptyMemoryGroups groups;
    Fenra::Testing::ScopedNetConn netConn;
    Fenra::FenraHub* hub = nullptr;
    UtilService util;
    // Starts with a known text, so a test can tell that nothing was written.
    char answer[32] = "untouched";
};
} // namespace

// Three requests that cannot run: one without a hub, one of a kind the service does not handle,
// and one whose record is too short. Each still ends with 1 under its own id, so the caller is not
// left waiting, and the answer buffer stays as it was.
TEST(UtilServiceFilter, WithoutAHubOrOfAnotherKindARequestEndsWithOne)
{
    UtilService util;
    char answer[8] = "keep";
    ProfanityFilterRequest message{};
    message.text = "darn";
    message.length = -1;
    message.answerBytes = sizeof answer;
    message.answer = answer;
    message.head.kind = kProfanityFilterRequest;
    message.head.requestId = 21;
    util.HandleRequest(&message, sizeof message);
    message.head.kind = 54;
    message.head.requestId = 22;
    util.HandleRequest(&message, sizeof message);
    // A filter request cut short of its record is not read past its end.
    message.head.kind = kProfanityFilterRequest;
    message.head.requestId = 23;
    // The copy holds the header and four more bytes and nothing else, so reading the missing text
    // pointer would go past the end of the vector. The header is complete, which is how id 23 can
    // still be answered.
    const std::vector<uint8_t> cut(reinterpret_cast<const uint8_t*>(&message),
                                   reinterpret_cast<const uint8_t*>(&message) + sizeof message.head + 4);
    util.HandleRequest(cut.data(), uint32_t(cut.size()));
    const std::vector<Result> expected = {{21, 1, -1}, {22, 1, -1}, {23, 1, -1}};
    EXPECT_EQ(Results(util), expected);
    EXPECT_STREQ(answer, "keep");
    EXPECT_FALSE(util.IsFiltering());
}

TEST_F(FilterFixture, ARequestTheHubCannotSendEndsWithOne)
{
    Filter(kProfanityFilterRequest, 35);
    // The refusal is a job of the hub's scheduler, so it needs one idle run, with no time passing,
    // before it reaches the service.
    Pass(0);
    // The error is the not-connected one, which maps to 1 and is kept in the extra word. A missing
    // hub gives 1 with -1 instead.
    const std::vector<Result> expected = {{35, 1, int32_t(0x80060000u)}};
    EXPECT_EQ(Results(util), expected) << "not connected";
    EXPECT_STREQ(answer, "untouched");
}

// The filter object belongs to the hub. The service only puts it to rest when it lets the hub go:
// afterwards the hub still returns the same pointer, but its state is back at 0.
TEST_F(FilterFixture, TheHubGetsItsFilterWhichStaysButFallsIdleWhenTheServiceLetsTheHubGo)
{
    Fenra::FenraApiBase* api = hub->getApi(Fenra::ProfanityFilterAPI::kApiId);
    ASSERT_NE(api, nullptr) << "made with the hub";
    // Activated first, so that the later state of 0 is the service's doing and not where the
    // object started.
    api->activate();
    ASSERT_NE(api->getState(), 0);
    util.OnHubDestroyed(hub, nullptr);
    EXPECT_EQ(hub->getApi(Fenra::ProfanityFilterAPI::kApiId), api) << "the hub destroys it";
    EXPECT_EQ(api->getState(), 0);
    Fenra::FenraHub::destroy(hub);
    // Tells TearDown that the hub has already been destroyed.
    hub = nullptr;
}

// Prepare and Release clear different things: Prepare empties the table of results nobody
// collected, Release drops the service's hub.
TEST_F(FilterFixture, PrepareDropsWaitingResultsAndReleaseForgetsTheHub)
{
    Filter(54, 36);
    util.Prepare();
    EXPECT_TRUE(Results(util).empty()) << "the refusal waited; the prepare step empties the table";
    util.Release();
    Filter(kProfanityFilterRequest, 37);
    EXPECT_FALSE(util.IsFiltering()) << "no hub to send through after the release";
    // The extra word is -1, not the not-connected error, which shows that the request was ended
    // without trying the hub at all.
    const std::vector<Result> expected = {{37, 1, -1}};
    EXPECT_EQ(Results(util), expected);
    EXPECT_STREQ(answer, "untouched");
}

TEST_F(FilterFixture, NoAnswerInFiveSecondsEndsTimedOutAndTheBufferIsLeft)
{
    // A service that takes the request and never answers.
    Fenra::Testing::FakeService service(hub->getScheduler(), 0);
    Fenra::UtilComponent::addToComponentManager(service);
    auto* api = static_cast<Fenra::ProfanityFilterAPI*>(hub->getApi(Fenra::ProfanityFilterAPI::kApiId));
    // Points the filter at the scripted service's component, so requests really go out and are
    // recorded there, but no reply comes unless a test sends one.
    api->setUtilComponent(static_cast<Fenra::UtilComponent*>(service.getComponent(Fenra::Util::kComponentId)));
    Filter(kProfanityFilterRequest, 31);
    EXPECT_TRUE(util.IsFiltering());
    // Only one filter runs at a time; this one ends at once with 8 while request 31 keeps its
    // place.
    Filter(kProfanityFilterRequest, 32);
    Pass(5000);
    std::vector<Result> expected = {{32, 8, -1}};
    EXPECT_EQ(Results(util), expected) << "the second at once, the first still waits";
    // After exactly 5000 milliseconds the request still waits; the one after that ends it. The
    // time-out maps to 3.
    Pass(1);
    expected = {{31, 3, int32_t(0x80040000u)}};
    EXPECT_EQ(Results(util), expected);
    EXPECT_FALSE(util.IsFiltering());
    EXPECT_STREQ(answer, "untouched");
    Filter(kProfanityFilterRequest, 33);
    EXPECT_TRUE(util.IsFiltering()) << "the next one runs";
    // Requests 31 and 33 were sent. Request 32 was turned away before it reached the hub, so it is
    // not counted.
    EXPECT_EQ(service.countOf(9, 20), 2u);
    // Request 33 is still open and the scripted service is a local of this test. Its job is
    // cancelled and the component pointer cleared before the service goes out of scope; otherwise
    // the hub's filter would keep a pointer to a destroyed component.
    hub->getScheduler().cancelJobsForProvider(api, 0x800E0000u);
    api->setUtilComponent(nullptr);
    Results(util);
}

// Losing the login and losing the hub must end a running filter the same way, with 2 and the
// disconnect error. The case that destroys the hub has to come last, because the round needs a hub
// to start its filter.
TEST_F(FilterFixture, LeavingTheConnectionOrTheHubEndsTheFilterDisconnected)
{
    struct Case
    {
        bool destroyHub;
    };
    for (const Case c : {Case{false}, Case{true}})
    {
        Filter(kProfanityFilterRequest, 41);
        // No idle run has happened yet, so the request is still open although the hub is not
        // connected. A Pass here would end it with 1 instead.
        ASSERT_TRUE(util.IsFiltering());
        if (c.destroyHub)
        {
            util.OnHubDestroyed(hub, nullptr);
            Fenra::FenraHub::destroy(hub);
            hub = nullptr;
        }
        else
            hub->getApi(Fenra::ProfanityFilterAPI::kApiId)->onUserStateChanged(nullptr, 0, 11, 2, 0);
        const std::vector<Result> expected = {{41, 2, int32_t(0x800E0000u)}};
        EXPECT_EQ(Results(util), expected) << c.destroyHub;
        EXPECT_FALSE(util.IsFiltering());
        EXPECT_STREQ(answer, "untouched");
    }
}

namespace
{
// The session's link is a plain function pointer, so the function behind it cannot capture the
// word and has to read it from somewhere with static lifetime.
uint32_t g_localeWord = 0;
}

// The hub takes the language manager's locale word through the session's link; a language
// without one (0) and no link keep the hub's own default.
TEST(OnlineSessionLocale, TheHubTakesTheLanguagesLocaleWord)
{
    online_test::PublishedNetwork net;
    // Prepare works in steps and is called until it reports that it is done; Shutdown is driven in
    // the same way at the end.
    while (!net.module.Prepare(NetworkModule::kChannelCount))
    {
    }
    const struct
    {
        bool linked;
        uint32_t word;
        uint32_t locale;
    } rows[] = {{true, 0x66724652u, 0x66724652u}, {true, 0x7A685457u, 0x7A685457u}, {true, 0, 0x656E5553u},
                {false, 0x66724652u, 0x656E5553u}};
    for (const auto& row : rows)
    {
        g_localeWord = row.word;
        // The plus sign turns the lambda into a function pointer, which gives both branches of the
        // conditional a common type with nullptr.
        net.module.session.links.localeWord = row.linked ? +[] { return g_localeWord; } : nullptr;
        net.module.session.InitOnlineHub();
        ASSERT_NE(net.module.session.GetHub(), nullptr);
        EXPECT_EQ(net.module.session.GetHub()->getLocale(), row.locale) << std::hex << row.word;
        // The hub has to go at the end of each round: InitOnlineHub keeps a hub that already
        // exists, and the next row's locale would then never reach it.
        net.module.session.ShutdownOnlineHub();
    }
    while (!net.module.Shutdown())
    {
    }
    net.module.Release();
}

// The hub is made once, with the game's parameters and a connection adapter of its own; a hub the
// online client refuses leaves nothing behind and the next call tries again; the shutdown takes both.
TEST(OnlineSessionHub, MadeOnceWithTheGamesParametersAndAdapterAndRetriedAfterAFailure)
{
    online_test::PublishedNetwork net;
    while (!net.module.Prepare(NetworkModule::kChannelCount))
    {
    }
    OnlineSession& session = net.module.session;
    // The order in which the router walks the services; the names below pin it from the connection
    // service to the telemetry service.
    OnlineService* order[OnlineSession::kServiceCount];
    session.GetRouterOrder(order);
    const char* const names[] = {"Connection Service", "Login Service",  "Game Service",
                                 "Util Service",       "Messaging Service", "Stats Service",
                                 "Association List Service", "Locker Service", "Telemetry Service"};
    for (uint32_t i = 0; i < OnlineSession::kServiceCount; ++i)
        EXPECT_STREQ(order[i]->GetName(), names[i]) << i;

    // No client version: the online client refuses the hub.
    char version[OnlineSession::kVersionBytes];
    // Kept aside so the version can be put back after it is blanked. An empty version is a simple
    // way to make the hub's creation fail partway.
    std::memcpy(version, session.clientVersion, sizeof version);
    EXPECT_STREQ(version, "2.0");
    session.clientVersion[0] = 0;
    session.InitOnlineHub();
    EXPECT_EQ(session.GetHub(), nullptr);
    EXPECT_EQ(session.connectionAdapter, nullptr);
    EXPECT_EQ(session.connection.ConnectionState(), 0);
    // The failed attempt must leave no memory group pointing at the session's allocator, since the
    // groups are shared by the whole process and would outlive the session.
    for (uint32_t slot = 0; slot < Fenra::kMemoryGroupSlots; ++slot)
        EXPECT_NE(Fenra::getMemoryGroupAllocator(Fenra::MemoryGroup(slot)), &session.sessionAllocator) << slot;

    std::memcpy(session.clientVersion, version, sizeof version);
    // On an address of its own, where no other test's game holds the usual peer ports.
    const uint32_t address = online_test::FreeLoopbackAddress();
    ASSERT_NE(address, 0u) << online_test::NoFreeLoopbackAddress();
    // Set before the hub is made, because the peer sockets are bound while it is being created.
    session.SetPeerAddress(address);
    // A program on this machine that holds the tunnel's port on every address (a game started by
    // hand) leaves the hub the next port up, as a second game on a machine takes.
    const bool heldEverywhere = online_test::HeldOnEveryAddress(3659);
    // The second attempt, with the version restored, must succeed, which shows that the failed one
    // left nothing in the way.
    session.InitOnlineHub();
    Fenra::FenraHub* hub = session.GetHub();
    ASSERT_NE(hub, nullptr);
    if (heldEverywhere)
        EXPECT_GT(hub->getGamePort(), 3659u);
    else
        EXPECT_EQ(hub->getGamePort(), 3659u);
    // These are the values the hub itself keeps, so the checks cover the way from the session's
    // settings into the hub and not just the settings.
    const Fenra::FenraHub::InitParameters& parameters = hub->getParameters();
    EXPECT_STREQ(parameters.clientName, "PRV Blitzhunt");
    EXPECT_STREQ(parameters.clientVersion, "2.0");
    EXPECT_STREQ(parameters.clientSkuId, "KlKEQIMw");
    EXPECT_STREQ(parameters.serviceName, "prv-2011-pc");
    EXPECT_EQ(parameters.environment, 3u);
    EXPECT_EQ(parameters.extraFlag, 1u);
    EXPECT_EQ(parameters.extraNumber, 100u);
    ASSERT_NE(session.connectionAdapter, nullptr);
    const Fenra::FenraNetworkAdapter::ConnApiAdapterConfig& config = session.connectionAdapter->getConfig();
    // The settings are gathered into a list so that one loop can compare them and name the word
    // that differs. The order must match the expected list below it.
    const uint32_t words[] = {config.serverMode, config.linkOption, config.maxClients, config.maxTunnels,
                              config.gamePort,   config.voicePort,  config.serverNotPeer, config.demangle,
                              config.queryPorts, config.pollInIdle};
    const uint32_t expected[] = {0, 1000, 9, 9, 1899, 6000, 1, 1, 1, 0};
    for (size_t i = 0; i < std::size(words); ++i)
        EXPECT_EQ(words[i], expected[i]) << "word " << i;
    // Every service was told: the first's listener follows the hub, the last made the telemetry API.
    EXPECT_EQ(session.connection.ConnectionState(), hub->getUserState(0));
    EXPECT_NE(hub->getApi(10), nullptr);

    // A second call with a hub already there must do nothing; the pointer stays the same.
    session.InitOnlineHub();
    EXPECT_EQ(session.GetHub(), hub) << "one hub";
    session.ShutdownOnlineHub();
    EXPECT_EQ(session.GetHub(), nullptr);
    EXPECT_EQ(session.connectionAdapter, nullptr);
    // A second shutdown finds neither hub nor adapter and must be harmless.
    session.ShutdownOnlineHub();
    // The bind address belongs to the socket layer, not to the session, and stays after the hub is
    // gone. It is set back to 0 so that later tests do not bind on this one's address.
    SocketControl(nullptr, NetSelector("ladr"), 0, nullptr, nullptr);
    while (!net.module.Shutdown())
    {
    }
    net.module.Release();
}

namespace peer_port_test
{
// A UDP socket holding a port on an address, as another game of this machine would.
struct Held
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool bound = false;
    // Takes the address and port in host byte order and converts both. A failed bind only leaves
    // bound false, so the test can decide whether another program already holding the port will do
    // as well.
    Held(uint32_t address, uint16_t port)
    {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(address);
        bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    }
    // Closing the socket gives the port back for the tests that follow.
    ~Held()
    {
        if (fd >= 0)
            close(fd);
    }
};
} // namespace peer_port_test

// A second game on this machine: on the one address its peer sockets bind on, the peer ports the
// first game holds give way to the next free ones, which the hub reports (its game port is the
// port of the address it tells the services) and the adapter's game links take.
TEST(OnlineSessionHub, PeerPortsAnotherGameHoldsGiveWayToTheNextFreeOnes)
{
    online_test::PublishedNetwork net;
    while (!net.module.Prepare(NetworkModule::kChannelCount))
    {
    }
    OnlineSession& session = net.module.session;
    // An address with the next ports free too: a second game elsewhere on this machine may hold
    // them (on every address while it runs), so the search goes on a generous while.
    std::vector<uint32_t> tried;
    uint32_t address = 0;
    // Looks for an address where the ports one above the usual ones are free too. A rejected
    // address goes into the tried list so it is not offered again, and after every 20 rejections
    // the loop waits half a second to give another program time to finish. It gives up after two
    // minutes.
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         address == 0 && std::chrono::steady_clock::now() < deadline;)
    {
        const uint32_t candidate = online_test::FreeLoopbackAddress(tried);
        ASSERT_NE(candidate, 0u) << online_test::NoFreeLoopbackAddress();
        if (PeerPortFree(3660, candidate) && PeerPortFree(1900, candidate))
            address = candidate;
        else if (tried.push_back(candidate); tried.size() % 20 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_NE(address, 0u) << "no loopback address has the peer ports and the next ones free";
    // The first game's ports; one another program holds on every address is held already.
    const peer_port_test::Held tunnel(address, 3659), game(address, 1899);
    // Each of the two ports must really be taken, by this test's socket or by some other program;
    // otherwise the hub would get its first choice and the test would prove nothing.
    ASSERT_TRUE((tunnel.bound || online_test::HeldOnEveryAddress(3659)) &&
                (game.bound || online_test::HeldOnEveryAddress(1899)));
    session.SetPeerAddress(address);
    session.InitOnlineHub();
    ASSERT_NE(session.GetHub(), nullptr);
    ASSERT_NE(session.connectionAdapter, nullptr);
    // The first choices are 3659 for the hub and 1899 for the adapter's game links; both are held,
    // so each moves up by one.
    EXPECT_EQ(session.GetHub()->getGamePort(), 3660u);
    EXPECT_EQ(session.connectionAdapter->getConfig().gamePort, 1900u);
    EXPECT_EQ(session.PeerBindAddress(), address);
    // Receives the address as eight bytes. The host address is in bytes 4 to 7 with the highest
    // byte first, so the shifts below rebuild it in host order for the comparison.
    uint8_t local[8] = {};
    ASSERT_EQ(SocketInfo(nullptr, NetSelector("ladr"), 0, local, sizeof local), 0);
    EXPECT_EQ(uint32_t(local[4]) << 24 | uint32_t(local[5]) << 16 | uint32_t(local[6]) << 8 | local[7], address)
        << "the socket layer binds on the address";
    session.ShutdownOnlineHub();
    SocketControl(nullptr, NetSelector("ladr"), 0, nullptr, nullptr);
    while (!net.module.Shutdown())
    {
    }
    net.module.Release();
}

// The hub's notices reach the output once, the first only; after the hub the session's quiet hook
// is back, so a trace line after the session has gone reaches nothing of it.
TEST(OnlineSessionHub, OnlyTheFirstNoticeIsPrinted)
{
    {
        // The module lives in a block of its own so that it is completely gone before the last
        // trace line is sent.
        online_test::PublishedNetwork net;
        while (!net.module.Prepare(NetworkModule::kChannelCount))
        {
        }
        net.module.session.InitOnlineHub();
        ASSERT_NE(net.module.session.GetHub(), nullptr);
        // Capturing starts only after the hub is up, so anything printed while it was being made
        // is not counted.
        testing::internal::CaptureStdout();
        // The same call is made twice with different texts. The first is printed; the second,
        // which must be silent, shows that the notice is given once.
        Fenra::logRpcTraffic(nullptr, Fenra::kRpcTrafficRequest, "req", nullptr, 1, 9, 5, 0);
        Fenra::logRpcTraffic(nullptr, Fenra::kRpcTrafficReply, "resp", nullptr, 2, 9, 5, 0);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2) << printed; // the trace line's newline and the notice's own
        EXPECT_NE(printed.find("req"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("resp"), std::string::npos) << printed;
        net.module.session.ShutdownOnlineHub();
        while (!net.module.Shutdown())
        {
        }
        net.module.Release();
    }
    testing::internal::CaptureStdout();
    Fenra::logRpcTraffic(nullptr, Fenra::kRpcTrafficRequest, "late", nullptr, 3, 9, 5, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

namespace
{
// The login service's direct requests against a hub of its own whose first user's Authentication
// and Util proxies send to a scripted service.
class LoginRequestFixture : public ::testing::Test
{
protected:
    // The hub is real, but its first user's two components are swapped for ones that talk to the
    // scripted service. Requests can then be decoded and answered by the tests, while the login
    // manager and the scheduler do their usual work.
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        ASSERT_EQ(Fenra::FenraHub::initialize(&hub, Fenra::Testing::TestHubParameters(), &allocator, nullptr, nullptr),
                  0u);
        login.OnHubCreated(hub, nullptr, nullptr);
        login.SetTelemetry(&telemetry);
        // Built on the hub's own scheduler, so a reply given by a test takes effect at the next
        // Pass and not inside the call.
        service = std::make_unique<Fenra::Testing::FakeService>(hub->getScheduler(), 0);
        Fenra::AuthenticationComponent::addComponent(*service);
        Fenra::UtilComponent::addToComponentManager(*service);
        Fenra::LoginContext* context = hub->getLoginManager(0)->getContext();
        // The original components are remembered, because they have to be put back before the hub
        // is destroyed.
        saved = {context->authentication, context->util};
        context->authentication =
            static_cast<Fenra::AuthenticationComponent*>(service->getComponent(Fenra::Authentication::kComponentId));
        context->util = static_cast<Fenra::UtilComponent*>(service->getComponent(Fenra::Util::kComponentId));
    }
    void TearDown() override
    {
        // The order matters. The hub's own components are restored first, so nothing points into
        // the scripted service when it goes; the login service lets go of the hub next; the
        // scripted service is destroyed while the scheduler it uses still exists; the hub goes
        // last.
        Fenra::LoginContext* context = hub->getLoginManager(0)->getContext();
        context->authentication = saved.first;
        context->util = saved.second;
        login.OnHubDestroyed(hub, nullptr);
        service.reset();
        Fenra::FenraHub::destroy(hub);
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    // One millisecond is enough to run the jobs that are due while staying far from the 10000
    // millisecond time-outs of these requests.
    void Pass()
    {
        tick.advance(1);
        hub->getScheduler().idle(tick.now(), 1);
    }
    // The three buffers are given in the order terms path, privacy path, host. They are fixture
    // members because they are filled when the reply comes, after this function has returned.
    void AskTerms(uint32_t requestId)
    {
        ServiceTermsAddressesRequest message{};
        message.header.kind = kTermsAddressesRequest;
        message.header.requestId = requestId;
        message.termsPath = texts[0];
        message.privacyPath = texts[1];
        message.base = texts[2];
        login.HandleRequest(&message, sizeof message);
    }
    // Reads no further than the buffer's size, so a buffer without a terminating zero is still
    // handled.
    std::string Text(size_t i) const { return std::string(texts[i], strnlen(texts[i], sizeof texts[i])); }

    Fenra::Testing::ManualTick tick{5000};
    Fenra::Testing::CountingAllocator allocator;
    Fenra::Testing::EmptyMemoryGroups groups;
    Fenra::Testing::ScopedNetConn netConn;
    Fenra::FenraHub* hub = nullptr;
    std::unique_ptr<Fenra::Testing::FakeService> service;
    std::pair<Fenra::AuthenticationComponent*, Fenra::UtilComponent*> saved{};
    LoginService login;
    TelemetryService telemetry;
    char texts[3][ServiceRequestSlots::kTermsTextBytes] = {};
};
} // namespace

// A good answer needs the terms path and the host; if either is empty the request ends with 19 and
// nothing is written, while an empty privacy path is accepted. A server error ends with its mapped
// code. In all failing cases the three buffers must be exactly as they were.
TEST_F(LoginRequestFixture, TheTermsAddressesFillTheBuffersOrEndWithTheirCode)
{
    const std::string longHost = "http://" + std::string(200, 'h');
    const struct
    {
        const char* terms;
        const char* privacy;
        const char* host;
        uint32_t error;
        uint32_t code;
    } rows[] = {
        {"/t.txt", "/p.txt", "http://docs.test", 0, 0},
        {"/t.txt", "", longHost.c_str(), 0, 0},
        {"", "/p.txt", "http://docs.test", 0, 19},
        {"/t.txt", "/p.txt", "", 0, 19},
        {"/t.txt", "/p.txt", "http://docs.test", 0x000B0001u, 23},
        {"/t.txt", "/p.txt", "http://docs.test", 0x40050000u, 3},
    };
    uint32_t id = 100;
    for (const auto& row : rows)
    {
        // Fills the buffers with a marker and a final zero, so an untouched one reads as a full
        // row of x.
        std::memset(texts, 'x', sizeof texts);
        texts[0][sizeof texts[0] - 1] = texts[1][sizeof texts[1] - 1] = texts[2][sizeof texts[2] - 1] = 0;
        AskTerms(++id);
        ASSERT_EQ(service->lastRequest().commandId, 42u);
        Fenra::Authentication::GetTosInfoRequest sent(Fenra::kTemporaryMemoryGroup);
        // The request is decoded from what was sent, which checks the encoded form and not just
        // the service's intent.
        ASSERT_TRUE(service->decodeRequest(service->requests().size() - 1, sent));
        EXPECT_STREQ(sent.getText().c_str(), "pc");
        EXPECT_EQ(service->lastRequest().timeoutMs, 10000u);
        const uint32_t job = service->lastJobOf(1, 42);
        if (row.error != 0)
        {
            ASSERT_TRUE(service->replyError(job, row.error, nullptr));
        }
        else
        {
            Fenra::Authentication::GetTosInfoResponse answer(Fenra::kTemporaryMemoryGroup);
            // The reply's fields do not follow the buffers' order: text 3 is the terms path, text
            // 1 the privacy path and text 2 the host.
            answer.setTosText3(row.terms);
            answer.setTosText1(row.privacy);
            answer.setTosText2(row.host);
            ASSERT_TRUE(service->reply(job, &answer));
        }
        Pass();
        const std::vector<Result> results = Results(login);
        ASSERT_EQ(results.size(), 1u) << row.code;
        EXPECT_EQ(results[0].id, id);
        EXPECT_EQ(results[0].code, row.code);
        // Code 19 comes with -1, since the server did answer and no online error is involved.
        EXPECT_EQ(results[0].extra, row.error != 0 ? int32_t(row.error) : -1);
        const std::string untouched(sizeof texts[0] - 1, 'x');
        if (row.code == 0)
        {
            EXPECT_EQ(Text(0), row.terms);
            EXPECT_EQ(Text(1), row.privacy);
            EXPECT_EQ(Text(2), std::string(row.host).substr(0, sizeof texts[2] - 1)) << "cut to the buffer";
        }
        else
        {
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(Text(i), untouched) << row.code;
        }
        // This request does not use the single pending login place, so it can run beside a login
        // and does not block one.
        EXPECT_EQ(login.GetPendingKind(), -1);
    }
}

// Cancelling here does not end the request early. It only stops the service from writing to the
// caller's buffers; the result still comes with the server's answer, with 0 and not the 4 of a
// cancelled connect or token login.
TEST_F(LoginRequestFixture, ACancelledTermsRequestEndsWithItsAnswerButWritesNothing)
{
    std::memset(texts, 'x', sizeof texts);
    AskTerms(7);
    // No request has id 8, so this must change nothing; the cancel of 7 is the one that counts.
    login.Cancel(8);
    login.Cancel(7);
    Fenra::Authentication::GetTosInfoResponse answer(Fenra::kTemporaryMemoryGroup);
    answer.setTosText3("/t.txt");
    answer.setTosText1("/p.txt");
    answer.setTosText2("http://docs.test");
    ASSERT_TRUE(service->reply(service->lastJobOf(1, 42), &answer));
    Pass();
    const std::vector<Result> expected = {{7, 0, -1}};
    EXPECT_EQ(Results(login), expected);
    for (const auto& text : texts)
        EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, 'x'));

    // The hub going forgets them too.
    AskTerms(9);
    // Only the service is told that the hub is gone; the hub itself stays, so the reply can still
    // be delivered. It must find the request forgotten and write nothing, even though the service
    // has a hub again by then.
    login.OnHubDestroyed(hub, nullptr);
    login.OnHubCreated(hub, nullptr, nullptr);
    ASSERT_TRUE(service->reply(service->lastJobOf(1, 42), &answer));
    Pass();
    for (const auto& text : texts)
        EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, 'x'));
    Results(login);
}

TEST_F(LoginRequestFixture, ShareUsageIsSavedAsTextAndLoadedIntoTheTelemetryFlag)
{
    // Kind 10: "TRUE" or "FALSE" saved; its success sets the flag, then the account update follows.
    const struct
    {
        uint8_t share;
        uint32_t saveError;
        bool enabled;
    } saves[] = {{1, 0, true}, {0, 0, false}, {1, 0x00CA0009u, false}};
    // Each request gets a new id, so a result left over from an earlier row could not pass for
    // this one's.
    uint32_t id = 200;
    for (const auto& row : saves)
    {
        ServiceSpamOptionsRequest message{};
        message.header.kind = kSpamOptionsRequest;
        message.header.requestId = ++id;
        message.otInfo = 1;
        message.shareInfo = 0;
        message.shareUsage = row.share;
        login.HandleRequest(&message, sizeof message);
        // Component 9 is Util, and command 11 saves one setting.
        ASSERT_EQ(service->lastRequest().componentId, 9u);
        ASSERT_EQ(service->lastRequest().commandId, 11u);
        EXPECT_EQ(service->lastRequest().timeoutMs, 10000u);
        Fenra::Util::UserSettingsSaveRequest sent(Fenra::kTemporaryMemoryGroup);
        ASSERT_TRUE(service->decodeRequest(service->requests().size() - 1, sent));
        EXPECT_STREQ(sent.getKey().c_str(), "SHARE_USAGE");
        EXPECT_STREQ(sent.getData().c_str(), row.share != 0 ? "TRUE" : "FALSE");
        EXPECT_EQ(sent.getNumber(), 0);
        // The request has two parts, the saved setting and the account update after it. Only the
        // second queues the result.
        EXPECT_TRUE(Results(login).empty()) << "the account update ends it";
        const uint32_t job = service->lastJobOf(9, 11);
        // Cleared before the reply, so that a flag found set afterwards must come from this save.
        // The failing row shows that an error leaves it off.
        telemetry.SetEnabled(false);
        ASSERT_TRUE(row.saveError != 0 ? service->replyError(job, row.saveError, nullptr)
                                       : service->reply(job, nullptr));
        // The first pass delivers the save's reply, which starts the account update; the second
        // delivers the login manager's answer to that.
        Pass();
        Pass();
        EXPECT_EQ(telemetry.IsEnabled(), row.enabled) << int(row.share) << " " << row.saveError;
        // The login manager of a user not logged in refuses the update: that ends the request.
        const std::vector<Result> results = Results(login);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].id, id);
        // The update is refused in each row, also after a failed save, so the code tells nothing
        // about the save; the telemetry flag is what shows it.
        EXPECT_EQ(results[0].code, 1u) << "SDK_ERR_INVALID_LOGIN_ACTION";
    }

    // Kind 13's load: the stored text decides; a missing record keeps the flag; other errors map.
    const struct
    {
        const char* key;
        const char* data;
        uint32_t error;
        bool before;
        bool after;
        uint32_t code;
    } loads[] = {
        {"SHARE_USAGE", "TRUE", 0, false, true, 0},   {"SHARE_USAGE", "FALSE", 0, true, false, 0},
        {"SHARE_USAGE", "true", 0, true, false, 0},   {"OTHER", "TRUE", 0, false, false, 0},
        {"", "", 0x00C80009u, true, true, 0},         {"", "", 0x00C80009u, false, false, 0},
        {"", "", 0x00CA0009u, true, true, 1},         {"", "", 0x40050000u, true, true, 3},
    };
    for (const auto& row : loads)
    {
        telemetry.SetEnabled(row.before);
        // Starts the load in mid-request: the place is taken and the account fetch reported as
        // done, which makes the service ask for the setting next.
        OnlineStateSeam::SetPendingLoginKind(login, kAccountInfoRequest);
        login.pending.Acquire(kAccountInfoRequest, ++id);
        OnlineStateSeam::AccountFetched(login, 0);
        ASSERT_EQ(service->lastRequest().commandId, 10u);
        Fenra::Util::UserSettingsLoadRequest sent(Fenra::kTemporaryMemoryGroup);
        ASSERT_TRUE(service->decodeRequest(service->requests().size() - 1, sent));
        EXPECT_STREQ(sent.getKey().c_str(), "SHARE_USAGE");
        const uint32_t job = service->lastJobOf(9, 10);
        if (row.error != 0)
        {
            ASSERT_TRUE(service->replyError(job, row.error, nullptr));
        }
        else
        {
            Fenra::Util::UserSettingsResponse answer(Fenra::kTemporaryMemoryGroup);
            answer.setKey(row.key);
            answer.setData(row.data);
            ASSERT_TRUE(service->reply(job, &answer));
        }
        Pass();
        EXPECT_EQ(telemetry.IsEnabled(), row.after) << row.data << " " << row.error;
        const std::vector<Result> results = Results(login);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].code, row.code) << row.error;
    }
}

// The account and persona refusals read the server's per-field details from the list it sent.
TEST_F(LoginRequestFixture, RefusedAccountsAndPersonasAreRefinedByTheirFieldDetails)
{
    using Fenra::Authentication::ValidationError;
    using Fenra::Authentication::ValidationField;
    // Each row runs for account creation and for persona creation, which must refine alike. In the
    // second row {4,3} would give 18 on its own, but the rule for {1,7} comes earlier and gives
    // 38, so the order of the rules decides and not the order of the details.
    const struct
    {
        uint32_t error;
        std::vector<std::pair<uint32_t, uint32_t>> details;
        uint32_t code;
    } rows[] = {
        {Auth(0x15), {{1, 7}}, 38},                 // INVALID_FIELD, {PASSWORD, TOO_SHORT}
        {Auth(0x15), {{4, 3}, {1, 7}}, 38},         // another field besides
        {Auth(0x15), {{1, 7}, {1, 7}}, 28},         // two matching details: no rule
        {Auth(0x0F), {{2, 4}}, 35},                 // EXISTS, {EMAIL, any}
        {Auth(0x0F), {{4, 4}}, 36},                 // EXISTS, {DISPLAY_NAME, any}
        {Auth(0x0C), {{1, 1}}, 42},                 // INVALID_PASSWORD, {PASSWORD, INVALID_VALUE}
        {Auth(0x15), {}, 28},
    };
    uint32_t id = 300;
    for (const bool persona : {false, true})
        for (const auto& row : rows)
        {
            // The same list the server would send, filled entry by entry; the service has to turn
            // it into its own pairs before the rules are applied.
            Fenra::Authentication::FieldValidateErrorList list(Fenra::kTemporaryMemoryGroup);
            for (const auto& [field, error] : row.details)
            {
                Fenra::Authentication::FieldValidationError* entry = list.getList().pullBack();
                entry->setField(ValidationField(field));
                entry->setError(ValidationError(error));
            }
            const uint32_t kind = persona ? kAddPersonaRequest : kCreateAccountRequest;
            OnlineStateSeam::SetPendingLoginKind(login, int32_t(kind));
            login.pending.Acquire(kind, ++id);
            if (persona)
                login.onCreatePersonaError(row.error, &list);
            else
                login.onCreateAccountError(row.error, &list);
            // The refined code replaces the plain one, but the extra word still holds the error as
            // the server sent it.
            const std::vector<Result> expected = {{id, row.code, int32_t(row.error)}};
            EXPECT_EQ(Results(login), expected) << persona << " " << std::hex << row.error;
        }
}

namespace
{
// Every read of the login service at once, for one local user.
struct Reads
{
    bool accountId;
    bool userId;
    uint32_t personaValue;
    uint32_t consoleValue;
    bool sessionFlag;
    bool replyFlag;
    bool operator==(const Reads&) const = default;
};

// The values fill Reads by position, so the calls must stay in the order of its members.
// HasAccountId takes no user, which is why it can be true for a user the hub does not have.
Reads ReadAll(const LoginService& login, uint32_t user)
{
    return {login.HasAccountId(),          login.HasUserId(user),      login.GetPersonaValue(user),
            login.GetConsoleSessionValue(user), login.GetSessionFlag(user), login.GetLoginReplyFlag(user)};
}

// A login block filled with a byte that no answer holds.
LoginParameters Dirty()
{
    // The fill covers the padding as well, so comparing whole blocks byte by byte shows whether
    // anything at all was written.
    LoginParameters block;
    std::memset(&block, 0xAB, sizeof block);
    return block;
}
} // namespace

// The reads follow the login manager through a token login answered by the scripted service:
// what needs no login shows once the answer is in, the rest once the web key is, and a lost
// connection and the hub going take them away again.
TEST_F(LoginRequestFixture, TheReadsAnswerFromTheLoginManagerOnlyWhileLoggedIn)
{
    // A marker value; a byte that still reads 0xEE was not written.
    uint8_t flags[3] = {0xEE, 0xEE, 0xEE};
    const Reads none{false, false, 0, 0, false, false};
    EXPECT_EQ(ReadAll(login, 0), none);
    EXPECT_FALSE(login.GetAccountFlags(0, flags));
    // The first byte is the telemetry flag and is written even when the call returns false. The
    // other two come from the account and stay untouched until it is known.
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 3), (std::vector<uint8_t>{0, 0xEE, 0xEE}));
    const LoginParameters dirty = Dirty();
    LoginParameters out = dirty;
    EXPECT_FALSE(login.GetLoginParameters(0, out));
    EXPECT_EQ(std::memcmp(&out, &dirty, sizeof out), 0) << "left alone";

    // Connected, and the token login sent with the remembered block.
    hub->getConnectionApi()->changeState(9, 0, 0);
    ServiceTokenLoginRequest silent{};
    silent.header.kind = kTokenLoginRequest;
    silent.header.requestId = 81;
    LoginParameters remembered{};
    std::snprintf(remembered.AuthToken, sizeof remembered.AuthToken, "%s", "remembered-tok");
    remembered.LoginType = 2;
    remembered.PersonaId = 301;
    // The request carries the login block as raw bytes, so the structure is copied over as it is.
    std::memcpy(silent.block, &remembered, sizeof silent.block);
    login.HandleRequest(&silent, sizeof silent);
    ASSERT_EQ(service->countOf(1, 50), 1u);

    Fenra::Authentication::FullLoginResponse answer(Fenra::kTemporaryMemoryGroup);
    answer.setToken("fresh-token-5521");
    answer.setFlag1(true);
    Fenra::Authentication::SessionInfo& session = answer.getSessionInfo();
    session.setUserId(9001);
    session.setAccountId(0x1122334455667788);
    session.setFlag(true);
    session.setEmail("kestrel@dov.test");
    // The persona in the answer is 305, not the 301 that was sent; the block read later must hold
    // the answer's.
    session.getPersonaDetails().setPersonaId(305);
    session.getPersonaDetails().setDisplayName("Kestrel");
    session.getPersonaDetails().setNumber(0x5A5A0307u);
    ASSERT_TRUE(service->reply(service->lastJobOf(1, 50), &answer));
    Pass();
    Fenra::NotifyUserAdded added(Fenra::kTemporaryMemoryGroup);
    added.getUserInfo().setFenraId(9001);
    added.getUserInfo().setName("racer-9001");
    const std::vector<uint8_t> bytes = Fenra::Testing::EncodeHeat2(added);
    // The user is added by a notification and not by the login reply, so it is encoded and handed
    // to the component manager as if it had come from the server.
    hub->getComponentManager(0)->onNotification(0x7802, 2, bytes.data(), uint32_t(bytes.size()));
    Fenra::Util::PostAuthResponse postAuth(Fenra::kTemporaryMemoryGroup);
    // The login is not complete until this follow-up request is answered as well; only then does
    // the login manager reach state 11.
    ASSERT_TRUE(service->reply(service->lastJobOf(9, 8), &postAuth));
    Pass();
    ASSERT_EQ(hub->getLoginManager(0)->getState(), 11);
    // State 11 makes the service ask for the web key by itself. Until that arrives the player does
    // not count as logged in.
    ASSERT_EQ(service->countOf(1, 230), 1u) << "the web key is asked for";

    // The login answer is in, the web key is not: logged out still.
    EXPECT_FALSE(login.IsLoggedIn());
    // The ids and the reply flag need just the login answer. The persona value and the session
    // flag stay empty until the web key is in.
    EXPECT_EQ(ReadAll(login, 0), (Reads{true, true, 0, 0, false, true}));
    EXPECT_FALSE(login.GetAccountFlags(0, flags));
    EXPECT_FALSE(login.GetLoginParameters(0, out));

    Fenra::Authentication::CreateWalUserSessionResponse key(Fenra::kTemporaryMemoryGroup);
    key.setSessionKey("wal-key-1");
    ASSERT_TRUE(service->reply(service->lastJobOf(1, 230), &key));
    Pass();
    // The token login ends only now: its result waits for the web key and not for the login reply.
    EXPECT_EQ(Results(login), (std::vector<Result>{{81, 0, -1}}));
    ASSERT_TRUE(login.IsLoggedIn());
    EXPECT_EQ(ReadAll(login, 0), (Reads{true, true, 0x5A5A0307u, 0, true, true}));
    // A user the hub does not have answers nothing.
    EXPECT_EQ(ReadAll(login, 1), (Reads{true, false, 0, 0, false, false}));
    out = dirty;
    EXPECT_FALSE(login.GetLoginParameters(1, out));
    EXPECT_EQ(std::memcmp(&out, &dirty, sizeof out), 0);

    // The block is the one the answer gave, zeroed past the token, padding included.
    ASSERT_TRUE(login.GetLoginParameters(0, out));
    // Built from zeroed memory so that padding and the rest of the token field are zero too, then
    // compared as bytes. The login type 2 comes from the block that was sent, while the token and
    // the persona come from the answer.
    LoginParameters expected;
    std::memset(&expected, 0, sizeof expected);
    std::memcpy(expected.AuthToken, "fresh-token-5521", 16);
    expected.LoginType = 2;
    expected.PersonaId = 305;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out), sizeof out),
              std::string(reinterpret_cast<const char*>(&expected), sizeof expected));

    // The account's opt-ins arrive with "getAccount"; "SHARE_USAGE" gives telemetry.
    ServiceWordRequest info{};
    info.header.kind = kAccountInfoRequest;
    info.header.requestId = 82;
    login.HandleRequest(&info, sizeof info);
    Fenra::Authentication::AccountInfo account(Fenra::kTemporaryMemoryGroup);
    // The two account flags are given different values, so a mix-up of their places in the result
    // would show.
    account.setFlag1(0);
    account.setFlag2(1);
    ASSERT_TRUE(service->reply(service->lastJobOf(1, 30), &account));
    Pass();
    Fenra::Util::UserSettingsResponse usage(Fenra::kTemporaryMemoryGroup);
    usage.setKey("SHARE_USAGE");
    usage.setData("TRUE");
    ASSERT_TRUE(service->reply(service->lastJobOf(9, 10), &usage));
    Pass();
    EXPECT_EQ(Results(login), (std::vector<Result>{{82, 0, -1}}));
    std::memset(flags, 0xEE, sizeof flags);
    EXPECT_TRUE(login.GetAccountFlags(0, flags));
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 3), (std::vector<uint8_t>{1, 0, 1}));
    telemetry.SetEnabled(false);
    EXPECT_TRUE(login.GetAccountFlags(0, flags));
    // The first byte follows the telemetry service at the moment of the call, while the account's
    // two flags are unchanged.
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 3), (std::vector<uint8_t>{0, 0, 1}));
    telemetry.SetEnabled(true);

    // The connection goes: the login manager starts afresh, and the reads with it.
    hub->getConnectionApi()->changeState(8, 0, 0x40060000u);
    // Lets the hub finish what the lost connection started before the reads are checked again.
    Pass();
    Results(login);
    EXPECT_FALSE(login.IsLoggedIn());
    EXPECT_EQ(ReadAll(login, 0), none);
    std::memset(flags, 0xEE, sizeof flags);
    EXPECT_FALSE(login.GetAccountFlags(0, flags));
    // The telemetry byte is still written while logged out, but the call returns false although it
    // is set.
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 3), (std::vector<uint8_t>{1, 0xEE, 0xEE}));
    out = dirty;
    EXPECT_FALSE(login.GetLoginParameters(0, out));
    EXPECT_EQ(std::memcmp(&out, &dirty, sizeof out), 0);

    // Without a hub nothing is read; the flags answer with telemetry alone.
    login.OnHubDestroyed(hub, nullptr);
    EXPECT_EQ(ReadAll(login, 0), none);
    std::memset(flags, 0xEE, sizeof flags);
    // Without a hub the return value is the telemetry flag itself, true here and false once
    // telemetry is turned off. With a hub but no login it was false in both cases.
    EXPECT_TRUE(login.GetAccountFlags(0, flags));
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 3), (std::vector<uint8_t>{1, 0xEE, 0xEE}));
    telemetry.SetEnabled(false);
    EXPECT_FALSE(login.GetAccountFlags(0, flags));
    EXPECT_EQ(flags[0], 0);
    // A null buffer is accepted when just the return value is wanted.
    EXPECT_FALSE(login.GetAccountFlags(0, nullptr));
    // Gives the hub back, so that the OnHubDestroyed in TearDown again has a hub to release.
    login.OnHubCreated(hub, nullptr, nullptr);
}

// Kinds 6 and 14 put the e-mail and password into the account parameters that "createAccount"
// sends (kind 6 its account text too); the refusal is refined by its details.
TEST_F(LoginRequestFixture, TheAccountRequestsSendTheirAddressAndPasswordInTheParameters)
{
    hub->getConnectionApi()->changeState(9, 0, 0);
    uint32_t id = 90;
    // Creation has to run before reactivation: the second round expects the language code that the
    // first one left in the parameters.
    for (const bool reactivate : {false, true})
    {
        // The account-creation step, where the login manager takes the parameters.
        hub->getLoginManager(0)->getStateMachine()->changeState(Fenra::CREATE_ACCOUNT, -1, -1);
        // The requests of both rounds add up in the scripted service, so the check looks for one
        // more than before.
        const size_t before = service->countOf(1, 10);
        ++id;
        if (reactivate)
        {
            ServicePasswordLoginRequest message{};
            message.header.kind = kReactivateRequest;
            message.header.requestId = id;
            online_test::Widen(message.email, "back@dov.test");
            online_test::Widen(message.password, "pw-Back-0452");
            login.HandleRequest(&message, sizeof message);
        }
        else
        {
            ServiceCreateAccountRequest message{};
            message.header.kind = kCreateAccountRequest;
            message.header.requestId = id;
            // Three bytes take the terminating zero along with the two letters.
            std::memcpy(message.language, "fr", 3);
            online_test::Widen(message.email, "kite@dov.test");
            online_test::Widen(message.password, "pw-Kite-0451");
            login.HandleRequest(&message, sizeof message);
        }
        ASSERT_EQ(service->countOf(1, 10), before + 1) << reactivate;
        Fenra::Authentication::CreateAccountParameters sent(Fenra::kTemporaryMemoryGroup);
        ASSERT_TRUE(service->decodeRequest(service->requests().size() - 1, sent));
        EXPECT_STREQ(sent.getEmail().c_str(), reactivate ? "back@dov.test" : "kite@dov.test");
        EXPECT_STREQ(sent.getPassword().c_str(), reactivate ? "pw-Back-0452" : "pw-Kite-0451");
        EXPECT_STREQ(sent.getShortCode().c_str(), "fr") << "kept from kind 6";
        Fenra::Authentication::FieldValidateErrorList details(Fenra::kTemporaryMemoryGroup);
        Fenra::Authentication::FieldValidationError* entry = details.getList().pullBack();
        // Field 2 is the e-mail. Together with Auth(0x0F) it matches rule 6, so the result is 35
        // and not the plain 34.
        entry->setField(Fenra::Authentication::ValidationField(2));
        entry->setError(Fenra::Authentication::ValidationError(4));
        ASSERT_TRUE(service->replyError(service->lastJobOf(1, 10), Auth(0x0F), &details));
        Pass();
        EXPECT_EQ(Results(login), (std::vector<Result>{{id, 35, int32_t(Auth(0x0F))}})) << reactivate;
    }
}

// Kind 1 asks the login manager for its credentials step: refused below the connected state,
// 14 once connected. Kind 7 without the flag declines the terms, drops the connection and ends
// with 0 at once; with it, a step that offers no terms refuses it.
TEST_F(LoginRequestFixture, TheLoginStartAndTheTermsAnswer)
{
    ServicePlayerFlagRequest start{};
    start.header.kind = kLoginRequest;
    start.header.requestId = 41;
    login.HandleRequest(&start, sizeof start);
    Pass();
    // The login manager refuses the step itself because the state is below 9; the same request
    // passes once the connection is up.
    EXPECT_EQ(Results(login), (std::vector<Result>{{41, 1, int32_t(0x80060000u)}})) << "SDK_ERR_NOT_CONNECTED";

    hub->getConnectionApi()->changeState(9, 0, 0);
    start.header.requestId = 42;
    login.HandleRequest(&start, sizeof start);
    Pass();
    EXPECT_EQ(Results(login), (std::vector<Result>{{42, 14, -1}})) << "the credentials step";

    ServicePlayerFlagRequest terms{};
    terms.header.kind = kTermsAnswerRequest;
    terms.header.requestId = 43;
    // With the flag set the terms are accepted, which the login manager allows only in its terms
    // step. It is in the credentials step here, so the request ends with the invalid-action error.
    terms.flag = 1;
    login.HandleRequest(&terms, sizeof terms);
    Pass();
    EXPECT_EQ(Results(login), (std::vector<Result>{{43, 1, int32_t(0x80070000u)}})) << "no terms in this step";

    terms.header.requestId = 44;
    terms.flag = 0;
    login.HandleRequest(&terms, sizeof terms);
    // The result is there without a Pass: declining needs no answer from the login manager.
    EXPECT_EQ(Results(login), (std::vector<Result>{{44, 0, -1}})) << "at once";
    EXPECT_LT(hub->getUserState(0), 9) << "declining drops the connection";
    // Runs the work the declined terms left in the scheduler, which must not produce a second
    // result.
    Pass();
    EXPECT_TRUE(Results(login).empty());
}

// Only a token login in progress can be called off: it logs out and ends with 4; a cancel of
// another id or of another kind lets the request run.
TEST_F(LoginRequestFixture, ACancelledTokenLoginLogsOutAndEndsWithFour)
{
    hub->getConnectionApi()->changeState(9, 0, 0);
    ServiceTokenLoginRequest message{};
    message.header.kind = kTokenLoginRequest;
    message.header.requestId = 61;
    const char token[] = "remembered-token";
    // The token lies at the start of the block; the rest of the message stays zero.
    std::memcpy(message.block, token, sizeof token);
    login.HandleRequest(&message, sizeof message);
    ASSERT_EQ(service->countOf(1, 50), 1u) << "silentLogin";
    EXPECT_EQ(service->countOf(1, 70), 0u);
    login.Cancel(60);
    EXPECT_TRUE(Results(login).empty()) << "another request's cancel";
    EXPECT_EQ(login.GetPendingKind(), int32_t(kTokenLoginRequest));
    // The result is queued inside the cancel, but the logout goes out only when the scheduler next
    // runs, which is why its count is checked after the Pass.
    login.Cancel(61);
    EXPECT_EQ(Results(login), (std::vector<Result>{{61, 4, -1}}));
    EXPECT_EQ(login.GetPendingKind(), LoginService::kNoPendingKind);
    Pass();
    EXPECT_EQ(service->countOf(1, 70), 1u) << "logout";
    login.Cancel(61);
    EXPECT_TRUE(Results(login).empty()) << "ended once";

    // A password login is not called off.
    ServicePasswordLoginRequest password{};
    password.header.kind = kPasswordLoginRequest;
    password.header.requestId = 62;
    online_test::Widen(password.email, "racer@dov.test");
    online_test::Widen(password.password, "secret-pass");
    login.HandleRequest(&password, sizeof password);
    login.Cancel(62);
    // The cancel leaves the password login in its place, so it still ends with its own answer.
    EXPECT_EQ(login.GetPendingKind(), int32_t(kPasswordLoginRequest));
    // Lets the request finish and throws its result away before the fixture is taken down.
    Pass();
    Results(login);
}

// Kind 11 sends "passwordForgot" with the e-mail narrowed as stored accounts have it (units above
// 127 as '?', a field filled to its last unit still ended inside its 257 bytes) and ends with the
// answer mapped.
TEST_F(LoginRequestFixture, AForgottenPasswordMailIsAskedForWithTheNarrowedAddress)
{
    // As long as the field itself, so it is stored without a terminating zero. The service must
    // stop at the field's end and send one character less.
    const std::string full(ServiceRequestSlots::kEMail, 'm');
    const struct
    {
        std::u16string email;
        std::string sent;
        uint32_t error;
        uint32_t code;
    } rows[] = {
        {u"caf\u00e9@dov.test", "caf?@dov.test", 0, 0},
        {u"\u65e5\u672c@dov.test", "??@dov.test", Auth(0x0B), 23},
        {std::u16string(full.begin(), full.end()), full.substr(0, ServiceRequestSlots::kEMail - 1), 0x40050000u, 3},
    };
    uint32_t id = 300;
    for (const auto& row : rows)
    {
        ServiceForgotPasswordRequest message{};
        message.header.kind = kForgotPasswordRequest;
        message.header.requestId = ++id;
        // Copies no more than the field holds; the short addresses are ended by the zeros the
        // message started with.
        std::copy_n(row.email.begin(), std::min<size_t>(row.email.size(), std::size(message.email)), message.email);
        login.HandleRequest(&message, sizeof message);
        ASSERT_EQ(service->lastRequest().componentId, 1u);
        ASSERT_EQ(service->lastRequest().commandId, 45u) << "passwordForgot";
        EXPECT_EQ(service->lastRequest().timeoutMs, 10000u);
        Fenra::Authentication::PasswordForgotRequest sent(Fenra::kTemporaryMemoryGroup);
        ASSERT_TRUE(service->decodeRequest(service->requests().size() - 1, sent));
        EXPECT_EQ(std::string(sent.getEmail().c_str()), row.sent);
        ASSERT_TRUE(row.error != 0 ? service->replyError(service->lastRequest().jobId, row.error, nullptr)
                                   : service->reply(service->lastRequest().jobId, nullptr));
        Pass();
        const int32_t extra = row.error != 0 ? int32_t(row.error) : -1;
        EXPECT_EQ(Results(login), (std::vector<Result>{{id, row.code, extra}})) << row.sent;
        // After the answer, the service's e-mail and password buffers must be zero over their
        // whole length, not merely ended early.
        EXPECT_EQ(OnlineStateSeam::LoginCopies(login),
                  std::string(LoginService::kEMailBytes + LoginService::kPasswordBytes, '\0'));
    }
}

// A persona asked for in a step that does not offer it is refused through the login manager.
TEST_F(LoginRequestFixture, APersonaOutsideThePersonaStepIsRefused)
{
    ServiceAddPersonaRequest message{};
    message.header.kind = kAddPersonaRequest;
    message.header.requestId = 61;
    const char16_t name[] = u"Kite";
    // Copies the terminating zero too, since std::end of the array lies past it.
    std::copy(std::begin(name), std::end(name), message.persona);
    login.HandleRequest(&message, sizeof message);
    Pass();
    const std::vector<Result> expected = {{61, 1, int32_t(0x80070000u)}};
    EXPECT_EQ(Results(login), expected) << "SDK_ERR_INVALID_LOGIN_ACTION";
    // The refusal comes from the login manager alone; no persona request reached the server
    // component.
    EXPECT_EQ(service->countOf(1, 80), 0u);
}

// An account update sends its e-mail and passwords at once: the service keeps no copy.
// A password login's copies go once the login manager answers it: with its terms step, with a
// refusal, or with a lost connection.
TEST_F(LoginRequestFixture, APasswordLoginsCopiesGoWithItsAnswer)
{
    const std::string wiped(LoginService::kEMailBytes + LoginService::kPasswordBytes, '\0');
    // Sends a password login and returns whether the service is holding the password right after.
    // The rows need that to be true first, or finding the buffers wiped later would prove nothing.
    const auto send = [this](uint32_t requestId) {
        ServicePasswordLoginRequest message{};
        message.header.kind = kPasswordLoginRequest;
        message.header.requestId = requestId;
        online_test::Widen(message.email, "racer@dov.test");
        online_test::Widen(message.password, "secret-pass");
        login.HandleRequest(&message, sizeof message);
        return OnlineStateSeam::LoginCopies(login).find("secret-pass") != std::string::npos;
    };
    const struct
    {
        const char* answer;
        void (*event)(LoginService&);
    } rows[] = {
        {"terms step", [](LoginService& s) { s.onLegalDocumentsReady("terms", "privacy"); }},
        {"refused", [](LoginService& s) { s.onLoginError(Auth(0x0C)); }},
        {"action refused", [](LoginService& s) { s.onLoginActionFailed(0x80070000u); }},
        {"connection lost", [](LoginService& s) { s.onStateChanged(nullptr, 0, 11, 7, 0x40060000u); }},
    };
    uint32_t requestId = 90;
    for (const auto& row : rows)
    {
        ASSERT_TRUE(send(++requestId)) << row.answer << ": kept while the login is asked";
        // The event is raised on the service directly, so each kind of answer can be tried without
        // bringing the hub into that step.
        row.event(login);
        EXPECT_EQ(OnlineStateSeam::LoginCopies(login), wiped) << row.answer;
        // The hub is still working on the login that was really sent; it is run and its outcome
        // dropped, so the next row starts with no login pending.
        Pass();
        Results(login);
    }
}

TEST_F(LoginRequestFixture, AnAccountUpdateKeepsNoCopyOfItsCredentials)
{
    ServiceAccountUpdateRequest message{};
    message.header.kind = kAccountUpdateRequest;
    message.header.requestId = 71;
    const char16_t email[] = u"new@dov.test";
    const char16_t password[] = u"current-pass";
    std::copy(std::begin(email), std::end(email), message.newEMail);
    std::copy(std::begin(password), std::end(password), message.password);
    std::copy(std::begin(password), std::end(password), message.newPassword);
    // These flags mark which of the optional new values are given.
    message.hasNewEMail = 1;
    message.hasNewPassword = 1;
    login.HandleRequest(&message, sizeof message);
    const std::string wiped(LoginService::kEMailBytes + LoginService::kPasswordBytes, '\0');
    // Checked before any scheduler run: the credentials must already be gone when HandleRequest
    // returns, not only once an answer is in.
    EXPECT_EQ(OnlineStateSeam::LoginCopies(login), wiped);
    Pass();
    const std::vector<Result> expected = {{71, 1, int32_t(0x80070000u)}};
    EXPECT_EQ(Results(login), expected) << "not logged in: the login manager refuses it";
}

namespace
{
// A filter answered by a scripted service: what reaches the caller's buffer.
class AnsweredFilterFixture : public FilterFixture
{
protected:
    void SetUp() override
    {
        // The hub has to exist first, because the scripted service is built on its scheduler and
        // the filter is looked up in it.
        FilterFixture::SetUp();
        service = std::make_unique<Fenra::Testing::FakeService>(hub->getScheduler(), 0);
        Fenra::UtilComponent::addToComponentManager(*service);
        api = static_cast<Fenra::ProfanityFilterAPI*>(hub->getApi(Fenra::ProfanityFilterAPI::kApiId));
        api->setUtilComponent(static_cast<Fenra::UtilComponent*>(service->getComponent(Fenra::Util::kComponentId)));
    }
    void TearDown() override
    {
        // The filter drops its pointer to the component before the service that owns it is
        // destroyed, and the service goes before the base class destroys the hub whose scheduler
        // it uses.
        api->setUtilComponent(nullptr);
        service.reset();
        FilterFixture::TearDown();
    }
    // Like Filter, but the test chooses the buffer and its size, which may be null or zero.
    void Start(uint32_t requestId, char* into, uint32_t bytes)
    {
        ProfanityFilterRequest message{};
        message.head.kind = kProfanityFilterRequest;
        message.head.requestId = requestId;
        message.text = "a darn lap";
        message.length = -1;
        message.answerBytes = bytes;
        message.answer = into;
        util.HandleRequest(&message, sizeof message);
    }
    // Answers the latest request with one filtered text, then runs the scheduler with no time
    // passing, so the reply is handled here and cannot meet the time-out.
    void Reply(const char* filtered)
    {
        Fenra::Util::FilterUserTextResponse response(Fenra::kTemporaryMemoryGroup);
        response.getFilteredTextList().pullBack()->setFilteredText(filtered);
        ASSERT_TRUE(service->reply(service->lastRequest().jobId, &response));
        Pass(0);
    }

    std::unique_ptr<Fenra::Testing::FakeService> service;
    Fenra::ProfanityFilterAPI* api = nullptr;
};
} // namespace

// The size given includes the terminating zero: five bytes hold "a **" and the zero, and one byte
// holds the zero alone. A cut text still counts as success.
TEST_F(AnsweredFilterFixture, TheFilteredTextIsCutToTheBufferAndAnUnchangedOneComesBackAsItWas)
{
    const struct
    {
        const char* filtered;
        uint32_t bytes;
        const char* expected;
    } rows[] = {
        {"a **** lap", 31, "a **** lap"},
        {"a clean lap", 31, "a clean lap"},
        {"a **** lap", 5, "a **"},
        {"a **** lap", 1, ""},
    };
    uint32_t id = 60;
    for (const auto& row : rows)
    {
        // The marker fills the whole array. The largest size used is 31 and not 32, so that there
        // is always one marker byte left behind the buffer to look at.
        std::memset(answer, '#', sizeof answer);
        Start(++id, answer, row.bytes);
        Reply(row.filtered);
        EXPECT_EQ(Results(util), (std::vector<Result>{{id, 0, 0}})) << row.filtered;
        EXPECT_STREQ(answer, row.expected);
        EXPECT_EQ(answer[row.bytes], '#') << "nothing past the buffer";
    }
}

TEST_F(AnsweredFilterFixture, NoBufferOrAnEmptyOneOrACancelledRequestGetsNothingWritten)
{
    // With nowhere to write, the request still succeeds when the filter answers.
    Start(70, nullptr, 32);
    Reply("a **** lap");
    EXPECT_EQ(Results(util), (std::vector<Result>{{70, 0, 0}}));

    std::strcpy(answer, "untouched");
    // A size of zero leaves no room even for the terminating zero, so the buffer must stay exactly
    // as it was.
    Start(71, answer, 0);
    Reply("a **** lap");
    EXPECT_EQ(Results(util), (std::vector<Result>{{71, 0, 0}}));
    EXPECT_STREQ(answer, "untouched");

    // A cancel of another request changes nothing; of the running one, the answer only ends it.
    Start(72, answer, sizeof answer);
    static_cast<OnlineService&>(util).Cancel(73);
    Reply("a **** lap");
    EXPECT_STREQ(answer, "a **** lap");
    Results(util);
    std::strcpy(answer, "untouched");
    Start(74, answer, sizeof answer);
    static_cast<OnlineService&>(util).Cancel(74);
    // A cancel does not stop the filter or free its place. It only keeps the answer away from the
    // caller's buffer, and the request then ends with 0 when the answer comes.
    EXPECT_TRUE(util.IsFiltering()) << "the filter runs on";
    Reply("a **** lap");
    EXPECT_EQ(Results(util), (std::vector<Result>{{74, 0, 0}}));
    EXPECT_STREQ(answer, "untouched");
}
