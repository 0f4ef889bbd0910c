/*
 * Checks the messaging types and their component from the wire layout up to a hub with two users.
 * Inbox is the common receiver: its methods are bound as handler and callbacks, and turn what they
 * hear into strings that the tests compare whole. The component tests mostly run against
 * FakeService, which records requests, plays back answers and pushes notifications. Counting
 * allocators are declared before whatever allocates from them, so that they outlive it and can
 * show that nothing stays allocated.
 */
#include "online/components/messaging/messaging_component.h"

#include "online/client/core/fake_service.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/tdf/tdf_member_list_test_support.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The message box classes against the service's member tables, the component's names, its
// requests through the scripted service and the delivery of pushed messages.
namespace Fenra::Testing
{
namespace
{
// Builds a default T and walks it with a MemberList, which writes its members as one line of text,
// so the values in that line are the defaults. The class name and the registration state come back
// through the two references. registered ends up false only if the class is unregistered and its
// id is also 0.
template <class T> std::string MessagingMembersOf(std::string& fullName, bool& registered)
{
    T message(kDefaultMemoryGroup);
    fullName = message.getFullClassName();
    registered = message.isRegisteredTdf() || message.getTdfId() != 0;
    MemberList list;
    message.visit(list, message, message);
    return list.text;
}

// Records what handlers and callbacks receive. It copies everything into strings and numbers,
// because a delivered message is deleted as soon as the handler returns. The functors hold its
// address, so it must stay alive while a component can still call it.
struct Inbox
{
    // Optional: when null, message skips the count and liveDuringCall stays as it was.
    CountingAllocator* allocator = nullptr;
    std::vector<std::string> heard;
    std::vector<MemoryGroup> groups;
    // Overwritten by each message, so a test has to read it right after the delivery it cares
    // about.
    uint32_t liveDuringCall = 0;

    void message(Messaging::ServerMessage* message)
    {
        groups.push_back(message->getMemoryGroup());
        if (allocator != nullptr)
            liveDuringCall = allocator->liveCount();
        const Messaging::ClientMessage& payload = message->getPayload();
        // Attribute 7 is the one shown at the end of the line. A message without it prints "-",
        // which keeps a missing attribute apart from an empty one.
        const TdfString* text = payload.getAttributes().find(7);
        heard.push_back(
            std::to_string(message->getMessageId()) + " " + message->getSourceName().c_str() + " " +
            std::to_string(message->getSource().id) + " " + std::to_string(message->getFlags().getBits()) +
            " " + std::to_string(payload.getTarget().id) + "/" +
            std::to_string(payload.getTarget().type.componentId) + "/" +
            std::to_string(payload.getTarget().type.typeId) + " tag " + std::to_string(payload.getTag()) +
            " " + std::to_string(message->getTimestamp()) + " " + (text != nullptr ? text->c_str() : "-"));
    }

