/*
 * Checks the best-score messages byte for byte, the enumeration tables and the component's names,
 * creation and per-user set-up. The message tests share a fixture that installs a counting
 * allocator, and compare hand-written bytes with the encoder's output before decoding the same
 * bytes. The component tests set up what they need themselves: bare components for names, a real
 * hub with two users for registration, and an allocator that can refuse for the factory. There the
 * order matters, as the allocator has to outlive the hub and the net connection has to be started
 * before it.
 */
#include "online/components/vantix/vantix_component.h"

#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/tdf/tdf_member_list_test_support.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The rivalry messages on the wire and the component's names and set-up.
namespace Fenra::Testing
{
namespace
{
using Bytes = std::vector<uint8_t>;

// Lets expected bytes be written one member to a row and then compared as a single run.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Visits a fresh message and returns its table as text. It constructs the message in the default
// group, so it can run only while a fixture has the groups installed.
template <class T> std::string VantixMembersOf()
{
    T message(kDefaultMemoryGroup);
    MemberList list;
    message.visit(list, message, message);
    return list.text;
}

// Appends an entry and fills it in place through the pointer pullBack returns. A failed ASSERT
// leaves only this helper, which must return void for that, so the calling test goes on and its
// own checks have to notice the missing entry.
void AddRequest(PRV::BestScoresRequest& request, uint32_t eventId, const char* statName, uint32_t index,
                PRV::VehicleType side)
{
    PRV::BestScoreRequest* entry = request.getScoreRequests().pullBack();
    ASSERT_NE(entry, nullptr);
    entry->setEventId(eventId);
    entry->setStatName(statName);
    entry->setRequestIndex(index);
    entry->setVehicleType(side);
}

// The allocator is declared first because groups keeps its address and has to be torn down before
// it.
class VantixMessages : public ::testing::Test
{
protected:
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
};
} // namespace

TEST_F(VantixMessages, EachClassNamesItselfAndVisitsItsMembersInTagOrder)
{
    // Each case is computed while the array is being built, from temporaries in group 1. The names
    // are kept as std::string copies, so no case depends on a temporary message that is already
    // gone.
    const struct
    {
        std::string members;
        std::string expected;
        std::string name;
        std::string fullName;
        uint32_t tdfId;
        bool registered;
    } cases[] = {
        {VantixMembersOf<PRV::BestScoresRequest>(), "0x8ACA6400 int64 0|0xCA5C7300 list",
         PRV::BestScoresRequest(1).getClassName(), PRV::BestScoresRequest(1).getFullClassName(),
         PRV::BestScoresRequest(1).getTdfId(), PRV::BestScoresRequest(1).isRegisteredTdf()},
        {VantixMembersOf<PRV::BestScoreRequest>(),
         "0x976BB400 uint32 0|0xD39C2500 string 33|0xD69BA600 uint32 0|0xDA5D3900 enum 0",
         PRV::BestScoreRequest(1).getClassName(), PRV::BestScoreRequest(1).getFullClassName(),
         PRV::BestScoreRequest(1).getTdfId(), PRV::BestScoreRequest(1).isRegisteredTdf()},
        {VantixMembersOf<PRV::BestScoresResponse>(), "0xCE3CB300 list", PRV::BestScoresResponse(1).getClassName(),
         PRV::BestScoresResponse(1).getFullClassName(), PRV::BestScoresResponse(1).getTdfId(),
         PRV::BestScoresResponse(1).isRegisteredTdf()},
        {VantixMembersOf<PRV::BestScoreRow>(), "0x976BB400 uint32 0|0xD29B6500 int32 0|0xD69BA600 uint32 0",
         PRV::BestScoreRow(1).getClassName(), PRV::BestScoreRow(1).getFullClassName(),
         PRV::BestScoreRow(1).getTdfId(), PRV::BestScoreRow(1).isRegisteredTdf()},
    };
    // Matched to cases by index alone, so adding or moving a case means doing the same here.
    const char* names[] = {"BestScoresRequest", "BestScoreRequest", "BestScoresResponse", "BestScoreRow"};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(cases[i].members, cases[i].expected) << names[i];
        EXPECT_EQ(cases[i].name, names[i]);
        EXPECT_EQ(cases[i].fullName, std::string("Fenra::PRV::") + names[i]);
        EXPECT_EQ(cases[i].tdfId, 0u) << names[i];
        EXPECT_FALSE(cases[i].registered) << names[i];
    }
}

