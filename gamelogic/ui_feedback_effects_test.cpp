/*
 * Runs the feedback effects of a real game logic module and checks what each call posts, answers
 * or changes. The base fixture puts recording inboxes into the module directory before each test,
 * so a posted command stays in its inbox and can be read back by index, id and fields. Most tests
 * call the effects directly. Two push a feedback message and step the block's presentation
 * instead, to show that the calls arrive from there too. The second fixture adds memory for the
 * layout manager, which the display elements need. The directory outlives a test, so whatever a
 * test lends to it goes back before the test's own objects die.
 */
#include "gamelogic/ui_feedback_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_commands.h"
#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/roads/road_world.h"
#include "racecar/race_car_commands.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_managers_test_support.h"
#include "world/world_commands.h"

namespace
{
// The module's feedback effects, with recording inboxes for the race cars and the camera.
class FeedbackEffectsTest : public mode_test::GameLogicWorld
{
protected:
    // The base comes first: it builds the module whose UI managers are read below. The race car
    // and camera slots are saved before they are overwritten, because TearDown has to give the
    // directory back its former inboxes.
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        ModuleDirectory& d = GetModuleDirectory();
        m_savedCars = d.GetInboxSlot(InboxSlot::RaceCar);
        m_savedCamera = d.GetInboxSlot(InboxSlot::CameraEntity);
        d.SetInboxSlot(InboxSlot::RaceCar, cars.get());
        d.SetInboxSlot(InboxSlot::CameraEntity, camera.get());
        d.SetInboxSlot(InboxSlot::World, world.get());
        // The block holds its effects through the interface, but the tests also need
        // HighlightCount and HighlightAt, which only the concrete class has. The cast gives null
        // if the block was built with some other implementation, and the assert then ends the
        // setup.
        effects = dynamic_cast<GameLogicFeedbackEffects*>(module->uiManagers->feedbackEffects);
        ASSERT_NE(effects, nullptr) << "the block is built with the module's effects";
    }
    // Runs while the inboxes are still alive, since members are destroyed only after TearDown. The
    // directory holds plain pointers to them, so the old values must return before the fixture
    // goes.
    void TearDown() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        d.SetInboxSlot(InboxSlot::RaceCar, m_savedCars);
        d.SetInboxSlot(InboxSlot::CameraEntity, m_savedCamera);
        GameLogicWorld::TearDown();
    }
    // Copies each entry's bytes into a Command without looking at its id or size. Use it only on
    // an inbox where every entry is of that type: a shorter entry would be read past its end, and
    // one of another type would give meaningless fields.
    template <class Command> static std::vector<Command> Posted(const ModuleCommandBuffer& inbox)
    {
        std::vector<Command> out;
        for (int32_t i = 0; i < inbox.GetCount(); ++i)
        {
            const RecordEntry& e = inbox.GetEntry(i);
            Command c;
            std::memcpy(&c, e.data, sizeof c);
            out.push_back(c);
        }
        return out;
    }
    // Reads the first word of an entry, which is the command's id in every command posted here. It
    // suits inboxes with mixed command types; i must be below the inbox's count, so the tests
    // assert the count first.
    static uint32_t IdAt(const ModuleCommandBuffer& inbox, int32_t i)
    {
        return *static_cast<const uint32_t*>(inbox.GetEntry(i).data);
    }
    // Takes the whole list in its order, so that one comparison checks the contents, the count and
    // the order together.
    std::vector<uint64_t> Highlights() const
    {
        std::vector<uint64_t> out;
        for (uint32_t i = 0; i < effects->HighlightCount(); ++i)
            out.push_back(effects->HighlightAt(i));
        return out;
    }

    std::unique_ptr<ModuleCommandBufferStorage<64, 8192>> cars = std::make_unique<ModuleCommandBufferStorage<64, 8192>>();
    std::unique_ptr<CameraEntityInbox> camera = std::make_unique<CameraEntityInbox>();
    GameLogicFeedbackEffects* effects = nullptr;

private:
    // What the two slots held before SetUp. They are borrowed pointers, put back and never freed
    // here.
    void* m_savedCars = nullptr;
    void* m_savedCamera = nullptr;
};

