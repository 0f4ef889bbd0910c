#include <gtest/gtest.h>

#include "gamelogic/pursuit/role_test_world.h"

namespace weapon_event_handler_test
{
class WeaponEventHandlerTest : public role_test::RoleWorldTest
{
protected:
    WeaponEventHandler& Handler(int32_t c) { return *pursuit().weaponHandlers[c]; }
};

TEST_F(WeaponEventHandlerTest, AnEmpOfTheLocalPlayerOfflineWaitsForItsFeedbackUnlessItWillWreck)
{
    Cop(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Racer(2), Drive(2, 300.0f);
    Racer(3), Drive(3, 400.0f);
    Cop(5), Drive(5, 500.0f);
    Step();
    role_test::FakeRoles& w = role_test::Roles();
    w.damage[2] = 0.5f;
    w.damage[3] = 0.65f;
    Handler(2).OnHitByWeapon(WeaponEventHandler::kCopEmp, 0, 0);
    Handler(3).OnHitByWeapon(WeaponEventHandler::kCopEmp, 0, 1);
    EXPECT_EQ(Handler(2).empTimer, 6.0f) << "level 0";
    EXPECT_EQ(Handler(3).empTimer, 10.0f) << "level 1";
    EXPECT_EQ(Handler(2).empFeedbackStarted, 0) << "0.5 + 0.2 stays below 0.9";
    EXPECT_EQ(Handler(3).empFeedbackStarted, 1) << "0.65 + 0.3 reaches 0.9: at once";
    ASSERT_EQ(w.trackedHits.size(), 1u);
    EXPECT_EQ(w.trackedHits[0].victimCar, 3);
    EXPECT_EQ(w.trackedHits[0].attackerCar, 0);
    EXPECT_EQ(w.trackedHits[0].level, 1u);
    Step(192);
    EXPECT_EQ(Handler(2).empFeedbackStarted, 0) << "3.0 s is not more than 3.0";
    EXPECT_FALSE(status().IsHitByEMP(2));
    EXPECT_TRUE(status().IsHitByEMP(3));
    Step();
    EXPECT_EQ(Handler(2).empFeedbackStarted, 1);
    EXPECT_TRUE(status().IsHitByEMP(2));
    EXPECT_EQ(w.trackedHits.size(), 2u);
    // It runs out after its six seconds.
    Step(192);
    EXPECT_EQ(Handler(2).empTimer, 0.0f);
    EXPECT_FALSE(status().IsHitByEMP(2));
    EXPECT_EQ(Handler(2).empFeedbackStarted, 0);
    // Another competitor's EMP gives the feedback at once, and "EMPSmack" ends a wait early.
    Handler(2).OnHitByWeapon(WeaponEventHandler::kRacerEmp, 5, 2);
    EXPECT_EQ(Handler(2).empTimer, 14.0f);
    EXPECT_EQ(Handler(2).empFeedbackStarted, 1);
    Handler(3).empTimer = 0.0f;
    Step();
    Handler(3).OnHitByWeapon(WeaponEventHandler::kCopEmp, 0, 0);
    w.damage[3] = 0.0f;
    Handler(3).OnHitByWeapon(WeaponEventHandler::kCopEmp, 0, 0);
    ASSERT_EQ(Handler(3).empFeedbackStarted, 0);
    sequence_slots_test::Slot(*module, 0).Start(1, nullptr, 0, 3, 0, 1, nullptr, nullptr, nullptr);
    sequence_slots_test::Raise(*module, 0, "EMPSmack");
    Step();
    EXPECT_EQ(Handler(3).empFeedbackStarted, 1);
}

TEST_F(WeaponEventHandlerTest, ASecondInitForgetsTheSpikeSequence)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f, 0.0f, 30.0f);
    Step();
    feedback->Define(590048);
    Handler(0).OnHitByWeapon(WeaponEventHandler::kCopSpikeStrip, 5, 0);
    ASSERT_NE(Handler(0).spikeFeedback, 0u);
    Handler(0).Init(0, module.get(), Handler(0).role);
    EXPECT_EQ(Handler(0).spikeFeedback, 0u);
    EXPECT_EQ(Handler(0).spikeTimer, 0.0f);
}

TEST_F(WeaponEventHandlerTest, AJamEndsAtOnceWhenItsAttackerCrashes)
{
    Racer(2), Drive(2, 0.0f);
    Cop(5), Drive(5, 500.0f);
    Step();
    role_test::Roles().lifetime = 4.0f;
    Handler(2).OnHitByWeapon(WeaponEventHandler::kJammer, 5, 0);
    EXPECT_EQ(Handler(2).jammerTimer, 4.0f);
    EXPECT_EQ(Handler(2).jammerAttacker, 5);
    Step();
    EXPECT_TRUE(status().IsJammed(2));
    role_test::Roles().crashed[5] = true;
    Step();
    EXPECT_FALSE(status().IsJammed(2));
    EXPECT_EQ(Handler(2).jammerTimer, 0.0f);
    EXPECT_EQ(Handler(2).jammerAttacker, -1);
    // A disabled attacker, or one gone, ends it too; otherwise it runs its lifetime.
    role_test::Roles().crashed[5] = false;
    Handler(2).OnHitByWeapon(WeaponEventHandler::kJammer, 5, 0);
    Step(255);
    EXPECT_TRUE(status().IsJammed(2));
    Step();
    EXPECT_FALSE(status().IsJammed(2)) << "4 s";
    Handler(2).OnHitByWeapon(WeaponEventHandler::kJammer, 5, 0);
    role_test::Roles().disabled[5] = true;
    Step();
    EXPECT_FALSE(status().IsJammed(2));
    // A spike strip holds for five seconds.
    Handler(2).OnHitByWeapon(WeaponEventHandler::kHelicopterSpikeStrip, 5, 0);
    EXPECT_EQ(Handler(2).spikeTimer, 5.0f);
}

TEST_F(WeaponEventHandlerTest, TheLocalRespawnPutsTheCarAlongTheRoadWhenAsked)
{
    Cop(0, kCompetitorLocalPlayer, 0), Drive(0, 7.0f, 9.0f);
    Cop(1), Drive(1, 50.0f);
    Step();
    PursuitOptions::Respawn settings{-30.0f, 1, 0};
    Handler(0).Respawn(settings);
    Handler(1).Respawn(settings);
    const auto& resets = role_test::Roles().resets;
    ASSERT_EQ(resets.size(), 1u) << "an AI handler's respawn does nothing";
    EXPECT_EQ(resets[0].competitor, 0);
    EXPECT_EQ(resets[0].position.x, 7.0f);
    EXPECT_EQ(resets[0].direction.z, 1.0f) << "the car's forward axis";
    EXPECT_EQ(resets[0].first, 50.0f) << "speed";
    EXPECT_EQ(resets[0].second, -30.0f) << "the settings' distance";
    EXPECT_EQ(resets[0].mode, 1u);
    EXPECT_EQ(resets[0].flags, 70u);
    settings.teleportAfterBust = 0;
    Handler(0).Respawn(settings);
    EXPECT_EQ(resets.size(), 1u);
}
} // namespace weapon_event_handler_test

