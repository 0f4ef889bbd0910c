#include "online/gamemanager/component/gamemanager_component.h"

#include "online/client/core/fake_service.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// GameManager notifications as the connection hands them to a user's proxy: which class each
// decodes into, which handler hears it, what is logged, and what is dropped.
namespace Fenra::Testing
{
namespace
{
namespace GMN = GameManager;

std::string g_notificationTrace;
void TraceNotifications(const char* text, void*)
{
    g_notificationTrace += text;
    g_notificationTrace += '\n';
}

struct HeardNotification
{
    std::string handler;
    std::string messageClass;
    MemoryGroup group;
};

class NotificationListener
{
public:
    template <class Message> void heard(Message* message)
    {
        heardList.push_back({name, message->getFullClassName(), message->getMemoryGroup()});
    }
    std::string name = "first";
    std::vector<HeardNotification> heardList;
};

class NotificationScene
{
public:
    NotificationScene()
    {
        addGameManagerComponent(service);
        proxy = static_cast<GameManagerComponent*>(service.getComponent(4));
        g_notificationTrace.clear();
        setRpcTraceHook(&TraceNotifications, nullptr);
    }
    ~NotificationScene() { setRpcTraceHook(nullptr, nullptr); }

    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    FakeService service;
    GameManagerComponent* proxy = nullptr;
    NotificationListener listener;
};

struct NotificationRow
{
    uint16_t id;
    const char* name;
    const char* messageClass;
    void (*set)(GameManagerComponent& proxy, NotificationListener& listener);
    void (*clear)(GameManagerComponent& proxy);
    std::unique_ptr<Tdf> (*make)();
};

template <class T> std::unique_ptr<Tdf> MakeNotification()
{
    return std::unique_ptr<Tdf>(new (kDefaultMemoryGroup) T(kDefaultMemoryGroup));
}

#define GM_NOTIFICATION_ROW(id, Name, Class)                                                                 \
    {id, #Name, "Fenra::GameManager::" #Class,                                                               \
     [](GameManagerComponent& p, NotificationListener& l) {                                                  \
         p.set##Name##Handler(Functor<GMN::Class*>::bind<&NotificationListener::heard<GMN::Class>>(&l));      \
     },                                                                                                      \
     [](GameManagerComponent& p) { p.clear##Name##Handler(); }, &MakeNotification<GMN::Class>}

const NotificationRow kNotificationRows[] = {
    GM_NOTIFICATION_ROW(10, NotifyMatchmakingFailed, NotifyMatchmakingFailed),
    GM_NOTIFICATION_ROW(12, NotifyMatchmakingAsyncStatus, NotifyMatchmakingAsyncStatus),
    GM_NOTIFICATION_ROW(15, NotifyGameCreated, NotifyGameCreated),
    GM_NOTIFICATION_ROW(16, NotifyGameRemoved, NotifyGameRemoved),
    GM_NOTIFICATION_ROW(20, NotifyGameSetup, NotifyGameSetup),
    GM_NOTIFICATION_ROW(21, NotifyPlayerJoining, NotifyPlayerJoining),
    GM_NOTIFICATION_ROW(30, NotifyPlayerJoinCompleted, NotifyPlayerJoinCompleted),
    GM_NOTIFICATION_ROW(40, NotifyPlayerRemoved, NotifyPlayerRemoved),
    GM_NOTIFICATION_ROW(60, NotifyHostMigrationFinished, NotifyHostMigrationFinished),
    GM_NOTIFICATION_ROW(70, NotifyHostMigrationStart, NotifyHostMigrationStart),
    GM_NOTIFICATION_ROW(71, NotifyPlatformHostInitialized, NotifyPlatformHostInitialized),
    GM_NOTIFICATION_ROW(80, NotifyGameAttribChange, NotifyGameAttribChange),
    GM_NOTIFICATION_ROW(90, NotifyPlayerAttribChange, NotifyPlayerAttribChange),
    GM_NOTIFICATION_ROW(95, NotifyPlayerCustomDataChange, NotifyPlayerCustomDataChange),
    GM_NOTIFICATION_ROW(100, NotifyGameStateChange, NotifyGameStateChange),
    GM_NOTIFICATION_ROW(110, NotifyGameSettingsChange, NotifyGameSettingsChange),
    GM_NOTIFICATION_ROW(111, NotifyGameCapacityChange, NotifyGameCapacityChange),
    GM_NOTIFICATION_ROW(112, NotifyGameReset, NotifyGameReset),
    GM_NOTIFICATION_ROW(113, NotifyGameReportingIdChange, NotifyGameReportingIdChange),
    GM_NOTIFICATION_ROW(115, NotifyGameSessionUpdated, GameSessionUpdatedNotification),
    GM_NOTIFICATION_ROW(116, NotifyGamePlayerStateChange, NotifyGamePlayerStateChange),
    GM_NOTIFICATION_ROW(117, NotifyGamePlayerTeamChange, NotifyGamePlayerTeamChange),
    GM_NOTIFICATION_ROW(118, NotifyGameTeamIdChange, NotifyGameTeamIdChange),
    GM_NOTIFICATION_ROW(201, NotifyGameListUpdate, NotifyGameListUpdate),
    GM_NOTIFICATION_ROW(202, NotifyAdminListChange, NotifyAdminListChange),
    GM_NOTIFICATION_ROW(220, NotifyCreateDynamicDedicatedServerGame, NotifyCreateDynamicDedicatedServerGame),
};
} // namespace

TEST(GameManagerNotificationTest, EachNotificationDecodesIntoItsClassAndReachesOnlyItsHandler)
{
    NotificationScene scene;
    for (const NotificationRow& row : kNotificationRows)
        row.set(*scene.proxy, scene.listener);
    for (const NotificationRow& row : kNotificationRows)
    {
        SCOPED_TRACE(row.name);
        scene.listener.heardList.clear();
        g_notificationTrace.clear();
        std::unique_ptr<Tdf> message = row.make();
        scene.service.notify(4, row.id, *message);
        ASSERT_EQ(scene.listener.heardList.size(), 1u);
        EXPECT_EQ(scene.listener.heardList[0].messageClass, row.messageClass);
        EXPECT_EQ(scene.listener.heardList[0].group, 0x81u);
        EXPECT_NE(g_notificationTrace.find(std::string(row.name) + "(" + std::to_string(row.id) + ")"),
                  std::string::npos)
            << g_notificationTrace;
        EXPECT_NE(g_notificationTrace.find("async"), std::string::npos) << g_notificationTrace;
    }
}

TEST(GameManagerNotificationTest, IdsOutsideTheTableAreNeitherLoggedNorHandled)
{
    NotificationScene scene;
    for (const NotificationRow& row : kNotificationRows)
        row.set(*scene.proxy, scene.listener);
    GMN::NotifyGameSetup message(kDefaultMemoryGroup);
    for (uint16_t id : {0, 9, 11, 14, 119, 200, 221, 0xFFFF})
    {
        SCOPED_TRACE(id);
        scene.service.notify(4, id, message);
        EXPECT_TRUE(scene.listener.heardList.empty());
        EXPECT_EQ(g_notificationTrace, "");
    }
}

TEST(GameManagerNotificationTest, TheLowSixteenBitsChooseTheNotificationAndTheTraceShowsTheWholeId)
{
    NotificationScene scene;
    for (const NotificationRow& row : kNotificationRows)
        row.set(*scene.proxy, scene.listener);
    GMN::NotifyGameSetup setup(kDefaultMemoryGroup);
    // Through the manager's hand-over, as the connection delivers it.
    scene.service.notify(4, 0x00070014u, setup);
    ASSERT_EQ(scene.listener.heardList.size(), 1u);
    EXPECT_EQ(scene.listener.heardList[0].messageClass, "Fenra::GameManager::NotifyGameSetup");
    EXPECT_NE(g_notificationTrace.find("GameManager(4).NotifyGameSetup(458772) id=0"), std::string::npos)
        << g_notificationTrace;
    // High bits over a gap of the numbering: still nothing.
    g_notificationTrace.clear();
    scene.service.notify(4, 0xFFFF000Bu, setup);
    EXPECT_EQ(scene.listener.heardList.size(), 1u);
    EXPECT_EQ(g_notificationTrace, "");
}

TEST(GameManagerNotificationTest, ASecondHandlerReplacesTheFirstAndAClearedOneHearsNothing)
{
    NotificationScene scene;
    const NotificationRow& removed = kNotificationRows[7];
    ASSERT_STREQ(removed.name, "NotifyPlayerRemoved");
    NotificationListener second;
    second.name = "second";
    removed.set(*scene.proxy, scene.listener);
    removed.set(*scene.proxy, second);
    GMN::NotifyPlayerRemoved message(kDefaultMemoryGroup);
    scene.service.notify(4, 40, message);
    EXPECT_TRUE(scene.listener.heardList.empty());
    ASSERT_EQ(second.heardList.size(), 1u);
    EXPECT_EQ(second.heardList[0].handler, "second");

    removed.clear(*scene.proxy);
    g_notificationTrace.clear();
    scene.service.notify(4, 40, message);
    EXPECT_EQ(second.heardList.size(), 1u);
    // Unhandled, it is still decoded and logged.
    EXPECT_NE(g_notificationTrace.find("NotifyPlayerRemoved(40)"), std::string::npos) << g_notificationTrace;
}

TEST(GameManagerNotificationTest, AnEmptyPayloadReachesTheHandlerWithDefaults)
{
    NotificationScene scene;
    scene.proxy->setNotifyGameStateChangeHandler(
        Functor<GMN::NotifyGameStateChange*>::bind<&NotificationListener::heard<GMN::NotifyGameStateChange>>(
            &scene.listener));
    scene.proxy->onNotification(100, nullptr, 0);
    ASSERT_EQ(scene.listener.heardList.size(), 1u);
    EXPECT_EQ(scene.listener.heardList[0].messageClass, "Fenra::GameManager::NotifyGameStateChange");
    // Logged as a notification with message id 0 and no error, holding only the defaults.
    EXPECT_EQ(g_notificationTrace, "notification async GameManager(4).NotifyGameStateChange(100) id=0\n\n"
                                   "  NotifyGameStateChange = {\n"
                                   "    GID = 0 (0x00000000)\n"
                                   "    GSTA = NEW_STATE (0) (0x00000000)\n"
                                   "  }\n\n");
}

TEST(GameManagerNotificationTest, ACutGameSetupIsLoggedAndReachesNoHandler)
{
    NotificationScene scene;
    scene.proxy->setNotifyGameSetupHandler(
        Functor<GMN::NotifyGameSetup*>::bind<&NotificationListener::heard<GMN::NotifyGameSetup>>(&scene.listener));
    GMN::NotifyGameSetup setup(kDefaultMemoryGroup);
    setup.getGameData().setGameId(0x5150u);
    setup.getGameData().setGameName("Harbour run");
    std::vector<uint8_t> bytes = EncodeHeat2(setup);
    ASSERT_GT(bytes.size(), 8u);
    // Cut inside the first header, and inside the last member: the record is half there.
    for (size_t length : {size_t(1), size_t(2), size_t(3), bytes.size() - 1})
    {
        SCOPED_TRACE(length);
        g_notificationTrace.clear();
        scene.proxy->onNotification(20, bytes.data(), uint32_t(length));
        EXPECT_TRUE(scene.listener.heardList.empty());
        EXPECT_NE(g_notificationTrace.find("NotifyGameSetup(20)"), std::string::npos) << g_notificationTrace;
    }
    scene.proxy->onNotification(20, bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(scene.listener.heardList.size(), 1u);
}

TEST(GameManagerNotificationTest, AnotherUsersProxyHasItsOwnHandlers)
{
    NotificationScene scene;
    FakeService otherUser(1);
    addGameManagerComponent(otherUser);
    auto* otherProxy = static_cast<GameManagerComponent*>(otherUser.getComponent(4));
    ASSERT_NE(otherProxy, nullptr);
    ASSERT_NE(otherProxy, scene.proxy);
    scene.proxy->setNotifyGameResetHandler(
        Functor<GMN::NotifyGameReset*>::bind<&NotificationListener::heard<GMN::NotifyGameReset>>(&scene.listener));
    GMN::NotifyGameReset reset(kDefaultMemoryGroup);
    otherUser.notify(4, 112, reset);
    EXPECT_TRUE(scene.listener.heardList.empty());
    scene.service.notify(4, 112, reset);
    EXPECT_EQ(scene.listener.heardList.size(), 1u);
}
} // namespace Fenra::Testing
