/*
 * Keeps UI layouts in a fixed table of slots and steps a group of screens through loading, use and
 * unloading. Update drives it: the bundle groups advance first, then the group state machine, then
 * the live layouts. The state machine loads a group record, turns the layout references of its
 * screens into LayoutInstanceParams and passes them to CreateLayout, which builds each instance in
 * a movable heap. A name table ties a reference number and definition hash to a slot, and later
 * screen changes find their layouts through it. SetArena must have supplied the heap memory before
 * any layout can be created.
 */
#include <initializer_list>
#include "ui/managers/ui_layout_manager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/text/crc.h"
#include "ui/layouts/layout_elements.h"
#include "ui/managers/ui_element_instance_store.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_record_reader.h"

using namespace UIRecord;
using KoMathVPU::Vector4;

namespace
{
constexpr float kLayoutDegreesToRadians = 0.017453292f;
constexpr uint32_t kSortStep = 100000000;

// Codes other than 1 to 4, 0 included, fall back to MAIN, so a record always yields a usable view
// name. CreateLayoutFromCode uses the same fallback for a null name.
const char* ViewName(uint32_t code)
{
    switch (code)
    {
    case 1:
        return "WORLDNONCAM";
    case 2:
        return "WORLD";
    case 3:
        return "MAPNONCAM";
    case 4:
        return "MAP";
    default:
        return "MAIN";
    }
}

LayoutInstanceParams::TransformOperation TransformFrom(const uint8_t* parameter, uint32_t kind)
{
    // The fourth component repeats x, and it stays unscaled when kind 2 converts the first three
    // from degrees to radians. An x of 90 becomes about 1.5708 in the first component and stays 90
    // in the fourth.
    LayoutInstanceParams::TransformOperation op;
    const float x = F32(parameter, 44), y = F32(parameter, 48), z = F32(parameter, 52);
    op.value = Vector4{x, y, z, x};
    op.kind = kind;
    op.bindingPath = Text(parameter, 32);
    if (kind == 2)
        op.value = Vector4{x * kLayoutDegreesToRadians, y * kLayoutDegreesToRadians, z * kLayoutDegreesToRadians, x};
    return op;
}

void BuildAnimationSet(const uint8_t* record, uint8_t ownSet, AnimationSet& out)
{
    // Append adds to whatever the name holds, so the old text is cut first. The trigger is cleared
    // as well, because it is written below only when the record has a non-empty trigger text.
    out.name.Truncate(0);
    out.Clear();
    out.hasTrigger = 0;
    out.trigger = 0;
    out.name.Append(TextOrEmpty(record, 64));
    ParseTextEffects(Text(record, 48), out.lists[0]);
    ParseTextEffects(Text(record, 32), out.lists[1]);
    ParseTextEffects(Text(record, 56), out.lists[2]);
    const char* trigger = Text(record, 40);
    if (trigger != nullptr && trigger[0] != 0)
    {
        // The separate flag lets a reader tell "no trigger" from a trigger whose CRC happens to be
        // 0.
        out.hasTrigger = 1;
        out.trigger = StringCrc32(trigger);
    }
    out.index = I32(record, 72);
    out.kind = I32(record, 76);
    out.ownSet = ownSet;
}

} // namespace