namespace weapon_event_handler_test
{
TEST_F(WeaponEventHandlerTest, ASpikeStripHoldsTheCarUntilItsSequenceEndsAndTurnsAWrongWayCarBack)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f, 0.0f, 30.0f);
    Cop(5), Drive(5, 500.0f);
    Racer(2), Drive(2, 50.0f);
    Step();
    role_test::FakeRoles& w = role_test::Roles();
    using namespace sequence_slots_test;
    feedback->Define({590048, 590053, 4444});
    // A sequence on the main slot gives way to the spike's.
    Slot(*module, 0).Start(4444, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr);
    Raise(*module, 0, "SpikeStripReset");
    ManagerCallLog::Clear();
    Handler(0).OnHitByWeapon(WeaponEventHandler::kCopSpikeStrip, 5, 0);
    EXPECT_EQ(IdOn(*module, 0), 590048u);
    EXPECT_EQ(Slot(*module, 0).timeline.triggerCount, 0u) << "the slot let go of the old sequence's triggers";
    EXPECT_EQ(Handler(0).spikeFeedback, uint32_t(Slot(*module, 0).handle));
    EXPECT_EQ(Slot(*module, 0).context.signedValue, -1);
    EXPECT_EQ(Slot(*module, 0).runWithTime, 1u);
    Step();
    EXPECT_EQ(status().GetControlLimits(0)->minBrake, 1.0f) << "the shake value raised to 1";
    EXPECT_EQ(RacerOf(0)->bustCountdown[5], 0.0f);
    // Stopped, turned against the route, with the reset trigger: put back along the road.
    w.hasRoute[0] = true;
    w.route[0] = {0.0f, 0.0f, -1.0f, 0.0f};
    Drive(0, 0.0f);
    Step();
    EXPECT_TRUE(w.resets.empty()) << "neither the step nor the trigger is active";
    Raise(*module, 0, "SpikeStripReset");
    Step();
    ASSERT_EQ(w.resets.size(), 1u) << "the reset trigger";
    w.resets.clear();
    Slot(*module, 0).timeline.triggerCount = 0;
    Step();
    EXPECT_TRUE(w.resets.empty());
    // The sequence's last wait runs out within the frame: its step is over.
    Slot(*module, 0).timeline.state = UIMessageSequenceInstance::RunnerWaiting;
    Slot(*module, 0).timeline.wait = 0;
    Step();
    ASSERT_EQ(w.resets.size(), 1u);
    EXPECT_EQ(w.resets[0].first, 0.0f);
    EXPECT_EQ(w.resets[0].second, 5.0f);
    EXPECT_EQ(w.resets[0].flags, 70u);
    EXPECT_EQ(w.resets[0].direction.z, -1.0f) << "along the route";
    // Turned 60 degrees from the route: no reset; 80: reset.
    w.resets.clear();
    w.route[0] = {std::sin(60.0f * 3.14159265f / 180.0f), 0.0f, std::cos(60.0f * 3.14159265f / 180.0f), 0.0f};
    Step();
    EXPECT_TRUE(w.resets.empty());
    w.route[0] = {std::sin(80.0f * 3.14159265f / 180.0f), 0.0f, std::cos(80.0f * 3.14159265f / 180.0f), 0.0f};
    Step();
    EXPECT_EQ(w.resets.size(), 1u);
    // The sequence ends: the spike is over at once.
    w.drivenByAI.clear();
    UpdateSequences(*module);
    ASSERT_EQ(IdOn(*module, 0), 0u);
    Step();
    EXPECT_EQ(Handler(0).spikeTimer, 0.0f);
    EXPECT_EQ(Handler(0).spikeFeedback, 0u);
    EXPECT_EQ(Log("WeaponEvents", "SpikeOver"), (std::vector<std::string>{"SpikeOver 0"}));
    EXPECT_EQ(w.drivenByAI, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
    // An AI car that has stopped is done with its spike; a moving one runs the five seconds.
    Handler(2).OnHitByWeapon(WeaponEventHandler::kRacerSpikeStrip, 0, 0);
    Drive(2, 50.0f, 0.0f, 20.0f);
    Step(319);
    EXPECT_GT(Handler(2).spikeTimer, 0.0f);
    Step();
    EXPECT_EQ(Handler(2).spikeTimer, 0.0f) << "5 s";
    Handler(2).OnHitByWeapon(WeaponEventHandler::kRacerSpikeStrip, 0, 0);
    Drive(2, 50.0f);
    Step();
    EXPECT_EQ(Handler(2).spikeTimer, 0.0f) << "stopped";
}
} // namespace weapon_event_handler_test

// ---- Firing, the event queues, messages and speech ----------------------------------------------

#include <algorithm>
#include <map>

#include "gamelogic/pursuit/weapon_event_world.h"
#include "gamelogic/roads/road_test_support.h"
#include "gamelogic/pursuit/weapons/weapons_test_support.h"
#include "gamelogic/pursuit/feedback_sequences_test_support.h"
#include "app/modules/module_directory.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "ai/ai_module.h"
#include "audio/audio_module.h"
#include "ui/managers/ui_managers.h"
#include "audio/module/audio_messages.h"
#include "graphics/graphics_module.h"

namespace weapon_event_queue_test
{
struct FakeEvents
{
    uint32_t buttons[4] = {};
    bool wishes = false;
    uint8_t wished[12] = {};
    float heavy[8] = {};
    bool flagB[8] = {true, true, true, true, true, true, true, true};
    bool critical[8] = {};
    bool environment = false;
    bool damageAudio = true;
    std::vector<uint32_t> achievements;
    std::vector<uint32_t> music;
    int musicStops = 0;
    std::vector<uint32_t> soundEvents;
    std::vector<std::pair<int32_t, int32_t>> roadblocks;
    float roadblockRange = 0.0f;
};

inline FakeEvents& Events()
{
    static FakeEvents world;
    return world;
}

// The speech table of every type: the name's place in this list, 9000 + 10 * type + place.
constexpr const char* kSpeechNames[] = {"Weapon_Becomes_Available", "Player_Misses_With_Weapon",
                                        "AI_Misses_With_Weapon",    "Player_Hits_With_Weapon",
                                        "AI_Hits_With_Weapon",      "AI_Uses_Weapon",
                                        "Player_Uses_Weapon"};
int64_t SpeechOf(uint32_t type, const char* name)
{
    for (int32_t k = 0; k < 7; ++k)
        if (std::string(kSpeechNames[k]) == name)
            return 9000 + 10 * type + k;
    return 0;
}

class WeaponQueueTest : public role_test::RoleWorldTest
{
protected:
    void SetUp() override
    {
        RoleWorldTest::SetUp();
        // The weapon data's HUD messages show their parameters.
        for (uint32_t id = 1; id < 1600; ++id)
            feedback->language.strings[id] = u"cop={cop} racer={racer} weapon={weapon}";
        Events() = FakeEvents();
        WeaponEventWorld::Links& l = WeaponEventWorld::GetLinks();
        l.weaponButtonState = [](uint32_t b) { return Events().buttons[b]; };
        l.getWeaponWish = [](int32_t, uint8_t (&out)[12])
        {
            std::memcpy(out, Events().wished, 12);
            return Events().wishes;
        };
        l.findWeaponSpeech = [](uint32_t type, const char* name) { return int32_t(SpeechOf(type, name)); };
        l.getHeavyDamage = [](int32_t car) { return Events().heavy[car]; };
        l.getCarFlagB = [](int32_t car) { return Events().flagB[car]; };
        l.isCriticalDamage = [](int32_t car) { return Events().critical[car]; };
        l.isSpeechEnvironmentSet = [] { return Events().environment; };
        l.isDamageAudioEnabled = [] { return Events().damageAudio; };
        l.awardAchievement = [](uint32_t a) { Events().achievements.push_back(a); };
        l.playMusic = [](uint32_t song) { Events().music.push_back(song); };
        l.stopMusic = [] { ++Events().musicStops; };
        l.postPlaySoundEvent = [](uint32_t sound, uint32_t value, uint32_t flag, uint32_t channel)
        { Events().soundEvents.push_back(sound << 24 | value << 4 | flag << 2 | channel); };
        l.placeRoadblock = [](int32_t c, int32_t target, float range)
        {
            Events().roadblocks.push_back({c, target});
            Events().roadblockRange = range;
        };
    }
    void TearDown() override
    {
        WeaponEventWorld::ResetLinks();
        RoleWorldTest::TearDown();
    }
    WeaponsManager& weapons() { return *module->modes.weaponsManager; }
    WeaponEventHandler& Handler(int32_t c) { return *pursuit().weaponHandlers[c]; }
    // The type's definition: HUD message ids 100 * type + k at offset 32 + 4k of the first record,
    // 500 + that in the second record's hit (48) and miss (44) words, and its name text.
    void Define(uint32_t type, weapons_test::DefinitionSpec d = {})
    {
        for (uint32_t k = 0; k < 8; ++k)
            d.hudMessages[0][k] = 100 * type + k;
        d.hudMessages[1][3] = 500 + 100 * type + 3;
        d.hudMessages[1][4] = 500 + 100 * type + 4;
        d.nameText = int32_t(70000 + type);
        weapons().definitions[type] = data.Definition(d);
    }
    // One frame, then the weapons manager's queues emptied as its next update would.
    void Frame(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            Step();
            weapons().ClearEventQueues();
        }
    }
    void Spawned(uint32_t owner, uint32_t type, uint32_t target = 0)
    {
        weapons().spawned[weapons().spawnedCount++] = {owner, target, type};
    }
    void Hit(uint32_t victim, uint32_t reporter, uint32_t owner, uint32_t type, bool success, uint32_t level = 0)
    {
        weapons().AppendHit({victim, reporter, owner, type, uint8_t(success ? 1 : 0), level});
    }
    void Expired(uint32_t owner, uint32_t type, uint32_t target)
    {
        weapons().expired[weapons().expiredCount++] = {owner, target, type};
    }
    // The logged speech or report records, as {id, first competitor, second competitor}.
    static std::vector<std::vector<int64_t>> Unpacked(const char* operation)
    {
        std::vector<std::vector<int64_t>> out;
        for (const std::string& s : Log("WeaponEvents", operation))
        {
            const uint64_t v = std::stoull(s.substr(s.find(' ') + 1));
            out.push_back({int64_t(v >> 16), int64_t(int8_t(v >> 8 & 0xFF)), int64_t(int8_t(v & 0xFF))});
        }
        return out;
    }
    static std::vector<std::vector<int64_t>> Said() { return Unpacked("Speech"); }
    static std::vector<std::vector<int64_t>> Reports() { return Unpacked("Report"); }
    static std::vector<std::string> WeaponBounties()
    {
        std::vector<std::string> out;
        for (const std::string& s : Log("WeaponEvents", "Bounty"))
        {
            const uint64_t v = std::stoull(s.substr(s.find(' ') + 1));
            out.push_back(std::to_string(v >> 32) + ":" + std::to_string(uint32_t(v)));
        }
        return out;
    }
    std::vector<uint32_t> Secondary() const { return feedback->Ids("SecondaryQueue"); }
    // The parameters a queued message's text shows, as "name=value": the gamer tags name each
    // competitor by its slot number (Clear names them so), the weapon's name is a string id the
    // test language lacks, so its number.
    static std::vector<std::string> Parameters(const UIMessage* m)
    {
        std::vector<std::string> out;
        std::string token;
        const std::u16string text = m != nullptr ? FeedbackTestMessages::TextOf(*m) + u" " : std::u16string();
        for (char16_t c : text)
            if (c != u' ')
                token.push_back(char(c));
            else
            {
                if (token.find('{') == std::string::npos)
                    out.push_back(token);
                token.clear();
            }
        return out;
    }
    void Clear()
    {
        ManagerCallLog::Clear();
        Events().achievements.clear();
        feedback->Queue("Hud").ClearAll();
        feedback->Queue("SecondaryQueue").ClearAll();
        for (int32_t c = 0; c < 8; ++c)
        {
            module->competitors.records[c].name[0] = char16_t(u'0' + c);
            module->competitors.records[c].name[1] = 0;
        }
    }

