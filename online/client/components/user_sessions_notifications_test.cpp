/*
 * Follows five notifications from the sender's message to the handler and checks the copy the
 * handler sees. FakeService's notify delivers each one, and the handlers of SessionListener first
 * call note, which records the memory group and the live block count while the message still
 * exists. Comparing the count before, during and after a delivery shows that the copy had blocks
 * of its own and gave them back.
 */
#include "online/client/components/user_sessions_component.h"
#include "online/client/core/fake_service.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The UserSessions notifications through the scripted service: each is decoded into a fresh
// message of the temporary group, whole, and gone once the handler returns.
namespace Fenra::Testing
{
namespace
{
struct SessionListener
{
    // Must be set before the first delivery, because note reads the count through it without a
    // check.
    CountingAllocator* allocator = nullptr;
    std::vector<std::string> heard;
    std::vector<MemoryGroup> groups;
    // Overwritten by each delivery, so it has to be read before the next one is sent.
    uint32_t liveDuringCall = 0;

    void added(NotifyUserAdded* message)
    {
        note(*message);
        const UserSessionExtendedData& data = message->getExtendedData();
        // A null pointer is taken to mean that the address holds no host name, and the line then
        // says "no host".
        const HostNameAddress* host = data.getAddress().getHostNameAddress();
        heard.push_back("added " + std::string(message->getUserInfo().getName().c_str()) + " " +
                        (host != nullptr ? std::string(host->getHostName().c_str()) + ":" +
                                               std::to_string(host->getPort())
                                         : std::string("no host")) +
                        " nat " + std::to_string(int32_t(data.getQosData().getNatType())));
    }
    void update(UserSessionExtendedDataUpdate* message)
    {
        note(*message);
        const IpPairAddress* pair = message->getExtendedData().getAddress().getIpPairAddress();
        heard.push_back("update " + std::to_string(message->getFenraId()) + " " +
                        (pair != nullptr ? std::to_string(pair->getExternalAddress().getIp()) : std::string("none")));
    }
    void removed(NotifyUserRemoved* message)
    {
        note(*message);
        heard.push_back("removed " + std::to_string(message->getFenraId()));
    }
    void disconnected(UserSessionDisconnectReason* message)
    {
        note(*message);
        heard.push_back("disconnected " + std::to_string(int32_t(message->getReason())));
    }
    void updated(UserStatus* message)
    {
        note(*message);
        heard.push_back("updated " + std::to_string(message->getFenraId()) + " " +
                        std::to_string(message->getStatusFlags().getBits()));
    }

private:
    // Takes the base class so that one method serves all five message types.
    void note(const Tdf& message)
    {
        groups.push_back(message.getMemoryGroup());
        liveDuringCall = allocator->liveCount();
    }
};
} // namespace

TEST(UserSessionsNotifications, EachArrivesAsAFreshTemporaryMessageThatGoesAfterTheHandler)
{
    CountingAllocator allocator;
    // Declared before the service and the messages, so it is destroyed after them and their blocks
    // are freed while the groups still stand.
    ScopedMemoryGroups groups(&allocator);
    FakeService service;
    UserSessionsComponent* sessions = UserSessionsComponent::createComponent(service);
    ASSERT_NE(sessions, nullptr);
    SessionListener listener;
    listener.allocator = &allocator;
    sessions->setUserAddedHandler(Functor<NotifyUserAdded*>::bind<&SessionListener::added>(&listener));
    sessions->setUserSessionExtendedDataUpdateHandler(
        Functor<UserSessionExtendedDataUpdate*>::bind<&SessionListener::update>(&listener));
    sessions->setUserRemovedHandler(Functor<NotifyUserRemoved*>::bind<&SessionListener::removed>(&listener));
    sessions->setUserSessionDisconnectedHandler(
        Functor<UserSessionDisconnectReason*>::bind<&SessionListener::disconnected>(&listener));
    sessions->setUserUpdatedHandler(Functor<UserStatus*>::bind<&SessionListener::updated>(&listener));

    NotifyUserAdded added(kDefaultMemoryGroup);
    added.getUserInfo().setName("Marlowe");
    // The switch comes first because the getter's result is used at once, without a null check.
    added.getExtendedData().getAddress().switchActiveMember(kHostNameAddressMember);
    added.getExtendedData().getAddress().getHostNameAddress()->setHostName(
        "a-host-name-long-enough-to-need-a-block.dovgame.test");
    added.getExtendedData().getAddress().getHostNameAddress()->setPort(uint16_t(3659));
    added.getExtendedData().getQosData().setNatType(NAT_TYPE_MODERATE);
    // Taken after the message is filled, so its own blocks are in the base count and only those
    // made for the delivery can raise it.
    const uint32_t sourceBlocks = allocator.liveCount();
    service.notify(0x7802, 2, added);
    EXPECT_GT(listener.liveDuringCall, sourceBlocks) << "the message the handler read lived in memory of its own";
    EXPECT_EQ(allocator.liveCount(), sourceBlocks) << "and went after the call";

    UserSessionExtendedDataUpdate update(kDefaultMemoryGroup);
    // This id is 2 to the power 32 plus 1, or 4294967297; cut to 32 bits it would read 1. The ids
    // -2 and the largest int64_t further down cover the sign and the upper end.
    update.setFenraId(int64_t(0x100000001));
    update.getExtendedData().getAddress().switchActiveMember(kIpPairAddressMember);
    update.getExtendedData().getAddress().getIpPairAddress()->getExternalAddress().setIp(0x5DB8D822u);
    service.notify(0x7802, 1, update);
    NotifyUserRemoved removed(kDefaultMemoryGroup);
    removed.setFenraId(int64_t(-2));
    service.notify(0x7802, 3, removed);
    UserSessionDisconnectReason reason(kDefaultMemoryGroup);
    service.notify(0x7802, 4, reason);
    UserStatus status(kDefaultMemoryGroup);
    status.setFenraId(int64_t(0x7FFFFFFFFFFFFFFF));
    // Bits 31 and 0 are set, so the text must be 2147483649; a signed 32-bit reading would print a
    // negative number.
    status.getStatusFlags().setBits(0x80000001u);
    service.notify(0x7802, 5, status);

    EXPECT_EQ(listener.heard,
              (std::vector<std::string>{"added Marlowe a-host-name-long-enough-to-need-a-block.dovgame.test:3659 nat 1",
                                        "update 4294967297 1572395042", "removed -2", "disconnected 0",
                                        "updated 9223372036854775807 2147483649"}));
    // The parentheses make a vector of five equal entries, one for each delivery.
    EXPECT_EQ(listener.groups, (std::vector<MemoryGroup>(5, kTemporaryMemoryGroup)));
}
} // namespace Fenra::Testing
