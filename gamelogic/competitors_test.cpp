/*
 * Runs the competitors manager against real module objects that stand in one test's directory,
 * checking both the records it keeps and the commands it posts. A test adds competitors, writes
 * the input, clock, car or AI state they read, calls Update or one method, then inspects the
 * records and the inboxes. Nothing drains those inboxes by itself, so a test answers requests by
 * writing the status the command points at, and the next Update adopts the answer. The clock moves
 * 0.05 s a step, which the timer tests count in. Later fixtures add the binding getters and a car
 * with a vehicle-world body, so the same records are also read the way UI and scripts read them.
 */
#include "gamelogic/competitors.h"

#include "app/modules/manager_call_log.h"
#include "app/modules/module_directory.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "graphics/graphics_module.h"
#include "network/network_module.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "platform/virtual_memory.h"
#include "racecar/race_car_module.h"
#include "gamelogic/wide_text_read_test_support.h"
#include "resource/vehicle_list.h"
#include "camera/camera_entity_module.h"
#include "core/memory/linear_arena.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"
#include "ai/ai_module.h"
#include "player/player_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "network/online_state_seam.h"

namespace competitors_test
{
// Every inbox and handle slot of the directory as a test found them, put back when it ends.
class DirectorySnapshot
{
public:
    // Copies the raw slot pointers without taking ownership. The fixture declares its snapshot as
    // the first member, so this runs before SetUp publishes anything and holds what stood there
    // before the test.
    DirectorySnapshot()
    {
        ModuleDirectory& d = GetModuleDirectory();
        for (uint32_t i = 0; i < ModuleDirectory::kInboxSlots; ++i)
            m_inboxes[i] = d.GetInboxSlot(InboxSlot(i));
        for (uint32_t i = 0; i < ModuleDirectory::kHandleSlots; ++i)
            m_handles[i] = d.GetHandleSlot(HandleSlot(i));
    }
    // Writes back the empty slots too, so a module the test published does not stay behind where
    // there was none. Members are destroyed in reverse order, so the fixture's snapshot goes last:
    // the other members' destructors still find the test's own slots.
    ~DirectorySnapshot()
    {
        ModuleDirectory& d = GetModuleDirectory();
        for (uint32_t i = 0; i < ModuleDirectory::kInboxSlots; ++i)
            d.SetInboxSlot(InboxSlot(i), m_inboxes[i]);
        for (uint32_t i = 0; i < ModuleDirectory::kHandleSlots; ++i)
            d.SetHandleSlot(HandleSlot(i), m_handles[i]);
    }
    // Not copyable: a copy would write the saved slots back a second time, at whatever moment it
    // went out of scope.
    DirectorySnapshot(const DirectorySnapshot&) = delete;
    DirectorySnapshot& operator=(const DirectorySnapshot&) = delete;

private:
    // Borrowed pointers, untyped because the slots hold different module types. An empty slot is
    // saved as null.
    void* m_inboxes[ModuleDirectory::kInboxSlots];
    void* m_handles[ModuleDirectory::kHandleSlots];
};

// The modules the competitors post to and read, published in the directory for one test.
class CompetitorsFixture : public ::testing::Test
{
protected:
    // The order matters: the modules are constructed, then published, and the manager is
    // constructed last, because with an owner it registers its types in the binding manager
    // straight away and needs the binding heap ready.
    void SetUp() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        players->Construct();
        peripherals->Construct();
        raceCarInbox->Construct();
        playerInbox->Construct();
        aiInput->Construct();
        network->Construct();
        // One step is 0.05 s at normal speed. Tests count on it: the 0.5 s after a headlight zone
        // is ten steps, a siren press turns long at 0.2 s, four steps, and an AI timer of 0.1 s
        // lasts two.
        system->GetSimClock()->step = 0.05f;
        system->GetSimClock()->scale = 1.0f;
        system->GetSimClock()->running = 1;
        d.SetHandleSlot(HandleSlot::Player, &playersHandle);
        d.SetHandleSlot(HandleSlot::Peripherals, &peripheralsHandle);
        d.SetHandleSlot(HandleSlot::RaceCar, &raceCarsHandle);
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        d.SetHandleSlot(HandleSlot::Graphics, &graphicsHandle);
        d.SetInboxSlot(InboxSlot::RaceCar, raceCarInbox.get());
        d.SetInboxSlot(InboxSlot::Player, playerInbox.get());
        d.SetInboxSlot(InboxSlot::AIInput, aiInput.get());
        d.SetInboxSlot(InboxSlot::NetworkInput, network.get());
        // Headlight and siren reports are queued only while this is on; the siren test switches it
        // off to see that the commands still come.
        OnlineStateSeam::Telemetry(*networkModule).telemetryEnabled = 1;
        // This slot takes the published network state, which wraps the module, while NetworkInput
        // above takes the inbox that messages and telemetry are queued in.
        d.SetInboxSlot(InboxSlot::NetworkHandle, &networkState);
        // The module readies its binding heap before its managers register their types.
        logic->bindingHeap.Init(logic->bindingHeapMemory, GameLogicModuleData::kBindingHeapBytes);
        // As the module does with its new binding manager.
        ResetVehicleListBindingsRegistered();
        // The owner is given so that the two bound types and the root "Players" are registered,
        // which the binding tests below look up.
        manager.Construct(logic.get());
        ManagerCallLog::Enable(true);
        ManagerCallLog::Clear();
    }
    // The call log is reached through static functions and so outlives the fixture; it is emptied
    // and switched off here so that later tests start without this one's entries.
    void TearDown() override
    {
        ManagerCallLog::Clear();
        ManagerCallLog::Enable(false);
    }

    // An active car with a model in the race cars' table.
    RaceCarRecord& UsableCar(int32_t car)
    {
        // Marks the record only; no competitor is bound to it until a test stores the index in its
        // car field or answers a spawn with it. The reference points into the race cars' table, so
        // values written later are seen by the next read.
        RaceCarRecord& r = raceCars->cars[car];
        r.SetActive();
        r.hasModel = 1;
        return r;
    }
    // The tests use state 0 for up, 1 for held and 2 for just pressed. Nothing advances the state,
    // so a button left at 2 counts as a new press at every update until the test changes it.
    void Button(InputAction action, uint32_t state) { peripherals->controllerState.actions[action].state = state; }
    // Sets the analogue value and leaves the button state alone; the pedals and the two steering
    // directions are read from it.
    void Axis(InputAction action, float value) { peripherals->controllerState.actions[action].value = value; }
    // Stands for the AI module: answers commands 6 and 2 with the next record and driver, in
    // order, and notes every command id it took.
    void AnswerAI()
    {
        // Works through the commands in posting order. The answer goes through the status pointer
        // in the command head, straight into the competitor's own record, where the next Update
        // finds it. Removal commands get no answer, but their ids are noted too.
        ModuleCommandBuffer& list = *aiInput;
        for (int32_t i = 0; i < list.GetCount(); ++i)
        {
            // Copied out rather than cast, as an entry is only a run of bytes.
            ModuleCommandHeader head;
            std::memcpy(&head, list.GetEntry(i).data, sizeof head);
            uint32_t competitor = 0;
            // The competitor's slot is the word at byte 16, right behind the command head.
            std::memcpy(&competitor, static_cast<const uint8_t*>(list.GetEntry(i).data) + 16, 4);
            aiTaken.push_back(head.id);
            aiCompetitors.push_back(competitor);
            // The answer is the state followed by the result. Records and drivers are numbered
            // separately from 0, so the first AI gets record 0 and driver 0, and a local
            // competitor added after it gets record 1 and no driver.
            if (head.id == 6 && head.status != nullptr)
                *head.status = {RequestStatus::kDone, nextRecord++};
            if (head.id == 2 && head.status != nullptr)
                *head.status = {RequestStatus::kDone, nextDriver++};
        }
        // Empties the inbox so that a second call sees only commands posted since; without it old
        // requests would be answered again with new numbers.
        list.list.Reset();
    }
    // Noted in the order taken and kept across calls; a test clears both lists before the part it
    // wants to look at alone.
    std::vector<uint32_t> aiTaken;
    std::vector<uint32_t> aiCompetitors;
    int64_t nextRecord = 0;
    int64_t nextDriver = 0;
    // Ids of the race-car commands posted so far, and the car word of each.
    std::vector<uint32_t> RaceCarIds() const
    {
        // The id is the first word of a command. The race-car inbox is not drained by the fixture,
        // so the list keeps growing and a test compares the whole history, such as {0, 1} for a
        // spawn and then a release.
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < raceCarInbox->list.count; ++i)
            ids.push_back(*static_cast<const uint32_t*>(raceCarInbox->list.entries[i].data));
        return ids;
    }
    // The command is named by its place in posting order and the word by its byte offset. Offset
    // 16 is the first word behind the head: the car in a release, the player in a camera command.
    // In a spawn, 20 holds the vehicle and 24 the variant.
    uint32_t RaceCarWord(int32_t command, uint32_t offset) const
    {
        uint32_t v = 0;
        std::memcpy(&v, static_cast<const uint8_t*>(raceCarInbox->list.entries[command].data) + offset, 4);
        return v;
    }
    // The queued reports of one event tag ("HDLT" headlights, "SREN" siren), and their texts.
    std::vector<std::string> Reports(const char (&tag)[5]) const
    {
        // A report matches on three tags: the fixed "GAME" and "EVNT", and the one asked for. The
        // text is the report's parameters, for example "stat=0" with a line end for headlights
        // gone off.
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < network->telemetry.count; ++i)
        {
            const TelemetryEventRecord& r = network->telemetry.events[i];
            if (r.moduleTag == TelemetryTag("GAME") && r.groupTag == TelemetryTag("EVNT") &&
                r.stringTag == TelemetryTag(tag))
                texts.emplace_back(r.parameters);
        }
        return texts;
    }
    // Kind 35 counts the headlight reports; any other number counts the siren's.
    size_t TelemetryCount(uint32_t kind) const { return Reports(kind == 35 ? "HDLT" : "SREN").size(); }

    // Must stay the first member: it is then built before the rest and destroyed after them, which
    // the restoring of the directory relies on.
    DirectorySnapshot saved;
    // Owns the manager under test, together with the nitrous records, the camera commands, the
    // speech events and the binding manager the tests look into.
    std::unique_ptr<GameLogicModuleData> logic = std::make_unique<GameLogicModuleData>();
    // The flag itself is not read; its initializer runs ConstructModeManager right after the
    // module exists and before SetUp, so the player status table that the tests reach through the
    // modes is there.
    bool modesBuilt = (logic->ConstructModeManager(), true);
    // Refers to the manager inside the module rather than to a copy, so it must be declared after
    // the module that owns it.
    CompetitorsManager& manager = logic->competitors;
    std::unique_ptr<VX::Player::PlayerModule> players = std::make_unique<VX::Player::PlayerModule>();
    std::unique_ptr<PeripheralsModule> peripherals = std::make_unique<PeripheralsModule>();
    std::unique_ptr<RaceCarModule> raceCars = std::make_unique<RaceCarModule>();
    std::unique_ptr<SystemModule> system = std::make_unique<SystemModule>();
    std::unique_ptr<GraphicsModule> graphics = std::make_unique<GraphicsModule>();
    std::unique_ptr<AIModuleInput> aiInput = std::make_unique<AIModuleInput>();
    std::unique_ptr<RaceCarInbox> raceCarInbox = std::make_unique<RaceCarInbox>();
    std::unique_ptr<VX::Player::PlayerInbox> playerInbox = std::make_unique<VX::Player::PlayerInbox>();
    std::unique_ptr<NetworkModuleInput> network = std::make_unique<NetworkModuleInput>();
    std::unique_ptr<NetworkModule> networkModule = MakeNetworkModuleWithChannels();
    // Holds a plain pointer to the module above, so the declaration order counts: the module is
    // built before it and destroyed after it. The module handles below depend on their modules in
    // the same way.
    NetworkModuleState networkState{networkModule.get()};
    ModuleHandle playersHandle{players.get()};
    ModuleHandle peripheralsHandle{peripherals.get()};
    ModuleHandle raceCarsHandle{raceCars.get()};
    ModuleHandle systemHandle{system.get()};
    ModuleHandle graphicsHandle{graphics.get()};
};

// Voices go round robin by order of arrival, whatever kind of competitor the police car is. A
// fourth one wraps to voice 0, and a racer takes none.
TEST_F(CompetitorsFixture, EachPoliceCompetitorTakesTheNextOfThreeSpeechVoices)
{
    // A braced list is evaluated from left to right, so the four are added in this order and land
    // in slots 0 to 3.
    const int32_t cops[4] = {manager.AddCompetitor(kCompetitorAI, -1, 0, true),
                             manager.AddCompetitor(kCompetitorRemotePlayer, 2, 1, true),
                             manager.AddCompetitor(kCompetitorAI, -1, 2, true),
                             manager.AddCompetitor(kCompetitorAI, -1, 3, true)};
    const int32_t racer = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 4, false);
    const int32_t expected[4] = {0, 1, 2, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(manager.records[cops[i]].copVoice, expected[i]) << i;
    EXPECT_EQ(manager.records[racer].copVoice, -1);
    // Four police cars took 0, 1, 2 and 0, so the next in turn is 1. Had the racer used up a voice
    // it would be 2.
    EXPECT_EQ(logic->speechEvents.AssignVoice(), 1);
}