TEST_F(FeedbackEffectsTest, TheHighlightListHoldsThreeIdsOnePerLowWord)
{
    struct Step
    {
        bool add;
        uint64_t id;
        std::vector<uint64_t> after;
    };
    // The rows form one sequence: each expected list is the state the next row starts from, so a
    // row can't be moved or dropped alone. In the second row the id with high word 9 shares low
    // word 7 with the held one, and the held id keeps its high word 5. Removing low word 2 closes
    // the gap, so 0x0000000100000003 moves from index 2 to index 1 and a third place is free again
    // for 4.
    const Step steps[] = {
        {true, 0x0000000500000007ull, {0x0000000500000007ull}},
        {true, 0x0000000900000007ull, {0x0000000500000007ull}}, // the same low word
        {true, 0x0000000000000002ull, {0x0000000500000007ull, 2}},
        {true, 0x0000000100000003ull, {0x0000000500000007ull, 2, 0x0000000100000003ull}},
        {true, 0x0000000000000004ull, {0x0000000500000007ull, 2, 0x0000000100000003ull}}, // full
        {false, 0x0000000800000002ull, {0x0000000500000007ull, 0x0000000100000003ull}}, // by low word
        {false, 0x0000000000000011ull, {0x0000000500000007ull, 0x0000000100000003ull}}, // not held
        {true, 0x0000000000000004ull, {0x0000000500000007ull, 0x0000000100000003ull, 4}},
        {false, 0x0000000000000007ull, {0x0000000100000003ull, 4}},
        {false, 0x0000000500000000ull, {0x0000000100000003ull, 4}}, // low word 0 is held by none
    };
    for (const Step& s : steps)
    {
        if (s.add)
            effects->AddHighlight(s.id);
        else
            effects->RemoveHighlight(s.id);
        EXPECT_EQ(Highlights(), s.after) << (s.add ? "add " : "remove ") << s.id;
    }
    // The steps end with two ids, so index 2 is the first one past the count. It answers 0
    // whatever the array held there while the list was full.
    EXPECT_EQ(effects->HighlightAt(2), 0u) << "past the count";
}

TEST_F(FeedbackEffectsTest, WorldSwitchesPostTheWorldsSwitchCommands)
{
    effects->PostWorldSwitch(12, 0x1234, 0xCAFEF00D);
    effects->PostWorldSwitch(13, 77, 0x00C0FFEE);
    effects->PostWorldSwitch(2, 5, 6); // not a switch
    // Three calls and two entries: command 2 left nothing behind. The count is asserted before the
    // entries are copied, as the checks below index them.
    ASSERT_EQ(world->GetCount(), 2);
    const std::vector<WorldComponentsCommand> posted = Posted<WorldComponentsCommand>(*world);
    EXPECT_EQ(posted[0].head.id, 12u);
    EXPECT_EQ(posted[0].key, 0x1234u);
    EXPECT_EQ(posted[0].typeWord, 0xCAFEF00Du);
    EXPECT_EQ(posted[1].head.id, 13u);
    EXPECT_EQ(posted[1].key, 77u);
    EXPECT_EQ(posted[1].typeWord, 0x00C0FFEEu);
}

TEST_F(FeedbackEffectsTest, TheRaceCarsInvulnerabilityGoesOnlyToACarIndex)
{
    // Indices 3 and 6 post, while -1 and 8 are dropped, 8 being the first index past the race
    // cars. The two accepted commands have different layouts, so each is copied out by its own
    // type below instead of through Posted.
    effects->SetRaceCarInvulnerable(3, 1);
    effects->ExtendInvulnerability(6, 2.0f);
    effects->SetRaceCarInvulnerable(-1, 1);
    effects->SetRaceCarInvulnerable(8, 0);
    effects->ExtendInvulnerability(-1, 2.0f);
    ASSERT_EQ(cars->GetCount(), 2);
    EXPECT_EQ(IdAt(*cars, 0), 27u);
    RaceCarCommands::SetRaceCarInvulnerableCommand on{};
    std::memcpy(&on, cars->GetEntry(0).data, sizeof on);
    EXPECT_EQ(on.value, 1);
    EXPECT_EQ(on.car, 3);
    EXPECT_EQ(IdAt(*cars, 1), 28u);
    RaceCarCommands::ExtendInvulnerabilityCommand hold{};
    std::memcpy(&hold, cars->GetEntry(1).data, sizeof hold);
    EXPECT_EQ(hold.seconds, 2.0f);
    EXPECT_EQ(hold.car, 6);
}

