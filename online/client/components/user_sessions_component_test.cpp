/*
 * Checks UserSessionsComponent from two sides: its tables of names, and the way a notification
 * travels from raw bytes to a bound handler. The first test needs no hub and asks a component made
 * with a null manager. The second starts a hub, encodes messages with Encoded and feeds the bytes
 * to the manager's onNotification under a component id and a notification id. Heard turns each
 * message into one line of text, so a single comparison shows which handlers ran, in what order
 * and with what values.
 */
#include "online/client/components/user_sessions_component.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/tdf/heat2_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Fenra::Testing
{
namespace
{
// Gives the bytes of a message in the form onNotification takes. The buffer starts at size zero
// and is filled while the encoder visits the message; the bytes from data to tail are copied out
// because the buffer dies on return. EXPECT_TRUE does not stop the function, so a failed encoding
// still returns what was written.
std::vector<uint8_t> Encoded(Tdf& message)
{
    RawBuffer buffer(0u);
    Heat2Encoder encoder;
    encoder.setBuffer(&buffer);
    EXPECT_TRUE(encoder.visit(message, message));
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}

// Each method takes a pointer to the message of its notification, the signature its Functor is
// bound with. Values are copied into text at once, so no pointer to a message is kept after the
// call.
struct Heard
{
    std::vector<std::string> events;
    void added(NotifyUserAdded* m)
    {
        events.push_back("added " + std::string(m->getUserInfo().getName().c_str()) + " " +
                         std::to_string(m->getUserInfo().getFenraId()) + " " +
                         std::to_string(m->getExtendedData().getDataMap().mapSize()));
    }
    void removed(NotifyUserRemoved* m) { events.push_back("removed " + std::to_string(m->getFenraId())); }
    void updated(UserStatus* m)
    {
        events.push_back("updated " + std::to_string(m->getFenraId()) + " " +
                         std::to_string(m->getStatusFlags().getBits()));
    }
    void extended(UserSessionExtendedDataUpdate* m)
    {
        // The value under key 7 is read straight from what find returns, so a message sent to this
        // handler must hold that key.
        events.push_back("extended " + std::to_string(m->getFenraId()) + " " +
                         std::to_string(*m->getExtendedData().getDataMap().find(7u)));
    }
    void disconnected(UserSessionDisconnectReason* m)
    {
        events.push_back("disconnected " + std::to_string(int32_t(m->getReason())));
    }
};

// The trace hook is a plain function, so its text gathers in a global. Trace only appends; the
// test that reads the text clears it before starting the hub.
std::string g_trace;
void Trace(const char* text, void*)
{
    g_trace += text;
}
} // namespace

TEST(UserSessionsComponentNames, TheTablesOfTheService)
{
    UserSessionsComponent component(nullptr);
    EXPECT_EQ(component.getComponentId(), 0x7802);
    EXPECT_STREQ(component.getComponentName(), "UserSessions");
    // Ids 4, 0 and 28 lie in a gap, below the first and past the last named command. They must
    // give an empty string and not null, which EXPECT_STREQ would reject.
    const std::pair<uint16_t, const char*> commands[] = {{3, "fetchExtendedData"},
                                                         {5, "updateExtendedDataAttribute"},
                                                         {8, "updateHardwareFlags"},
                                                         {12, "lookupUser"},
                                                         {13, "lookupUsers"},
                                                         {20, "updateNetworkInfo"},
                                                         {23, "lookupUserGeoIPData"},
                                                         {24, "overrideUserGeoIPData"},
                                                         {25, "updateUserSessionClientData"},
                                                         {26, "setUserInfoAttribute"},
                                                         {27, "resetUserGeoIPData"},
                                                         {4, ""},
                                                         {0, ""},
                                                         {28, ""}};
    for (const auto& [id, name] : commands)
        EXPECT_STREQ(component.getCommandName(id), name) << id;
    const std::pair<uint16_t, const char*> notifications[] = {{1, "UserSessionExtendedDataUpdate"},
                                                              {2, "UserAdded"},
                                                              {3, "UserRemoved"},
                                                              {4, "UserSessionDisconnected"},
                                                              {5, "UserUpdated"},
                                                              {0, ""},
                                                              {6, ""}};
    for (const auto& [id, name] : notifications)
        EXPECT_STREQ(component.getNotificationName(id), name) << id;
    // An error code holds the component id in its low 16 bits and the error's number above them:
    // 0x00087802 is number 8 of component 0x7802. 0x00017801 has a number that is in use but
    // another component's id, so it must find no name.
    const std::pair<uint32_t, const char*> errors[] = {{0x00017802u, "USER_ERR_USER_NOT_FOUND"},
                                                       {0x00087802u, "USER_ERR_INVALID_PARAM"},
                                                       {0x000A7802u, "ACCESS_GROUP_ERR_INVALID_GROUP"},
                                                       {0x000F7802u, "GEOIP_INCOMPLETE_PARAMETERS"},
                                                       {0x00137802u, "ERR_NOT_SUPPORTED"},
                                                       {0x00097802u, ""},
                                                       {0x00017801u, ""},
                                                       {0x00147802u, ""}};
    for (const auto& [code, name] : errors)
        EXPECT_STREQ(component.getErrorName(int32_t(code)), name) << std::hex << code;
}

TEST(UserSessionsComponentNotifications, EachIsDecodedTracedAndHandedToItsHandler)
{
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    ASSERT_TRUE(netConn.started());
    FenraHub* hub = nullptr;
    g_trace.clear();
    ASSERT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, &Trace, nullptr), 0u);
    ComponentManager* manager = hub->getComponentManager(0);
    auto* component = static_cast<UserSessionsComponent*>(manager->getComponent(0x7802));
    ASSERT_NE(component, nullptr) << "the hub's start-up adds it";
    EXPECT_EQ(UserSessionsComponent::createComponent(*manager), component) << "a second call gives the first";

    {
        NotifyUserAdded added(kDefaultMemoryGroup);
        added.getUserInfo().setName("Ash");
        // The id is 2 to the power 40 plus 7, or 1099511627783, so a cut to 32 bits would show.
        // The two keys inserted next give the 2 that ends the expected "added" line.
        added.getUserInfo().setFenraId(int64_t(1) << 40 | 7);
        *added.getExtendedData().getDataMap().insert(1u) = 10;
        *added.getExtendedData().getDataMap().insert(2u) = 20;
        std::vector<uint8_t> addedBytes = Encoded(added);
        Heard heard;
        // No handler yet: decoded and dropped.
        manager->onNotification(0x7802, 2, addedBytes.data(), uint32_t(addedBytes.size()));
        EXPECT_TRUE(heard.events.empty());
        // The trace must name the notification even though no handler is set yet.
        EXPECT_NE(g_trace.find("async"), std::string::npos) << g_trace;
        EXPECT_NE(g_trace.find("UserAdded"), std::string::npos) << g_trace;

        // The handlers are bound to the address of heard, so no notification may be delivered once
        // this block has ended.
        component->setUserAddedHandler(Functor<NotifyUserAdded*>::bind<&Heard::added>(&heard));
        component->setUserRemovedHandler(Functor<NotifyUserRemoved*>::bind<&Heard::removed>(&heard));
        component->setUserUpdatedHandler(Functor<UserStatus*>::bind<&Heard::updated>(&heard));
        component->setUserSessionExtendedDataUpdateHandler(
            Functor<UserSessionExtendedDataUpdate*>::bind<&Heard::extended>(&heard));
        component->setUserSessionDisconnectedHandler(
            Functor<UserSessionDisconnectReason*>::bind<&Heard::disconnected>(&heard));
        manager->onNotification(0x7802, 2, addedBytes.data(), uint32_t(addedBytes.size()));
        NotifyUserRemoved removed(kDefaultMemoryGroup);
        removed.setFenraId(99);
        std::vector<uint8_t> bytes = Encoded(removed);
        manager->onNotification(0x7802, 3, bytes.data(), uint32_t(bytes.size()));
        UserStatus status(kDefaultMemoryGroup);
        status.setFenraId(42);
        status.getStatusFlags().setBits(5);
        bytes = Encoded(status);
        manager->onNotification(0x7802, 5, bytes.data(), uint32_t(bytes.size()));
        UserSessionExtendedDataUpdate update(kDefaultMemoryGroup);
        update.setFenraId(43);
        *update.getExtendedData().getDataMap().insert(7u) = 0xBEEF;
        bytes = Encoded(update);
        manager->onNotification(0x7802, 1, bytes.data(), uint32_t(bytes.size()));
        UserSessionDisconnectReason reason(kDefaultMemoryGroup);
        bytes = Encoded(reason);
        manager->onNotification(0x7802, 4, bytes.data(), uint32_t(bytes.size()));
        // Other ids and bytes that are no message go nowhere.
        manager->onNotification(0x7802, 6, bytes.data(), uint32_t(bytes.size()));
        // Sent under id 2, whose handler is set, so a message wrongly made from these bytes would
        // show up as an extra "added" line.
        const uint8_t broken[] = {0x92, 0x1D, 0x21, 0x0C, 0x01};
        manager->onNotification(0x7802, 2, broken, sizeof(broken));
        EXPECT_EQ(heard.events,
                  (std::vector<std::string>{"added Ash 1099511627783 2", "removed 99", "updated 42 5",
                                            "extended 43 48879", "disconnected 0"}));

        // The bytes that were heard before now leave the count at 5, so clearing really unhooks
        // the handler.
        component->clearUserAddedHandler();
        manager->onNotification(0x7802, 2, addedBytes.data(), uint32_t(addedBytes.size()));
        EXPECT_EQ(heard.events.size(), 5u);
    }
    // The messages ended with the block above, before the hub does, so none of them is alive when
    // the count is read.
    FenraHub::destroy(hub);
    EXPECT_EQ(allocator.liveCount(), 0u);
}
} // namespace Fenra::Testing
