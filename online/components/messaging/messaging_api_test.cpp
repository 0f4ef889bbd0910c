/*
 * Drives the messaging layer on a real hub with a counting allocator, so each fixture test also
 * checks that everything allocated was freed. Pushed messages are encoded to bytes and fed to the
 * hub's component manager, and listeners write what they hear as lines of text into one shared
 * vector, which makes the order across listeners part of the expectation. The filtered sends use a
 * second fixture that swaps the hub's proxy for one of a scripted service, so requests can be
 * decoded and answered by hand. Tests that destroy the hub themselves set the pointer to null,
 * which tells the tear-down to leave it alone.
 */
#include "online/components/messaging/messaging_api.h"

#include "online/client/core/fake_service.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/components/profanity/profanity_filter_api.h"
#include "online/client/messages/user_session_messages.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/client/usermanager/user_manager.h"
#include "online/components/association/association_list_api.h"
#include "online/components/association/association_lists_component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The messaging layer on a real hub: its creation, the listener lists and the fan-out of pushed
// messages by the target's object type.
namespace Fenra::Testing
{
namespace
{
// A listener that writes into a vector it does not own. Its address is part of the listener's
// identity, so an Ear has to stay where it is while it is registered.
struct Ear
{
    std::vector<std::string>* heard = nullptr;
    const char* name = "";
    // Set to make the call add another listener while the list is walked.
    MessagingAPI* addWhileCalled = nullptr;
    Ear* added = nullptr;

    // Writes for example "a user 7 Brakeman", or "null" in place of the name when the hub has no
    // record of the target.
    void user(Messaging::ServerMessage* message, User* who)
    {
        heard->push_back(std::string(name) + " user " + std::to_string(message->getMessageId()) + " " +
                         (who != nullptr ? who->getName() : "null"));
        // This runs on every call, but from the second one on the add is refused as a duplicate,
        // so the other listener is held once.
        if (addWhileCalled != nullptr)
            addWhileCalled->addUserMessageListener(
                MessagingAPI::UserMessageListener::bind<&Ear::user>(added));
    }
    void global(Messaging::ServerMessage* message)
    {
        heard->push_back(std::string(name) + " global " + std::to_string(message->getMessageId()));
    }
};

// A plain function has no object to carry the vector, so it finds it here. Must be set before a
// message reaches PlainGlobal.
std::vector<std::string>* g_plainHeard = nullptr;
void PlainGlobal(Messaging::ServerMessage* message)
{
    g_plainHeard->push_back("plain global " + std::to_string(message->getMessageId()));
}

// The allocator is declared first and so destroyed last, after the groups and the hub that draw on
// it.
class MessagingApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        ASSERT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, nullptr, nullptr), 0u);
        // The null allocator puts group 8 on group 0's, so the layer's own memory is counted too.
        MessagingAPI::createAPI(hub, nullptr);
        api = MessagingAPI::getAPI(hub);
        ASSERT_NE(api, nullptr);
    }
    void TearDown() override
    {
        if (hub != nullptr)
            FenraHub::destroy(hub);
        // Checked also when the test destroyed the hub itself, so a leak in either way of ending
        // fails here.
        EXPECT_EQ(allocator.liveCount(), 0u);
    }

    // Goes through encoding and the manager's notification entry instead of calling the API, so
    // decoding and the installed handler are covered as well. Source and flags are left at their
    // defaults.
    void push(uint32_t messageId, FenraObjectId target)
    {
        Messaging::ServerMessage message(kDefaultMemoryGroup);
        message.setMessageId(messageId);
        message.getPayload().getTarget() = target;
        const std::vector<uint8_t> bytes = EncodeHeat2(message);
        hub->getComponentManager(0)->onNotification(15, 1, bytes.data(), uint32_t(bytes.size()));
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    FenraHub* hub = nullptr;
    MessagingAPI* api = nullptr;
    std::vector<std::string> heard;
};
} // namespace