// The effect list parser. Outside input: every length is bounded and an unterminated effect is
// dropped.
void ParseTextEffects(const char* text, AnimationTrackList& list)
{
    list.count = 0;
    if (text == nullptr)
        return;
    // Phases follow the fields of one effect. For "NAME(100, 250, 0,1, EASE_X)" the name ends at
    // the bracket, 100 gives a start of 100000 and 250 a duration of 250000 microseconds, the
    // value is "0,1", and "EASE_X" goes whole to the easing lookup.
    enum Phase
    {
        kName,
        kStart,
        kDuration,
        kValue,
        kEase,
        kNoise
    };
    AnimationTrack track;
    // This value means no effect kind has been looked up yet; resetTrack puts it back after each
    // finished effect.
    track.kind = 0xFFFFFFFFu;
    char token[256];
    uint32_t length = 0;
    Phase phase = kName;
    auto resetTrack = [&]()
    {
        track = AnimationTrack();
        track.kind = 0xFFFFFFFFu;
        length = 0;
        phase = kName;
    };
    auto tokenText = [&]() -> const char*
    {
        // Terminates the token in place without resetting length, so each caller that moves to
        // another field must set length to 0. The write stays inside the buffer because appending
        // stops at 255 characters.
        token[length] = 0;
        return token;
    };
    auto toMicroseconds = [&]() -> int64_t
    {
        // The factor is a hair above 1000 so that the truncation below does not lose a microsecond
        // when the float product would land just under a whole number. 250 ms gives about
        // 250000.016, which truncates to 250000.
        const float ms = std::strtof(tokenText(), nullptr);
        return DovUIAnimation::TruncateToInt64(double(ms * 1000.00006f));
    };
    auto startsWith = [](const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; };
    auto endValue = [&]()
    {
        track.parameters.Truncate(0);
        track.parameters.Append(tokenText());
    };
    for (const char* p = text; *p != 0; ++p)
    {
        const char c = *p;
        // Spaces are dropped in every phase, so they also vanish from inside names and values.
        if (c == ' ')
            continue;
        // A comma in the value part ends it only before EASE or NOISE.
        if (c == ',' && (phase == kValue || phase == kEase))
        {
            // Looks past spaces to the next word, since the main loop has not removed them yet. If
            // that word is neither EASE nor NOISE, a comma in the value falls through and is
            // stored as part of it.
            const char* next = p + 1;
            while (*next == ' ')
                ++next;
            if (startsWith(next, "EASE") || startsWith(next, "NOISE"))
            {
                if (phase == kValue)
                    endValue();
                else
                    track.easing = DovUIAnimation::LookupEasing(tokenText());
                phase = startsWith(next, "EASE") ? kEase : kNoise;
                length = 0;
                continue;
            }
            // A comma inside the easing text is dropped, and the characters after it join the same
            // token.
            if (phase == kEase)
                continue;
        }
        // Only the first bracket opens an effect. One met in a later phase is kept as text, but
        // the next closing bracket ends the effect whatever the nesting.
        if (c == '(' && phase == kName)
        {
            track.kind = DovUIAnimation::LookupEffectKind(tokenText());
            phase = kStart;
            length = 0;
            continue;
        }
        if (c == ',' && phase == kStart)
        {
            track.startUs = toMicroseconds();
            phase = kDuration;
            length = 0;
            continue;
        }
        if (c == ',' && phase == kDuration)
        {
            track.durationUs = toMicroseconds();
            phase = kValue;
            length = 0;
            continue;
        }
        // An effect may stop early: "NAME()" reaches this point in the start phase, matches none
        // of the branches below and is stored with its default times and value. A closing bracket
        // in the name phase is treated as ordinary text.
        if (c == ')' && phase != kName)
        {
            if (phase == kDuration)
                track.durationUs = toMicroseconds();
            else if (phase == kValue)
                endValue();
            else if (phase == kEase)
                track.easing = DovUIAnimation::LookupEasing(tokenText());
            else if (phase == kNoise)
                track.noise = DovUIAnimation::LookupNoise(tokenText());
            // Once the list is full, further effects are still parsed but not stored.
            if (list.count < AnimationTrackList::kCapacity)
                list.records[list.count++] = track;
            resetTrack();
            // The comma between effects.
            while (p[1] == ' ')
                ++p;
            // Without this skip the comma would become the first character of the next effect's
            // name, because commas in the name phase are appended like any other character.
            if (p[1] == ',')
                ++p;
            continue;
        }
        // Characters past 255 are dropped, which cuts a long token short and leaves room for the
        // terminator.
        if (length < sizeof(token) - 1)
            token[length++] = c;
    }
}

const DovResource::THandle* BundleGroupDefinitions::RequestByNumber(uint32_t number, uint32_t keyWord, uint8_t keyByte,
                                                                    uint32_t, uint32_t)
{
    // Only the low 16 bits of keyWord are used, and the last two arguments are ignored.
    // ReleaseByNumber narrows the word the same way, so a request and its release reach the same
    // entry.
    return m_group.AddRefByNumber(number, uint16_t(keyWord), keyByte, nullptr, 0);
}

void BundleGroupDefinitions::ReleaseByNumber(uint32_t number, uint32_t keyWord, uint8_t keyByte)
{
    m_group.ReleaseByNumber(number, uint16_t(keyWord), keyByte);
}

const DovResource::THandle* BundleGroupDefinitions::AddRef(uint32_t number, uint32_t key)
{
    // The key is packed: the low 16 bits are the word and the next 8 the byte. 0x00020005 gives
    // word 5 and byte 2, and the top 8 bits are discarded. Release must be given the same number
    // and key.
    return m_group.AddRefByNumber(number, uint16_t(key & 0xFFFFu), uint8_t(key >> 16), nullptr, 0);
}

