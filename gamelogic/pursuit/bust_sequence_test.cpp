#include <gtest/gtest.h>

#include "flow/script/script_host_test_support.h"

#include <lua.hpp>

#include "gamelogic/pursuit/bust_sequence.h"
#include "gamelogic/pursuit/feedback_sequences_test_support.h"
#include "gamelogic/pursuit/pursuit_script_functions.h"
#include "gamelogic/scriptapi/feedback_script_functions.h"
#include "gamelogic/scriptapi/general_script_functions.h"
#include "gamelogic/pursuit/role_test_world.h"
#include "gamelogic/pursuit/sequence_set_test_support.h"
#include "network/telemetry_event.h"
#include "network/online_state_seam.h"

namespace bust_sequence_test
{
using L = sequence_test::SequenceSetData;
using Strings = std::vector<std::string>;

class BustSequenceTest : public role_test::RoleWorldTest
{
protected:
    void SetUp() override
    {
        RoleWorldTest::SetUp();
        set.InstallInto(busting());
    }
    // The telemetry reasons reported, as "kind why".
    static Strings Reports()
    {
        Strings out;
        for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
        {
            const ManagerCallLog::Entry& e = ManagerCallLog::GetEntry(i);
            if (std::string(e.manager) == "Telemetry")
                out.push_back(std::to_string(e.argument) + " " + e.operation);
        }
        return out;
    }
    void Wreck(int32_t car, int32_t cause)
    {
        role_test::Roles().crashed[car] = cause != 0;
        role_test::Roles().wreckCause[car] = cause;
    }
    L set;
};

TEST_F(BustSequenceTest, TheVictimsViewByCauseSidesAndSpeed)
{
    struct Row
    {
        const char* what;
        int32_t cause;
        bool wrecked;
        bool aggressorCop;
        float victimMph;
        uint32_t expected;
        const char* why;
    };
    const Row rows[] = {
        {"EMP", 3, true, true, 80.0f, L::Id(L::kVictimEmp, 0), "EMP"},
        {"spike strip", 4, true, true, 5.0f, L::Id(L::kVictimSpike, 0), "Spike"},
        {"helicopter spike strip", 5, true, false, 5.0f, L::Id(L::kVictimHeliSpike, 0), "HeliSpk"},
        {"a cause of a car not wrecked", 3, false, true, 80.0f, L::Id(L::kVictimBustByCop, 0), "Busted"},
        {"slow racer", 0, false, true, 12.0f, L::Id(L::kVictimStanding, 0), "Static"},
        {"racer at 40", 0, false, true, 40.0f, L::Id(L::kVictimBustByCop, 0), "Busted"},
        {"taken down by a racer", 0, false, false, 12.0f, L::Id(L::kVictimTakedownByRacer, 0), "Busted"},
    };
    Racer(2), Drive(2, 0.0f);
    busting().victimStrike = busting().aggressorStrike = 2;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        module->competitors.records[5] = Competitor();
        AddCompetitor(5, kCompetitorAI, r.aggressorCop, -1, 5), Drive(5, 10.0f);
        Drive(2, 0.0f, 0.0f, r.victimMph);
        role_test::Roles().crashed[2] = r.wrecked;
        role_test::Roles().wreckCause[2] = r.cause;
        ManagerCallLog::Clear();
        EXPECT_EQ(BustSequences::ChooseVictimSequence(busting(), 5, 2), r.expected) << "always the first entry";
        EXPECT_EQ(Reports(), (Strings{std::string("26 ") + r.why}));
    }
}

