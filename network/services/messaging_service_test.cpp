/*
 * Plays the server's side of the message boxes against the service, so a test chooses each answer,
 * error and pushed message and then reads what the requesting module would get. A request goes in
 * through HandleRequest, Pass runs the hub's scheduler so that lookups and answers reach the
 * service, and Move takes the finished results and the message events out. Fetched messages travel
 * apart from their page's answer: the answer brings a count, the messages come as pushes, and the
 * service matches the two. The fixture's hub, scripted component and service depend on each other,
 * so they are set up and taken down in a fixed order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/modules/module_command_buffer.h"
#include "network/friends_messages.h"
#include "network/services/messaging_service.h"
#include "online/client/core/fake_service.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/usermanager/user_manager.h"
#include "online/components/messaging/messaging_api.h"

// The messaging service on a real hub whose messaging proxy is one of a scripted service: the
// send, listen, fetch and purge kinds, their records and their refusals.
namespace
{
using Fenra::Messaging::ClientMessage;
using Fenra::Messaging::FetchMessageRequest;
using Fenra::Messaging::FetchMessageResponse;
using Fenra::Messaging::PurgeMessageRequest;
using Fenra::Messaging::PurgeMessageResponse;
using Fenra::Messaging::SendMessageResponse;
using Fenra::Messaging::ServerMessage;

constexpr uint16_t kMessaging = 15;
// The command numbers under which the scripted service counts requests and finds the job to
// answer.
constexpr uint16_t kSend = 1;
constexpr uint16_t kFetch = 2;
constexpr uint16_t kPurge = 3;
// The -1 that stands in a result's third word when no server code goes with it.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Both halves of each id are set and differ, so swapped or lost words would show in a record:
// kHost must come out as low word 2, then high word 9.
constexpr uint64_t kPal = 0x0000000500000007ull;
constexpr uint64_t kHost = 0x0000000900000002ull;

// A record flattened to 32-bit words, so that one comparison covers ids, codes, name bytes and
// padding alike.
struct Record
{
    std::vector<uint32_t> words;
    bool operator==(const Record&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Record's namespace;
// failed comparisons then print hex words in place of raw bytes.
void PrintTo(const Record& r, std::ostream* out)
{
    for (uint32_t w : r.words)
        *out << std::hex << w << ' ';
}

// Copies the records out, since the next Move resets the list they lie in.
std::vector<Record> RecordsOf(const ModuleCommandBuffer& list)
{
    std::vector<Record> out;
    for (int32_t i = 0; i < list.GetCount(); ++i)
    {
        const RecordEntry& e = list.GetEntry(i);
        Record r;
        // Whole words only: a size that is no multiple of 4 would lose its tail here, which is why
        // some tests also check an entry's byte size.
        r.words.resize(e.size / 4);
        std::memcpy(r.words.data(), e.data, r.words.size() * 4);
        out.push_back(r);
    }
    return out;
}

// The words of a message record: {id, message id, sender low, sender high, 5 name words, tag,
// timestamp, 0} and, fetched, {sequence, 0}.
Record MessageWords(uint32_t id, uint32_t messageId, uint64_t sender, const char (&name)[21], uint32_t tag,
                    uint32_t timestamp)
{
    Record r;
    r.words = {id, messageId, uint32_t(sender), uint32_t(sender >> 32)};
    // The parameter's 21 characters are 20 of name plus the literal's terminator. Just the 20 are
    // copied, so a short name such as "Host" is followed by zero bytes and a full one has no
    // terminator.
    uint32_t nameWords[5];
    std::memcpy(nameWords, name, 20);
    r.words.insert(r.words.end(), nameWords, nameWords + 5);
    r.words.insert(r.words.end(), {tag, timestamp, 0});
    return r;
}

// Turns the 12 words (48 bytes) of a live message into the 14 words (56 bytes) of a fetched one.
Record Fetched(Record r, uint32_t sequence)
{
    r.words.insert(r.words.end(), {sequence, 0});
    return r;
}

class MessagingServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        ASSERT_EQ(Fenra::FenraHub::initialize(&hub, Fenra::Testing::TestHubParameters(), &allocator, nullptr,
                                              nullptr),
                  0u);
        // Registers the service as the hub's listener for user messages; without it a Push would
        // reach nobody.
        service.OnHubCreated(hub, nullptr, nullptr);
        api = Fenra::MessagingAPI::getAPI(hub);
        ASSERT_NE(api, nullptr);
        scripted = std::make_unique<Fenra::Testing::FakeService>(hub->getScheduler(), 0);
        Fenra::MessagingComponent::addToManager(*scripted);
        // The scripted service must hold its messaging component before the API is pointed at it.
        // From here on the requests land in the script and not on a connection.
        api->setComponent(static_cast<Fenra::MessagingComponent*>(scripted->getComponent(kMessaging)));
        users = hub->getUserManager();
        // With both users already known to the user manager, looking them up by id succeeds
        // without a server. Each acquire is paired with a release in TearDown.
        pal = users->acquireUser(kPal, "Pal", 0, 0, 1, false);
        host = users->acquireUser(kHost, "Host", 0, 0, 1, false);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an assertion in SetUp failed, and the hub is still
        // null if that happened before it was made.
        if (hub != nullptr)
        {
            // The API lets go of the scripted component before the script that owns it is
            // destroyed, and the users and the service's listener go while the hub still exists.
            api->setComponent(nullptr);
            users->releaseUser(pal);
            users->releaseUser(host);
            service.OnHubDestroyed(hub, nullptr);
            scripted.reset();
            Fenra::FenraHub::destroy(hub);
        }
        service.Release();
        // Whatever the hub took from the counting allocator has to be back by now, so a leak fails
        // the test that caused it.
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    // One turn of the scheduler. Zero milliseconds is enough to deliver a queued answer or a
    // finished lookup; a larger step also lets time go by for jobs that wait on it.
    void Pass(uint32_t milliseconds = 0)
    {
        tick.advance(milliseconds);
        hub->getScheduler().idle(tick.now(), milliseconds);
    }
    // The service's records since the last call.
    void Move()
    {
        // Emptied first, so that the lists hold nothing but the records of this move.
        results.list.Reset();
        events.list.Reset();
        service.pending.MoveInto(results, events);
    }
    // Moves the events as well. A test that needs both kinds from one move calls Move itself and
    // reads the two lists, because a second call would drop the first one's events.
    std::vector<Record> Results()
    {
        Move();
        return RecordsOf(results);
    }

    // Fields not set here stay zero. The service acts on the request before this returns, so a
    // refusal can be read without a Pass.
    void Send(uint32_t id, uint64_t user, uint32_t type, uint8_t flag)
    {
        UserMessageRequest m{};
        m.header = OnlineRequestHeader{kSendUserMessageRequest, 0, id};
        m.userId = user;
        m.type = type;
        m.flag = flag;
        service.HandleRequest(&m, sizeof m);
    }
    void Listen(uint32_t id)
    {
        SubscriptionMessage m{OnlineRequestHeader{kIncomingMessagesSubscription, 0, id}};
        service.HandleRequest(&m, sizeof m);
    }
    void Fetch(uint32_t id, uint32_t match, uint32_t messageId, uint32_t tag)
    {
        MessageFetchRequest m{};
        m.header = OnlineRequestHeader{kFetchMessagesRequest, 0, id};
        m.matchFlags = match;
        m.messageId = messageId;
        m.tag = tag;
        service.HandleRequest(&m, sizeof m);
    }
    void PurgeBox(uint32_t id, uint32_t match, uint32_t messageId, uint64_t sender, uint32_t tag)
    {
        MessagePurgeRequest m{};
        m.header = OnlineRequestHeader{kPurgeMessagesRequest, 0, id};
        m.matchFlags = match;
        m.messageId = messageId;
        m.senderId = sender;
        m.tag = tag;
        service.HandleRequest(&m, sizeof m);
    }
    // A pushed message from the host to the pal; bit 0 of the server flags marks a fetched one.
    void Push(uint32_t messageId, bool fetched, const char* name = "Host", uint32_t tag = 1,
              uint32_t timestamp = 0)
    {
        // The message lives on this stack frame. The notification is handled during the call, so
        // tests can Move straight after a Push.
        ServerMessage message(Fenra::kDefaultMemoryGroup);
        message.getFlags().setBits(fetched ? 1u : 0u);
        message.setMessageId(messageId);
        message.getSourceName().set(name);
        message.getPayload().getTarget() = pal->getObjectId();
        message.getPayload().setTag(tag);
        message.getSource() = host->getObjectId();
        message.setTimestamp(timestamp);
        scripted->notify(kMessaging, 1, message);
    }
    // Answers the latest fetch job with a count alone; the messages themselves have to be pushed.
    // The assertion leaves just this helper, so the calling test goes on after a failure.
    void AnswerPage(uint32_t count)
    {
        FetchMessageResponse answer(Fenra::kDefaultMemoryGroup);
        answer.setCount(count);
        ASSERT_TRUE(scripted->reply(scripted->lastJobOf(kMessaging, kFetch), &answer));
        Pass();
    }
    // Decodes the newest request of the script, so it is meant for moments when that request is a
    // fetch.
    uint32_t LastPageIndex()
    {
        FetchMessageRequest asked(Fenra::kDefaultMemoryGroup);
        EXPECT_TRUE(scripted->decodeRequest(scripted->requests().size() - 1, asked));
        return asked.getPageIndex();
    }

    Fenra::Testing::ManualTick tick{5000};
    Fenra::Testing::CountingAllocator allocator;
    Fenra::Testing::EmptyMemoryGroups groups;
    Fenra::Testing::ScopedNetConn netConn;
    Fenra::FenraHub* hub = nullptr;
    Fenra::MessagingAPI* api = nullptr;
    Fenra::UserManager* users = nullptr;
    Fenra::User* pal = nullptr;
    Fenra::User* host = nullptr;
    std::unique_ptr<Fenra::Testing::FakeService> scripted;
    MessagingService service;
    // Roomier than what the service hands over in one move: ten request slots, and eight event
    // records of at most 56 bytes, 448 in all. The limits the tests meet are therefore the
    // service's own.
    ModuleCommandBufferStorage<16, 2048> results;
    ModuleCommandBufferStorage<16, 2048> events;
};
} // namespace

TEST(MessagingServiceKinds, ItsNameKindsAndEventRoom)
{
    MessagingService service;
    EXPECT_STREQ(service.GetName(), "Messaging Service");
    EXPECT_EQ(service.pending.GetEvents().list.capacity, 8);
    // The room of 512 bytes as the game's memory scale counts them, less what aligning takes.
    EXPECT_LE(service.pending.GetEvents().list.byteCapacity, int32_t(512 * ko::core::MemoryScale64));
    EXPECT_GT(service.pending.GetEvents().list.byteCapacity, int32_t(512 * ko::core::MemoryScale64) - 16);
    EXPECT_EQ(service.GetSendState(), 0u);
    EXPECT_EQ(service.GetFetchState(), 0u);
    EXPECT_EQ(service.GetPurgeState(), 0u);
    EXPECT_EQ(service.GetListenCount(), 0u);
}

TEST(MessagingServiceKinds, WithoutTheHubSendFetchAndPurgeEndWithOneAndListenWaits)
{
    MessagingService service;
    UserMessageRequest send{};
    // The kinds are written as plain numbers here, which pins the values themselves and not just
    // the names.
    send.header = OnlineRequestHeader{49, 0, 1};
    MessageFetchRequest fetch{};
    fetch.header = OnlineRequestHeader{51, 0, 2};
    MessagePurgeRequest purge{};
    purge.header = OnlineRequestHeader{52, 0, 3};
    SubscriptionMessage listen{OnlineRequestHeader{50, 0, 4}};
    service.HandleRequest(&send, sizeof send);
    service.HandleRequest(&fetch, sizeof fetch);
    service.HandleRequest(&purge, sizeof purge);
    service.HandleRequest(&listen, sizeof listen);
    ModuleCommandBufferStorage<16, 2048> results;
    ModuleCommandBufferStorage<16, 2048> events;
    service.pending.MoveInto(results, events);
    const std::vector<Record> expected = {{{1, 1, kNone}}, {{2, 1, kNone}}, {{3, 1, kNone}}};
    EXPECT_EQ(RecordsOf(results), expected);
    // Ten slots less the listen request; the three refused requests gave theirs back.
    EXPECT_EQ(service.pending.GetFreeCount(), 9u) << "the listen request keeps its slot";
    EXPECT_EQ(service.GetSendState(), 0u);
}

TEST_F(MessagingServiceTest, HubCreationRegistersTheUserListenerAndDestructionRemovesIt)
{
    // A listener bound to the same method and object equals the registered one, so a refused add
    // shows that it is held and a refused remove that it is gone.
    const auto listener =
        Fenra::MessagingAPI::UserMessageListener::bind<&MessagingService::onUserMessage>(&service);
    EXPECT_FALSE(api->addUserMessageListener(listener)) << "held already";
    service.OnHubDestroyed(hub, nullptr);
    EXPECT_FALSE(api->removeUserMessageListener(listener)) << "removed by the hub's destruction";
    service.OnHubCreated(hub, nullptr, nullptr);
    EXPECT_EQ(Fenra::MessagingAPI::getAPI(hub), api) << "made once";
    // Taking it out and putting it back leaves the registration as TearDown expects to find it.
    EXPECT_TRUE(api->removeUserMessageListener(listener));
    EXPECT_TRUE(api->addUserMessageListener(listener));
}

// The hub takes the flows' jobs with it: a fetch, send and purge cut off by its destruction leave
// their flows free for the next hub.
TEST_F(MessagingServiceTest, TheHubsDestructionFreesTheFlowsItCutOff)
{
    Fetch(21, 0, 0, 0);
    Send(22, kPal, UserMessageRequest::kFriendRequest, 1);
    PurgeBox(23, MessageFetchRequest::kByTag, 0, 0, 0);
    // A fetch needs no user lookup, so it is already waiting for its answer without a Pass.
    ASSERT_EQ(service.GetFetchState(), 2u);
    ASSERT_NE(service.GetPurgeState(), 0u);
    service.OnHubDestroyed(hub, nullptr);
    EXPECT_EQ(service.GetFetchState(), 0u);
    EXPECT_EQ(service.GetSendState(), 0u);
    EXPECT_EQ(service.GetPurgeState(), 0u);
    EXPECT_EQ(service.GetPageIndex(), 0u);
    service.OnHubCreated(hub, nullptr, nullptr);
    // Clears away the results of the requests that were cut off, so that the check below sees the
    // new fetch alone.
    Move();
    Fetch(24, 0, 0, 0);
    EXPECT_TRUE(Results().empty()) << "not refused as busy";
    EXPECT_EQ(scripted->countOf(kMessaging, kFetch), 2u);
}

// The requests the hub cut off end as disconnected, the listen among them, and every slot is free.
TEST_F(MessagingServiceTest, TheHubsDestructionEndsTheRequestsInFlightAndFreesTheirSlots)
{
    Listen(30);
    Fetch(31, 0, 0, 0);
    Send(32, kPal, UserMessageRequest::kFriendRequest, 1);
    PurgeBox(33, MessageFetchRequest::kByTag, 0, 0, 0);
    ASSERT_TRUE(Results().empty());
    // Ten slots less the listen, fetch, send and purge.
    ASSERT_EQ(service.pending.GetFreeCount(), 6u);
    service.OnHubDestroyed(hub, nullptr);
    const std::vector<Record> expected = {{{30, 2, kNone}}, {{31, 2, kNone}}, {{32, 2, kNone}}, {{33, 2, kNone}}};
    std::vector<Record> ended = Results();
    // The order in which the requests end is not part of the check. Words compare from the first
    // on, so this sorts by request id.
    std::sort(ended.begin(), ended.end(), [](const Record& a, const Record& b) { return a.words < b.words; });
    EXPECT_EQ(ended, expected);
    EXPECT_EQ(service.pending.GetFreeCount(), 10u);
    EXPECT_EQ(service.GetListenCount(), 0u);
    // Registers the listener again, so that the hub's destruction in TearDown has its counterpart.
    service.OnHubCreated(hub, nullptr, nullptr);
}

// An answer of a page the flow no longer waits for (the user left, and a new fetch began) is not
// taken for the new fetch's page.
TEST_F(MessagingServiceTest, AnAnswerOfAnEarlierFetchIsNotTakenForTheCurrentPage)
{
    Fetch(25, 0, 0, 0);
    const uint32_t earlier = scripted->lastJobOf(kMessaging, kFetch);
    // Leaving the signed-in state ends the request but not the script's job, which can still be
    // answered later.
    service.onStateChanged(nullptr, 0, 11, 10, 1);
    std::vector<Record> expected = {{{25, 2, kNone}}};
    EXPECT_EQ(Results(), expected);
    Fetch(26, 0, 0, 0);
    ASSERT_NE(scripted->lastJobOf(kMessaging, kFetch), earlier);
    FetchMessageResponse stale(Fenra::kDefaultMemoryGroup);
    // The dangerous answer is a count of 0: taken for the current page, it would end fetch 26 as
    // an empty box.
    ASSERT_TRUE(scripted->reply(earlier, &stale));
    Pass();
    EXPECT_TRUE(Results().empty()) << "the stale count 0 ends nothing";
    EXPECT_EQ(service.GetFetchState(), 2u);
    AnswerPage(0);
    expected = {{{26, 0, kNone, 0}}};
    EXPECT_EQ(Results(), expected);
}

TEST_F(MessagingServiceTest, ASendGoesToTheFoundUserAndEndsWithTheAnswersCode)
{
    Send(11, kPal, UserMessageRequest::kFriendRequest, 1);
    // Even a known user is found on a later scheduler turn, so the send stays in this state until
    // the first Pass.
    EXPECT_EQ(service.GetSendState(), 1u) << "looking the recipient up";
    // A second send while the first runs is refused; the first goes on.
    Send(12, kHost, UserMessageRequest::kGameInvite, 0);
    // Code 8 means the flow is busy. One send runs at a time, whoever the recipient is.
    std::vector<Record> expected = {{{12, 8, kNone}}};
    EXPECT_EQ(Results(), expected);
    Pass();
    ASSERT_EQ(scripted->countOf(kMessaging, kSend), 1u);
    EXPECT_EQ(service.GetSendState(), 2u);
    EXPECT_EQ(scripted->lastRequest().timeoutMs, 10000u);
    ClientMessage sent(Fenra::kDefaultMemoryGroup);
    ASSERT_TRUE(scripted->decodeRequest(scripted->requests().size() - 1, sent));
    EXPECT_EQ(sent.getTarget().id, int64_t(kPal));
    EXPECT_EQ(sent.getTarget().type.componentId, 0x7802);
    EXPECT_EQ(sent.getTarget().type.typeId, 1);
    // The request's type travels as the message's tag: 0 for the friend request, 1 for the game
    // invite further down.
    EXPECT_EQ(sent.getTag(), 0u);
    EXPECT_EQ(sent.getFlags().getBits(), 1u) << "the flag byte sets bit 0";
    EXPECT_EQ(sent.getAttributes().mapSize(), 0u);
    EXPECT_TRUE(Results().empty());
    SendMessageResponse answer(Fenra::kDefaultMemoryGroup);
    // The id given to the sent message is not passed on; the result below carries just the code.
    answer.setMessageId(77);
    ASSERT_TRUE(scripted->reply(scripted->lastJobOf(kMessaging, kSend), &answer));
    Pass();
    expected = {{{11, 0, kNone}}};
    EXPECT_EQ(Results(), expected);
    EXPECT_EQ(service.GetSendState(), 0u);

    // A game invite without the flag; the server refuses it.
    Send(13, kHost, UserMessageRequest::kGameInvite, 0);
    Pass();
    ASSERT_TRUE(scripted->decodeRequest(scripted->requests().size() - 1, sent));
    EXPECT_EQ(sent.getTarget().id, int64_t(kHost));
    EXPECT_EQ(sent.getTag(), 1u);
    EXPECT_EQ(sent.getFlags().getBits(), 0u);
    constexpr uint32_t kInboxFull = 0x0006000Fu;
    ASSERT_TRUE(scripted->replyError(scripted->lastJobOf(kMessaging, kSend), kInboxFull, nullptr));
    Pass();
    // A server error comes through in the third word next to code 1, whereas a failed lookup has
    // -1 there.
    expected = {{{13, 1, kInboxFull}}};
    EXPECT_EQ(Results(), expected) << "the refusal is the request's failure";
    EXPECT_EQ(service.GetSendState(), 0u);
}

TEST_F(MessagingServiceTest, ASendToAUserNobodyKnowsEndsWithOne)
{
    // The lookup asks the server, which this hub cannot reach.
    Send(21, 0x123456789ull, 0, 1);
    // The failed lookup may need more than one turn to come back; the bound keeps a hang from
    // stopping the run.
    for (int i = 0; i < 3 && service.GetSendState() != 0; ++i)
        Pass(10);
    const std::vector<Record> expected = {{{21, 1, kNone}}};
    EXPECT_EQ(Results(), expected);
    EXPECT_EQ(scripted->countOf(kMessaging, kSend), 0u);
    EXPECT_EQ(service.GetSendState(), 0u);
}

TEST_F(MessagingServiceTest, EveryListenerHearsEachLiveMessageWithItsOwnIdUntilTheUserLeaves)
{
    Listen(31);
    Listen(32);
    EXPECT_EQ(service.GetListenCount(), 2u);
    // A name of more than 20 characters: the record keeps the first 20, unterminated.
    Push(501, false, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, 0x5EEDu);
    Move();
    const char name[21] = "ABCDEFGHIJKLMNOPQRST";
    // One push makes one record per listen request, in the order they were made, each under its
    // own request id.
    const std::vector<Record> heard = {MessageWords(31, 501, kHost, name, 1, 0x5EED),
                                       MessageWords(32, 501, kHost, name, 1, 0x5EED)};
    EXPECT_EQ(RecordsOf(events), heard);
    EXPECT_EQ(events.GetEntry(0).size, 48u);
    EXPECT_TRUE(RecordsOf(results).empty()) << "listen requests stay";
    EXPECT_EQ(service.pending.GetFreeCount(), 8u);

    // A fall without a reason, or one that stays signed in, changes nothing.
    service.onStateChanged(nullptr, 0, 11, 2, 0);
    service.onStateChanged(nullptr, 0, 12, 11, 5);
    service.onStateChanged(nullptr, 0, 9, 2, 5);
    EXPECT_TRUE(Results().empty());
    // From 11 to 10 with a reason is the smallest fall that counts, and it ends both listen
    // requests with code 2.
    service.onStateChanged(nullptr, 0, 11, 10, 0x800E0000u);
    const std::vector<Record> expected = {{{31, 2, kNone}}, {{32, 2, kNone}}};
    EXPECT_EQ(Results(), expected);
    EXPECT_EQ(service.GetListenCount(), 0u);
    Push(502, false);
    Move();
    EXPECT_TRUE(RecordsOf(events).empty()) << "nobody listens any more";
}

TEST_F(MessagingServiceTest, MoreLiveMessagesThanTheEventRoomWaitForTheNextMove)
{
    Listen(41);
    const char name[21] = "Host";
    for (uint32_t i = 0; i < 10; ++i)
        Push(600 + i, false);
    // The record count is the limit here, not the bytes: eight live records take 384 of the 512,
    // and the ninth and tenth wait.
    EXPECT_EQ(service.pending.GetWaitingEventCount(), 2u);
    Move();
    std::vector<Record> expected;
    for (uint32_t i = 0; i < 8; ++i)
        expected.push_back(MessageWords(41, 600 + i, kHost, name, 1, 0));
    EXPECT_EQ(RecordsOf(events), expected);
    Move();
    expected = {MessageWords(41, 608, kHost, name, 1, 0), MessageWords(41, 609, kHost, name, 1, 0)};
    EXPECT_EQ(RecordsOf(events), expected) << "none is lost, the order kept";
    EXPECT_EQ(service.pending.GetWaitingEventCount(), 0u);
}

TEST_F(MessagingServiceTest, AnEleventhPendingRequestGetsSeven)
{
    for (uint32_t id = 1; id <= 10; ++id)
        Listen(id);
    // The fetch flow itself is idle, so this refusal comes from the full slots: code 7, as against
    // 8 for a busy flow.
    Fetch(11, 0, 0, 0);
    const std::vector<Record> expected = {{{11, 7, kNone}}};
    EXPECT_EQ(Results(), expected);
    EXPECT_EQ(service.GetFetchState(), 0u) << "nothing was started";
    EXPECT_EQ(scripted->countOf(kMessaging, kFetch), 0u);
}

TEST_F(MessagingServiceTest, TwentyStoredMessagesComeInPagesOfEightEightAndFour)
{
    // This listener has to stay silent: fetched messages belong to the fetch, and the events below
    // carry id 51 alone.
    Listen(50);
    // Tag and message id matching together make the flags 5. The message id is matched although it
    // is 0, since the bits decide and not the values.
    Fetch(51, MessageFetchRequest::kByTag | MessageFetchRequest::kByMessageId, 0, 1);
    ASSERT_EQ(scripted->countOf(kMessaging, kFetch), 1u);
    FetchMessageRequest asked(Fenra::kDefaultMemoryGroup);
    ASSERT_TRUE(scripted->decodeRequest(0, asked));
    EXPECT_EQ(asked.getFlags().getBits(), 5u);
    EXPECT_EQ(asked.getTag(), 1u);
    EXPECT_EQ(asked.getMessageId(), 0u);
    EXPECT_EQ(asked.getPageIndex(), 0u);
    EXPECT_EQ(asked.getPageSize(), 8u);
    EXPECT_EQ(scripted->lastRequest().timeoutMs, 10000u);
    // A second fetch while the first runs is refused.
    Fetch(52, 0, 0, 0);
    std::vector<Record> expected = {{{52, 8, kNone}}};
    EXPECT_EQ(Results(), expected);

    const char name[21] = "Host";
    const uint32_t pages[3] = {8, 8, 4};
    uint32_t messageId = 700;
    for (uint32_t page = 0; page < 3; ++page)
    {
        EXPECT_EQ(LastPageIndex(), page);
        AnswerPage(pages[page]);
        // The count has arrived and the page's messages are still due.
        EXPECT_EQ(service.GetFetchState(), 3u);
        std::vector<Record> records;
        for (uint32_t i = 0; i < pages[page]; ++i, ++messageId)
        {
            Push(messageId, true, "Host", 1, messageId);
            // The sequence word is the page index plus the place in the page: 0 to 7, then 1 to 8,
            // then 2 to 5. It repeats across pages, so it does not identify a message.
            records.push_back(Fetched(MessageWords(51, messageId, kHost, name, 1, messageId), page + i));
        }
        Move();
        EXPECT_EQ(RecordsOf(events), records) << "page " << page;
        EXPECT_EQ(events.GetEntry(0).size, 56u);
        // A full page may have a successor, so no result comes yet and the next page is asked once
        // its eighth message is in. The four of the last page are fewer than eight, which ends the
        // fetch without a fourth request.
        if (page < 2)
        {
            EXPECT_TRUE(RecordsOf(results).empty());
        }
    }
    // The fourth word is 1 when the last page held messages and 0 when it was empty.
    expected = {{{51, 0, kNone, 1}}};
    EXPECT_EQ(RecordsOf(results), expected);
    EXPECT_EQ(scripted->countOf(kMessaging, kFetch), 3u);
    EXPECT_EQ(service.GetFetchState(), 0u);
    EXPECT_EQ(service.GetPageIndex(), 0u);
    EXPECT_EQ(service.pending.GetFreeCount(), 9u) << "only the listen request is left";
}

// All three pages come before the module moves the records: the twelve that find the event room
// full wait, and the fetch's end goes with the last of them, so the request hears every message.
TEST_F(MessagingServiceTest, PagesFasterThanTheMovesKeepTheirEndBehindTheirMessages)
{
    Fetch(55, 0, 0, 0);
    const uint32_t pages[3] = {8, 8, 4};
    uint32_t messageId = 750;
    for (uint32_t page = 0; page < 3; ++page)
    {
        // The next page is asked as soon as the messages have been taken in, without waiting for
        // the module to move them out.
        ASSERT_EQ(LastPageIndex(), page);
        AnswerPage(pages[page]);
        for (uint32_t i = 0; i < pages[page]; ++i)
            Push(messageId++, true);
    }
    EXPECT_EQ(service.GetFetchState(), 0u);
    std::vector<uint32_t> heard;
    uint32_t endedAfter = 0;
    // Twenty messages leave in moves of 8, 8 and 4, so three moves do and the fourth is slack.
    for (int move = 0; move < 4 && endedAfter == 0; ++move)
    {
        Move();
        for (const Record& r : RecordsOf(events))
        {
            EXPECT_EQ(r.words[0], 55u);
            heard.push_back(r.words[1]);
        }
        const std::vector<Record> ended = RecordsOf(results);
        if (!ended.empty())
        {
            const std::vector<Record> expected = {{{55, 0, kNone, 1}}};
            EXPECT_EQ(ended, expected);
            // Counted after this move's events were added, so a result that overtook waiting
            // messages would show a number below 20.
            endedAfter = uint32_t(heard.size());
        }
    }
    EXPECT_EQ(endedAfter, 20u) << "the end came with the last messages";
    ASSERT_EQ(heard.size(), 20u);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(heard[i], 750 + i);
}

// Sixteen is two full pages, and a full page cannot tell that it is the last. Just the empty third
// answer settles it, and the value is then 0.
TEST_F(MessagingServiceTest, SixteenStoredMessagesAskAThirdPageThatIsEmpty)
{
    Fetch(61, 0, 0, 0);
    FetchMessageRequest asked(Fenra::kDefaultMemoryGroup);
    ASSERT_TRUE(scripted->decodeRequest(0, asked));
    EXPECT_EQ(asked.getFlags().getBits(), 0u);
    for (uint32_t page = 0; page < 2; ++page)
    {
        AnswerPage(8);
        for (uint32_t i = 0; i < 8; ++i)
            Push(800 + page * 8 + i, true);
        Move();
        EXPECT_EQ(RecordsOf(events).size(), 8u);
    }
    EXPECT_EQ(LastPageIndex(), 2u);
    AnswerPage(0);
    const std::vector<Record> expected = {{{61, 0, kNone, 0}}};
    EXPECT_EQ(Results(), expected);
    EXPECT_EQ(service.GetFetchState(), 0u);
}

TEST_F(MessagingServiceTest, MessagesSentAheadOfTheirPagesAnswerCountTowardsThePage)
{
    Fetch(65, 0, 0, 0);
    Push(901, true);
    Push(902, true);
    // Messages alone do not move the flow on: until the answer brings the count, nobody knows how
    // many to expect.
    EXPECT_EQ(service.GetFetchState(), 2u);
    // Both of the counted messages are in already, so the answer itself completes the page and,
    // with 2 below 8, the fetch.
    AnswerPage(2);
    Move();
    const char name[21] = "Host";
    const std::vector<Record> records = {Fetched(MessageWords(65, 901, kHost, name, 1, 0), 0),
                                         Fetched(MessageWords(65, 902, kHost, name, 1, 0), 1)};
    EXPECT_EQ(RecordsOf(events), records);
    const std::vector<Record> expected = {{{65, 0, kNone, 1}}};
    EXPECT_EQ(RecordsOf(results), expected);
    // A fetched message nobody fetches is dropped.
    Push(903, true);
    Move();
    EXPECT_TRUE(RecordsOf(events).empty());
}

TEST_F(MessagingServiceTest, AFetchErrorEndsWithOneAndStartsOverAtPageZero)
{
    Fetch(71, 0, 0, 0);
    // A full page followed by its eight messages makes the service ask for page 1, and that
    // request is the one that fails.
    AnswerPage(8);
    for (uint32_t i = 0; i < 8; ++i)
        Push(1000 + i, true);
    EXPECT_EQ(service.GetPageIndex(), 1u);
    ASSERT_TRUE(scripted->replyError(scripted->lastJobOf(kMessaging, kFetch), 0x0001000Fu, nullptr));
    Pass();
    // Unlike a send or a purge, a failed fetch keeps the server's code to itself: the third word
    // stays -1.
    const std::vector<Record> expected = {{{71, 1, kNone}}};
    EXPECT_EQ(Results(), expected);
    EXPECT_EQ(service.GetFetchState(), 0u);
    EXPECT_EQ(service.GetPageIndex(), 0u);
    Fetch(72, 0, 0, 0);
    // A page index left over from the failed fetch would make this one skip the first eight
    // messages.
    EXPECT_EQ(LastPageIndex(), 0u);
}

TEST_F(MessagingServiceTest, APurgeCarriesItsMatchBitsAndEndsWithTheAnswersError)
{
    struct Case
    {
        uint32_t match;
        uint32_t error;
        uint32_t wantFlags;
        int64_t wantSource;
        uint32_t wantMessageId;
        uint32_t wantTag;
    };
    // Bit 1 matches the message id, 2 the sender and 4 the tag. Each purge passes in all three
    // values, and those whose bit is clear must go out as 0: match 6 is 4 + 2, so host and tag 9
    // are sent and message id 33 is not.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},
        {1, 0, 1, 0, 33, 0},
        {4, 0x0005000Fu, 4, 0, 0, 9},
        {7, 0, 7, int64_t(kHost), 33, 9},
        {6, 0, 6, int64_t(kHost), 0, 9},
    };
    uint32_t id = 80;
    for (const Case& c : cases)
    {
        PurgeBox(++id, c.match, 33, kHost, 9);
        // With the sender bit set the host is looked up first; this turn finishes that, so all
        // cases arrive at the purging state.
        Pass();
        ASSERT_EQ(service.GetPurgeState(), 2u) << c.match;
        PurgeMessageRequest asked(Fenra::kDefaultMemoryGroup);
        ASSERT_TRUE(scripted->decodeRequest(scripted->requests().size() - 1, asked));
        EXPECT_EQ(asked.getFlags().getBits(), c.wantFlags) << c.match;
        EXPECT_EQ(asked.getSource().id, c.wantSource) << c.match;
        EXPECT_EQ(asked.getMessageId(), c.wantMessageId) << c.match;
        EXPECT_EQ(asked.getTag(), c.wantTag) << c.match;
        // A second purge while this one runs is refused.
        PurgeBox(200, 0, 0, 0, 0);
        const std::vector<Record> busy = {{{200, 8, kNone}}};
        EXPECT_EQ(Results(), busy);
        if (c.error == 0)
        {
            PurgeMessageResponse answer(Fenra::kDefaultMemoryGroup);
            // The number of purged messages does not reach the result.
            answer.setCount(3);
            ASSERT_TRUE(scripted->reply(scripted->lastJobOf(kMessaging, kPurge), &answer));
        }
        else
            ASSERT_TRUE(scripted->replyError(scripted->lastJobOf(kMessaging, kPurge), c.error, nullptr));
        Pass();
        // The third word is the answer's error as it stands, so a purge that succeeds ends with 0
        // there and not with -1 as a send does.
        const std::vector<Record> expected = {{{id, c.error != 0 ? 1u : 0u, c.error}}};
        EXPECT_EQ(Results(), expected) << c.match;
        EXPECT_EQ(service.GetPurgeState(), 0u);
    }
}

TEST_F(MessagingServiceTest, APurgeBySenderNobodyKnowsEndsWithOne)
{
    // Match 6 includes the sender bit, so the purge cannot go out before the user is found. The
    // failed lookup ends it with code 1, and no purge with a blank sender is sent.
    PurgeBox(91, 6, 0, 0x123456789ull, 0);
    EXPECT_EQ(service.GetPurgeState(), 1u);
    for (int i = 0; i < 3 && service.GetPurgeState() != 0; ++i)
        Pass(10);
    const std::vector<Record> expected = {{{91, 1, kNone}}};
    EXPECT_EQ(Results(), expected);
    EXPECT_EQ(scripted->countOf(kMessaging, kPurge), 0u);
}