    weapons_test::WeaponData data;
    roads_test::LowArena roadMemory;
};

TEST_F(WeaponQueueTest, TheFirstPressedButtonFiresOnceItsWeaponIsReadyUnblockedAndNotJammed)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 10.0f);
    Cop(4), Drive(4, 300.0f);
    Step();
    PlayerStatusManager& s = status();
    // Buttons 0..3 of a racer are Jammer, RacerSpikeStrip, RacerEMP, Overdrive.
    s.rechargeLevel[0][8] = 0.99f;
    s.rechargeLevel[0][3] = 1.0f;
    Events().buttons[0] = Events().buttons[1] = 2;
    Frame();
    EXPECT_EQ(weapons().pendingCount, 0u) << "button 0 wins though its jammer is not charged";
    EXPECT_FLOAT_EQ(s.rechargeLevel[0][3], 1.0f);
    s.rechargeLevel[0][8] = 1.0f;
    Events().buttons[1] = 1; // held is not pressed
    s.SetJammed(0, true);
    Frame();
    EXPECT_EQ(weapons().pendingCount, 0u) << "a jammed racer fires nothing";
    s.SetJammed(0, false);
    Frame();
    ASSERT_EQ(weapons().pendingCount, 1u);
    EXPECT_EQ(weapons().pending[0].type, 8u);
    EXPECT_EQ(weapons().pending[0].owner, 0u);
    EXPECT_EQ(s.rechargeLevel[0][8], 0.0f) << "used up";
    EXPECT_FLOAT_EQ(s.weaponCooldownTime, 2.0f);
    // The cooldown keeps every button quiet.
    Events().buttons[0] = 0;
    Events().buttons[2] = 2;
    s.rechargeLevel[0][6] = 1.0f;
    Frame();
    EXPECT_EQ(weapons().pendingCount, 1u);
    s.weaponCooldownTime = 0.0f;
    Frame();
    ASSERT_EQ(weapons().pendingCount, 2u);
    EXPECT_EQ(weapons().pending[1].type, 6u);
    // An eliminated competitor, a crashed or a disabled car fires nothing.
    s.weaponCooldownTime = 0.0f;
    s.rechargeLevel[0][6] = 1.0f;
    s.SetEliminated(0, true);
    Frame();
    s.SetEliminated(0, false);
    role_test::Roles().crashed[0] = true;
    Frame();
    role_test::Roles().crashed[0] = false;
    role_test::Roles().disabled[0] = true;
    Frame();
    EXPECT_EQ(weapons().pendingCount, 2u);
}

// The game's own button link: the weapon buttons of the local player's controller record, which
// the peripherals module fills from the weapon actions, fire the racer's weapons.
TEST_F(WeaponQueueTest, TheLocalPlayersControllerRecordsWeaponButtonsFireThroughTheGamesLink)
{
    WeaponEventWorld::GetLinks().weaponButtonState = WeaponEventWorld::DefaultLinks().weaponButtonState;
    auto players = std::make_unique<VX::Player::PlayerModule>();
    auto peripherals = std::make_unique<PeripheralsModule>();
    players->Construct();
    peripherals->Construct();
    ModuleHandle playersHandle{players.get()}, peripheralsHandle{peripherals.get()};
    GameLogicModuleState published(module.get());
    ModuleDirectory& d = GetModuleDirectory();
    void* saved[3] = {d.GetHandleSlot(HandleSlot::Player), d.GetHandleSlot(HandleSlot::Peripherals),
                      d.GetHandleSlot(HandleSlot::GameLogic)};
    d.SetHandleSlot(HandleSlot::Player, &playersHandle);
    d.SetHandleSlot(HandleSlot::Peripherals, &peripheralsHandle);
    d.SetHandleSlot(HandleSlot::GameLogic, &published);
    const int32_t savedLocal = module->localPlayer.localPlayerIndex;
    module->localPlayer.localPlayerIndex = 1;
    players->localPlayers[1].controllerIndex = 0;

    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 10.0f);
    Cop(4), Drive(4, 300.0f);
    Step();
    PlayerStatusManager& s = status();
    s.rechargeLevel[0][6] = s.rechargeLevel[0][5] = 1.0f;
    ControllerState& controls = peripherals->controllerState;
    controls.weaponButtons[2] = 1; // held since an earlier frame: no shot
    Frame();
    EXPECT_EQ(weapons().pendingCount, 0u);
    controls.weaponButtons[2] = 2;
    Frame();
    ASSERT_EQ(weapons().pendingCount, 1u);
    EXPECT_EQ(weapons().pending[0].type, 6u) << "button 2 of a racer: the EMP";
    s.weaponCooldownTime = 0.0f;
    controls.weaponButtons[2] = 0;
    controls.weaponButtons[3] = 2;
    Frame();
    ASSERT_EQ(weapons().pendingCount, 2u);
    EXPECT_EQ(weapons().pending[1].type, 5u) << "button 3: the overdrive";
    // Without a controller for the local player no button is down.
    s.weaponCooldownTime = 0.0f;
    s.rechargeLevel[0][5] = 1.0f;
    players->localPlayers[1].controllerIndex = -1;
    Frame();
    EXPECT_EQ(weapons().pendingCount, 2u);
    EXPECT_EQ(WeaponEventWorld::GetWeaponButtonState(3), 0u);

    module->localPlayer.localPlayerIndex = savedLocal;
    d.SetHandleSlot(HandleSlot::Player, saved[0]);
    d.SetHandleSlot(HandleSlot::Peripherals, saved[1]);
    d.SetHandleSlot(HandleSlot::GameLogic, saved[2]);
}