TEST_F(MessagingApiTest, CreationIsOnceAndInstallsTheHandlerOnTheLocalUsersProxy)
{
    EXPECT_EQ(hub->getApi(6), api);
    auto* proxy = static_cast<MessagingComponent*>(hub->getComponentManager(0)->getComponent(15));
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(api->getComponent(), proxy);
    EXPECT_FALSE(proxy->getNotificationHandler().isEmpty());
    EXPECT_EQ(getMemoryGroupAllocator(8), getMemoryGroupAllocator(0)) << "group 8 on group 0's allocator";
    // The second call must neither replace the registered API nor make another; the call with a
    // null hub further down only has to return.
    MessagingAPI::createAPI(hub, nullptr);
    EXPECT_EQ(MessagingAPI::getAPI(hub), api);
    MessagingAPI::createAPI(nullptr, nullptr);
}

// Group 8 goes on the allocator the caller gives, else on group 0's (and not on another group's),
// and the layer itself is allocated there.
TEST(MessagingApiSetUp, GroupEightIsBoundToTheGivenAllocatorElseToGroupZeros)
{
    // One round with an allocator for the layer and one without, each on a fresh hub with fresh
    // groups.
    for (const bool withGiven : {true, false})
    {
        CountingAllocator allocator, other, given;
        EmptyMemoryGroups groups;
        ScopedNetConn netConn;
        ASSERT_TRUE(netConn.started());
        // Group 1 on an allocator of its own before the hub fills the empty groups with its own.
        FenraHub::setAllocator(1, &other);
        FenraHub* hub = nullptr;
        ASSERT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, nullptr, nullptr), 0u);
        // The hub's set-up has filled group 8 by now. Emptying it makes sure that the binding seen
        // below comes from createAPI.
        FenraHub::setAllocator(8, nullptr);
        MessagingAPI::createAPI(hub, withGiven ? &given : nullptr);
        ASSERT_NE(MessagingAPI::getAPI(hub), nullptr);
        EXPECT_EQ(getMemoryGroupAllocator(8), withGiven ? static_cast<IAllocator*>(&given) : &allocator);
        // One live block is the API object itself; its empty lists have taken nothing yet.
        EXPECT_EQ(given.liveCount(), withGiven ? 1u : 0u) << "the layer lives in group 8";
        FenraHub::destroy(hub);
        // Counted after the hub is gone, over all three allocators, so a block left in any of them
        // shows.
        EXPECT_EQ(allocator.liveCount() + other.liveCount() + given.liveCount(), 0u);
    }
}

TEST_F(MessagingApiTest, WithoutTheLocalUsersProxyNothingIsSentAndTheIdIsZero)
{
    // A hub whose users never got the component.
    FenraHub* bare = nullptr;
    ASSERT_EQ(FenraHub::initialize(&bare, TestHubParameters(), &allocator, nullptr, nullptr), 0u);
    {
        // Built on the stack and not registered, in a scope of its own: its destructor uses the
        // hub's scheduler, so it has to run before the hub is destroyed.
        MessagingAPI layer(bare);
        EXPECT_EQ(layer.getComponent(), nullptr);
        // Starting at 7 shows that each call really writes the 0 and does not just leave the
        // variable alone.
        uint32_t jobs[4] = {7, 7, 7, 7};
        Messaging::ClientMessage send(kDefaultMemoryGroup);
        Messaging::FetchMessageRequest fetch(kDefaultMemoryGroup);
        Messaging::PurgeMessageRequest purge(kDefaultMemoryGroup);
        Messaging::TouchMessageRequest touch(kDefaultMemoryGroup);
        EXPECT_EQ(layer.sendMessage(&jobs[0], &send, {}), &jobs[0]);
        EXPECT_EQ(layer.fetchMessages(&jobs[1], &fetch, {}), &jobs[1]);
        EXPECT_EQ(layer.purgeMessages(&jobs[2], &purge, {}), &jobs[2]);
        EXPECT_EQ(layer.touchMessages(&jobs[3], &touch, {}), &jobs[3]);
        EXPECT_EQ(std::vector<uint32_t>(jobs, jobs + 4), std::vector<uint32_t>(4, 0u));
        // A null id pointer is allowed and comes back as null.
        EXPECT_EQ(layer.sendMessage(nullptr, &send, {}), nullptr);
    }
    FenraHub::destroy(bare);
}