    // One line per answer, in the order of arrival: kind, value from the response, error, job id.
    std::vector<std::string> answers;
    void sent(Messaging::SendMessageResponse* response, uint32_t error, uint32_t jobId)
    {
        answers.push_back("sent " + std::to_string(response != nullptr ? response->getMessageId() : 0) + " " +
                          std::to_string(error) + " " + std::to_string(jobId));
    }
    void fetched(Messaging::FetchMessageResponse* response, uint32_t error, uint32_t jobId)
    {
        // 99 stands for a null response, so that an error without a body can't be mistaken for a
        // count of 0. The purge and touch callbacks do the same.
        answers.push_back("fetched " + std::to_string(response != nullptr ? response->getCount() : 99) + " " +
                          std::to_string(error) + " " + std::to_string(jobId));
    }
    void purged(Messaging::PurgeMessageResponse* response, uint32_t error, uint32_t jobId)
    {
        answers.push_back("purged " + std::to_string(response != nullptr ? response->getCount() : 99) + " " +
                          std::to_string(error) + " " + std::to_string(jobId));
    }
    void touched(Messaging::TouchMessageResponse* response, uint32_t error, uint32_t jobId)
    {
        answers.push_back("touched " + std::to_string(response != nullptr ? response->getCount() : 99) + " " +
                          std::to_string(error) + " " + std::to_string(jobId));
    }
};

class MessagingMessages : public ::testing::Test
{
protected:
    CountingAllocator allocator;
    // Declared after the allocator because it takes the allocator's address. Members are destroyed
    // in reverse order, so the groups go first.
    ScopedMemoryGroups groups{&allocator};
};
} // namespace

// Compares each class's member walk with a fixed line of tags, types and defaults. Adding,
// removing, retagging or reordering a member changes the line and fails the row for that class.
// The tags in each row ascend, as in ClientMessage from 0x874D3200 to 0xD39C2500.
TEST_F(MessagingMessages, EveryClassHasTheServicesMembersInTagOrderAndNoTdfId)
{
    using namespace Messaging;
    struct Case
    {
        // Serves both as the failure label and as the last part of the expected full class name.
        const char* name;
        std::string (*members)(std::string&, bool&);
        const char* expected;
    };
    // Shared by the fetch, purge and touch responses, which each have this single member.
    constexpr const char* kCount = "0xB63BB400 uint32 0";
    const Case cases[] = {
        {"ClientMessage", &MessagingMembersOf<ClientMessage>,
         "0x874D3200 map|0x9AC86700 bitfield|0xCF487400 uint32 0|0xD219C000 uint32 0|0xD21CA700 objectid|"
         "0xD39C2500 uint32 0"},
        {"ServerMessage", &MessagingMembersOf<ServerMessage>,
         "0x9AC86700 bitfield|0xB67A6400 uint32 0|0xBA1B6500 string 257|0xC39B2400 struct|0xCF28E500 "
         "objectid|"
         "0xD29B6500 uint32 0"},
        {"FetchMessageRequest", &MessagingMembersOf<FetchMessageRequest>,
         "0x9AC86700 bitfield|0xB67A6400 uint32 0|0xC2993800 uint32 0|0xC33A7A00 uint32 0|0xCEDCEB00 uint32 "
         "0|"
         "0xCEFCB400 enum 0|0xCF28E500 objectid|0xCF487400 uint32 0|0xD21CA700 objectid|0xD39C2500 uint32 0|"
         "0xD39C2C00 list"},
        {"PurgeMessageRequest", &MessagingMembersOf<PurgeMessageRequest>,
         "0x9AC86700 bitfield|0xB67A6400 uint32 0|0xCEDCEB00 uint32 0|0xCF28E500 objectid|0xCF487400 uint32 "
         "0|"
         "0xD39C2500 uint32 0"},
        {"TouchMessageRequest", &MessagingMembersOf<TouchMessageRequest>,
         "0x9AC86700 bitfield|0xB67A6400 uint32 0|0xCEDCEB00 uint32 0|0xCF28E500 objectid|0xCF487400 uint32 "
         "0|"
         "0xD21CA700 objectid|0xD2DCEB00 uint32 0|0xD33D2100 uint32 0|0xD39C2500 uint32 0"},
        {"SendMessageResponse", &MessagingMembersOf<SendMessageResponse>,
         "0xB67A6400 uint32 0|0xB6993300 list"},
        {"FetchMessageResponse", &MessagingMembersOf<FetchMessageResponse>, kCount},
        {"PurgeMessageResponse", &MessagingMembersOf<PurgeMessageResponse>, kCount},
        {"TouchMessageResponse", &MessagingMembersOf<TouchMessageResponse>, kCount},
        {"GetMessagesResponse", &MessagingMembersOf<GetMessagesResponse>, "0xB73B3400 list"},
        {"DynamicConfig", &MessagingMembersOf<DynamicConfig>, "0x86D87800 uint32 0"},
    };
    for (const Case& c : cases)
    {
        std::string fullName;
        // Starts as true so that the check below passes only if the helper really wrote false.
        bool registered = true;
        EXPECT_EQ(c.members(fullName, registered), c.expected) << c.name;
        EXPECT_EQ(fullName, std::string("Fenra::Messaging::") + c.name);
        EXPECT_FALSE(registered) << c.name;
    }
    EXPECT_EQ(tdfEnumMapOf(ORDER_DEFAULT).getCount(), 3u);
}

// Encodes a filled message, decodes it into a fresh one and compares the result through Inbox,
// called here directly without a component. The numbers are picked to expose lost bits and
// mixed-up fields.
TEST_F(MessagingMessages, ADeliveredMessageReadsBackWholeWithItsPayload)
{
    Messaging::ServerMessage sent(kDefaultMemoryGroup);
    sent.getFlags().setBits(1);
    sent.setMessageId(4011);
    sent.setSourceName("Razorback");
    // The id needs more than 32 bits: 0x100000007 must print as 4294967303, whereas a cut to 32
    // bits would print 7. The type's 0x7802 prints as 30722.
    sent.getSource() = FenraObjectId{int64_t(0x100000007), {0x7802, 1}};
    sent.setTimestamp(1767100000u);
    Messaging::ClientMessage& payload = sent.getPayload();
    // Differs from the outer message's flags of 1, so swapping the two sets would show. Inbox
    // prints only the outer flags, and the payload's are checked separately below.
    payload.getFlags().setBits(5);
    payload.getTarget() = FenraObjectId{int64_t(88), {0x7802, 1}};
    payload.setTag(1);
    payload.getAttributes().insert(7)->set("see you at the docks");
    // The key 0x10000 is one past the 16-bit range, so a key narrowed to 16 bits would become 0
    // and the lookup of 0x10000 would fail.
    payload.getAttributes().insert(0x10000)->set("raw");

    Messaging::ServerMessage decoded(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(sent), decoded), 0u);
    Inbox inbox;
    inbox.message(&decoded);
    EXPECT_EQ(inbox.heard,
              (std::vector<std::string>{
                  "4011 Razorback 4294967303 1 88/30722/1 tag 1 1767100000 see you at the docks"}));
    EXPECT_EQ(decoded.getPayload().getFlags().getBits(), 5u);
    ASSERT_NE(decoded.getPayload().getAttributes().find(0x10000), nullptr);
    EXPECT_STREQ(decoded.getPayload().getAttributes().find(0x10000)->c_str(), "raw");
}