TEST_F(FeedbackEffectsTest, TakesSwitchByRequestAndTheirNamesAreCut)
{
    // Sixty characters are more than an entry keeps: 47 come back, followed by the terminator that
    // ends the string read below. The empty third name still takes an entry with its own flag, so
    // entry i always answers to names[i].
    const std::string longName(60, 'q');
    const char* names[3] = {"CHASE_LEFT", longName.c_str(), ""};
    const uint8_t flags[3] = {1, 0, 1};
    effects->PostTakeNames(names, flags, 3);
    const uint32_t first = effects->SwitchToTakCamera(41, 2, 1);
    const uint32_t second = effects->SwitchToTakCamera(42, 2, 0);
    EXPECT_EQ(second, first + 1) << "each switch is a new request";
    effects->PostCameraReset();
    ASSERT_EQ(camera->GetCount(), 4);
    EXPECT_EQ(IdAt(*camera, 0), 16u);
    const auto* list = static_cast<const CameraTakeListCommand*>(camera->GetEntry(0).data);
    EXPECT_EQ(list->count, 3);
    EXPECT_EQ(list->player, 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(list->entries[0].data), "CHASE_LEFT");
    EXPECT_EQ(list->entries[0].flag, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list->entries[1].data)), std::string(47, 'q'));
    EXPECT_EQ(list->entries[1].flag, 0);
    EXPECT_EQ(list->entries[2].data[0], 0);
    EXPECT_EQ(list->entries[2].flag, 1);
    EXPECT_EQ(IdAt(*camera, 1), 4u);
    EXPECT_EQ(IdAt(*camera, 2), 4u);
    EXPECT_EQ(IdAt(*camera, 3), 6u) << "the reset returns the camera";
    // Only the last request stops the take.
    effects->StopUsingTakCamera(0, first);
    // The first request is one behind the latest, so its stop posts nothing. A late end of an
    // earlier switch therefore can't take the camera away from the one that replaced it; only the
    // second number adds the fifth entry.
    EXPECT_EQ(camera->GetCount(), 4);
    effects->StopUsingTakCamera(0, second);
    EXPECT_EQ(camera->GetCount(), 5);
}

TEST_F(FeedbackEffectsTest, TheCompetitorsAnswerForTheirSlots)
{
    Competitor& local = AddCompetitor(2, kCompetitorLocalPlayer, false, -1, 4);
    local.grid = 5;
    AddCompetitor(6, kCompetitorAI, true, -1, 1).grid = 0;
    AddCompetitor(3, kCompetitorRemotePlayer, false, -1, 2).grid = 1;
    EXPECT_EQ(effects->LocalCompetitorSlot(), 2);
    const struct
    {
        int32_t slot;
        int32_t grid;
        bool ready;
    // Only the players' own slots hold a skip back: an AI driver never asks for one.
    } rows[] = {{2, 5, false}, {3, 1, false}, {6, 0, true}, {0, -1, true}, {-1, -1, true}, {8, -1, true}};
    // Slot 6 starts from grid 0, so 0 is a real place and -1 has to mean none. Vacant slot 0 and
    // the out-of-range -1 and 8 all count as ready, which keeps a slot without a player from
    // blocking a skip for the others.
    for (const auto& r : rows)
    {
        EXPECT_EQ(effects->GetStartingGridIndex(r.slot), r.grid) << r.slot;
        EXPECT_EQ(effects->CountsAsReadyToSkip(r.slot), r.ready) << r.slot;
    }
    UIFeedbackLocalCar car;
    ASSERT_TRUE(effects->GetLocalCar(car));
    EXPECT_EQ(car.competitor, 2);
    EXPECT_EQ(car.carIndex, 4);
    EXPECT_EQ(car.active, 1);
    EXPECT_EQ(car.hasAIDriver, 0);
    EXPECT_EQ(car.eliminated, 0);
    // The car's place comes from the race cars' record.
    SetCar(4, 30.0f, {12.0f, 1.0f, -40.0f, 1.0f});
    // Row 2 of the car's world matrix is what comes back as the direction: its z of -1 is expected
    // in direction.z below. The position comes from the same car record, found by the competitor's
    // car index 4.
    raceCars->cars[4].worldMatrix.rows[2] = {0.0f, 0.0f, -1.0f, 0.0f};
    ASSERT_TRUE(effects->GetLocalCar(car));
    EXPECT_EQ(car.position.x, 12.0f);
    EXPECT_EQ(car.position.z, -40.0f);
    EXPECT_EQ(car.direction.z, -1.0f);
    // Having an AI driver is read from the competitor's aiDriver and not from its kind: the
    // competitor stays the local player, yet hasAIDriver goes from 0 to 1.
    local.aiDriver = 3;
    ASSERT_TRUE(effects->GetLocalCar(car));
    EXPECT_EQ(car.hasAIDriver, 1);
    // With no local competitor the call fails. The struct still holds car 4 from the calls before,
    // so the -1 below shows that a failing call also resets what it was given.
    module->competitors.localIndex = -1;
    EXPECT_FALSE(effects->GetLocalCar(car));
    EXPECT_EQ(car.carIndex, -1);
}

