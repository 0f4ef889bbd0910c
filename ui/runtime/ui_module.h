#pragma once
// The UI module: the runtime side of the user interface. It mirrors the UI managers' element
// descriptions into live elements and draws them into the UI render stages 21 to 28, plays UI
// sounds, speech, music and streams, loads the UI fonts, draws the full-screen and letterbox
// quads, hands the current page's post-processing to the graphics module and plays UI rumble.
// Others reach it through its handle and its inbox (128 commands). Main thread only.
#include <cstdint>

#include "app/input/force_feedback_player.h"
#include "app/modules/module_command_buffer.h"
#include "ui/runtime/movie_controller.h"
#include "ui/runtime/page_post_fx_block.h"
#include "ui/runtime/ui_audio.h"
#include "ui/runtime/ui_element_store.h"
#include "ui/runtime/ui_font_manager.h"
#include "ui/runtime/ui_render_context.h"
#include "ui/runtime/ui_screen_quads.h"

class CoreAllocator;
class DiskCache;
class LinearArena;
class MemoryHeap;
class UIMaterialTable;
class UITextStyleSource;
struct ForceFeedbackRecord;
struct GameLogicModuleState;

// What the resource side lends the UI: the linear arena the element store takes whole, with its
// non-zero token, and the audio stream buffers.
struct UIResourceSupply
{
    LinearArena* elementArena = nullptr;
    uint32_t token = 0;
    // The heap the elements' blocks (their text) come from; null: none, and no text is kept.
    MemoryHeap* elementHeap = nullptr;
    UIAudioBuffers audioBuffers;
    // The movie player's memory (null: the heap) and its stream's disk cache (null: none).
    CoreAllocator* movieAllocator = nullptr;
    DiskCache* movieStreamSource = nullptr;
};

class UIModule
{
public:
    static constexpr const char* kModuleName = "UI";
    enum State : uint32_t
    {
        Released = 0,
        Constructed = 1,
        Preparing = 2,
        Ready = 3,
        Running = 5,
    };
    static constexpr uint32_t kPagePostFxFloats = PostFxParameters::kFloats;
    static constexpr uint32_t kFirstUICamera = 21;
    static constexpr uint32_t kLastUICamera = 26;

    UIModule();
    UIModule(const UIModule&) = delete;
    UIModule& operator=(const UIModule&) = delete;

    // The construction step: every member reset, the entity ids of the elements and the
    // emitters taken, the rumble player initialised; State 1.
    void Initialise();
    void SetResourceSupply(const UIResourceSupply& supply) { resources = supply; }
    bool IsRunning() const { return state == Ready || state == Running; }
    bool Prepare();
    void PreUpdate();
    void Update();
    void Render(UIRenderContext& context, const UIFrameData& frame);
    bool Shutdown();
    void Release();

    // Queries through the handle.
    bool IsMovieActive() const { return movie.IsActive(); }
    bool IsPlayingMovie(uint32_t number) const { return movie.IsPlaying(number); }
    bool HasPagePostFx() const { return hasPagePostFx == 1; }
    // The page's post-processing changed at the last update (it came, went or its values moved).
    bool HasPagePostFxChanged() const { return pagePostFxChanged != 0; }
    // Always the block's floats; read them only while HasPagePostFx.
    const float* GetPagePostFxParameters() const { return pagePostFx.parameters.values; }
    const PagePostFxBlock& GetPagePostFxBlock() const { return pagePostFx; }
    float GetCommandValue() const { return commandValue; }
    UIElement* GetElement(uint32_t slot) const { return elements.GetElement(slot); }
    VoicePool& GetUISoundsVoicePool() { return audio.GetPool(UIAudio::UISounds); }
    VoicePool& GetUIPauseVoicePool() { return audio.GetPool(UIAudio::UIPause); }
    VoicePool& GetUIPositionalSoundsVoicePool() { return audio.GetPool(UIAudio::UIPositionalSounds); }
    VoicePool& GetMusicVoicePool() { return audio.GetPool(UIAudio::Music); }
    VoicePool& GetGameplayStreamVoicePool() { return audio.GetPool(UIAudio::GameplayStream); }
    VoicePool& GetSpeechVoicePool() { return audio.GetPool(UIAudio::Speech); }
    VoicePool& GetMovieVoicePool() { return audio.GetPool(UIAudio::Movie); }
    bool GetStageScreenRect(uint32_t stage, KoMathVPU::Vector4& size, KoMathVPU::Vector4& origin) const
    {
        return elements.GetStageScreenRect(stage, size, origin);
    }
    bool IsEmitterGroupActive(int32_t group) const { return audio.IsGroupActive(group); }
    bool IsRumbleSlotPlaying(int32_t slot) const { return rumble.IsSlotPlaying(slot); }
    float GetRumbleSlotGain(int32_t slot) const { return rumble.GetSlotGain(slot); }
    void EvaluateRumble(ForceFeedbackRecord& record) const;
    // The view and projection of UI camera `index` (21 to 26): the scene camera for 22 and 25,
    // the screen camera for the rest, identity while there is none; false for any other index.
    bool GetUICamera(uint32_t index, KoMathVPU::Matrix44& view, KoMathVPU::Matrix44& projection) const;

    // Runs one drained command; ids outside 0..13 are skipped.
    void ProcessCommand(uint32_t id, const void* data, uint32_t size);

    uint32_t hideCount = 0;
    UIElementStore elements;
    UIAudio audio;
    UIFontManager fonts;
    UIScreenQuads screenQuads;
    MovieController movie;
    uint32_t hasPagePostFx = 0;
    PagePostFxBlock pagePostFx;
    ForceFeedbackPlayer rumble;
    float commandValue = 0.0f;
    uint32_t state = Constructed;
    uint32_t skippedSubSteps = 0;
    // The clock the elements' transitions step by, set for each synchronisation.
    UIElementClock elementClock;
    // The managers' UI materials, as the elements resolve theirs; taken at each update.
    const UIMaterialTable* uiMaterials = nullptr;
    const UIMaterialTable* GetUIMaterials() const { return uiMaterials; }
    // Where the text elements fill their styles from; taken at each update.
    const UITextStyleSource* textStyles = nullptr;
    // Set while the elements synchronise on the sub-step whose results are drawn.
    uint8_t drawFrame = 0;
    uint8_t pagePostFxChanged = 0;
    UIResourceSupply resources;

private:
    void ProcessCommands();
    const GameLogicModuleState* GameLogic() const;
};

using UIInbox = ModuleCommandBufferStorage<128, 4096>;