// Adding takes the lowest free slot, so a removed competitor's place is filled before higher ones.
// With eight taken the call gives -1 and must leave the count, the local index and the AI inbox as
// they were.
TEST_F(CompetitorsFixture, SlotsFillInOrderAFreedOneIsReusedAndNoNinthIsWritten)
{
    EXPECT_EQ(manager.AddCompetitor(kCompetitorAI, -1, 5, false), 0);
    EXPECT_EQ(manager.AddCompetitor(kCompetitorLocalPlayer, 0, 3, false), 1);
    EXPECT_EQ(manager.AddCompetitor(kCompetitorRemotePlayer, 2, 4, true), 2);
    EXPECT_EQ(manager.localIndex, 1);
    EXPECT_EQ(manager.activeCount, 3);
    const Competitor* c = manager.records;
    EXPECT_EQ(c[0].controller, kControllerAI);
    EXPECT_EQ(c[1].controller, kControllerHuman);
    EXPECT_EQ(c[2].controller, kControllerNetwork);
    // The grid of 5 given for the AI is dropped for its slot number 0, while the local and the
    // remote one keep theirs.
    EXPECT_EQ(c[0].grid, 0) << "an AI starts from its own slot";
    EXPECT_EQ(c[1].grid, 3);
    EXPECT_EQ(c[2].grid, 4);
    EXPECT_EQ(c[2].isCop, 1);
    EXPECT_EQ(c[1].player, 0);
    EXPECT_EQ(c[1].car, -1);
    // A new competitor is on team 0; the record's own default of -1 stands for a slot without one.
    EXPECT_EQ(c[1].team, 0);
    EXPECT_EQ(c[1].headlights, 2u);
    EXPECT_EQ(c[1].sirenState, 1u);
    // -1 means no timer runs, so the AI hand-back in Update stays off until a test or the game
    // sets one.
    EXPECT_EQ(c[1].aiControlTimer, -1.0f);
    // An AI is named "AI" at once. The local name is empty because this test puts no player 0 into
    // the players module.
    EXPECT_EQ(c[0].name[0], u'A');
    EXPECT_EQ(c[0].name[1], u'I');
    EXPECT_EQ(c[0].name[2], 0);
    EXPECT_EQ(c[1].name[0], 0);

    manager.RemoveCompetitor(1);
    // Removing the local competitor clears the index as well; otherwise the AI that takes slot 1
    // next would pass as the local one.
    EXPECT_EQ(manager.localIndex, -1);
    EXPECT_EQ(manager.FirstFreeSlot(), 1);
    EXPECT_EQ(manager.AddCompetitor(kCompetitorAI, -1, 7, false), 1);
    // The 7 passed in is ignored again: an AI's grid is the slot it got, here the freed slot 1.
    EXPECT_EQ(manager.records[1].grid, 1);
    for (int32_t i = 3; i < CompetitorsManager::kCompetitors; ++i)
        EXPECT_EQ(manager.AddCompetitor(kCompetitorAI, -1, 0, false), i);
    // FirstFreeSlot answers 8, not -1, when the table is full; as an index it would be one past
    // the last record, so a caller must compare it first.
    EXPECT_EQ(manager.FirstFreeSlot(), 8);
    // Taken with the table full, to show that the refused add below changes neither the count nor
    // the AI inbox.
    const int32_t before = manager.activeCount;
    const int32_t aiPosts = aiInput->GetCount();
    EXPECT_EQ(manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false), -1) << "no ninth competitor";
    EXPECT_EQ(manager.activeCount, before);
    EXPECT_EQ(manager.localIndex, -1) << "nothing written";
    EXPECT_EQ(aiInput->GetCount(), aiPosts);
}

// Adding posts requests rather than waiting for results: the ids stay -1 while a request is
// pending, and the Update after the answer stores the id and clears the request. Removal sends the
// matching give-back commands.
TEST_F(CompetitorsFixture, ConstructionAsksTheAIAndThePlayersAndTheAnswersAreAdopted)
{
    const int32_t aiSlot = manager.AddCompetitor(kCompetitorAI, -1, 0, false);
    const int32_t local = manager.AddCompetitor(kCompetitorLocalPlayer, 3, 0, false);
    // The player learns its competitor: command 5 {slot, competitor}.
    ASSERT_EQ(playerInbox->GetCount(), 1) << "none for the AI, which has no player";
    // The command id is the first word, and the player's slot and the competitor follow behind the
    // head. With player 3 in slot 1 the two numbers differ, so a swap would show.
    const auto* p = static_cast<const uint8_t*>(playerInbox->GetEntry(0).data);
    uint32_t words[3];
    std::memcpy(words, p, 4);
    std::memcpy(words + 1, p + sizeof(ModuleCommandHeader), 8);
    EXPECT_EQ(words[0], 5u);
    EXPECT_EQ(words[1], 3u);
    EXPECT_EQ(words[2], uint32_t(local));
    // AI command 6 for both, command 2 (drive mode 9) for the AI only.
    ASSERT_EQ(aiInput->GetCount(), 3);
    EXPECT_EQ(manager.records[aiSlot].aiRecordRequest.state, RequestStatus::kPending);
    EXPECT_EQ(manager.records[aiSlot].aiDriverRequest.state, RequestStatus::kPending);
    EXPECT_EQ(manager.records[local].aiDriverRequest.state, RequestStatus::kNone);
    // An Update with the requests still open must change nothing; taking the result now would bind
    // an id the AI has not given.
    manager.Update();
    EXPECT_EQ(manager.records[aiSlot].aiRecordId, -1) << "not before the AI answers";
    uint32_t driveMode = 0;
    // Entry 1 is the driver request. The slot word ends at byte 20, and the drive mode lies 96
    // bytes further on.
    std::memcpy(&driveMode, static_cast<const uint8_t*>(aiInput->GetEntry(1).data) + 20 + 96, 4);
    EXPECT_EQ(driveMode, 9u);
    AnswerAI();
    EXPECT_EQ(aiTaken, (std::vector<uint32_t>{6, 2, 6}));
    EXPECT_EQ(aiCompetitors, (std::vector<uint32_t>{uint32_t(aiSlot), uint32_t(aiSlot), uint32_t(local)}));
    manager.Update();
    EXPECT_EQ(manager.records[aiSlot].aiRecordId, 0);
    EXPECT_EQ(manager.records[local].aiRecordId, 1);
    EXPECT_EQ(manager.records[aiSlot].aiDriver, 0);
    EXPECT_EQ(manager.records[local].aiDriver, -1);
    // A request left in the done state would be adopted again at the next Update.
    EXPECT_EQ(manager.records[aiSlot].aiRecordRequest.state, RequestStatus::kNone) << "cleared once adopted";
    EXPECT_EQ(manager.records[aiSlot].aiDriverRequest.state, RequestStatus::kNone) << "the driver's too";

    // Removal: the driver and the record go back.
    aiTaken.clear();
    aiCompetitors.clear();
    manager.RemoveCompetitor(aiSlot);
    AnswerAI();
    // First the driver is removed with command 3, then the record is given back with command 7.
    // The local competitor's record stays out, so the count ends at 1.
    EXPECT_EQ(aiTaken, (std::vector<uint32_t>{3, 7}));
    EXPECT_EQ(aiCompetitors, (std::vector<uint32_t>{uint32_t(aiSlot), uint32_t(aiSlot)}));
    EXPECT_EQ(manager.records[aiSlot].active, 0);
    EXPECT_EQ(manager.records[aiSlot].type, kCompetitorNone);
    EXPECT_EQ(manager.records[aiSlot].aiDriver, -1);
    EXPECT_EQ(manager.activeCount, 1);
}

// Local and remote competitors take their players' names from the players module, an AI "AI",
// and a competitor whose player the module does not hold none. The local one follows its
// player's name as it changes (the player signs in); a remote one keeps the name it came with.
TEST_F(CompetitorsFixture, CompetitorsTakeTheirPlayersNamesAndTheLocalOneFollowsItsPlayer)
{
    // The players module picks the slot and the test keeps what it returns, because the slot
    // chosen for the local player next must differ from it.
    const int32_t remotePlayer = players->AddRemotePlayer(0x51, 4, "Night Owl");
    ASSERT_GE(remotePlayer, 0);
    VX::Player::LocalPlayer& me = players->localPlayers[0];
    me.active = 1;
    me.name.Assign(u"Player 1");
    // Takes 6 unless the remote player already sits there, then 5. Player 7 stays unheld for the
    // competitor further down that has no player to name it.
    const uint32_t mySlot = remotePlayer == 6 ? 5 : 6;
    ASSERT_FALSE(players->HasPlayer(mySlot));
    // Placed in the table by hand. The entry points at the module's own local player record, and
    // the test clears it again at the end.
    players->players[mySlot] = &me;
    const int32_t local = manager.AddCompetitor(kCompetitorLocalPlayer, int32_t(mySlot), 0, false);
    const int32_t remote = manager.AddCompetitor(kCompetitorRemotePlayer, remotePlayer, 1, false);
    const int32_t ai = manager.AddCompetitor(kCompetitorAI, -1, 2, false);
    const int32_t stranger = manager.AddCompetitor(kCompetitorRemotePlayer, 7, 3, false);
    const auto name = [&](int32_t c) { return std::u16string(manager.records[c].name); };
    EXPECT_EQ(name(local), u"Player 1");
    EXPECT_EQ(name(remote), u"Night Owl");
    EXPECT_EQ(name(ai), u"AI");
    EXPECT_EQ(name(stranger), u"") << "no player 7 in the module";

    me.name.Assign(u"Ann Driver");
    // The renaming goes through the remote records themselves, picking the active one, since the
    // slot number in the players table does not say which record stands behind it.
    for (VX::Player::RemotePlayer& r : players->remotePlayers)
        if (r.active != 0)
            r.name.Assign(u"Renamed");
    // One Update is what carries the new name over for the local competitor. The remote player was
    // renamed as well, and its competitor must still read "Night Owl".
    manager.Update();
    EXPECT_EQ(name(local), u"Ann Driver");
    EXPECT_EQ(name(remote), u"Night Owl");
    // Undoes the hand-made table entry and the active mark, so the players module does not still
    // count a local player it did not add when it is destroyed.
    players->players[mySlot] = nullptr;
    me.active = 0;
}

// Follows a spawn from refusal to release. The command carries a pointer to the competitor's own
// request, so the race cars answer by writing through it, and only an Update after that binds the
// car.
TEST_F(CompetitorsFixture, ASpawnIsRaceCarCommandZeroAndTheAnswerIsBound)
{
    // Fills slot 0, so the competitor tested sits in slot 1 and its owner word cannot match by
    // being zero.
    manager.AddCompetitor(kCompetitorAI, -1, 0, false);
    const int32_t slot = manager.AddCompetitor(kCompetitorRemotePlayer, 4, 0, false);
    // Stale light values, written to show that a spawn starts the headlights over: state 0 must
    // become 2 and the zone flag must be cleared.
    manager.records[slot].headlights = 0;
    manager.records[slot].wasInZone = 1;
    EXPECT_FALSE(manager.SpawnCar(slot + 1, 2101, 0, {}, {})) << "no competitor in that slot";
    const KoMathVPU::Vector4 position = {10.0f, 0.5f, 20.0f, 1.0f};
    const KoMathVPU::Vector4 direction = {0.0f, 0.0f, 1.0f, 0.0f};
    // No race-car inbox to take the command: the spawn fails and nothing waits for an answer.
    GetModuleDirectory().SetInboxSlot(InboxSlot::RaceCar, nullptr);
    // With no inbox the request must return to none. Left pending it would wait for an answer that
    // cannot come, and block later spawns.
    EXPECT_FALSE(manager.records[slot].SpawnCar(2101, 3, position, direction, true));
    EXPECT_EQ(manager.records[slot].carRequest.state, RequestStatus::kNone);
    GetModuleDirectory().SetInboxSlot(InboxSlot::RaceCar, raceCarInbox.get());
    ASSERT_TRUE(manager.records[slot].SpawnCar(2101, 3, position, direction, true));
    ASSERT_EQ(raceCarInbox->list.count, 1);
    // The posting flag must be down again afterwards; the inbox is shared by the other modules
    // that post to it.
    EXPECT_EQ(raceCarInbox->flags & ModuleCommandBuffer::kPosting, 0) << "the inbox is free again";
    RaceCarCommands::SpawnVehicleCommand spawn;
    std::memcpy(&spawn, raceCarInbox->list.entries[0].data, sizeof spawn);
    EXPECT_EQ(spawn.head.id, 0u);
    // The status points into the manager's fixed array, so a record must stay where it is while a
    // spawn is unanswered.
    EXPECT_EQ(spawn.head.status, &manager.records[slot].carRequest);
    EXPECT_EQ(spawn.owner, uint32_t(slot));
    EXPECT_EQ(spawn.vehicleId, 2101u);
    EXPECT_EQ(spawn.colourIndex, 3u);
    EXPECT_EQ(spawn.position.z, 20.0f);
    EXPECT_EQ(spawn.forward.z, 1.0f);
    const uint8_t* bytes = static_cast<const uint8_t*>(raceCarInbox->list.entries[0].data);
    EXPECT_EQ(bytes[64], 1);
    EXPECT_EQ(bytes[65], 1) << "the vehicle streams";
    EXPECT_EQ(bytes[66], 1);
    EXPECT_EQ(manager.records[slot].headlights, 2u);
    EXPECT_EQ(manager.records[slot].wasInZone, 0);

    manager.Update();
    EXPECT_EQ(manager.records[slot].car, -1) << "not bound before the race cars answer";
    // The result is written before the state, since the done state is what tells Update the result
    // can be read. The command here is a copy, but its pointer still leads to the real request.
    spawn.head.status->result = 4;
    spawn.head.status->state = RequestStatus::kDone;
    manager.Update();
    EXPECT_EQ(manager.records[slot].car, 4);
    EXPECT_EQ(manager.records[slot].carRequest.state, 0u) << "the answered request is cleared";
    EXPECT_EQ(manager.FindCompetitorByRaceCar(4), slot);
    // The AI in slot 0 has no car and so holds -1 itself; the search must refuse -1 instead of
    // matching it.
    EXPECT_EQ(manager.FindCompetitorByRaceCar(-1), -1);

    // Releasing: command 1 with the car.
    manager.records[slot].ReleaseCar();
    ASSERT_EQ(RaceCarIds(), (std::vector<uint32_t>{0, 1}));
    // The release names the car that was bound, and the competitor forgets it at once without
    // waiting for a reply.
    EXPECT_EQ(RaceCarWord(1, 16), 4u);
    EXPECT_EQ(manager.records[slot].car, -1);
}