TEST_F(MessagingApiTest, ListenersAreHeldOnceAndRemovedInPlace)
{
    Ear a{&heard, "a"}, b{&heard, "b"}, c{&heard, "c"};
    using L = MessagingAPI::UserMessageListener;
    // Removing before any add takes the path where the map has no entry for the type, unlike the
    // second removal of b below, where the list exists but lacks the listener.
    EXPECT_FALSE(api->removeUserMessageListener(L::bind<&Ear::user>(&a))) << "no list yet";
    EXPECT_TRUE(api->addUserMessageListener(L::bind<&Ear::user>(&a)));
    EXPECT_TRUE(api->addUserMessageListener(L::bind<&Ear::user>(&b)));
    EXPECT_TRUE(api->addUserMessageListener(L::bind<&Ear::user>(&c)));
    EXPECT_FALSE(api->addUserMessageListener(L::bind<&Ear::user>(&b))) << "the same call on the same object";
    EXPECT_TRUE(api->addGlobalListener(MessagingAPI::GlobalListener::bind<&Ear::global>(&a)));
    EXPECT_FALSE(api->addGlobalListener(MessagingAPI::GlobalListener::bind<&Ear::global>(&a)));
    g_plainHeard = &heard;
    // Equality has to work for a plain function too, where there is no object to compare.
    EXPECT_TRUE(api->addGlobalListener(MessagingAPI::GlobalListener(&PlainGlobal)));
    EXPECT_FALSE(api->addGlobalListener(MessagingAPI::GlobalListener(&PlainGlobal)));

    // Takes out the middle one of three, so the expectation can show that a and c keep their
    // order.
    EXPECT_TRUE(api->removeUserMessageListener(L::bind<&Ear::user>(&b)));
    EXPECT_FALSE(api->removeUserMessageListener(L::bind<&Ear::user>(&b))) << "gone the second time";
    push(41, FenraObjectId{int64_t(777), {0x7802, 1}});
    // A message to a game object reaches only the global listeners.
    push(42, FenraObjectId{int64_t(777), {4, 1}});
    // Message 41 reaches the user listeners first, then the globals in the order they were added.
    // Message 42 has a type without a list and so yields only the two global lines.
    EXPECT_EQ(heard, (std::vector<std::string>{"a user 41 null", "c user 41 null", "a global 41",
                                               "plain global 41", "a global 42", "plain global 42"}));
    // The vector belongs to the fixture and ends with this test, so the pointer must not outlive
    // it.
    g_plainHeard = nullptr;
}

TEST_F(MessagingApiTest, AUserListenerHearsTheHubsRecordOfTheTarget)
{
    // Only the user 0x200000005 gets a record, so message 7 is heard with a name and message 8,
    // for 0x200000006, with null.
    UserData data(kDefaultMemoryGroup);
    data.getUserInfo().setFenraId(int64_t(0x200000005));
    data.getUserInfo().setName("Brakeman");
    ASSERT_NE(hub->getUserManager()->applyUserData(data), nullptr);
    Ear a{&heard, "a"}, late{&heard, "late"};
    // While a hears message 7 it adds late to the very list being walked. The walk goes over a
    // copy, so late has no line for 7 and comes after a for 8.
    a.addWhileCalled = api;
    a.added = &late;
    ASSERT_TRUE(api->addUserMessageListener(MessagingAPI::UserMessageListener::bind<&Ear::user>(&a)));
    push(7, FenraObjectId{int64_t(0x200000005), {0x7802, 1}});
    push(8, FenraObjectId{int64_t(0x200000006), {0x7802, 1}});
    // The listener added during the first call hears from the next message on.
    EXPECT_EQ(heard, (std::vector<std::string>{"a user 7 Brakeman", "a user 8 null", "late user 8 null"}));
}

namespace
{
struct ListsDone
{
    // Starts at a value other than 0, so a callback that never came is not taken for success.
    uint32_t error = 0xFFFFFFFFu;
    void done(uint32_t e, uint32_t) { error = e; }
};
} // namespace

