/*
 * Drives the world effects manager through a game module whose local competitor sits in slot 0.
 * Local values enter through SetLocalValue and other players' values through the module's
 * dispatch; Update then combines the contributions, applies the result and sends what changed. The
 * outcome is read from two queues, network messages sent and world commands posted. SentValues and
 * Switches empty the queue they read, so each check sees what happened since the last drain, and
 * the steps inside a test depend on their order.
 */
#include "gamelogic/world/world_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/text/crc.h"
#include "gamelogic/modes/mode_test_world.h"
#include "world/world_commands.h"

namespace world_effects_test
{
class WorldEffectsTest : public mode_test::GameLogicWorld
{
protected:
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        AddCompetitor(0, kCompetitorLocalPlayer, false, kHostPlayer);
    }
    WorldEffectsManager& effects() { return module->worldEffects; }
    // Through the module's dispatch, as another machine's player sent it.
    template <class Message> Message DeliverEffect(Message message, int32_t fromPlayer)
    {
        // The message came in by value, so the caller can change its own copy and send it again as
        // another player. Clearing handled first lets the returned copy show whether the dispatch
        // took the message.
        message.flags = NetworkMessage::kTargetSet;
        message.peerSlot = uint32_t(fromPlayer);
        message.handled = 0;
        module->DispatchNetworkMessage(message);
        return message;
    }
    // The world commands posted, as {command, placement, behaviour}.
    struct Switch
    {
        uint32_t command;
        uint32_t placement;
        uint32_t behaviour;
        bool operator==(const Switch& o) const
        {
            return command == o.command && placement == o.placement && behaviour == o.behaviour;
        }
    };
    std::vector<Switch> Switches()
    {
        std::vector<Switch> out;
        for (int32_t i = 0; i < world->GetCount(); ++i)
        {
            WorldComponentsCommand c;
            // The entry is raw bytes; copying it into a typed command avoids reading it through a
            // cast pointer.
            std::memcpy(&c, world->GetEntry(i).data, sizeof c);
            out.push_back({c.head.id, c.key, c.typeWord});
        }
        // Without the reset the next call would report these commands a second time.
        world->list.Reset();
        return out;
    }
    std::vector<float> SentValues()
    {
        std::vector<float> out;
        for (const NetworkMessage* m : Sent())
            if (m->GetType() == 11)
                out.push_back(static_cast<const UpdateWorldEffectMessage*>(m)->amount);
        // Drops messages of other types as well, so look at those before calling this.
        ClearSent();
        return out;
    }
    const WorldEffectId door = WorldEffectId::Of(4711, "Open");
};

TEST_F(WorldEffectsTest, TheIdIsThePlacementAndTheRawCrcOfTheName)
{
    EXPECT_EQ(door.placement, 4711u);
    // The 4 is the length of "Open" without its terminator; hashing the terminator too would give
    // another id.
    EXPECT_EQ(door.behaviour, Crc32Raw("Open", 4));
    // The raw register: the reflected CRC-32 of "123456789" before its final inversion.
    EXPECT_EQ(WorldEffectId::Of(1, "123456789").behaviour, ~0xCBF43926u);
}

TEST_F(WorldEffectsTest, TheSharedEffectRowsRoundToHundredthsBeforeSending)
{
    effects().SetAggregator(door, WorldEffect::kSum);
    struct Row
    {
        float local;
        std::vector<float> sent;
        float applied;
        std::vector<uint32_t> switches;
    };
    // The rows run in order on one record, and each is compared with the value last sent. 0.503
    // rounds to the 0.50 already sent and stays quiet; 0.506 rounds to 0.51 and goes out. Rounding
    // affects the message alone: the value applied here stays 0.506.
    const Row rows[] = {
        {0.004f, {}, 0.004f, {12}},  // both round to 0.00: nothing sent, but switched on
        {0.50f, {0.5f}, 0.50f, {}},
        {0.503f, {}, 0.503f, {}},    // still 0.50
        {0.506f, {0.51f}, 0.506f, {}},
        {0.0f, {0.0f}, 0.0f, {13}},  // switched off once
    };
    for (const Row& r : rows)
    {
        effects().SetLocalValue(door, r.local);
        effects().Update();
        const std::vector<float> sent = SentValues();
        // The sizes must match before the loop below indexes r.sent.
        ASSERT_EQ(sent.size(), r.sent.size()) << r.local;
        for (size_t i = 0; i < sent.size(); ++i)
            EXPECT_FLOAT_EQ(sent[i], r.sent[i]) << r.local;
        EXPECT_FLOAT_EQ(effects().GetValue(door), r.applied) << r.local;
        std::vector<Switch> expected;
        for (uint32_t c : r.switches)
            expected.push_back({c, door.placement, door.behaviour});
        EXPECT_EQ(Switches(), expected) << r.local;
    }
    EXPECT_EQ(effects().Find(door), nullptr) << "a shared effect at zero everywhere is removed";
    effects().SetLocalValue(door, 0.0f);
    EXPECT_EQ(effects().Find(door), nullptr) << "a zero value adds no record";
}

