/*
 * Drives one layout from request to world matrix. Init stores the parameters and asks for the
 * definition, Update builds the elements once it is loaded and the layout is shown, and hiding the
 * layout releases them again. The state field decides what an update does, and Reload sends the
 * layout through a countdown and a fresh request. Elements are held as ids into a shared pool,
 * while binding paths come from a heap record that counts them. Updates of a shown layout end by
 * advancing its players and composing the matrix, and the instance acts as transform provider for
 * the elements it built.
 */
#include "ui/layouts/layout_instance.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "core/memory/memory_heap.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"
#include "resource/vastrel_definition.h"
#include "ui/layouts/element_builder.h"
#include "ui/layouts/element_records.h"
#include "ui/layouts/layout_elements.h"
#include "ui/layouts/repeating_list.h"
#include "ui/managers/ui_record_reader.h"
#include "ui/pages/ui_compacting_arena.h"

namespace UILayouts
{
namespace
{
uint32_t g_drawCounter = 0;


// The element record's base record: the "BaseElement" field of its data definition, in place or,
// when the field is stored by reference, where its pointer leads. Null when there is none.
const uint8_t* FindBaseRecord(const VastrelInstance* record)
{
    if (record == nullptr || !record->data)
        return nullptr;
    const VastrelFieldRecord* field = record->FindField(BaseRecord::kFieldName);
    if (field == nullptr)
        return nullptr;
    const uint8_t* at = record->data.Get() + field->offset;
    if ((field->type & kVastrelListFlag) != 0)
        return UIRecord::Pointer(at, 0);
    return at;
}

// Where the base element field lies in the record's data (a map record's own fields must lie
// before it); 0 without the field.
uint32_t BaseFieldOffset(const VastrelInstance* record)
{
    const VastrelFieldRecord* field = record != nullptr ? record->FindField(BaseRecord::kFieldName) : nullptr;
    return field != nullptr ? field->offset : 0;
}

uint32_t RecordTypeId(const VastrelInstance* record)
{
    const VastrelDefinition* definition = record != nullptr ? record->GetDefinition() : nullptr;
    return definition != nullptr ? definition->leading[0] : 0;
}
} // namespace

uint32_t AdvanceDrawCounter()
{
    // The counter is added to a multiple of kOrderStep to form a draw key, so it starts over on
    // reaching that step; otherwise a key could run into the range of the next orderIndex.
    g_drawCounter += LayoutInstance::kCounterStep;
    if (g_drawCounter >= LayoutInstance::kOrderStep)
        g_drawCounter = 0;
    return g_drawCounter;
}

uint32_t DrawCounter() { return g_drawCounter; }
void ResetDrawCounterForTests() { g_drawCounter = 0; }
void SetDrawCounterForTests(uint32_t value) { g_drawCounter = value; }

// Old path pointers are overwritten here, not freed, so an instance that is used again must have
// released its bindings first.
void LayoutInstance::Setup(const LayoutInstanceParams& params, uint32_t owner)
{
    AssignId();
    active = 1;
    definitionId = params.definitionId;
    ownerId = owner;
    elementCount = 0;
    countAtLastBuild = 0;
    latestEnds[0] = latestEnds[1] = 0;
    instanceTransform = Identity();
    boundMatrix = Identity();
    worldMatrix = Identity();
    shown = params.initiallyShown;
    prefix.Truncate(0);
    prefix.Append(params.namePrefix != nullptr ? params.namePrefix : "");
    anchor = params.anchor;
    // NewBindingPath takes its memory from this heap, so it has to be set before the transform
    // loop and the matrix path below.
    heap = params.heap;
    const DovBinding::BindingManager* context = Context(params.gameLogic);
    transformCount = params.transformCount < LayoutInstanceParams::kMaxTransforms ? params.transformCount
                                                                                   : LayoutInstanceParams::kMaxTransforms;
    // The loop covers the whole table, not just the used part, so entries left from a longer
    // earlier setup are cleared.
    for (uint32_t i = 0; i < LayoutInstanceParams::kMaxTransforms; ++i)
    {
        LayoutTransformOp& op = transforms[i];
        op = LayoutTransformOp();
        if (i >= transformCount)
            continue;
        op.constant = params.transforms[i].value;
        op.value = op.constant;
        op.kind = params.transforms[i].kind;
        op.bound.SetPath(NewBindingPath(params.transforms[i].bindingPath, context));
    }
    nameIndex = params.nameIndex;
    orderIndex = params.orderIndex;
    drawKey = 0;
    view = kViewMain;
    boundMatrixPath = NewBindingPath(params.boundMatrixPath, context);
    AttachAnimationSets(params);
    if (params.viewName != nullptr)
        view = LayoutViewFromName(params.viewName);
}

void LayoutInstance::AttachAnimationSets(const LayoutInstanceParams& params)
{
    players.Init(params.heap);
    if (params.heap == nullptr)
        return;
    const uint32_t sets = params.animationSetCount < LayoutInstanceParams::kMaxAnimationSets
                              ? params.animationSetCount
                              : LayoutInstanceParams::kMaxAnimationSets;
    for (uint32_t i = 0; i < sets; ++i)
        players.AttachSet(params.animationSets[i], Context(params.gameLogic));
}

void LayoutInstance::Init(const LayoutInstanceParams& params, uint32_t owner)
{
    Setup(params, owner);
    reloadCountdown = 0;
    definitionSource = 0;
    store = params.storeContext;
    requestWords[0] = params.requestWords[0];
    requestWords[1] = params.requestWords[1];
    // A definition handed in directly wins over the cache, and the cache over the store. The cache
    // branch alone sets definitionSource to 1, and ReleaseDefinition relies on that to give the
    // definition back to the right place. A direct definition must come with the id
    // kDirectDefinitionId, or its number would be released to the store.
    if (params.definition != nullptr)
        definition = params.definition;
    else if (params.useCache != 0)
    {
        definition = params.cache != nullptr ? params.cache->AddRef(params.definitionId, kDefinitionCacheKey) : nullptr;
        definitionSource = 1;
    }
    else
        definition = store != nullptr ? store->RequestByNumber(params.definitionId, kDefinitionKeyWord,
                                                               kDefinitionKeyByte, requestWords[0], requestWords[1])
                                      : nullptr;
    maskA = maskB = kNoElement;
    // Set even when no definition could be had; the instance then stays waiting, and later updates
    // look again.
    state = kLayoutWaiting;
}

DovBinding::BindingPath* LayoutInstance::NewBindingPath(const char* text, const DovBinding::BindingManager* context)
{
    // Null is a normal result here, for a value without a binding as well as for a missing heap,
    // and callers store it as it is.
    if (text == nullptr || *text == 0 || heap == nullptr || heap->heap == nullptr)
        return nullptr;
    void* memory = heap->heap->Allocate(sizeof(DovBinding::BindingPath), 16);
    if (memory == nullptr)
        return nullptr;
    ++heap->liveBlocks;
    DovBinding::BindingPath* path = new (memory) DovBinding::BindingPath();
    path->Parse(text, context);
    return path;
}

void LayoutInstance::FreePath(DovBinding::BindingPath*& path)
{
    if (path != nullptr && heap != nullptr && heap->heap != nullptr)
    {
        heap->heap->Free(path);
        if (heap->liveBlocks > 0)
            --heap->liveBlocks;
    }
    // Cleared in every case, so a second release finds nothing to free.
    path = nullptr;
}

void LayoutInstance::ReleaseBindings()
{
    for (LayoutTransformOp& op : transforms)
    {
        FreePath(op.bound.path);
        op.bound = DovUIAnimation::CachedBoundValue();
    }
    FreePath(boundMatrixPath);
}

void LayoutInstance::ReleaseDefinition(LayoutDefinitionStore* fromStore, LayoutDefinitionCache* cache)
{
    // A cached definition goes back to the cache and a requested one to the store. A direct one is
    // given back to neither.
    if (definitionSource == 1)
    {
        if (cache != nullptr)
            cache->Release(definitionId, kDefinitionCacheKey);
    }
    else if (fromStore != nullptr && definitionId != kDirectDefinitionId)
        fromStore->ReleaseByNumber(definitionId, kDefinitionKeyWord, kDefinitionKeyByte);
}

void LayoutInstance::Destroy(LayoutDefinitionStore* fromStore, LayoutDefinitionCache* cache, ElementPool* pool,
                             UIRepeatingListManager* lists, DovBinding::BindingTree* tree,
                             const DovBinding::BindingManager* context)
{
    ReleaseBindings();
    players.ReleaseAll();
    ReleaseElements(pool, lists, tree, context);
    // The release looks at definitionId, so the id may be zeroed only afterwards.
    ReleaseDefinition(fromStore, cache);
    definitionId = 0;
    definition = nullptr;
}

void LayoutInstance::Reload(LayoutDefinitionStore* fromStore, ElementPool* pool, UIRepeatingListManager* lists,
                            DovBinding::BindingTree* tree, const DovBinding::BindingManager* context)
{
    ReleaseElements(pool, lists, tree, context);
    if (definitionSource != 1)
        ReleaseDefinition(fromStore, nullptr);
    definition = nullptr;
    reloadCountdown = kReloadUpdates;
    state = kLayoutReloading;
}

void LayoutInstance::Update(LayoutDefinitionStore* fromStore, ElementPool* pool, UIRepeatingListManager* lists,
                            const LayoutServices* services)
{
    // A call takes one state step at most. A build that finds the definition not loaded leaves the
    // state at waiting, so it is tried again on the next update.
    if (state == kLayoutWaiting)
        BuildElements(pool, lists, services);
    else if (state == kLayoutBuilt && shown == 0)
    {
        // Hiding drops the elements but not the definition, so showing the layout again rebuilds
        // it without a new request.
        ReleaseElements(pool, lists, services != nullptr ? services->tree : nullptr, Context(services));
        state = kLayoutWaiting;
    }
    else if (state == kLayoutReloading)
    {
        // A countdown of 2 uses up two updates and the third makes the request. Building can start
        // on the update after that at the earliest, because this branch has already been chosen.
        if (reloadCountdown >= 1)
            --reloadCountdown;
        else
        {
            state = kLayoutWaiting;
            LayoutDefinitionStore* from = fromStore != nullptr ? fromStore : store;
            definition = from != nullptr ? from->RequestByNumber(definitionId, kDefinitionKeyWord, kDefinitionKeyByte,
                                                                 requestWords[0], requestWords[1])
                                         : nullptr;
            definitionSource = 0;
        }
    }
    Animate(services);
}

bool LayoutInstance::AddElementId(uint32_t elementId)
{
    if (elementCount >= kMaxElements)
        return false;
    elementIds[elementCount++] = elementId;
    return true;
}

void LayoutInstance::BuildElements(ElementPool* pool, UIRepeatingListManager* lists, const LayoutServices* services)
{
    if (!IsDefinitionLoaded() || shown == 0)
        return;
    const uint8_t* data = definition->GetData();
    const UIRecord::List records = UIRecord::ListAt(data, LayoutDefinitionRecord::kElements);
    for (uint32_t i = 0; i < records.count && pool != nullptr; ++i)
    {
        // Checked for each record, since builders use up both the id table and the pool. When
        // either is full the remaining records are dropped, and the elements made so far stay.
        if (elementCount >= kMaxElements || pool->FindFreeSlot() == kNoElement)
            break;
        const VastrelInstance* record = reinterpret_cast<const VastrelInstance*>(UIRecord::PointerAt(records, i));
        const uint8_t* base = FindBaseRecord(record);
        if (base == nullptr)
            continue;
        const uint8_t* own = record->data.Get();
        switch (RecordTypeId(record))
        {
        case kTypeEmpty:
            ElementBuilder::BuildEmpty(*this, *pool, base, own, services);
            break;
        case kTypeShape:
            ElementBuilder::BuildShape(*this, *pool, base, own, services);
            break;
        case kTypeImage:
            ElementBuilder::BuildImage(*this, *pool, base, own, services);
            break;
        case kTypeNamedImage:
            ElementBuilder::BuildNamedImage(*this, *pool, base, own, services);
            break;
        case kTypeMask:
            ElementBuilder::BuildMask(*this, *pool, base, own, services);
            break;
        case kTypeRepeatingList:
            // This goes to the list manager instead of the pool; ReleaseElements clears lists by
            // ownerId, not by element id.
            ElementBuilder::BuildRepeatingList(*this, lists, base, own, services);
            break;
        case kTypeText:
            ElementBuilder::BuildText(*this, *pool, base, own, services);
            break;
        case kTypeRichText:
            ElementBuilder::BuildRichText(*this, *pool, base, own, services);
            break;
        case kTypeScrollingText:
            ElementBuilder::BuildScrollingText(*this, *pool, base, own, services);
            break;
        case kTypeTextList:
            ElementBuilder::BuildTextList(*this, *pool, base, own, services);
            break;
        case kTypeMiniMap:
        case kTypeMap:
            // A map record too short for its own fields builds nothing. The record, its texts
            // and its icons are read only inside the resource that holds it: the layout's own,
            // or the one the element list's import leads into.
            if (BaseFieldOffset(record) >= MapRecord::kBytes)
            {
                const DovResource::THandle list = UIRecord::PointeeResource(*definition, data + LayoutDefinitionRecord::kElements);
                // List entries are 4 bytes each, so record 3 has its pointer at byte 12. The index
                // is widened first so that the product cannot wrap.
                const DovResource::THandle held = UIRecord::PointeeResource(list, records.items + uint64_t(i) * 4);
                const DovResource::THandle* layout = definition;
                // For the length of this call, definition points at the resource that holds the
                // record. It is a local handle, so the layout's own pointer must be put back
                // before this block ends, and nothing may keep the temporary one.
                definition = &held;
                ElementBuilder::BuildMap(*this, *pool, base, own, services, RecordTypeId(record) == kTypeMiniMap);
                definition = layout;
            }
            break;
        default:
            // An unknown type makes nothing.
            break;
        }
    }
    const uint32_t counter = AdvanceDrawCounter();
    // Keys are grouped by orderIndex, and the counter spreads layouts that share one. With
    // orderIndex 2 the key lies from 2 * kOrderStep up to, but not including, 3 * kOrderStep.
    drawKey = orderIndex * kOrderStep + counter;
    ApplyDrawOrder(pool);
    // AttachElements runs up to this count, so it has to be set before that call.
    countAtLastBuild = elementCount;
    AttachElements(pool);
    SetActive(pool, active);
    state = kLayoutBuilt;
}

void LayoutInstance::ReleaseElements(ElementPool* pool, UIRepeatingListManager* lists, DovBinding::BindingTree* tree,
                                     const DovBinding::BindingManager* context)
{
    for (uint32_t i = 0; i < elementCount && i < kMaxElements; ++i)
    {
        if (pool != nullptr && IsElementId(elementIds[i]))
            pool->Free(elementIds[i], tree, context);
        elementIds[i] = kNoElement;
    }
    if (lists != nullptr)
        lists->DestroyLists(ownerId, pool, tree);
    // Rewound rather than released, so the animation sets attached by Init can serve the next
    // build too.
    players.Reset();
    elementCount = 0;
    countAtLastBuild = 0;
    maskA = maskB = kNoElement;
}

void LayoutInstance::ReleaseIfHidden(ElementPool* pool, UIRepeatingListManager* lists, DovBinding::BindingTree* tree,
                                     const DovBinding::BindingManager* context)
{
    if (shown != 0)
        return;
    ReleaseElements(pool, lists, tree, context);
    state = kLayoutWaiting;
}

bool LayoutInstance::AreElementsSettled(const ElementPool* pool) const
{
    for (uint32_t i = 0; i < elementCount && i < kMaxElements; ++i)
    {
        const UIElement* element = pool != nullptr ? pool->Get(elementIds[i]) : nullptr;
        if (element == nullptr)
            continue;
        // Compared exactly, since settled progress is reported as 1.0 itself. Ids without a live
        // element were skipped above, so a layout with no elements counts as settled.
        if (element->GetAnimationProgress() != 1.0f)
            return false;
    }
    return true;
}

void LayoutInstance::SetActive(ElementPool* pool, uint8_t flag)
{
    if (flag == active)
        return;
    // Inactive differs from not shown: the elements keep their slots and are merely hidden, and
    // Animate pauses the instance's own players.
    active = flag;
    for (uint32_t i = 0; i < elementCount && i < kMaxElements; ++i)
        if (UIElement* element = pool != nullptr ? pool->Get(elementIds[i]) : nullptr)
            element->SetHidden(flag == 0);
}

void LayoutInstance::ApplyDrawOrder(ElementPool* pool)
{
    for (uint32_t i = 0; i < elementCount && i < kMaxElements; ++i)
        if (UIElement* element = pool != nullptr ? pool->Get(elementIds[i]) : nullptr)
        {
            // The spacing follows the position in elementIds, so an entry without an element still
            // uses its step: index 3 gets drawKey + 3 * kElementStep whether or not index 2 is
            // live.
            element->drawKey = drawKey + kElementStep * i;
            element->ApplyDrawOrder();
        }
}

void LayoutInstance::AppendElements(const uint32_t* ids, uint32_t count)
{
    // The instance takes over these ids and frees them with its other elements. Ids added after a
    // build lie beyond countAtLastBuild, so AttachElements does not reach them.
    for (uint32_t i = 0; ids != nullptr && i < count && i < kMaxElements; ++i)
        if (!AddElementId(ids[i]))
            return;
}

void LayoutInstance::AttachElements(ElementPool* pool)
{
    for (uint32_t i = 0; i < countAtLastBuild && i < kMaxElements; ++i)
        if (UIElement* element = pool != nullptr ? pool->Get(elementIds[i]) : nullptr)
            element->SetTransformProvider(this);
}

void LayoutInstance::ResolveName(const char* text, FixedString& out) const
{
    // With the prefix Hud, Score becomes Hud.Score and ~Score becomes Score, the tilde leaving the
    // prefix out. Without a prefix the text is copied as it is, tilde included. With nameIndex 3
    // as well, Slot#.Icon becomes Hud.Slot3.Icon.
    out.Truncate(0);
    if (text == nullptr)
        return;
    if (prefix.GetLength() == 0)
        out.Append(text);
    else if (*text == 0)
        return;
    else if (*text == '~')
        out.Append(text + 1);
    else
    {
        out.Append(prefix.GetText());
        out.Append(".");
        out.Append(text);
    }
    if (nameIndex == -1)
        return;
    // The search covers the joined name, so a # in the prefix counts too.
    const uint32_t hash = out.FindChar('#', -1);
    if (hash == FixedString::kNotFound)
        return;
    FixedStringN<256> after;
    // The tail is copied before the cut, which would otherwise remove it along with the #.
    after.Append(out.GetText() + hash + 1);
    out.Truncate(hash);
    out.AppendFormat("%d", nameIndex);
    out.Append(after.GetText());
}

// Tells whether a request describes what this instance was set up with. The prefix is compared
// without regard to case, and transforms by kind and constant x, y and z; their binding paths and
// w are left out.
bool LayoutInstance::MatchesParams(const LayoutInstanceParams& params) const
{
    const char* other = params.namePrefix != nullptr ? params.namePrefix : "";
    if (strcasecmp(prefix.GetText(), other) != 0)
        return false;
    if (transformCount != params.transformCount)
        return false;
    for (uint32_t i = 0; i < transformCount; ++i)
    {
        const LayoutTransformOp& a = transforms[i];
        const LayoutInstanceParams::TransformOperation& b = params.transforms[i];
        if (a.kind != b.kind || a.constant.x != b.value.x || a.constant.y != b.value.y || a.constant.z != b.value.z)
            return false;
    }
    return nameIndex == params.nameIndex;
}

void LayoutInstance::Animate(const LayoutServices* services)
{
    if (shown == 0)
        return;
    const DovBinding::BindingManager* context = Context(services);
    if (boundMatrixPath != nullptr && boundMatrixPath->componentCount >= 1)
    {
        DovBinding::Matrix44BindingReader reader(boundMatrixPath, context);
        KoMathVPU::Matrix44 m = Identity();
        // Read into a local and copied only on success, so a failed read leaves the last good
        // matrix in place.
        reader.Read(&m);
        if (!reader.HasFailed())
            boundMatrix = m;
    }
    const uint64_t time = services != nullptr ? LayoutTimeValue(*services) : 0;
    // Players are told of the pause, not skipped, while the layout is inactive. Advance and Apply
    // both come before the getters below, so the matrix is composed from this update's animation.
    players.Advance(active == 0, context, services != nullptr ? services->watcher : nullptr,
                    services != nullptr ? services->drawList : nullptr, time);
    players.Apply();
    instanceTransform = ComposeTransformOps(transforms, transformCount, anchor, context);
    float sx = 1.0f, sy = 1.0f;
    players.GetScale(sx, sy);
    const KoMathVPU::Matrix44 a =
        ComputeAnimatedTransform(sx, sy, players.GetPosition(0.0f, 0.0f), players.GetRotation(), anchor);
    worldMatrix = PlaceInView(Multiply(instanceTransform, a), view, services);
}
} // namespace UILayouts