// An open spawn cannot be called back, so it is marked abandoned in the record. That mark and the
// request survive the slot being freed and taken again, and the car is released when its answer
// arrives.
TEST_F(CompetitorsFixture, ACarReleasedBeforeItsSpawnIsAnsweredIsGivenBackNotHandedOn)
{
    const int32_t slot = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    ASSERT_TRUE(manager.SpawnCar(slot, 7, 0, {1, 2, 3, 1}, {0, 0, 1, 0}));
    // Stands for the pointer the race cars hold. It stays good across the removal because the
    // record is reused in place.
    RequestStatus* answer = &manager.records[slot].carRequest;
    manager.RemoveCompetitor(slot);
    EXPECT_EQ(RaceCarIds(), (std::vector<uint32_t>{0})) << "nothing to release yet";
    // The slot's next competitor does not inherit the car, nor may it spawn into the same record.
    ASSERT_EQ(manager.AddCompetitor(kCompetitorAI, -1, 0, false), slot);
    // Refused because the old answer has yet to land in this same request; a second spawn would
    // mix the two cars up.
    EXPECT_FALSE(manager.SpawnCar(slot, 8, 0, {1, 2, 3, 1}, {0, 0, 1, 0}));
    answer->result = 6;
    answer->state = RequestStatus::kDone;
    manager.Update();
    // The new competitor must not get car 6, which was made for the one before it.
    EXPECT_EQ(manager.records[slot].car, -1);
    ASSERT_EQ(RaceCarIds(), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(RaceCarWord(1, 16), 6u) << "the answered car is released";
    EXPECT_TRUE(manager.SpawnCar(slot, 8, 0, {1, 2, 3, 1}, {0, 0, 1, 0})) << "a new spawn once settled";

    // The same with the slot left free.
    const int32_t other = manager.AddCompetitor(kCompetitorRemotePlayer, 1, 0, false);
    ASSERT_TRUE(manager.SpawnCar(other, 9, 0, {1, 2, 3, 1}, {0, 0, 1, 0}));
    // Here the car is given up by ReleaseCar first and the competitor removed after, and nobody
    // takes the slot. Update has to look at free slots too, or car 2 would stay with no owner.
    manager.records[other].ReleaseCar();
    manager.RemoveCompetitor(other);
    manager.records[other].carRequest = {RequestStatus::kDone, 2};
    manager.Update();
    EXPECT_EQ(RaceCarIds().back(), 1u);
    // The full history is now 0, 1, 0, 0, 1: a spawn, the release of car 6, the two later spawns,
    // and the release of car 2.
    EXPECT_EQ(RaceCarWord(raceCarInbox->list.count - 1, 16), 2u);
}

// Setting a target has two separate effects: the index is stored whatever it is, and command 37 is
// posted only for a new, active competitor with a player. Reading it back checks the stored slot
// again and falls back to the local competitor.
TEST_F(CompetitorsFixture, TheCameraTargetIsPostedOnlyForARealChange)
{
    // Player 2 must be in the players module, or the remote competitor would be stored as the
    // target but not returned as one.
    player_test::OccupySlots(*players, {2});
    const int32_t local = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    const int32_t remote = manager.AddCompetitor(kCompetitorRemotePlayer, 2, 0, false);
    const int32_t ai = manager.AddCompetitor(kCompetitorAI, -1, 0, false);
    EXPECT_EQ(manager.GetCameraTargetIndex(), local) << "no target: the local competitor";
    manager.SetCameraTarget(remote);
    ASSERT_EQ(RaceCarIds(), (std::vector<uint32_t>{37}));
    // The command carries the player's slot, not the competitor's: the target is competitor 1, and
    // its player is 2.
    EXPECT_EQ(RaceCarWord(0, 16), 2u) << "the target's player";
    EXPECT_EQ(manager.GetCameraTargetIndex(), remote);
    EXPECT_TRUE(manager.HasCameraTarget());
    // Three calls that must post nothing: the slot already stored, an AI whose player is -1, and a
    // slot beyond the table.
    manager.SetCameraTarget(remote);
    manager.SetCameraTarget(ai);
    manager.SetCameraTarget(9);
    EXPECT_EQ(RaceCarIds().size(), 1u) << "the same slot, one without a player and no slot post nothing";
    EXPECT_EQ(manager.cameraTargetIndex, 9) << "the slot is stored whatever it is";
    // Slot 9 is stored but has no record, so the lookup gives the local competitor instead of
    // reading past the array.
    EXPECT_EQ(manager.GetCameraTargetIndex(), local);
    manager.SetCameraTarget(remote);
    // The competitor is still active and still the stored target; only its player is gone, and
    // that alone makes the getter fall back.
    players->RemovePlayer(2, 0);
    EXPECT_EQ(manager.GetCameraTargetIndex(), local) << "a target whose player left";
}

// Online the local competitor starts from its player's slot in the game (one less in the
// failover topology); a player the game does not hold has none. Others keep their own grid.
TEST_F(CompetitorsFixture, OnlineTheLocalCompetitorStartsFromItsSlotInTheGame)
{
    // The grids given, 2 and 6, differ from the player index and from the game slot, so the value
    // returned shows which source was used.
    const int32_t local = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 2, false);
    const int32_t remote = manager.AddCompetitor(kCompetitorRemotePlayer, 5, 6, false);
    // Lives on the test's stack, and the network module is given its address.
    GamePlayer me;
    me.id = 901;
    me.local = true;
    me.slotNumber = 4;
    OnlineStateSeam::Game(*networkModule).hasCurrentGame = 1;
    networkModule->GetPlayerSlots().AddPlayer(&me);
    EXPECT_EQ(networkState.GetPlayerSlotIndex(0), 4);
    EXPECT_EQ(manager.GetStartingGridIndex(local), 4);
    EXPECT_EQ(manager.GetStartingGridIndex(remote), 6);
    networkModule->GetPlayerSlots().topology = GamePlayerSlots::kFailoverTopology;
    // The failover topology counts one slot more than the grid has, so slot 4 starts from 3.
    EXPECT_EQ(manager.GetStartingGridIndex(local), 3);
    // Player 1 is not in the game, so the answer is -1, not the competitor's grid of 2.
    manager.records[local].player = 1;
    EXPECT_EQ(networkState.GetPlayerSlotIndex(1), -1);
    EXPECT_EQ(manager.GetStartingGridIndex(local), -1) << "its player is not in the game";
    OnlineStateSeam::Game(*networkModule).hasCurrentGame = 0;
    EXPECT_EQ(networkState.GetPlayerSlotIndex(0), -1) << "no game";
    // Without a game the player index counts, and that is 1 since the change above. The grid of 2
    // is not used for a local competitor.
    EXPECT_EQ(manager.GetStartingGridIndex(local), 1) << "offline: the player index";
    // Takes the pointer to the local player record out again before that record goes out of scope.
    networkModule->GetPlayerSlots().Clear();
}

// Only player 5 is held by the players module. The lookups that go through a player therefore find
// the remote competitor and miss the local one, although its record is active.
TEST_F(CompetitorsFixture, QueriesOfTheTable)
{
    player_test::OccupySlots(*players, {5});
    const int32_t ai = manager.AddCompetitor(kCompetitorAI, -1, 0, true);
    const int32_t remote = manager.AddCompetitor(kCompetitorRemotePlayer, 5, 6, false);
    const int32_t local = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 2, true);
    EXPECT_EQ(manager.FindCompetitorByPlayer(5), remote);
    EXPECT_EQ(manager.FindCompetitorByPlayer(0), -1) << "player 0 is not in the players module";
    EXPECT_EQ(manager.FindCompetitorByType(kCompetitorLocalPlayer), local);
    EXPECT_EQ(manager.CountCompetitorsOfType(kCompetitorAI, 8), 1);
    EXPECT_EQ(manager.CountCops(8), 2);
    // The limit counts slots from 0: the AI cop in slot 0 is inside the first two, the local one
    // in slot 2 is not.
    EXPECT_EQ(manager.CountCops(2), 1) << "among the first two";
    EXPECT_TRUE(manager.IsLocalCompetitorCop());
    EXPECT_TRUE(manager.IsAI(ai));
    EXPECT_TRUE(manager.IsRemote(remote));
    EXPECT_TRUE(manager.IsPlayerActive(remote));
    // The local record is active, but player 0 is not in the players module, and both are needed.
    EXPECT_FALSE(manager.IsPlayerActive(local));
    EXPECT_EQ(manager.GetStartingGridIndex(remote), 6);
    // The grid of 2 passed when it was added is not used offline; its player index, 0, is.
    EXPECT_EQ(manager.GetStartingGridIndex(local), 0) << "offline: the player index";
    EXPECT_EQ(manager.GetStartingGridIndex(8), -1) << "no slot";
    EXPECT_EQ(manager.GetStartingGridIndex(-1), -1);
    EXPECT_EQ(manager.records[ai].GetPlayerLevel(1), 1);
    EXPECT_EQ(manager.records[ai].GetPlayerLevel(0), 1);
    manager.RemoveAll();
    EXPECT_FALSE(manager.AnyActive());
    EXPECT_EQ(manager.activeCount, 0);
    // A free slot is no cop, whoever held it before, so stale flags cannot leak out after a
    // removal.
    EXPECT_FALSE(manager.IsCop(ai));
}

// Both queries read the same damage level: the warning covers the last stretch before a wreck, the
// percentage the whole range.
TEST_F(CompetitorsFixture, DamageQueriesWithAndWithoutACar)
{
    const int32_t slot = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    Competitor& c = manager.records[slot];
    RaceCarRecord& car = UsableCar(3);
    // Nearly wrecked but not yet bound, so the zeros that follow can only come from the missing
    // car.
    car.damageLevel = {0.99f, 0, 0, 0};
    EXPECT_EQ(c.GetBustOrWreckWarning(), 0.0f) << "no car";
    EXPECT_EQ(c.GetDamagePercent(), 0);
    c.car = 3;
    struct Case
    {
        float damage;
        uint8_t warning;
        float wreck;
        int32_t percent;
    };
    // The warning rises from 0 at 0.91 to 1 at 1.0: (0.955 - 0.91) / 0.09 is 0.5. The percentage
    // is 99 times the damage, cut to a whole number: 0.5 gives 49.5 and so 49, and 1.0 gives 99.
    // Damage outside 0 to 1 is held at the ends. The car's own warning byte changes nothing, as
    // the two rows at 0.5 show.
    const Case cases[] = {
        {0.0f, 0, 0.0f, 0},        {0.5f, 0, 0.0f, 49},       {0.5f, 1, 0.0f, 49},
        {0.9099f, 0, 0.0f, 90},    {0.91f, 0, 0.0f, 90},      {0.955f, 0, 0.5f, 94},
        {1.0f, 0, 1.0f, 99},       {1.5f, 0, 1.0f, 99},       {-0.3f, 1, 0.0f, 0},
    };
    for (const Case& k : cases)
    {
        car.damageLevel.x = k.damage;
        car.wreckWarning = k.warning;
        EXPECT_NEAR(c.GetBustOrWreckWarning(), k.wreck, 1e-5f) << k.damage;
        EXPECT_EQ(c.GetDamagePercent(), k.percent) << k.damage;
    }
}

// The weight depends on the contact kind alone: at a strength of 1.5, kind 0 gives 6 and kind 4
// gives 4.5. Kinds 8 and 9 pass the strength through unchanged.
TEST(CompetitorImpact, ContactKindsWeighTheMagnitude)
{
    const float expected[10] = {4.0f, 4.0f, 1.0f, 2.0f, 3.0f, 2.0f, 2.0f, 2.0f, 1.0f, 1.0f};
    for (uint32_t kind = 0; kind < 10; ++kind)
        EXPECT_FLOAT_EQ(Competitor::ScaleCompetitorImpact(kind, 1.5f), 1.5f * expected[kind]) << kind;
}

// A peer's message names its sender by player slot, and the manager looks up the competitor from
// that. A sender that leads to none changes no record, and the message is still marked handled.
TEST_F(CompetitorsFixture, MessagesFromPeersAreCheckedAndAlwaysMarkedHandled)
{
    player_test::OccupySlots(*players, {3});
    const int32_t remote = manager.AddCompetitor(kCompetitorRemotePlayer, 3, 0, false);
    RaceCarControlsUpdateMessage controls;
    // In the order of the record: throttle, brake, handbrake, steering, nitrous amount, nitrous
    // on. The amount above 1 comes through as it was sent.
    controls.controls = {0.5f, 0.25f, 0.2f, -0.6f, 1.25f, 1};
    // The player's slot, not the competitor's: player 3 drives competitor 0 here.
    controls.peerSlot = 3;
    manager.HandleMessage(controls);
    EXPECT_EQ(controls.handled, 1);
    const Competitor& c = manager.records[remote];
    EXPECT_EQ(c.remoteControls[0], 0.5f);
    EXPECT_EQ(c.remoteControls[1], 0.25f);
    EXPECT_EQ(c.remoteControls[2], 0.2f);
    EXPECT_EQ(c.remoteControls[3], -0.6f);
    EXPECT_EQ(c.remoteControls[4], 1.25f);
    EXPECT_EQ(c.remoteNitrousOn, 1);
    // Its car gets exactly those values.
    CarControls out;
    // A network competitor's controls are the stored ones, handed to its car unchanged. The
    // steering keeps its sign too, so the sender must already use the car's.
    c.GatherControls(out);
    EXPECT_EQ(out.values[0], 0.5f);
    EXPECT_EQ(out.values[1], 0.25f);
    EXPECT_EQ(out.values[2], 0.2f);
    EXPECT_EQ(out.values[3], -0.6f);
    EXPECT_EQ(out.values[4], 1.25f);
    EXPECT_EQ(out.flags[5], 1);
    EXPECT_EQ(out.controlSource, 0u) << "a network competitor writes no headlight request";

    // A sender index no player slot has, and a player without a competitor.
    for (uint32_t sender : {8u, 200u, 0xFFFFFFFFu, 4u})
    {
        RaceCarControlsUpdateMessage other;
        other.controls.control0 = 0.9f;
        other.peerSlot = sender;
        manager.HandleMessage(other);
        EXPECT_EQ(other.handled, 1) << sender;
        EXPECT_EQ(c.remoteControls[0], 0.5f) << sender;
    }

    RoadChangedMessage road;
    road.road = 12;
    road.peerSlot = 3;
    manager.HandleMessage(road);
    EXPECT_EQ(c.road, 12);
    // Only a local competitor announces its road. If a remote one did as well, two machines would
    // keep sending the same change back and forth.
    EXPECT_EQ(network->outgoingMessages.GetCount(), 0) << "a remote competitor's road is not announced again";

    // A spawn announced by the player whose competitor has no car.
    player_test::OccupySlots(*players, {3}, remote);
    // A peer's announcement is turned into an ordinary spawn on this machine: race-car command 0
    // for the sender's competitor.
    SpawnNetworkCarMessage spawn;
    spawn.peerSlot = 3;
    spawn.payload.position[0] = 5.0f;
    spawn.payload.direction[2] = 1.0f;
    spawn.payload.vehicleId = 77;
    spawn.payload.secondVehicleId = 2;
    manager.HandleMessage(spawn);
    EXPECT_EQ(spawn.handled, 1);
    ASSERT_EQ(RaceCarIds(), (std::vector<uint32_t>{0}));
    // The message's two ids end up in the vehicle and variant words of the command.
    EXPECT_EQ(RaceCarWord(0, 20), 77u);
    EXPECT_EQ(RaceCarWord(0, 24), 2u);
    EXPECT_EQ(static_cast<const uint8_t*>(raceCarInbox->list.entries[0].data)[65], 1);
    // A local spawn streams its vehicle too.
    const int32_t local = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    ASSERT_TRUE(manager.SpawnCar(local, 5, 0, {1, 1, 1, 1}, {0, 0, 1, 0}));
    // Entry 1 is this second spawn; entry 0 is still the peer's.
    EXPECT_EQ(static_cast<const uint8_t*>(raceCarInbox->list.entries[1].data)[65], 1);
}