TEST_F(WeaponQueueTest, ACopsLiveRoadblockBlocksTheButtonAndItsReadinessIsAnnouncedOnlyAfterTheFirst)
{
    Cop(0, kCompetitorLocalPlayer, 0), Drive(0, 10.0f);
    Racer(3), Drive(3, 200.0f);
    Define(9);
    Define(4);
    Step();
    Clear();
    PlayerStatusManager& s = status();
    // The first readiness of a type is never announced.
    s.rechargeLevel[0][4] = 1.0f;
    Frame();
    EXPECT_TRUE(Secondary().empty());
    s.rechargeLevel[0][4] = 0.5f;
    Frame();
    s.rechargeLevel[0][4] = 1.0f;
    Frame();
    EXPECT_EQ(Secondary(), (std::vector<uint32_t>{405})) << "offset 52 of the first record";
    EXPECT_EQ(Said(), (std::vector<std::vector<int64_t>>{{9040, 0, -1}}));
    // A roadblock on the scene blocks button 0 (RoadBlock) and its readiness.
    RoadBlockWeapon& live = weapons().roadblocks[0];
    live.type = 9;
    weapons().live[weapons().liveCount++] = &live;
    Clear();
    s.rechargeLevel[0][9] = 1.0f;
    Events().buttons[0] = 2;
    Frame();
    EXPECT_TRUE(Events().roadblocks.empty());
    EXPECT_TRUE(Secondary().empty()) << "ready while blocked: not announced";
    Events().buttons[0] = 0;
    weapons().liveCount = 0;
    Frame();
    EXPECT_EQ(Secondary(), (std::vector<uint32_t>{905})) << "announced once it is free";
    Frame();
    EXPECT_EQ(Secondary().size(), 1u);
    // Freed while still recharging: said when it is ready.
    Clear();
    weapons().live[weapons().liveCount++] = &live;
    s.rechargeLevel[0][9] = 0.0f;
    Frame();
    weapons().liveCount = 0;
    Frame();
    EXPECT_TRUE(Secondary().empty());
    s.rechargeLevel[0][9] = 1.0f;
    Frame();
    EXPECT_EQ(Secondary(), (std::vector<uint32_t>{905}));
    weapons().liveCount = 0;
    live.type = 0;
}

TEST_F(WeaponQueueTest, ASpikeStripBurstDropsBehindTheTurnedCarEveryHalfSecond)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(4), Drive(4, 300.0f);
    // Heading 30 degrees off +z, at (40, 2, -12), moving (3, 0.5, 7).
    PlaceCar(0, 40.0f, 2.0f, -12.0f, 30.0f, KoMathVPU::Vector4{3.0f, 0.5f, 7.0f, 0.0f});
    Step();
    weapons().localLevelOverride = 2;
    status().rechargeLevel[0][3] = 1.0f;
    Handler(0).FireWeapon(3);
    EXPECT_EQ(Handler(0).pendingDrops, 2);
    EXPECT_EQ(status().rechargeLevel[0][3], 0.0f);
    Frame();
    ASSERT_EQ(weapons().pendingCount, 1u) << "the first strip of the first burst drops at once";
    const WeaponRequest& r = weapons().pending[0];
    const float s = 0.5f, c = 0.8660254f;
    EXPECT_EQ(r.type, 3u);
    EXPECT_EQ(r.level, 2u);
    EXPECT_NEAR(r.position.x, 40.0f - 1.7f * s, 1e-4f);
    EXPECT_NEAR(r.position.y, 2.2f, 1e-4f);
    EXPECT_NEAR(r.position.z, -12.0f - 1.7f * c, 1e-4f);
    EXPECT_NEAR(r.direction.x, s, 1e-5f);
    EXPECT_NEAR(r.direction.z, c, 1e-5f);
    EXPECT_NEAR(r.velocity.x, 3.0f - 20.0f * s, 1e-4f);
    EXPECT_NEAR(r.velocity.y, 0.5f, 1e-4f);
    EXPECT_NEAR(r.velocity.z, 7.0f - 20.0f * c, 1e-4f);
    // 1/64 s frames: the second strip 32 frames after the first.
    Frame(31);
    EXPECT_EQ(weapons().pendingCount, 1u);
    Frame();
    EXPECT_EQ(weapons().pendingCount, 2u);
    EXPECT_EQ(Handler(0).pendingDrops, 0);
    // A later burst at level 0 waits half a second for its one strip.
    weapons().pendingCount = 0;
    weapons().localLevelOverride = 0;
    Handler(0).FireWeapon(3);
    EXPECT_EQ(Handler(0).pendingDrops, 1);
    Frame(31);
    EXPECT_EQ(weapons().pendingCount, 0u);
    Frame();
    EXPECT_EQ(weapons().pendingCount, 1u);
}

TEST_F(WeaponQueueTest, TheHelicopterComesFromFiftyBehindAlongTheRoadOrNotAtAll)
{
    Cop(0, kCompetitorLocalPlayer, 0), Drive(0, 25.0f, 4.0f);
    Racer(2, kCompetitorRemotePlayer, 2), Drive(2, 100.0f);
    Racer(5), Drive(5, 60.0f);
    Step();
    role_test::FakeRoles& w = role_test::Roles();
    w.finish[5] = 1;
    w.finish[2] = 2;
    status().rechargeLevel[0][1] = 1.0f;
    Handler(0).FireWeapon(1);
    ASSERT_EQ(w.roadAsks.size(), 1u);
    EXPECT_EQ(w.roadAsks[0].from.x, 25.0f);
    EXPECT_EQ(w.roadAsks[0].from.z, 4.0f);
    EXPECT_EQ(w.roadAsks[0].direction.z, -1.0f) << "opposite the car's forward axis";
    EXPECT_EQ(w.roadAsks[0].distance, 50.0f);
    EXPECT_EQ(w.roadAsks[0].options, 1u | 32u);
    EXPECT_EQ(weapons().pendingCount, 0u) << "no place found: no helicopter";
    EXPECT_EQ(status().rechargeLevel[0][1], 0.0f) << "used all the same";
    // Found: the reversed direction, and the remote racer leading (an AI leader does not count).
    w.roadFound = true;
    w.road.position = {25.0f, 0.0f, -46.0f, 1.0f};
    w.road.direction = {0.6f, 0.0f, -0.8f, 0.0f};
    w.finish[2] = 1;
    w.finish[5] = 2;
    Handler(0).FireWeapon(1);
    ASSERT_EQ(weapons().pendingCount, 1u);
    const WeaponRequest& r = weapons().pending[0];
    EXPECT_EQ(r.type, 1u);
    EXPECT_EQ(r.position.z, -46.0f);
    EXPECT_FLOAT_EQ(r.direction.x, -0.6f);
    EXPECT_FLOAT_EQ(r.direction.z, 0.8f);
    EXPECT_EQ(r.target, 2u);
}

