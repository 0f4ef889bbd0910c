/*
 * Exercises the event list through the game-logic module's own instance: which records are kept
 * and in what order, when they expire, and what passes to and from other machines and scripts.
 * Tests fill the list by Add, by a dispatched message or from a Lua chunk, then read back the ids
 * or the recorded outgoing messages. The expiry test also moves the simulation clock by hand
 * before each Update.
 */
#include "gamelogic/modes/synchronised_events.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <vector>

#include "gamelogic/modes/mode_test_world.h"

namespace synchronised_events_test
{
class SynchronisedEventsTest : public mode_test::GameLogicWorld
{
protected:
    SynchronisedEventList& list() { return module->synchronisedEvents; }
    // Ids in storage order, so comparing this vector checks the order of the records as well as
    // which ones are held.
    std::vector<uint32_t> Ids()
    {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < list().eventCount; ++i)
            ids.push_back(list().events[i].id);
        return ids;
    }
    void SetNow(int64_t us) { system->GetSimClock()->timeUs = uint64_t(us); }
};

TEST_F(SynchronisedEventsTest, ARepeatedIdMovesToTheEndAndAFifthDropsTheOldest)
{
    list().Add(1, 100, false);
    list().Add(2, 200, false);
    list().Add(3, 300, false);
    list().Add(1, 150, false);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{2, 3, 1})) << "one record per id, the newest last";
    ASSERT_NE(list().Find(1), nullptr);
    EXPECT_EQ(list().Find(1)->time, 150);
    // Three records are held here, so 4 takes the last place and it is 5 that pushes one out. That
    // one is 2, because the second Add of 1 moved it behind 3.
    list().Add(4, 400, false);
    list().Add(5, 500, false);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 1, 4, 5})) << "the oldest goes";
    EXPECT_EQ(list().Find(2), nullptr);
    // The list is full, but an id already held needs no new place: 4 returns behind 5 and 3 is not
    // pushed out.
    list().Add(4, 450, false);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 1, 5, 4})) << "replacing one keeps the others";
    EXPECT_TRUE(Sent().empty()) << "nothing asked to be sent";
    EXPECT_TRUE(list().IsReady());
    EXPECT_EQ(list().eventCount, 0u) << "the load step empties the list";
}

TEST_F(SynchronisedEventsTest, EventsAreForgottenTenSecondsAfterTheirTime)
{
    SetNow(50000000);
    list().Add(1, 40000000, false);  // exactly ten seconds old: stays
    list().Add(2, 39999999, false);  // older: goes
    list().Add(3, 70000000, false);  // in the future: stays
    list().Add(4, 10, false);        // long past, behind one that goes: the next one is looked at
    list().Update();
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 3}));
    // One microsecond later event 1 is 10000001 microseconds old and passes the limit.
    SetNow(50000001);
    list().Update();
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{3}));
    SetNow(80000000);
    list().Update();
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{3})) << "ten seconds after a future time";
    SetNow(80000001);
    list().Update();
    EXPECT_TRUE(Ids().empty());
}

TEST_F(SynchronisedEventsTest, AddedEventsGoToEveryMachineAndReceivedOnesAreNeverSentOn)
{
    list().Add(77, 1234567, true);
    ASSERT_EQ(Sent().size(), 1u);
    const auto* sent = static_cast<const SynchronisedEventMessage*>(Sent()[0]);
    EXPECT_EQ(sent->GetType(), 32u);
    EXPECT_EQ(sent->recipientMask, 0xFF);
    EXPECT_EQ(sent->event, 77);
    EXPECT_EQ(sent->time, 1234567);
    ClearSent();
    SynchronisedEventMessage received;
    // The lookup below uses the unsigned form of the same 32 bits: -5 becomes 4294967291.
    received.event = -5;
    received.time = 999;
    received.peerSlot = 3;
    module->DispatchNetworkMessage(received);
    EXPECT_EQ(received.handled, 1);
    EXPECT_TRUE(Sent().empty());
    ASSERT_NE(list().Find(uint32_t(-5)), nullptr);
    EXPECT_EQ(list().Find(uint32_t(-5))->time, 999);
}

TEST_F(SynchronisedEventsTest, TheScriptFunctionsAddInSecondsAndAnswerNilForAnUnknownId)
{
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    lua_register(L, "AddSynchronisedNetworkEvent", SynchronisedEventList::ScriptAddSynchronisedNetworkEvent);
    lua_register(L, "GetSynchronisedNetworkEventTime", SynchronisedEventList::ScriptGetSynchronisedNetworkEventTime);
    // The fraction tells truncation from rounding: 2.5000009 seconds is 2500000.9 microseconds,
    // which truncates to 2500000 but would round to 2500001.
    ASSERT_EQ(luaL_dostring(L, "AddSynchronisedNetworkEvent(9, 2.5000009)\n"
                               "known = GetSynchronisedNetworkEventTime(9)\n"
                               "unknown = GetSynchronisedNetworkEventTime(10)\n"),
              0)
        << lua_tostring(L, -1);
    ASSERT_NE(list().Find(9), nullptr);
    EXPECT_EQ(list().Find(9)->time, 2500000) << "seconds times a million, truncated";
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{32}));
    lua_getglobal(L, "known");
    EXPECT_DOUBLE_EQ(lua_tonumber(L, -1), 2.5);
    lua_getglobal(L, "unknown");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_close(L);
}
} // namespace synchronised_events_test
