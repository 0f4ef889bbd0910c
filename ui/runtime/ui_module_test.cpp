/*
 * Runs a UIModule inside a filled module directory, beside game logic, graphics, system and audio
 * modules, and checks its lifecycle, commands and queries. Requests go through the UI inbox: a
 * test posts commands, calls Update to drain them, then reads the reply statuses and the module's
 * public fields. Element descriptions, page post-processing and cameras are not commands; they are
 * written straight into the game logic's UI managers and picked up by a later Update. Tests of the
 * running module call Start first, which takes it from Constructed to Running.
 */
#include "ui/runtime/ui_module.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/input/force_feedback_record.h"
#include "app/modules/entity_table.h"
#include "app/modules/module_call_log.h"
#include "app/modules/module_directory_test_support.h"
#include "audio/audio_module.h"
#include "audio/module/voice_set_test_support.h"
#include "core/memory/linear_arena.h"
#include "gamelogic/game_logic_module.h"
#include "graphics/graphics_module.h"
#include "player/system_module.h"
#include "render/packets/render_camera.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/ui_commands.h"

namespace
{
// Members are built in declaration order, and logicState, graphicsHandle, systemHandle and
// audioHandle take the address of the module declared above them, so a handle must stay below its
// module. The snapshot comes first and so is destroyed last, after the objects the directory
// points at.
struct ModuleFixture : ::testing::Test
{
    static constexpr uint32_t kArenaBytes = 32 * 1024;
    ModuleDirectorySnapshot snapshot;
    std::unique_ptr<UIModule> ui = std::make_unique<UIModule>();
    UIInbox inbox;
    ModuleHandle handle;
    std::unique_ptr<GameLogicModuleData> logic = std::make_unique<GameLogicModuleData>();
    GameLogicModuleState logicState{logic.get()};
    std::unique_ptr<GraphicsModule> graphics = std::make_unique<GraphicsModule>();
    ModuleHandle graphicsHandle{graphics.get()};
    SystemModule system;
    ModuleHandle systemHandle{&system};
    AudioModule audioModule;
    ModuleHandle audioHandle{&audioModule};
    AudioInbox audioInbox;
    // Backs the element arena. The lifecycle test expects all kArenaBytes to be free again after
    // Shutdown.
    alignas(16) uint8_t arenaMemory[kArenaBytes];
    LinearArena arena;