TEST_F(WeaponQueueTest, TheRoadblockGoesToTheLeaderTheNearestTargetOrItself)
{
    Cop(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Racer(2), Drive(2, 40.0f);
    Racer(3), Drive(3, 30.0f);
    Cop(4), Drive(4, 500.0f);
    Step();
    role_test::FakeRoles& w = role_test::Roles();
    pursuit().options.useRacePositionForRoadblocks = 1;
    w.finish[2] = 2;
    w.finish[3] = 2;
    w.finish[4] = 1;
    Handler(0).FireWeapon(9);
    ASSERT_EQ(Events().roadblocks.size(), 1u);
    EXPECT_EQ(Events().roadblocks[0], (std::pair<int32_t, int32_t>{0, 2})) << "a cop never; ties keep the lower";
    EXPECT_EQ(Events().roadblockRange, 600.0f);
    // Without the option and without a pursuit: itself.
    pursuit().options.useRacePositionForRoadblocks = 0;
    Handler(0).FireWeapon(9);
    EXPECT_EQ(Events().roadblocks[1], (std::pair<int32_t, int32_t>{0, 0}));
    // Positions of 99 or unknown do not count either.
    pursuit().options.useRacePositionForRoadblocks = 1;
    w.finish[2] = w.finish[3] = 99;
    Handler(0).FireWeapon(9);
    EXPECT_EQ(Events().roadblocks[2], (std::pair<int32_t, int32_t>{0, 0}));
    // Another cop with no leader to aim at takes itself, not the first slot.
    Handler(4).FireWeapon(9);
    ASSERT_EQ(Events().roadblocks.size(), 4u);
    EXPECT_EQ(Events().roadblocks[3], (std::pair<int32_t, int32_t>{4, 4}));
}

TEST_F(WeaponQueueTest, QueuedEventsGiveReportsBountyAndEffectsInTheirArgumentOrder)
{
    Cop(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Racer(2), Drive(2, 40.0f);
    Racer(3), Drive(3, 80.0f);
    Cop(5), Drive(5, 300.0f);
    Define(4);
    Define(9);
    Step();
    Clear();
    Spawned(0, 9);
    Spawned(5, 4);
    // A spike strip of the local cop hit racer 2 (found here); a roadblock missed racer 3.
    Hit(2, 2, 0, 4, true);
    Hit(3, 3, 0, 9, false);
    Frame();
    // Every simulated competitor's handler posts the reports: the local cop and AI racers 2, 3
    // and cop 5.
    const std::vector<std::vector<int64_t>> reports = Reports();
    ASSERT_EQ(reports.size(), 8u);
    EXPECT_EQ(reports[0], (std::vector<int64_t>{618544, 0, -1})) << "the roadblock's launch";
    EXPECT_EQ(reports[1], (std::vector<int64_t>{618533, 0, 2})) << "the spike hit: owner, victim";
    EXPECT_EQ(Handler(2).spikeTimer, 5.0f) << "the victim's effect starts after this frame's spike step";
    EXPECT_EQ(Handler(3).spikeTimer, 0.0f);
    // The local cop: its roadblock's uses (56), its spike hit (48) and its roadblock's miss (44).
    EXPECT_EQ(Hud(), (std::vector<uint32_t>{906, 404, 903}));
    EXPECT_EQ(Parameters(HudMessage(404)), (std::vector<std::string>{"cop=0", "racer=2"}));
    EXPECT_EQ(Said(), (std::vector<std::vector<int64_t>>{{9096, 0, -1}, {9043, 0, 2}, {9091, 0, 3}}));
    EXPECT_EQ(WeaponBounties(), (std::vector<std::string>{"0:224524", "3:389208"}))
        << "the owner's hit, the missed racer's escape";
    EXPECT_EQ(Events().achievements, (std::vector<uint32_t>{})) << "only the local racer's";
}

TEST_F(WeaponQueueTest, HitsAndMissesGiveEachSideItsBounty)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Cop(1), Drive(1, 40.0f);
    Racer(2), Drive(2, 80.0f);
    Cop(3), Drive(3, 120.0f);
    Step();
    struct Case
    {
        uint32_t victim, owner, type;
        bool success;
        std::vector<std::string> bounty;
        const char* what;
    };
    const Case cases[] = {
        {1, 0, 3, true, {"0:590588"}, "racer's spike strip hits"},
        {1, 0, 6, true, {"0:590587"}, "racer's EMP hits"},
        {0, 1, 4, true, {"1:224524"}, "cop's spike strip hits"},
        {0, 1, 9, true, {"1:204563"}, "cop's roadblock hits"},
        {0, 1, 11, true, {"1:389215"}, "helicopter's strip hits"},
        {0, 1, 2, true, {"1:389213"}, "cop's EMP hits"},
        {1, 0, 6, false, {"1:618489"}, "cop dodges an EMP"},
        {0, 1, 2, false, {"0:618482"}, "racer dodges an EMP"},
        {1, 0, 3, false, {"1:590592"}, "cop misses a strip"},
        {0, 1, 9, false, {"0:389208"}, "racer gets through a roadblock"},
        {2, 1, 4, false, {"2:590045"}, "racer misses a strip"},
        {2, 1, 11, false, {"2:618480"}, "racer misses the helicopter's strip"},
        {1, 3, 4, true, {"3:224524"}, "between two cops: the owner's bounty still counts"},
    };
    for (const Case& c : cases)
    {
        Clear();
        Hit(c.victim, c.victim, c.owner, c.type, c.success);
        Frame();
        EXPECT_EQ(WeaponBounties(), c.bounty) << c.what;
    }
    // A jammed cop's EMP that misses gives the racer the jammed bounty; the local racer's
    // roadblock escape with no live roadblock is an achievement.
    Clear();
    status().SetJammed(1, true);
    Hit(0, 0, 1, 2, false);
    Hit(0, 0, 1, 9, false);
    Frame();
    EXPECT_EQ(WeaponBounties(), (std::vector<std::string>{"0:618594", "0:389208"}));
    EXPECT_EQ(Events().achievements, (std::vector<uint32_t>{39}));
    // Through the game's own link the module's award tracker grants it.
    struct GrantedAwards final : AwardService
    {
        bool IsEnabled() const override { return true; }
        int32_t Query() const override { return 0; }
        void Grant(uint32_t award) override { granted.push_back(award); }
        bool IsGranted(uint32_t award) const override
        {
            return std::find(granted.begin(), granted.end(), award) != granted.end();
        }
        std::vector<uint32_t> granted;
    } service;
    module->awards.SetService(&service);
    WeaponEventWorld::GetLinks().awardAchievement = WeaponEventWorld::DefaultLinks().awardAchievement;
    Clear();
    Hit(0, 0, 1, 9, false);
    Frame();
    EXPECT_EQ(service.granted, (std::vector<uint32_t>{39}));
    module->awards.SetService(nullptr);
    // The local racer's strip and EMP hit above, but the milestones count the hits.
    const VantixStats& stats = module->saveGameOnline.report.stats;
    EXPECT_EQ(stats.HitCount(3), 0u);
    EXPECT_EQ(stats.HitCount(6), 0u);
}

TEST_F(WeaponQueueTest, LaunchesAndExpiriesTellTheLocalPlayerAndKeepTheAIBookkeeping)
{
    Cop(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Racer(2), Drive(2, 40.0f);
    Cop(5), Drive(5, 300.0f);
    Define(1);
    Define(6);
    Define(4);
    Step();
    Clear();
    status().rechargeLevel[0][1] = status().rechargeLevel[5][1] = 1.0f;
    status().rechargeLevel[5][4] = 1.0f;
    // A fellow cop's helicopter: shared recharge, the cops' uses message and speech.
    Spawned(5, 1);
    // A rival's EMP: the rival-uses message and speech.
    Spawned(2, 6);
    Frame();
    EXPECT_EQ(Hud(), (std::vector<uint32_t>{106, 600}));
    EXPECT_EQ(Said(), (std::vector<std::vector<int64_t>>{{9016, 0, -1}, {9065, 0, -1}}));
    EXPECT_EQ(status().rechargeLevel[0][1], 0.0f) << "the local cop shares it";
    EXPECT_EQ(status().rechargeLevel[5][1], 0.0f) << "so does the AI cop";
    EXPECT_EQ(status().rechargeLevel[5][4], 1.0f);
    EXPECT_EQ(Reports()[0], (std::vector<int64_t>{618539, 5, -1}));
    const VantixStats& stats = module->saveGameOnline.report.stats;
    EXPECT_EQ(stats.weaponUsed, 0) << "no shot of the local player's yet";
    // The local cop's own strip: its uses message, speech and the event's record.
    module->saveGameOnline.report.stats.side = 1;
    Clear();
    Spawned(0, 4);
    Frame();
    EXPECT_EQ(Hud(), (std::vector<uint32_t>{406}));
    EXPECT_EQ(stats.FiredCount(4), 1u) << "the cops' second slot";
    EXPECT_EQ(stats.weaponsFired[1], 1u);
    EXPECT_EQ(stats.weaponsFired[0] + stats.weaponsFired[2] + stats.weaponsFired[3], 0u);
    EXPECT_EQ(stats.weaponUsed, 1);
    // The local player's hit on the AI racer is kept until renewed or expired.
    auto& ai = dynamic_cast<AIWeaponEventHandler&>(Handler(2));
    Hit(2, 2, 0, 4, true);
    Frame();
    EXPECT_EQ(ai.hitByLocalPlayer[4], 1);
    Clear();
    Expired(0, 4, 2);
    Frame();
    EXPECT_EQ(ai.hitByLocalPlayer[4], 0);
    EXPECT_EQ(Hud(), (std::vector<uint32_t>{407})) << "the expired message (60)";
    EXPECT_EQ(Parameters(HudMessage(407)), (std::vector<std::string>{"cop=0", "racer=2"}));
    // Another's expiry says nothing.
    Clear();
    Expired(5, 4, 2);
    Frame();
    EXPECT_TRUE(Hud().empty());
    // A new shot of the local player's renews the hit, so the flag waits for its result; a
    // launch of another's leaves it.
    Hit(2, 2, 0, 4, true);
    Frame();
    ASSERT_EQ(ai.hitByLocalPlayer[4], 1);
    Spawned(5, 4);
    Frame();
    EXPECT_EQ(ai.hitByLocalPlayer[4], 1) << "another's launch";
    Spawned(0, 4);
    Frame();
    EXPECT_EQ(ai.hitByLocalPlayer[4], 0) << "the local player's launch";
}

TEST_F(WeaponQueueTest, BeingHitShowsTheHitByMessageWithTheWeaponsNameAndOnlineTheSecondRecord)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Cop(1), Drive(1, 40.0f);
    Define(4);
    Define(3);
    Step();
    Clear();
    Hit(0, 0, 1, 4, true);
    Frame();
    EXPECT_EQ(Hud(), (std::vector<uint32_t>{402}));
    EXPECT_EQ(Parameters(HudMessage(402)), (std::vector<std::string>{"cop=1", "racer=0", "weapon=70004"}));
    EXPECT_EQ(Said(), (std::vector<std::vector<int64_t>>{{9044, 0, 0}})) << "AI_Hits_With_Weapon, victim as the other";
    // Online, the hit and miss ids come from the second record where it has them.
    SetSession(mode_test::Session::kHost);
    Clear();
    Hit(1, 1, 0, 3, true);
    Hit(1, 1, 0, 3, false);
    Frame();
    EXPECT_EQ(Hud(), (std::vector<uint32_t>{804, 803}));
    // The became-available message stays the first record's.
    EXPECT_EQ(weapons().GetDefinition(3).HudMessageId(52, true), 305u);
    EXPECT_EQ(weapons().GetDefinition(3).HudMessageId(40, true), 302u) << "no second id there: the first";
    EXPECT_EQ(weapons().GetDefinition(3).HudMessageId(48, false), 304u);
}

TEST_F(WeaponQueueTest, TheSpeechStepSpeaksOnEachEdgeOnce)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Cop(1), Drive(1, 40.0f);
    Racer(2), Drive(2, 80.0f);
    Step();
    Clear();
    // Heavy damage: the local racer arms the first-weapon hint, which shows once.
    Events().heavy[0] = 0.2f;
    Events().heavy[2] = 0.1f;
    Frame();
    Frame();
    EXPECT_EQ(Said(), (std::vector<std::vector<int64_t>>{{744162, 0, -1}, {744140, 2, -1}, {695856, 2, -1}}));
    EXPECT_EQ(Hud(), (std::vector<uint32_t>{618578}));
    Events().heavy[0] = 0.0f;
    Frame();
    Events().heavy[0] = 0.3f;
    Frame();
    EXPECT_EQ(Hud().size(), 1u) << "the hint is shown once";
    // Out of action: a crashed car.
    Clear();
    role_test::Roles().crashed[1] = true;
    Frame(3);
    EXPECT_EQ(Said(), (std::vector<std::vector<int64_t>>{{744167, 1, -1}}));
    role_test::Roles().crashed[1] = false;
    // Flag B going off, for racers, only in the environment that asks for it.
    Clear();
    Events().flagB[2] = false;
    Frame();
    Events().flagB[2] = true;
    Frame();
    Events().environment = true;
    Events().flagB[2] = false;
    Events().flagB[1] = false;
    Frame(2);
    EXPECT_EQ(Said(), (std::vector<std::vector<int64_t>>{{744201, 2, -1}}));
    // A new hitter from the other side, when exactly one is the local player.
    Clear();
    pursuit_test::Fake().lastOther[0] = 1;
    pursuit_test::Fake().lastTime[0] = int64_t(clock().timeUs);
    pursuit_test::Fake().lastOther[1] = 0;
    pursuit_test::Fake().lastTime[1] = int64_t(clock().timeUs);
    pursuit_test::Fake().lastOther[2] = 1;
    pursuit_test::Fake().lastTime[2] = int64_t(clock().timeUs);
    Frame(2);
    EXPECT_EQ(Said(), (std::vector<std::vector<int64_t>>{{744105, 0, 1}, {744151, 1, 0}}))
        << "the racer's own, the cop's (other) +22; the AI pair says nothing";
}

