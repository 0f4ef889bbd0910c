/*
 * Runs the UI module through its life and its frame. Prepare is called until the parts are ready;
 * Update then applies the commands posted to the UI inbox and hands the game logic's UI data and
 * the clocks to the elements, audio, fonts, page post effects and rumble. Render draws what Update
 * left, with the elements between two layers of screen quads. The state goes from Constructed
 * through Preparing and Ready to Running, back to Constructed after a complete Shutdown, and to
 * Released after Release.
 */
#include "ui/runtime/ui_module.h"

#include "app/input/force_feedback_record.h"
#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "app/platform/sku_config.h"
#include "audio/audio_module.h"
#include "gamelogic/game_logic_module.h"
#include "graphics/graphics_module.h"
#include "player/system_module.h"
#include "render/packets/render_camera.h"
#include "ui/runtime/elements/ui_glyph_renderer.h"
#include "ui/runtime/ui_commands.h"

// The inbox's bytes are the 32-bit budget scaled once; every command must therefore be no more
// than twice its 32-bit size.
static_assert(sizeof(UIPlaySoundCommand) <= 64 * ko::core::MemoryScale64);
static_assert(sizeof(UISoundTransformCommand) <= 96 * ko::core::MemoryScale64);
static_assert(sizeof(UIPlayMovieCommand) <= 32 * ko::core::MemoryScale64);
static_assert(UIInbox::kDataBytes == 4096 * ko::core::MemoryScale64);

namespace
{
// A page with post effects draws its quads three stages lower: 21 instead of 24 for the background
// and 23 instead of 26 for the overlay.
constexpr uint32_t kNormalBackgroundStage = 24;
constexpr uint32_t kPostBackgroundStage = 21;
constexpr uint32_t kNormalOverlayStage = 26;
constexpr uint32_t kPostOverlayStage = 23;

// Null when the slot has no handle, so callers test the result before use.
template <class T> T* ModuleBehind(HandleSlot slot)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(slot);
    return handle != nullptr ? handle->Module<T>() : nullptr;
}

ModuleHandle* OwnHandle()
{
    return GetModuleDirectory().GetHandle(HandleSlot::UI);
}

void SetBusy(bool on)
{
    if (ModuleHandle* h = OwnHandle())
        on ? h->SetBusy() : h->ClearBusy();
}

// A sender that wants no answer leaves the status null. The result is stored before the state that
// announces it.
void Answer(RequestStatus* status, int32_t result, bool done)
{
    if (status == nullptr)
        return;
    status->result = int64_t(result);
    status->state = done ? RequestStatus::kDone : RequestStatus::kFailed;
}