TEST(MessagingComponentNames, CommandsNotificationsAndErrors)
{
    // No manager is needed, since the name lookups read only the constant tables.
    MessagingComponent messaging(nullptr);
    EXPECT_STREQ(messaging.getComponentName(), "MessagingComponent");
    EXPECT_EQ(messaging.getComponentId(), 15u);
    const struct
    {
        uint16_t id;
        const char* name;
    } commands[] = {{1, "sendMessage"},
                    {2, "fetchMessages"},
                    {3, "purgeMessages"},
                    {4, "touchMessages"},
                    {5, "getMessages"},
                    {0, ""},
                    {6, ""},
                    {15, ""}};
    for (const auto& c : commands)
        EXPECT_STREQ(messaging.getCommandName(c.id), c.name) << c.id;
    const struct
    {
        uint16_t id;
        const char* name;
    } notifications[] = {{1, "NotifyMessage"}, {0, ""}, {2, ""}};
    for (const auto& n : notifications)
        EXPECT_STREQ(messaging.getNotificationName(n.id), n.name) << n.id;
    // The last three rows have no name. 0x1000a has a known high half but ends in 10 instead of
    // 15, which shows that the whole code must match; 0xA000f is one number past the last entry.
    const struct
    {
        uint32_t error;
        const char* name;
    } errors[] = {
        {0x1000fu, "MESSAGING_ERR_UNKNOWN"},
        {0x2000fu, "MESSAGING_ERR_MAX_ATTR_EXCEEDED"},
        {0x3000fu, "MESSAGING_ERR_DATABASE"},
        {0x4000fu, "MESSAGING_ERR_TARGET_NOT_FOUND"},
        {0x5000fu, "MESSAGING_ERR_TARGET_TYPE_INVALID"},
        {0x6000fu, "MESSAGING_ERR_TARGET_INBOX_FULL"},
        {0x7000fu, "MESSAGING_ERR_MATCH_NOT_FOUND"},
        {0x8000fu, "MESSAGING_ERR_FEATURE_DISABLED"},
        {0x9000fu, "MESSAGING_ERR_INVALID_PARAM"},
        {0x1000au, ""},
        {0xA000fu, ""},
        {0u, ""},
    };
    for (const auto& e : errors)
        EXPECT_STREQ(messaging.getErrorName(int32_t(e.error)), e.name) << std::hex << e.error;
}

