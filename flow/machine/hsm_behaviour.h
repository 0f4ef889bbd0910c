#pragma once
// The base of every state of the game flow: one object per running node, bound to its node and
// to the link that created it, with its children in a list. The shared Run drives the four phases
// (entering, updating, leaving, finished) and follows the graph's entries and exits; classes only
// fill in the seven hooks. Objects come from the machine's heap at 128-byte alignment and go back
// to it without a destructor, so derived members own nothing that outlives the object.
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/memory/memory_heap.h"
#include "flow/machine/hierarchical_state_machine.h"
#include "resource/hsm_data.h"

enum HSMRunState : uint32_t
{
    kHSMEntering = 0,
    kHSMUpdating = 1,
    kHSMLeaving = 2,
    kHSMFinished = 3,
};

// Entry and exit actions of the graph.
enum HSMAction : uint32_t
{
    kHSMActionNone = 0,
    kHSMActionStart = 1,
    kHSMActionFinish = 2,
};

class HSMBehaviour
{
public:
    static constexpr uint32_t kAlignment = 128;
    static constexpr uint32_t kNodeNameCapacity = 512;

    // The hooks, with the defaults of a plain state.
    virtual void OnFirstEnter() {}
    virtual uint32_t IsReadyToEnter() { return 1; }
    virtual void OnEnter() {}
    virtual uint32_t ChooseExit() { return 0; }
    virtual uint32_t IsFinished() { return 1; }
    virtual void OnStarted() {}
    virtual void OnFinish() {}

    // One step of the behaviour, called once per update step by its parent (the machine for the
    // root); phases that complete fall through to the next within the call.
    void Run();

    // The node's parameters: linear, first match; null when the node has none of that id.
    const HSMParameter* FindParameter(uint64_t id) const;
    bool HasParameter(uint64_t id) const { return FindParameter(id) != nullptr; }
    // The first value's text; null when the parameter is missing, empty or a list of objects.
    const char* GetParameterText(uint64_t id) const;
    // The first value read as a decimal integer, a real, a packed id or a flag ("TRUE" in any
    // case); 0, false or the empty id when there is no text.
    int32_t GetIntParameter(uint64_t id) const;
    float GetRealParameter(uint64_t id) const;
    uint64_t GetIdParameter(uint64_t id) const;
    bool GetFlagParameter(uint64_t id) const;

    // Stores the exit when this behaviour's child record lists it with an action other than 0;
    // 1 then, else 0 and nothing changes (always so on the root).
    uint32_t SetExit(uint64_t exitId);
    bool HasExit(uint64_t exitId) const;
    const HSMEntry* FindEntry(uint64_t entryId) const;
    const HSMChild* FindChildRecord(uint64_t nodeId) const;

    // The steps of the shared run.
    void InitFromLink(const HSMLink* fromLink, HierarchicalStateMachine* owningMachine,
                      const HSMChild* record);
    void AddChild(const HSMLink* childLink);
    void ApplyEntryAction(uint32_t action, const HSMLink* links, int32_t count);
    void ApplyEntryOfLink();
    uint32_t RunUpdatePhase();
    uint32_t RunChildren();
    void MarkExitDecided();
    // Applies that exit of that child record; 1 with the parent exit stored when its action is 2.
    uint32_t TakeExit(uint64_t childNodeId, uint64_t exitId);
    void RemoveChild(HSMBehaviour* child);
    uint32_t IsLeavingDone();
    void GetNodeName(char* out, size_t capacity = kNodeNameCapacity) const;

    // Makes an object of class T from the heap at the behaviours' alignment; null without room.
    template <class T> static HSMBehaviour* Create(MemoryHeap* heap)
    {
        void* memory = heap != nullptr ? heap->Allocate(uint32_t(sizeof(T)), kAlignment) : nullptr;
        return memory != nullptr ? new (memory) T() : nullptr;
    }

    uint64_t typeId = 0;
    HierarchicalStateMachine* machine = nullptr;
    const HSMChild* childRecord = nullptr;
    HSMBehaviour* firstChild = nullptr;
    HSMBehaviour* nextSibling = nullptr;
    HSMBehaviour* previousSibling = nullptr;
    const HSMNode* node = nullptr;
    const HSMLink* link = nullptr;
    uint32_t runState = kHSMEntering;
    uint64_t exitId = 0;
    uint8_t exitDecided = 0;
    uint8_t firstEntered = 0;
    uint8_t started = 0;
    uint8_t ran = 0;

protected:
    HSMBehaviour() = default;
    ~HSMBehaviour() = default;
    // Writes the exit id and reports that an exit is chosen.
    uint32_t ChooseExitId(uint64_t id)
    {
        exitId = id;
        return 1;
    }
    // The machine's owner, null when the machine has none.
    GameLogicModuleData* Owner() const { return machine != nullptr ? machine->GetOwner() : nullptr; }

private:
    // Unlinks the child and frees its storage.
    void Unlink(HSMBehaviour* child);
    // One pass over the children; `late` skips those that already ran in this call.
    bool RunChildPass(bool late);
};