    void SetUp() override
    {
        // Initialise takes the elements' and emitters' ids from this shared table, so it is
        // emptied before the module is initialised and again in TearDown.
        GetEntityTable().Reset();
        ModuleDirectory& d = GetModuleDirectory();
        handle = ModuleHandle(ui.get());
        d.SetHandleSlot(HandleSlot::UI, &handle);
        d.SetInboxSlot(InboxSlot::UI, &inbox);
        d.SetHandleSlot(HandleSlot::GameLogic, &logicState);
        d.SetHandleSlot(HandleSlot::Graphics, &graphicsHandle);
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        d.SetHandleSlot(HandleSlot::Audio, &audioHandle);
        d.SetInboxSlot(InboxSlot::Audio, &audioInbox);
        arena.Init(arenaMemory, kArenaBytes);
        // A running audio module holding the UI's voice sets: the pools count their banks as loaded.
        audioModule.state = audioModule.GetRunningValue();
        // One voice set per row of the group table. With the banks counted as loaded, Prepare can
        // succeed on its first call, which Start relies on.
        for (const UIAudio::GroupInfo& info : UIAudio::kGroupTable)
            HoldTestVoiceSet(audioModule, info.poolId, info.voices);
        // The supply goes in before Initialise and survives it: the token 3 comes back as
        // elements.arenaToken after Prepare. It has to be non-zero, since 0 is what the token
        // reads after Release.
        UIResourceSupply supply;
        supply.elementArena = &arena;
        supply.token = 3;
        ui->SetResourceSupply(supply);
        ui->Initialise();
    }
    void TearDown() override { GetEntityTable().Reset(); }
    GameUISystem& Managers() { return logic->uiSystem; }
    // Builds a command in place in the inbox and returns it so the caller can fill its fields.
    // Nothing runs until the next Update, which also empties the inbox, so the reference must not
    // be used past that call. With a null status there is no reply to read.
    template <class T> T& Post(uint32_t id, RequestStatus* status = nullptr)
    {
        void* place = inbox.AllocateCommand(sizeof(T));
        EXPECT_NE(place, nullptr);
        T* c = new (place) T{};
        c->header = ModuleCommandHeader(id, status);
        return *c;
    }
    // A failed ASSERT here leaves Start, not the calling test. The one Update counts as a skipped
    // sub-step unless the test raised the frame flag beforehand.
    void Start()
    {
        ASSERT_TRUE(ui->Prepare());
        ui->Update();
    }
};

TEST_F(ModuleFixture, PrepareReachesReadyAndTheFirstUpdateRunning)
{
    EXPECT_EQ(ui->state, UIModule::Constructed);
    EXPECT_FALSE(ui->IsRunning());
    ASSERT_NE(ui->elements.idBlock, nullptr);
    ASSERT_NE(ui->audio.idBlock, nullptr);
    // The ids come as consecutive blocks, elements before emitters: with a first element id of N,
    // the elements hold N to N + 469 and the emitters N + 470 to N + 485, the last checked through
    // emitter 15.
    EXPECT_EQ(ui->audio.idBlock->firstId, ui->elements.idBlock->firstId + 470) << "the emitters' 16 follow";
    EXPECT_EQ(ui->audio.emitters[15].entityId, ui->audio.idBlock->firstId + 15);
    ASSERT_TRUE(ui->Prepare());
    EXPECT_EQ(ui->state, UIModule::Ready);
    EXPECT_TRUE(ui->IsRunning());
    EXPECT_EQ(ui->elements.arenaToken, 3u);
    EXPECT_EQ(ui->fonts.started, 1);
    EXPECT_EQ(audioInbox.GetCount(), 7) << "the seven voice sets";
    EXPECT_FALSE(handle.IsBusy());
    ui->Update();
    EXPECT_EQ(ui->state, UIModule::Running);

    // Cleared so that a second font start would show. The 4 below is there for the end of the
    // test, where Release must bring it to 0.
    ui->fonts.started = 0;
    ui->hideCount = 4;
    EXPECT_TRUE(ui->Prepare()) << "running: true at once";
    EXPECT_EQ(ui->fonts.started, 0) << "and nothing touched";
    EXPECT_EQ(audioInbox.GetCount(), 7);

    // Shutdown gives the arena back but steps down only to Constructed; Released needs the
    // separate Release call, after which the token and the hide count are zero too.
    EXPECT_TRUE(ui->Shutdown());
    EXPECT_EQ(ui->state, UIModule::Constructed);
    EXPECT_EQ(arena.GetFreeSize(), kArenaBytes) << "the element arena went back";
    ui->Release();
    EXPECT_EQ(ui->state, UIModule::Released);
    EXPECT_EQ(ui->hideCount, 0u);
    EXPECT_EQ(ui->elements.arenaToken, 0u);
}

TEST_F(ModuleFixture, TheLifecycleIsLoggedUnderTheModulesName)
{
    // The log is reached through static calls and outlives a test, so earlier entries are cleared
    // before Start. Initialise already ran in SetUp and is therefore absent from the expected
    // list.
    ModuleCallLog::Enable(true);
    ModuleCallLog::Clear();
    Start();
    ui->PreUpdate();
    ui->Shutdown();
    ui->Release();
    std::vector<std::string> calls;
    for (uint32_t i = 0; i < ModuleCallLog::GetCount(); ++i)
        calls.push_back(std::string(ModuleCallLog::GetEntry(i).module) + "." + ModuleCallLog::GetEntry(i).operation);
    ModuleCallLog::Enable(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"UI.Prepare", "UI.Update", "UI.PreUpdate", "UI.Shutdown", "UI.Release"}));
}