// A local competitor tells the other machines when its car is bound and when its road changes.
// What the outgoing pool refuses is kept as pending and tried again at the next Update.
TEST_F(CompetitorsFixture, TheLocalCompetitorAnnouncesItsCarAndItsRoad)
{
    const int32_t local = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    RaceCarRecord& car = UsableCar(2);
    // The last matrix row is the position. It differs from the spawn position below, so the
    // message shows which of the two was sent.
    car.worldMatrix.rows[3] = {100.0f, 2.0f, -40.0f, 1.0f};
    ASSERT_TRUE(manager.SpawnCar(local, 5, 0, {1, 1, 1, 1}, {0, 0, 1, 0}));
    // Answers the spawn directly in the record, in place of the race cars.
    manager.records[local].carRequest = {RequestStatus::kDone, 2};
    manager.Update();
    ASSERT_EQ(manager.records[local].car, 2);
    ASSERT_EQ(network->outgoingMessages.GetCount(), 1);
    const auto* m = static_cast<const SpawnNetworkCarMessage*>(network->outgoingMessages.GetEntry(0).data);
    EXPECT_EQ(m->GetType(), 13u);
    // One bit for each of the eight player slots, so the message goes to all of them.
    EXPECT_EQ(m->recipientMask, 0xFF);
    // The position comes from the car's matrix at the moment of binding, not from the (1, 1, 1)
    // the spawn asked for.
    EXPECT_EQ(m->payload.position[0], 100.0f);
    EXPECT_EQ(m->payload.position[2], -40.0f);
    // The second call with the same road must send nothing, which leaves two messages: the car and
    // one road.
    manager.records[local].SetRoad(4);
    manager.records[local].SetRoad(4);
    ASSERT_EQ(network->outgoingMessages.GetCount(), 2) << "only a change is announced";
    const auto* r = static_cast<const RoadChangedMessage*>(network->outgoingMessages.GetEntry(1).data);
    EXPECT_EQ(r->road, 4);
    EXPECT_EQ(network->flags & NetworkModuleInput::kPosting, 0);

    // A full pool refuses both; each goes out at the next update that has room.
    while (network->outgoingMessages.list.Allocate(16, ModuleCommandBuffer::kNoTag) != nullptr)
        ;
    // The competitor is on road 5 from here on, although the message was refused; only its
    // announcement is outstanding.
    manager.records[local].SetRoad(5);
    manager.records[local].ReleaseCar();
    // Releasing and spawning again makes the car new to the others, so its announcement is refused
    // as well.
    ASSERT_TRUE(manager.SpawnCar(local, 5, 0, {1, 1, 1, 1}, {0, 0, 1, 0}));
    manager.records[local].carRequest = {RequestStatus::kDone, 2};
    manager.Update();
    // A refused announcement does not hold up the binding of the car.
    EXPECT_EQ(manager.records[local].car, 2);
    EXPECT_EQ(network->flags & NetworkModuleInput::kPosting, 0) << "cleared after a refusal";
    // Empties the pool, the padding and the two earlier messages included, so the count below
    // covers only what is sent again.
    network->outgoingMessages.list.Reset();
    manager.Update();
    // The car goes first and the road second, and the road is 5, the latest value.
    ASSERT_EQ(network->outgoingMessages.GetCount(), 2);
    const auto* again = static_cast<const NetworkMessage*>(network->outgoingMessages.GetEntry(0).data);
    const auto* road = static_cast<const RoadChangedMessage*>(network->outgoingMessages.GetEntry(1).data);
    EXPECT_EQ(again->GetType(), 13u);
    EXPECT_EQ(road->road, 5);
    // Once sent, the pending marks are down; a further Update must not repeat the messages.
    manager.Update();
    EXPECT_EQ(network->outgoingMessages.GetCount(), 2) << "sent once";
}

// Pedals come from the action values, the steering is one direction minus the other, and the
// handbrake is raised to the manager's floor. The same call also passes on the view button, so
// gathering has an effect beyond the controls.
TEST_F(CompetitorsFixture, HumanControlsComeFromTheLocalPlayersInput)
{
    const int32_t slot = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    player_test::SetLocalPlayer(*players, 0, slot, 0);
    Axis(kActionAccelerate, 0.75f);
    Axis(kActionBrake, 0.25f);
    Axis(kActionHandbrake, 0.5f);
    Axis(kActionSteerLeft, 0.5f);
    Axis(kActionSteerRight, 0.125f);
    // Higher than the 0.5 on the axis, so the floor wins; a stronger pull than 0.625 would be
    // kept.
    manager.handbrakeFloor = 0.625f;
    CarControls controls;
    manager.records[slot].GatherControls(controls);
    EXPECT_EQ(controls.controlSource, Competitor::kRequestLightsOn) << "headlights in state 2";
    EXPECT_EQ(controls.values[0], 0.75f);
    EXPECT_EQ(controls.values[1], 0.25f);
    EXPECT_EQ(controls.values[2], 0.625f) << "raised to the manager's floor";
    // 0.5 left minus 0.125 right gives 0.375.
    EXPECT_EQ(controls.values[3], 0.375f) << "left minus right, the AI's sign: a right turn is negative";
    EXPECT_EQ(logic->cameraCommands.viewToggleRequested, 0);

    // The view button just pressed asks for a view change, unless the competitor is out.
    Button(kActionChangeCamera, 1);
    manager.records[slot].GatherControls(controls);
    EXPECT_EQ(logic->cameraCommands.viewToggleRequested, 0) << "held is not pressed";
    // An eliminated competitor's press is dropped. Once the mark is off, the same button state is
    // taken, so it was the elimination that held it back.
    logic->modes.playerStatusManager->SetEliminated(slot, true);
    Button(kActionChangeCamera, 2);
    manager.records[slot].GatherControls(controls);
    EXPECT_EQ(logic->cameraCommands.viewToggleRequested, 0);
    logic->modes.playerStatusManager->SetEliminated(slot, false);
    manager.records[slot].GatherControls(controls);
    EXPECT_EQ(logic->cameraCommands.viewToggleRequested, 1);

    // The light request follows the stored state at each gathering: 0 asks for off, anything above
    // for on, as state 2 did further up.
    manager.records[slot].headlights = 0;
    manager.records[slot].GatherControls(controls);
    EXPECT_EQ(controls.controlSource, Competitor::kRequestLightsOff);
}

// While boosting, the throttle is forced to full if the car is slower than 15 mph or the boost
// already has strength. The nitrous value is the strength, and it counts only during a boost.
TEST_F(CompetitorsFixture, NitrousForcesTheThrottleBelowFifteenOrWithStrength)
{
    const int32_t slot = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    player_test::SetLocalPlayer(*players, 0, slot, 0);
    Axis(kActionAccelerate, 0.25f);
    struct Case
    {
        const char* what;
        bool boosting;
        float strength;
        float speedMph;
        float throttle;
        float nitrous;
    };
    // The pedal is at 0.25 in all four. At 5 mph a boost without strength still gives full
    // throttle, at 40 mph it leaves 0.25, and at 40 mph with strength 0.5 it gives 1.0 again.
    // Strength without a boost gives neither.
    const Case cases[] = {
        {"not boosting", false, 0.5f, 5.0f, 0.25f, 0.0f},
        {"boosting, slow, no strength yet", true, 0.0f, 5.0f, 1.0f, 0.0f},
        {"boosting, fast, no strength yet", true, 0.0f, 40.0f, 0.25f, 0.0f},
        {"boosting, fast, with strength", true, 0.5f, 40.0f, 1.0f, 0.5f},
    };
    for (const Case& k : cases)
    {
        // The nitrous records are indexed by the competitor's slot, not by its car.
        NitrousRecord& r = logic->nitrous.records[slot];
        r.Reset();
        r.amount = 50.0f;
        // Time left in the minimum boost keeps the boost running without the button; with 0 left
        // there is none.
        r.minimumBoost.count = k.boosting ? 1000000 : 0;
        r.boostStrength = k.strength;
        // The factor turns miles an hour into the metres a second the velocity is kept in.
        UsableCar(1).velocity = KoMathVPU::Vector4{0.0f, 0.0f, k.speedMph * 0.44704f, 0.0f};
        manager.records[slot].car = 1;
        CarControls controls;
        // A leftover value, as a reused record would have. Gathering must still leave the
        // strength, or 0, in the boost value read below.
        controls.extraValue = 7.0f;
        manager.records[slot].GatherControls(controls);
        EXPECT_FLOAT_EQ(controls.values[0], k.throttle) << k.what;
        EXPECT_FLOAT_EQ(controls.values[4], k.nitrous) << k.what;
        // The boost control value the car's drive reads: the strength while boosting, else 0.
        EXPECT_FLOAT_EQ(controls.Float(6), k.nitrous) << k.what;
    }
}

// An AI whose driver has not been answered yet has no controls to give. The record passed in may
// hold old values, so they have to be overwritten with zeros, not left alone; otherwise the car
// would go on with the last input.
TEST_F(CompetitorsFixture, AnAIWithoutDriverControlsGivesZeroControls)
{
    const int32_t slot = manager.AddCompetitor(kCompetitorAI, -1, 0, false);
    CarControls controls;
    controls.values[0] = 9.0f;
    controls.values[3] = -0.5f;
    controls.flags[5] = 1;
    controls.sirenControl = 4;
    manager.records[slot].GatherControls(controls);
    for (float v : controls.values)
        EXPECT_EQ(v, 0.0f) << "no AI record: all zero";
    EXPECT_EQ(controls.flags[5], 0);
    EXPECT_EQ(controls.sirenControl, 0u);
    // The light request does not depend on a driver: a new competitor's headlights are in state 2,
    // which asks for on.
    EXPECT_EQ(controls.controlSource, Competitor::kRequestLightsOn) << "an AI's request is on";
}

// An AI competitor copies its driver's control block, with the steering turned round and the
// report word passed on as the siren control.
TEST_F(CompetitorsFixture, AnAIDriverGivesItsControlBlock)
{
    auto ai = std::make_unique<AIModule>();
    ai->Initialise(1);
    // The handle is local to the test and is published by address. The fixture puts the directory
    // slot back when it ends.
    ModuleHandle aiHandle{ai.get()};
    GetModuleDirectory().SetInboxSlot(InboxSlot::AIHandle, &aiHandle);
    const int32_t slot = manager.AddCompetitor(kCompetitorAI, -1, 0, false);
    Competitor& c = manager.records[slot];
    // Bound by hand to controller 2, without the request and answer. It differs from slot 0, so
    // reading the controller by the slot would show.
    c.aiDriver = 2;
    AIController& driver = ai->controllers[2];
    driver.active = 1;
    struct Case
    {
        const char* what;
        uint32_t headlights;
        int32_t carStateRequest;
        uint32_t lights;
    };
    // Of these rows only a request of 1 while the lights are on asks for off. The same request
    // with the lights already off asks for on, so 1 works as a switch rather than as a fixed
    // state, and an unknown request counts as none.
    const Case cases[] = {
        {"no request", Competitor::kHeadlightsAmbient, 0, Competitor::kRequestLightsOn},
        {"off while on", Competitor::kHeadlightsAmbient, 1, Competitor::kRequestLightsOff},
        {"on while on", Competitor::kHeadlightsAmbient, 2, Competitor::kRequestLightsOn},
        {"on while off", Competitor::kHeadlightsOff, 2, Competitor::kRequestLightsOn},
        {"off while off", Competitor::kHeadlightsOff, 1, Competitor::kRequestLightsOn},
        {"unknown request", Competitor::kHeadlightsAmbient, 7, Competitor::kRequestLightsOn},
    };
    for (const Case& k : cases)
    {
        AIControls block = {};
        block.gas = 0.75f;
        block.brake = 0.125f;
        block.steering = -0.5f;
        block.handbrake = 0.25f;
        block.nitrous = 0.5f;
        block.weaponRequests[4] = 1; // weapon bytes are no control value
        block.weaponRequests[6] = 1;
        block.reportCode = 3;
        block.carStateRequest = k.carStateRequest;
        driver.SetControls(block);
        c.headlights = k.headlights;
        CarControls controls;
        c.GatherControls(controls);
        EXPECT_EQ(controls.values[0], 0.75f) << k.what;
        EXPECT_EQ(controls.values[1], 0.125f) << k.what;
        EXPECT_EQ(controls.values[2], 0.25f) << k.what;
        // The block's steering of -0.5 becomes 0.5: the AI and the car count the sides with
        // opposite signs.
        EXPECT_EQ(controls.values[3], 0.5f) << "the AI's right is the car's negative steering: " << k.what;
        EXPECT_EQ(controls.sirenControl, 3u) << "the report word goes on: " << k.what;
        EXPECT_EQ(controls.controlSource, k.lights) << k.what;
    }
    // Controls not written this frame count as none.
    driver.ClearControls();
    CarControls controls;
    c.GatherControls(controls);
    EXPECT_EQ(controls.values[0], 0.0f);
    EXPECT_EQ(controls.sirenControl, 0u);
}

