/*
 * Gives the loader's units their common plumbing: ring sizes, message delivery, answers and status
 * text. Construct looks the sizes up by unit id and takes both rings from one region, so it has to
 * succeed before messages are sent to the unit. Post and PostReply both go through Deliver, which
 * copies the message into the target's ring, stamps the sender and updates the target's counters;
 * the sending unit's own counters move only after that succeeded. Answer prefers the request's
 * contract and otherwise uses the stamped sender id to find the way back.
 */
#include "resource/loader/loader_unit.h"

#include <cstring>

#include "resource/loader/contract.h"
#include "resource/loader/loader_messages.h"
#include "resource/loader/resource_manager.h"

namespace
{
// Indexed by LoaderUnitId, so the order must follow the enum: 300 slots for AcquireUnitId, 100 for
// BundleUnloadUnitId, and so on.
constexpr uint32_t InboxMessages[LoaderUnitCount] = {300, 100, 80, 5, 20, 20, 5, 5};
constexpr uint32_t ReplyMessages = 40;

// Cuts text that is too long and still terminates it: a capacity of 50 keeps 49 characters. Null
// gives an empty string. The capacity must be at least 1, as the terminator is written regardless.
void CopyText(char* to, uint32_t capacity, const char* from)
{
    uint32_t i = 0;
    for (; from != nullptr && i + 1 < capacity && from[i] != 0; ++i)
        to[i] = from[i];
    to[i] = 0;
}
} // namespace

LoaderUnitRingSizes GetLoaderUnitRingSizes(uint32_t unitId)
{
    // A negative id cast to unsigned lands here too: -1 becomes 0xFFFFFFFF and gets four zeros.
    if (unitId >= LoaderUnitCount)
        return LoaderUnitRingSizes{0, 0, 0, 0};
    // Replies are at most a finished load or unload (the acquire answers go to contracts).
    LoaderUnitRingSizes sizes{InboxMessages[unitId], 0, ReplyMessages,
                              ReplyMessages * uint32_t(sizeof(BundleFinishedMessage))};
    switch (unitId)
    {
    case AcquireUnitId:
        sizes.inboxBytes = InboxMessages[unitId] * uint32_t(sizeof(AcquireMessage));
        break;
    case BundleUnloadUnitId:
        sizes.inboxBytes = InboxMessages[unitId] * uint32_t(sizeof(BundleUnloadMessage));
        break;
    case BundleLoadUnitId:
        sizes.inboxBytes = InboxMessages[unitId] * uint32_t(sizeof(BundleLoadWithHeaderMessage));
        break;
    case AllocateUnitId:
        sizes.inboxBytes = InboxMessages[unitId] * uint32_t(sizeof(AllocateMessage));
        break;
    case DefragUnitId:
        sizes.inboxBytes = InboxMessages[unitId] * uint32_t(sizeof(DefragmentMessage));
        break;
    case StreamUnitId:
        sizes.inboxBytes = InboxMessages[unitId] * uint32_t(sizeof(OpenStreamPairMessage));
        break;
    case BundleReadUnitId:
        sizes.inboxBytes = InboxMessages[unitId] * uint32_t(sizeof(ReadBundleMessage));
        break;
    case FixUpUnitId:
        // Two fix-ups of a header load and the read unit's, several bundles deep.
        sizes.inboxBytes = InboxMessages[unitId] * uint32_t(sizeof(FixUpMessage));
        break;
    default:
        break;
    }
    // Never below the 32-bit layout's bytes: messages only grow here.
    constexpr uint32_t Narrow[LoaderUnitCount] = {45600, 12800, 10240, 1024, 1024, 3072, 1024, 1024};
    // For the 20 slots of DefragUnitId the floor is 1024 bytes: a 51-byte message would give 1020
    // and be raised, a 52-byte one gives 1040 and stands.
    if (sizes.inboxBytes < Narrow[unitId])
        sizes.inboxBytes = Narrow[unitId];
    return sizes;
}

// Both text arrays lack an initializer, so they are filled here; derived constructors then set
// their own name.
LoaderUnit::LoaderUnit()
{
    SetName("NoName");
    SetStateText("Unknown");
}

void LoaderUnit::Reset()
{
    inbox.Clear();
    replies.Clear();
}

void LoaderUnit::Update()
{
}

bool LoaderUnit::Construct(ResourceManager* owner, ResourceDatabase* tables, int32_t id, MemoryRegion& region)
{
    manager = owner;
    database = tables;
    unitId = id;
    idle = 1;
    statistics = {};
    const LoaderUnitRingSizes sizes = GetLoaderUnitRingSizes(uint32_t(id));
    // The replies ring is not set up when the inbox already failed.
    return inbox.Init(region, sizes.inboxMessages, sizes.inboxBytes) &&
           replies.Init(region, sizes.replyMessages, sizes.replyBytes);
}

bool LoaderUnit::Deliver(LoaderUnit* target, bool toReplies, const void* message, uint32_t size, int32_t sender)
{
    // The sender word is written into the copy below, so anything shorter than a UnitMessage is
    // refused.
    if (target == nullptr || message == nullptr || size < sizeof(UnitMessage))
        return false;
    MessageRing& ring = toReplies ? target->replies : target->inbox;
    void* at = ring.Reserve(size);
    if (at == nullptr)
        return false;
    std::memcpy(at, message, size);
    // Stamped after the copy, so the caller's message stays unchanged and its own sender value
    // never reaches the target.
    static_cast<UnitMessage*>(at)->sender = sender;
    Statistics& s = target->statistics;
    if (toReplies)
    {
        ++s.replyMessages;
        s.replyBytes += size;
        if (ring.GetCount() > s.highestReplyDepth)
            s.highestReplyDepth = ring.GetCount();
    }
    else
    {
        ++s.inboxMessages;
        s.inboxBytes += size;
        if (ring.GetCount() > s.highestInboxDepth)
            s.highestInboxDepth = ring.GetCount();
    }
    return true;
}

bool LoaderUnit::Post(LoaderUnit* target, const void* message, uint32_t size)
{
    if (!Deliver(target, false, message, size, unitId))
        return false;
    ++statistics.sentToInboxMessages;
    statistics.sentToInboxBytes += size;
    return true;
}

bool LoaderUnit::PostReply(LoaderUnit* target, const void* message, uint32_t size)
{
    if (!Deliver(target, true, message, size, unitId))
        return false;
    ++statistics.sentToReplyMessages;
    statistics.sentToReplyBytes += size;
    return true;
}

bool LoaderUnit::Answer(Contract* contract, int32_t sender, uint32_t entryIndex, void* answer, uint32_t size)
{
    if (contract != nullptr)
    {
        // This path bypasses Deliver, so the sender is stamped here, directly in the caller's
        // buffer.
        static_cast<UnitMessage*>(answer)->sender = unitId;
        ++statistics.sentToContractMessages;
        statistics.sentToContractBytes += size;
        contract->Notify(answer, size, unitId, entryIndex);
        return true;
    }
    // Client code always hands a contract; an answer to nobody is dropped.
    if (sender < 0 || manager == nullptr)
        return false;
    return PostReply(manager->GetUnit(uint32_t(sender)), answer, size);
}

void LoaderUnit::SetName(const char* text)
{
    CopyText(name, NameCapacity, text);
}

void LoaderUnit::SetStateText(const char* text)
{
    CopyText(stateText, StateTextCapacity, text);
}

// Call it last: the message behind the head pointer is given up by the pop.
void LoaderUnit::FinishRequest()
{
    inbox.Pop();
    idle = 1;
    SetStateText("Idle");
}