TEST_F(BustSequenceTest, EachChoiceReportsTheEventThePositionTheVehicleAndTheReason)
{
    OnlineStateSeam::Telemetry(*network).telemetryEnabled = 1;
    uint8_t* base = memory.Base();
    auto* entry = reinterpret_cast<ResourceEntry*>(base + 0x8000);
    const int32_t eventId = 4242;
    std::memcpy(base + 0x8100, &eventId, sizeof eventId);
    entry->data[MAIN] = memory.Address(0x8100);
    entry->size[MAIN] = 16;
    module->eventData.currentEvent.entry = entry;
    module->eventData.currentEvent.offset = 0;
    Racer(2);
    PlaceCar(2, -3.7f, 1.2f, 250.9f);
    Cop(5), Drive(5, 10.0f);
    networkInput->telemetry.count = 0;
    BustSequences::ChooseVictimSequence(busting(), 5, 2);
    ASSERT_EQ(networkInput->telemetry.count, 1u);
    const TelemetryEventRecord& r = networkInput->telemetry.events[0];
    EXPECT_EQ(r.stringTag, TelemetryTag("BSTD")) << "kind 26";
    EXPECT_STREQ(r.parameters, "evid=4242\nposn=-3.1.250\nvhid=0\nwhy1=Static\n") << "each part truncated";
    BustSequences::ChooseObserverSequence(busting(), 5, 2);
    BustSequences::ChooseCrashSequence(busting(), 2, true);
    module->competitors.records[2].car = -1;
    BustSequences::ChooseCrashSequence(busting(), 2, false);
    ASSERT_EQ(networkInput->telemetry.count, 4u);
    EXPECT_EQ(networkInput->telemetry.events[1].stringTag, TelemetryTag("BUST")) << "kind 32";
    EXPECT_EQ(networkInput->telemetry.events[2].stringTag, TelemetryTag("CRSH")) << "kind 27: not wrecked";
    EXPECT_STREQ(networkInput->telemetry.events[3].parameters, "evid=4242\nposn=0.0.0\nvhid=0\nwhy1=Traffic\n")
        << "no car";
    module->eventData.currentEvent = DovResource::THandle();
}

TEST_F(BustSequenceTest, TheOnlookersViewIndexesByTheAggressorsStrike)
{
    Racer(2), Drive(2, 0.0f);
    Cop(5), Drive(5, 10.0f);
    busting().aggressorStrike = 5;
    Wreck(2, 3);
    ManagerCallLog::Clear();
    EXPECT_EQ(BustSequences::ChooseObserverSequence(busting(), 5, 2), L::Id(L::kEmp, 2)) << "strike 5 of three: the third";
    EXPECT_EQ(Reports(), (Strings{"32 EMP"}));
    EXPECT_EQ(Log("Awards", "EmpTakedown"), (Strings{"EmpTakedown " + std::to_string((5ull << 32) | 2)}));
    busting().aggressorStrike = 1;
    Wreck(2, 4);
    EXPECT_EQ(BustSequences::ChooseObserverSequence(busting(), 5, 2), L::Id(L::kSpike, 1));
    Wreck(2, 5);
    EXPECT_EQ(BustSequences::ChooseObserverSequence(busting(), 5, 2), L::Id(L::kHeliSpike, 1));
    Wreck(2, 0);
    // A cop taken down by a racer.
    EXPECT_EQ(BustSequences::ChooseObserverSequence(busting(), 2, 5), L::Id(L::kCopWreck, 1));
    // Both standing: Static, unless the list's first id is 0 or either moves at 40.
    EXPECT_EQ(BustSequences::ChooseObserverSequence(busting(), 5, 2), L::Id(L::kStanding, 1));
    Drive(5, 10.0f, 0.0f, 40.0f);
    EXPECT_EQ(BustSequences::ChooseObserverSequence(busting(), 5, 2), L::Id(L::kTakedown, 1));
    Drive(5, 10.0f, 0.0f, 39.0f);
    Drive(2, 0.0f, 0.0f, 40.0f);
    EXPECT_EQ(BustSequences::ChooseObserverSequence(busting(), 5, 2), L::Id(L::kTakedown, 1));
    Drive(2, 0.0f);
    set.Fill(L::kStanding, {0, 77});
    ManagerCallLog::Clear();
    EXPECT_EQ(BustSequences::ChooseObserverSequence(busting(), 5, 2), L::Id(L::kTakedown, 1));
    EXPECT_EQ(Reports(), (Strings{"32 Takedown"}));
    // An empty list plays nothing, and an index past a short list plays its last id.
    set.Fill(L::kTakedown, {});
    EXPECT_EQ(BustSequences::ChooseObserverSequence(busting(), 5, 2), 0u);
    set.Fill(L::kTakedown, {41, 42});
    busting().aggressorStrike = 9;
    EXPECT_EQ(BustSequences::ChooseObserverSequence(busting(), 5, 2), 42u);
    busting().aggressorStrike = -1;
    EXPECT_EQ(BustSequences::ChooseObserverSequence(busting(), 5, 2), 41u) << "a strike below 0 plays the first id";
    // No set at all: no sequence.
    busting().sequenceSet = DovResource::THandle();
    EXPECT_EQ(BustSequences::ChooseObserverSequence(busting(), 5, 2), 0u);
    EXPECT_EQ(BustSequences::ChooseVictimSequence(busting(), 5, 2), 0u);
}