void BundleGroupDefinitions::Release(uint32_t number, uint32_t key)
{
    m_group.ReleaseByNumber(number, uint16_t(key & 0xFFFFu), uint8_t(key >> 16));
}

UILayoutManager::UILayoutManager()
    : layoutBundles("UI\\LAYOUTS\\", "BNDL", kBundleCategory), secondBundles("", "BNDL", kBundleCategory)
{
}

void UILayoutManager::Initialise(UIElementInstanceStore* store, void* repeatingLists, void* logic)
{
    elementStore = store;
    listManager = repeatingLists;
    gameLogic = logic;
    // Entries are only nulled, not destroyed, so any live layouts have to be unloaded before this
    // runs.
    for (auto& l : layouts)
        l = nullptr;
    nameCount = 0;
    GroupState = 0;
    groupLoadList.Reset();
    groupUnloadList.Reset();
    groupAcquireList.Reset();
    groupRecord = {};
    activeScreen = {};
    RequestedGroup = RequestedScreen = currentGroup = 0;
    screenTimer.count = 0;
    LoadGroupBundle = groupBundleLoaded = 0;
    ShowLoadingScreenForGroup = 1;
    heap.Clear();
    layoutBundles.Reset();
    secondBundles.Reset();
    heapArena = nullptr;
}

bool UILayoutManager::SetArena(void* block, uint32_t size)
{
    // The first block wins: later calls report success but leave the heap on the block it already
    // has. Shutdown clears heapArena, after which a new block can be set.
    if (heapArena != nullptr)
        return true;
    if (block == nullptr)
        return false;
    // Rounds the size down to a multiple of 16, so 1000 bytes become 992.
    heap.Initialise(block, size & ~15u);
    heapArena = block;
    return true;
}

// Takes the lowest free slot and returns its number, or kNone when there is no arena, no free slot
// or no heap room. Callers should keep the slot and not the pointer, because Compact may move the
// instance.
uint32_t UILayoutManager::CreateLayout(const LayoutInstanceParams& params)
{
    if (heapArena == nullptr)
        return kNone;
    for (uint32_t slot = 0; slot < kSlots; ++slot)
    {
        if (layouts[slot] != nullptr)
            continue;
        // The slot goes along with the allocation, matching the table of layout pointers that
        // Compact later hands to the heap.
        void* block = heap.Allocate(sizeof(LayoutInstance), slot);
        // No room in the heap: nothing is created and the slot stays free.
        if (block == nullptr)
            return kNone;
        LayoutInstance* layout = new (block) LayoutInstance();
        layout->Init(params, slot);
        layouts[slot] = layout;
        return slot;
    }
    return kNone;
}

// Fills in the fields common to layouts chosen by number. It creates nothing: the result still has
// to go through CreateLayout, with any transforms added first.
void UILayoutManager::PrepareCodeParams(uint32_t number, LayoutInstanceParams& out)
{
    out = LayoutInstanceParams();
    out.definitionId = number;
    out.nameIndex = 0;
    out.storeContext = &layoutDefinitions;
    out.cache = &cachedDefinitions;
    out.heap = elementPool != nullptr ? elementPool->bindingHeap : nullptr;
    out.gameLogic = services;
}

uint32_t UILayoutManager::CreateLayoutFromCode(uint32_t number, uint32_t nameIndex, const char* viewName,
                                               const char* boundMatrixPath, const char* namePrefix, float x, float y,
                                               uint8_t initiallyShown, uint32_t orderIndex, uint32_t requestA,
                                               uint32_t requestB)
{
    LayoutInstanceParams params;
    params.definitionId = number;
    // One transform of kind 1 carries the position, with x repeated in the fourth component as
    // TransformFrom does. No definition handle is set, so the layout is identified by its number
    // alone.
    params.transforms[0].value = Vector4{x, y, 0.0f, x};
    params.transforms[0].kind = 1;
    params.transformCount = 1;
    params.nameIndex = int32_t(nameIndex);
    params.viewName = viewName != nullptr ? viewName : "MAIN";
    params.boundMatrixPath = boundMatrixPath;
    params.namePrefix = namePrefix;
    params.initiallyShown = initiallyShown;
    params.orderIndex = orderIndex;
    params.requestWords[0] = requestA;
    params.requestWords[1] = requestB;
    params.storeContext = &layoutDefinitions;
    params.heap = elementPool != nullptr ? elementPool->bindingHeap : nullptr;
    params.gameLogic = services;
    return CreateLayout(params);
}