TEST_F(WorldEffectsTest, AggregatorsSumMaximumMinimumAndLocal)
{
    // Slot and player number differ on purpose: player 5 drives slot 3, so a message from 5 has to
    // be mapped to slot 3 before its value is stored.
    AddCompetitor(3, kCompetitorRemotePlayer, false, 5);
    AddCompetitor(6, kCompetitorRemotePlayer, false, 6);
    UpdateWorldEffectMessage from5;
    from5.words[0] = door.placement;
    from5.words[1] = door.behaviour;
    from5.amount = 0.3f;
    UpdateWorldEffectMessage from6 = from5;
    from6.amount = 0.8f;

    effects().SetAggregator(door, WorldEffect::kMaximum);
    EXPECT_EQ(DeliverEffect(from5, 5).handled, 1);
    DeliverEffect(from6, 6);
    effects().Update();
    EXPECT_FLOAT_EQ(effects().GetValue(door), 0.8f);
    // 0.8 does not count as on, while 0.995 further down does. This is separate from the switch-on
    // command, which a value as small as 0.004 already posts.
    EXPECT_FALSE(effects().IsOn(door));
    module->competitors.records[6].active = 0;
    effects().ClearCompetitor(6);
    // The maximum is worked out again from the contributions left: 0 from slot 0 and 0.3 from slot
    // 3.
    effects().Update();
    EXPECT_FLOAT_EQ(effects().GetValue(door), 0.3f) << "the 0.8 competitor left";
    from5.amount = 0.0f;
    DeliverEffect(from5, 5);
    effects().Update();
    EXPECT_EQ(effects().GetValue(door), 0.0f) << "a zero from a peer lowers its contribution";
    // Still carries the zero amount set on from5 above, now for a placement that has no record.
    UpdateWorldEffectMessage unknown = from5;
    unknown.words[0] = 31337;
    DeliverEffect(unknown, 5);
    EXPECT_EQ(effects().Find(WorldEffectId{31337, door.behaviour}), nullptr) << "a zero adds no record";

    // The minimum over all eight slots without a challenge: an empty slot holds 0.
    const WorldEffectId gate = WorldEffectId::Of(9, "Lights");
    effects().SetAggregator(gate, WorldEffect::kMinimum);
    effects().SetLocalValue(gate, 1.0f);
    effects().Update();
    EXPECT_EQ(effects().GetValue(gate), 0.0f);
    // Within a challenge, over its participants only.
    RunChallenge(12, 0b1);
    effects().SetLocalValue(gate, 0.995f);
    effects().Update();
    EXPECT_FLOAT_EQ(effects().GetValue(gate), 0.995f);
    EXPECT_TRUE(effects().IsOn(gate));

    // A sum above 1 applies as 1.
    const WorldEffectId lift = WorldEffectId::Of(9, "Lift");
    effects().SetAggregator(lift, WorldEffect::kSum);
    // 0.7 here and 0.6 from player 5 make 1.3, which is cut to 1. The sum takes in player 5
    // although the challenge mask names slot 0 alone.
    effects().SetLocalValue(lift, 0.7f);
    from5.words[1] = lift.behaviour;
    from5.words[0] = lift.placement;
    from5.amount = 0.6f;
    DeliverEffect(from5, 5);
    effects().Update();
    EXPECT_EQ(effects().GetValue(lift), 1.0f);

    // A local effect never sends and goes once its local value is back at zero.
    const WorldEffectId lamp = WorldEffectId::Of(2, "Glow");
    ClearSent();
    effects().SetLocalValue(lamp, 0.6f);
    effects().Update();
    EXPECT_TRUE(SentValues().empty());
    EXPECT_FLOAT_EQ(effects().GetLocalValue(lamp), 0.6f);
    effects().SetLocalValue(lamp, 0.0f);
    effects().Update();
    EXPECT_EQ(effects().Find(lamp), nullptr);
    EXPECT_EQ(effects().GetLocalValue(lamp), 0.0f);
}

