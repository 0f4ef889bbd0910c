#pragma once
// Bound repeating lists: a row or column of entries, each an instance of a template layout bound
// to one element of a collection, that slides back into place when a bound trigger fires. The
// manager owns four lists; layouts register theirs under their owner id.
#include <cstdint>

#include "core/math/vector.h"
#include "core/text/fixed_string.h"
#include "resource/binding/binding_path.h"
#include "resource/loader/resource_handle.h"
#include "ui/layouts/layout_services.h"
#include "ui/runtime/animation/bound_value.h"

struct UIAllocationPoolRecord;

namespace UILayouts
{
class LayoutDefinitionStore;
class LayoutInstance;
struct ElementPool;

struct RepeatingListArgs
{
    uint32_t owner = 0;
    uint32_t templateId = 0;
    const char* path = nullptr;
    int32_t alongGap = 0;
    int32_t crossStep = 0;
    uint32_t orientation = 0; // 0 entries along y, 1 along x
    int32_t initialCount = 0;
    const char* countPath = nullptr;
    uint32_t firstIndex = 0;
    float scrollSpeed = 0.0f;
    const char* forwardTrigger = nullptr;
    const char* backwardTrigger = nullptr;
    const DovBinding::BindingManager* context = nullptr;
    uint32_t maskA = kNoElement;
    uint32_t maskB = kNoElement;
};

enum ERepeatingListState : uint32_t
{
    kListFree = 0,
    kListWaiting = 1,
    kListBuilding = 2,
    kListRendering = 3,
    kListDone = 4,
};

struct RepeatingListEntry
{
    uint32_t id = 0;
    uint8_t built = 0;
    LayoutInstance* instance = nullptr;
    KoMathVPU::Vector4 position{0, 0, 0, 0};
    KoMathVPU::Vector4 size{1, 1, 1, 1};
    KoMathVPU::Vector4 scale{1, 1, 1, 1};
};

struct UIRepeatingList
{
    static constexpr uint32_t kMaxEntries = 12;

    uint32_t owner = 0;
    uint32_t id = 0;
    RepeatingListEntry entries[kMaxEntries];
    uint32_t entryCount = 0;
    FixedStringN<128> itemPath;
    uint32_t state = kListFree;
    uint32_t templateId = 0;
    const DovResource::THandle* templateHandle = nullptr;
    KoMathVPU::Vector4 alongGap{0, 0, 0, 0};
    KoMathVPU::Vector4 crossStep{0, 0, 0, 0};
    int32_t count = 0;
    DovBinding::BindingPath countPath;
    DovUIAnimation::CachedBoundValue countReader;
    uint32_t orientation = 0;
    uint32_t firstIndex = 0;
    float scrollSpeed = 0.0f;
    float scrollOffset[2] = {0.0f, 0.0f};
    DovBinding::BindingPath forwardPath;
    DovBinding::BindingPath backwardPath;
    DovUIAnimation::CachedBoundValue forwardReader;
    DovUIAnimation::CachedBoundValue backwardReader;
    uint8_t scrollingForward = 0;
    uint8_t scrollingBackward = 0;
    uint32_t parameters[2] = {kNoElement, kNoElement};
    // The list's rectangle, set by the element builder.
    KoMathVPU::Vector4 origin{0, 0, 0, 0};
    KoMathVPU::Vector4 extent{0, 0, 0, 0};
};

class UIRepeatingListManager
{
public:
    static constexpr uint32_t kLists = 4;
    static constexpr uint32_t kTemplateKeyWord = 1;
    static constexpr uint8_t kTemplateKeyByte = 0;

    // Templates come from the store, entry instances and their bindings from the heap record.
    void Initialise(LayoutDefinitionStore* templates, UIAllocationPoolRecord* heap);
    void Reset(ElementPool* pool, DovBinding::BindingTree* tree);
    UIRepeatingList* CreateList(const RepeatingListArgs& args);
    // As CreateList, also registered for updates; null when four are registered.
    UIRepeatingList* CreateRegisteredList(const RepeatingListArgs& args);
    // Every registered list of the owner gives back its template and entries and leaves the table.
    void DestroyLists(uint32_t owner, ElementPool* pool, DovBinding::BindingTree* tree);
    void Update(ElementPool* pool, const LayoutServices* services);
    // One list's step, for registered and unregistered lists alike.
    void UpdateList(UIRepeatingList& list, ElementPool* pool, const LayoutServices* services);
    void Place(UIRepeatingList& list, ElementPool* pool, const LayoutServices* services);

    UIRepeatingList lists[kLists];
    UIRepeatingList* registered[kLists] = {};
    uint32_t registeredCount = 0;

private:
    void ReleaseList(UIRepeatingList& list, ElementPool* pool, DovBinding::BindingTree* tree);
    void RefreshEntrySize(RepeatingListEntry& entry, ElementPool* pool);

    LayoutDefinitionStore* templates = nullptr;
    UIAllocationPoolRecord* heap = nullptr;
};

// The process-wide id counter shared by lists and entries.
uint32_t NextRepeatingListId();
} // namespace UILayouts
