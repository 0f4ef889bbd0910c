#pragma once
// A live layout: it requests its definition, builds one pool element per element record once
// the definition is loaded and the layout is shown, orders, shows and hides its elements, places
// them every frame through its transform, and gives them back when hidden, reloaded or destroyed.
#include <cstdint>

#include "core/math/vector.h"
#include "core/text/fixed_string.h"
#include "resource/loader/resource_handle.h"
#include "ui/layouts/animation_player_list.h"
#include "ui/layouts/animation_set.h"
#include "ui/layouts/layout_placement.h"
#include "ui/layouts/layout_services.h"
#include "ui/layouts/transform_provider.h"

struct UIAllocationPoolRecord;
namespace DovBinding
{
class BindingPath;
}

namespace UILayouts
{
struct ElementPool;
class UIRepeatingListManager;

// Where layout definitions come from: the layout bundle slots, which load a definition by
// number, and the reference-counted definition cache. A request answers the slot's handle, which
// is filled once the bundle is loaded, or null when nothing can be requested.
class LayoutDefinitionStore
{
public:
    virtual const DovResource::THandle* RequestByNumber(uint32_t number, uint32_t keyWord, uint8_t keyByte,
                                                        uint32_t requestA, uint32_t requestB) = 0;
    virtual void ReleaseByNumber(uint32_t number, uint32_t keyWord, uint8_t keyByte) = 0;

protected:
    ~LayoutDefinitionStore() = default;
};

class LayoutDefinitionCache
{
public:
    virtual const DovResource::THandle* AddRef(uint32_t number, uint32_t key) = 0;
    virtual void Release(uint32_t number, uint32_t key) = 0;

protected:
    ~LayoutDefinitionCache() = default;
};

constexpr uint32_t kDefinitionKeyWord = 1;
constexpr uint8_t kDefinitionKeyByte = 0;
constexpr uint32_t kDefinitionCacheKey = 0x1000001;
constexpr uint32_t kDirectDefinitionId = 0x80000000u;

struct LayoutInstanceParams
{
    static constexpr uint32_t kMaxTransforms = 5;
    static constexpr uint32_t kMaxAnimationSets = 7;

    struct TransformOperation
    {
        KoMathVPU::Vector4 value{0, 0, 0, 0};
        uint32_t kind = 0; // 1 translate, 2 rotate, 3 scale
        const char* bindingPath = nullptr;
    };

    TransformOperation transforms[kMaxTransforms];
    uint32_t transformCount = 0;
    uint32_t anchor = 0;
    uint32_t definitionId = 0;
    int32_t nameIndex = -1;
    const char* viewName = nullptr;
    const char* boundMatrixPath = nullptr;
    const char* namePrefix = nullptr;
    LayoutDefinitionStore* storeContext = nullptr;
    LayoutDefinitionCache* cache = nullptr;
    const DovResource::THandle* definition = nullptr;
    uint8_t initiallyShown = 1;
    uint8_t useCache = 0;
    uint32_t requestWords[2] = {};
    uint32_t orderIndex = 0;
    AnimationSet animationSets[kMaxAnimationSets];
    uint32_t animationSetCount = 0;
    UIAllocationPoolRecord* heap = nullptr;
    const LayoutServices* gameLogic = nullptr;
};

// The global draw counter that layout builds and screen activations advance: 100,000 a step,
// back to 0 when it reaches 100,000,000.
uint32_t AdvanceDrawCounter();
uint32_t DrawCounter();
void ResetDrawCounterForTests();
void SetDrawCounterForTests(uint32_t value);

enum ELayoutState : uint32_t
{
    kLayoutWaiting = 1,
    kLayoutBuilt = 2,
    kLayoutReloading = 3,
};

class LayoutInstance final : public TransformProvider
{
public:
    static constexpr uint32_t kMaxElements = 130;
    static constexpr int32_t kReloadUpdates = 20;
    static constexpr uint32_t kOrderStep = 100000000;
    static constexpr uint32_t kCounterStep = 100000;
    static constexpr uint32_t kElementStep = 100;

    LayoutInstance() = default;
    LayoutInstance(const LayoutInstance&) = delete;
    LayoutInstance& operator=(const LayoutInstance&) = delete;