TEST_F(VantixMessages, ARequestOfTwoEventsIsWrittenInTagOrderAndReadsBack)
{
    PRV::BestScoresRequest request(kTemporaryMemoryGroup);
    request.setUserId(1001);
    AddRequest(request, 7, "copTime", 0, PRV::VEHICLE_TYPE_COP);
    AddRequest(request, 300, "race", 9, PRV::VEHICLE_TYPE_RACER);
    // Each member is three tag bytes, a type byte (00 integer, 01 text, 04 list) and its value.
    // Integers put six bits in the first byte and set 0x80 if more follow: 1001 is 15 * 64 + 41,
    // giving 0xA9 0x0F, and 300 is 4 * 64 + 44, giving 0xAC 0x04. A text's length counts its
    // closing zero, so "copTime" has 8. Request index 0 is still written, and a zero byte closes
    // each struct of the list.
    const Bytes expected = Join({
        {0x8A, 0xCA, 0x64, 0x00, 0xA9, 0x0F},                         // mUserId 1001
        {0xCA, 0x5C, 0x73, 0x04, 0x03, 0x02},                         // mScoreRequests, two structs
        {0x97, 0x6B, 0xB4, 0x00, 0x07},                               //   mEventId 7
        {0xD3, 0x9C, 0x25, 0x01, 0x08, 'c', 'o', 'p', 'T', 'i', 'm', 'e', 0x00}, // mStatName
        {0xD6, 0x9B, 0xA6, 0x00, 0x00},                               //   mRequestIndex 0
        {0xDA, 0x5D, 0x39, 0x00, 0x01},                               //   mVehicleType cop
        {0x00},                                                       //   end
        {0x97, 0x6B, 0xB4, 0x00, 0xAC, 0x04},                         //   mEventId 300
        {0xD3, 0x9C, 0x25, 0x01, 0x05, 'r', 'a', 'c', 'e', 0x00},     //   mStatName
        {0xD6, 0x9B, 0xA6, 0x00, 0x09},                               //   mRequestIndex 9
        {0xDA, 0x5D, 0x39, 0x00, 0x02},                               //   mVehicleType racer
        {0x00},                                                       //   end
    });
    EXPECT_EQ(EncodeHeat2(request), expected);

    PRV::BestScoresRequest decoded(kDefaultMemoryGroup);
    // Decodes the hand-written bytes and not the encoder's output, so an error shared by both
    // directions cannot cancel itself out.
    ASSERT_EQ(DecodeHeat2(expected, decoded), 0u);
    EXPECT_EQ(decoded.getUserId(), 1001);
    ASSERT_EQ(decoded.getScoreRequests().vectorSize(), 2u);
    const PRV::BestScoreRequest& second = *decoded.getScoreRequests().at(1);
    EXPECT_EQ(second.getEventId(), 300u);
    EXPECT_STREQ(second.getStatName().c_str(), "race");
    EXPECT_EQ(second.getRequestIndex(), 9u);
    EXPECT_EQ(second.getVehicleType(), PRV::VEHICLE_TYPE_RACER);
    EXPECT_EQ(decoded.getScoreRequests().at(0)->getVehicleType(), PRV::VEHICLE_TYPE_COP);
}