// The five locks are independent, and one is enough. A locked car gets no throttle, brake,
// steering or nitrous, and a full handbrake so that it does not roll.
TEST_F(CompetitorsFixture, AnyOneLockStopsTheCarWithTheHandbrakeOnAndNoNitrous)
{
    const int32_t remote = manager.AddCompetitor(kCompetitorRemotePlayer, 1, 0, false);
    // The locked result differs from every one of these values, so none of them can have passed
    // through.
    const float received[5] = {0.5f, 0.25f, 0.0f, -1.0f, 0.75f};
    std::memcpy(manager.records[remote].remoteControls, received, sizeof received);
    for (uint32_t lock = 0; lock < 5; ++lock)
    {
        SCOPED_TRACE(lock);
        // A fresh copy for each pass, so only one lock is set at a time.
        Competitor c = manager.records[remote];
        c.controlLocks[lock] = 1;
        CarControls locked;
        // The siren control is cleared along with the rest; a leftover 6 must not reach the car.
        locked.sirenControl = 6;
        c.GatherControls(locked);
        EXPECT_EQ(locked.values[0], 0.0f);
        EXPECT_EQ(locked.values[1], 0.0f);
        EXPECT_EQ(locked.values[2], 1.0f);
        EXPECT_EQ(locked.values[3], 0.0f);
        EXPECT_EQ(locked.values[4], 0.0f);
        EXPECT_EQ(locked.flags[5], 0);
        EXPECT_EQ(locked.sirenControl, 0u);
    }
}

// A press turns the lights over every time, but the report is held back until ten seconds of game
// clock have passed.
TEST_F(CompetitorsFixture, TheHeadlightButtonTogglesAndReportsAtMostOnceInTenSeconds)
{
    const int32_t slot = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    player_test::SetLocalPlayer(*players, 0, slot, 0);
    UsableCar(0);
    manager.records[slot].car = 0;
    Competitor& c = manager.records[slot];
    // The zone state, to show that a press turns off any state above 0 and not just the ambient
    // one.
    c.headlights = 3;
    system->gameClock.timeUs = 50000000;
    // The state stays at 2 for the whole test, so every Update below counts as one new press.
    Button(kActionHeadlights, 2);
    manager.Update();
    EXPECT_EQ(c.headlights, 0u) << "any state above 0 goes off";
    EXPECT_EQ(TelemetryCount(35), 1u);
    // Four seconds on the lights toggle again, but no report is added.
    system->gameClock.timeUs += 4000000;
    manager.Update();
    EXPECT_EQ(c.headlights, 2u) << "and on again in state 2";
    EXPECT_EQ(TelemetryCount(35), 1u) << "within ten seconds of the last";
    system->gameClock.timeUs += 10000001;
    manager.Update();
    EXPECT_EQ(TelemetryCount(35), 2u);
    // 50 s, plus 4 s, plus 10.000001 s: the time of the newest report.
    EXPECT_EQ(c.headlightToggleTime, 64000001);
    // Each report carries the state the toggle left.
    EXPECT_EQ(Reports("HDLT"), (std::vector<std::string>{"stat=0\n", "stat=0\n"}));
    EXPECT_TRUE(Reports("SREN").empty());
}

// A zone switches the lights on at once, but leaving it starts a half-second timer, so short gaps
// between zones do not make them flicker.
TEST_F(CompetitorsFixture, LeavingTheZoneKeepsTheLightsForHalfASecondOfSimulationTime)
{
    const int32_t slot = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    player_test::SetLocalPlayer(*players, 0, slot, 0);
    RaceCarRecord& car = UsableCar(0);
    Competitor& c = manager.records[slot];
    c.car = 0;
    c.headlights = 0;
    car.headlightZone = 1;
    // Called directly and not through Update, so one call is exactly one clock step.
    c.UpdateHeadlights();
    EXPECT_EQ(c.headlights, 3u) << "entering the zone";
    car.headlightZone = 0;
    c.UpdateHeadlights();
    EXPECT_EQ(c.headlights, 3u);
    // The flag, not the timer's value, says that the countdown is running; it drops again when the
    // lights go out.
    EXPECT_EQ(c.zoneExitTiming, 1);
    // 0.05 s a step: on for 0.45 s more, off once the timer is past zero.
    for (int i = 0; i < 9; ++i)
        c.UpdateHeadlights();
    EXPECT_EQ(c.headlights, 3u);
    EXPECT_GT(c.zoneExitTimer, 0.0f);
    // Ten steps of 0.05 s come to 0.5 s only up to rounding; the second call takes the timer past
    // zero in any case.
    for (int i = 0; i < 2; ++i)
        c.UpdateHeadlights();
    EXPECT_EQ(c.headlights, 0u);
    EXPECT_EQ(c.zoneExitTiming, 0);

    // While the clock is stopped the timer does not run.
    car.headlightZone = 1;
    // Enters and leaves once more so the timer is running when the clock is stopped.
    c.UpdateHeadlights();
    car.headlightZone = 0;
    c.UpdateHeadlights();
    system->GetSimClock()->running = 0;
    // Forty steps would be two seconds, four times the timer, if the clock ran.
    for (int i = 0; i < 40; ++i)
        c.UpdateHeadlights();
    EXPECT_EQ(c.headlights, 3u);

    // Ambient light wins: after the zone the lights stay on for the time of day.
    system->GetSimClock()->running = 1;
    // Any ambient light takes over from the zone countdown and puts the lights in state 2 in one
    // call.
    graphics->GetEnvironmentState()->lightSwitchFactor = 1.0f;
    c.UpdateHeadlights();
    EXPECT_EQ(c.headlights, 2u);
    graphics->GetEnvironmentState()->lightSwitchFactor = 0.0f;
    c.UpdateHeadlights();
    // The ambient light going off has no half second of its own; that belongs to zones.
    EXPECT_EQ(c.headlights, 0u) << "ambient off decides: no zone, off";
}

// A short press gives its command on release, a long one while the button is still down, as soon
// as 0.2 s are reached. Which command comes out depends on the siren pattern the car is playing.
TEST_F(CompetitorsFixture, SirenPressesBecomeCommands)
{
    const int32_t slot = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, true);
    player_test::SetLocalPlayer(*players, 0, slot, 0);
    RaceCarRecord& car = UsableCar(0);
    Competitor& c = manager.records[slot];
    c.car = 0;
    // Steps of 0.05 s: a press of n steps, then release; the command produced.
    auto press = [&](uint32_t mode, int held)
    {
        // The car's current pattern, 0 for a silent siren, decides which command a press gives.
        car.sirenPattern = int32_t(mode);
        uint32_t command = 0;
        Button(kActionSirens, 2);
        for (int i = 0; i < held && command == 0; ++i)
            command = c.UpdateSirenInput();
        Button(kActionSirens, 0);
        for (int i = 0; i < 3 && command == 0; ++i)
            command = c.UpdateSirenInput();
        // Back to a state that waits for a press.
        for (int i = 0; i < 3; ++i)
            c.UpdateSirenInput();
        return command;
    };
    struct Case
    {
        uint32_t startState;
        uint32_t mode;
        int held;
        uint32_t command;
    };
    // Two steps are 0.1 s and short, ten are 0.5 s and long. With the siren on, a long press gives
    // 1, and a short one turns pattern 0 or 1 into command 3, 2 into 4 and 3 into 2. The last two
    // rows start in state 1 with the pattern already on, and the pattern decides there as well.
    const Case cases[] = {
        {1, 0, 2, 6},  // off, short: 6
        {1, 0, 10, 3}, // off, long: 3
        {4, 1, 10, 1}, // on, long: off
        {4, 0, 2, 3},  {4, 1, 2, 3}, {4, 2, 2, 4}, {4, 3, 2, 2}, // on, short: cycle by mode
        {1, 1, 10, 1}, {1, 2, 2, 4}, // a first press with the siren on: its own cycle
    };
    for (const Case& k : cases)
    {
        c.sirenState = k.startState;
        c.sirenTimer = 0.0f;
        EXPECT_EQ(press(k.mode, k.held), k.command) << k.startState << " " << k.mode << " " << k.held;
    }
    // One report within ten seconds of game clock.
    EXPECT_EQ(TelemetryCount(36), 1u);
    system->gameClock.timeUs += 10000001;
    c.sirenState = 1;
    EXPECT_EQ(press(0, 2), 6u);
    EXPECT_EQ(TelemetryCount(36), 2u);
    // The first report is from the first case and the second from the press just made; both were
    // short presses with the siren off, command 6.
    EXPECT_EQ(Reports("SREN"), (std::vector<std::string>{"stat=6\n", "stat=6\n"}));
    // With the session's reports switched off nothing is queued.
    OnlineStateSeam::Telemetry(*networkModule).telemetryEnabled = 0;
    system->gameClock.timeUs += 10000001;
    c.sirenState = 1;
    // The command still comes when reports are off; only the queueing stops, and the count stays
    // at 2.
    EXPECT_EQ(press(0, 10), 3u);
    EXPECT_EQ(TelemetryCount(36), 2u);
}

// What counts as dark differs by kind: a local competitor looks at the light-switch factor, an AI
// at the night flag. Without the graphics module both read as no ambient light.
TEST_F(CompetitorsFixture, WithoutAGraphicsModuleThereIsNoAmbientLight)
{
    const int32_t local = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    const int32_t ai = manager.AddCompetitor(kCompetitorAI, -1, 1, false);
    UsableCar(0);
    UsableCar(1);
    // Local competitors read the lights-on value, the others the night flag.
    graphics->GetEnvironmentState()->lightSwitchFactor = 0.0f;
    graphics->GetEnvironmentState()->isNight = 1;
    Competitor& a = manager.records[ai];
    a.car = 1;
    a.headlights = Competitor::kHeadlightsOff;
    a.UpdateHeadlights();
    EXPECT_EQ(a.headlights, Competitor::kHeadlightsAmbient) << "night, for an AI";
    Competitor& c = manager.records[local];
    c.car = 0;
    c.headlights = Competitor::kHeadlightsOff;
    c.UpdateHeadlights();
    EXPECT_EQ(c.headlights, Competitor::kHeadlightsOff) << "the local one reads the lights-on value";
    // The factor need not reach 1; 0.25 already counts as dark enough.
    graphics->GetEnvironmentState()->lightSwitchFactor = 0.25f;
    c.UpdateHeadlights();
    EXPECT_EQ(c.headlights, Competitor::kHeadlightsAmbient);

    // The graphics module goes: both lose their ambient light and, out of any zone, go dark.
    GetModuleDirectory().SetHandleSlot(HandleSlot::Graphics, nullptr);
    c.UpdateHeadlights();
    a.UpdateHeadlights();
    EXPECT_EQ(c.headlights, Competitor::kHeadlightsOff);
    EXPECT_EQ(a.headlights, Competitor::kHeadlightsOff);
    EXPECT_EQ(c.wasAmbient, 0);
}

// When an AI drives the local player's car, the player's own nitrous button is still read. An AI
// racer shares the machine but must not react to that button.
TEST_F(CompetitorsFixture, UnderAIControlTheLocalPlayersNitrousButtonStillBoosts)
{
    auto aiModule = std::make_unique<AIModule>();
    aiModule->Initialise(1);
    ModuleHandle aiHandle{aiModule.get()};
    GetModuleDirectory().SetInboxSlot(InboxSlot::AIHandle, &aiHandle);
    const int32_t local = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    const int32_t ai = manager.AddCompetitor(kCompetitorAI, -1, 1, false);
    player_test::SetLocalPlayer(*players, 0, local, 0);
    AIControls block = {};
    block.gas = 0.5f;
    block.nitrous = 0.5f; // below the AI's own boost
    // One driver for each competitor, with the same block, so the cases differ only in who the
    // competitor is.
    for (int32_t driver : {2, 3})
    {
        aiModule->controllers[driver].active = 1;
        aiModule->controllers[driver].SetControls(block);
    }
    struct Case
    {
        const char* what;
        int32_t slot;
        int32_t driver;
        uint32_t button;
        uint8_t held;
    };
    const Case cases[] = {
        {"local, button held", local, 2, 1, 1},
        {"local, button just pressed", local, 2, 2, 1},
        {"local, button up", local, 2, 0, 0},
        {"an AI racer ignores the local button", ai, 3, 1, 0},
    };
    for (const Case& k : cases)
    {
        Competitor& c = manager.records[k.slot];
        // Set directly, since SetController would ask the AI for a new driver and the test already
        // has one.
        c.controller = kControllerAI;
        c.aiDriver = k.driver;
        UsableCar(k.slot);
        c.car = k.slot;
        // A boost in progress, so the manager takes the input.
        NitrousRecord& r = logic->nitrous.records[k.slot];
        r.Reset();
        r.amount = 50.0f;
        r.minimumBoost.count = 1000000;
        // Starts as the opposite of what is expected, so a record that was not written at all
        // fails the case.
        r.boostHeld = uint8_t(1 - k.held);
        Button(kActionNitrous, k.button);
        CarControls controls;
        c.GatherControls(controls);
        EXPECT_EQ(r.boostHeld, k.held) << k.what;
    }
}

// A record is used again in place, so what one player left in it must not become the next one's: a
// ready mark carried over would make a player who has not answered count as ready.
TEST_F(CompetitorsFixture, ASlotTakenAgainStartsNotReady)
{
    const int32_t slot = manager.AddCompetitor(kCompetitorRemotePlayer, 2, 0, false);
    manager.records[slot].ready = 1;
    manager.records[slot].remoteCopBounty = 40;
    manager.RemoveCompetitor(slot);
    ASSERT_EQ(manager.AddCompetitor(kCompetitorRemotePlayer, 3, 0, false), slot);
    EXPECT_EQ(manager.records[slot].ready, 0);
    EXPECT_EQ(manager.records[slot].remoteCopBounty, 0u);
}