TEST_F(WorldEffectsTest, AJoiningPlayerGetsTheAppliedValuesAndAStreamedInPlacementIsSwitchedOnAgain)
{
    AddCompetitor(2, kCompetitorRemotePlayer, false, 4);
    effects().SendResync(2);
    EXPECT_TRUE(Sent().empty()) << "no record, no resync";
    effects().SetAggregator(door, WorldEffect::kSum);
    effects().SetLocalValue(door, 0.25f);
    const WorldEffectId lamp = WorldEffectId::Of(2, "Glow");
    effects().SetLocalValue(lamp, 0.5f); // local: not sent
    // The resync carries applied values, so the 0.25 has to pass through an Update first.
    effects().Update();
    ClearSent();
    Switches();
    effects().SendResync(0);
    EXPECT_TRUE(Sent().empty()) << "the local competitor is not remote";
    effects().SendResync(2);
    ASSERT_EQ(Sent().size(), 1u);
    const auto* resync = static_cast<const WorldEffectsResyncMessage*>(Sent()[0]);
    // The mask is built from the player number 4, not from the competitor slot 2 given to
    // SendResync.
    EXPECT_EQ(resync->recipientMask, 1u << 4);
    // One entry, because the local lamp is left out. The assert also guards the reads of
    // entries[0] below.
    ASSERT_EQ(resync->count, 1u);
    EXPECT_FLOAT_EQ(resync->entries[0].amount, 0.25f);
    EXPECT_EQ(resync->entries[0].id, door.behaviour) << "the behaviour hash first";
    EXPECT_EQ(uint32_t(resync->entries[0].value), door.placement);

    // Received: every pair taken, a zero one too.
    WorldEffectsResyncMessage received = *resync;
    received.count = 2;
    received.entries[1] = {0.0f, Crc32Raw("Fan", 3), 77};
    ClearSent();
    DeliverEffect(received, 4);
    // Unlike a single update message, a resync adds a record even for a zero amount.
    EXPECT_NE(effects().Find(WorldEffectId{77, Crc32Raw("Fan", 3)}), nullptr);
    effects().Update();
    // Player 4 stands for slot 2, so its 0.25 adds to the 0.25 of slot 0.
    EXPECT_FLOAT_EQ(effects().GetValue(door), 0.5f) << "the joiner's contribution and ours";

    // 4711 is the door's placement; 8 has no effect record and so yields no command.
    const uint32_t streamed[] = {4711, 8};
    effects().Update(streamed, 2);
    EXPECT_EQ(Switches(), (std::vector<Switch>{{12, door.placement, door.behaviour}}));
    EXPECT_TRUE(SentValues().empty()) << "without a message";
}

TEST_F(WorldEffectsTest, ATableOfFiveHundredAndTwelveTakesNoMore)
{
    // The ids differ in placement alone, 0 to 511, so both halves of the id must take part in the
    // lookup.
    for (uint32_t i = 0; i < WorldEffectsManager::kCapacity; ++i)
        effects().SetLocalValue(WorldEffectId{i, 1}, 0.5f);
    EXPECT_EQ(effects().effectCount, 512u);
    effects().SetLocalValue(WorldEffectId{9999, 1}, 0.5f);
    EXPECT_EQ(effects().effectCount, 512u);
    EXPECT_EQ(effects().Find(WorldEffectId{9999, 1}), nullptr);
    // The refused id left no entry in the list of changes either.
    EXPECT_EQ(effects().changedCount, 512u);
    effects().Update();
    EXPECT_EQ(effects().changedCount, 0u);
    EXPECT_FLOAT_EQ(effects().GetValue(WorldEffectId{511, 1}), 0.5f);
    // A message from a player without a competitor keeps every contribution as it was.
    UpdateWorldEffectMessage stranger;
    stranger.words[0] = 3;
    stranger.words[1] = 1;
    stranger.amount = 0.9f;
    // The message counts as handled although player 7 has no competitor slot to store 0.9 in.
    EXPECT_EQ(DeliverEffect(stranger, 7).handled, 1);
    effects().Update();
    EXPECT_FLOAT_EQ(effects().GetValue(WorldEffectId{3, 1}), 0.5f);
}
} // namespace world_effects_test
