#pragma once
#include <cstdint>

#include "resource/loader/message_ring.h"

class Contract;
class ResourceDatabase;
class ResourceManager;
struct MemoryRegion;

// Unit ids: the order the manager steps them in and the index of its unit table.
enum LoaderUnitId : int32_t
{
    AcquireUnitId = 0,
    BundleUnloadUnitId = 1,
    BundleLoadUnitId = 2,
    AllocateUnitId = 3,
    DefragUnitId = 4,
    StreamUnitId = 5,
    BundleReadUnitId = 6,
    FixUpUnitId = 7,
};
constexpr uint32_t LoaderUnitCount = 8;

struct LoaderUnitRingSizes
{
    uint32_t inboxMessages;
    uint32_t inboxBytes;
    uint32_t replyMessages;
    uint32_t replyBytes;
};

// The ring sizes of a unit id: the slot counts as given, the bytes for as many of the largest
// message the ring takes (messages carry full-width pointers here).
LoaderUnitRingSizes GetLoaderUnitRingSizes(uint32_t unitId);

// One step of the loader: a small state machine with an inbox for requests and a ring for
// answers from other units, stepped once per frame on the main thread.
class LoaderUnit
{
public:
    static constexpr uint32_t NameCapacity = 50;
    static constexpr uint32_t StateTextCapacity = 100;

    struct Statistics
    {
        uint32_t highestInboxDepth;
        uint32_t highestReplyDepth;
        uint32_t inboxMessages;
        uint32_t inboxBytes;
        uint32_t replyMessages;
        uint32_t replyBytes;
        uint32_t sentToInboxMessages;
        uint32_t sentToInboxBytes;
        uint32_t sentToReplyMessages;
        uint32_t sentToReplyBytes;
        uint32_t sentToContractMessages;
        uint32_t sentToContractBytes;
    };

    LoaderUnit();
    virtual ~LoaderUnit() = default;
    LoaderUnit(const LoaderUnit&) = delete;
    LoaderUnit& operator=(const LoaderUnit&) = delete;

    // Empties both rings.
    virtual void Reset();
    // One step of the state machine.
    virtual void Update();

    // Both rings from the region; false when they do not fit.
    bool Construct(ResourceManager* manager, ResourceDatabase* database, int32_t unitId, MemoryRegion& region);

    // Copies the message into the target's inbox (or reply ring) as sent by this unit. False,
    // with nothing delivered, when the ring has no room.
    bool Post(LoaderUnit* target, const void* message, uint32_t size);
    bool PostReply(LoaderUnit* target, const void* message, uint32_t size);
    // The same from client code or any sender id; the sender word is overwritten.
    static bool Deliver(LoaderUnit* target, bool toReplies, const void* message, uint32_t size, int32_t sender);
    // Answers a request: through its contract when it carried one, else into the sender unit's
    // reply ring. False when neither reaches anyone.
    bool Answer(Contract* contract, int32_t sender, uint32_t entryIndex, void* answer, uint32_t size);

    void SetName(const char* name);
    void SetStateText(const char* text);
    // Pops the inbox head and goes idle.
    void FinishRequest();

    int32_t idle = 1;
    MessageRing inbox;
    MessageRing replies;
    int32_t unitId = -1;
    ResourceManager* manager = nullptr;
    ResourceDatabase* database = nullptr;
    char name[NameCapacity];
    char stateText[StateTextCapacity];
    Statistics statistics = {};
};