// An AI can take over the local player's car for a time. Update counts the timer down and gives
// the car back to the player once it is at or below zero.
TEST_F(CompetitorsFixture, AnAITimerHandsTheCarBackToThePlayer)
{
    const int32_t slot = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    Competitor& c = manager.records[slot];
    // The kind changes at once, while the driver is only requested and arrives with the AI's
    // answer.
    c.SetController(kControllerAI, 9);
    EXPECT_EQ(c.controller, kControllerAI);
    EXPECT_EQ(c.aiDriverRequest.state, RequestStatus::kPending);
    // This also answers the record request from when the competitor was added; the driver is the
    // first one handed out, so it is 0.
    AnswerAI();
    manager.Update();
    EXPECT_EQ(c.aiDriver, 0);
    // Two steps of 0.05 s: after the first Update 0.05 is left and the AI still drives, after the
    // second nothing is.
    c.aiControlTimer = 0.1f;
    manager.Update();
    EXPECT_EQ(c.controller, kControllerAI);
    manager.Update();
    EXPECT_EQ(c.controller, kControllerHuman) << "at or below zero";
    EXPECT_EQ(c.aiControlTimer, -1.0f);
    EXPECT_EQ(c.aiDriver, -1);
    aiTaken.clear();
    AnswerAI();
    // Only the driver goes back. Command 7 is missing because the competitor stays and keeps its
    // AI record.
    EXPECT_EQ(aiTaken, (std::vector<uint32_t>{3})) << "the driver is removed";
}

// Each Update stores the local car's speed over the oldest of three samples, and the peak is the
// largest of those held.
TEST_F(CompetitorsFixture, TheLocalSpeedIsSampledIntoARingOfThree)
{
    const int32_t slot = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    RaceCarRecord& car = UsableCar(1);
    manager.records[slot].car = 1;
    const float speeds[4] = {30.0f, 50.0f, 20.0f, 10.0f};
    for (float s : speeds)
    {
        // Converted from miles an hour to metres a second; the peak is read back in miles an hour.
        car.velocity = KoMathVPU::Vector4{s * 0.44704f, 0.0f, 0.0f, 0.0f};
        manager.Update();
    }
    // The fourth speed went over the first, so the ring holds 10, 50 and 20.
    EXPECT_NEAR(manager.GetLocalPeakSpeed(), 50.0f, 1e-3f);
    car.velocity = {};
    manager.Update();
    // The standstill replaces the 50 and leaves 10, 0 and 20.
    EXPECT_NEAR(manager.GetLocalPeakSpeed(), 20.0f, 1e-3f) << "the 50 has been overwritten";
    // Five samples were written, so the next goes to place 5 mod 3, which is 2.
    EXPECT_EQ(manager.speedSampleIndex, 2u);
}
// The competitors as the UI and the scripts read them, through the module's binding manager.
TEST_F(CompetitorsFixture, TheStatusTableHearsWhetherTheChallengeStillTimesTheCompetitor)
{
    auto challenge = std::make_unique<ActiveChallenge>();
    challenge->Reset();
    // Two parts, each with its flags, so the participants have split times to be set up for.
    challenge->parts.resize(2);
    challenge->partFlags.resize(2);
    const int32_t local = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    const int32_t remote = manager.AddCompetitor(kCompetitorRemotePlayer, 1, 1, false);
    PlayerStatusManager& table = *logic->modes.playerStatusManager;
    // Looks the row up anew at each call, so it can be used again after every Update.
    auto flag = [&](int32_t slot) { return table.status[slot].didNotFinish; };
    // Not in a challenge: nothing is written.
    manager.Update();
    EXPECT_EQ(table.status[local].changed, 0);
    ChallengeParticipant& p = manager.records[local].participant;
    ASSERT_TRUE(p.SetUp(*challenge));
    ASSERT_TRUE(manager.records[remote].participant.SetUp(*challenge));
    manager.Update();
    EXPECT_EQ(flag(local), 1) << "no split time for its part yet";
    EXPECT_EQ(table.status[local].changed, 1);
    EXPECT_EQ(table.status[remote].changed, 0) << "a remote competitor's flag is its own machine's";
    // The mark is taken back by hand, so the next check shows whether Update sets it again.
    table.status[local].changed = 0;
    manager.Update();
    EXPECT_EQ(table.status[local].changed, 0) << "the same value is no change";
    // One split time for the first part is enough to bring the flag down to 0.
    p.SplitTimes()[0] = 5000;
    manager.Update();
    EXPECT_EQ(flag(local), 0);
    EXPECT_EQ(table.status[local].changed, 1);
    p.finished = 1;
    manager.Update();
    EXPECT_EQ(flag(local), 1) << "finished";
}

class CompetitorBindings : public CompetitorsFixture
{
protected:
    // Types and properties are found by the checksum of their names, so a name must match in
    // spelling and case. The result is null when the type has no such property.
    const DovBinding::BindingPropertyRecord* Property(const char* type, const char* name) const
    {
        return DovBinding::BindingManager::FindProperty(logic->bindingManager.FindType(StringCrc32(type)),
                                                        StringCrc32(name));
    }
    // The getter's value into out; false for no value (or no such property).
    template <class T> bool Read(void* object, const char* type, const char* name, T& out, uint32_t argument = 1) const
    {
        // Writes through an untyped pointer, so T must be the type the property was registered
        // with. The argument matters for getters of arity 2, which take a player number.
        const DovBinding::BindingPropertyRecord* p = Property(type, name);
        return p != nullptr && logic->bindingManager.CallGetter(object, &out, p->arity, p->location, argument);
    }
};

// Checks the registered interface itself rather than any values: screens and scripts find these
// entries by name, so a changed name, type or argument count would leave them without their data.
TEST_F(CompetitorBindings, TheTypesTheRootAndEveryDescription)
{
    using Type = DovBinding::EBindingValueType;
    const DovBinding::BindingTypeRecord* competitor = logic->bindingManager.FindType(StringCrc32("Competitor"));
    const DovBinding::BindingTypeRecord* managerType = logic->bindingManager.FindType(StringCrc32("CompetitorsManager"));
    ASSERT_NE(competitor, nullptr);
    ASSERT_NE(managerType, nullptr);
    EXPECT_STREQ(competitor->description, "Competitor");
    EXPECT_STREQ(managerType->description, "Competitors Manager");
    EXPECT_EQ(competitor->size, uint32_t(sizeof(Competitor)));
    EXPECT_EQ(managerType->size, uint32_t(sizeof(CompetitorsManager)));
    const DovBinding::BindingObjectRecord* root = logic->bindingManager.FindObject(StringCrc32("Players"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->type, managerType);
    // The root is the module's own manager, not a copy, so readers see changes without registering
    // anything again.
    EXPECT_EQ(root->object, &manager);
    EXPECT_STREQ(root->description, "The Competitors Manager's current output state");

    struct Case
    {
        const char* type;
        const char* name;
        Type code;
        uint32_t arity;
        const char* description;
    };
    // Arity 1 takes the object alone, arity 2 a player number as well. The descriptions are
    // compared letter for letter, their spelling included.
    const Case cases[] = {
        {"Competitor", "IsActive", Type::Bool, 1, "Is Competitor Active"},
        {"Competitor", "IsCop", Type::Bool, 1, "Is Competitor a Cop?"},
        {"Competitor", "GetPlayerSpeed", Type::Float, 1, "Speed of the car"},
        {"Competitor", "GetPlayerTopSpeedRatio", Type::Float, 1, "Top Speed Ratio of the car"},
        {"Competitor", "GetPlayerRPM", Type::Float, 1, "RPM of the car"},
        {"Competitor", "GetPlayerMaxRPM", Type::Float, 1, "Max RPM of the car"},
        {"Competitor", "GetPlayerVehicleGear", Type::Int32, 1, "Current Gear of the car"},
        {"Competitor", "GetPlayerDirection", Type::Float, 1, "2d Direction of the car in degrees"},
        {"Competitor", "GetPlayerVehicleDistanceDriven", Type::Float, 1, "Total distance driven by the player in the car"},
        {"Competitor", "GetHeadLightsOn", Type::Bool, 1, "True if players headlights are on"},
        {"Competitor", "GetTeam", Type::Int32, 1, "Index of team"},
        {"Competitor", "GetName", Type::WideTextPointer, 1, "Competitor Name"},
        {"Competitor", "GetDistanceFromCamera", Type::Float, 1, "Competitor DistanceFromCamera"},
        {"Competitor", "GetPosition", Type::Vector3, 1, "Competitor Position"},
        {"Competitor", "GetTransform", Type::Matrix44, 1, "Competitor Transform"},
        {"Competitor", "GetVehicleInfo", Type::ObjectReference, 1, "GetVehicleInfo"},
        {"Competitor", "GetManufacturerInfo", Type::ObjectReference, 1, "GetManufacturerInfo"},
        {"Competitor", "IsColidingWithWorld", Type::Bool, 1, "Returns true if the competitor is coliding with the world"},
        {"Competitor", "IsColidingWithEntities", Type::Bool, 1,
         "Returns true if the competitor is coliding with entities - i.e. cars"},
        {"Competitor", "IsColidingWithCompetitors", Type::Bool, 1,
         "Returns true if the competitor is coliding with competitors - i.e. rivals"},
        {"Competitor", "GetImpactWithEntity", Type::Vector3, 1,
         "Returns the impact vector from a collision with this competitor"},
        {"Competitor", "GetImpactWithWorld", Type::Vector3, 1,
         "Returns the impact vector from a collision with this competitor"},
        {"Competitor", "GetImpactWithCompetitor", Type::Vector3, 1,
         "Returns the impact vector from a collision with this competitor"},
        {"Competitor", "HasRaceCarSpun", Type::Bool, 1, "Has the Race Car spun"},
        {"Competitor", "HasRaceCarRolled", Type::Bool, 1, "Has the Race Car rolled"},
        {"Competitor", "IsAboutToBeWrecked", Type::Float, 1, "Is the car one hit from being wrecked?"},
        {"Competitor", "IsAboutToBeWreckedAndNotInSpectatorMode", Type::Float, 1,
         "Is the car one hit from being wrecked, but still active in the challenge, not in spectator mode?"},
        {"CompetitorsManager", "IsPlayerActive", Type::Bool, 2, "Does the given player exist in the game"},
        {"CompetitorsManager", "GetCompetitor", Type::ObjectReference, 2, "Player Competitor"},
        {"CompetitorsManager", "GetLocalCompetitor", Type::ObjectReference, 1, "Local Competitor"},
        {"CompetitorsManager", "GetCameraTarget", Type::ObjectReference, 1, "Camera Competitor"},
    };
    for (const Case& k : cases)
    {
        const DovBinding::BindingPropertyRecord* p = Property(k.type, k.name);
        ASSERT_NE(p, nullptr) << k.name;
        EXPECT_EQ(p->valueCode, k.code) << k.name;
        EXPECT_EQ(p->arity, k.arity) << k.name;
        EXPECT_STREQ(p->description, k.description) << k.name;
    }
    // Players are named 1 to 8.
    EXPECT_EQ(Property("CompetitorsManager", "IsPlayerActive")->count, 8u);
    EXPECT_EQ(Property("CompetitorsManager", "GetCompetitor")->count, 8u);
    // The getter hands out a reference, so it must name the competitor's type; a path such as a
    // player's name is resolved through it.
    EXPECT_EQ(Property("CompetitorsManager", "GetCompetitor")->referencedType, competitor);
    EXPECT_EQ(Property("CompetitorsManager", "GetLocalCompetitor")->count, 1u);
    EXPECT_EQ(Property("CompetitorsManager", "GetCameraTarget")->count, 1u);
    EXPECT_EQ(Property("Competitor", "GetPlayerSpeed")->count, 1u);
    // The vehicle records the car getters hand out are types of this manager.
    const DovBinding::BindingTypeRecord* vehicle = logic->bindingManager.FindType(StringCrc32("VehicleListEntry"));
    const DovBinding::BindingTypeRecord* maker = logic->bindingManager.FindType(StringCrc32("ManufacturerListEntry"));
    ASSERT_NE(vehicle, nullptr);
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(Property("Competitor", "GetVehicleInfo")->referencedType, vehicle);
    EXPECT_EQ(Property("Competitor", "GetManufacturerInfo")->referencedType, maker);
    // Every getter the competitor has, and no other.
    EXPECT_EQ(competitor->propertyCount, 27u);
}

// A getter has two ways to answer: a value, or no value at all. The car getters give no value
// unless the competitor is active and has a car; its own four fields are readable in either case.
TEST_F(CompetitorBindings, ACompetitorWithoutACarOrOutOfTheGameReportsOnlyItsOwnFields)
{
    const int32_t slot = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, true);
    Competitor& c = manager.records[slot];
    c.team = 3;
    c.name[0] = u'J';
    RaceCarRecord& car = UsableCar(5);
    car.velocity = KoMathVPU::Vector4{0.0f, 0.0f, 40.0f * 0.44704f, 0.0f};
    car.worldMatrix.rows[3] = KoMathVPU::Vector4{12.5f, -3.0f, 7.25f, 1.0f};
    car.distanceDriven = 1234.5f;

    // With its car: the car's values.
    c.car = 5;
    float speed = 0.0f;
    ASSERT_TRUE(Read(&c, "Competitor", "GetPlayerSpeed", speed));
    EXPECT_NEAR(speed, 40.0f, 1e-3f);
    KoMathVPU::Vector3 position{};
    ASSERT_TRUE(Read(&c, "Competitor", "GetPosition", position));
    EXPECT_FLOAT_EQ(position.x, 12.5f);
    EXPECT_FLOAT_EQ(position.y, -3.0f);
    EXPECT_FLOAT_EQ(position.z, 7.25f);
    float driven = 0.0f;
    ASSERT_TRUE(Read(&c, "Competitor", "GetPlayerVehicleDistanceDriven", driven));
    EXPECT_FLOAT_EQ(driven, 1234.5f);
    // The type is changed in place for this one read. The getter still returns a value, but it is
    // 0.
    c.type = kCompetitorRemotePlayer;
    ASSERT_TRUE(Read(&c, "Competitor", "GetPlayerVehicleDistanceDriven", driven));
    EXPECT_EQ(driven, 0.0f) << "only a local competitor's distance";
    c.type = kCompetitorLocalPlayer;
    // The lamps as the race car lights them, whatever the competitor's own headlight state asks.
    struct Lights
    {
        uint32_t carState;
        uint32_t competitorState;
        bool on;
    };
    // The competitor's state is what is asked for, the car's is what is lit. The rows set them
    // against each other, and the car's decides.
    const Lights lights[] = {{0, 2, false}, {1, 0, true}, {2, 0, true}, {0, 3, false}};
    for (const Lights& l : lights)
    {
        car.headlights = l.carState;
        c.headlights = l.competitorState;
        // Starts as the wrong answer, so a getter that writes nothing cannot pass.
        bool lit = !l.on;
        ASSERT_TRUE(Read(&c, "Competitor", "GetHeadLightsOn", lit));
        EXPECT_EQ(lit, l.on) << l.carState << " " << l.competitorState;
    }

    // The 27 getters less the four that read only the competitor: IsActive, IsCop, GetTeam and
    // GetName.
    const char* carGetters[] = {"GetPlayerSpeed",
                                "GetPlayerTopSpeedRatio",
                                "GetPlayerRPM",
                                "GetPlayerMaxRPM",
                                "GetPlayerVehicleGear",
                                "GetPlayerDirection",
                                "GetPlayerVehicleDistanceDriven",
                                "GetHeadLightsOn",
                                "GetDistanceFromCamera",
                                "GetPosition",
                                "GetTransform",
                                "GetVehicleInfo",
                                "GetManufacturerInfo",
                                "IsColidingWithWorld",
                                "IsColidingWithEntities",
                                "IsColidingWithCompetitors",
                                "GetImpactWithEntity",
                                "GetImpactWithWorld",
                                "GetImpactWithCompetitor",
                                "HasRaceCarSpun",
                                "HasRaceCarRolled",
                                "IsAboutToBeWrecked",
                                "IsAboutToBeWreckedAndNotInSpectatorMode"};
    auto checkOwnFields = [&](bool active) {
        // Aligned and large enough for the biggest of these values, the transform of sixteen
        // floats, as one buffer serves for getters of different types.
        alignas(16) uint8_t out[64] = {};
        for (const char* name : carGetters)
            EXPECT_FALSE(Read(&c, "Competitor", name, out)) << name << " reports no value";
        bool flag = !active;
        ASSERT_TRUE(Read(&c, "Competitor", "IsActive", flag));
        EXPECT_EQ(flag, active);
        flag = false;
        ASSERT_TRUE(Read(&c, "Competitor", "IsCop", flag));
        EXPECT_TRUE(flag);
        int32_t team = 0;
        ASSERT_TRUE(Read(&c, "Competitor", "GetTeam", team));
        EXPECT_EQ(team, 3);
        // The getter gives a pointer to the text object in the record, not a copy, so it is only
        // good while the record is.
        const FixedWideString* name = nullptr;
        ASSERT_TRUE(Read(&c, "Competitor", "GetName", name));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::u16string(name->GetText()), u"J");
    };
    // No car.
    c.car = -1;
    checkOwnFields(true);
    // A car, but the competitor is out of the game.
    c.car = 5;
    // The car is bound again, so the missing values can only come from the competitor being
    // inactive.
    c.active = 0;
    checkOwnFields(false);
}

