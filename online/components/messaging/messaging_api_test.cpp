#include "online/components/messaging/messaging_api.h"

#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/messages/user_session_messages.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/client/usermanager/user_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The messaging layer on a real hub: its creation, the listener lists and the fan-out of pushed
// messages by the target's object type.
namespace Fenra::Testing
{
namespace
{
struct Ear
{
    std::vector<std::string>* heard = nullptr;
    const char* name = "";
    // Set to make the call add another listener while the list is walked.
    MessagingAPI* addWhileCalled = nullptr;
    Ear* added = nullptr;

    void user(Messaging::ServerMessage* message, User* who)
    {
        heard->push_back(std::string(name) + " user " + std::to_string(message->getMessageId()) + " " +
                         (who != nullptr ? who->getName() : "null"));
        if (addWhileCalled != nullptr)
            addWhileCalled->addUserMessageListener(
                MessagingAPI::UserMessageListener::bind<&Ear::user>(added));
    }
    void global(Messaging::ServerMessage* message)
    {
        heard->push_back(std::string(name) + " global " + std::to_string(message->getMessageId()));
    }
};

std::vector<std::string>* g_plainHeard = nullptr;
void PlainGlobal(Messaging::ServerMessage* message)
{
    g_plainHeard->push_back("plain global " + std::to_string(message->getMessageId()));
}

class MessagingApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        ASSERT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, nullptr, nullptr), 0u);
        MessagingAPI::createAPI(hub, nullptr);
        api = MessagingAPI::getAPI(hub);
        ASSERT_NE(api, nullptr);
    }
    void TearDown() override
    {
        if (hub != nullptr)
            FenraHub::destroy(hub);
        EXPECT_EQ(allocator.liveCount(), 0u);
    }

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
    MessagingAPI::createAPI(hub, nullptr);
    EXPECT_EQ(MessagingAPI::getAPI(hub), api);
    MessagingAPI::createAPI(nullptr, nullptr);
}

TEST_F(MessagingApiTest, WithoutTheLocalUsersProxyNothingIsSentAndTheIdIsZero)
{
    // A hub whose users never got the component.
    FenraHub* bare = nullptr;
    ASSERT_EQ(FenraHub::initialize(&bare, TestHubParameters(), &allocator, nullptr, nullptr), 0u);
    {
        MessagingAPI layer(bare);
        EXPECT_EQ(layer.getComponent(), nullptr);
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
        EXPECT_EQ(layer.sendMessage(nullptr, &send, {}), nullptr);
    }
    FenraHub::destroy(bare);
}

TEST_F(MessagingApiTest, ListenersAreHeldOnceAndRemovedInPlace)
{
    Ear a{&heard, "a"}, b{&heard, "b"}, c{&heard, "c"};
    using L = MessagingAPI::UserMessageListener;
    EXPECT_FALSE(api->removeUserMessageListener(L::bind<&Ear::user>(&a))) << "no list yet";
    EXPECT_TRUE(api->addUserMessageListener(L::bind<&Ear::user>(&a)));
    EXPECT_TRUE(api->addUserMessageListener(L::bind<&Ear::user>(&b)));
    EXPECT_TRUE(api->addUserMessageListener(L::bind<&Ear::user>(&c)));
    EXPECT_FALSE(api->addUserMessageListener(L::bind<&Ear::user>(&b))) << "the same call on the same object";
    EXPECT_TRUE(api->addGlobalListener(MessagingAPI::GlobalListener::bind<&Ear::global>(&a)));
    EXPECT_FALSE(api->addGlobalListener(MessagingAPI::GlobalListener::bind<&Ear::global>(&a)));
    g_plainHeard = &heard;
    EXPECT_TRUE(api->addGlobalListener(MessagingAPI::GlobalListener(&PlainGlobal)));
    EXPECT_FALSE(api->addGlobalListener(MessagingAPI::GlobalListener(&PlainGlobal)));

    EXPECT_TRUE(api->removeUserMessageListener(L::bind<&Ear::user>(&b)));
    EXPECT_FALSE(api->removeUserMessageListener(L::bind<&Ear::user>(&b))) << "gone the second time";
    push(41, FenraObjectId{int64_t(777), {0x7802, 1}});
    // A message to a game object reaches only the global listeners.
    push(42, FenraObjectId{int64_t(777), {4, 1}});
    EXPECT_EQ(heard, (std::vector<std::string>{"a user 41 null", "c user 41 null", "a global 41",
                                               "plain global 41", "a global 42", "plain global 42"}));
    g_plainHeard = nullptr;
}

TEST_F(MessagingApiTest, AUserListenerHearsTheHubsRecordOfTheTarget)
{
    UserData data(kDefaultMemoryGroup);
    data.getUserInfo().setFenraId(int64_t(0x200000005));
    data.getUserInfo().setName("Brakeman");
    ASSERT_NE(hub->getUserManager()->applyUserData(data), nullptr);
    Ear a{&heard, "a"}, late{&heard, "late"};
    a.addWhileCalled = api;
    a.added = &late;
    ASSERT_TRUE(api->addUserMessageListener(MessagingAPI::UserMessageListener::bind<&Ear::user>(&a)));
    push(7, FenraObjectId{int64_t(0x200000005), {0x7802, 1}});
    push(8, FenraObjectId{int64_t(0x200000006), {0x7802, 1}});
    // The listener added during the first call hears from the next message on.
    EXPECT_EQ(heard, (std::vector<std::string>{"a user 7 Brakeman", "a user 8 null", "late user 8 null"}));
}

TEST_F(MessagingApiTest, DestroyingTheHubFreesGrownListsWithTheirEntries)
{
    Ear a{&heard, "a"};
    for (int i = 0; i < 12; ++i)
    {
        Ear* many = new Ear{&heard, "m"};
        EXPECT_TRUE(api->addGlobalListener(MessagingAPI::GlobalListener::bind<&Ear::global>(many)));
        delete many;
    }
    EXPECT_TRUE(api->addUserMessageListener(MessagingAPI::UserMessageListener::bind<&Ear::user>(&a)));
    FenraHub::destroy(hub);
    hub = nullptr;
}
} // namespace Fenra::Testing