// A live message from a member of the block list the association-list API holds reaches neither
// the user nor the global listeners; members of other lists and strangers are heard, and so is a
// fetched message of the blocked player.
TEST_F(MessagingApiTest, AMessageFromABlockedPlayerIsDroppedBeforeEveryListener)
{
    namespace A = Association;
    // Records exist for the two list members only. The target of the messages below has none,
    // which is why each user line ends in null.
    for (const auto& [id, name] : {std::pair{int64_t(0x200000011), "Blocked"}, {int64_t(0x200000012), "Pal"}})
    {
        UserData data(kDefaultMemoryGroup);
        data.getUserInfo().setFenraId(id);
        data.getUserInfo().setName(name);
        ASSERT_NE(hub->getUserManager()->applyUserData(data), nullptr);
    }
    // The service runs its own jobs, so that it outlives the hub that destroys the lists' API.
    FakeService service;
    service.addComponent(A::kComponentId, &AssociationListsComponent::create);
    // The group needs an allocator before the API's memory is taken from it in the next step.
    FenraHub::setAllocator(AssociationListAPI::kMemoryGroup, getMemoryGroupAllocator(kDefaultMemoryGroup));
    void* memory = allocateInMemoryGroup(AssociationListAPI::kMemoryGroup, uint32_t(sizeof(AssociationListAPI)));
    auto* lists = new (memory) AssociationListAPI(
        hub, AssociationListAPI::Parameters{},
        static_cast<AssociationListsComponent*>(service.getComponent(A::kComponentId)));
    // From here on the hub owns the API; the test does not free it.
    hub->registerApi(AssociationListAPI::kApiId, lists);

    A::Lists answer(kTemporaryMemoryGroup);
    const struct
    {
        const char* name;
        uint32_t type;
        // One member per list: the first player is on the block list, the second on a list of
        // another type.
        int64_t member;
    } rows[] = {{"blockList", uint32_t(A::LIST_TYPE_BLOCK), 0x200000011}, {"friendList", 1, 0x200000012}};
    for (const auto& row : rows)
    {
        A::ListMembers* members = answer.getListMembersVector().pullBack();
        members->getListInfo().getListIdentification().setListName(row.name);
        members->getListInfo().getListIdentification().setListType(row.type);
        members->getListInfo().setObjectId(FenraObjectId{int64_t(row.type), {25, 1}});
        members->getListMemberInfoVector().pullBack()->getListMemberId().setUserId(row.member);
    }
    A::ListInfo wanted(kTemporaryMemoryGroup);
    // Only the block list is asked for, though the scripted answer carries both lists.
    wanted.getListIdentification().setListType(uint32_t(A::LIST_TYPE_BLOCK));
    const A::ListInfo* records[] = {&wanted};
    ListsDone done;
    uint32_t jobId = 0;
    lists->getLists(&jobId, records, 1, AssociationListAPI::GetListsCallback::bind<&ListsDone::done>(&done));
    ASSERT_TRUE(service.reply(jobId, &answer));
    // The service and the hub run separate jobs, so both get a turn before the result is read.
    service.idle();
    hub->idle();
    ASSERT_EQ(done.error, 0u);
    // Makes sure the block list really is in place; without it the layer would let message 1
    // through.
    ASSERT_NE(lists->getListByType(uint32_t(A::LIST_TYPE_BLOCK)), nullptr);

    Ear ear{&heard, "a"};
    ASSERT_TRUE(api->addUserMessageListener(MessagingAPI::UserMessageListener::bind<&Ear::user>(&ear)));
    ASSERT_TRUE(api->addGlobalListener(MessagingAPI::GlobalListener::bind<&Ear::global>(&ear)));
    const FenraObjectId me{int64_t(0x200000005), {0x7802, 1}};
    // The fourth is the blocked player's message answering a fetch: the fetch counts on hearing
    // every message of its page.
    const struct
    {
        uint32_t messageId;
        int64_t source;
        uint32_t serverFlags;
    } messages[] = {{1, 0x200000011, 0}, {2, 0x200000012, 0}, {3, 0x200000013, 0}, {4, 0x200000011, 1}};
    // Message 1 comes from the blocked player and is dropped, 2 from the other list's member, 3
    // from a player on no list. Message 4 has the same source as 1, but its server flag lets it
    // pass.
    for (const auto& [messageId, source, serverFlags] : messages)
    {
        Messaging::ServerMessage message(kDefaultMemoryGroup);
        message.setMessageId(messageId);
        message.getFlags().setBits(serverFlags);
        message.getSource() = FenraObjectId{source, {0x7802, 1}};
        message.getPayload().getTarget() = me;
        const std::vector<uint8_t> bytes = EncodeHeat2(message);
        hub->getComponentManager(0)->onNotification(15, 1, bytes.data(), uint32_t(bytes.size()));
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"a user 2 null", "a global 2", "a user 3 null", "a global 3",
                                               "a user 4 null", "a global 4"}));
    // The lists' API goes with the hub, before the scripted service that holds its component.
    FenraHub::destroy(hub);
    // Keeps the tear-down from destroying the hub a second time.
    hub = nullptr;
}

