/*
 * Checks the error names and the component table they depend on. The expected names are written
 * out beside their codes, so a shifted entry in the lookup tables shows up as a mismatch. Small
 * fake components, made by factory functions handed to addComponent, supply names for component
 * codes and fill the ComponentManager whose order and lookups are tested. Allocations go through a
 * counting allocator, which shows whether the manager frees what it holds.
 */
#include "online/client/core/fenra_error.h"

#include "online/client/core/component_manager.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Fenra::Testing
{
namespace
{
// Pairs a full 32-bit code with its name, so the test does not repeat the index arithmetic it is
// checking.
struct NamedCode
{
    uint32_t code;
    const char* name;
};

// Copied from the framework and SDK error tables.
constexpr NamedCode kFrameworkAndSdkNames[] = {
    {0x40010000u, "ERR_SYSTEM"},
    {0x40020000u, "ERR_COMPONENT_NOT_FOUND"},
    {0x40030000u, "ERR_COMMAND_NOT_FOUND"},
    {0x40040000u, "ERR_AUTHENTICATION_REQUIRED"},
    {0x40050000u, "ERR_TIMEOUT"},
    {0x40060000u, "ERR_DISCONNECTED"},
    {0x40070000u, "ERR_DUPLICATE_LOGIN"},
    {0x40080000u, "ERR_AUTHORIZATION_REQUIRED"},
    {0x40090000u, "ERR_CANCELED"},
    {0x400A0000u, "ERR_CUSTOM_REQUEST_HOOK_FAILED"},
    {0x400B0000u, "ERR_CUSTOM_RESPONSE_HOOK_FAILED"},
    {0x400C0000u, "ERR_STRING_TOO_LONG"},
    {0x400D0000u, "ERR_INVALID_ENUM_VALUE"},
    {0x80010000u, "SDK_ERR_INVALID_STATE"},
    {0x80020000u, "SDK_ERR_RPC_SEND_FAILED"},
    {0x80030000u, "SDK_ERR_IN_PROGRESS"},
    {0x80040000u, "SDK_ERR_RPC_TIMEOUT"},
    {0x80050000u, "SDK_ERR_RPC_CANCELED"},
    {0x80060000u, "SDK_ERR_NOT_CONNECTED"},
    {0x80070000u, "SDK_ERR_INVALID_LOGIN_ACTION"},
    {0x80080000u, "SDK_ERR_INVALID_USER_INDEX"},
    {0x80090000u, "SDK_ERR_NO_CONSOLE_ID"},
    {0x800A0000u, "SDK_ERR_NO_CONSOLE_USERNAME"},
    {0x800B0000u, "SDK_ERR_TOS_UNAVAILABLE"},
    {0x800C0000u, "SDK_ERR_NO_MEM"},
    {0x800D0000u, "SDK_ERR_CONN_FAILED"},
    {0x800E0000u, "SDK_ERR_SERVER_DISCONNECT"},
    {0x800F0000u, "SDK_ERR_DISCONNECT_OVERFLOW"},
    {0x80100000u, "SDK_ERR_MAVRENSOCK_UNINITIALIZED"},
    {0x80110000u, "SDK_ERR_NO_MULTIPLAYER_PRIVILEGE"},
    {0x80120000u, "SDK_ERR_MINIMUM_AGE_CHECK_FAILED"},
    {0x80130000u, "SDK_ERR_USER_EXTENDED_DATA_NOT_AVAILABLE"},
    {0x80140000u, "SDK_ERR_NO_CLIENT_NAME_PROVIDED"},
    {0x80150000u, "SDK_ERR_NO_CLIENT_VERSION_PROVIDED"},
    {0x80160000u, "SDK_ERR_NO_CLIENT_SKU_ID_PROVIDED"},
    {0x80170000u, "SDK_ERR_NO_SERVICE_NAME_PROVIDED"},
    {0x80180000u, "SDK_ERR_FENRA_HUB_ALREADY_INITIALIZED"},
    {0x80190000u, "SDK_ERR_QOS_PINGSITE_NOT_INITIALIZED"},
    {0x801A0000u, "SDK_ERR_MV_VERSION_MISMATCH"},
};

// A component that names its errors from a two-entry table, as the redirector names 0x00010005.
class NamingComponent final : public Component
{
public:
    NamingComponent(ComponentManager* manager, uint16_t id) : Component(manager, id) {}
    const char* getComponentName() const override { return "NamingComponent"; }
    const char* getCommandName(uint16_t) const override { return ""; }
    const char* getNotificationName(uint16_t) const override { return ""; }
    const char* getErrorName(int32_t error) const override
    {
        // The code arrives signed; it is compared as unsigned so that codes with the top bit set
        // would compare by their bits as well.
        return uint32_t(error) == 0x00010005u ? "REDIRECTOR_NO_MATCHING_INSTANCE" : "";
    }
    void onNotification(uint32_t, const uint8_t*, uint32_t) override {}
};

// The id 5 must equal the low half of 0x00010005, since that half selects the component to ask.
Component* MakeRedirectorLike(ComponentManager& manager)
{
    return newInDefaultGroup<NamingComponent>(&manager, uint16_t(5));
}

// A factory receives only the manager, so the id has to be part of the function itself; each Id
// gives a separate function to pass to addComponent.
template <uint16_t Id> Component* MakeComponentAs(ComponentManager& manager)
{
    return newInDefaultGroup<NamingComponent>(&manager, Id);
}

// With a component held under id 0, a code whose low half is 0 reaches a real component once the
// tables have refused it.
Component* MakeComponentZero(ComponentManager& manager)
{
    return newInDefaultGroup<NamingComponent>(&manager, uint16_t(0));
}
} // namespace

TEST(FenraErrorNames, FrameworkAndClientCodesAreNamedAsTheirTablesGiveThem)
{
    // No manager is passed, so the tables are the only possible source of these names.
    for (const NamedCode& entry : kFrameworkAndSdkNames)
        EXPECT_STREQ(errorName(nullptr, entry.code), entry.name) << std::hex << entry.code;
    // The server's time-out and the client's are different codes.
    EXPECT_STRNE(errorName(nullptr, 0x40050000u), errorName(nullptr, 0x80040000u));
}

TEST(FenraErrorNames, OtherCodesAskTheComponentOfTheirLowHalf)
{
    CountingAllocator allocator;
    ScopedMemoryGroups groups(&allocator);
    // Declared after the allocator and the memory groups, so it is destroyed first and its
    // components are freed while both are still in place.
    ComponentManager manager(nullptr, 0);
    // Component 5 is not there yet: the lookup finds nothing and the name is empty.
    EXPECT_STREQ(errorName(&manager, 0x00010005u), "");
    ASSERT_NE(manager.addComponent(5, &MakeRedirectorLike), nullptr);
    EXPECT_STREQ(errorName(&manager, 0x00010005u), "REDIRECTOR_NO_MATCHING_INSTANCE");
    // Here the component is found but does not know the code, so the empty name is its own answer.
    EXPECT_STREQ(errorName(&manager, 0x00020005u), "");
    // Codes next to the tables and codes with a component in them are not the tables' names.
    ASSERT_NE(manager.addComponent(0, &MakeComponentZero), nullptr);
    // 0x801B0000 and 0x400E0000 lie one step past the last entries, 0x40000000 and 0x80000000 one
    // step before the first. 0x40010005 would be ERR_SYSTEM but for its low half, which sends it
    // to component 5.
    for (uint32_t code : {0x801B0000u, 0x400E0000u, 0x40000000u, 0x80000000u, 0x40010005u, 0u})
        EXPECT_STREQ(errorName(&manager, code), "") << std::hex << code;
}

TEST(ComponentManagerTable, ComponentsAreKeptInIdOrderOnceEach)
{
    CountingAllocator allocator;
    ScopedMemoryGroups groups(&allocator);
    {
        // The inner scope ends the manager before the live allocations are counted.
        ComponentManager manager(nullptr, 3);
        struct Make
        {
            static Component* nine(ComponentManager& m)
            {
                return newInDefaultGroup<NamingComponent>(&m, uint16_t(9));
            }
            static Component* one(ComponentManager& m)
            {
                return newInDefaultGroup<NamingComponent>(&m, uint16_t(1));
            }
            // A factory that makes nothing, for the case where addComponent has no component to
            // keep.
            static Component* none(ComponentManager&) { return nullptr; }
        };
        // Added as 9, 5, 1 and expected at positions 2, 1, 0: the table sorts by id, whatever the
        // order of adding.
        Component* nine = manager.addComponent(9, &Make::nine);
        Component* five = manager.addComponent(5, &MakeRedirectorLike);
        Component* one = manager.addComponent(1, &Make::one);
        // The second 5 is refused and the first stays, as the count of 3 and the pointer at
        // position 1 show.
        EXPECT_EQ(manager.addComponent(5, &MakeRedirectorLike), nullptr);
        EXPECT_EQ(manager.addComponent(7, &Make::none), nullptr);
        ASSERT_EQ(manager.getComponentCount(), 3u);
        EXPECT_EQ(manager.getComponentAt(0), one);
        EXPECT_EQ(manager.getComponentAt(1), five);
        EXPECT_EQ(manager.getComponentAt(2), nine);
        EXPECT_EQ(manager.getComponent(9), nine);
        EXPECT_EQ(manager.getComponent(7), nullptr);
        EXPECT_EQ(nine->getComponentManager(), &manager);
        EXPECT_STREQ(manager.getComponentName(5), "NamingComponent");
        // For an id that is not held, the name calls give an empty string where getComponent gives
        // null, so their results can be printed without a check.
        EXPECT_STREQ(manager.getComponentName(6), "");
        EXPECT_STREQ(manager.getCommandName(6, 1), "");
        EXPECT_STREQ(manager.getNotificationName(6, 1), "");
        manager.onNotification(6, 1, nullptr, 0); // dropped
        EXPECT_EQ(manager.getUserIndex(), 3u);
    }
    EXPECT_EQ(allocator.liveCount(), 0u) << "the manager ends its components";
}

// The game's services find their proxies by id: a present id gives its proxy, an id between two
// held ones or above the last gives null, and each fixed form asks for its own id.
TEST(ComponentManagerTable, LookupFindsOnlyHeldIdsAndTheFixedFormsAskForTheirOwn)
{
    CountingAllocator allocator;
    ScopedMemoryGroups groups(&allocator);
    {
        ComponentManager manager(nullptr, 0);
        EXPECT_EQ(manager.getComponent(9), nullptr) << "an empty table";
        Component* util = manager.addComponent(9, &MakeComponentAs<9>);
        Component* locker = manager.addComponent(20, &MakeComponentAs<20>);
        Component* petitions = manager.addComponent(27, &MakeComponentAs<27>);
        Component* reports = manager.addComponent(28, &MakeComponentAs<28>);
        // 0x801 needs more than one byte; an id cut to 8 bits would become 1 and the lookup would
        // miss.
        Component* rivals = manager.addComponent(0x801, &MakeComponentAs<0x801>);
        // The misses sit on both sides of held ids: 8 and 10 around 9, 21 after 20, 29 after 28,
        // 0x800 and 0x802 around 0x801. A search that settles for the nearest entry instead of an
        // equal one would fail here.
        const struct
        {
            uint16_t id;
            Component* expected;
        } lookups[] = {{9, util},         {20, locker}, {27, petitions}, {28, reports}, {0x801, rivals},
                       {0, nullptr},      {8, nullptr}, {10, nullptr},   {21, nullptr}, {29, nullptr},
                       {0x800, nullptr}, {0x802, nullptr}, {0xFFFF, nullptr}};
        for (const auto& l : lookups)
            EXPECT_EQ(manager.getComponent(l.id), l.expected) << std::hex << l.id;
        // Five different components are held, so a fixed form that asked for a neighbour's id
        // would return the wrong pointer, not just null.
        EXPECT_EQ(manager.getUtilComponent(), util);
        EXPECT_EQ(manager.getLockerComponent(), locker);
        EXPECT_EQ(manager.getGpsContentControllerComponent(), petitions);
        EXPECT_EQ(manager.getGameReportingComponent(), reports);
        EXPECT_EQ(manager.getVantixComponent(), rivals);
    }
    // With nothing added, the fixed forms give null and do not create the component they ask for.
    ComponentManager bare(nullptr, 0);
    EXPECT_EQ(bare.getUtilComponent(), nullptr);
    EXPECT_EQ(bare.getVantixComponent(), nullptr);
}

TEST(FenraErrorNames, NetworkAdapterResultsAreNamedByValue)
{
    const char* const expected[] = {
        "ERR_OK",           "ERR_CONNECTION_FAILED", "ERR_ADAPTER_NOT_INITIALIZED", "ERR_CANNOT_INIT_NETWORK",
        "ERR_PLAYER_EXIST", "ERR_BAD_INPUT",         "ERR_NOT_IMPLEMENTED",         "ERR_INTERNAL"};
    for (int32_t value = 0; value < 8; ++value)
        EXPECT_STREQ(networkAdapterErrorName(value), expected[value]);
    // 8 is the first value past the eight names; -1 checks that a negative value is refused before
    // it is used as an index.
    for (int32_t value : {8, -1, 1000})
        EXPECT_STREQ(networkAdapterErrorName(value), "UNKNOWN");
}
} // namespace Fenra::Testing
