/*
 * Creates, runs and tears down the audio system, whose current instance is reached through a
 * global pointer. Update is one pass: timer clients of collection 0, finishing voices and pause
 * requests, queued commands, then timer clients of collection 1 and compaction. Timer callbacks
 * and commands run with apiLock held, and updateCounter tells other threads which passes are done.
 * Release keeps running passes until the queued commands and pending releases are gone, then frees
 * what Create allocated.
 */
#include <cstring>
#include <new>

#include "audio/codecs/sample_encoder.h"
#include "audio/core/mixer.h"
#include "audio/core/stream_pool.h"
#include "audio/core/plugin.h"
#include "audio/core/voice.h"
#include "audio/dsp/decoder_registry.h"
#include "core/memory/allocator.h"
#include "core/threads/thread.h"
#include "core/time/clocks.h"

namespace ko::audio::core
{
// Ids, their data and their release functions, in three rows.
struct ObjectRegistry
{
    // Id 0 marks a free slot, which is why Create zeroes the table. Slots fill from index 0 and
    // are not emptied one by one, so the used ones form an unbroken run.
    uint32_t ids[System::kObjectSlots];
    void* data[System::kObjectSlots];
    void (*release[System::kObjectSlots])(System*, void*, uint32_t);
};

namespace
{
// Set by the latest Create; null again after a failed one or after that system's release.
System* g_instance = nullptr;

// The tags label the requests to the allocator, and the system tests compare them as text.
constexpr const char* kSystemTag = "ko::audio::core::System";
constexpr const char* kVoiceNodesTag = "ko::audio::core::System::mpVoiceListNodes";
constexpr const char* kCommandBufferTag = "ko::audio::core::CommandBuffer";
constexpr const char* kObjectRegistryTag = "ko::audio::core::System::mpObjectIdRegistry";

// Keeps the low 32 bits of the difference, so a long interval wraps: at 1e9 cycles a second, after
// about 4.3 s.
uint32_t CyclesSince(uint64_t start)
{
    return uint32_t(ReadTimeStamp() - start);
}

// Moves the live nodes of the oldest block into free nodes of the others and frees it, when
// they have room.
void CompactCollection(Collection& c)
{
    // A single block has no other to move its nodes to.
    if (c.blockCount < 2)
        return;
    CollectionBlock* oldest = c.blockHead;
    CollectionNode* first = oldest->Nodes();
    CollectionNode* end = first + oldest->nodeCount;
    auto inOldest = [&](const CollectionNode* n) { return n >= first && n < end; };
    uint32_t live = 0;
    // A zero payload marks a free node, so this counts the nodes still tied to a client.
    for (CollectionNode* n = first; n != end; ++n)
        live += n->payload != 0 ? 1u : 0u;
    uint32_t room = 0;
    for (CollectionNode* n = c.freeHead; n != nullptr; n = n->next)
        room += inOldest(n) ? 0u : 1u;
    // Nothing has changed up to here, so giving up leaves the collection intact. For 5 live nodes,
    // 5 free ones elsewhere are enough and 4 are not.
    if (room < live)
        return;
    // The free list without the oldest block's nodes.
    CollectionNode* keptFree = nullptr;
    for (CollectionNode* n = c.freeHead; n != nullptr;)
    {
        CollectionNode* next = n->next;
        if (!inOldest(n))
        {
            n->next = keptFree;
            keptFree = n;
        }
        n = next;
    }
    // Must be in place before the move, or a live node could be copied to another node of the
    // block about to be freed. The room check ensures that the list does not run out below.
    c.freeHead = keptFree;
    for (CollectionNode* n = first; n != end; ++n)
    {
        if (n->payload == 0)
            continue;
        CollectionNode* to = c.freeHead;
        c.freeHead = to->next;
        *to = *n;
        // The copy carries the old links, so its neighbours, or the list head, must be pointed at
        // the new node. If a neighbour also sits in the old block, its link is corrected there
        // first and then copied along when it moves.
        CollectionNode*& head = n->inListA != 0 ? c.listA : c.listB;
        if (to->previous != nullptr)
            to->previous->next = to;
        else
            head = to;
        if (to->next != nullptr)
            to->next->previous = to;
        // The client finds its node through this pointer when it is removed or moved between
        // lists; it would dangle once the block is freed.
        reinterpret_cast<TimerClient*>(to->payload)->node = to;
    }
    c.blockHead = oldest->next;
    c.totalNodes -= oldest->nodeCount;
    --c.blockCount;
    c.allocator->Free(oldest, 0);
}
} // namespace

System* System::Instance()
{
    return g_instance;
}

// The owner is recorded after the mutex is taken and left before it is released, so the record
// changes only under the lock. Calls may nest on one thread, with one Unlock for each Lock.
void Lock(System* system)
{
    MutexLock(system->apiLock);
    system->apiLockOwner.Enter();
}

void Unlock(System* system)
{
    system->apiLockOwner.Leave();
    MutexUnlock(system->apiLock);
}

System* System::Create(IAllocator* allocator, uint32_t commandBufferBytes)
{
    void* memory = allocator->Allocate(sizeof(System), kSystemTag, 1, 128, 0);
    if (memory == nullptr)
        return nullptr;
    // Built in place in the allocator's memory, so it ends with an explicit destructor call and
    // Free, not with delete.
    auto* system = new (memory) System;
    g_instance = system;
    system->allocator = allocator;
    void* nodes = allocator->Allocate(sizeof(VoiceNode), kVoiceNodesTag, 1, 16, 0);
    // Records hold pointers, so the buffer is 8-byte aligned.
    void* buffer = allocator->Allocate(commandBufferBytes, kCommandBufferTag, 1, 8, 0);
    void* objects = allocator->Allocate(sizeof(ObjectRegistry), kObjectRegistryTag, 1, 128, 0);
    // One check covers three requests. Whichever succeeded are given back, then the system itself,
    // so a failure leaves no memory behind and no instance.
    if (nodes == nullptr || buffer == nullptr || objects == nullptr)
    {
        if (buffer != nullptr)
            allocator->Free(buffer, 0);
        if (nodes != nullptr)
            allocator->Free(nodes, 0);
        if (objects != nullptr)
            allocator->Free(objects, 0);
        system->~System();
        allocator->Free(memory, 0);
        g_instance = nullptr;
        return nullptr;
    }
    system->voiceNodes = static_cast<VoiceNode*>(nodes);
    system->commandBuffer.Attach(static_cast<uint8_t*>(buffer), commandBufferBytes);
    system->objects = static_cast<ObjectRegistry*>(objects);
    std::memset(system->objects, 0, sizeof(ObjectRegistry));
    system->timerClients[0].allocator = allocator;
    system->timerClients[1].allocator = allocator;
    const uint32_t processors = GetProcessorCount();
    // The last processor by index: 8 processors give 7, and a count of 0 gives 0 instead of
    // wrapping.
    system->mixerProcessor = uint8_t(processors > 0 ? processors - 1 : 0);
    return system;
}

void System::Release(System* system)
{
    Lock(system);
    if (!PostReleaseAllVoices(system))
        DestroyAllVoices(system); // no room for the command: nothing else runs now
    Unlock(system);

    MutexLock(system->mixLock);
    // Queued commands and pending releases still need the system, so both must be gone before
    // anything is freed. Update lets go of apiLock between its stages, so a thread waiting for it
    // can get in.
    while (system->commandBuffer.WriteOffset() != 0 || system->pendingReleases > 0)
    {
        system->Update();
        ThreadSleep(1);
    }
    MutexUnlock(system->mixLock);

    Lock(system);
    ReleasePlugInRegistry(system);
    DestroyEncoderRegistry(system->encoderRegistry);
    ReleaseDecoderRegistry(system);
    // The first id of 0 ends the used slots. The release functions are handed the system, so its
    // command buffer and voice nodes are freed after them.
    for (uint32_t i = 0; i < kObjectSlots && system->objects->ids[i] != 0; ++i)
        if (system->objects->release[i] != nullptr)
            system->objects->release[i](system, system->objects->data[i], system->objects->ids[i]);
    system->allocator->Free(system->objects, 0);
    system->objects = nullptr;
    system->timerClients[0].FreeAll();
    system->timerClients[1].FreeAll();
    Unlock(system);

    // Copied out because it is still needed after the destructor has run.
    IAllocator* allocator = system->allocator;
    allocator->Free(system->commandBuffer.Base(), 0);
    allocator->Free(system->voiceNodes, 0);
    system->~System();
    allocator->Free(system, 0);
    // A later Create may have put another system here, and that one must stay reachable.
    if (g_instance == system)
        g_instance = nullptr;
}

void System::SetSampleRate(float rate)
{
    sampleRate = rate;
    // A rate of 48000 gives 256 / 48000, about 0.00533.
    frameDuration = timerStep = 256.0f / rate;
}

void System::SetAllSwitches()
{
    std::memset(switches, 1, sizeof(switches));
}

void System::ClearAllSwitches()
{
    std::memset(switches, 0, sizeof(switches));
}

// A null from means the system's own allocator. The block must go back to the allocator that
// supplied it.
void System::Free(void* pointer, IAllocator* from)
{
    (from != nullptr ? from : allocator)->Free(pointer, 0);
}

// The lock is dropped between stages, so a command appended before Execute still runs in this
// pass. The measured cycles include the time spent waiting for the lock.
void System::Update()
{
    uint64_t start = ReadTimeStamp();
    Lock(this);
    CallTimerClients(0);
    Unlock(this);
    uint32_t clients = CyclesSince(start);

    start = ReadTimeStamp();
    CheckFinishingVoices(this);
    Lock(this);
    ApplyPauseRequests(this);
    Unlock(this);
    voiceCycles = CyclesSince(start);

    start = ReadTimeStamp();
    Lock(this);
    commandBuffer.Execute();
    RetryStreamPoolReleases(this);
    // Raised after the commands and under the same lock, so a counter value noted with an append
    // is exceeded once that command has run.
    ++updateCounter;
    commandCycles = CyclesSince(start);
    Unlock(this);

    start = ReadTimeStamp();
    Lock(this);
    CallTimerClients(1);
    // Compaction moves nodes, so it waits until neither collection is being walked.
    CompactCollection(timerClients[0]);
    CompactCollection(timerClients[1]);
    clientCycles = clients + CyclesSince(start);
    Unlock(this);
}

// Walks list A, so deactivated clients, which sit in list B, are passed over. While a callback
// runs, callingClient lets RemoveTimerClient recognise a client that removes itself and park its
// node in removedNode.
void System::CallTimerClients(uint32_t collection)
{
    Collection& c = timerClients[collection];
    for (CollectionNode* node = c.listA; node != nullptr;)
    {
        // Read before the call, since the callback may unlink this node or move it to the other
        // list.
        CollectionNode* next = node->next;
        auto* client = reinterpret_cast<TimerClient*>(node->payload);
        callingClient = client;
        removedNode = nullptr;
        const uint64_t start = ReadTimeStamp();
        client->callback(client->context, timerStep);
        const uint32_t cycles = CyclesSince(start);
        callingClient = nullptr;
        if (removedNode != nullptr)
        {
            // It removed itself: its parked node is free only now.
            removedNode->next = c.freeHead;
            c.freeHead = removedNode;
            --c.inUseCount;
            removedNode = nullptr;
            removedCollection = 3;
        }
        else
        {
            // A client that deactivated itself during the call is in list B by now and shows no
            // cost.
            client->cycles = node->inListA != 0 ? cycles : 0;
        }
        // A callback that removed the next client leaves nothing to follow.
        if (next != nullptr && next->payload == 0)
            break;
        node = next;
    }
}

// Returns true on failure, with the client left untouched, and false once it is registered.
bool System::AddTimerClient(TimerClient* client, void (*callback)(void*, float), void* context, const char* name,
                            uint32_t collection, uint8_t flag)
{
    Collection& c = timerClients[collection];
    if (c.totalNodes == 0 && c.Grow(kTimerCollectionGrowth))
        return true;
    // Asks for one more than are in use: with 74 nodes taken, 75.
    if (c.freeHead == nullptr && c.Grow(c.inUseCount + 1))
        return true;
    CollectionNode* node = c.TakeFree(reinterpret_cast<uintptr_t>(client));
    client->node = node;
    client->callback = callback;
    client->context = context;
    client->name = name;
    client->cycles = 0;
    client->collection = uint8_t(collection);
    client->flag = flag;
    return false;
}

void System::RemoveTimerClient(TimerClient* client)
{
    if (client->collection < 2 && client->node != nullptr)
    {
        Collection& c = timerClients[client->collection];
        CollectionNode* node = client->node;
        // The client's own callback is still running. Kept off the free list, its node cannot go
        // to a client added later in that callback.
        if (client == callingClient)
        {
            ListRemove(node->inListA != 0 ? c.listA : c.listB, node);
            node->payload = 0;
            removedCollection = client->collection;
            removedNode = node;
        }
        else
        {
            node->payload = 0;
            c.Release(node);
        }
    }
    client->node = nullptr;
    // Collection 3 means unregistered; the tests for a value below 2 then make a later activation
    // do nothing.
    client->collection = 3;
    client->cycles = 0;
}

void System::DeactivateTimerClient(TimerClient* client)
{
    if (client->collection < 2 && client->node != nullptr)
        timerClients[client->collection].MoveToB(&client->node);
}

void System::ActivateTimerClient(TimerClient* client)
{
    if (client->collection < 2 && client->node != nullptr)
        timerClients[client->collection].MoveToA(&client->node);
}

// Visits the active clients of collection 0, then those of 1. The next link is read after the
// visit, so visit must not remove the client it is given.
void System::ForEachTimerClient(void (*visit)(TimerClient*, void*), void* context) const
{
    for (uint32_t k = 0; k < 2; ++k)
        for (CollectionNode* node = timerClients[k].listA; node != nullptr; node = node->next)
        {
            auto* client = reinterpret_cast<TimerClient*>(node->payload);
            if (client->flag != 1)
                visit(client, context);
        }
}

// A known id returns 0 and keeps its first data and release function. The used slots have no gaps,
// so a duplicate is met before the first free slot.
int32_t System::RegisterObject(uint32_t id, void* data, void (*release)(System*, void*, uint32_t))
{
    for (uint32_t i = 0; i < kObjectSlots; ++i)
    {
        if (objects->ids[i] == id)
            return 0;
        if (objects->ids[i] == 0)
        {
            objects->ids[i] = id;
            objects->data[i] = data;
            objects->release[i] = release;
            return 0;
        }
    }
    return -1;
}

void* System::FindObject(uint32_t id) const
{
    // Free slots hold id 0, so the search would match one.
    if (id == 0)
        return nullptr;
    for (uint32_t i = 0; i < kObjectSlots; ++i)
        if (objects->ids[i] == id)
            return objects->data[i];
    return nullptr;
}
} // namespace ko::audio::core