// Stands in for a UI camera that is not set, in GetUICamera.
const KoMathVPU::Matrix44 kIdentityCamera = {
    {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
} // namespace

UIModule::UIModule()
{
    pagePostFx.Reset();
    rumble.Init(0);
    // The rumble senders post effects of loaded resources.
    rumble.effectData = ForceFeedbackPlayer::ReadResourceEffect;
}

const GameLogicModuleState* UIModule::GameLogic() const
{
    return static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
}

void UIModule::Initialise()
{
    ModuleCallLog::Record(kModuleName, "Initialise");
    hideCount = 0;
    elements.TakeEntityIds();
    audio.TakeEntityIds();
    fonts.Reset();
    fonts.group.Reset();
    hasPagePostFx = 0;
    pagePostFxChanged = 0;
    pagePostFx.Reset();
    rumble.Init(0);
    skippedSubSteps = 0;
    state = Constructed;
}

// May be called again until it returns true. The results are kept in locals, so one part that is
// not ready does not keep the others from being prepared in the same call. The movie and the fonts
// have no say in the answer. Once the module is Running the call returns at once and prepares
// nothing again.
bool UIModule::Prepare()
{
    ModuleCallLog::Record(kModuleName, "Prepare", state);
    if (state == Running)
        return true;
    if (state == Constructed)
        state = Preparing;
    SetBusy(true);
    elements.allocatorContext.heap = resources.elementHeap;
    const bool store = elements.Prepare(resources.elementArena, resources.token);
    const bool sounds = audio.Prepare(resources.audioBuffers, GetModuleDirectory().GetInbox(InboxSlot::Audio));
    if (fonts.started == 0)
        fonts.started = 1;
    // Text draws through the game's renderer unless one is set already.
    if (UIStringRendering& text = GetUIStringRendering(); text.renderer == nullptr)
        text.renderer = &GetUIGlyphRenderer();
    const bool rumbleReady = rumble.ResetAll();
    movie.Prepare(&audio, resources.movieAllocator, resources.movieStreamSource);
    SetBusy(false);
    if (store && sounds && rumbleReady)
    {
        state = Ready;
        return true;
    }
    return false;
}

void UIModule::PreUpdate()
{
    ModuleCallLog::Record(kModuleName, "PreUpdate");
    SetBusy(true);
    elements.CompactArena();
    SetBusy(false);
}

void UIModule::ProcessCommands()
{
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::UI);
    if (inbox == nullptr)
        return;
    for (int32_t i = 0; i < inbox->list.count; ++i)
    {
        const RecordEntry& entry = inbox->list.entries[i];
        // The first 32-bit word of an entry is the command's id, so a shorter entry is passed over
        // without an answer.
        if (entry.size >= sizeof(uint32_t))
            ProcessCommand(*static_cast<const uint32_t*>(entry.data), entry.data, entry.size);
    }
    // Emptied even when nothing came, under the writer bit.
    inbox->flags = uint8_t(inbox->flags | ModuleCommandBuffer::kPosting);
    inbox->list.Reset();
    // Draining stays set here because the commands run in the middle of Update, which clears the
    // bit when it ends.
    inbox->flags = uint8_t((inbox->flags & ~ModuleCommandBuffer::kPosting) | ModuleCommandBuffer::kDraining);
}

// Commands that produce a value answer for themselves and return. The others break out of the
// switch to the common answer at the end, result 0 and done. An unknown id, or an entry too small
// for the header, is dropped before its status is read.
void UIModule::ProcessCommand(uint32_t id, const void* data, uint32_t size)
{
    if (id >= UICommand::Count || size < sizeof(ModuleCommandHeader))
        return;
    RequestStatus* status = static_cast<const ModuleCommandHeader*>(data)->status;
    switch (id)
    {
    case UICommand::IncrementHideCount:
        ++hideCount;
        Answer(status, int32_t(hideCount), true);
        return;
    case UICommand::DecrementHideCount:
        // An unmatched decrement must not wrap the count and hide the UI for good.
        if (hideCount > 0)
            --hideCount;
        Answer(status, int32_t(hideCount), true);
        return;
    case UICommand::PlaySound:
        if (const auto* c = CommandAs<UIPlaySoundCommand>(data, size))
        {
            // The command carries the bank as two raw words, from which the handle is put together
            // again.
            DovResource::THandle bank;
            bank.entry.SetRaw(c->bank[0]);
            bank.offset = c->bank[1];
            const int32_t result = audio.PlaySound(c->soundId, c->group, c->unique != 0, bank, c->position, c->level,
                                                   c->priority, c->variant, c->flags);
            // A negative result is reported as failed, with the number kept: -1 gives result -1
            // and kFailed.
            Answer(status, result, result >= 0);
        }
        return;
    case UICommand::StopSound:
        if (const auto* c = CommandAs<UISoundHandleCommand>(data, size))
            audio.StopSound(c->handle, 0.0f, true);
        break;
    case UICommand::FadeOutSound:
        if (const auto* c = CommandAs<UISoundHandleCommand>(data, size))
            audio.StopSound(c->handle, c->value, false);
        break;
    case UICommand::SetSoundLevel:
        if (const auto* c = CommandAs<UISoundHandleCommand>(data, size))
            audio.SetSoundLevel(c->handle, c->value);
        break;
    case UICommand::SetSoundTransform:
        if (const auto* c = CommandAs<UISoundTransformCommand>(data, size))
            audio.SetSoundTransform(c->handle, c->transform);
        break;
    case UICommand::ClearSoundFlags:
        if (const auto* c = CommandAs<UIClearSoundFlagsCommand>(data, size))
            audio.ClearSoundFlags(c->handle, c->mask);
        break;
    case UICommand::PlayMovie:
        if (const auto* c = CommandAs<UIPlayMovieCommand>(data, size))
            movie.RequestPlay(c->movie, c->soundId, c->mode, c->option);
        break;
    case UICommand::StopMovie:
        movie.Stop();
        break;
    case UICommand::PlayRumble:
        if (const auto* c = CommandAs<UIPlayRumbleCommand>(data, size))
        {
            // The slot goes back to the sender, who needs it for StopRumble and SetRumbleGain.
            const int32_t slot = rumble.Play(c->effect, c->offset);
            Answer(status, slot, slot >= 0);
        }
        return;
    case UICommand::StopRumble:
        if (const auto* c = CommandAs<UIRumbleSlotCommand>(data, size))
            rumble.Stop(int32_t(c->slot));
        break;
    case UICommand::SetRumbleGain:
        if (const auto* c = CommandAs<UIRumbleSlotCommand>(data, size))
            rumble.SetSlotGain(int32_t(c->slot), c->gain);
        break;
    case UICommand::SetCommandValue:
        if (const auto* c = CommandAs<UICommandValueCommand>(data, size))
            commandValue = c->value;
        break;
    default:
        return;
    }
    Answer(status, 0, true);
}

