#pragma once
#include <cstdint>

#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

// A request the owner makes, or what a slot holds: entries match on (id, a, b); id 0 is empty.
struct SlotStreamEntry
{
    uint64_t id;
    uint8_t kind;
    uint32_t slotState; // slots only: 0 free, 1 loading, 2 unloading, 3 loaded
    uint32_t a;
    uint32_t b;

    // Only entries numbered below this hear OnLoaded, OnUnloadStarted and OnUnloaded.
    static constexpr uint64_t kNotifiedNumbers = 10000;
    uint64_t Number() const { return (uint64_t(b) << 32) | a; }
    bool IsNotified() const { return Number() < kNotifiedNumbers; }
    bool Matches(uint64_t otherId, uint32_t otherA, uint32_t otherB) const
    {
        return id == otherId && a == otherA && b == otherB;
    }
};

// A ring of slot numbers over the owner's array; a push into a full ring drops the oldest.
struct SlotRing
{
    int32_t* array = nullptr;
    int32_t capacity = 0;
    int32_t start = 0;
    int32_t end = 0;
    int32_t size = 0;

    void Init(int32_t* storage, int32_t ringCapacity)
    {
        array = storage;
        capacity = ringCapacity;
        Reset();
    }
    void Reset() { start = end = size = 0; }
    void Push(int32_t value);
    bool Pop(int32_t* out);
    // position 0 is the oldest.
    int32_t& At(int32_t position) { return array[(start + position) % capacity]; }
    int32_t Size() const { return size; }
    bool Empty() const { return size == 0; }
};

// What one bundle of a batch delivered: the load status, then one handle per resource.
struct SlotCompletion
{
    static constexpr uint32_t kHandles = 4;
    uint32_t status;
    uint32_t word;
    DovResource::THandle handles[kHandles];
};

// Keeps a fixed number of slots filled with the bundles its owner asks for, one batch at a time.
// What a request means (its bundle, its resources, which goes first, what to do when it arrives
// or leaves) is the owner's, through the virtual operations below, in this slot order.
class SlotStreamer
{
public:
    static constexpr uint32_t kNameBytes = 128;
    static constexpr uint32_t kKindWords = 4;

    // Main thread only; the owner's arrays must outlive the streamer.
    void Initialise(SlotStreamEntry* requestArray, SlotStreamEntry* scratchArray, SlotStreamEntry* slotArray,
                    int32_t* pendingArray, int32_t* batchArray, int32_t entryCount, uint32_t firstKindWord,
                    uint8_t flag);
    // More kind words travel with each bundle entry; false when the four are taken.
    bool AddKindWord(uint32_t word);

    void ClearRequests();
    // A request already present changes nothing; with no empty entry the request is dropped.
    bool AddRequest(uint64_t id, uint8_t kind, uint32_t a, uint32_t b);
    void RemoveRequest(uint64_t id, uint32_t a, uint32_t b);
    void RemoveRequestById(uint64_t id);

    // One step. After a choice: the new state (0, 1 or 2); while loading or unloading: 1 when
    // that state finished, else 0.
    int32_t Update();

    bool AreAllRequestsLoaded() const;
    // 1 neither requested nor held, 2 requested only, 3 requested and loading, 4 requested and
    // loaded, 5 loading unrequested, 6 unloading, 7 loaded unrequested; 0 any other slot state.
    int32_t GetRequestStatus(uint64_t id) const;
    int32_t FindSlot(uint64_t id, uint32_t a, uint32_t b) const;
    int32_t FindRequest(uint64_t id, uint32_t a, uint32_t b) const;
    int32_t FindSlotById(uint64_t id) const;
    int32_t FindRequestById(uint64_t id) const;

    // 1. The bundle name and the first resource to take from it (0: none); the kind index picks
    // the kind word that travels with that resource.
    virtual void GetBundleName(uint64_t* resourceIdOut, uint64_t id, char name[kNameBytes],
                               int32_t* kindIndexOut, uint32_t a, uint32_t b) = 0;
    // 2. The id of extra resource k (1 .. kindCount - 1); 0 for none.
    virtual void GetExtraResourceId(uint64_t* resourceIdOut, uint32_t k, uint64_t id, uint32_t a, uint32_t b,
                                    int32_t* kindIndexOut);
    // 3, 4. The candidate to load or unload, or -1.
    virtual int32_t ChooseLoad(const SlotStreamEntry* candidates, int32_t count) = 0;
    virtual int32_t ChooseUnload(const SlotStreamEntry* candidates, int32_t count) = 0;
    // 5 to 8.
    virtual void OnLoadStarted(int32_t slot) = 0;
    virtual void OnUnloadStarted(int32_t slot) = 0;
    virtual void OnLoaded(const SlotCompletion* completion, int32_t slot, uint64_t id) = 0;
    virtual void OnUnloaded(int32_t slot, uint64_t id) = 0;
    // 9. The base does nothing.
    virtual void OnLoadCancelled(int32_t slot, uint64_t id);
    // 10. The base lets every slot go.
    virtual bool CanUnload(int32_t slot);

    SlotStreamEntry* requests = nullptr;
    SlotStreamEntry* scratch = nullptr;
    SlotStreamEntry* slots = nullptr;
    int32_t count = 0;
    int32_t scratchCount = 0;
    BundleResourceRequest loadRequest;
    SlotCompletion completion[2] = {};
    int32_t primarySlot = -1;
    int32_t secondarySlot = -1;
    BundleUnloadList unloadList;
    // Gives back the bundles that did arrive in a batch that failed.
    BundleUnloadList cancelList;
    uint8_t cancelSubmitted = 0;
    SlotRing batchRing;
    int32_t state = 0;
    int32_t loadStep = 0;
    int32_t unloadStep = 0;
    int32_t chosenSlot = -1;
    uint32_t kindWords[kKindWords] = {};
    int32_t kindCount = 1;
    uint8_t ownerFlag = 0;
    uint8_t stopLoading = 0;
    // Set while unload step 0 repeats a pass after a refusal.
    uint8_t unloadRepeat = 0;
    SlotRing pendingRing;

protected:
    SlotStreamer() = default;
    ~SlotStreamer() = default;
    SlotStreamer(const SlotStreamer&) = delete;
    SlotStreamer& operator=(const SlotStreamer&) = delete;

private:
    int32_t UpdateChoosing();
    int32_t UpdateLoading();
    int32_t UpdateUnloading();
    void BuildLoadCandidates();
    void BuildUnloadCandidates();
    int32_t PickLoad();
    // Asks for the slot's bundle and resources into completion record `record`.
    void AddSlotToLoad(int32_t slot, int32_t record);
    void StartLoad(int32_t slot, bool withSecondary);
    // The slot's bundle with every table it was loaded into; false when the list has no room.
    bool AddSlotBundle(BundleUnloadList& list, int32_t slot);
    bool LoadFailed() const;
    void ClearCompletions()
    {
        completion[0] = SlotCompletion{};
        completion[1] = SlotCompletion{};
    }
    void EmptySlot(int32_t slot);
    uint32_t KindWord(int32_t index) const
    {
        return index >= 0 && index < kindCount ? kindWords[index] : kindWords[0];
    }
};