TEST_F(MessagingApiTest, DestroyingTheHubFreesGrownListsWithTheirEntries)
{
    Ear a{&heard, "a"};
    // Twelve listeners of their own, past the eight the list holds inside itself; each stays alive
    // while it is listed, so no two share an address and none is refused as held already.
    std::vector<Ear> many(12, Ear{&heard, "m"});
    // The listeners are bound to the addresses of the elements, so the loop takes references and
    // the vector must not grow afterwards.
    for (Ear& ear : many)
        EXPECT_TRUE(api->addGlobalListener(MessagingAPI::GlobalListener::bind<&Ear::global>(&ear)));
    // Added after the twelve globals and still heard first, since listeners for the target's type
    // come before the global ones.
    EXPECT_TRUE(api->addUserMessageListener(MessagingAPI::UserMessageListener::bind<&Ear::user>(&a)));
    // Every one of them is heard before the hub goes.
    Messaging::ServerMessage message(kDefaultMemoryGroup);
    message.setMessageId(7);
    message.getSource() = FenraObjectId{int64_t(0x200000011), {0x7802, 1}};
    message.getPayload().getTarget() = FenraObjectId{int64_t(0x200000005), {0x7802, 1}};
    const std::vector<uint8_t> bytes = EncodeHeat2(message);
    hub->getComponentManager(0)->onNotification(15, 1, bytes.data(), uint32_t(bytes.size()));
    std::vector<std::string> expected = {"a user 7 null"};
    expected.insert(expected.end(), 12, "m global 7");
    EXPECT_EQ(heard, expected);
    // The lists still hold all their entries here; the fixture's tear-down then finds out whether
    // their memory came back.
    FenraHub::destroy(hub);
    hub = nullptr;
}
namespace
{
// Stands for the caller of a send. Writes "sent 0 answered" for a response and "sent", followed by
// the error, when there is none.
struct SendEar
{
    std::vector<std::string> heard;
    void sent(Messaging::SendMessageResponse* response, uint32_t error, uint32_t)
    {
        heard.push_back("sent " + std::to_string(error) + (response != nullptr ? " answered" : ""));
    }
};

using Attributes = std::vector<std::pair<uint32_t, std::string>>;

void SetAttributes(Messaging::ClientMessage& message, const Attributes& attributes)
{
    for (const auto& [key, text] : attributes)
        message.getAttributes().insert(key)->set(text.c_str());
}

// Reads the attributes in the map's own order, so expected values have to be written with rising
// keys.
Attributes AttributesOf(const Messaging::ClientMessage& message)
{
    Attributes out;
    const Messaging::AttributeMap& map = message.getAttributes();
    for (uint32_t i = 0; i < map.mapSize(); ++i)
        out.emplace_back(map.entryAt(i)->key, map.entryAt(i)->value.c_str());
    return out;
}

// The messaging layer over a scripted service, for the sends that pass the text filter first.
class MessagingFilteredSendTest : public MessagingApiTest
{
protected:
    // The base comes first because the service runs on the hub's scheduler. Setting the component
    // then moves the layer from the hub's own proxy to the scripted one.
    void SetUp() override
    {
        MessagingApiTest::SetUp();
        scripted = std::make_unique<FakeService>(hub->getScheduler(), 0);
        MessagingComponent::addToManager(*scripted);
        api->setComponent(static_cast<MessagingComponent*>(scripted->getComponent(15)));
    }
    // While the hub lives, the layer lets go of the proxy before the service holding it is
    // deleted, and the hub goes last.
    void TearDown() override
    {
        if (hub != nullptr)
            api->setComponent(nullptr);
        scripted.reset();
        MessagingApiTest::TearDown();
    }
    // One millisecond tick and one run of the hub's scheduler, which carries the filter's jobs as
    // well as the service's.
    void pass()
    {
        tick.advance(1);
        hub->getScheduler().idle(tick.now(), 1);
    }
    Messaging::SendMessageJob::Callback callback() { return Messaging::SendMessageJob::Callback::bind<&SendEar::sent>(&ear); }
    // Needs at least one request: with none, the index would wrap around below zero.
    Attributes lastSent()
    {
        Messaging::ClientMessage sent(kDefaultMemoryGroup);
        EXPECT_TRUE(scripted->decodeRequest(scripted->requests().size() - 1, sent));
        return AttributesOf(sent);
    }