void UIModule::Update()
{
    ModuleCallLog::Record(kModuleName, "Update");
    state = Running;
    SetBusy(true);
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::UI);
    if (inbox != nullptr)
        inbox->flags = uint8_t(inbox->flags | ModuleCommandBuffer::kDraining);

    movie.Update();
    // Commands run before the audio and rumble updates below, so a sound or rumble asked for by a
    // command is taken up in the same frame.
    ProcessCommands();

    const GameLogicModuleState* logic = GameLogic();
    // The UI data may be null when there is no game logic; everything below that uses it allows
    // for that.
    const GameUISystem* ui = logic != nullptr ? logic->GetUISystem() : nullptr;
    screenQuads.Update(ui, logic != nullptr && logic->IsUIBlankScreenFlagSet());
    uiMaterials = ui != nullptr ? ui->materials : nullptr;
    textStyles = ui != nullptr ? ui->textStyles : nullptr;

    SystemModule* system = ModuleBehind<SystemModule>(HandleSlot::System);
    const GraphicsModule* graphics = ModuleBehind<GraphicsModule>(HandleSlot::Graphics);
    // The elements are synchronised only in updates where the graphics module reports
    // IsClockPaused. The other updates are counted, and the count is made up for later.
    if (graphics != nullptr && graphics->IsClockPaused())
    {
        const int64_t now = system != nullptr ? int64_t(system->GetGameClock()->timeUs) : 0;
        elementClock.step = system != nullptr ? system->GetGameClock()->step : 0.0f;
        elementClock.scale = system != nullptr ? system->GetGameClock()->scale : 1.0f;
        // After two skipped updates this is 3, so with a step of 0.02 s and scale 1 a running
        // transition moves on by 0.06 s at once instead of losing the skipped time.
        elementClock.frames = skippedSubSteps + 1;
        // Set only for the length of Synchronise; code that runs outside it sees 0.
        drawFrame = 1;
        elements.Synchronise(*this, ui, now);
        drawFrame = 0;
        skippedSubSteps = 0;
    }
    else
        ++skippedSubSteps;

    UIAudioFrame frame;
    frame.audio = ModuleBehind<AudioModule>(HandleSlot::Audio);
    frame.listeners = frame.audio != nullptr ? frame.audio->GetListeners() : nullptr;
    if (frame.audio != nullptr)
        frame.modulation = frame.audio->GetSpeechModulation();
    // Without a system module the audio frame keeps its default clock values.
    if (system != nullptr)
    {
        frame.clockStopped = system->GetSimClock()->running == 0;
        frame.gameStep = system->GetGameClock()->step;
        frame.gameScale = system->GetGameClock()->scale;
    }
    frame.pauseSound = logic != nullptr && logic->IsUIPauseSoundFlagSet();
    frame.language = SkuConfig::GetLanguage();
    frame.moviePause = ui != nullptr && ui->moviePause != 0;
    frame.musicIdle = ui != nullptr && ui->musicIdle != 0;
    audio.Update(frame);

    fonts.Update(ui);

    const uint32_t had = hasPagePostFx;
    hasPagePostFx = ui != nullptr && ui->PageHasPostFx() ? 1 : 0;
    // Worked out anew in each update, so the flag lasts for one update. Both the arrival and the
    // departure of a page's post effects count as a change.
    pagePostFxChanged = had != hasPagePostFx ? 1 : 0;
    if (hasPagePostFx == 1)
    {
        // Copied first, because Reset and Assign overwrite the values that the comparison below
        // needs.
        PostFxParameters before = pagePostFx.parameters;
        pagePostFx.Reset();
        pagePostFx.parameters.Assign(ui->pagePostFx.parameters);
        pagePostFx.postFxHandle.entry.SetRaw(ui->pagePostFx.handle[0]);
        pagePostFx.postFxHandle.offset = ui->pagePostFx.handle[1];
        pagePostFx.intensity = ui->pagePostFx.intensity;
        for (uint32_t i = 0; i < kPagePostFxFloats; ++i)
            if (before.values[i] != pagePostFx.parameters.values[i])
                pagePostFxChanged = 1;
    }

    // Rumble follows the simulation clock, not the game clock the elements use. While that clock
    // is stopped or absent the step is 0, so no rumble time passes.
    const float dt = system != nullptr && system->GetSimClock()->running != 0
                         ? system->GetSimClock()->step * system->GetSimClock()->scale
                         : 0.0f;
    rumble.Update(dt);

    if (inbox != nullptr)
        inbox->flags = uint8_t(inbox->flags & ~ModuleCommandBuffer::kDraining);
    SetBusy(false);
}