TEST_F(FeedbackEffectsTest, ADriveRequestGoesToTheCompetitorsAIDriver)
{
    ModuleDirectory& d = GetModuleDirectory();
    // The fixture does not swap the AI input slot, so this test lends its own inbox. That inbox is
    // a local and dies with the test body, which is why the last statement puts the saved pointer
    // back.
    void* saved = d.GetInboxSlot(InboxSlot::AIInput);
    auto ai = std::make_unique<ModuleCommandBufferStorage<64, 8192>>();
    d.SetInboxSlot(InboxSlot::AIInput, ai.get());
    Competitor& c = AddCompetitor(1, kCompetitorLocalPlayer, false, -1, 1);
    effects->PushDriveRequest(1, 3, 22.352f, 2);
    EXPECT_EQ(ai->GetCount(), 0) << "no AI driver";
    c.aiDriver = 5;
    effects->PushDriveRequest(1, 3, 22.352f, 1);
    effects->PushDriveRequest(4, 3, 1.0f, 1); // no competitor there
    ASSERT_EQ(ai->GetCount(), 1);
    const auto* command = static_cast<const AIDriveRequestCommand*>(ai->GetEntry(0).data);
    EXPECT_EQ(command->header.id, 4u);
    // The request is addressed by the competitor's AI driver, 5, and not by its slot, 1. That is
    // also why the first call, made before aiDriver was set, had nowhere to go and posted nothing.
    EXPECT_EQ(command->controller, 5u);
    EXPECT_EQ(command->behaviourType, 3u);
    EXPECT_EQ(command->request.first, 22.352f);
    EXPECT_EQ(command->request.words[2], 1u) << "the nitrous mode";
    EXPECT_EQ(command->request.index, -1) << "the rest at its defaults";
    d.SetInboxSlot(InboxSlot::AIInput, saved);
}

// The block's presentation reaches the module's effects: a head message's highlight joins the
// module's list, and leaves it with the message.
TEST_F(FeedbackEffectsTest, AHeadMessagesHighlightJoinsTheModulesListWhileItIsShown)
{
    FeedbackTestMessages feedback(*module);
    feedback.Define(4100, u"shown");
    UIManagers& block = feedback.Block();
    auto* definition = static_cast<uint8_t*>(block.feedbackGroups.FindMessageDefinition(4100, nullptr).GetData());
    ASSERT_NE(definition, nullptr);
    const uint64_t highlight = 0x0000000A00000063ull;
    // The highlight id is written straight into the definition's bytes at offset 120, before the
    // message is pushed, so that it is in place when the first Update shows the message.
    std::memcpy(definition + 120, &highlight, sizeof highlight);
    int32_t handle = 0;
    feedback.Queue("Hud").PushMessage(handle, 4100, "Test", nullptr, 0, nullptr);
    ASSERT_TRUE(block.messages.ContainsMessage(handle));
    UIMessageFrame frame;
    frame.gameClock = system->GetGameClock();
    frame.simulationClock = system->GetSimClock();
    // The same frame goes into all three updates, so the message ends because RemoveHead takes it
    // off the queue and not because its time runs out. The list is read after the Update that
    // follows the removal, as the presentation does its work there.
    block.messages.Update(frame);
    EXPECT_EQ(Highlights(), (std::vector<uint64_t>{highlight}));
    block.messages.Update(frame);
    EXPECT_EQ(Highlights(), (std::vector<uint64_t>{highlight})) << "added once";
    feedback.Queue("Hud").RemoveHead();
    block.messages.Update(frame);
    EXPECT_TRUE(Highlights().empty()) << "the idle queue takes its highlight back";
}

TEST_F(FeedbackEffectsTest, AnOverlayIsTheCameraSequenceOfTheDefinitionAndSharesTheTakesRequests)
{
    const uint32_t overlay = effects->RequestCameraOverlay(DovResource::THandle());
    const uint32_t take = effects->SwitchToTakCamera(9, 0, 0);
    EXPECT_EQ(take, overlay + 1);
    // Overlays and takes draw their numbers from one counter: if the overlay got n, the take got n
    // + 1, so ending n posts nothing. The next overlay gets n + 2, is the latest and can be ended.
    // That leaves the ids 9, 4, 9, 10 in the inbox, with no 10 after the first 9.
    effects->EndCameraOverlay(overlay); // no longer the latest request: nothing
    const uint32_t second = effects->RequestCameraOverlay(DovResource::THandle());
    effects->EndCameraOverlay(second);
    ASSERT_EQ(camera->GetCount(), 4);
    EXPECT_EQ(IdAt(*camera, 0), 9u);
    EXPECT_EQ(IdAt(*camera, 1), 4u);
    EXPECT_EQ(IdAt(*camera, 2), 9u);
    EXPECT_EQ(IdAt(*camera, 3), 10u);
}