TEST_F(ModuleFixture, HideCountCommandsReplyTheNewCountAndNeverWrap)
{
    Start();
    RequestStatus up, up2, down, down2, down3;
    // One Update runs the three in posting order, 0 to 1 to 2 to 1, and a reply carries the count
    // right after its own command, not the count at the end of the drain.
    Post<UIPlainCommand>(UICommand::IncrementHideCount, &up);
    Post<UIPlainCommand>(UICommand::IncrementHideCount, &up2);
    Post<UIPlainCommand>(UICommand::DecrementHideCount, &down);
    ui->Update();
    EXPECT_EQ(up.state, RequestStatus::kDone);
    EXPECT_EQ(up.result, 1);
    EXPECT_EQ(up2.result, 2);
    EXPECT_EQ(down.result, 1);
    EXPECT_EQ(ui->hideCount, 1u);
    // From 1, the first decrement gives 0 and the second has nothing to match. The count is
    // unsigned, so a plain subtraction there would wrap to 4294967295.
    Post<UIPlainCommand>(UICommand::DecrementHideCount, &down2);
    Post<UIPlainCommand>(UICommand::DecrementHideCount, &down3);
    ui->Update();
    EXPECT_EQ(down3.result, 0);
    EXPECT_EQ(ui->hideCount, 0u) << "an unmatched decrement stays at 0";
}

TEST_F(ModuleFixture, FailedRequestsReplyStatusFourWithTheSignExtendedCode)
{
    Start();
    RequestStatus badGroup, noId, sound;
    Post<UIPlaySoundCommand>(UICommand::PlaySound, &badGroup).soundId = 5;
    badGroup.result = 0;
    // Post's reference was used up by setting soundId, so the command is fetched again as the
    // first inbox entry to give it a group the module refuses.
    UIPlaySoundCommand& bad = *static_cast<UIPlaySoundCommand*>(inbox.GetEntry(0).data);
    bad.group = 9;
    // Left at its defaults, with no sound id filled in: refused with -1 like the bad group.
    Post<UIPlaySoundCommand>(UICommand::PlaySound, &noId);
    // A valid request behind two refused ones shows that a failure does not stop the drain. Its
    // result is a sound handle, zero or greater, which the lookups below take.
    UIPlaySoundCommand& good = Post<UIPlaySoundCommand>(UICommand::PlaySound, &sound);
    good.soundId = 0x99;
    good.group = UIAudio::Music;
    good.level = 0.5f;
    good.variant = -1;
    ui->Update();
    EXPECT_EQ(badGroup.state, RequestStatus::kFailed);
    EXPECT_EQ(badGroup.result, -1);
    EXPECT_EQ(noId.state, RequestStatus::kFailed);
    EXPECT_EQ(noId.result, -1) << "sign-extended to 64 bits";
    EXPECT_EQ(sound.state, RequestStatus::kDone);
    ASSERT_GE(sound.result, 0);
    EXPECT_TRUE(ui->audio.IsHandleInUse(uint32_t(sound.result)));
    EXPECT_TRUE(ui->IsEmitterGroupActive(UIAudio::Music));
    EXPECT_EQ(ui->audio.FindEmitter(uint32_t(sound.result))->state, UISoundEmitter::LoadingSound)
        << "the same update steps the emitters after the commands";

    RequestStatus taken;
    // Music is still held by the sound started above, so this one is refused with -3, a code apart
    // from the -1 of the two bad requests.
    UIPlaySoundCommand& again = Post<UIPlaySoundCommand>(UICommand::PlaySound, &taken);
    again.soundId = 0x9A;
    again.group = UIAudio::Music;
    ui->Update();
    EXPECT_EQ(taken.state, RequestStatus::kFailed);
    EXPECT_EQ(taken.result, -3);
}