// The movie's textures are copied before the first draw. The hide count goes to the elements only,
// so the screen quads are drawn even while the UI is hidden.
void UIModule::Render(UIRenderContext& context, const UIFrameData& frame)
{
    context.InvalidateViewState();
    movie.CopyFrameTextures();
    const bool post = hasPagePostFx == 1;
    screenQuads.Draw(context, post ? kPostBackgroundStage : kNormalBackgroundStage, false);
    elements.Render(context, frame, post, hideCount);
    screenQuads.Draw(context, post ? kPostOverlayStage : kNormalOverlayStage, true);
}

bool UIModule::Shutdown()
{
    ModuleCallLog::Record(kModuleName, "Shutdown", state);
    // The chain stops at the first part that is not down yet, and the state then stays as it was.
    // The caller tries again until the answer is true, so the parts at the front may be asked more
    // than once. The fonts are not part of this; Release lets them go.
    if (!elements.Shutdown(*this) || !movie.Shutdown() ||
        !audio.Shutdown(GetModuleDirectory().GetInbox(InboxSlot::Audio)) || !rumble.RestartAll())
        return false;
    state = Constructed;
    return true;
}

void UIModule::Release()
{
    ModuleCallLog::Record(kModuleName, "Release");
    hideCount = 0;
    elements.Release();
    audio.Release();
    fonts.Release();
    movie.Release();
    hasPagePostFx = 0;
    rumble.ClearAll();
    state = Released;
}

void UIModule::EvaluateRumble(ForceFeedbackRecord& record) const
{
    rumble.Evaluate(record);
}

bool UIModule::GetUICamera(uint32_t index, KoMathVPU::Matrix44& view, KoMathVPU::Matrix44& projection) const
{
    // An index outside the range leaves both matrices untouched.
    if (index < kFirstUICamera || index > kLastUICamera)
        return false;
    // Indices 22 and 25 use the scene camera, the others in range the screen camera. A camera that
    // is not set gives identity matrices and still returns true.
    const RenderCamera* camera = index == 22 || index == 25 ? elements.sceneCamera : elements.screenCamera;
    view = camera != nullptr ? camera->view : kIdentityCamera;
    projection = camera != nullptr ? camera->projection : kIdentityCamera;
    return true;
}