TEST_F(FeedbackEffectsTest, ScriptedControlAndTheHandBackSwitchTheCompetitorsController)
{
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetInboxSlot(InboxSlot::AIInput);
    auto ai = std::make_unique<ModuleCommandBufferStorage<64, 8192>>();
    d.SetInboxSlot(InboxSlot::AIInput, ai.get());
    Competitor& local = AddCompetitor(0, kCompetitorLocalPlayer, false, -1, 0);
    Competitor& other = AddCompetitor(4, kCompetitorAI, true, -1, 4);
    // Set to human by hand, so that the switch to AI below is a visible change for this AI
    // competitor too.
    other.controller = kControllerHuman;
    UIFeedbackLocalCar car;
    ASSERT_TRUE(effects->GetLocalCar(car));
    EXPECT_EQ(car.scripted, 0);
    effects->SetScriptedControl(0);
    EXPECT_EQ(local.controller, kControllerAI);
    EXPECT_EQ(ai->GetCount(), 1) << "the local player's car gets an AI driver";
    ASSERT_TRUE(effects->GetLocalCar(car));
    EXPECT_EQ(car.scripted, 1);
    effects->SetScriptedControl(0);
    EXPECT_EQ(ai->GetCount(), 1) << "once";
    effects->SetScriptedControl(4);
    EXPECT_EQ(other.controller, kControllerAI);
    // One competitor is handed back with 1 and the other with 0, and both return to the human
    // controller: the value does not decide whether control goes back. The local player's borrowed
    // AI driver is released as well, so aiDriver is -1 again.
    effects->SetHandBackValue(0, 1.0f);
    effects->SetHandBackValue(4, 0.0f);
    EXPECT_EQ(local.controller, kControllerHuman);
    EXPECT_EQ(other.controller, kControllerHuman);
    EXPECT_EQ(local.aiDriver, -1);
    ASSERT_TRUE(effects->GetLocalCar(car));
    EXPECT_EQ(car.scripted, 0);
    // Slot 5 is vacant. Nothing is expected afterwards; the two calls only have to return.
    effects->SetScriptedControl(5); // no competitor there
    effects->SetHandBackValue(5, 1.0f);
    d.SetInboxSlot(InboxSlot::AIInput, saved);
}

TEST_F(FeedbackEffectsTest, TheRoutePointAndTheRoadResetGoThroughTheCompetitor)
{
    RoadWorld::Links& links = RoadWorld::GetLinks();
    // The links are shared by the whole program, so a full copy is kept and written back as soon
    // as the route point checks are done.
    const RoadWorld::Links saved = links;
    // Static because the lambda below captures nothing: it can write to a static local, but not to
    // an ordinary one.
    static int32_t asked = -1;
    links.driverRoutePoint = [](int32_t record, KoMathVPU::Vector4& out)
    {
        asked = record;
        out = {0.0f, 0.0f, 1.0f, 0.0f};
        return true;
    };
    Competitor& c = AddCompetitor(3, kCompetitorAI, false, -1, 3);
    KoMathVPU::Vector4 point{};
    EXPECT_FALSE(effects->GetDriverRoutePoint(3, point)) << "no AI record";
    c.aiRecordId = 12;
    ASSERT_TRUE(effects->GetDriverRoutePoint(3, point));
    // The road world is asked with the competitor's AI record, 12, and not with its slot, 3.
    // Without a record the call above failed before reaching the road world.
    EXPECT_EQ(asked, 12);
    EXPECT_EQ(point.z, 1.0f);
    EXPECT_FALSE(effects->GetDriverRoutePoint(6, point)) << "no competitor";
    links = saved;

    // Emptied so that only the resets made from here on are counted.
    ManagerCallLog::Clear();
    effects->ResetAlongRoad(3, {1, 2, 3, 1}, {0, 0, 1, 0}, 50.0f, 10.0f, 0, 70);
    effects->ResetAlongRoad(6, {1, 2, 3, 1}, {0, 0, 1, 0}, 50.0f, 10.0f, 0, 70);
    std::vector<uint64_t> resets;
    for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
    {
        const ManagerCallLog::Entry& e = ManagerCallLog::GetEntry(i);
        if (std::string(e.manager) == "RoadResets" && std::string(e.operation) == "ResetAlongRoad")
            resets.push_back(e.argument);
    }
    // The logged argument holds the slot in its high word and the second flags word, 70, in its
    // low word. The cast comes before the shift, since shifting a 32-bit 3 by 32 would be
    // undefined. The call for vacant slot 6 adds no entry.
    EXPECT_EQ(resets, (std::vector<uint64_t>{uint64_t(3) << 32 | 70u}));
    ASSERT_NE(module->roadResets.GetRequest(3), nullptr);
    EXPECT_EQ(module->roadResets.GetRequest(3)->trafficOption, 0) << "the first flags word";
    EXPECT_EQ(module->roadResets.GetRequest(3)->speed, 50.0f);
    // A second reset for the same competitor takes the place of the first: request 3 now carries
    // the new first flags word, 1.
    effects->ResetAlongRoad(3, {1, 2, 3, 1}, {0, 0, 1, 0}, 50.0f, 10.0f, 1, 70);
    EXPECT_EQ(module->roadResets.GetRequest(3)->trafficOption, 1);
    EXPECT_FALSE(effects->IsVehicleInSet(3)) << "no vehicle world";
}