// Player numbers start at 1 for screens and scripts and at 0 in the table, so number 2 is slot 1.
// IsPlayerActive has an answer for an empty slot, false; the getters that hand out a competitor
// have no value there.
TEST_F(CompetitorBindings, TheManagerNamesPlayersFromOneAndHasNoValueForAnEmptySlot)
{
    player_test::OccupySlots(*players, {5});
    manager.AddCompetitor(kCompetitorAI, -1, 0, false);
    const int32_t remote = manager.AddCompetitor(kCompetitorRemotePlayer, 5, 1, false);
    // The checks below name slot 1 directly, so the test stops here if the remote competitor is
    // anywhere else.
    ASSERT_EQ(remote, 1);
    bool active = false;
    ASSERT_TRUE(Read(&manager, "CompetitorsManager", "IsPlayerActive", active, 2));
    EXPECT_TRUE(active) << "argument 2 is slot 1";
    ASSERT_TRUE(Read(&manager, "CompetitorsManager", "IsPlayerActive", active, 1));
    EXPECT_FALSE(active) << "the AI has no player";
    // Number 8 is the last slot, free here, and false is still a value.
    ASSERT_TRUE(Read(&manager, "CompetitorsManager", "IsPlayerActive", active, 8));
    EXPECT_FALSE(active);

    const Competitor* got = nullptr;
    ASSERT_TRUE(Read(&manager, "CompetitorsManager", "GetCompetitor", got, 2));
    EXPECT_EQ(got, &manager.records[1]);
    ASSERT_TRUE(Read(&manager, "CompetitorsManager", "GetCompetitor", got, 1));
    EXPECT_EQ(got, &manager.records[0]);
    EXPECT_FALSE(Read(&manager, "CompetitorsManager", "GetCompetitor", got, 3)) << "slot 2 is free";
    EXPECT_FALSE(Read(&manager, "CompetitorsManager", "GetCompetitor", got, 9)) << "past the eighth";

    EXPECT_FALSE(Read(&manager, "CompetitorsManager", "GetLocalCompetitor", got)) << "no local competitor";
    EXPECT_FALSE(Read(&manager, "CompetitorsManager", "GetCameraTarget", got));
    // Set by hand to the remote competitor, as the getter looks at the index and the record's
    // active mark and not at its type.
    manager.localIndex = 1;
    ASSERT_TRUE(Read(&manager, "CompetitorsManager", "GetLocalCompetitor", got));
    EXPECT_EQ(got, &manager.records[1]);
    ASSERT_TRUE(Read(&manager, "CompetitorsManager", "GetCameraTarget", got)) << "the local one without a target";
    EXPECT_EQ(got, &manager.records[1]);
    manager.RemoveCompetitor(1);
    EXPECT_FALSE(Read(&manager, "CompetitorsManager", "GetLocalCompetitor", got)) << "the slot is inactive";
}

// The name is a wide-text reference, as a screen binding it through the players' root reads it:
// each competitor its own, and a new name at the next read.
TEST_F(CompetitorBindings, TheBoundNameReadsThroughTheWideTextReader)
{
    player_test::OccupySlots(*players, {5});
    const int32_t local = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    const int32_t remote = manager.AddCompetitor(kCompetitorRemotePlayer, 5, 1, false);
    manager.AddCompetitor(kCompetitorAI, -1, 2, false);
    manager.records[local].SetName("Jo Driver");
    manager.records[remote].SetName("Remy");
    auto readName = [&](const char* field) { return wide_text_read_test::ReadWideText(logic->bindingManager, field); };
    // Number 1 is slot 0, where the local competitor is.
    EXPECT_EQ(readName("Players.GetCompetitor[1].GetName"), u"Jo Driver");
    EXPECT_EQ(readName("Players.GetCompetitor[2].GetName"), u"Remy");
    EXPECT_EQ(readName("Players.GetCompetitor[3].GetName"), u"AI");
    // The same path once more after two others, to show that the readers do not share one text.
    EXPECT_EQ(readName("Players.GetCompetitor[1].GetName"), u"Jo Driver") << "read again after another";
    EXPECT_EQ(readName("Players.GetCompetitor[4].GetName"), u"<none>") << "a free slot";
    manager.records[remote].SetName("Remy Two");
    // The new name is found with no Update or registration in between, since the text lies over
    // the record's own array.
    EXPECT_EQ(readName("Players.GetCompetitor[2].GetName"), u"Remy Two");
    manager.localIndex = local;
    EXPECT_EQ(readName("Players.GetLocalCompetitor.GetName"), u"Jo Driver");
}

// The plain warning is about the car; the second is about the car of the competitor on screen, and
// drops to 0 when the camera follows somebody else.
TEST_F(CompetitorBindings, TheWreckWarningIsSilentWhileSpectating)
{
    player_test::OccupySlots(*players, {5});
    const int32_t local = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    const int32_t remote = manager.AddCompetitor(kCompetitorRemotePlayer, 5, 1, false);
    manager.localIndex = local;
    Competitor& c = manager.records[local];
    // 0.955 lies halfway between 0.91, where the warning starts, and 1.0, so it reads 0.5.
    UsableCar(2).damageLevel = {0.955f, 0, 0, 0};
    c.car = 2;
    float wreck = 0.0f;
    ASSERT_TRUE(Read(&c, "Competitor", "IsAboutToBeWrecked", wreck));
    EXPECT_NEAR(wreck, 0.5f, 1e-5f);
    ASSERT_TRUE(Read(&c, "Competitor", "IsAboutToBeWreckedAndNotInSpectatorMode", wreck));
    EXPECT_NEAR(wreck, 0.5f, 1e-5f);
    // Stored directly, without the race-car command. Player 5 is in the players module, so the
    // target counts and the getter does not fall back to the local competitor.
    manager.cameraTargetIndex = remote;
    ASSERT_TRUE(Read(&c, "Competitor", "IsAboutToBeWreckedAndNotInSpectatorMode", wreck));
    EXPECT_EQ(wreck, 0.0f) << "the camera follows another competitor";
    ASSERT_TRUE(Read(&c, "Competitor", "IsAboutToBeWrecked", wreck));
    EXPECT_NEAR(wreck, 0.5f, 1e-5f);
}
// The car getters that read the vehicle world and the camera, against a car whose vehicle sits in
// entry 4 with a transform turned a quarter round the up axis, so frame mistakes show.
class CompetitorCarBindings : public CompetitorBindings
{
protected:
    // The base comes first: it publishes the shared modules and constructs the manager this one
    // adds to. The base's snapshot also puts back the two slots set here.
    void SetUp() override
    {
        CompetitorBindings::SetUp();
        // -1 means no body in the vehicle world. Left at 0 the slots would all point at entry 0.
        for (int32_t& slot : vehicles->simWorld.raceCarSlots)
            slot = -1;
        vehicles->simWorld.entries = entries;
        entries[4] = {1, VehicleSimWorld::kKindRaceCar, vehicle.get()};
        // Car 3 is entry 4, so using the car's number where the entry is needed would find the
        // wrong body.
        vehicles->simWorld.raceCarSlots[kCar] = 4;
        GetModuleDirectory().SetHandleSlot(HandleSlot::VehicleWorld, &vehicleWorldHandle);
        GetModuleDirectory().SetHandleSlot(HandleSlot::CameraEntity, &cameraState);
        slot = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
        competitor = &manager.records[slot];
        RaceCarRecord& r = UsableCar(kCar);
        // Right along -z, up along y, forward along +x.
        r.worldMatrix.rows[0] = KoMathVPU::Vector4{0.0f, 0.0f, -1.0f, 0.0f};
        r.worldMatrix.rows[1] = KoMathVPU::Vector4{0.0f, 1.0f, 0.0f, 0.0f};
        r.worldMatrix.rows[2] = KoMathVPU::Vector4{1.0f, 0.0f, 0.0f, 0.0f};
        r.worldMatrix.rows[3] = KoMathVPU::Vector4{10.0f, 2.0f, -4.0f, 1.0f};
        competitor->car = kCar;
    }
    // The contact tables in an arena of the test's own, for the vehicle world's 46 entries.
    void AllocateContactTables()
    {
        // Called only by the test that needs contacts. The arena must be set up first, as both
        // tables take their memory from it, and it is a member so that the tables stay usable for
        // the whole test.
        arena.Init(arenaMemory.get(), kArenaBytes);
        VehicleContactLists& lists = vehicles->contactLists;
        // The lists need the world to tell which entry belongs to a race car.
        lists.simWorld = &vehicles->simWorld;
        ASSERT_TRUE(lists.vehicleTable.Allocate(arena, 8, VehicleSimWorld::kEntryCount));
        ASSERT_TRUE(lists.raceCarTable.Allocate(arena, 8, VehicleSimWorld::kEntryCount));
    }

    static constexpr int32_t kCar = 3;
    static constexpr uint32_t kArenaBytes = 1u << 16;
    int32_t slot = -1;
    Competitor* competitor = nullptr;
    std::unique_ptr<VehicleWorldModule> vehicles = std::make_unique<VehicleWorldModule>();
    std::unique_ptr<RaceCarPhysicsObject> vehicle = std::make_unique<RaceCarPhysicsObject>();
    std::unique_ptr<CameraEntityModule> camera = std::make_unique<CameraEntityModule>();
    std::unique_ptr<uint8_t[]> arenaMemory = std::make_unique<uint8_t[]>(kArenaBytes);
    LinearArena arena;
    // Belongs to the fixture, while the vehicle world only points at it; entries other than 4 stay
    // zero.
    VehicleEntry entries[VehicleSimWorld::kEntryCount] = {};
    ModuleHandle vehicleWorldHandle{vehicles.get()};
    CameraEntityModuleState cameraState{camera.get()};
};

// The limits are meant for going and stopping, not for the pedals as such. When the car rolls
// backwards the brake is what drives it, so the cap and the floor change places.
TEST_F(CompetitorCarBindings, TheControlLimitsSwapThePedalsWhenTheCarMovesBackwards)
{
    player_test::SetLocalPlayer(*players, 0, slot, 0);
    ControlLimits& limit = logic->modes.playerStatusManager->controlLimits[slot];
    // In order: a throttle cap of 0.3, a brake floor of 0.6, a handbrake floor of 0.2, a steering
    // value of 0.7 and the switch that turns the limits on.
    limit = {0.3f, 0.6f, 0.2f, 0.7f, 1};
    struct Case
    {
        const char* what;
        float speedMph;
        float throttle, brake;
        float expectThrottle, expectBrake;
    };
    // Forwards, 0.9 throttle is cut to 0.3 and 0.1 brake raised to 0.6. Backwards the same numbers
    // apply crosswise: 0.1 throttle is raised to 0.6 and 0.9 brake cut to 0.3.
    const Case cases[] = {
        {"forwards: throttle capped, brake floored", 30.0f, 0.9f, 0.1f, 0.3f, 0.6f},
        {"backwards: brake capped, throttle floored", -30.0f, 0.1f, 0.9f, 0.6f, 0.3f},
    };
    for (const Case& k : cases)
    {
        // The direction comes from the body's signed speed; the velocity in the car's record has
        // no part in it here.
        vehicle->signedSpeedMph = KoMathVPU::Vector4Splat<float>(k.speedMph);
        Axis(kActionAccelerate, k.throttle);
        Axis(kActionBrake, k.brake);
        CarControls controls;
        competitor->GatherControls(controls);
        EXPECT_FLOAT_EQ(controls.values[0], k.expectThrottle) << k.what;
        EXPECT_FLOAT_EQ(controls.values[1], k.expectBrake) << k.what;
        EXPECT_FLOAT_EQ(controls.values[2], 0.2f) << "the handbrake floor: " << k.what;
        // No steering is given, and 0.7 comes out both ways: it replaces the input and does not
        // turn round with the pedals.
        EXPECT_FLOAT_EQ(controls.values[3], 0.7f) << "the steering override: " << k.what;
    }
}

