#pragma once
// The loaded layouts (70 slots in a compacting heap), their name table, and the layout group
// state machine that loads a group bundle, creates its screens' layouts and switches screens.
#include <cstdint>

#include "core/time/game_clock.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "ui/layouts/layout_instance.h"
#include "ui/managers/ui_environment.h"
#include "ui/runtime/bundle_group.h"
#include "ui/pages/ui_compacting_arena.h"

class UIElementInstanceStore;
class UIManagers;
namespace UILayouts
{
struct ElementPool;
class UIRepeatingListManager;
} // namespace UILayouts

using LayoutInstance = UILayouts::LayoutInstance;
using LayoutInstanceParams = UILayouts::LayoutInstanceParams;
using AnimationSet = UILayouts::AnimationSet;
using AnimationTrack = UILayouts::AnimationTrack;
using AnimationTrackList = UILayouts::AnimationTrackList;

// A bundle group as the layouts ask it for definitions: by number, with the key word as the
// resource subtype and the key byte as its group.
class BundleGroupDefinitions final : public UILayouts::LayoutDefinitionStore, public UILayouts::LayoutDefinitionCache
{
public:
    explicit BundleGroupDefinitions(BundleGroup& group) : m_group(group) {}
    const DovResource::THandle* RequestByNumber(uint32_t number, uint32_t keyWord, uint8_t keyByte, uint32_t requestA,
                                                uint32_t requestB) override;
    void ReleaseByNumber(uint32_t number, uint32_t keyWord, uint8_t keyByte) override;
    const DovResource::THandle* AddRef(uint32_t number, uint32_t key) override;
    void Release(uint32_t number, uint32_t key) override;

private:
    BundleGroup& m_group;
};

// Parses an effect script such as "FADE(0,500,IN,EASEIN),MOVE(100,250,10)" into tracks; tracks
// past the list's capacity are dropped.
void ParseTextEffects(const char* text, AnimationTrackList& list);

class UILayoutManager
{
public:
    static constexpr uint32_t kSlots = 70;
    static constexpr uint32_t kNone = 0x7fffffff;
    static constexpr uint32_t kGroupLoadingReason = 13;
    static constexpr uint32_t kBundleCategory = 10;
    static constexpr uint32_t kFurtherCategory = 9;
    static constexpr uint32_t kGroupUserWord = 16;

    struct NameEntry
    {
        uint32_t referenceNumber;
        uint32_t definitionHash;
        int32_t slot;
    };

    UILayoutManager();
    void Initialise(UIElementInstanceStore* store, void* repeatingLists, void* gameLogic);
    bool SetArena(void* block, uint32_t size);
    bool HasArena() const { return heapArena != nullptr; }

    uint32_t CreateLayout(const LayoutInstanceParams& params);
    uint32_t CreateLayoutFromCode(uint32_t number, uint32_t nameIndex, const char* viewName,
                                  const char* boundMatrixPath, const char* namePrefix, float x, float y,
                                  uint8_t initiallyShown, uint32_t orderIndex, uint32_t requestA, uint32_t requestB);
    void PrepareCodeParams(uint32_t number, LayoutInstanceParams& out);
    // The parameters of a group screen's layout reference.
    void BuildParamsFromReference(const uint8_t* reference, LayoutInstanceParams& out);
    // The same from a layout definition's handle, which must outlive the layout, under that number.
    void BuildParamsFromDefinition(const DovResource::THandle* definition, uint32_t number, LayoutInstanceParams& out);
    LayoutInstance* FindLayout(uint32_t number) const;
    LayoutInstance* FindLayoutByKey(uint32_t referenceNumber, uint32_t definitionHash) const;
    bool IsLayoutDefinitionLoaded(uint32_t number) const;
    void UnloadLayout(uint32_t number);
    void UnloadLayoutAt(uint32_t slot);
    void SetLayoutVisible(uint32_t number, uint8_t flag);
    void SetLayoutVisibleAt(uint32_t slot, uint8_t flag);
    void SetLayoutVisibleFlag(uint32_t slot, uint8_t flag);
    void SetLayoutOrder(uint32_t slot, uint32_t order);
    LayoutInstance* GetLayoutAt(uint32_t slot) const { return slot < kSlots ? layouts[slot] : nullptr; }
    // The layout's bundle has answered without its definition (a missing or broken file): it
    // will never build. False for an empty slot or a definition still loading.
    bool IsDefinitionMissingAt(uint32_t slot) const;
    // A repeating list's elements join the layout in the slot, which orders and attaches them.
    void AppendToLayout(uint32_t slot, const uint32_t* ids, uint32_t count, UIElementInstanceStore* store);
    void Compact();
    void Update(UIManagers& block, const UIEnvironment& env);
    bool Shutdown();
    uint32_t LayoutCount() const;
    // Byte 72 of the active screen record; false without one.
    bool GetActiveScreenFlag() const;
    // The group is the one loaded: its record is in and the group runs (state 5).
    bool IsLayoutGroupLoaded(uint32_t group) const;

    UIElementInstanceStore* elementStore = nullptr;
    void* listManager = nullptr;
    void* gameLogic = nullptr;
    // The layouts' element pool, repeating lists and frame services; without a pool the layouts
    // build no elements.
    UILayouts::ElementPool* elementPool = nullptr;
    UILayouts::UIRepeatingListManager* repeatingLists = nullptr;
    const UILayouts::LayoutServices* services = nullptr;
    LayoutInstance* layouts[kSlots] = {};
    NameEntry nameTable[kSlots] = {};
    uint32_t nameCount = 0;
    uint32_t GroupState = 0;
    BundleLoadList groupLoadList;
    BundleUnloadList groupUnloadList;
    ResourceAcquireList groupAcquireList;
    DovResource::THandle groupRecord;
    DovResource::THandle activeScreen;
    uint32_t RequestedGroup = 0;
    uint32_t RequestedScreen = 0;
    uint32_t currentGroup = 0;
    MicrosecondTimer screenTimer;
    uint8_t LoadGroupBundle = 0;
    uint8_t groupBundleLoaded = 0;
    uint8_t ShowLoadingScreenForGroup = 1;
    UICompactingArena heap;
    BundleGroup layoutBundles;
    BundleGroup secondBundles;
    BundleGroupDefinitions layoutDefinitions{layoutBundles};
    BundleGroupDefinitions cachedDefinitions{secondBundles};
    void* heapArena = nullptr;

private:
    void RunGroupStateMachine(UIManagers& block, const UIEnvironment& env);
    void ActivateScreen(UIManagers& block, DovResource::THandle screen);
    void LeaveScreen(UIManagers& block);
    void UnloadGroup(UIManagers& block);
    bool AllGroupLayoutsLoaded() const;
};