TEST_F(WeaponQueueTest, ARacersRoadChangesAreAnnouncedWithShortcutsFirst)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Step();
    Clear();
    roads_test::RoadDataBuilder b;
    for (uint32_t r = 0; r < 3; ++r)
    {
        auto& road = b.AddRoad({0.0f, 0.0f, 100.0f, 100.0f}, 11 + r, 0, r == 1 ? RoadNetworkRoad::kShortcut : 0);
        roads_test::RoadDataBuilder::AddLane(road, {0.0f, 0.0f, 100.0f, 100.0f}, 500 + r,
                                             {roads_test::Point(10.0f, 1.0f, 20.0f, 5.0f, 0.0f, 0.0f, 4.0f)});
    }
    module->roads.dataOverride = b.Build(roadMemory);
    module->roads.dataOverrideBytes = b.bytes;
    Competitor& me = *module->competitors.GetActive(0);
    role_test::Roles().finish[0] = 1;
    me.road = 0;
    Frame();
    EXPECT_TRUE(Said().empty()) << "the first road is only remembered";
    me.road = 2;
    Frame();
    EXPECT_EQ(me.announcedRoad, 2);
    me.road = 1;
    Frame();
    EXPECT_EQ(me.announcedRoad, 1);
    me.road = 0;
    Frame();
    EXPECT_EQ(me.announcedRoad, 1) << "leaving a shortcut is not announced";
    me.road = -1;
    Frame();
    EXPECT_EQ(Said(), (std::vector<std::vector<int64_t>>{{744148, 0, 0}, {695841, -1, 0}, {744199, 0, 0}}));
    module->roads.dataOverride = nullptr;
}

TEST_F(WeaponQueueTest, AnAIFiresItsFirstWishWhenFreeAndTheLocalPlayersMusicAndDamageSoundFollow)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Cop(4), Drive(4, 30.0f);
    Step();
    module->competitors.GetActive(4)->aiDriver = 3;
    status().rechargeLevel[4][4] = 1.0f;
    status().rechargeLevel[4][2] = 1.0f;
    Events().wished[2] = Events().wished[4] = 1;
    Events().wishes = true;
    status().SetJammed(4, true);
    Frame();
    EXPECT_EQ(weapons().pendingCount, 0u);
    status().SetJammed(4, false);
    Handler(4).empFeedbackStarted = 1;
    Handler(4).empTimer = 0.0f;
    Frame();
    EXPECT_EQ(weapons().pendingCount, 0u) << "the EMP feedback still ran when the wish was read";
    Frame();
    ASSERT_EQ(weapons().pendingCount, 1u);
    EXPECT_EQ(weapons().pending[0].type, 2u) << "the first wished type";
    EXPECT_EQ(weapons().pending[0].owner, 4u);
    // Music: in a pursuit, out of the cooldown.
    PursuitManager& p = pursuit();
    p.StartPursuit(4, 0);
    Frame();
    EXPECT_EQ(Events().music, (std::vector<uint32_t>{232450}));
    Frame();
    EXPECT_EQ(Events().music.size(), 1u);
    status().isInCooldown = 1;
    Frame();
    EXPECT_EQ(Events().musicStops, 1);
    // Damage sound: on a change of (damage >= 0.91 or critical).
    role_test::Roles().damage[0] = 0.91f;
    Frame(2);
    Events().critical[0] = true;
    role_test::Roles().damage[0] = 0.2f;
    Frame();
    EXPECT_EQ(Events().soundEvents.size(), 1u) << "the critical-damage byte keeps the state on";
    Events().critical[0] = false;
    Frame();
    EXPECT_EQ(Events().soundEvents, (std::vector<uint32_t>{267194u << 4 | 1u << 2 | 3u, 267194u << 4 | 3u}));
}