void UILayoutManager::BuildParamsFromReference(const uint8_t* reference, LayoutInstanceParams& out)
{
    // The reference's handle stays in the loaded group bundle while the layout lives.
    BuildParamsFromDefinition(reference != nullptr ? reinterpret_cast<const DovResource::THandle*>(reference + 32)
                                                   : nullptr,
                              U32(reference, 40), out);
}

void UILayoutManager::BuildParamsFromDefinition(const DovResource::THandle* handle, uint32_t number,
                                                LayoutInstanceParams& out)
{
    out = LayoutInstanceParams();
    out.definition = handle;
    const uint8_t* definition = handle != nullptr ? handle->GetData() : nullptr;
    // A transform list in the definition replaces the three fixed transforms completely. The fixed
    // ones are used only when the list is empty, in the order kind 3, 1, 2.
    const List transforms = ListAt(definition, 60);
    if (transforms.count > 0)
    {
        for (uint32_t i = 0; i < transforms.count && out.transformCount < LayoutInstanceParams::kMaxTransforms; ++i)
        {
            const uint8_t* parameter = PointerAt(transforms, i);
            out.transforms[out.transformCount++] = TransformFrom(parameter, U32(parameter, 40));
        }
    }
    else
    {
        out.transforms[0] = TransformFrom(Pointer(definition, 76), 3);
        out.transforms[1] = TransformFrom(Pointer(definition, 92), 1);
        out.transforms[2] = TransformFrom(Pointer(definition, 72), 2);
        out.transformCount = 3;
    }
    out.definitionId = number;
    out.anchor = U32(definition, 48);
    out.nameIndex = I32(definition, 52);
    out.viewName = ViewName(U32(definition, 56));
    out.boundMatrixPath = Text(definition, 40);
    out.namePrefix = Text(definition, 32);
    out.storeContext = &layoutDefinitions;
    out.cache = &cachedDefinitions;
    out.initiallyShown = 0;
    out.useCache = 1;
    out.heap = elementPool != nullptr ? elementPool->bindingHeap : nullptr;
    out.gameLogic = services;
    // The main set goes first and is the only one flagged as own set. If it is absent, the listed
    // sets start at index 0 and can fill the whole array; null entries in the list take up no
    // place.
    if (const uint8_t* main = Pointer(definition, 96))
        BuildAnimationSet(main, 1, out.animationSets[out.animationSetCount++]);
    const List sets = ListAt(definition, 80);
    // Seven sets fit: the main one and six more.
    for (uint32_t i = 0; i < sets.count && out.animationSetCount < LayoutInstanceParams::kMaxAnimationSets; ++i)
        if (const uint8_t* record = PointerAt(sets, i))
            BuildAnimationSet(record, 0, out.animationSets[out.animationSetCount++]);
}

bool UILayoutManager::IsDefinitionMissingAt(uint32_t slot) const
{
    const LayoutInstance* layout = GetLayoutAt(slot);
    if (layout == nullptr || layout->definition == nullptr || layout->IsDefinitionLoaded())
        return false;
    // The bundle entry is found by comparing handle addresses, not numbers. The definition counts
    // as missing only when its entry is neither pending nor idle and still has no data. A handle
    // outside both bundle groups, such as one in a group record, gives false.
    for (const BundleGroup* group : {&layoutBundles, &secondBundles})
        for (uint32_t i = 0; i < BundleGroup::kEntries; ++i)
        {
            const BundleGroup::Entry& entry = group->GetEntry(i);
            if (&entry.handle == layout->definition)
                return entry.completion != BundleGroup::kCompletionPending &&
                       entry.completion != BundleGroup::kCompletionIdle && entry.handle.GetData() == nullptr;
        }
    return false;
}

LayoutInstance* UILayoutManager::FindLayout(uint32_t number) const
{
    for (LayoutInstance* layout : layouts)
        if (layout != nullptr && layout->definitionId == number)
            return layout;
    return nullptr;
}

// Both parts of the key must match. The slot is range-checked before use, and the result is null
// if that slot has since been emptied.
LayoutInstance* UILayoutManager::FindLayoutByKey(uint32_t referenceNumber, uint32_t definitionHash) const
{
    for (uint32_t i = 0; i < nameCount; ++i)
        if (nameTable[i].referenceNumber == referenceNumber && nameTable[i].definitionHash == definitionHash)
            return nameTable[i].slot >= 0 && uint32_t(nameTable[i].slot) < kSlots ? layouts[nameTable[i].slot]
                                                                                     : nullptr;
    return nullptr;
}

