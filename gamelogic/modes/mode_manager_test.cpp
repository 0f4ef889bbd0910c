/*
 * Drives the mode manager from construction to release on a test module instead of a running game.
 * A test forces the module into a state by writing its fields, calls the manager, then reads the
 * manager's fields, the call log or the messages queued for sending. The log is shared by the
 * managers, so tests clear it just before the call whose order they compare. The later tests
 * attach hand-built definition lists and follow the lookup from a challenge to its game mode and
 * on to that mode's settings.
 */
#include "gamelogic/modes/mode_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/text/crc.h"
#include "gamelogic/modes/mode_test_data.h"
#include "gamelogic/modes/mode_test_world.h"
#include "resource/binding/binding_manager.h"

namespace mode_manager_test
{
using mode_test::Session;
using mode_test::Strings;

// GoogleTest creates a new fixture object for every TEST_F, but the call log is reached through
// static functions. A new test must therefore clear the log itself before it compares calls.
class ModeManagerTest : public mode_test::GameLogicWorld
{
protected:
    // The module's gameplay bundle set reports loaded.
    void BundlesLoaded() { module->gameplayBundles.state = 2; }
    bool Has(const Strings& calls, const std::string& call) const
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

// Kind -1 with a null mode, load state 0 and null list handles are the values the load sequence
// starts from, so a changed default shows up here first.
TEST_F(ModeManagerTest, ConstructionBuildsTheEightObjectsAndPublishesTheRoot)
{
    ModeManager& m = modes();
    EXPECT_EQ(m.modeKind, -1);
    EXPECT_EQ(m.currentMode, nullptr);
    EXPECT_EQ(m.loadState, 0u);
    EXPECT_EQ(m.module, module.get());
    EXPECT_EQ(m.challengeManager, &module->challenges);
    void* objects[] = {m.challengeMode, m.lobbyMode, m.bustingManager, m.playerStatusManager,
                       m.pursuitManager, m.weaponsManager, m.roadblockManager, m.roundResults};
    for (void* o : objects)
    {
        // ASSERT is needed ahead of the alignment check: a null pointer is address 0, and 0 % 16
        // is 0, so the check below would pass for it.
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(o) % 16, 0u) << "16-byte aligned";
    }
    // From the module's heap, in the order of construction.
    EXPECT_LT(reinterpret_cast<uintptr_t>(m.challengeMode), reinterpret_cast<uintptr_t>(m.lobbyMode));
    // Both address comparisons rely on a fresh heap handing out rising addresses. Changing the
    // construction order of these objects changes the result.
    EXPECT_LT(reinterpret_cast<uintptr_t>(m.weaponsManager), reinterpret_cast<uintptr_t>(m.roundResults));
    EXPECT_TRUE(m.gameModeLists[0].IsNull());
    EXPECT_TRUE(m.gameModeLists[1].IsNull());
    EXPECT_EQ(m.challengeMode->challengeManager, &module->challenges);
    EXPECT_EQ(m.challengeMode->roundResults, m.roundResults);