// With the game's own links the damage sound (its switch on) posts the audio module's
// play-sound event into its inbox.
TEST_F(WeaponQueueTest, TheDamageSoundReachesTheAudioModulesInboxThroughTheGamesLinks)
{
    WeaponEventWorld::GetLinks() = WeaponEventWorld::DefaultLinks();
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetInboxSlot(InboxSlot::Audio);
    auto audio = std::make_unique<AudioInbox>();
    audio->Construct();
    d.SetInboxSlot(InboxSlot::Audio, audio.get());
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 10.0f);
    Cop(4), Drive(4, 300.0f);
    Step();
    role_test::Roles().damage[0] = 0.95f;
    Frame();
    ASSERT_EQ(audio->GetCount(), 1);
    EXPECT_EQ(audio->GetTag(0), PlaySoundEventCommand::kKind);
    const auto* on = static_cast<const PlaySoundEventCommand*>(audio->GetEntry(0).data);
    EXPECT_EQ(on->soundId, 0u);
    EXPECT_EQ(on->value, 267194u);
    EXPECT_EQ(on->flag, 1u);
    EXPECT_EQ(on->channel, 3u);
    Frame();
    EXPECT_EQ(audio->GetCount(), 1) << "only on a change";
    role_test::Roles().damage[0] = 0.5f;
    Frame();
    ASSERT_EQ(audio->GetCount(), 2);
    EXPECT_EQ(static_cast<const PlaySoundEventCommand*>(audio->GetEntry(1).data)->flag, 0u);
    EXPECT_EQ(audio->flags & ModuleCommandBuffer::kPosting, 0);
    d.SetInboxSlot(InboxSlot::Audio, saved);
}

// The game's own links to the AI drivers' weapon requests, the UI's song manager and the script
// API's roadblock spawning: an AI cop fires what its behaviour asked for, the pursuit music is
// the song manager's requested track, and the local cop's roadblock is a weapon request ahead of
// its target.
TEST_F(WeaponQueueTest, TheAIsRequestsTheSongsAndTheRoadblockGoThroughTheGamesLinks)
{
    WeaponEventWorld::Links& l = WeaponEventWorld::GetLinks();
    const WeaponEventWorld::Links game = WeaponEventWorld::DefaultLinks();
    l.getWeaponWish = game.getWeaponWish;
    l.playMusic = game.playMusic;
    l.stopMusic = game.stopMusic;
    l.placeRoadblock = game.placeRoadblock;
    auto ai = std::make_unique<AIModule>();
    ModuleHandle aiHandle{ai.get()};
    ModuleDirectory& d = GetModuleDirectory();
    void* savedAI = d.GetInboxSlot(InboxSlot::AIHandle);
    d.SetInboxSlot(InboxSlot::AIHandle, &aiHandle);

    Cop(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Racer(2), Drive(2, 40.0f);
    Cop(4), Drive(4, 300.0f);
    module->competitors.GetActive(4)->aiDriver = 3;
    status().rechargeLevel[4][2] = 1.0f;
    status().rechargeLevel[4][4] = 1.0f;
    ai->controllers[3].controls = AIControls{};
    Step();
    Frame();
    EXPECT_EQ(weapons().pendingCount, 0u) << "the driver asked for nothing";
    // The behaviour's requests for the cop's spike strip and EMP: the first wished type fires.
    ai->controllers[3].controls.weaponRequests[4] = 1;
    ai->controllers[3].controls.weaponRequests[2] = 1;
    Frame();
    ASSERT_EQ(weapons().pendingCount, 1u);
    EXPECT_EQ(weapons().pending[0].type, 2u);
    EXPECT_EQ(weapons().pending[0].owner, 4u);
    ai->controllers[3].controls = AIControls{};

    UISongManager& songs = module->uiManagers->songs;
    pursuit().StartPursuit(4, 0);
    Frame();
    EXPECT_EQ(songs.RequestedTrack, 232450u) << "the pursuit music";
    // Leaving the pursuit stops it.
    pursuit().EndAllPursuits(0);
    pursuit().EndAllPursuits(4);
    Frame();
    EXPECT_EQ(songs.RequestedTrack, 0u) << "stopped with the pursuit";

    // The local cop's roadblock: a request of type 9 on the road 600 ahead of itself (no
    // pursuit target of its own).
    role_test::FakeRoles& w = role_test::Roles();
    w.roadFound = true;
    w.road.position = {12.0f, 0.0f, 600.0f, 1.0f};
    w.road.direction = {0.0f, 0.0f, 1.0f, 0.0f};
    weapons().pendingCount = 0;
    Handler(0).FireWeapon(9);
    ASSERT_EQ(weapons().pendingCount, 1u);
    const WeaponRequest& r = weapons().pending[0];
    EXPECT_EQ(r.type, 9u);
    EXPECT_EQ(r.owner, 0u);
    EXPECT_EQ(r.target, 0u);
    EXPECT_EQ(r.position.z, 600.0f);
    EXPECT_EQ(r.scalar, 1.0f);
    d.SetInboxSlot(InboxSlot::AIHandle, savedAI);
}

// The cars' damage as the weapon events hear it: above the about-to-be-wrecked level of the
// car's competitor, and the race car's critical-damage byte.
TEST_F(WeaponQueueTest, TheCarsDamageComesFromTheRaceCarsThroughTheGamesLinks)
{
    WeaponEventWorld::GetLinks() = WeaponEventWorld::DefaultLinks();
    Racer(2), Drive(2, 40.0f);
    RaceCarRecord& car = raceCars->cars[2];
    car.SetActive();
    car.hasModel = 1;
    const struct
    {
        float damage;
        uint8_t critical;
        float heavy;
    } cases[] = {{0.5f, 0, 0.0f}, {0.91f, 0, 0.0f}, {0.955f, 0, 0.5f}, {1.0f, 1, 1.0f}, {0.3f, 1, 0.0f}};
    for (const auto& c : cases)
    {
        car.damageLevel.x = c.damage;
        car.wreckWarning = c.critical;
        EXPECT_NEAR(WeaponEventWorld::GetHeavyDamage(2), c.heavy, 1e-5f) << c.damage;
        EXPECT_EQ(WeaponEventWorld::IsCriticalDamage(2), c.critical != 0) << c.damage;
    }
    EXPECT_EQ(WeaponEventWorld::GetHeavyDamage(5), 0.0f) << "a car no competitor drives";
    EXPECT_FALSE(WeaponEventWorld::IsCriticalDamage(-1));
}

// Flag B through the game's links is the car's lamps as its competitor's headlight step has them,
// and the environment the racers' speech waits for is the graphics module's night: a racer whose
// lamps go out at night is spoken of once, by day not at all.
TEST_F(WeaponQueueTest, FlagBIsTheCarsLampsAndTheSpeechEnvironmentTheNight)
{
    WeaponEventWorld::Links& l = WeaponEventWorld::GetLinks();
    const WeaponEventWorld::Links game = WeaponEventWorld::DefaultLinks();
    l.getCarFlagB = game.getCarFlagB;
    l.isSpeechEnvironmentSet = game.isSpeechEnvironmentSet;
    ModuleDirectory& d = GetModuleDirectory();
    EXPECT_FALSE(WeaponEventWorld::IsSpeechEnvironmentSet()) << "no graphics module";
    auto graphics = std::make_unique<GraphicsModule>();
    ModuleHandle graphicsHandle{graphics.get()};
    void* saved = d.GetHandleSlot(HandleSlot::Graphics);
    d.SetHandleSlot(HandleSlot::Graphics, &graphicsHandle);
    EnvironmentState& environment = *graphics->GetEnvironmentState();

    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Cop(1), Drive(1, 40.0f);
    Racer(2), Drive(2, 80.0f);
    module->competitors.records[2].car = 5;
    const struct
    {
        uint32_t headlights;
        bool lit;
    } lamps[] = {{Competitor::kHeadlightsOff, false},
                 {Competitor::kHeadlightsAmbient, true},
                 {Competitor::kHeadlightsZone, true},
                 {Competitor::kHeadlightsDeciding, true}};
    for (const auto& c : lamps)
    {
        module->competitors.records[2].headlights = c.headlights;
        EXPECT_EQ(WeaponEventWorld::GetCarFlagB(5), c.lit) << c.headlights;
        EXPECT_TRUE(WeaponEventWorld::GetCarFlagB(2)) << "car 2 is no competitor's now: " << c.headlights;
    }
    module->competitors.records[2].headlights = Competitor::kHeadlightsAmbient;
    environment.isNight = 0;
    EXPECT_FALSE(WeaponEventWorld::IsSpeechEnvironmentSet());
    environment.isNight = 1;
    EXPECT_TRUE(WeaponEventWorld::IsSpeechEnvironmentSet());

    Step();
    Clear();
    // By day the local racer's lamps go out unspoken of; at night the AI racer's and then the
    // local racer's, each once.
    environment.isNight = 0;
    module->competitors.records[0].headlights = Competitor::kHeadlightsOff;
    Frame(2);
    EXPECT_TRUE(Said().empty());
    module->competitors.records[0].headlights = Competitor::kHeadlightsAmbient;
    Frame();
    environment.isNight = 1;
    module->competitors.records[2].headlights = Competitor::kHeadlightsOff;
    Frame(2);
    module->competitors.records[0].headlights = Competitor::kHeadlightsOff;
    module->competitors.records[1].headlights = Competitor::kHeadlightsOff;
    Frame(2);
    EXPECT_EQ(Said(), (std::vector<std::vector<int64_t>>{{744201, 2, -1}, {744206, 0, -1}})) << "no cop's lamps";
    d.SetHandleSlot(HandleSlot::Graphics, saved);
}

// The damage-audio switch is the link's answer, on without a link.
TEST_F(WeaponQueueTest, TheDamageAudioSwitchIsTheLinksAnswer)
{
    WeaponEventWorld::Links& l = WeaponEventWorld::GetLinks();
    for (const bool on : {false, true, false})
    {
        Events().damageAudio = on;
        EXPECT_EQ(WeaponEventWorld::IsDamageAudioEnabled(), on);
    }
    l.isDamageAudioEnabled = nullptr;
    EXPECT_TRUE(WeaponEventWorld::IsDamageAudioEnabled());
}

// The race cars' question whether an opponent of the local pursuit is about to be wrecked, over
// the race cars' own records: the opponent's car active with damage from 0.91 or its critical-
// damage byte, nearer than 20.
TEST_F(WeaponQueueTest, AnOpponentAboutToBeWreckedIsReadFromTheRaceCars)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Cop(2), Drive(2, 10.0f);
    RaceCarRecord& car = raceCars->cars[2];
    car.SetActive();
    car.hasModel = 1;
    car.damageLevel.x = 0.95f;
    facts().distances[2] = KoMathVPU::Vector4{10.0f, 10.0f, 10.0f, 10.0f};
    EXPECT_FALSE(state.IsPursuitOpponentAboutToBeWrecked()) << "no pursuit";
    pursuit().StartPursuit(2, 0);
    ASSERT_NE(pursuit().GetLocalRecord(), nullptr);
    EXPECT_TRUE(state.IsPursuitOpponentAboutToBeWrecked());
    car.damageLevel.x = 0.9f;
    EXPECT_FALSE(state.IsPursuitOpponentAboutToBeWrecked());
    car.wreckWarning = 1;
    EXPECT_TRUE(state.IsPursuitOpponentAboutToBeWrecked()) << "the critical-damage byte";
    car.active = 0;
    EXPECT_FALSE(state.IsPursuitOpponentAboutToBeWrecked()) << "an inactive car";
    car.SetActive();
    module->competitors.records[2].active = 0;
    EXPECT_FALSE(state.IsPursuitOpponentAboutToBeWrecked()) << "an inactive competitor";
    module->competitors.records[2].active = 1;
    EXPECT_TRUE(state.IsPursuitOpponentAboutToBeWrecked());
}