TEST_F(FeedbackEffectsTest, NitrousAnswersForTheCompetitorsBoost)
{
    // The records are indexed by competitor slot. Slot 3 exists but holds no boost, while -1 and 8
    // lie outside the slots and answer false without a record being read.
    module->nitrous.records[2].boostHeld = 1;
    EXPECT_TRUE(effects->IsBoosting(2));
    EXPECT_FALSE(effects->IsBoosting(3));
    EXPECT_FALSE(effects->IsBoosting(-1));
    EXPECT_FALSE(effects->IsBoosting(8));
}

// What game logic cannot give yet answers none, and posts nothing: no element (the message runs
// its time without one), no path display for a handle that names no cutscene, no known take, no
// skip area.
TEST_F(FeedbackEffectsTest, WhatTheGameCannotGiveYetAnswersNoneAndPostsNothing)
{
    AddCompetitor(0, kCompetitorLocalPlayer, false, -1, 0);
    const uint32_t slots[8] = {};
    EXPECT_EQ(effects->StartPathDisplay(0, {0, 0, 0, 1}, {0, 0, 1, 0}, slots, 1, 2.0f), 0u);
    EXPECT_EQ(effects->CurrentPathDisplay(), 0u);
    EXPECT_EQ(module->cutscenes.Requested(), nullptr);
    EXPECT_EQ(effects->GetPathDuration(7), 0.0f);
    EXPECT_EQ(effects->GetCompetitorsLeastSpeed(), 0.0f);
    EXPECT_FALSE(effects->IsInSkipArea({0, 0, 0, 1}, {0, 0, 0, 100}));
    effects->ResetPursuitProximity({0, 0, 0, 1});
    effects->PostResetCommand({0, 0, 0, 1}, 50.0f, 0.016f, 1);
    EXPECT_EQ(camera->GetCount(), 0);
    EXPECT_EQ(cars->GetCount(), 0);
    EXPECT_EQ(world->GetCount(), 0);
}

TEST_F(FeedbackEffectsTest, ACameraShotIsTheBoundCameraOfItsDataWithTheTwoTakeNames)
{
    UIRecordBuilder data;
    // A record put in front, so that the next one does not lie at the start of the data. The shot
    // travels as the handle's 64 bits with the offset in the high word, and only an offset other
    // than 0 can show that both halves arrive; the assert below makes sure of it.
    data.Record(64);
    const DovResource::THandle shot = data.HandleOf(data.Record(64));
    uint64_t bits = 0;
    std::memcpy(&bits, &shot, sizeof bits);
    ASSERT_NE(bits >> 32, 0u) << "an offset in the high word";
    effects->PostCameraShot(bits, 1, 0, "ShotTakeA", "ShotTakeB");
    // A null take name is accepted and becomes an empty path. The two flags are swapped against
    // the first call, so a mix-up of their order would show.
    effects->PostCameraShot(bits, 0, 1, nullptr, "");
    ASSERT_EQ(camera->GetCount(), 2);
    const std::vector<CameraBoundCommand> posted = Posted<CameraBoundCommand>(*camera);
    EXPECT_EQ(posted[0].header.id, uint32_t(kCameraUseBound));
    // The entry has to be exactly one command long, which is what makes the copies taken by Posted
    // complete.
    EXPECT_EQ(camera->GetEntry(0).size, sizeof(CameraBoundCommand));
    EXPECT_EQ(posted[0].player, 0u);
    EXPECT_EQ(posted[0].cameraData.GetData(), shot.GetData());
    EXPECT_EQ(posted[0].cameraData.offset, shot.offset);
    EXPECT_EQ(std::string(posted[0].positionPath.GetText()), "ShotTakeA");
    EXPECT_EQ(std::string(posted[0].targetPath.GetText()), "ShotTakeB");
    EXPECT_EQ(posted[0].first, 1);
    EXPECT_EQ(posted[0].second, 0);
    EXPECT_EQ(std::string(posted[1].positionPath.GetText()), "");
    EXPECT_EQ(posted[1].first, 0);
    EXPECT_EQ(posted[1].second, 1);
    effects->PostCameraReset();
    ASSERT_EQ(camera->GetCount(), 3);
    EXPECT_EQ(IdAt(*camera, 2), uint32_t(kCameraReturn));
}