TEST_F(VantixMessages, ASideLeftOutReadsZeroThoughANewEntryStartsAtTheCopSide)
{
    PRV::BestScoreRequest fresh(kDefaultMemoryGroup);
    // Set by the constructor, apart from the default the member table declares.
    EXPECT_EQ(fresh.getVehicleType(), PRV::VEHICLE_TYPE_COP);
    // Only the event id: the decode gives the side its declared default.
    const Bytes eventOnly = {0x97, 0x6B, 0xB4, 0x00, 0x05};
    PRV::BestScoreRequest decoded(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(eventOnly, decoded), 0u);
    EXPECT_EQ(decoded.getEventId(), 5u);
    // Compared as a number because 0 has no enumerator of its own; the sides are 1 and 2. Code
    // reading a received entry has to expect this third value.
    EXPECT_EQ(int32_t(decoded.getVehicleType()), 0);
}

TEST_F(VantixMessages, TextsLongerThanTheirLimitTravelWhole)
{
    // Forty characters against the declared 33: setting, encoding and decoding each have to leave
    // the text uncut. Code copying such a text into a fixed buffer cannot rely on the limit.
    const std::string longName(40, 'x');
    PRV::BestScoresRequest request(kDefaultMemoryGroup);
    AddRequest(request, 1, longName.c_str(), 0, PRV::VEHICLE_TYPE_RACER);
    PRV::BestScoresRequest decoded(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(request), decoded), 0u);
    ASSERT_EQ(decoded.getScoreRequests().vectorSize(), 1u);
    // One side is a std::string, so this compares characters and not pointers.
    EXPECT_EQ(decoded.getScoreRequests().at(0)->getStatName().c_str(), longName);
}

TEST_F(VantixMessages, AClonedResponseOwnsCopiesOfEveryRow)
{
    PRV::BestScoresResponse source(kDefaultMemoryGroup);
    const int32_t scores[] = {81250, -3, 40000};
    for (uint32_t i = 0; i < 3; ++i)
    {
        PRV::BestScoreRow* row = source.getScores().pullBack();
        ASSERT_NE(row, nullptr);
        // Ids run 100, 111, 122 while the request indexes run 2, 1, 0, so a row copied to the
        // wrong place or a member mixed up with the loop index would show.
        row->setEventId(100 + i * 11);
        row->setScore(scores[i]);
        row->setRequestIndex(2 - i);
    }
    // clone returns the concrete type here, so no cast is needed, and the caller owns the result.
    PRV::BestScoresResponse* copy = source.clone(kDefaultMemoryGroup);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getScores().vectorSize(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(copy->getScores().at(i)->getEventId(), 100 + i * 11) << i;
        EXPECT_EQ(copy->getScores().at(i)->getScore(), scores[i]) << i;
        EXPECT_EQ(copy->getScores().at(i)->getRequestIndex(), 2 - i) << i;
        // Equal values alone would also fit shared rows; different addresses show that the list
        // copied the rows themselves.
        EXPECT_NE(copy->getScores().at(i), source.getScores().at(i)) << "a row of its own";
    }
    // Changes one row and the length of the copy. The source has to keep its -3 and its three
    // rows.
    copy->getScores().at(1)->setScore(7);
    copy->getScores().pullBack();
    EXPECT_EQ(source.getScores().at(1)->getScore(), -3);
    EXPECT_EQ(source.getScores().vectorSize(), 3u);
    delete copy;
}