// Follows the temporary message through the allocator's live count and then sends ids and payloads
// at the edges. Of the five notifications sent once the handler is set, three are heard: the plain
// one, the one with high id bits and the empty one.
TEST(MessagingComponentNotifications, AMessageIsDecodedIntoTemporaryMemoryAndGoneAfterTheHandler)
{
    CountingAllocator allocator;
    ScopedMemoryGroups groups(&allocator);
    FakeService service;
    MessagingComponent::addToManager(service);
    // The downcast holds because addToManager has just registered this class's factory under id
    // 15.
    auto* messaging = static_cast<MessagingComponent*>(service.getComponent(15));
    ASSERT_NE(messaging, nullptr);
    EXPECT_TRUE(messaging->getNotificationHandler().isEmpty()) << "made without a handler";
    // Without a handler the message is read and dropped.
    Messaging::ServerMessage message(kDefaultMemoryGroup);
    message.setMessageId(12);
    message.setSourceName("Vex");
    message.getPayload().setTag(3);
    service.notify(15, 1, message);

    Inbox inbox;
    inbox.allocator = &allocator;
    messaging->setNotificationHandler(Messaging::MessageHandler::bind<&Inbox::message>(&inbox));
    // Taken after the component and the test's own message exist, so any rise seen inside the
    // handler comes from the delivery. The count must be back at this value afterwards.
    const uint32_t before = allocator.liveCount();
    service.notify(15, 1, message);
    EXPECT_GT(inbox.liveDuringCall, before);
    EXPECT_EQ(allocator.liveCount(), before);
    // The id's high bits do not matter; another notification is not read.
    service.notify(15, 0x00030001u, message);
    service.notify(15, 2, message);
    // An empty payload gives a message at its defaults.
    service.onNotification(15, 1, nullptr, 0);
    // A payload that does not decode reaches nobody.
    const uint8_t cut[] = {0xB6, 0x7A, 0x64, 0x00};
    service.onNotification(15, 1, cut, sizeof cut);
    EXPECT_EQ(inbox.heard,
              (std::vector<std::string>{"12 Vex 0 0 0/0/0 tag 3 0 -", "12 Vex 0 0 0/0/0 tag 3 0 -",
                                        "0  0 0 0/0/0 tag 0 0 -"}));
    EXPECT_EQ(inbox.groups, (std::vector<MemoryGroup>(3, kTemporaryMemoryGroup)));
}

namespace
{
// The hook is a plain function, so its lines are gathered in a global, which the test has to clear
// before it installs the hook.
std::vector<std::string> g_messagingTrace;
void KeepMessagingTrace(const char* text, void*)
{
    // rfind with position 0 can match only at the start, so this keeps lines that begin with the
    // prefix and ignores other traffic.
    if (std::string(text).rfind("notification ", 0) == 0)
        g_messagingTrace.push_back(text);
}
} // namespace