bool UILayoutManager::IsLayoutDefinitionLoaded(uint32_t number) const
{
    const LayoutInstance* layout = FindLayout(number);
    return layout != nullptr && layout->IsDefinitionLoaded();
}

void UILayoutManager::UnloadLayoutAt(uint32_t slot)
{
    if (slot >= kSlots || layouts[slot] == nullptr)
        return;
    // Destroy runs first because it needs the definitions and pools to give back what the layout
    // holds. The instance was built with placement new, so its destructor is called by hand before
    // the heap block is freed, and the slot is nulled last to make it reusable.
    layouts[slot]->Destroy(&layoutDefinitions, &cachedDefinitions, elementPool, repeatingLists,
                           services != nullptr ? services->tree : nullptr,
                           services != nullptr ? services->bindings : nullptr);
    layouts[slot]->~LayoutInstance();
    heap.Free(layouts[slot]);
    layouts[slot] = nullptr;
}

void UILayoutManager::UnloadLayout(uint32_t number)
{
    // ownerId serves as the slot number, so the unload goes through the same path as one by slot.
    if (LayoutInstance* layout = FindLayout(number))
        UnloadLayoutAt(layout->ownerId);
}

void UILayoutManager::SetLayoutVisible(uint32_t number, uint8_t flag)
{
    if (LayoutInstance* layout = FindLayout(number))
        layout->SetActive(elementPool, flag);
}

void UILayoutManager::SetLayoutVisibleAt(uint32_t slot, uint8_t flag)
{
    if (LayoutInstance* layout = GetLayoutAt(slot))
        layout->SetActive(elementPool, flag);
}

void UILayoutManager::SetLayoutVisibleFlag(uint32_t slot, uint8_t flag)
{
    // Writes the flag only. Unlike SetLayoutVisibleAt it does not go through SetActive.
    if (LayoutInstance* layout = GetLayoutAt(slot))
        layout->shown = flag;
}

void UILayoutManager::SetLayoutOrder(uint32_t slot, uint32_t order)
{
    if (LayoutInstance* layout = GetLayoutAt(slot))
        layout->orderIndex = order;
}

void UILayoutManager::AppendToLayout(uint32_t slot, const uint32_t* ids, uint32_t count, UIElementInstanceStore*)
{
    LayoutInstance* layout = GetLayoutAt(slot);
    if (layout == nullptr)
        return;
    // Draw order and attachment are applied again after the append so that the new elements are
    // covered too.
    layout->AppendElements(ids, count);
    layout->ApplyDrawOrder(elementPool);
    layout->AttachElements(elementPool);
}

void UILayoutManager::Compact()
{
    // The heap gets the layouts table itself so that it can update the pointers of blocks it
    // moves. Elements are then attached again, since they may still refer to the old addresses;
    // slot numbers do not change.
    if (heapArena == nullptr || !heap.Compact(reinterpret_cast<void**>(layouts), kSlots))
        return;
    for (LayoutInstance* layout : layouts)
        if (layout != nullptr)
            layout->AttachElements(elementPool);
}

uint32_t UILayoutManager::LayoutCount() const
{
    uint32_t n = 0;
    for (const LayoutInstance* layout : layouts)
        n += layout != nullptr ? 1 : 0;
    return n;
}

bool UILayoutManager::GetActiveScreenFlag() const { return U8(activeScreen.GetData(), 72) != 0; }

void UILayoutManager::Update(UIManagers& block, const UIEnvironment& env)
{
    layoutBundles.Update();
    secondBundles.Update();
    RunGroupStateMachine(block, env);
    // This gate stops only the layouts. Bundle loading and group changes above it go on
    // regardless.
    if (!env.LayoutsUpdate())
        return;
    // Layouts that are not shown are updated before the shown ones, whatever their slot order.
    for (LayoutInstance* layout : layouts)
        if (layout != nullptr && layout->shown == 0)
            layout->Update(&layoutDefinitions, elementPool, repeatingLists, services);
    for (LayoutInstance* layout : layouts)
        if (layout != nullptr && layout->shown != 0)
            layout->Update(&layoutDefinitions, elementPool, repeatingLists, services);
}