    ManualTick tick{5000};
    std::unique_ptr<FakeService> scripted;
    SendEar ear;
};
} // namespace

TEST_F(MessagingFilteredSendTest, AFilteredSendLeavesOnePassLaterWithItsTextsUnchanged)
{
    EXPECT_NE(hub->getApi(ProfanityFilterAPI::kApiId), nullptr) << "made with the messaging layer";
    // The last key is one above the limit of 0xFFFF, so its text travels along without going to
    // the filter.
    const Attributes attributes = {{1, "a darn lap"}, {2, "two"}, {0x10000, "unfiltered"}};
    // The second round has no attributes: even with nothing to look at, the send waits for the
    // filter's answer.
    for (const bool withAttributes : {true, false})
    {
        Messaging::ClientMessage message(kDefaultMemoryGroup);
        message.getFlags().setBits(Messaging::kMessageFlagFilterText | 1u);
        message.getTarget() = FenraObjectId{int64_t(77), {0x7802, 1}};
        message.setTag(3);
        if (withAttributes)
            SetAttributes(message, attributes);
        const size_t before = scripted->countOf(15, 1);
        uint32_t jobId = 0;
        EXPECT_EQ(api->sendMessage(&jobId, &message, callback()), &jobId);
        EXPECT_NE(jobId, 0u) << "the filter's job";
        EXPECT_EQ(scripted->countOf(15, 1), before) << "nothing goes before the filter answered";
        // The caller's message may go at once: the layer holds its own copy.
        message.getAttributes().clearMap();
        // This one pass delivers the filter's answer, and the send goes out from inside it.
        pass();
        ASSERT_EQ(scripted->countOf(15, 1), before + 1) << withAttributes;
        EXPECT_EQ(scripted->lastRequest().timeoutMs, 10000u);
        EXPECT_EQ(lastSent(), withAttributes ? attributes : Attributes{});
        Messaging::ClientMessage sent(kDefaultMemoryGroup);
        ASSERT_TRUE(scripted->decodeRequest(scripted->requests().size() - 1, sent));
        // 5 is the filter flag, 4, together with the 1 set above: the copy goes out with its flags
        // unchanged.
        EXPECT_EQ(sent.getFlags().getBits(), 5u);
        EXPECT_EQ(sent.getTag(), 3u);
        EXPECT_EQ(sent.getTarget().id, 77);
        Messaging::SendMessageResponse answer(kDefaultMemoryGroup);
        // The caller's callback belongs to the request to the service, so it runs only after this
        // reply and another pass.
        ASSERT_TRUE(scripted->reply(scripted->lastJobOf(15, 1), &answer));
        pass();
    }
    // One line per round: the filter's success on its own is not reported to the caller.
    EXPECT_EQ(ear.heard, (std::vector<std::string>{"sent 0 answered", "sent 0 answered"}));
}