TEST_F(BustSequenceTest, CrashSequencesAndTheirTriggers)
{
    Racer(2), Drive(2, 0.0f);
    Wreck(2, 1);
    ManagerCallLog::Clear();
    EXPECT_EQ(BustSequences::ChooseCrashSequence(busting(), 2, true), L::Id(L::kVictimWorld, 0));
    EXPECT_EQ(BustSequences::ChooseCrashSequence(busting(), 2, false), L::Id(L::kVictimTraffic, 0));
    Wreck(2, 0);
    EXPECT_EQ(BustSequences::ChooseCrashSequence(busting(), 2, true), 697135u);
    EXPECT_EQ(BustSequences::ChooseCrashSequence(busting(), 2, false), 697110u);
    EXPECT_EQ(Reports(), (Strings{"25 World", "25 Traffic", "27 World", "27 Traffic"}));
    // Starting one stops every slot but slot 4.
    using namespace sequence_slots_test;
    for (uint32_t i : {1u, 3u, 4u})
        Slot(*module, i).Start(1001, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr);
    BustSequences::StartCrashSequence(busting(), 697110, 2);
    EXPECT_EQ(IdOn(*module, 1), 0u);
    EXPECT_EQ(IdOn(*module, 3), 0u);
    EXPECT_EQ(IdOn(*module, 4), 1001u) << "the background sequence plays on";
    EXPECT_EQ(IdOn(*module, 0), 697110u);
    EXPECT_EQ(Slot(*module, 0).context.signedValue, 2) << "the crashed competitor is the subject";
    EXPECT_EQ(Slot(*module, 0).parameterCount, 0u);
    EXPECT_TRUE(BustSequences::IsCrashSequencePlaying(busting()));
    // The return trigger counts only while the main slot runs and lists it.
    EXPECT_FALSE(BustSequences::IsReturnTriggerActive(busting()));
    Raise(*module, 4, "Return Control To User");
    EXPECT_FALSE(BustSequences::IsReturnTriggerActive(busting())) << "raised by another slot's sequence";
    Raise(*module, 0, "Five");
    Raise(*module, 0, "Return Control To User");
    EXPECT_TRUE(BustSequences::IsReturnTriggerActive(busting()));
    EXPECT_TRUE(BustSequences::IsTriggerActive(module.get(), StringCrc32("Five")));
    EXPECT_FALSE(BustSequences::IsTriggerActive(module.get(), StringCrc32("Six")));
    Sequences(*module).StopSequences(1);
    EXPECT_FALSE(BustSequences::IsReturnTriggerActive(busting())) << "the slot stopped";
    EXPECT_FALSE(BustSequences::IsCrashSequencePlaying(busting()));
    // A sequence of the set's World or Traffic list is a crash sequence too; others are not.
    const uint32_t ids[] = {L::Id(L::kVictimWorld, 2), L::Id(L::kVictimTraffic, 1), L::Id(L::kVictimEmp, 0), 697135};
    const bool crash[] = {true, true, false, true};
    for (int i = 0; i < 4; ++i)
    {
        BustSequences::StartCrashSequence(busting(), ids[i], 2);
        EXPECT_EQ(BustSequences::IsCrashSequencePlaying(busting()), crash[i]) << ids[i];
    }
    // A crash sequence no loaded group defines plays nothing.
    BustSequences::StartCrashSequence(busting(), 697111, 2);
    EXPECT_EQ(IdOn(*module, 0), 0u);
    EXPECT_FALSE(BustSequences::IsCrashSequencePlaying(busting()));
}