// A delivered message is traced as an unanswered notification of the component, with no error;
// another notification and a payload that does not decode leave no trace.
TEST(MessagingComponentNotifications, ADeliveredMessageIsTracedAsync)
{
    CountingAllocator allocator;
    ScopedMemoryGroups groups(&allocator);
    FakeService service;
    MessagingComponent::addToManager(service);
    g_messagingTrace.clear();
    setRpcTraceHook(&KeepMessagingTrace, nullptr);
    Messaging::ServerMessage message(kDefaultMemoryGroup);
    message.setMessageId(12);
    // Sent first together with the cut payload, so a trace from either would stand ahead of the
    // expected line. No handler is set, which shows that tracing doesn't depend on one.
    service.notify(15, 2, message);
    const uint8_t cut[] = {0xB6, 0x7A, 0x64, 0x00};
    service.onNotification(15, 1, cut, sizeof cut);
    service.notify(15, 1, message);
    // Removed before the comparison so that later tests don't write into the trace.
    setRpcTraceHook(nullptr, nullptr);
    EXPECT_EQ(g_messagingTrace,
              (std::vector<std::string>{"notification async MessagingComponent(15).NotifyMessage(1) id=0\n"}));
}

// Sends all four requests, checks what the service recorded, then ends each in its own way: two
// replies, one error and one timeout. Every callback must report the job id that its own call
// returned.
TEST(MessagingComponentRequests, EachStubSendsItsCommandAndTheAnswerReachesItsCallback)
{
    CountingAllocator allocator;
    ScopedMemoryGroups groups(&allocator);
    // Lives outside the inner block, so it outlasts the service and the jobs whose callbacks point
    // to it. The block's end destroys the service and the messages before the final live count.
    Inbox inbox;
    {
        FakeService service;
        MessagingComponent::addToManager(service);
        auto* messaging = static_cast<MessagingComponent*>(service.getComponent(15));
        ASSERT_NE(messaging, nullptr);
        uint32_t jobs[4] = {};
        Messaging::ClientMessage send(kDefaultMemoryGroup);
        send.getTarget() = FenraObjectId{int64_t(501), {0x7802, 1}};
        send.setTag(1);
        EXPECT_EQ(messaging->sendMessage(&jobs[0], &send,
                                         Messaging::SendMessageJob::Callback::bind<&Inbox::sent>(&inbox), 0,
                                         10000),
                  &jobs[0]);
        Messaging::FetchMessageRequest fetch(kDefaultMemoryGroup);
        fetch.setPageSize(8);
        fetch.setPageIndex(2);
        messaging->fetchMessages(
            &jobs[1], &fetch, Messaging::FetchMessagesJob::Callback::bind<&Inbox::fetched>(&inbox), 0, 10000);
        Messaging::PurgeMessageRequest purge(kDefaultMemoryGroup);
        purge.getFlags().setBits(Messaging::kMatchMessageId);
        purge.setMessageId(77);
        messaging->purgeMessages(
            &jobs[2], &purge, Messaging::PurgeMessagesJob::Callback::bind<&Inbox::purged>(&inbox), 0, 10000);
        Messaging::TouchMessageRequest touch(kDefaultMemoryGroup);
        // Gets the shorter timeout of 5000, because this is the request left unanswered.
        messaging->touchMessages(
            &jobs[3], &touch, Messaging::TouchMessagesJob::Callback::bind<&Inbox::touched>(&inbox), 0, 5000);
        ASSERT_EQ(service.requests().size(), 4u);
        const uint16_t commands[] = {1, 2, 3, 4};
        const uint32_t timeouts[] = {10000, 10000, 10000, 5000};
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(service.requests()[i].componentId, 15u) << i;
            EXPECT_EQ(service.requests()[i].commandId, commands[i]) << i;
            EXPECT_EQ(service.requests()[i].timeoutMs, timeouts[i]) << i;
            EXPECT_NE(jobs[i], 0u) << i;
            EXPECT_EQ(service.requests()[i].jobId, jobs[i]) << i;
        }
        Messaging::ClientMessage sentCopy(kDefaultMemoryGroup);
        ASSERT_TRUE(service.decodeRequest(0, sentCopy));
        EXPECT_EQ(sentCopy.getTarget().id, 501);
        EXPECT_EQ(sentCopy.getTarget().type.componentId, 0x7802u);
        Messaging::FetchMessageRequest fetchCopy(kDefaultMemoryGroup);
        ASSERT_TRUE(service.decodeRequest(1, fetchCopy));
        EXPECT_EQ(fetchCopy.getPageSize(), 8u);
        EXPECT_EQ(fetchCopy.getPageIndex(), 2u);
        Messaging::PurgeMessageRequest purgeCopy(kDefaultMemoryGroup);
        ASSERT_TRUE(service.decodeRequest(2, purgeCopy));
        EXPECT_EQ(purgeCopy.getMessageId(), 77u);
        EXPECT_EQ(purgeCopy.getFlags().getBits(), 1u);

        Messaging::SendMessageResponse sentAnswer(kDefaultMemoryGroup);
        sentAnswer.setMessageId(9001);
        ASSERT_TRUE(service.reply(jobs[0], &sentAnswer));
        Messaging::FetchMessageResponse fetchAnswer(kDefaultMemoryGroup);
        fetchAnswer.setCount(3);
        ASSERT_TRUE(service.reply(jobs[1], &fetchAnswer));
        ASSERT_TRUE(service.replyError(jobs[2], Messaging::MESSAGING_ERR_MATCH_NOT_FOUND, nullptr));
        // One millisecond past the touch request's timeout. The other three jobs are already
        // answered, so only this one can expire.
        service.idle(5001);
        // 458767 is 0x0007000F, the match-not-found code passed to replyError. 2147745792 is
        // 0x80040000, the error the expired job reports. Both come with a null response, hence the
        // 99.
        EXPECT_EQ(inbox.answers,
                  (std::vector<std::string>{"sent 9001 0 " + std::to_string(jobs[0]),
                                            "fetched 3 0 " + std::to_string(jobs[1]),
                                            "purged 99 458767 " + std::to_string(jobs[2]),
                                            "touched 99 2147745792 " + std::to_string(jobs[3])}));
    }
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST(MessagingComponentSetUp, EveryLocalUserGetsOneProxyFromTheDefaultGroup)
{
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    ASSERT_TRUE(netConn.started());
    FenraHub::InitParameters parameters = TestHubParameters();
    // Two users are the fewest that can show that each manager gets a component of its own.
    parameters.userCount = 2;
    FenraHub* hub = nullptr;
    ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
    MessagingComponent::createComponent(hub);
    Component* first[2] = {};
    for (uint32_t user = 0; user < 2; ++user)
    {
        first[user] = hub->getComponentManager(user)->getComponent(15);
        ASSERT_NE(first[user], nullptr) << user;
        EXPECT_STREQ(first[user]->getComponentName(), "MessagingComponent");
        EXPECT_EQ(first[user]->getComponentManager(), hub->getComponentManager(user));
    }
    EXPECT_NE(first[0], first[1]);
    // A second call must leave the existing components in place: the loop below compares pointers,
    // so a replacement would fail even if it looked the same.
    MessagingComponent::createComponent(hub);
    for (uint32_t user = 0; user < 2; ++user)
        EXPECT_EQ(hub->getComponentManager(user)->getComponent(15), first[user]) << user;
    // The hub has to go before the count is read, since until then it and its components still
    // hold memory from this allocator.
    FenraHub::destroy(hub);
    EXPECT_EQ(allocator.liveCount(), 0u);
}
} // namespace Fenra::Testing
