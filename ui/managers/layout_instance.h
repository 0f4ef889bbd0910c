#pragma once
// A live layout as the layout manager and the loading screens use it: its number, order and draw
// key, whether it is shown, and how long its hide transition runs. Layouts live in the layout
// heap and move when it is compacted, so they hold no pointers into themselves.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"
#include "ui/runtime/animation/text_effect.h"

class UIElementInstanceStore;

// One timed effect of a show, hide or state animation.
using AnimationTrack = DovUIAnimation::TextEffectRecord;
using AnimationTrackList = DovUIAnimation::TextEffectRecordList;

struct AnimationSet
{
    char name[128] = {};
    AnimationTrackList tracks[3];
    uint8_t hasTrigger = 0;
    uint32_t trigger = 0;
    uint32_t index = 0;
    uint32_t kind = 0;
    uint8_t ownSet = 0;
};

struct LayoutTransformOperation
{
    KoMathVPU::Vector4 value = {};
    uint32_t kind = 0; // 1 position, 2 rotation (radians), 3 scale
    const char* bindingPath = nullptr;
};

struct LayoutInstanceParams
{
    static constexpr uint32_t kMaxTransforms = 5;
    static constexpr uint32_t kMaxAnimationSets = 7;

    DovResource::THandle definition;
    uint32_t definitionId = 0;
    uint32_t anchor = 0;
    uint32_t nameIndex = 0;
    const char* viewName = "MAIN";
    const char* boundMatrixPath = nullptr;
    const char* namePrefix = nullptr;
    LayoutTransformOperation transforms[kMaxTransforms];
    uint32_t transformCount = 0;
    void* storeContext = nullptr;
    void* cache = nullptr;
    uint8_t initiallyShown = 0;
    uint8_t useCache = 0;
    uint32_t orderIndex = 0;
    uint32_t requestWords[2] = {};
    void* heap = nullptr;
    void* gameLogic = nullptr;
    AnimationSet animationSets[kMaxAnimationSets];
    uint32_t animationSetCount = 0;
};

class LayoutInstance
{
public:
    void Init(const LayoutInstanceParams& params, uint32_t layoutSlot);
    void Destroy(UIElementInstanceStore* store);
    bool IsBuilt() const { return built != 0; }
    bool IsDefinitionLoaded() const { return definitionLoaded != 0; }
    void SetActive(UIElementInstanceStore* store, uint8_t flag);
    void ApplyDrawOrder(UIElementInstanceStore* store);
    void Update(void* gameLogic);
    void AttachElements(UIElementInstanceStore* store);
    // The repeating lists' element ids join the layout's own.
    void AppendElements(const uint32_t* ids, uint32_t count);
    void Reload() { built = 0; }

    uint32_t number = 0;
    uint32_t slot = 0;
    uint32_t orderIndex = 0;
    uint32_t sortKey = 0;
    uint8_t visible = 0;
    uint8_t active = 0;
    uint64_t hideTimeUs = 0;
    // What the element renderer answers once the layout's elements exist.
    uint8_t built = 1;
    uint8_t definitionLoaded = 1;
    uint32_t updates = 0;
    uint32_t drawOrderApplied = 0;
    uint32_t attachCount = 0;
    uint32_t appendedElements = 0;
    uint8_t hasDefinition = 0;
};