TEST_F(BustSequenceTest, TheScriptsAskForASetUntilItHasLoaded)
{
    PursuitScripts::Register(module->scriptHost);
    // The general and feedback tables list these pursuit functions.
    GeneralScripts::Register(module->scriptHost);
    FeedbackScripts::Register(module->scriptHost);
    lua_State* S = script_host_test::LoadWithoutBundle(module->scriptHost, module->ScriptHeap());
    auto ask = [&](const char* chunk)
    {
        lua_settop(S, 0);
        EXPECT_EQ(luaL_dostring(S, chunk), 0);
        const bool b = lua_toboolean(S, -1) != 0;
        lua_settop(S, 0);
        return b;
    };
    busting().victimStrike = busting().aggressorStrike = 4;
    EXPECT_FALSE(ask("return SetBustWreckSequences(590100)"));
    EXPECT_EQ(busting().requestedSequenceSet, 590100u);
    busting().acquireList.state = Contract::StateWaiting;
    EXPECT_FALSE(ask("return SetBustWreckSequences(590100)")) << "still loading";
    busting().acquireList.state = Contract::StateComplete;
    EXPECT_TRUE(ask("return SetBustWreckSequences(590100)"));
    EXPECT_EQ(busting().requestedSequenceSet, 0u);
    EXPECT_EQ(busting().victimStrike, 0);
    EXPECT_EQ(busting().aggressorStrike, 0);
    EXPECT_FALSE(ask("return SetBustWreckSequences('x')"));
    // The strikes take whole numbers only.
    ask("SetAggressorStrike(3); SetVictimStrike(2)");
    ask("SetAggressorStrike('five'); SetVictimStrike(-1); SetAggressorStrike(1.5)");
    EXPECT_EQ(busting().aggressorStrike, 3);
    EXPECT_EQ(busting().victimStrike, 2);
    // The feedback trigger query.
    sequence_slots_test::Slot(*module, 0).Start(1001, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr);
    UIMessageSequenceInstance::Timeline& t = sequence_slots_test::Slot(*module, 0).timeline;
    t.triggers[t.triggerCount++] = 99;
    EXPECT_TRUE(ask("return IsFeedbackSequenceTriggerActive(99)"));
    EXPECT_FALSE(ask("return IsFeedbackSequenceTriggerActive(98)"));
    EXPECT_FALSE(ask("return IsFeedbackSequenceTriggerActive()"));
}

TEST_F(BustSequenceTest, LoadWaitsForTheModuleThenAcquiresTheResults)
{
    BustingManager& b = busting();
    b.loadState = 0;
    module->gameplayBundles.state = 1;
    EXPECT_FALSE(b.Load());
    EXPECT_EQ(b.loadState, 1u);
    module->gameplayBundles.state = 2;
    EXPECT_TRUE(b.Load()) << "without a resource manager the answer comes at once";
    EXPECT_EQ(b.loadState, 3u);
    b.loadState = 2;
    b.acquireList.state = Contract::StateWaiting;
    EXPECT_FALSE(b.Load());
    b.acquireList.state = Contract::StateComplete;
    EXPECT_TRUE(b.Load());
    EXPECT_EQ(b.loadState, 3u);
    EXPECT_TRUE(b.Load());
}

TEST_F(BustSequenceTest, ABustPlaysTheChosenSequenceAndTheReturnTriggerEndsIt)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f, 0.0f, 60.0f);
    Cop(3), Drive(3, 5.0f);
    busting().RequestBust(3, 0);
    Step(2);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 7001u) << "the viewed victim at 60 mph";
    const UIMessageSequenceInstance& main = sequence_slots_test::Slot(*module, 0);
    ASSERT_EQ(main.parameterCount, 2u);
    EXPECT_EQ(main.parameters[0].nameHash, StringCrc32("cop")) << "the viewed victim is told who busted it";
    EXPECT_EQ(main.parameters[1].nameHash, StringCrc32("bounty"));
    EXPECT_EQ(main.context.signedValue, 0);
    EXPECT_EQ(busting().sequenceState, BustingManager::kPlaying);
    Step();
    EXPECT_EQ(busting().sequenceState, BustingManager::kPlaying) << "the sequence still plays";
    sequence_slots_test::Raise(*module, 0, "Return Control To User");
    Step();
    EXPECT_EQ(busting().sequenceState, BustingManager::kIdle) << "control handed back early";
    // Without a list the bust shows nothing and is over at the next update.
    set.Fill(L::kVictimBustByCop, {});
    sequence_slots_test::Sequences(*module).StopSequences(1);
    busting().bustTimers[0] = busting().bustTimers[3] = 0;
    RacerOf(0)->busted = 0;
    status().SetEliminated(0, false);
    busting().RequestBust(3, 0);
    Step();
    EXPECT_EQ(busting().sequenceState, BustingManager::kPlaying);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 0u);
    Step();
    EXPECT_EQ(busting().sequenceState, BustingManager::kIdle);
}
} // namespace bust_sequence_test