TEST_F(WeaponQueueTest, TheEmpFeedbackPlaysTheFourthClassSoundAndAJamShowsTheJammersSequence)
{
    Cop(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Racer(2), Drive(2, 40.0f);
    Racer(3), Drive(3, 80.0f);
    Cop(5), Drive(5, 300.0f);
    weapons_test::DefinitionSpec emp;
    emp.local.classSounds = {11, 12, 13, 14};
    emp.other.classSounds = {21, 22, 23};
    Define(2, emp);
    Step();
    role_test::Roles().damage[2] = 0.8f;
    const uint32_t before = uiSounds->PlayCount();
    Handler(2).OnHitByWeapon(2, 0, 0);
    ASSERT_EQ(uiSounds->PlayCount(), before + 1) << "the local player's EMP, at once";
    const UISoundTestRequests::Play played = uiSounds->Last();
    EXPECT_EQ(played.soundId, (0x01000000ull << 32) | 14u);
    EXPECT_EQ(played.nameHash, StringCrc32("Hud"));
    EXPECT_EQ(played.category, 0u);
    EXPECT_EQ(played.word6, 8);
    EXPECT_EQ(played.volume, 1.0f);
    // Another's EMP uses the other presentation, whose list has no fourth entry.
    Handler(3).OnHitByWeapon(2, 5, 0);
    EXPECT_EQ(Handler(3).empFeedbackStarted, 1);
    EXPECT_EQ(uiSounds->PlayCount(), before + 1);
}

TEST_F(WeaponQueueTest, AJammedLocalRacerSeesTheJammersFirstSequenceOnce)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Cop(5), Drive(5, 300.0f);
    weapons_test::DefinitionSpec jammer;
    jammer.other.sequences = {4321, 99};
    Define(8, jammer);
    feedback->Define(4321);
    Step();
    role_test::Roles().lifetime = 2.0f;
    Handler(0).OnHitByWeapon(8, 5, 0);
    Frame(3);
    uint32_t running = 0;
    for (uint32_t i = 0; i < UIMessageSequenceManager::kSlots; ++i)
        running += sequence_slots_test::IdOn(*module, i) == 4321 ? 1 : 0;
    EXPECT_EQ(running, 1u);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 1), 4321u) << "the first weapon slot";
    EXPECT_TRUE(status().IsJammed(0));
}

TEST_F(WeaponQueueTest, AnAIsHelicopterWishTargetsTheLocalPlayerAndTheLocalShutdownHidesTheCooldownAndMusic)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Cop(4), Drive(4, 30.0f);
    Step();
    module->competitors.GetActive(4)->aiDriver = 3;
    status().rechargeLevel[4][1] = 1.0f;
    Events().wished[1] = 1;
    Events().wishes = true;
    role_test::Roles().roadFound = true;
    role_test::Roles().road.position = {30.0f, 0.0f, -50.0f, 1.0f};
    role_test::Roles().road.direction = {0.0f, 0.0f, -1.0f, 0.0f};
    Frame();
    ASSERT_EQ(weapons().pendingCount, 1u);
    EXPECT_EQ(weapons().pending[0].type, 1u);
    EXPECT_EQ(weapons().pending[0].target, 0u) << "an AI's helicopter goes after the local player";
    // The local handler's shutdown ends the cooldown bar and the pursuit music.
    auto& local = dynamic_cast<LocalWeaponEventHandler&>(Handler(0));
    status().ShowPursuitCooldown(true, 1.0f, 4.0f);
    local.pursuitMusic = 1;
    local.damageAudio = 1;
    local.Shutdown();
    EXPECT_EQ(status().isInCooldown, 0);
    EXPECT_EQ(Events().musicStops, 1);
    EXPECT_EQ(local.pursuitMusic, 0);
    EXPECT_EQ(local.damageAudio, 0);
}
} // namespace weapon_event_queue_test