// These getters go from the car to its body in the vehicle world. A car without a body still gives
// values, zero and false, unlike a competitor without a car, which gives none.
TEST_F(CompetitorCarBindings, TheEngineAndTheBodyFlagsComeFromTheCarsVehicle)
{
    auto definition = std::make_unique<DrivetrainDefinition>();
    definition->maxRpm = 7250.0f;
    // The engine speed is the first lane; the other three hold different numbers so a wrong lane
    // would show.
    vehicle->engineSpeed.rpm = KoMathVPU::Vector4{4321.5f, 1.0f, 2.0f, 3.0f};
    vehicle->engineSpeed.definition = definition.get();
    vehicle->gearbox.gear = 4;
    float rpm = 0.0f;
    ASSERT_TRUE(Read(competitor, "Competitor", "GetPlayerRPM", rpm));
    EXPECT_EQ(rpm, 4321.5f);
    ASSERT_TRUE(Read(competitor, "Competitor", "GetPlayerMaxRPM", rpm));
    EXPECT_EQ(rpm, 7250.0f);
    int32_t gear = 0;
    ASSERT_TRUE(Read(competitor, "Competitor", "GetPlayerVehicleGear", gear));
    EXPECT_EQ(gear, 4);

    // Knocked by either impact flag is spun; tumbling is rolled; each on its own.
    struct Case
    {
        uint8_t knockedA, knockedB, tumbling;
        bool spun, rolled;
    };
    // Either knocked flag alone makes the car spun, and only tumbling makes it rolled.
    const Case cases[] = {{0, 0, 0, false, false}, {1, 0, 0, true, false}, {0, 1, 0, true, false},
                          {0, 0, 1, false, true}, {1, 1, 1, true, true}};
    for (const Case& k : cases)
    {
        vehicle->knockedA = k.knockedA;
        vehicle->knockedB = k.knockedB;
        vehicle->tumbling = k.tumbling;
        bool spun = !k.spun, rolled = !k.rolled;
        ASSERT_TRUE(Read(competitor, "Competitor", "HasRaceCarSpun", spun));
        ASSERT_TRUE(Read(competitor, "Competitor", "HasRaceCarRolled", rolled));
        EXPECT_EQ(spun, k.spun) << int(k.knockedA) << int(k.knockedB) << int(k.tumbling);
        EXPECT_EQ(rolled, k.rolled) << int(k.knockedA) << int(k.knockedB) << int(k.tumbling);
    }

    // Without a vehicle-world body: zero and false, but a value all the same.
    vehicles->simWorld.raceCarSlots[kCar] = -1;
    // Preset to 1 before each read, so the zero must have been written by the getter.
    rpm = 1.0f;
    ASSERT_TRUE(Read(competitor, "Competitor", "GetPlayerRPM", rpm));
    EXPECT_EQ(rpm, 0.0f);
    rpm = 1.0f;
    ASSERT_TRUE(Read(competitor, "Competitor", "GetPlayerMaxRPM", rpm));
    EXPECT_EQ(rpm, 0.0f);
    gear = 1;
    ASSERT_TRUE(Read(competitor, "Competitor", "GetPlayerVehicleGear", gear));
    EXPECT_EQ(gear, 0);
    bool flag = true;
    ASSERT_TRUE(Read(competitor, "Competitor", "HasRaceCarSpun", flag));
    EXPECT_FALSE(flag);
    flag = true;
    ASSERT_TRUE(Read(competitor, "Competitor", "HasRaceCarRolled", flag));
    EXPECT_FALSE(flag);
}

// Measures from the main camera's position, the last row of its camera-to-world matrix, to the
// car's.
TEST_F(CompetitorCarBindings, TheDistanceIsFromTheMainCamera)
{
    camera->mainCamera.renderCamera.cameraToWorld.rows[3] = KoMathVPU::Vector4{7.0f, 6.0f, 8.0f, 1.0f};
    float distance = 0.0f;
    ASSERT_TRUE(Read(competitor, "Competitor", "GetDistanceFromCamera", distance));
    // (10, 2, -4) - (7, 6, 8) = (3, -4, -12): 13.
    EXPECT_NEAR(distance, 13.0f, 1e-5f);
    // Without a camera there is no value, rather than a distance of 0, which would read as a car
    // right at the camera.
    GetModuleDirectory().SetHandleSlot(HandleSlot::CameraEntity, nullptr);
    EXPECT_FALSE(Read(competitor, "Competitor", "GetDistanceFromCamera", distance)) << "no camera to measure from";
}

// Covers the three kinds of contact: world, vehicle and competitor. An impact is the contact's
// direction at unit length, times its strength, turned from world axes into the car's right, up
// and forward.
TEST_F(CompetitorCarBindings, ContactsAreTheLatestOfTheirKindInTheCarsFrame)
{
    AllocateContactTables();
    VehicleContactLists& lists = vehicles->contactLists;
    // One record for each race car, found by the car's number. The analyzer gets a pointer to this
    // array on the test's stack.
    alignas(16) WorldContactRecord world[VehicleSimWorld::kRaceCars] = {};
    vehicles->collisionAnalyzer.carWorldContacts = world;

    auto read = [&](const char* name) {
        // Preset to -9, so a zero vector must have been written and is not just an untouched one.
        KoMathVPU::Vector3 v{-9.0f, -9.0f, -9.0f, 0.0f};
        EXPECT_TRUE(Read(competitor, "Competitor", name, v)) << name;
        return v;
    };
    auto touching = [&](const char* name) {
        bool b = false;
        EXPECT_TRUE(Read(competitor, "Competitor", name, b)) << name;
        return b;
    };
    auto expectVector = [](const KoMathVPU::Vector3& v, float x, float y, float z, const char* what) {
        EXPECT_NEAR(v.x, x, 1e-5f) << what;
        EXPECT_NEAR(v.y, y, 1e-5f) << what;
        EXPECT_NEAR(v.z, z, 1e-5f) << what;
    };

    // Nothing touched: false and zero vectors.
    for (const char* name : {"IsColidingWithWorld", "IsColidingWithEntities", "IsColidingWithCompetitors"})
        EXPECT_FALSE(touching(name)) << name;
    for (const char* name : {"GetImpactWithEntity", "GetImpactWithWorld", "GetImpactWithCompetitor"})
        expectVector(read(name), 0.0f, 0.0f, 0.0f, name);

    // The world: a wall ahead along +x (the car's forward) pushing back at strength 2.5.
    vehicles->collisionAnalyzer.carWorldMask = 1ull << kCar;
    // The direction is in the first three lanes and the strength in the fourth. Backwards along
    // the car's forward axis at 2.5 gives -2.5 on its z.
    world[kCar].normal = KoMathVPU::Vector4{-1.0f, 0.0f, 0.0f, 2.5f};
    EXPECT_TRUE(touching("IsColidingWithWorld"));
    expectVector(read("GetImpactWithWorld"), 0.0f, 0.0f, -2.5f, "world");
    // Another car's bit is not this car's.
    vehicles->collisionAnalyzer.carWorldMask = 1ull << (kCar + 1);
    EXPECT_FALSE(touching("IsColidingWithWorld"));
    expectVector(read("GetImpactWithWorld"), 0.0f, 0.0f, 0.0f, "another car's wall");

    // Two vehicles touched: the later record counts; its normals are a sum of two contacts.
    VehicleContactRecord* first = lists.vehicleTable.AddPair(4, 20);
    VehicleContactRecord* second = lists.vehicleTable.AddPair(4, 21);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Strong and straight up, so it would stand out at once if the older record were used.
    first->normals = KoMathVPU::Vector4{0.0f, 5.0f, 0.0f, 100.0f};
    // The length of 2 is divided out before the strength of 3 is applied; without that the result
    // would be 6.
    second->normals = KoMathVPU::Vector4{0.0f, 0.0f, 2.0f, 3.0f};
    EXPECT_TRUE(touching("IsColidingWithEntities"));
    // A contact with an ordinary vehicle is not one with a rival; the two are kept in separate
    // tables.
    EXPECT_FALSE(touching("IsColidingWithCompetitors"));
    // World +z is the car's -right.
    expectVector(read("GetImpactWithEntity"), -3.0f, 0.0f, 0.0f, "entity");

    // A competitor, by contact kind: the strength 1.5 weighted, a direction along world y (up).
    RaceCarContactRecord* rival = lists.raceCarTable.AddPair(4, 5);
    ASSERT_NE(rival, nullptr);
    // The length of 2 is divided out again, which leaves straight up at 1.5, and up is the same
    // axis for the world and for this car.
    rival->contact.normals = KoMathVPU::Vector4{0.0f, 2.0f, 0.0f, 1.5f};
    // The expected strengths are 1.5 times the weight of the kind: kind 0 weighs 4 and gives 6,
    // kind 4 weighs 3 and gives 4.5.
    const std::pair<uint32_t, float> kinds[] = {{0, 6.0f}, {1, 6.0f}, {2, 1.5f}, {3, 3.0f},
                                                {4, 4.5f}, {5, 3.0f}, {6, 3.0f}, {7, 3.0f}, {8, 1.5f}};
    EXPECT_TRUE(touching("IsColidingWithCompetitors"));
    for (const auto& [kind, strength] : kinds)
    {
        rival->impactType = kind;
        expectVector(read("GetImpactWithCompetitor"), 0.0f, strength, 0.0f, std::to_string(kind).c_str());
    }
    // The rival was added later, but it does not become the latest entity contact.
    expectVector(read("GetImpactWithEntity"), -3.0f, 0.0f, 0.0f, "the entity contact is its own");

    // A car without a vehicle-world slot touches nothing, whatever the tables hold.
    vehicles->simWorld.raceCarSlots[kCar] = -1;
    // With the bits of all cars set and both tables filled, the missing body alone must keep
    // everything at false and zero.
    vehicles->collisionAnalyzer.carWorldMask = ~0ull;
    for (const char* name : {"IsColidingWithWorld", "IsColidingWithEntities", "IsColidingWithCompetitors"})
        EXPECT_FALSE(touching(name)) << name;
    expectVector(read("GetImpactWithCompetitor"), 0.0f, 0.0f, 0.0f, "no slot");
}
// The car's speed over its vehicle's top speed, 0 without a car or a top speed.
TEST_F(CompetitorBindings, TheTopSpeedRatio)
{
    // Goes through three stages: no car, a car whose vehicle is in no list, and a car with a list
    // entry whose top speed is then varied.
    const int32_t slot = manager.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    Competitor& c = manager.records[slot];
    RaceCarRecord& car = UsableCar(2);
    car.velocity = KoMathVPU::Vector4{0.0f, 0.0f, 60.0f * 0.44704f, 0.0f};
    EXPECT_EQ(c.GetTopSpeedRatio(), 0.0f) << "no car";
    c.car = 2;
    // The car is there but its vehicle is not found, and the ratio is 0 instead of a division by a
    // missing value.
    EXPECT_EQ(c.GetTopSpeedRatio(), 0.0f) << "no vehicle entry";

    constexpr size_t kLowBytes = 4096;
    // The resource entry keeps the list's address in a 32-bit word, so the block must lie low
    // enough for an address to fit. An ordinary allocation could be cut short by the cast below.
    auto* low = static_cast<uint8_t*>(platform::AllocateLow(kLowBytes));
    ASSERT_NE(low, nullptr);
    std::memset(low, 0, kLowBytes);
    // One block holds all three objects: the resource entry at its start, the list at byte 128 and
    // the single vehicle at byte 256. The memory is zeroed first, so fields not set here read as
    // 0.
    auto* entry = new (low) ResourceEntry();
    auto* list = reinterpret_cast<VehicleList*>(low + 128);
    auto* vehicle = reinterpret_cast<VehicleListEntry*>(low + 256);
    vehicle->id = 2101;
    list->vehicleCount = 1;
    list->vehicles.Set(vehicle);
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(list));
    DovResource::THandle handle;
    handle.entry.Set(entry);
    ASSERT_TRUE(raceCars->vehicleList.AddList(handle));
    car.firstKey = 0;
    // At 60 mph a top speed of 80 gives 0.75 and one of 40 gives 1.5, so the ratio is not held at
    // 1. A top speed of 0 or below gives 0.
    const struct
    {
        float top;
        float ratio;
    } rows[] = {{80.0f, 0.75f}, {40.0f, 1.5f}, {0.0f, 0.0f}, {-10.0f, 0.0f}};
    for (const auto& r : rows)
    {
        vehicle->gameTopSpeed = r.top;
        EXPECT_NEAR(c.GetTopSpeedRatio(), r.ratio, 1e-5f) << r.top;
        // Preset to -1, a ratio that cannot come out, so the two zero rows show that the getter
        // wrote its value.
        float bound = -1.0f;
        ASSERT_TRUE(Read(&c, "Competitor", "GetPlayerTopSpeedRatio", bound));
        EXPECT_NEAR(bound, r.ratio, 1e-5f) << "the binding reads the same ratio";
    }
    // The list lets go of its handle first, while the block the handle points into is still there.
    raceCars->vehicleList.Release();
    platform::Release(low, kLowBytes);
}
} // namespace competitors_test