bool UILayoutManager::AllGroupLayoutsLoaded() const
{
    // A group without screens or references counts as loaded. Otherwise one reference with no
    // layout, or with a definition still loading, is enough to return false.
    const List screens = ListAt(groupRecord.GetData(), 36);
    for (uint32_t s = 0; s < screens.count; ++s)
    {
        const uint8_t* screen = Handle(PointerAt(screens, s), 32).GetData();
        const List refs = ListAt(screen, 52);
        for (uint32_t r = 0; r < refs.count; ++r)
        {
            const uint8_t* ref = PointerAt(refs, r);
            const LayoutInstance* layout = FindLayoutByKey(U32(ref, 40), U32(Handle(ref, 32).GetData(), 16));
            if (layout == nullptr || !layout->IsDefinitionLoaded())
                return false;
        }
    }
    return true;
}

bool UILayoutManager::IsLayoutGroupLoaded(uint32_t group) const
{
    const uint8_t* record = groupRecord.GetData();
    // Compares with the loaded record's own number, not with RequestedGroup, so the old group
    // still counts as loaded until its unload starts.
    return GroupState == 5 && record != nullptr && U32(record, 16) == group;
}

void UILayoutManager::RunGroupStateMachine(UIManagers& block, const UIEnvironment& env)
{
    LoadingScreenManager& loading = block.loadingScreens;
    // States run 0 idle, 1 bundle loading, 2 record acquiring, 3 creating layouts, 4 waiting for
    // definitions, 5 in use, 6 unloading. Each call handles one state, so a group change is spread
    // over several updates.
    switch (GroupState)
    {
    case 0:
    {
        if (RequestedGroup == 0)
        {
            if (loading.IsReasonRaised(kGroupLoadingReason))
                loading.ClearReason(kGroupLoadingReason);
            break;
        }
        if (ShowLoadingScreenForGroup != 0 && !loading.IsReasonRaised(kGroupLoadingReason))
            loading.ShowRandomLoadingScreen(kGroupLoadingReason);
        if (ShowLoadingScreenForGroup != 0)
        {
            // Loading waits until the loading screen has been chosen and its layout is built, so
            // that the change happens behind it. With the loading screen switched off, the whole
            // wait is skipped.
            if (loading.shownLayout == 0 || heapArena == nullptr)
                break;
            const LayoutInstance* shown = FindLayout(loading.shownLayout);
            if (shown != nullptr && !shown->IsBuilt())
                break;
        }
        // Both values are copied here because the requests may change while the group is in use.
        // UnloadGroup must name the same bundle and know whether one was loaded at all.
        currentGroup = RequestedGroup;
        groupBundleLoaded = LoadGroupBundle;
        if (groupBundleLoaded != 0)
        {
            char name[64];
            // Group 12 gives UI\GROUPS\12.BNDL. The longest 32-bit number needs 26 bytes with the
            // terminator, well within the buffer.
            std::snprintf(name, sizeof(name), "UI\\GROUPS\\%u.BNDL", currentGroup);
            groupLoadList.Reset();
            groupLoadList.AddBundle(name, kBundleCategory, nullptr, kGroupUserWord);
            groupLoadList.AddTableToLast(kFurtherCategory, false);
            groupLoadList.Submit();
        }
        GroupState = 1;
        break;
    }
    case 1:
        if (groupBundleLoaded != 0 && groupLoadList.state == Contract::StateWaiting)
            break;
        // The record is acquired only after the bundle load has stopped waiting, since the bundle
        // is where the record may come from.
        groupAcquireList.Reset();
        groupAcquireList.AddResource(currentGroup, 0, kBundleCategory, &groupRecord);
        groupAcquireList.Submit();
        GroupState = 2;
        break;
    case 2:
        if (groupAcquireList.state != Contract::StateWaiting)
            GroupState = 3;
        break;
    case 3:
    {
        const List screens = ListAt(groupRecord.GetData(), 36);
        for (uint32_t s = 0; s < screens.count; ++s)
        {
            const uint8_t* screen = Handle(PointerAt(screens, s), 32).GetData();
            const List refs = ListAt(screen, 52);
            for (uint32_t r = 0; r < refs.count; ++r)
            {
                const uint8_t* ref = PointerAt(refs, r);
                const uint32_t number = U32(ref, 40);
                const uint32_t hash = U32(Handle(ref, 32).GetData(), 16);
                // Screens may share a layout: two references with the same number and hash produce
                // one instance and one table entry. The nameCount check keeps the table within
                // kSlots entries.
                bool known = false;
                for (uint32_t i = 0; i < nameCount && !known; ++i)
                    known = nameTable[i].referenceNumber == number && nameTable[i].definitionHash == hash &&
                            nameTable[i].slot >= 0 && uint32_t(nameTable[i].slot) < kSlots;
                if (known || nameCount >= kSlots)
                    continue;
                LayoutInstanceParams params;
                BuildParamsFromReference(ref, params);
                const uint32_t slot = CreateLayout(params);
                nameTable[nameCount++] = NameEntry{number, hash, int32_t(slot)};
            }
        }
        block.palette.RequestedPalette = U32(groupRecord.GetData(), 32);
        GroupState = 4;
        break;
    }
    case 4:
        if (!AllGroupLayoutsLoaded())
            break;
        // The loading screen is released only here, when each layout of the group has its
        // definition.
        if (loading.IsReasonRaised(kGroupLoadingReason))
            loading.ClearReason(kGroupLoadingReason);
        GroupState = 5;
        break;
    case 5:
    {
        const uint8_t* group = groupRecord.GetData();
        // A request of 0 also differs from the loaded number, so it unloads the group and leaves
        // the machine idle in state 0.
        if (RequestedGroup != U32(group, 16))
        {
            UnloadGroup(block);
            break;
        }
        const List screens = ListAt(group, 36);
        if (RequestedScreen == 0 && screens.count > 0)
            RequestedScreen = U32(Handle(PointerAt(screens, 0), 32).GetData(), 16);
        const uint8_t* active = activeScreen.GetData();
        // The timer check keeps this branch from running again during a timed exit. Byte 73 of the
        // screen record selects between a timed exit and hiding the layouts at once.
        if (active != nullptr && U32(active, 16) != RequestedScreen && screenTimer.count <= 0)
        {
            const bool timed = U8(active, 73) != 0;
            const List refs = ListAt(active, 52);
            for (uint32_t r = 0; r < refs.count; ++r)
            {
                const uint8_t* ref = PointerAt(refs, r);
                LayoutInstance* layout = FindLayoutByKey(U32(ref, 40), U32(Handle(ref, 32).GetData(), 16));
                if (layout == nullptr)
                    continue;
                if (timed)
                {
                    // The timer takes the longest exit among the screen's layouts: with ends of
                    // 300 and 500 it is set to 500. It stays 0 if no layout has an exit time, and
                    // the screen is then left in this same update.
                    if (int64_t(layout->latestEnds[1]) > screenTimer.count)
                        screenTimer.count = int64_t(layout->latestEnds[1]);
                    layout->SetActive(elementPool, 0);
                }
                else
                    layout->shown = 0;
            }
            if (!timed || screenTimer.count <= 0)
                LeaveScreen(block);
        }
        else if (screenTimer.count > 0)
        {
            if (env.gameClock != nullptr)
                screenTimer.Tick(*env.gameClock);
            if (screenTimer.count <= 0)
            {
                screenTimer.count = 0;
                const List refs = ListAt(activeScreen.GetData(), 52);
                for (uint32_t r = 0; r < refs.count; ++r)
                {
                    const uint8_t* ref = PointerAt(refs, r);
                    if (LayoutInstance* layout =
                            FindLayoutByKey(U32(ref, 40), U32(Handle(ref, 32).GetData(), 16)))
                        layout->shown = 0;
                }
                LeaveScreen(block);
            }
        }
        // LeaveScreen has emptied activeScreen by now, so the next screen can start in the same
        // update as the old one ends.
        if (RequestedScreen != 0 && activeScreen.IsNull())
        {
            DovResource::THandle found;
            for (uint32_t s = 0; s < screens.count && found.IsNull(); ++s)
            {
                const DovResource::THandle h = Handle(PointerAt(screens, s), 32);
                if (U32(h.GetData(), 16) == RequestedScreen)
                    found = h;
            }
            // An unknown screen number is reset to 0, which makes the next update choose the
            // group's first screen.
            if (found.IsNull())
                RequestedScreen = 0;
            else
            {
                ActivateScreen(block, found);
                const uint32_t track = U32(found.GetData(), 68);
                // A track of 0 leaves the current song request unchanged.
                if (track != 0)
                    block.songs.RequestedTrack = track;
            }
        }
        break;
    }
    case 6:
        // Leaving this state while a list is still waiting would let state 0 reset and reuse it
        // for the next group.
        if (groupBundleLoaded != 0 && (groupUnloadList.state == Contract::StateWaiting ||
                                       groupLoadList.state == Contract::StateWaiting))
            break;
        if (groupAcquireList.state == Contract::StateWaiting)
            break;
        currentGroup = 0;
        GroupState = 0;
        break;
    default:
        GroupState = 0;
        break;
    }
}