    DovBinding::BindingManager& b = module->bindingManager;
    // Binding records are looked up by the CRC of their name. The type record describes the class
    // and is what FindProperty searches; the object record carries the instance pointer.
    const DovBinding::BindingTypeRecord* type = b.FindType(StringCrc32("ModeManager"));
    ASSERT_NE(type, nullptr);
    const DovBinding::BindingObjectRecord* root = b.FindObject(StringCrc32("Mode"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, &m);
    EXPECT_STREQ(root->description, "The Game Mode Manager");
    const DovBinding::BindingPropertyRecord* blitz = DovBinding::BindingManager::FindProperty(type, StringCrc32("IsBlitzhuntActive"));
    ASSERT_NE(blitz, nullptr);
    const DovBinding::BindingObjectRecord* reporter = b.FindObject(StringCrc32("ChallengeReporter"));
    ASSERT_NE(reporter, nullptr);
    // The challenge mode's reporter is published under its own name from construction on, while no
    // mode is current. The plain name "Reporter" follows the current mode instead.
    EXPECT_EQ(reporter->object, &m.challengeMode->reporter);
    EXPECT_STREQ(reporter->description, "Challenge Reporter");
    EXPECT_FALSE(m.IsBlitzhuntActive());
    // The flag is set on the pursuit manager, with no call to the mode manager in between, so
    // IsBlitzhuntActive has to take its answer from there each time it is asked.
    m.pursuitManager->SetPursuitRulesEnabled(true);
    EXPECT_TRUE(m.IsBlitzhuntActive());
}

// Load is polled: a call goes as far as it can, stores its stage in loadState and returns false
// until it is finished. The stages seen here are 1 while the bundles are missing, 3 while the
// managers load and 4 when done.
TEST_F(ModeManagerTest, LoadWaitsForTheBundlesThenForEachDependencyAndResumesWhereItStopped)
{
    ModeManager& m = modes();
    EXPECT_FALSE(m.Load());
    EXPECT_EQ(m.loadState, 1u) << "the gameplay bundle set is not loaded";
    // Asking again with nothing changed must neither advance the stage nor pick a mode.
    EXPECT_FALSE(m.Load());
    EXPECT_EQ(m.loadState, 1u);
    EXPECT_EQ(m.modeKind, -1);

    BundlesLoaded();
    // With 7 the weapons manager does not count as loaded, which stops the sequence at the third
    // manager. The 6 written further down lets it pass.
    m.weaponsManager->weaponsLoadState = 7;
    ManagerCallLog::Clear();
    EXPECT_FALSE(m.Load());
    EXPECT_EQ(m.loadState, 3u) << "the acquisitions answered at once (no resource manager)";
    // Keeps the load questions and drops the rest of the log. The ".Load" pattern also catches
    // "Weapons.LoadWeaponBundles", which is the weapons manager's load call.
    Strings asked;
    for (const std::string& c : Calls())
        if (c.find(".Load") != std::string::npos || c.find(".IsLoaded") != std::string::npos)
            asked.push_back(c);
    EXPECT_EQ(asked, (Strings{"Busting.Load", "PlayerStatus.Load", "Weapons.LoadWeaponBundles"}));

    m.weaponsManager->weaponsLoadState = 6;
    // A load state the pursuit manager does not know holds it.
    m.pursuitManager->loadState = 2;
    // Clearing here limits the next list to the second attempt. Busting and PlayerStatus would
    // reappear in it if Load started over instead of resuming at the weapons manager.
    ManagerCallLog::Clear();
    EXPECT_FALSE(m.Load());
    asked.clear();
    for (const std::string& c : Calls())
        if (c.find(".Load") != std::string::npos || c.find(".IsLoaded") != std::string::npos)
            asked.push_back(c);
    EXPECT_EQ(asked, (Strings{"Weapons.LoadWeaponBundles", "Pursuit.Load"}))
        << "the next call resumes at the one that was not loaded";
    EXPECT_EQ(m.modeKind, -1) << "no mode before the load ends";
    EXPECT_EQ(m.currentMode, nullptr);

    // State 0 is one the pursuit manager can start from, so this single call finishes its load,
    // moves on to stage 4 and selects the lobby mode.
    m.pursuitManager->loadState = 0;
    EXPECT_TRUE(m.Load());
    EXPECT_EQ(m.pursuitManager->loadState, PursuitManager::kLoaded) << "the bundles are in, so it acquires at once";
    EXPECT_EQ(m.loadState, 4u);
    EXPECT_EQ(m.modeKind, 2) << "the lobby mode is current once loaded";
    EXPECT_EQ(m.currentMode, m.lobbyMode);
    ManagerCallLog::Clear();
    EXPECT_TRUE(m.Load());
    EXPECT_EQ(ManagerCallLog::GetCount(), 0u) << "stage 4 only answers";
}

TEST_F(ModeManagerTest, SetModeSwitchesOnlyOnAChangeAndPicksTheChallengeModeForEveryOtherKind)
{
    ModeManager& m = modes();
    m.SetMode(2);
    // Used as a marker: activating a mode registers "Reporter". If the second SetMode(2) activated
    // the lobby again, the name would be back and the lookup below would find it.
    module->bindingManager.UnregisterObject("Reporter");
    m.SetMode(2);
    EXPECT_EQ(module->bindingManager.FindObject(StringCrc32("Reporter")), nullptr)
        << "the current kind neither deactivates nor activates";
    EXPECT_EQ(m.currentMode, m.lobbyMode);

    struct Case
    {
        int32_t kind;
        bool challenge;
    };
    // Kind 2 alone selects the lobby mode. The values 7 and -3 show that a kind outside the usual
    // ones is still stored as given and runs on the challenge mode.
    for (const Case c : {Case{0, true}, Case{1, true}, Case{7, true}, Case{-3, true}, Case{2, false}})
    {
        m.SetMode(2);
        // Guarantees a real change before the checked call. For kind 7 the sequence is 2, 5, 7,
        // and for kind 2 it is 2, 1, 2. Going from 5 to 7 stays on the same challenge mode object
        // and must still register the reporter again.
        m.SetMode(c.kind == 2 ? 1 : 5);
        ManagerCallLog::Clear();
        m.SetMode(c.kind);
        EXPECT_EQ(m.modeKind, c.kind) << "the kind given is stored";
        EXPECT_EQ(m.currentMode, c.challenge ? static_cast<GameModeBase*>(m.challengeMode)
                                             : static_cast<GameModeBase*>(m.lobbyMode))
            << c.kind;
        // The old mode goes before the new one comes: "Reporter" names the new mode's reporter.
        const DovBinding::BindingObjectRecord* root = module->bindingManager.FindObject(StringCrc32("Reporter"));
        // If the new mode were activated first, the old one's deactivation would then remove the
        // shared name, and this lookup would return null.
        ASSERT_NE(root, nullptr) << c.kind;
        EXPECT_EQ(root->object, &m.currentMode->GetReporter()) << c.kind;
    }
}

TEST_F(ModeManagerTest, TheFrameStepsRunInTheirOrder)
{
    ModeManager& m = modes();
    m.SetMode(2);
    // Leaves limits behind for BeginFrame to wipe: the throttle limit of competitor 3 has to
    // return from 0.25 to 1.0, and the steering override of competitor 6 to 0. Two competitors are
    // used so that a reset of a single record would fail.
    m.playerStatusManager->SetMaxGas(3, 0.25f);
    m.playerStatusManager->SetSteerDirection(6, -0.5f);
    // Both counters belong to the weapons manager but live for different times: BeginFrame drops
    // the 4 expired ones, while the pending one must survive into the update.
    m.weaponsManager->expiredCount = 4;
    m.weaponsManager->pendingCount = 1;
    m.bustingManager->frameBusts.Append({1, 2});
    m.bustingManager->frameBusts.Append({4, 5});
    ManagerCallLog::Clear();
    m.BeginFrame();
    EXPECT_EQ(Calls(), (Strings{"Modes.BeginFrame", "PlayerStatus.ResetControlLimits", "Weapons.ClearEventQueues",
                                "Busting.ClearFrameBusts"}));
    EXPECT_EQ(m.playerStatusManager->GetControlLimits(3)->maxThrottle, 1.0f);
    EXPECT_EQ(m.playerStatusManager->GetControlLimits(6)->steerOverride, 0);
    EXPECT_EQ(m.weaponsManager->expiredCount, 0u);
    EXPECT_EQ(m.weaponsManager->pendingCount, 1u) << "pending requests stay";
    EXPECT_EQ(m.bustingManager->frameBusts.count, 0u);

    ManagerCallLog::Clear();
    m.Update();
    // The second condition accepts entries that begin with "Challenges.", since the challenge step
    // logs "Challenges.IsReady", which the ".Update" pattern would miss.
    Strings steps;
    for (const std::string& c : Calls())
        if (c.find(".Update") != std::string::npos || c.find("Challenges.") == 0)
            steps.push_back(c);
    EXPECT_EQ(steps, (Strings{"Modes.Update", "Busting.Update", "Weapons.Update", "Pursuit.Update",
                              "PlayerStatus.Update", "Challenges.IsReady"}))
        << "the challenge instances load first; the lobby's rules have no record";

    ManagerCallLog::Clear();
    m.LateUpdate();
    EXPECT_EQ(Calls(), (Strings{"Modes.LateUpdate", "Weapons.NotifyWeapons",
                                "Busting.UpdateSequenceEntities"}));
    ManagerCallLog::Clear();
    // The results go to the current mode's reporter, here the lobby's, and the single log entry
    // shows that no other manager takes part.
    m.ProcessVisibilityResults();
    EXPECT_EQ(Calls(), (Strings{"Reporter.ProcessVisibilityResults"}));
}

TEST_F(ModeManagerTest, TheChallengeStepUnloadsThenLoadsThenUpdates)
{
    ModeManager& m = modes();
    ChallengeManager& c = module->challenges;
    // Puts the challenge manager at the start of an unload: unloadState 0 has not run yet, and the
    // emptied index makes IsLoaded answer false until a later load fills it.
    c.state = 3;
    c.unloadState = 0;
    c.instanceIndex.Clear();
    // The unload: the release, its answer, then 60 calls of waiting.
    for (int32_t frame = 0; frame < 61; ++frame)
    {
        m.Update();
        // The loop makes 61 updates and the call after it is the 62nd: one for the release, one
        // for its answer and 60 of waiting. ASSERT stops at the first frame that finishes too
        // early and prints its number.
        ASSERT_NE(c.unloadState, ChallengeManager::kUnloadDone) << frame;
    }
    EXPECT_FALSE(c.IsLoaded()) << "the index went with the bundle";
    m.Update();
    EXPECT_EQ(c.unloadState, ChallengeManager::kUnloadDone);
    // Unloading and loading do not share a call. The 62nd update ends the unload, and the load
    // happens in the 63rd.
    m.Update();
    EXPECT_TRUE(c.IsLoaded()) << "then the load sequence";
    ManagerCallLog::Clear();
    m.Update();
    // IsReady is logged while the challenge step is still loading, so its absence shows that the
    // step has gone over to the plain update.
    EXPECT_TRUE(Calls("IsReady").empty()) << "and from then on the update";
}

// Which receiver each message id reaches, as the record of the manager it calls.
TEST_F(ModeManagerTest, MessagesGoToTheirReceiversByIdAndOthersAreIgnored)
{
    SetSession(Session::kClient);
    ModeManager& m = modes();
    m.SetMode(2);
    struct Route
    {
        uint32_t id;
        const char* receiver;
    };
    // A null receiver marks an id that must reach no manager. Such ids are as much part of the
    // table as the routed ones, because a routing range that is too wide would catch them.
    const Route routes[] = {
        {22, "Weapons.HandleMessage"},  {26, "Weapons.HandleMessage"},
        {30, "Weapons.HandleMessage"},  {11, nullptr}, {14, nullptr}, {32, nullptr}, {41, nullptr}, {42, nullptr}};
    // Carries any id with an empty payload, which is enough to see where an id is routed. It does
    // not suit receivers that read fields from the concrete message class.
    class Probe final : public GameLogicMessage
    {
    public:
        uint32_t GetType() const override { return id; }
        const char* GetName() const override { return "Probe"; }
        void Serialise(BitStream&) override {}
        uint32_t id = 0;
    };
    auto route = [&](NetworkMessage& message, const char* receiver)
    {
        // This path calls HandleMessage directly, so the sender has to be filled in by hand; the
        // host is used because some messages are accepted from it alone. Handled goes back to 0 so
        // that a 1 afterwards comes from this call.
        message.flags = NetworkMessage::kTargetSet;
        message.peerSlot = uint32_t(kHostPlayer);
        message.handled = 0;
        ManagerCallLog::Clear();
        module->modes.HandleMessage(message);
        Strings receivers;
        // The mode manager logs its own HandleMessage entry for the same message. It is left out,
        // so that the list holds receivers and is empty for an ignored id.
        for (const std::string& c : Calls("HandleMessage"))
            if (c != "Modes.HandleMessage")
                receivers.push_back(c);
        if (receiver == nullptr)
            EXPECT_TRUE(receivers.empty()) << message.GetType();
        else
        {
            EXPECT_EQ(receivers, Strings{receiver}) << message.GetType();
            EXPECT_EQ(message.handled, 1) << message.GetType();
        }
    };
    for (const Route& r : routes)
    {
        Probe p;
        p.id = r.id;
        route(p, r.receiver);
    }
    // The pursuit side's messages, each as its own class: the receivers read their payloads.
    VictimRequestingBustMessage m15;
    VictimBustedMessage m16;
    FelonyBarUpdateMessage m17;
    StartPursuitMessage m18;
    EndPursuitMessage m19;
    CancelCooldownMessage m20;
    PlayerStatusDataMessage m21;
    route(m15, "Busting.HandleMessage");
    route(m16, "Busting.HandleMessage");
    route(m17, "PlayerStatus.HandleMessage");
    route(m21, "PlayerStatus.HandleMessage");
    route(m18, "Pursuit.HandleMessage");
    route(m19, "Pursuit.HandleMessage");
    route(m20, "Pursuit.HandleMessage");

    // The challenge messages reach the challenge manager.
    TeamsSyncedMessage teams;
    ManagerCallLog::Clear();
    EXPECT_EQ(Deliver(teams, kHostPlayer).handled, 1) << "the challenge manager marks it";

    // 31: the roadblocks end at the carried time, not at once, and every one still being built
    // goes.
    m.roadblockManager->count = 2;
    KillRoadBlockMessage kill;
    kill.time = 123456789;
    EXPECT_EQ(Deliver(kill, kHostPlayer).handled, 1);
    EXPECT_EQ(m.roadblockManager->endTime, 123456789);
    EXPECT_EQ(m.roadblockManager->GetCount(), 0u);
}

TEST_F(ModeManagerTest, ModeAndChallengeChangesAreTakenFromTheHostAlone)
{
    SetSession(Session::kClient);
    ModeManager& m = modes();
    m.SetMode(2);
    AddCompetitor(1, kCompetitorLocalPlayer, false, kClientPlayer);
    RunChallenge(12, 0b10);

    // A StopChallenge from another client is dropped: the challenge keeps running.
    StopChallengeMessage stop;
    // The result carried is 0, not the -1 that stands for a challenge still running. Had the
    // message been accepted, endResult would read 0 below.
    stop.Set(12, 0);
    const StopChallengeMessage fromClient = Deliver(stop, 3);
    // Handled means that the message was consumed, not that it was obeyed: it is 1 for a message
    // dropped because of its sender.
    EXPECT_EQ(fromClient.handled, 1);
    EXPECT_TRUE(module->challenges.IsChallengeRunning());
    EXPECT_EQ(challengeMode().endResult, -1);

    MidGameJoinInfoMessage join;
    join.SetModeKind(1);
    EXPECT_EQ(Deliver(join, 5).handled, 1);
    EXPECT_EQ(m.modeKind, 2) << "a join info from a client changes nothing";
    KillRoadBlockMessage kill;
    kill.time = 5;
    Deliver(kill, 4);
    // INT64_MIN is the end time while no kill has been accepted. The 5 carried by the client's
    // message would show here if it had been applied.
    EXPECT_EQ(m.roadblockManager->endTime, INT64_MIN);

    // From the host: the join info switches the mode before its hook, the stop ends the challenge.
    ManagerCallLog::Clear();
    // The same join message that peer 5 sent without effect now comes from the host, so the sender
    // is the one difference between the two outcomes.
    EXPECT_EQ(Deliver(join, kHostPlayer).handled, 1);
    EXPECT_EQ(m.modeKind, 1);
    EXPECT_EQ(m.currentMode, m.challengeMode);
    // Result 4 differs from the 0 sent earlier, which proves that endResult comes from the host's
    // message.
    stop.Set(12, 4);
    Deliver(stop, kHostPlayer);
    EXPECT_FALSE(module->challenges.IsChallengeRunning());
    EXPECT_EQ(challengeMode().endResult, 4);
}

TEST_F(ModeManagerTest, AJoiningPlayerIsToldTheModeOnlyByTheMachineThatDecides)
{
    ModeManager& m = modes();
    m.SetMode(1);
    struct Case
    {
        const char* name;
        Session session;
        ECompetitorType type;
        int32_t player;
        bool sent;
    };
    // The first row is the normal case, and the refused rows each break a condition: the machine
    // is a client, the competitor has no player, the player is the host's own, or the competitor
    // is of the local type.
    const Case cases[] = {
        {"host, remote player", Session::kHost, kCompetitorRemotePlayer, 3, true},
        {"offline, a player", Session::kOffline, kCompetitorRemotePlayer, 6, true},
        {"client", Session::kClient, kCompetitorRemotePlayer, 3, false},
        {"host, no player", Session::kHost, kCompetitorAI, -1, false},
        {"host, the local player's player", Session::kHost, kCompetitorRemotePlayer, kHostPlayer, false},
        {"host, the local competitor", Session::kHost, kCompetitorLocalPlayer, 2, false},
    };
    for (const Case& c : cases)
    {
        SetSession(c.session);
        // The cases share one module, so slots 1 and 4 are freed before AddCompetitor fills them
        // again with the next row's data.
        module->competitors.records[1].active = 0;
        module->competitors.records[4].active = 0;
        AddCompetitor(1, kCompetitorLocalPlayer, false, kHostPlayer);
        AddCompetitor(4, c.type, false, c.player);
        // Points the local index at competitor 1, so that in this row competitor 4 is local by its
        // type and not by the index.
        if (c.type == kCompetitorLocalPlayer)
            module->competitors.localIndex = 1;
        // Cleared after the setup, so that anything the session change or the added competitors
        // logged or queued is not counted for OnCompetitorAdded.
        ClearSent();
        ManagerCallLog::Clear();
        m.OnCompetitorAdded(4, c.player);
        EXPECT_EQ(Calls("OnCompetitorAdded"), (Strings{"Modes.OnCompetitorAdded"})) << c.name;
        EXPECT_EQ(Calls("OnCompetitorJoined"), (Strings{"PlayerStatus.OnCompetitorJoined", "Busting.OnCompetitorJoined"}))
            << c.name;
        // The player status manager sends the local status on its own; only the join info counts here.
        std::vector<NetworkMessage*> sent;
        for (NetworkMessage* message : Sent())
            if (message->GetType() == GameLogicNetwork::kMidGameJoinInfo)
                sent.push_back(message);
        if (!c.sent)
        {
            EXPECT_TRUE(sent.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.name;
        const auto* join = static_cast<const MidGameJoinInfoMessage*>(sent[0]);
        EXPECT_EQ(join->GetType(), 0u);
        // The mask has one bit per player: player 3 gives 8 and player 6 gives 64. A further bit
        // would send the join info to a player who did not just join.
        EXPECT_EQ(join->recipientMask, 1u << c.player) << "to that player alone";
        EXPECT_EQ(join->GetModeKind(), 1);
        // The mode kind takes four payload bytes with the low one first, so kind 1 is 1, 0, 0, 0.
        // In the opposite order byte 0 would be 0 and byte 3 would be 1.
        EXPECT_EQ(join->payload[0], 1);
        EXPECT_EQ(join->payload[3], 0) << "little-endian on the wire";
    }
}

TEST_F(ModeManagerTest, ARemovedCompetitorLeavesThePursuitsWeaponsAndBusts)
{
    ModeManager& m = modes();
    m.SetMode(2);
    PursuitManager& p = *m.pursuitManager;
    // The first number is the pursuer and the second the target. Competitors 1, 4 and 6 chase 3,
    // and 4 also chases 7, so removing 4 has to shorten one list and empty another.
    ASSERT_TRUE(p.StartPursuitPair(1, 3, 50.0f, false));
    ASSERT_TRUE(p.StartPursuitPair(4, 3, 50.0f, false));
    ASSERT_TRUE(p.StartPursuitPair(6, 3, 50.0f, false));
    ASSERT_TRUE(p.StartPursuitPair(4, 7, 50.0f, false));
    m.bustingManager->bustTimers[4] = 100;
    ManagerCallLog::Clear();
    m.OnCompetitorRemoved(4, 99);
    // Entries starting with "Roles." are left out: they are side effects of the pursuit changes,
    // and their number depends on the pairs set up above.
    Strings steps;
    for (const std::string& c : Calls())
        if (c.rfind("Roles.", 0) != 0)
            steps.push_back(c);
    EXPECT_EQ(steps, (Strings{"Modes.OnCompetitorRemoved", "Pursuit.RemoveCompetitor",
                              "Weapons.RemoveCompetitorWeapons", "Busting.ClearBustTimer"}));
    // Removal closes the gap and keeps the order: pursuers 1, 4, 6 become 1, 6. ASSERT guards the
    // two index reads that follow.
    ASSERT_EQ(p.records[3].pursuerCount, 2u);
    EXPECT_EQ(p.records[3].pursuers[0], 1u);
    EXPECT_EQ(p.records[3].pursuers[1], 6u);
    EXPECT_FALSE(p.IsInPursuit(4));
    EXPECT_FALSE(p.IsInPursuit(7)) << "the leaver's only target is free";
    EXPECT_EQ(m.bustingManager->bustTimers[4], 0);
}

TEST_F(ModeManagerTest, ShutdownWaitsForTheChallengeUnloadAndReleaseTwiceIsHarmless)
{
    ModeManager& m = modes();
    BundlesLoaded();
    ASSERT_TRUE(m.Load());
    // Makes the challenge unload run from its start. It needs many calls, so the first
    // ShutdownStep cannot finish.
    module->challenges.unloadState = 0;
    ManagerCallLog::Clear();
    EXPECT_FALSE(m.ShutdownStep());
    // The managers are asked in the reverse of their load order, and loadState stays at 4 until
    // the whole shutdown has finished.
    EXPECT_EQ(Calls("IsShutdownDone"),
              (Strings{"Weapons.IsShutdownDone", "PlayerStatus.IsShutdownDone", "Busting.IsShutdownDone"}));
    EXPECT_EQ(m.loadState, 4u);
    // Starts at 1 for the step already made above. The limit of 100 turns a shutdown that never
    // ends into a failed expectation instead of a hanging test.
    int32_t calls = 1;
    while (!m.ShutdownStep() && calls < 100)
        ++calls;
    EXPECT_LT(calls, 100);
    EXPECT_EQ(m.loadState, 0u);

    ManagerCallLog::Clear();
    m.Release();
    EXPECT_EQ(Calls("Release"), (Strings{"Modes.Release", "Busting.Release", "Pursuit.Release"}));
    EXPECT_EQ(Calls("OnRelease"), (Strings{"Weapons.OnRelease"}));
    EXPECT_EQ(m.challengeMode, nullptr);
    EXPECT_EQ(m.roundResults, nullptr);
    EXPECT_EQ(m.module, nullptr);
    EXPECT_EQ(module->bindingManager.FindObject(StringCrc32("ChallengeReporter")), nullptr);
    EXPECT_EQ(module->bindingManager.FindObject(StringCrc32("Reporter")), nullptr);
    // By now the module pointer and the object pointers are null, so a second release has to get
    // by without touching either.
    m.Release();
    EXPECT_EQ(m.challengeMode, nullptr);
    // The heap has its memory back: the eight objects fit again.
    m.Construct(module.get(), &module->challenges);
    EXPECT_NE(m.roundResults, nullptr);
}

TEST_F(ModeManagerTest, AnAllocationThatFailsLeavesItsFieldNull)
{
    // A heap with no room for any of them.
    alignas(16) static uint8_t small[4096];
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(small, sizeof small));
    // Fills the heap with the smallest blocks used here until one is refused. 4096 bytes hold at
    // most 256 blocks of 16, so the counter is just a backstop.
    for (int32_t i = 0; i < 4096 && heap.Allocate(16, 16) != nullptr; ++i)
    {
    }
    // The old objects must be released before the heap pointer is swapped, because they came from
    // the module's own heap and have to go back to it.
    modes().Release();
    module->objectHeap = &heap;
    ModeManager& m = modes();
    m.Construct(module.get(), &module->challenges);
    EXPECT_EQ(m.challengeMode, nullptr);
    EXPECT_EQ(m.weaponsManager, nullptr);
    EXPECT_EQ(m.roundResults, nullptr);
    // The wait for the bundles comes before the managers in the load sequence, so it has to be
    // satisfied even when there are no managers to load.
    BundlesLoaded();
    EXPECT_TRUE(m.Load()) << "the missing objects do not hold the load";
    // Nothing is compared from here to the release. The test passes if none of these calls follows
    // a null manager pointer, including the roadblock manager that the kill message is meant for.
    m.BeginFrame();
    m.Update();
    m.LateUpdate();
    KillRoadBlockMessage kill;
    Deliver(kill, -1);
    m.Release();
    heap.Shutdown();
    // The filled heap is a local that ends with this test body, while the module lives on in the
    // fixture, so the module's own heap is put back.
    module->objectHeap = &module->ownObjectHeap;
}

// ---- Definitions -----------------------------------------------------------------------------

class GameModeDefinitionTest : public ModeManagerTest
{
protected:
    // Owns the memory that the handles in gameModeLists and the challenge records point into. They
    // must not be used once the fixture is gone.
    mode_test::GameModeData data;
};

TEST_F(GameModeDefinitionTest, TheFirstListWinsAndAnUnknownIdIsTheEmptyReference)
{
    // Two definitions share id 7 but are different objects, so comparing pointers shows which list
    // supplied the result.
    const VastrelInstance* first7 = data.AddMode({7, 1, 2, 3, 901});
    const VastrelInstance* first9 = data.AddMode({9});
    const VastrelInstance* second7 = data.AddMode({7});
    const VastrelInstance* second11 = data.AddMode({11});
    ModeManager& m = modes();
    m.gameModeLists[0] = data.AddList({first9, first7});
    m.gameModeLists[1] = data.AddList({second7, second11});
    VastrelReference out{};
    // Because the out reference itself comes back, the following lines can chain on the call and
    // reuse the same variable.
    EXPECT_EQ(&m.FindGameModeDefinition(out, 7), &out) << "the out reference is returned";
    EXPECT_EQ(out.container.Get(), first7) << "list 256277 is searched first";
    EXPECT_EQ(m.FindGameModeDefinition(out, 11).container.Get(), second11);
    EXPECT_EQ(m.FindGameModeDefinition(out, 9).container.Get(), first9);
    // The variable still holds the definition of mode 9 from the line before, so this also proves
    // that a miss resets it.
    EXPECT_FALSE(m.FindGameModeDefinition(out, 8).IsValid());

    // A challenge names its mode by id, not by definition. Id 12 is therefore a valid challenge
    // record whose mode is in neither list.
    const VastrelInstance* known = data.AddChallenge(11);
    const VastrelInstance* unknown = data.AddChallenge(12);
    EXPECT_EQ(m.GetGameModeDefinitionOf(out, known).container.Get(), second11);
    EXPECT_FALSE(m.GetGameModeDefinitionOf(out, unknown).IsValid());
    EXPECT_FALSE(m.GetGameModeDefinitionOf(out, data.AddChallengeWithoutMode()).IsValid());
    EXPECT_FALSE(m.GetGameModeDefinitionOf(out, nullptr).IsValid());

    // Without lists nothing is found.
    m.gameModeLists[0] = m.gameModeLists[1] = DovResource::THandle();
    EXPECT_FALSE(m.FindGameModeDefinition(out, 7).IsValid());
}

TEST_F(GameModeDefinitionTest, TheDefinitionFieldsAndTheCurrentChallengesOpenPlay)
{
    const VastrelInstance* open = data.AddMode({7, 1, 2, 3, 901});
    const VastrelInstance* closed = data.AddMode({8, 0, 0, 0, 0});
    ModeManager& m = modes();
    m.gameModeLists[0] = data.AddList({closed, open});
    VastrelReference d{};
    m.FindGameModeDefinition(d, 7);
    using namespace GameModeDefinitionFields;
    EXPECT_TRUE(IsOpenPlay(d));
    EXPECT_EQ(GetPositionBountyId(d), 901u);
    // The two flags are online first, then cop. The four texts differ, so swapped flags or fields
    // fail.
    EXPECT_STREQ(GetSpeedwallType(d, false, false), "racer_offline");
    EXPECT_STREQ(GetSpeedwallType(d, false, true), "cop_offline");
    EXPECT_STREQ(GetSpeedwallType(d, true, false), "racer_online");
    EXPECT_STREQ(GetSpeedwallType(d, true, true), "cop_online");
    EXPECT_EQ(GetSoundCount(d, true), 2u);
    EXPECT_EQ(GetSoundCount(d, false), 3u);
    // The test data numbers cop sounds from 1000 and racer sounds from 2000: cop index 1 is 1001
    // and racer index 2 is 2002. An offset thus tells both the side and the position.
    EXPECT_EQ(GetSound(d, true, 1).offset, 1001u);
    EXPECT_EQ(GetSound(d, false, 2).offset, 2002u);
    EXPECT_FALSE(GetSound(d, false, 3).IsValid()) << "past the list";
    EXPECT_FALSE(IsOpenPlay(VastrelInvalidReference));
    EXPECT_EQ(GetSpeedwallType(VastrelInvalidReference, true, true), nullptr);

    // The team limits, each from its own field; the empty reference leaves them alone.
    mode_test::GameModeData::Mode limited{9, 0, 0, 0, 0};
    // Four different numbers, so a limit read from a neighbouring field cannot pass by chance.
    const int32_t limits[4] = {2, 5, 3, 7};
    std::copy(std::begin(limits), std::end(limits), limited.teamLimits);
    m.gameModeLists[1] = data.AddList({data.AddMode(limited)});
    VastrelReference l{};
    m.FindGameModeDefinition(l, 9);
    TeamLimits read;
    ASSERT_TRUE(ReadTeamLimits(l, read));
    EXPECT_EQ(read.minCops, 2);
    EXPECT_EQ(read.maxCops, 5);
    EXPECT_EQ(read.minRacers, 3);
    EXPECT_EQ(read.maxRacers, 7);
    // A mode whose limits are 0 still reads successfully and overwrites the earlier values. False
    // is kept for a reference that names no definition.
    ASSERT_TRUE(ReadTeamLimits(d, read));
    EXPECT_EQ(read.minCops + read.maxCops + read.minRacers + read.maxRacers, 0) << "a mode without limits";
    read.maxRacers = 11;
    EXPECT_FALSE(ReadTeamLimits(VastrelInvalidReference, read));
    EXPECT_EQ(read.maxRacers, 11);

    // By event: the challenge the instances table gives that number, then its mode.
    ChallengeManager& challenges = module->challenges;
    // Builds the chain the lookup walks: event 4471 leads to a challenge record, that record to
    // mode id 9, and mode 9 to the limits 2, 5, 3, 7.
    ASSERT_TRUE(challenges.instanceIndex.Build(data.AddInstanceTable(4471, data.AddChallenge(9))));
    // The index was filled directly and not by the load sequence, so the state that goes with
    // loaded challenges is set by hand.
    challenges.state = 3;
    TeamLimits event;
    ASSERT_TRUE(m.GetEventTeamLimits(4471, event));
    EXPECT_EQ(event.minCops, 2);
    EXPECT_EQ(event.maxCops, 5);
    EXPECT_EQ(event.minRacers, 3);
    EXPECT_EQ(event.maxRacers, 7);
    event.minCops = 13;
    EXPECT_FALSE(m.GetEventTeamLimits(4472, event)) << "an event the challenges do not know";
    EXPECT_EQ(event.minCops, 13);
    // Here the event and its challenge are found, and the lookup fails at the last hop because
    // mode 12 is in neither list.
    ASSERT_TRUE(challenges.instanceIndex.Build(data.AddInstanceTable(4473, data.AddChallenge(12))));
    EXPECT_FALSE(m.GetEventTeamLimits(4473, event)) << "a mode without a definition";
    challenges.instanceIndex.Clear();
    challenges.state = 0;

    EXPECT_FALSE(m.IsCurrentChallengeOpenPlay()) << "false without a challenge";
    RunChallengeWithRecord(12, 1, data.AddChallenge(7));
    EXPECT_TRUE(m.IsCurrentChallengeOpenPlay());
    RunChallengeWithRecord(13, 1, data.AddChallenge(8));
    EXPECT_FALSE(m.IsCurrentChallengeOpenPlay());
}

// A lobby's car-choice time: the public or the private timing record's time, whole seconds.
TEST_F(GameModeDefinitionTest, TheCarChoiceTimeIsTheLobbyKindsTimingRecords)
{
    mode_test::GameModeData::Mode both{21};
    both.publicCarSeconds = 37;
    both.privateCarSeconds = 94;
    mode_test::GameModeData::Mode publicOnly{22};
    publicOnly.publicCarSeconds = 0;
    ModeManager& m = modes();
    m.gameModeLists[0] = data.AddList({data.AddMode(both), data.AddMode(publicOnly), data.AddMode({23})});
    struct Case
    {
        uint32_t mode;
        bool publicGame;
        bool found;
        uint32_t seconds;
    };
    // Mode 22 separates zero from absent: its public time of 0 is found and written, while its
    // private record does not exist. Mode 23 has neither record, and mode 24 has no definition at
    // all.
    for (const Case c : {Case{21, true, true, 37}, Case{21, false, true, 94}, Case{22, true, true, 0},
                         Case{22, false, false, 555}, Case{23, true, false, 555}, Case{24, true, false, 555}})
    {
        VastrelReference d{};
        m.FindGameModeDefinition(d, c.mode);
        // 555 is none of the configured times, so it can remain only if the call did not write.
        uint32_t seconds = 555;
        EXPECT_EQ(GameModeDefinitionFields::GetCarChoiceSeconds(d, c.publicGame, seconds), c.found)
            << c.mode << " public " << c.publicGame;
        EXPECT_EQ(seconds, c.seconds) << c.mode << " public " << c.publicGame << ": untouched when not found";
    }
}

TEST_F(GameModeDefinitionTest, ActivationHandsTheLocalSidesSoundsOnAtMostNinetySix)
{
    const VastrelInstance* big = data.AddMode({7, 0, 100, 5, 0});
    ModeManager& m = modes();
    m.gameModeLists[0] = data.AddList({big});
    AddCompetitor(0, kCompetitorLocalPlayer, true, -1);

    // A made-up count that has to survive: with no current challenge the setup must leave the
    // sounds alone rather than clear them.
    module->gameModeSounds.count = 50;
    m.SetupGameModeSounds();
    EXPECT_EQ(module->gameModeSounds.count, 50u) << "nothing without a current challenge";

    RunChallengeWithRecord(12, 1, data.AddChallenge(7));
    // Both switches are turned off first, so the 1s read below cannot be left over from earlier.
    module->gameModeSoundSwitches[0] = module->gameModeSoundSwitches[1] = 0;
    m.SetMode(1);
    EXPECT_EQ(module->gameModeSounds.count, 96u) << "a cop hears the cop list, cut to 96";
    // Entry 95 is the last of the 96 kept, and its offset 1000 + 95 shows that the cut drops the
    // end of the list and not its beginning.
    EXPECT_EQ(module->gameModeSounds.entries[95].offset, 1095u);
    EXPECT_EQ(module->gameModeSoundSwitches[0], 1) << "activation switches the sounds on again";
    EXPECT_EQ(module->gameModeSoundSwitches[1], 1);
    // Changing sides and setting up again replaces the list: 5 racer sounds take the place of the
    // 96 cop sounds, with 2000 + 4 as the last offset.
    module->competitors.records[0].isCop = 0;
    m.SetupGameModeSounds();
    EXPECT_EQ(module->gameModeSounds.count, 5u);
    EXPECT_EQ(module->gameModeSounds.entries[4].offset, 2004u);
    m.SetMode(2);
    EXPECT_EQ(module->gameModeSounds.count, 0u) << "leaving the challenge mode ends the challenge and clears them";
    EXPECT_FALSE(module->challenges.IsChallengeRunning());
}
} // namespace mode_manager_test
