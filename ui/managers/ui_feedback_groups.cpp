#include "ui/managers/ui_feedback_groups.h"

#include "core/text/bounded_print.h"
#include "platform/debug_output.h"
#include "resource/loader/contract.h"
#include "resource/loader/loader_messages.h"
#include "resource/loader/resource_manager.h"
#include "ui/managers/feedback_message_presentation.h"
#include "ui/managers/ui_config_manager.h"
#include "ui/managers/ui_record_reader.h"

void UIFeedbackGroups::FreeSlot(Slot& slot)
{
    slot.request.Reset();
    slot.unload.Reset();
    slot.group = DovResource::THandle();
    slot.number = 0;
    slot.state = Free;
    slot.refCount = 0;
    slot.countdown = 0;
    slot.loadStatus = 0;
    slot.failureReported = 0;
}

// The load gave the group: its bundle loaded and held the group resource.
bool UIFeedbackGroups::HasGroup(const Slot& slot)
{
    return slot.loadStatus == LoadStatusDone && slot.group.GetData() != nullptr;
}

void UIFeedbackGroups::Initialise()
{
    for (Slot& slot : slots)
        FreeSlot(slot);
}

void UIFeedbackGroups::Release()
{
    Initialise();
}

// The bundle and its group resource (numbered as the group) are asked for in the language's
// folder; the unload list is made ready with the same name at the same time.
void UIFeedbackGroups::Load(Slot& slot, uint32_t groupNumber)
{
    uint32_t now = language;
    if (currentLanguage != nullptr && currentLanguage(&now))
        language = now;
    char name[48];
    FormatToBuffer(name, sizeof name, "FEEDBACKGROUPS\\%u.BNDL", groupNumber);
    slot.request.Reset();
    slot.unload.Reset();
    slot.group = DovResource::THandle();
    slot.number = groupNumber;
    slot.state = LoadSubmitted;
    slot.failureReported = 0;
    // The bundle's first table is the one its group resource is acquired from, so that the
    // acquire finds what the load put there; the memory categories follow.
    slot.request.AddLocalised(name, kGroupResourceType, groupNumber, kGroupResourceType, &slot.loadStatus,
                              &slot.group, language, kUserWord, 0, 0);
    slot.request.loadList.AddTableToLast(kCategory, true);
    slot.request.loadList.AddTableToLast(kFurtherCategory, true);
    slot.unload.AddLocalisedBundle(name, kGroupResourceType, language, nullptr);
    slot.unload.AddTableToLast(kCategory, true);
    slot.unload.AddTableToLast(kFurtherCategory, true);
}

bool UIFeedbackGroups::Acquire(uint32_t groupNumber)
{
    for (Slot& slot : slots)
        if (slot.state != Free && slot.number == groupNumber)
        {
            ++slot.refCount;
            return true;
        }
    for (Slot& slot : slots)
        if (slot.state == Free)
        {
            Load(slot, groupNumber);
            slot.refCount = 1;
            return true;
        }
    return false;
}

void UIFeedbackGroups::Release(uint32_t groupNumber)
{
    for (Slot& slot : slots)
        if (slot.state != Free && slot.number == groupNumber)
        {
            if (slot.refCount > 0)
                --slot.refCount;
            return;
        }
}