TEST_F(ModuleFixture, RumbleCommandsPlayStopAndSetGainsWithinTheFourSlots)
{
    Start();
    // Five requests for four slots: the first four get slots 0 to 3 as their results and the fifth
    // fails with -1.
    RequestStatus plays[5];
    for (RequestStatus& s : plays)
    {
        // No effect data behind them: the slots hold them while the clock stands.
        UIPlayRumbleCommand& c = Post<UIPlayRumbleCommand>(UICommand::PlayRumble, &s);
        c.effect = 0;
        c.offset = 8;
    }
    ui->Update();
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(plays[i].state, RequestStatus::kDone) << i;
        EXPECT_EQ(plays[i].result, i);
        EXPECT_TRUE(ui->IsRumbleSlotPlaying(i));
    }
    EXPECT_EQ(plays[4].state, RequestStatus::kFailed);
    EXPECT_EQ(plays[4].result, -1);

    // The assignment replaces the whole command, header included, so the id has to be given a
    // second time.
    Post<UIRumbleSlotCommand>(UICommand::SetRumbleGain) = {ModuleCommandHeader(UICommand::SetRumbleGain), 2, 0.25f};
    Post<UIRumbleSlotCommand>(UICommand::SetRumbleGain) = {ModuleCommandHeader(UICommand::SetRumbleGain), 9, 0.5f};
    Post<UIRumbleSlotCommand>(UICommand::StopRumble) = {ModuleCommandHeader(UICommand::StopRumble), 1, 0.0f};
    // Read as a signed slot this is -1, so it tries the lower end of the range as the 9 above
    // tries the upper.
    Post<UIRumbleSlotCommand>(UICommand::StopRumble) = {ModuleCommandHeader(UICommand::StopRumble), 0xFFFFFFFFu, 0.0f};
    ui->Update();
    EXPECT_EQ(ui->GetRumbleSlotGain(2), 0.25f);
    EXPECT_FALSE(ui->IsRumbleSlotPlaying(1));
    EXPECT_TRUE(ui->IsRumbleSlotPlaying(0)) << "slots outside the four are ignored";
    EXPECT_TRUE(ui->IsRumbleSlotPlaying(3));
}

TEST_F(ModuleFixture, TheInboxIsEmptiedEveryUpdateAndUnknownIdsAreSkipped)
{
    Start();
    RequestStatus unknown;
    unknown.state = RequestStatus::kPending;
    // Id 40 is above the last handled id, 13. The three commands behind it still run, so skipping
    // has to step over the entry rather than end the drain.
    Post<UIPlainCommand>(40, &unknown);
    Post<UICommandValueCommand>(UICommand::SetCommandValue).value = 2.5f;
    // Play and stop arrive in one drain. The stop is remembered in stopRequested and does not
    // cancel the request, so the movie still counts as active in state Requested.
    UIPlayMovieCommand& movie = Post<UIPlayMovieCommand>(UICommand::PlayMovie);
    movie.movie = 12;
    movie.soundId = 0x55;
    Post<UIPlainCommand>(UICommand::StopMovie);
    ui->Update();
    EXPECT_EQ(unknown.state, RequestStatus::kPending) << "skipped, not answered";
    EXPECT_EQ(ui->GetCommandValue(), 2.5f);
    EXPECT_EQ(ui->movie.movieNumber, 12u);
    EXPECT_EQ(ui->movie.soundId, 0x55u);
    EXPECT_EQ(ui->movie.state, uint32_t(MovieController::Requested));
    EXPECT_EQ(ui->movie.stopRequested, 1u) << "the stop came before the movie played";
    EXPECT_TRUE(ui->IsMovieActive());
    EXPECT_EQ(inbox.GetCount(), 0);
    EXPECT_EQ(inbox.list.used, 0);
    EXPECT_EQ(inbox.flags & (ModuleCommandBuffer::kPosting | ModuleCommandBuffer::kDraining), 0);
    // An empty inbox is reset as well: a poster's half-counted bytes do not survive.
    inbox.list.used = 48;
    ui->Update();
    EXPECT_EQ(inbox.list.used, 0);
}

