/*
 * Moves each list through a fixed sequence of states, at most one transition an update: wait for
 * the template, settle the number of entries, build an instance for each, then keep them updated.
 * UpdateList drives this and ends in Place, which measures the entries, applies a running slide
 * and writes positions into the instances' first transform. The registered table and the binding
 * readers are given addresses inside the manager's own records, so records are reset in place and
 * never moved.
 */
#include "ui/layouts/repeating_list.h"

#include <new>

#include "core/memory/memory_heap.h"
#include "core/time/game_clock.h"
#include "ui/layouts/layout_elements.h"
#include "ui/layouts/layout_instance.h"
#include "ui/pages/ui_compacting_arena.h"

namespace UILayouts
{
namespace
{
uint32_t g_listIds = 0;

// Both are cleared first, so a null or empty text leaves an invalid path, which callers test with
// IsValid before reading. The reader is handed the path's address, so the two belong in one list
// record.
void ParseOptional(DovBinding::BindingPath& path, DovUIAnimation::CachedBoundValue& reader, const char* text,
                   const DovBinding::BindingManager* context)
{
    path = DovBinding::BindingPath();
    reader = DovUIAnimation::CachedBoundValue();
    if (text != nullptr && *text != 0)
    {
        path.Parse(text, context);
        reader.SetPath(&path);
    }
}

KoMathVPU::Vector4 Vector4Lanes(float v) { return KoMathVPU::Vector4{v, v, v, v}; }
} // namespace

uint32_t NextRepeatingListId() { return ++g_listIds; }

void UIRepeatingListManager::Initialise(LayoutDefinitionStore* store, UIAllocationPoolRecord* record)
{
    templates = store;
    heap = record;
    for (UIRepeatingList& list : lists)
        list = UIRepeatingList();
    for (UIRepeatingList*& r : registered)
        r = nullptr;
    registeredCount = 0;
}

// Walks the records, not the table, so lists made with CreateList and never registered are
// released too.
void UIRepeatingListManager::Reset(ElementPool* pool, DovBinding::BindingTree* tree)
{
    for (UIRepeatingList*& r : registered)
        r = nullptr;
    registeredCount = 0;
    for (UIRepeatingList& list : lists)
        if (list.state != kListFree)
            ReleaseList(list, pool, tree);
}

// Null when all four records are in use. The list is not in the table, so Update passes over it
// and the caller steps it with UpdateList.
UIRepeatingList* UIRepeatingListManager::CreateList(const RepeatingListArgs& args)
{
    UIRepeatingList* list = nullptr;
    for (UIRepeatingList& candidate : lists)
        if (candidate.state == kListFree)
        {
            list = &candidate;
            break;
        }
    if (list == nullptr)
        return nullptr;
    *list = UIRepeatingList();
    list->owner = args.owner;
    list->id = NextRepeatingListId();
    // A leading '~' takes the rest as it stands, otherwise an index marker is added: "~Hud.Rows"
    // gives "Hud.Rows", "Cars" gives "Cars[#]", and null gives "[#]".
    const char* path = args.path != nullptr ? args.path : "";
    if (*path == '~')
        list->itemPath.Append(path + 1);
    else
    {
        list->itemPath.Append(path);
        list->itemPath.Append("[#]");
    }
    list->templateId = args.templateId;
    list->alongGap = Vector4Lanes(float(args.alongGap));
    list->crossStep = Vector4Lanes(float(args.crossStep));
    list->count = args.initialCount;
    ParseOptional(list->countPath, list->countReader, args.countPath, args.context);
    list->orientation = args.orientation != 0 ? 1u : 0u;
    list->firstIndex = args.firstIndex;
    list->scrollSpeed = args.scrollSpeed;
    ParseOptional(list->forwardPath, list->forwardReader, args.forwardTrigger, args.context);
    ParseOptional(list->backwardPath, list->backwardReader, args.backwardTrigger, args.context);
    list->parameters[0] = args.maskA;
    list->parameters[1] = args.maskB;
    // DestroyLists releases with the same number and keys. Without a store the handle stays null
    // and the list never leaves the waiting state.
    list->templateHandle = templates != nullptr
                               ? templates->RequestByNumber(args.templateId, kTemplateKeyWord, kTemplateKeyByte, 0, 0)
                               : nullptr;
    list->state = kListWaiting;
    return list;
}

UIRepeatingList* UIRepeatingListManager::CreateRegisteredList(const RepeatingListArgs& args)
{
    if (registeredCount >= kLists)
        return nullptr;
    UIRepeatingList* list = CreateList(args);
    if (list != nullptr)
        registered[registeredCount++] = list;
    return list;
}

// The block goes back through Free after an explicit destructor call, because the instance was
// built by placement new in heap memory. The default record assigned at the end is in state
// kListFree, so CreateList can take it again.
void UIRepeatingListManager::ReleaseList(UIRepeatingList& list, ElementPool* pool, DovBinding::BindingTree* tree)
{
    for (uint32_t i = 0; i < list.entryCount && i < UIRepeatingList::kMaxEntries; ++i)
    {
        RepeatingListEntry& entry = list.entries[i];
        if (entry.instance != nullptr)
        {
            entry.instance->Destroy(nullptr, nullptr, pool, this, tree, nullptr);
            entry.instance->~LayoutInstance();
            if (heap != nullptr && heap->heap != nullptr)
            {
                heap->heap->Free(entry.instance);
                if (heap->liveBlocks > 0)
                    --heap->liveBlocks;
            }
            entry.instance = nullptr;
        }
    }
    list = UIRepeatingList();
}

// Removal moves the last pointer into slot i, so i advances only past lists that are kept. With
// owners 0, 1, 0, 1 and owner 1 destroyed, slot 1 receives the other list of owner 1, is checked
// again, then receives a list of owner 0.
void UIRepeatingListManager::DestroyLists(uint32_t owner, ElementPool* pool, DovBinding::BindingTree* tree)
{
    for (uint32_t i = 0; i < registeredCount;)
    {
        UIRepeatingList* list = registered[i];
        if (list->owner != owner)
        {
            ++i;
            continue;
        }
        // Out of the table first: the entries' own instances carry the same owner id.
        registered[i] = registered[--registeredCount];
        registered[registeredCount] = nullptr;
        // Has to come before ReleaseList, which resets templateId to 0.
        if (templates != nullptr)
            templates->ReleaseByNumber(list->templateId, kTemplateKeyWord, kTemplateKeyByte);
        ReleaseList(*list, pool, tree);
    }
}

void UIRepeatingListManager::Update(ElementPool* pool, const LayoutServices* services)
{
    for (uint32_t i = 0; i < registeredCount; ++i)
        UpdateList(*registered[i], pool, services);
}

void UIRepeatingListManager::UpdateList(UIRepeatingList& list, ElementPool* pool, const LayoutServices* services)
{
    const DovBinding::BindingManager* context = services != nullptr ? services->bindings : nullptr;
    if (list.state == kListWaiting)
    {
        if (list.templateHandle != nullptr && list.templateHandle->GetData() != nullptr)
            list.state = kListBuilding;
    }
    else if (list.state == kListBuilding)
    {
        // A valid count path is read over the initial count, and only in this state, so later
        // changes of the bound value leave the list as it is. A bound 20 gives count 20 but 12
        // entries; -3 gives 0 for both.
        int32_t count = list.count;
        if (list.countPath.IsValid())
            list.countReader.Read(context, count);
        if (count < 0)
            count = 0;
        list.count = count;
        const uint32_t n = uint32_t(count) < UIRepeatingList::kMaxEntries ? uint32_t(count) : UIRepeatingList::kMaxEntries;
        for (uint32_t i = 0; i < n; ++i)
        {
            list.entries[i] = RepeatingListEntry();
            list.entries[i].id = NextRepeatingListId();
        }
        list.entryCount = n;
        list.state = kListRendering;
    }
    else if (list.state == kListRendering)
    {
        uint32_t i = 0;
        // Entries are built in order, and one update goes on to the next as long as each reports
        // IsBuilt. A break keeps the state, so the following update skips finished entries and
        // resumes where this one stopped, also after a failed allocation.
        for (; i < list.entryCount; ++i)
        {
            RepeatingListEntry& entry = list.entries[i];
            if (entry.built != 0)
                continue;
            if (entry.instance == nullptr)
            {
                if (heap == nullptr || heap->heap == nullptr)
                    break;
                void* memory = heap->heap->Allocate(sizeof(LayoutInstance), 16);
                if (memory == nullptr)
                    break;
                ++heap->liveBlocks;
                entry.instance = new (memory) LayoutInstance();
                LayoutInstanceParams params;
                params.definition = list.templateHandle;
                params.definitionId = kDirectDefinitionId;
                // The index fills the marker in the prefix: entry 2 of "Cars[#]" resolves "Speed"
                // to "Cars[2].Speed".
                params.namePrefix = list.itemPath.GetText();
                params.nameIndex = int32_t(i);
                params.transformCount = 1;
                params.transforms[0].kind = kTransformTranslate;
                params.heap = heap;
                params.gameLogic = services;
                // The entries answer to no owner: releasing their elements leaves the lists of
                // the layout that made this one alone.
                entry.instance->Init(params, kNoElement);
                entry.instance->maskA = list.parameters[0];
                entry.instance->maskB = list.parameters[1];
            }
            entry.instance->Update(nullptr, pool, this, services);
            if (!entry.instance->IsBuilt())
                break;
            entry.built = 1;
        }
        if (i == list.entryCount)
            list.state = kListDone;
    }
    else if (list.state == kListDone)
    {
        for (uint32_t i = 0; i < list.entryCount; ++i)
            if (list.entries[i].instance != nullptr)
                list.entries[i].instance->Update(nullptr, pool, this, services);
    }
    // firstIndex may equal entryCount, which puts every entry before the origin. A larger value
    // would take Place beyond the entries in use, so nothing is placed then.
    if (list.entryCount > 0 && list.firstIndex <= list.entryCount)
        Place(list, pool, services);
}

// The size is the farthest edge of the elements, measured from 0 and at least 1 in each lane. An
// element at x 10 and 50 wide gives 60.
void UIRepeatingListManager::RefreshEntrySize(RepeatingListEntry& entry, ElementPool* pool)
{
    float size[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (entry.instance != nullptr && pool != nullptr)
        for (uint32_t i = 0; i < entry.instance->elementCount; ++i)
        {
            UIElement* element = pool->Get(entry.instance->elementIds[i]);
            if (element == nullptr)
                continue;
            const KoMathVPU::Vector4 p = element->GetPosition();
            const KoMathVPU::Vector4 s = element->GetScaledSize();
            const float lanes[4] = {p.x + s.x, p.y + s.y, p.z + s.z, p.w + s.w};
            for (int k = 0; k < 4; ++k)
                if (lanes[k] > size[k])
                    size[k] = lanes[k];
        }
    entry.size = KoMathVPU::Vector4{size[0], size[1], size[2], size[3]};
}

// Triggers come before the new sizes and positions, because a slide starts from where the previous
// placement left the entries.
void UIRepeatingListManager::Place(UIRepeatingList& list, ElementPool* pool, const LayoutServices* services)
{
    const DovBinding::BindingManager* context = services != nullptr ? services->bindings : nullptr;
    const int axis = list.orientation == 0 ? 1 : 0;
    const int cross = 1 - axis;
    auto lane = [](const KoMathVPU::Vector4& v, int k) { return k == 0 ? v.x : v.y; };

    uint8_t forward = 0, backward = 0;
    if (list.forwardPath.IsValid())
        list.forwardReader.Read(context, forward);
    if (list.backwardPath.IsValid())
        list.backwardReader.Read(context, backward);
    // The entry's last coordinate becomes the distance to slide. With origin and entry at x 100
    // and 30 units a step, the offset starts at 100, drops to 70 in this same update and shows the
    // entry at 170.
    if (forward != 0 && list.firstIndex < list.entryCount)
    {
        list.scrollOffset[axis] = lane(list.entries[list.firstIndex].position, axis);
        list.scrollingForward = 1;
    }
    else if (backward != 0 && list.firstIndex >= 1 && list.firstIndex - 1 < list.entryCount)
    {
        list.scrollOffset[axis] = lane(list.entries[list.firstIndex - 1].position, axis);
        list.scrollingBackward = 1;
    }

    if (list.scrollingForward != 0 || list.scrollingBackward != 0)
    {
        const GameClock* clock = services != nullptr ? services->gameClock : nullptr;
        const float step = clock != nullptr ? clock->step * clock->scale : 0.0f;
        list.scrollOffset[axis] -= step * list.scrollSpeed;
        // Held at 0 so the row stops on its origin: with 10 left, a step of 30 ends the slide
        // instead of overshooting by 20.
        if (list.scrollOffset[axis] <= 0.0f)
        {
            list.scrollOffset[0] = list.scrollOffset[1] = 0.0f;
            list.scrollingForward = list.scrollingBackward = 0;
        }
    }

    float origin[2] = {list.origin.x, list.origin.y};
    const float sign = list.scrollingForward != 0 ? 1.0f : (list.scrollingBackward != 0 ? -1.0f : 0.0f);
    origin[0] += sign * list.scrollOffset[0];
    origin[1] += sign * list.scrollOffset[1];
    const float gap = list.alongGap.x;
    const float step = list.crossStep.x;

    for (uint32_t i = 0; i < list.entryCount; ++i)
        RefreshEntrySize(list.entries[i], pool);

    float at[2] = {origin[0], origin[1]};
    // Going down from the entry before firstIndex, each moves back by its own size plus the gap:
    // origin y 200, height 20 and gap 4 give 176. With firstIndex 0 the body never runs.
    for (uint32_t i = list.firstIndex; i-- > 0;)
    {
        RepeatingListEntry& e = list.entries[i];
        at[axis] -= lane(e.size, axis) + gap;
        at[cross] -= step;
        e.position = KoMathVPU::Vector4{at[0], at[1], 0.0f, 0.0f};
    }
    at[0] = origin[0];
    at[1] = origin[1];
    // The entry at firstIndex lands on the origin; later ones move on by the size of the entry
    // before them plus the gap, here 200, 224, 248.
    for (uint32_t i = list.firstIndex; i < list.entryCount; ++i)
    {
        RepeatingListEntry& e = list.entries[i];
        if (i > list.firstIndex)
        {
            const RepeatingListEntry& prev = list.entries[i - 1];
            at[axis] += lane(prev.size, axis) + gap;
            at[cross] += step;
        }
        e.position = KoMathVPU::Vector4{at[0], at[1], 0.0f, 0.0f};
    }
    // UpdateList has already updated the instances by now, so their next Update is the first to
    // see these values.
    for (uint32_t i = 0; i < list.entryCount; ++i)
        if (LayoutInstance* instance = list.entries[i].instance)
        {
            instance->transforms[0].constant = list.entries[i].position;
            instance->transforms[0].value = list.entries[i].position;
        }
}
} // namespace UILayouts