void UILayoutManager::ActivateScreen(UIManagers& block, DovResource::THandle screen)
{
    const uint8_t* record = screen.GetData();
    block.cameras.SetMainCamera(U32(record, 48));
    const uint8_t* selection = Pointer(record, 64);
    block.cameras.SetScreenCamera(Handle(selection, 32), Text(selection, 40), block.bindingManager, UIEnvironment());
    const List refs = ListAt(record, 52);
    for (uint32_t i = 0; i < refs.count; ++i)
    {
        const uint8_t* ref = PointerAt(refs, i);
        LayoutInstance* layout = FindLayoutByKey(U32(ref, 40), U32(Handle(ref, 32).GetData(), 16));
        if (layout == nullptr)
            continue;
        // A layout is marked shown before SetActive starts it. Its place in the screen's list
        // becomes its order.
        layout->shown = 1;
        layout->SetActive(elementPool, 1);
        layout->orderIndex = i;
        // List position dominates the key and the running counter separates layouts within a step:
        // index 2 with counter 35 gives 200000035, above any index 1 key while the counter stays
        // below the step.
        layout->drawKey = i * kSortStep + UILayouts::AdvanceDrawCounter();
        layout->ApplyDrawOrder(elementPool);
    }
    const List parameters = ListAt(record, 36);
    for (uint32_t i = 0; i < parameters.count; ++i)
    {
        const uint8_t* parameter = PointerAt(parameters, i);
        block.parameters.Start(TextOrEmpty(parameter, 32), Text(parameter, 40), int32_t(U32(parameter, 76)),
                               F32(parameter, 48), block.bindingManager, &block.bindingTree);
        // The group is looked up by the name it was just started under, because the pace pairs can
        // only be added to a running group. If it is not found, the pairs are skipped.
        DovUIAnimation::AnimationGroup* group = block.parameters.FindByName(TextOrEmpty(parameter, 32));
        const List keys = ListAt(parameter, 52);
        const List values = ListAt(parameter, 64);
        // Keys and values are parallel arrays of 4-byte items, so pair 2 sits at offset 8 in both.
        // The shorter array sets the number of pairs.
        for (uint32_t k = 0; group != nullptr && k < keys.count && k < values.count; ++k)
            group->AddPace(U32(keys.items, k * 4), F32(values.items, k * 4));
    }
    activeScreen = screen;
}