TEST_F(ModuleFixture, OnlyTheSubStepWithTheFrameFlagSynchronisesTheElements)
{
    Start();
    // Start's Update already ran without the frame flag, hence 1. The counter goes to 2 on the
    // next such update and back to 0 on the one that synchronises.
    EXPECT_EQ(ui->skippedSubSteps, 1u);
    UIElementDescription d;
    d.kind = 3;
    // The managers hold a plain pointer to this local, so d must outlive the updates that may read
    // it.
    Managers().elementDescriptions[7] = &d;
    ui->PreUpdate();
    ui->Update();
    EXPECT_EQ(ui->skippedSubSteps, 2u);
    EXPECT_EQ(ui->GetElement(7), nullptr) << "no frame flag: no synchronisation";
    // Raising this field makes the next Update synchronise; the clock value set with it is what
    // the elements then record as lastGameTime.
    graphics->clockSnapshot.frozen = 1;
    system.gameClock.timeUs = 5000;
    ui->PreUpdate();
    ui->Update();
    EXPECT_EQ(ui->skippedSubSteps, 0u);
    ASSERT_NE(ui->GetElement(7), nullptr);
    EXPECT_EQ(ui->GetElement(7)->entityId, ui->elements.entityIds[7]);
    EXPECT_EQ(ui->elements.lastGameTime, 5000);
    graphics->clockSnapshot.frozen = 0;
}

TEST_F(ModuleFixture, ThePagesPostFxIsCopiedWhileItLastsAndKeptWhenItGoes)
{
    Start();
    EXPECT_FALSE(ui->HasPagePostFx());
    GameUISystem::PagePostFxObject& page = Managers().pagePostFx;
    page.present = 1;
    // The two words are the raw resource entry and the offset, and come back as postFxHandle.entry
    // and postFxHandle.offset.
    page.handle[0] = 0x4000;
    page.handle[1] = 24;
    page.intensity = 0.75f;
    // Distinct values, so a shifted or short copy shows: index 0 gives 1.0 and index 12 gives 1.0
    // + 0.5 * 12 = 7.0.
    for (uint32_t i = 0; i < 13; ++i)
        page.parameters[i] = 1.0f + 0.5f * float(i);
    ui->Update();
    EXPECT_TRUE(ui->HasPagePostFx());
    EXPECT_TRUE(ui->HasPagePostFxChanged());
    const PagePostFxBlock& block = ui->GetPagePostFxBlock();
    EXPECT_EQ(block.postFxHandle.entry.Raw(), 0x4000u);
    EXPECT_EQ(block.postFxHandle.offset, 24u);
    EXPECT_EQ(block.intensity, 0.75f);
    EXPECT_EQ(ui->GetPagePostFxParameters()[0], 1.0f);
    EXPECT_EQ(ui->GetPagePostFxParameters()[12], 7.0f);
    EXPECT_EQ(block.view.second, 10000.0f) << "reset before the copy";
    ui->Update();
    EXPECT_FALSE(ui->HasPagePostFxChanged()) << "the same values again";
    page.parameters[6] = -2.0f;
    ui->Update();
    EXPECT_TRUE(ui->HasPagePostFxChanged()) << "one value moved";
    EXPECT_EQ(ui->GetPagePostFxParameters()[6], -2.0f);
    // Back to the loop's value, 1.0 + 0.5 * 6 = 4.0. The extra Update uses up this change, so the
    // changed flag checked below can come only from the page's effect going away.
    page.parameters[6] = 4.0f;
    ui->Update();

    page.present = 0;
    ui->Update();
    EXPECT_FALSE(ui->HasPagePostFx());
    EXPECT_TRUE(ui->HasPagePostFxChanged());
    EXPECT_EQ(ui->GetPagePostFxParameters()[12], 7.0f) << "the block stays as it was";
    EXPECT_EQ(ui->GetPagePostFxBlock().intensity, 0.75f);
}