    void Init(const LayoutInstanceParams& params, uint32_t ownerId);
    void Destroy(LayoutDefinitionStore* store, LayoutDefinitionCache* cache, ElementPool* pool,
                 UIRepeatingListManager* lists, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context);
    void Reload(LayoutDefinitionStore* store, ElementPool* pool, UIRepeatingListManager* lists,
                DovBinding::BindingTree* tree, const DovBinding::BindingManager* context);
    void Update(LayoutDefinitionStore* store, ElementPool* pool, UIRepeatingListManager* lists,
                const LayoutServices* services);
    bool AreElementsSettled(const ElementPool* pool) const;
    bool IsBuilt() const { return state == kLayoutBuilt; }
    bool IsInState4() const { return state == 4; }
    bool IsDefinitionLoaded() const { return definition != nullptr && definition->GetData() != nullptr; }
    void SetActive(ElementPool* pool, uint8_t flag);
    uint8_t IsActive() const { return active; }
    void SetActiveFlag(uint8_t flag) { active = flag; }
    void ApplyDrawOrder(ElementPool* pool);
    // Appends another list's ids after the own entries, as many as fit.
    void AppendElements(const uint32_t* ids, uint32_t count);
    // The instance becomes the parent of the elements counted at the last build.
    void AttachElements(ElementPool* pool);
    void ReleaseIfHidden(ElementPool* pool, UIRepeatingListManager* lists, DovBinding::BindingTree* tree,
                         const DovBinding::BindingManager* context);
    void ReleaseElements(ElementPool* pool, UIRepeatingListManager* lists, DovBinding::BindingTree* tree,
                         const DovBinding::BindingManager* context);
    // The record's name as the elements use it: prefix + "." + text, a leading "~" taking the
    // text as it is, and the first "#" replaced by the name index.
    void ResolveName(const char* text, FixedString& out) const;
    bool MatchesParams(const LayoutInstanceParams& params) const;
    // A binding path from the heap, parsed in the context; null without a heap, text or room.
    DovBinding::BindingPath* NewBindingPath(const char* text, const DovBinding::BindingManager* context);
    // Creates one element per record; the instance is then built.
    void BuildElements(ElementPool* pool, UIRepeatingListManager* lists, const LayoutServices* services);
    // The per-frame placement of a shown instance.
    void Animate(const LayoutServices* services);
    // The params' animation sets (seven at most) on the instance's own players, when the params
    // give a heap.
    void AttachAnimationSets(const LayoutInstanceParams& params);
    // Appends an element id; false when the list holds 130.
    bool AddElementId(uint32_t id);

    // TransformProvider.
    void GetTransformRelativeTo(KoMathVPU::Matrix44& out, uint32_t) override { out = worldMatrix; }
    void GetWorldTransform(KoMathVPU::Matrix44& out) override { out = worldMatrix; }
    void GetBoundMatrix(KoMathVPU::Matrix44& out) override
    {
        out = view >= kViewTriggers ? boundMatrix : Identity();
    }
    AnimationPlayerList* GetAnimationPlayers() override { return &players; }

    KoMathVPU::Matrix44 instanceTransform = Identity();
    uint32_t anchor = 0;
    uint64_t latestEnds[2] = {};
    uint32_t elementIds[kMaxElements] = {};
    uint32_t elementCount = 0;
    FixedStringN<128> prefix;
    uint32_t definitionId = 0;
    uint32_t orderIndex = 0;
    uint32_t drawKey = 0;
    uint32_t countAtLastBuild = 0;
    int32_t nameIndex = -1;
    uint32_t view = kViewMain;
    uint32_t ownerId = 0;
    uint8_t active = 0;
    uint8_t shown = 0;
    AnimationPlayerList players;
    DovBinding::BindingPath* boundMatrixPath = nullptr;
    KoMathVPU::Matrix44 boundMatrix = Identity();
    KoMathVPU::Matrix44 worldMatrix = Identity();
    LayoutTransformOp transforms[LayoutInstanceParams::kMaxTransforms];
    uint32_t transformCount = 0;
    UIAllocationPoolRecord* heap = nullptr;
    int32_t reloadCountdown = 0;
    uint32_t state = 0;
    const DovResource::THandle* definition = nullptr;
    uint8_t definitionSource = 0; // 0 requested by id, 1 from the cache
    uint32_t maskA = kNoElement;
    uint32_t maskB = kNoElement;
    uint32_t requestWords[2] = {};
    LayoutDefinitionStore* store = nullptr;

private:
    void Setup(const LayoutInstanceParams& params, uint32_t owner);
    void ReleaseBindings();
    void FreePath(DovBinding::BindingPath*& path);
    void ReleaseDefinition(LayoutDefinitionStore* store, LayoutDefinitionCache* cache);
};
} // namespace UILayouts