TEST_F(VantixMessages, TheEnumerationTablesAndTheirLookups)
{
    // Holds references to the real maps beside the expected pairs in their stored order, so a
    // reordered table fails just like a changed value.
    const struct
    {
        const TdfEnumMap& map;
        std::vector<std::pair<std::string, int32_t>> pairs;
    } tables[] = {
        {PRV::getVehicleTypeEnumMap(), {{"VEHICLE_TYPE_COP", 1}, {"VEHICLE_TYPE_RACER", 2}}},
        {PRV::getRequestTypeEnumMap(),
         {{"REQUEST_TYPE_ROAD_RULE", 0},
          {"REQUEST_TYPE_RACE", 1},
          {"REQUEST_TYPE_INTERCEPTOR", 2},
          {"REQUEST_TYPE_RACER_PURSUIT_RACE", 3},
          {"REQUEST_TYPE_COP_PURSUIT_RACE", 4}}},
    };
    for (const auto& table : tables)
    {
        // Fatal, because the loop below indexes the entries up to the expected size.
        ASSERT_EQ(table.map.getCount(), table.pairs.size());
        for (size_t i = 0; i < table.pairs.size(); ++i)
        {
            EXPECT_EQ(table.map.getEntries()[i].name, table.pairs[i].first);
            EXPECT_EQ(table.map.getEntries()[i].value, table.pairs[i].second);
        }
    }
    // Compares addresses: the overload chosen by the enum's type has to return the very table
    // checked above and not an equal one.
    EXPECT_EQ(&tdfEnumMapOf(PRV::VehicleType()), &PRV::getVehicleTypeEnumMap()) << "the members' table";

    const char* name = nullptr;
    // The return value tells whether the number is known, but the name is set either way, so a
    // caller that only prints may ignore the result.
    EXPECT_FALSE(PRV::VehicleTypeToString(PRV::VehicleType(0), &name));
    EXPECT_STREQ(name, "UNKNOWN");
    EXPECT_TRUE(PRV::VehicleTypeToString(PRV::VEHICLE_TYPE_RACER, &name));
    EXPECT_STREQ(name, "VEHICLE_TYPE_RACER");
    EXPECT_TRUE(PRV::RequestTypeToString(PRV::REQUEST_TYPE_COP_PURSUIT_RACE, &name));
    EXPECT_STREQ(name, "REQUEST_TYPE_COP_PURSUIT_RACE");

    PRV::VehicleType side = PRV::VehicleType(0);
    // Lower case is accepted, so parsing ignores case.
    EXPECT_TRUE(PRV::parseVehicleType("vehicle_type_racer", &side));
    EXPECT_EQ(side, PRV::VEHICLE_TYPE_RACER);
    EXPECT_FALSE(PRV::parseVehicleType("VEHICLE_TYPE_TRUCK", &side));
    // A null name is refused like an unknown one and is not dereferenced.
    EXPECT_FALSE(PRV::parseVehicleType(nullptr, &side));
    EXPECT_EQ(side, PRV::VEHICLE_TYPE_RACER) << "an unknown name leaves the value";
    // Starts at a different value because the expected result is 0; otherwise a parse that wrote
    // nothing could go unnoticed.
    PRV::RequestType type = PRV::REQUEST_TYPE_RACE;
    EXPECT_TRUE(PRV::parseRequestType("Request_Type_Road_Rule", &type));
    EXPECT_EQ(type, PRV::REQUEST_TYPE_ROAD_RULE);
}

TEST(VantixComponentNames, CommandsErrorsAndNotifications)
{
    // The name lookups work without a manager, so null is enough here.
    VantixComponent vantix(nullptr);
    EXPECT_STREQ(vantix.getComponentName(), "VantixComponent");
    EXPECT_EQ(vantix.getComponentId(), 0x801u);
    // Only command 11 has a name. The others give an empty string and not null, so the result can
    // be printed without a check; 0x801 shows that the component id is not taken for a command.
    const struct
    {
        uint16_t command;
        const char* name;
    } commands[] = {{11, "getBestScores"}, {1, ""}, {12, ""}, {0, ""}, {0x801, ""}};
    for (const auto& c : commands)
        EXPECT_STREQ(vantix.getCommandName(c.command), c.name) << c.command;
    // The low half of a code is the component id and the high half the error number: 0x00020801 is
    // error 2 of 0x801. The same number under 0x800 has no name here, nor has the unused number 3,
    // so both halves have to match.
    const struct
    {
        uint32_t error;
        const char* name;
    } errors[] = {
        {0x00010801u, "VANTIX_ERR_UNKNOWN"}, {0x00020801u, "VANTIX_ERR_BAD_REQUEST"}, {0x00030801u, ""},
        {0x00020800u, ""},                   {0x80040000u, ""},                       {0u, ""},
    };
    for (const auto& e : errors)
        EXPECT_STREQ(vantix.getErrorName(int32_t(e.error)), e.name) << std::hex << e.error;
    for (uint16_t id : {0, 1, 11})
        EXPECT_STREQ(vantix.getNotificationName(id), "");
    const uint8_t payload[] = {0x97, 0x6B, 0xB4, 0x00, 0x05};
    // No expectation follows; the call only has to return when handed a notification the component
    // has no name for.
    vantix.onNotification(1, payload, sizeof payload);
}