TEST_F(MessagingFilteredSendTest, TheFiltersAnswerReplacesTheTextsItReportsOnAsFarAsBothGo)
{
    using Entries = std::vector<std::pair<Util::FilterResult, std::string>>;
    struct Case
    {
        const char* name;
        Attributes attributes;
        Entries entries;
        Attributes sent;
    };
    // In the first case key 1 becomes "****", key 2 keeps "fine" because its entry passed, key 3
    // has no entry left and 0x10000 is not paired at all.
    const Case cases[] = {
        {"fewer entries than texts",
         {{1, "darn"}, {2, "fine"}, {3, "heck"}, {0x10000, "big darn"}},
         {{Util::FILTER_RESULT_OFFENSIVE, "****"}, {Util::FILTER_RESULT_PASSED, "ignored"}},
         {{1, "****"}, {2, "fine"}, {3, "heck"}, {0x10000, "big darn"}}},
        {"the large key is skipped, not paired",
         {{5, "one"}, {0x10000, "big"}, {0x20000, "bigger"}},
         {{Util::FILTER_RESULT_UNPROCESSED, "one?"}, {Util::FILTER_RESULT_OFFENSIVE, "no pair"}},
         {{5, "one?"}, {0x10000, "big"}, {0x20000, "bigger"}}},
        {"more entries than texts",
         {{7, "heck"}},
         {{Util::FILTER_RESULT_STRING_TOO_LONG, "he"}, {Util::FILTER_RESULT_OFFENSIVE, "x"},
          {Util::FILTER_RESULT_OFFENSIVE, "y"}},
         {{7, "he"}}},
        {"no entries", {{7, "heck"}}, {}, {{7, "heck"}}},
    };
    for (const Case& c : cases)
    {
        // Made directly rather than through sendMessage, so the test can choose the filter's
        // answer. It is not on the pending list, which the layer tolerates when it is forgotten.
        MessagingPendingSend* send = MessagingPendingSend::make(*api, callback());
        ASSERT_NE(send, nullptr);
        SetAttributes(send->message(), c.attributes);
        Util::UserStringList texts(kDefaultMemoryGroup);
        send->fillTexts(texts);
        std::vector<std::string> asked;
        for (uint32_t i = 0; i < texts.getTextList().vectorSize(); ++i)
            asked.push_back(texts.getTextList().at(i)->getText().c_str());
        std::vector<std::string> small;
        // The expected texts are picked with the limit written out, so a changed limit in the
        // layer would show here.
        for (const auto& [key, text] : c.attributes)
            if (key <= 0xFFFF)
                small.push_back(text);
        EXPECT_EQ(asked, small) << c.name << ": the texts of keys up to 0xFFFF, in key order";
        Util::FilterUserTextResponse answer(kDefaultMemoryGroup);
        for (const auto& [result, text] : c.entries)
        {
            Util::FilteredUserText* entry = answer.getFilteredTextList().pullBack();
            entry->setResult(result);
            entry->setFilteredText(text.c_str());
        }
        const size_t before = scripted->countOf(15, 1);
        // Sends the message and frees the object, so send must not be used after this line.
        send->onFiltered(0, 1, &answer);
        ASSERT_EQ(scripted->countOf(15, 1), before + 1) << c.name;
        EXPECT_EQ(lastSent(), c.sent) << c.name;
    }
    EXPECT_TRUE(ear.heard.empty()) << "the answers are still to come";
}

TEST_F(MessagingFilteredSendTest, AFilterErrorReachesTheCallerAndNothingIsSent)
{
    MessagingPendingSend* send = MessagingPendingSend::make(*api, callback());
    ASSERT_NE(send, nullptr);
    SetAttributes(send->message(), {{1, "darn"}});
    // An error comes with a null answer. The caller gets that same error, without a response, and
    // the send is freed here too.
    send->onFiltered(ProfanityFilterAPI::kTimedOut, 1, nullptr);
    EXPECT_EQ(scripted->countOf(15, 1), 0u);
    EXPECT_EQ(ear.heard, (std::vector<std::string>{"sent " + std::to_string(ProfanityFilterAPI::kTimedOut)}));
}

TEST_F(MessagingFilteredSendTest, ASendStillAtTheFilterWhenTheHubGoesEndsDisconnectedOnce)
{
    Messaging::ClientMessage message(kDefaultMemoryGroup);
    message.getFlags().setBits(Messaging::kMessageFlagFilterText);
    SetAttributes(message, {{1, "darn"}, {2, "lap"}});
    uint32_t jobId = 0;
    // Two sends with no pass in between, so both are still waiting and the destructor has more
    // than one to end.
    api->sendMessage(&jobId, &message, callback());
    api->sendMessage(&jobId, &message, callback());
    // The scripted proxy is taken away before the hub goes, so the layer's destructor has no
    // component left to release.
    api->setComponent(nullptr);
    FenraHub::destroy(hub);
    hub = nullptr;
    EXPECT_EQ(scripted->countOf(15, 1), 0u);
    const std::string cancelled = "sent " + std::to_string(ProfanityFilterAPI::kCancelled);
    // One line per send: each callback runs exactly once, whether the cancelled filter job or the
    // destructor ended it.
    EXPECT_EQ(ear.heard, (std::vector<std::string>{cancelled, cancelled}));
}
} // namespace Fenra::Testing