TEST_F(FeedbackEffectsTest, ATakesLengthIsTheCameraListsDuration)
{
    EXPECT_EQ(effects->GetTakeLength(0x11), 0.0f) << "no camera module";
    // A camera list with one take: its handle array at byte 8, the count at 12; the take's header
    // (id at 8, seconds at 44) behind its byte 16.
    UIRecordBuilder data;
    uint8_t* list = data.Record(64);
    uint8_t* handles = data.Record(16);
    uint8_t* take = data.Record(32);
    uint8_t* header = data.Record(64);
    UIRecordBuilder::Ptr(list, 8, handles);
    UIRecordBuilder::U32(list, 12, 1);
    data.Handle(handles, 0, take);
    UIRecordBuilder::Ptr(take, 16, header);
    UIRecordBuilder::U32(header, 8, 0x11);
    UIRecordBuilder::F32(header, 44, 3.75f);
    auto cameraModule = std::make_unique<CameraEntityModule>();
    cameraModule->cameraList = data.HandleOf(list);
    // The state points at the camera module and the directory at the state, and both are locals,
    // so the slot is restored at the end before either is destroyed.
    CameraEntityModuleState state(cameraModule.get());
    ModuleDirectory& d = GetModuleDirectory();
    void* const saved = d.GetHandleSlot(HandleSlot::CameraEntity);
    d.SetHandleSlot(HandleSlot::CameraEntity, &state);
    // The search goes from the list to its one handle, from there to the take and through byte 16
    // to the header, where id 0x11 matches and the 3.75 seconds are read. Id 0x12 runs through the
    // list without a match and gives 0.
    EXPECT_EQ(effects->GetTakeLength(0x11), 3.75f);
    EXPECT_EQ(effects->GetTakeLength(0x12), 0.0f) << "an unknown take";
    d.SetHandleSlot(HandleSlot::CameraEntity, saved);
}

// Display elements are layouts of the block's layout manager, made from the message's layout in
// the first free slot, in the placement's draw group.
class FeedbackElementTest : public FeedbackEffectsTest
{
protected:
    void SetUp() override
    {
        FeedbackEffectsTest::SetUp();
        UILayoutManager& layouts = Layouts();
        // Remembered because only an arena lent by this fixture may be shut down by it; one that
        // the manager already had is left alone.
        m_ownArena = !layouts.HasArena();
        if (m_ownArena)
        {
            ASSERT_TRUE(layouts.SetArena(data.Record(256 * 1024), 256 * 1024));
        }
    }
    // The layouts are reached through the module and their arena lies in data, so the manager is
    // shut down first, while both still exist, and the base is torn down after it.
    void TearDown() override
    {
        if (m_ownArena)
            Layouts().Shutdown();
        FeedbackEffectsTest::TearDown();
    }
    UILayoutManager& Layouts() { return module->uiManagers->layouts; }
    // A layout definition record named as given.
    uint8_t* Definition(const char* name)
    {
        uint8_t* d = data.Record(128);
        data.Text(d, 32, name);
        data.Text(d, 40, "");
        return d;
    }
    // Owns the arena and the definition records. Layouts keep pointing into them, so nothing here
    // may be released while a layout lives.
    UIRecordBuilder data;

private:
    bool m_ownArena = false;
};