void UILayoutManager::LeaveScreen(UIManagers& block)
{
    // The parameters to stop are read from the active screen's record, so the handle may be
    // cleared only after the loop.
    const List parameters = ListAt(activeScreen.GetData(), 36);
    for (uint32_t i = 0; i < parameters.count; ++i)
        block.parameters.Stop(TextOrEmpty(PointerAt(parameters, i), 32), &block.bindingTree);
    activeScreen = {};
}

void UILayoutManager::UnloadGroup(UIManagers& block)
{
    if (ShowLoadingScreenForGroup != 0 && !block.loadingScreens.IsReasonRaised(kGroupLoadingReason))
        block.loadingScreens.ShowRandomLoadingScreen(kGroupLoadingReason);
    // Layouts go before the bundle, because their definition handles live inside the group's
    // records. LeaveScreen likewise needs the screen record, so it runs before the bundle unload
    // is submitted.
    for (uint32_t i = 0; i < nameCount; ++i)
        if (nameTable[i].slot >= 0 && uint32_t(nameTable[i].slot) < kSlots)
            UnloadLayoutAt(uint32_t(nameTable[i].slot));
    LeaveScreen(block);
    nameCount = 0;
    block.palette.RequestedPalette = 0;
    if (groupBundleLoaded != 0)
    {
        char name[64];
        // Built from currentGroup, since RequestedGroup already names the next group or is 0.
        std::snprintf(name, sizeof(name), "UI\\GROUPS\\%u.BNDL", currentGroup);
        groupUnloadList.Reset();
        groupUnloadList.AddBundle(name, kBundleCategory, nullptr);
        groupUnloadList.AddTableToLast(kFurtherCategory, false);
        groupUnloadList.Submit();
    }
    groupRecord = {};
    GroupState = 6;
}

bool UILayoutManager::Shutdown()
{
    // Layouts must be destroyed before the heap is cleared, as they live in it. The arena block
    // itself is not freed here and stays with whoever supplied it.
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        UnloadLayoutAt(slot);
    nameCount = 0;
    layoutBundles.Reset();
    heap.Clear();
    heapArena = nullptr;
    return true;
}
