#pragma once
// The block of game-side UI managers the game logic module holds by value: it drives its members
// through construction, the per-frame prepare until ready, the compaction and draw-list rebuild,
// the update, the stepped shutdown and the release.
#include <cstdint>

#include "resource/binding/binding_tree.h"
#include "resource/loader/resource_handle.h"
#include "ui/layouts/layout_elements.h"
#include "ui/layouts/layout_services.h"
#include "ui/layouts/repeating_list.h"
#include "ui/managers/loading_screen_manager.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_camera_manager.h"
#include "ui/managers/ui_colour_cube_selector.h"
#include "ui/managers/ui_config_manager.h"
#include "ui/managers/ui_element_instance_store.h"
#include "ui/managers/ui_environment.h"
#include "ui/managers/feedback_message_presentation.h"
#include "ui/managers/ui_feedback_groups.h"
#include "ui/managers/ui_image_palette_manager.h"
#include "ui/managers/ui_layout_manager.h"
#include "ui/managers/ui_managers_handle.h"
#include "ui/managers/ui_menu_manager.h"
#include "ui/managers/ui_signal_generator_manager.h"
#include "ui/managers/ui_song_manager.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_message_sequence_manager.h"
#include "ui/managers/ui_rumble_request_manager.h"
#include "ui/managers/ui_sound_request_manager.h"
#include "ui/managers/ui_video_request.h"
#include "ui/runtime/animation/animation_group.h"
#include "ui/runtime/animation/bound_value_watcher.h"

class LanguageManager;
class MemoryHeap;
class IAllocator;

// The language bundle's lifecycle as the block drives it; the players' language manager
// provides it.
class IUILanguageLifecycle
{
public:
    virtual void Initialise(void* gameLogic) = 0;
    virtual bool Load(DovResource::THandle languageTable, MemoryHeap* arena) = 0;
    virtual void Update(DovResource::THandle languageTable) = 0;
    virtual bool Shutdown() = 0;
    virtual void Release() = 0;
    // The manager whose texts and number formats the formatter and the subtitles use (none: the
    // formatter has no language).
    virtual LanguageManager* GetStrings() { return nullptr; }

protected:
    ~IUILanguageLifecycle() = default;
};

// The memory the block takes: four blocks it uses whole (the element store's, the layout heap,
// and the layouts' element blocks), and a heap for the binding tree, the language bundle and the
// layouts' bindings and players.
struct UIManagerArenas
{
    struct Block
    {
        void* base = nullptr;
        uint32_t size = 0;
    };
    Block elementStore;
    Block elementStoreSecond;
    Block layoutHeap;
    Block layoutElements;
    MemoryHeap* bindingHeap = nullptr;
};

class UIManagers
{
public:
    static constexpr uint32_t kConfigCategory = 10;
    static constexpr uint32_t kFurtherCategory = 9;
    static constexpr uint32_t kImageResourceType = 10;
    static constexpr uint32_t kLanguageTableOffset = 64;
    static constexpr uint32_t kFeedbackTableOffset = 72;

    UIManagers();
    void Initialise(void* gameLogic, DovBinding::BindingManager* bindings, IUILanguageLifecycle* language);
    bool Prepare(const UIEnvironment& env, const UIManagerArenas& arenas);
    void CompactStores();
    void RebuildDrawLists();
    void Update(const UIEnvironment& env);
    bool ShutdownStep();
    void Release();
    // Drops the reason's loading-screen request: its bit and the layout chosen for it, whether
    // or not it was requested.
    void WithdrawLoadingScreen(uint32_t reason) { loadingScreens.ClearReason(reason); }

    UILayoutManager layouts;
    UIElementInstanceStore elements;
    UIConfigManager config;
    UIMenuManager menus;
    LoadingScreenManager loadingScreens;
    UISignalGeneratorManager signals;
    UIVideoRequest video;
    UIMessageManager messages;
    LocalisedTextFormatter formatter;
    UISoundRequestManager sounds;
    UIImagePaletteManager palette;
    UIFeedbackGroupTable feedbackTable;
    UIColourCubeSelector colourCubes;
    UICameraManager cameras;
    // The UI parameter set, which is also the UI runtime's draw list.
    DovUIAnimation::AnimationGroupSet parameters;
    UISongManager songs;
    UIMessageSequenceManager sequences;
    UIRumbleRequestManager rumbles;
    UIFeedbackGroups feedbackGroups;
    DovBinding::BindingTree bindingTree;
    DovUIAnimation::BoundValueWatcher watchTable;
    uint32_t State = 0;