TEST_F(FeedbackElementTest, AnElementIsALayoutOfTheMessagesLayoutInItsGroup)
{
    UILayoutManager& layouts = Layouts();
    EXPECT_EQ(effects->CreateElement(DovResource::THandle(), 36), UIFeedbackEffects::kNoElement)
        << "no default message layout";
    // A slot taken by another layout is passed over.
    LayoutInstanceParams other;
    // Created first, this layout takes slot 0, so the two elements below have to land in slots 1
    // and 2.
    other.definitionId = 9000;
    ASSERT_EQ(layouts.CreateLayout(other), 0u);

    const uint8_t* first = Definition("Notice");
    const uint8_t* second = Definition("Banner");
    const int32_t a = effects->CreateElement(data.HandleOf(first), 38);
    const int32_t b = effects->CreateElement(data.HandleOf(second), 0);
    ASSERT_EQ(a, 1);
    ASSERT_EQ(b, 2);
    const LayoutInstance* la = layouts.GetLayoutAt(1);
    ASSERT_NE(la, nullptr);
    ASSERT_NE(la->definition, nullptr);
    EXPECT_EQ(la->definition->GetData(), first);
    EXPECT_EQ(la->orderIndex, 38u);
    EXPECT_EQ(la->definitionId, UILayouts::kDirectDefinitionId);
    EXPECT_EQ(std::string(la->prefix.GetText()), "Notice");
    EXPECT_EQ(layouts.GetLayoutAt(2)->definition->GetData(), second);
    EXPECT_EQ(layouts.GetLayoutAt(2)->orderIndex, 0u);

    // Shown and active are the layout's own flags.
    effects->SetElementShown(a, 1);
    effects->SetElementActive(a, 1);
    EXPECT_EQ(la->shown, 1);
    EXPECT_EQ(la->active, 1);
    // State 2 clears the active flag where 1 set it, and leaves the shown flag as it was: the two
    // are switched independently.
    effects->SetElementActive(a, 2);
    EXPECT_EQ(la->active, 0);
    EXPECT_EQ(la->shown, 1);
    effects->SetElementShown(a, 0);
    EXPECT_EQ(la->shown, 0);
    EXPECT_EQ(layouts.GetLayoutAt(2)->shown, 0) << "the other element is untouched";

    // The timing once the layout is built: the latest ends of its intro and outro lists.
    float intro = 9.0f, outro = 9.0f;
    // Before the layout is built there is no timing. The call answers false and overwrites the 9
    // given in with 0, so a caller that ignores the result doesn't go on with an old value.
    EXPECT_FALSE(effects->GetElementTiming(a, intro, outro));
    EXPECT_EQ(intro, 0.0f);
    LayoutInstance* built = layouts.GetLayoutAt(1);
    // The ends are kept in microseconds and answered in seconds: 250000 becomes 0.25 and 1500000
    // becomes 1.5. The state is set by hand too, since the timing is given only for a built
    // layout.
    built->latestEnds[0] = 250000;
    built->latestEnds[1] = 1500000;
    built->state = UILayouts::kLayoutBuilt;
    ASSERT_TRUE(effects->GetElementTiming(a, intro, outro));
    EXPECT_FLOAT_EQ(intro, 0.25f);
    EXPECT_FLOAT_EQ(outro, 1.5f);

    // Destroyed, the slot is free again; the other layouts stay.
    effects->DestroyElement(a);
    EXPECT_EQ(layouts.GetLayoutAt(1), nullptr);
    EXPECT_NE(layouts.GetLayoutAt(0), nullptr);
    EXPECT_NE(layouts.GetLayoutAt(2), nullptr);
    EXPECT_FALSE(effects->GetElementTiming(a, intro, outro));
    effects->DestroyElement(0);
    EXPECT_NE(layouts.GetLayoutAt(0), nullptr) << "not an element of the messages";
    // One below the first slot, the first past the last (70 slots, 0 to 69) and the largest
    // int32_t. Each has to be refused before it is used as an index.
    for (int32_t bad : {-1, 70, 0x7fffffff})
    {
        effects->DestroyElement(bad);
        effects->SetElementShown(bad, 1);
        EXPECT_FALSE(effects->GetElementTiming(bad, intro, outro)) << bad;
    }
    EXPECT_EQ(effects->CreateElement(data.HandleOf(first), 36), 1) << "the freed slot is taken again";
}

TEST_F(FeedbackElementTest, AHeadMessageShowsItsElementUntilItEnds)
{
    FeedbackTestMessages feedback(*module);
    feedback.Define(4200, u"with element", 0, 5.0f);
    UIManagers& block = feedback.Block();
    auto* definition = static_cast<uint8_t*>(block.feedbackGroups.FindMessageDefinition(4200, nullptr).GetData());
    ASSERT_NE(definition, nullptr);
    const uint8_t* layout = Definition("Message");
    // The definition's bytes get the layout handle at 96 and the placement, 2, at 176 before the
    // push, so the first Update already finds a layout to make the element from.
    data.Handle(definition, 96, layout);
    UIRecordBuilder::U32(definition, 176, 2);
    UIRecordBuilder::U32(definition, 180, 7);
    int32_t handle = 0;
    feedback.Queue("Hud").PushMessage(handle, 4200, "Test", nullptr, 0, nullptr);
    UIMessageFrame frame;
    frame.gameClock = system->GetGameClock();
    frame.simulationClock = system->GetSimClock();
    block.messages.Update(frame);
    const UIMessageQueue& hud = feedback.Queue("Hud");
    ASSERT_NE(hud.elementHandle, UIMessageQueue::kNoHandle);
    const LayoutInstance* shown = Layouts().GetLayoutAt(uint32_t(hud.elementHandle));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->definition->GetData(), layout);
    EXPECT_EQ(shown->orderIndex, 38u) << "placement 2";
    EXPECT_EQ(shown->shown, 1);
    EXPECT_EQ(shown->active, 1);
    EXPECT_EQ(hud.displayState, 1u);
    // Kept in a local because the queue's own handle may change once the update has destroyed the
    // element, and the check afterwards needs the old slot.
    const uint32_t slot = uint32_t(hud.elementHandle);
    feedback.Queue("Hud").RemoveHead();
    block.messages.Update(frame);
    EXPECT_EQ(Layouts().GetLayoutAt(slot), nullptr) << "the idle queue destroys its element";
}
} // namespace
