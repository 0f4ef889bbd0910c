#pragma once
// The feedback-group bundles ("FEEDBACKGROUPS\%u.BNDL" under the language's folder) that hold the
// feedback message definitions, kept loaded by reference count in seven slots; and the
// reference to the feedback-group table that the UI configuration names, which the UI runtime
// searches by key. Main thread only.
#include <cstdint>

#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

class UIConfigManager;

class UIFeedbackGroups
{
public:
    static constexpr uint32_t kSlots = 7;
    static constexpr uint32_t kGroupResourceType = 10;
    static constexpr uint32_t kUserWord = 16;
    static constexpr uint32_t kCategory = 9;
    static constexpr uint32_t kFurtherCategory = 6;
    static constexpr uint32_t kUnloadFrames = 10;
    // The group resource's list of message definition handles.
    static constexpr uint32_t kDefinitionListOffset = 32;
    static constexpr uint32_t kDefinitionIdOffset = 16;

    enum SlotState : uint32_t
    {
        Free = 0,
        LoadSubmitted = 1,
        Loading = 2,
        Loaded = 3,
        ReleasePending = 4,
        Unloading = 5,
        Unloaded = 6,
    };

    struct Slot
    {
        BundleResourceRequest request;
        BundleUnloadList unload;
        DovResource::THandle group;
        uint32_t number = 0;
        uint32_t state = Free;
        int32_t refCount = 0;
        uint32_t countdown = 0;
        uint32_t loadStatus = 0;
        // Set once a finished load is found to have given no group, so that it is said once.
        uint8_t failureReported = 0;
    };

    void Initialise();
    void Release();
    // One more reference to the group, loading it into the first free slot when no slot holds
    // it. False, loading nothing, when all seven slots hold other groups.
    bool Acquire(uint32_t groupNumber);
    // One reference fewer; the group unloads once none is left.
    void Release(uint32_t groupNumber);
    void Update();

    // The first slot that holds the group, whatever its state (callers check for Loaded).
    const Slot* FindLoadedGroup(uint32_t groupNumber) const;
    bool IsGroupLoaded(uint32_t groupNumber) const;
    // The first definition of that id in a loaded group, with the group's number; the null
    // handle when no loaded group has it.
    DovResource::THandle FindMessageDefinition(uint32_t definitionId, uint32_t* groupNumber) const;

    // The language whose folder the bundles load from: the game's current language, read when a
    // group's bundle is named. Without a reader (or when it has none to give, answering false),
    // the language last handed over here is used.
    uint32_t language = 0;
    bool (*currentLanguage)(uint32_t* language) = nullptr;
    Slot slots[kSlots];

private:
    void Load(Slot& slot, uint32_t groupNumber);
    static void FreeSlot(Slot& slot);
    static bool HasGroup(const Slot& slot);
};

// The table of feedback groups the UI runtime looks entries up in.
class UIFeedbackGroupTable
{
public:
    static constexpr uint32_t kTableOffset = 72;
    static constexpr uint32_t kEntryListOffset = 32;
    static constexpr uint32_t kEntryIdOffset = 16;
    static constexpr uint32_t kEntryKeyOffset = 44;

    enum State : uint32_t
    {
        Unresolved = 0,
        Waiting = 1,
        Resolved = 2,
    };

    void Initialise(const UIConfigManager* configuration);
    // True once the configuration has loaded and the table handle is taken from it.
    bool Resolve();
    const uint8_t* FindEntry(uint32_t key) const;
    const uint8_t* FindEntryById(uint32_t id) const;

    uint32_t state = Unresolved;
    const UIConfigManager* config = nullptr;
    DovResource::THandle table;

private:
    const uint8_t* FindBy(uint32_t offset, uint32_t value) const;
};