// Follows registration through a real hub: create once, remember each user's proxy, create again
// by both routes, then compare.
TEST(VantixComponentSetUp, EveryLocalUserGetsOneProxyHoweverOftenItIsCreated)
{
    // Declared first so that it outlives the hub, whose blocks are counted after destroy.
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    ASSERT_TRUE(netConn.started());
    FenraHub::InitParameters parameters = TestHubParameters();
    // Two users are the fewest that can show that the proxies are separate.
    parameters.userCount = 2;
    FenraHub* hub = nullptr;
    ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
    // One call on the hub reaches the manager of every local user.
    VantixComponent::createComponent(hub);
    Component* first[2] = {};
    for (uint32_t user = 0; user < 2; ++user)
    {
        ComponentManager* manager = hub->getComponentManager(user);
        first[user] = manager->getVantixComponent();
        ASSERT_NE(first[user], nullptr) << user;
        EXPECT_STREQ(first[user]->getComponentName(), "VantixComponent");
        EXPECT_EQ(first[user]->getComponentManager(), manager);
    }
    EXPECT_NE(first[0], first[1]);
    // Taken after the first creation, so any increase later on would come from the repeated calls.
    const uint32_t held = hub->getComponentManager(0)->getComponentCount();
    VantixComponent::createComponent(hub);
    // The other route in, for a single manager; it too has to keep the proxy already there, as the
    // pointers compared below show.
    VantixComponent::addToManager(*hub->getComponentManager(1));
    for (uint32_t user = 0; user < 2; ++user)
        EXPECT_EQ(hub->getComponentManager(user)->getVantixComponent(), first[user]) << user;
    EXPECT_EQ(hub->getComponentManager(0)->getComponentCount(), held);
    // A null hub is accepted and does nothing that this test could see.
    VantixComponent::createComponent(nullptr);
    FenraHub::destroy(hub);
    // The hub owns the proxies, so destroying it has to return their blocks too. The pointers in
    // first dangle from here on.
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST(VantixComponentSetUp, TheFactoryAllocatesFromTheDefaultGroupAndGivesNullWhenRefused)
{
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    ComponentManager manager(nullptr, 0);
    // Set after the manager is built, so only the creation attempts meet a refusing allocator.
    allocator.refuse = true;
    EXPECT_EQ(VantixComponent::create(manager), nullptr);
    // addComponent hands the factory's null on to its caller, so code adding a component has to
    // check the result.
    EXPECT_EQ(manager.addComponent(0x801, &VantixComponent::create), nullptr);
    allocator.refuse = false;
    // Forgets earlier requests, leaving just the one made by the next create to be counted.
    allocator.requests.clear();
    Component* made = VantixComponent::create(manager);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(allocator.requests.size(), 1u);
    // A single request of exactly the object's size means that construction allocates nothing
    // further.
    EXPECT_EQ(allocator.requests[0].size, sizeof(VantixComponent));
    EXPECT_EQ(allocator.requests[0].flags, 1u) << "group 1, not a temporary block";
    EXPECT_EQ(made->getComponentManager(), &manager);
    EXPECT_EQ(made->getComponentId(), 0x801u);
    // This component came straight from create and was not added to the manager, so the test has
    // to free it, through the same group it was allocated from.
    deleteInDefaultGroup(made);
}
} // namespace Fenra::Testing