    DovBinding::BindingManager* bindingManager = nullptr;
    IUILanguageLifecycle* language = nullptr;
    // The feedback messages' effects in the game logic; set before Initialise (none: skipped).
    UIFeedbackEffects* feedbackEffects = nullptr;
    // The music's blip condition, profile setting and telemetry in the game logic (none: skipped).
    UISongServices* songServices = nullptr;
    // The competitors' names and sides the messages' gamer tags show (none: "INVALID COMPETITOR").
    const UIMessageCompetitors* messageCompetitors = nullptr;
    // Where the road map keeps its prepared meshes; set before Initialise (none: the map builds
    // no meshes).
    IAllocator* roadMapMeshes = nullptr;
    void* gameLogic = nullptr;
    // The layouts' elements: the pool over its own block arena, with the binding heap's record
    // for their paths and players, the repeating lists, and the services the layouts read,
    // filled again every frame.
    UICompactingArena layoutElementArena;
    UIAllocationPoolRecord layoutBindingHeap{0, nullptr};
    UILayouts::ElementPool layoutElements;
    UILayouts::UIRepeatingListManager repeatingLists;
    UILayouts::LayoutServices layoutServices;

    uint8_t bindingTreeReady = 0;
    uint8_t layoutHeapGiven = 0;
    uint8_t layoutElementsGiven = 0;

private:
    void FillLayoutServices(const UIEnvironment& env);
};

// The handle's queries over the block.
inline bool UIManagersHandle::IsLoadingScreenRequested() const
{
    return m_block != nullptr && m_block->loadingScreens.IsLoadingScreenRequested();
}
inline bool UIManagersHandle::HasTransitionMessage() const { return HasMessage("Transition"); }
inline bool UIManagersHandle::HasVantixMessage() const { return HasMessage("Vantix"); }
inline bool UIManagersHandle::IsColourCubeActive() const
{
    return m_block != nullptr && m_block->colourCubes.IsColourCubeActive();
}
inline DovResource::THandle UIManagersHandle::GetColourCubeTexture() const
{
    return m_block != nullptr ? m_block->colourCubes.GetColourCubeTexture() : DovResource::THandle();
}
inline uint64_t UIManagersHandle::GetColourCubeRecordId() const
{
    return m_block != nullptr ? m_block->colourCubes.GetColourCubeRecordId() : 0;
}
inline const uint8_t* UIManagersHandle::FindFeedbackGroupEntry(uint32_t key) const
{
    return m_block != nullptr ? m_block->feedbackTable.FindEntry(key) : nullptr;
}
inline bool UIManagersHandle::KeepsUISoundGroup() const
{
    return m_block != nullptr && m_block->sounds.KeepUISoundGroup != 0;
}
inline const RenderCamera* UIManagersHandle::GetMainCamera() const
{
    return m_block != nullptr ? m_block->cameras.GetMainCamera() : nullptr;
}
inline bool UIManagersHandle::IsMainCameraReshaped() const
{
    return m_block != nullptr && m_block->cameras.IsMainCameraReshaped();
}
inline float UIManagersHandle::GetCameraFovScale() const
{
    return m_block != nullptr ? m_block->cameras.GetFovScale() : 1.0f;
}
inline const RenderCamera* UIManagersHandle::GetDefaultCamera() const
{
    return m_block != nullptr ? m_block->cameras.GetDefaultCamera() : nullptr;
}
inline const RenderCamera* UIManagersHandle::GetActiveCamera() const
{
    return m_block != nullptr ? m_block->cameras.GetActiveCamera() : nullptr;
}
inline const UIConfigManager* UIManagersHandle::GetUIConfig() const
{
    return m_block != nullptr ? &m_block->config : nullptr;
}
inline uint32_t UIManagersHandle::GetFontStyleCount() const
{
    return m_block != nullptr ? m_block->config.GetFontStyleCount() : 0;
}
inline bool UIManagersHandle::GetFontStyle(uint32_t index, FontStyle& out, const UIEnvironment& env) const
{
    return m_block != nullptr && m_block->config.GetFontStyle(index, out, env);
}
inline uint32_t UIManagersHandle::GetColourCount() const
{
    return m_block != nullptr ? m_block->config.GetColourCount() : 0;
}
inline const uint32_t* UIManagersHandle::GetColourTable() const
{
    return m_block != nullptr ? m_block->config.GetColourTable() : nullptr;
}
inline UIDrawableInstance* UIManagersHandle::GetDrawableElement(uint32_t index) const
{
    return m_block != nullptr ? m_block->elements.GetDrawable(index) : nullptr;
}
inline bool UIManagersHandle::GetActiveScreenFlag() const
{
    return m_block != nullptr && m_block->layouts.GetActiveScreenFlag();
}
inline bool UIManagersHandle::IsLoadingLayoutShown() const
{
    return m_block != nullptr && m_block->loadingScreens.IsLoadingScreenShowing(m_block->layouts);
}
inline bool UIManagersHandle::HasMessage(const char* queue) const
{
    const UIMessageQueue* q = m_block != nullptr ? m_block->messages.FindQueue(queue) : nullptr;
    return q != nullptr && q->Count() > 0;
}