// One pass per frame and slot, falling through each state that is done: load, hold while
// referenced, unload, wait ten frames, and then either load the group again (it was asked for
// during the unload) or free the slot. A load that gave no group (its bundle is missing or bad,
// or holds no group resource of that number) never counts as loaded: the slot stays loading,
// so that those who wait for the group keep waiting, until its last reference goes; then it is
// unloaded and freed like a loaded one, and a later acquire tries the load anew.
void UIFeedbackGroups::Update()
{
    for (Slot& slot : slots)
    {
        switch (slot.state)
        {
        case LoadSubmitted:
            slot.request.Submit();
            slot.state = Loading;
            [[fallthrough]];
        case Loading:
            if (Contract::IsPending(slot.request.state))
                break;
            if (HasGroup(slot))
                slot.state = Loaded;
            else
            {
                if (slot.failureReported == 0)
                {
                    slot.failureReported = 1;
                    char line[96];
                    FormatToBuffer(line, sizeof line, "UIFeedbackGroups: feedback group %u did not load (status %u)\n",
                                   slot.number, slot.loadStatus);
                    platform::DebugOutput(line);
                }
                if (slot.refCount > 0)
                    break;
            }
            [[fallthrough]];
        case Loaded:
            if (slot.refCount > 0)
                break;
            slot.countdown = 0;
            slot.state = ReleasePending;
            [[fallthrough]];
        case ReleasePending:
            if (slot.countdown > 0)
            {
                --slot.countdown;
                break;
            }
            slot.group = DovResource::THandle();
            slot.unload.Submit();
            slot.state = Unloading;
            [[fallthrough]];
        case Unloading:
            if (Contract::IsPending(slot.unload.state))
                break;
            slot.countdown = kUnloadFrames;
            slot.state = Unloaded;
            [[fallthrough]];
        case Unloaded:
            if (slot.countdown >= 1)
            {
                --slot.countdown;
                break;
            }
            if (slot.refCount >= 1)
            {
                const int32_t references = slot.refCount;
                Load(slot, slot.number);
                slot.refCount = references;
            }
            break;
        default: break;
        }
        if (slot.state == Unloaded && slot.refCount == 0)
            FreeSlot(slot);
    }
}

const UIFeedbackGroups::Slot* UIFeedbackGroups::FindLoadedGroup(uint32_t groupNumber) const
{
    for (const Slot& slot : slots)
        if (slot.state != Free && slot.number == groupNumber)
            return &slot;
    return nullptr;
}

bool UIFeedbackGroups::IsGroupLoaded(uint32_t groupNumber) const
{
    const Slot* slot = FindLoadedGroup(groupNumber);
    return slot != nullptr && slot->state == Loaded;
}

DovResource::THandle UIFeedbackGroups::FindMessageDefinition(uint32_t definitionId, uint32_t* groupNumber) const
{
    for (const Slot& slot : slots)
    {
        if (slot.state != Loaded)
            continue;
        // Outside data: the list lies in the group's resource or the one an import filled its
        // address from, and a definition is taken only where an import filled its handle and the
        // record holds its id. The group holds sequences as well as messages: what a user reads of
        // a record beyond the id it bounds itself (the message queue takes only whole messages).
        DovResource::THandle array;
        const UIRecord::List list =
            UIRecord::ListIn(slot.group, slot.group.GetData(), kDefinitionListOffset, 8, &array);
        for (uint32_t i = 0; i < list.count; ++i)
        {
            const DovResource::THandle definition =
                ImportedHandleAt(array.entry.Get(), uint64_t(list.items - array.entry->Main()) + 8u * i);
            const uint8_t* record = UIRecord::Holding(definition, kDefinitionIdOffset + 4);
            if (record != nullptr && UIRecord::U32(record, kDefinitionIdOffset) == definitionId)
            {
                if (groupNumber != nullptr)
                    *groupNumber = slot.number;
                return definition;
            }
        }
    }
    return DovResource::THandle();
}

// ---- the feedback-group table -------------------------------------------------------------------

void UIFeedbackGroupTable::Initialise(const UIConfigManager* configuration)
{
    state = Unresolved;
    config = configuration;
    table = DovResource::THandle();
}

bool UIFeedbackGroupTable::Resolve()
{
    if (state == Resolved)
        return true;
    if (config == nullptr || !config->IsLoaded())
    {
        state = Waiting;
        return false;
    }
    table = config->GetRecordHandle(kTableOffset);
    state = Resolved;
    return true;
}

const uint8_t* UIFeedbackGroupTable::FindBy(uint32_t offset, uint32_t value) const
{
    const UIRecord::List list = UIRecord::ListAt(table.GetData(), kEntryListOffset);
    for (uint32_t i = 0; i < list.count; ++i)
    {
        const uint8_t* entry = UIRecord::Handle(list.items, i * 8).GetData();
        if (entry != nullptr && UIRecord::U32(entry, offset) == value)
            return entry;
    }
    return nullptr;
}

const uint8_t* UIFeedbackGroupTable::FindEntry(uint32_t key) const
{
    return FindBy(kEntryKeyOffset, key);
}

const uint8_t* UIFeedbackGroupTable::FindEntryById(uint32_t id) const
{
    return FindBy(kEntryIdOffset, id);
}