TEST_F(ModuleFixture, RenderDrawsTheQuadsIntoTheNormalOrPostFxStages)
{
    Start();
    // The context stays unbound, so DrawQuad records and returns before it would read the
    // material's data; a made-up raw entry is enough.
    ui->screenQuads.material.entry.SetRaw(0x1000);
    ui->screenQuads.fillBehind = 1;
    ui->screenQuads.fillOver = 1;
    UIRenderContext context;
    ui->Render(context, UIFrameData{});
    ASSERT_EQ(context.quadCount, 2u);
    // The fill behind is recorded before the fill over. With page post-processing both move down
    // three stages, from 24 and 26 to 21 and 23.
    EXPECT_EQ(context.quads[0].stage, 24u);
    EXPECT_EQ(context.quads[1].stage, 26u);
    EXPECT_EQ(context.stateInvalidations, 1u);
    ui->hasPagePostFx = 1;
    // Without this the second render would append, leaving the old stages at index 0 and 1. Clear
    // does not reset stateInvalidations.
    context.Clear();
    ui->Render(context, UIFrameData{});
    ASSERT_EQ(context.quadCount, 2u);
    EXPECT_EQ(context.quads[0].stage, 21u);
    EXPECT_EQ(context.quads[1].stage, 23u);
}

TEST_F(ModuleFixture, UICamerasComeFromTheScreenAndSceneCameras)
{
    KoMathVPU::Matrix44 view, projection;
    // 20 and 27 are the neighbours of the valid range. The module is not prepared yet, and a valid
    // index still answers.
    EXPECT_FALSE(ui->GetUICamera(20, view, projection));
    EXPECT_FALSE(ui->GetUICamera(27, view, projection));
    ASSERT_TRUE(ui->GetUICamera(21, view, projection));
    EXPECT_EQ(view.rows[0].x, 1.0f) << "identity without cameras";
    EXPECT_EQ(projection.rows[3].w, 1.0f);

    // Zeroed cameras with a few telling entries: a view value of 2 means the scene camera
    // answered, 4 the screen camera.
    RenderCamera scene = {}, screen = {};
    scene.view.rows[0].x = 2.0f;
    scene.projection.rows[1].y = 3.0f;
    screen.view.rows[0].x = 4.0f;
    Managers().sceneCamera = &scene;
    Managers().currentCamera = &screen;
    // The flag has to be up during Start, since its Update is the only one in this test and the
    // cameras are picked up there.
    graphics->clockSnapshot.frozen = 1;
    Start();
    graphics->clockSnapshot.frozen = 0;
    for (uint32_t index : {22u, 25u})
    {
        ASSERT_TRUE(ui->GetUICamera(index, view, projection));
        EXPECT_EQ(view.rows[0].x, 2.0f) << index;
        EXPECT_EQ(projection.rows[1].y, 3.0f) << index;
    }
    for (uint32_t index : {21u, 23u, 24u, 26u})
    {
        ASSERT_TRUE(ui->GetUICamera(index, view, projection));
        EXPECT_EQ(view.rows[0].x, 4.0f) << index;
    }
}

TEST_F(ModuleFixture, EvaluateRumbleMixesTheUIPlayer)
{
    // No Start is needed, as Initialise has already set up the player. Beginning at -1 makes the
    // evaluation visible, since an untouched record would still read -1.
    ForceFeedbackRecord record = {};
    record.strengthA = -1.0f;
    ui->EvaluateRumble(record);
    EXPECT_EQ(record.strengthA, 0.0f) << "no slot plays: the record's negative channel is lifted to 0";
}
} // namespace
