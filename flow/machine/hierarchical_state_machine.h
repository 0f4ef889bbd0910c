#pragma once
// The game flow's state machine: the loaded flow graph, the registry of behaviour classes and the
// root behaviour of the running tree. The game-logic module holds it by value, initialises it,
// prepares it, enters the start state once the graph has loaded and runs the root once per update
// step. Main thread only. The graph is read through its handle on every use, never through a kept
// pointer, because the loader may move the resource between frames.
#include <cstdint>

#include "resource/hsm_data.h"
#include "resource/loader/resource_handle.h"

class HSMBehaviour;
class MemoryHeap;
struct GameLogicModuleData;

// Makes an object of one behaviour class from the heap (128-byte aligned), its operation table
// installed and nothing else set; null when the heap has no room.
using HSMBehaviourCreator = HSMBehaviour* (*)(MemoryHeap* heap);

struct HSMBehaviourRegistration
{
    uint64_t typeId;
    HSMBehaviourCreator creator;
};

struct HSMBehaviourRegistry
{
    static constexpr uint32_t kCapacity = 256;

    // Appends one entry and returns it; null once the table is full.
    HSMBehaviourRegistration* Add(const HSMBehaviourRegistration& registration);
    // Linear from the first entry, first match; null when the type is not listed.
    const HSMBehaviourRegistration* Find(uint64_t typeId) const;

    HSMBehaviourRegistration entries[kCapacity];
    uint32_t count = 0;
};

class HierarchicalStateMachine
{
public:
    // The memory map's "Gameplay" heap: game-logic objects and every flow behaviour come from it
    // (its "LUA" heap backs the script host).
    static constexpr uint32_t kGameLogicHeapId = 50;
    // Node kinds that fall back to the placeholder when their type is not registered.
    static constexpr uint32_t kRootKind = 2;
    // Broken graphs must not hang or overflow the stack: runs nest at most this deep (a state
    // whose entry starts itself), and one run follows at most this many chained child passes (a
    // loop of states that finish at once); what is left waits for the next step.
    static constexpr uint32_t kMaxRunDepth = 64;
    static constexpr uint32_t kMaxPassesPerRun = 1024;

    // Stores the owner, fills the registry and forgets any root.
    void Init(GameLogicModuleData* machineOwner);
    // Takes the game-logic heap of the memory map. Always true.
    bool Prepare();
    // Frees an old root and creates the root from the graph's start node. A graph that did not
    // load, or whose start node is missing or has no entry, is reported and starts nothing.
    void EnterState();
    // One run of the root; nothing without one.
    void Update();
    bool Shutdown() { return true; }
    // Behaviour objects are not returned one by one at release.
    void Release() {}

    // Linear, first match; null when the graph is not loaded or has no such node.
    const HSMNode* FindNode(uint64_t nodeId) const;
    // The registered class of the type, else the placeholder (kinds 1 and 2) or the plain
    // container (other kinds); null when the heap cannot supply the object.
    HSMBehaviour* CreateBehaviour(MemoryHeap* fromHeap, uint64_t typeId, uint32_t nodeKind);
    // Depth first from the start behaviour (null: the root): true at the first behaviour of that
    // type. False without a root.
    bool IsBehaviourRunning(uint64_t typeId, const HSMBehaviour* start = nullptr) const;
    // Empties the registry and lists the behaviour types in their fixed order.
    void RegisterBehaviours();

    // The graph as it lies now; null when none is loaded.
    const HSMData* GetData() const { return reinterpret_cast<const HSMData*>(flowData.GetData()); }
    GameLogicModuleData* GetOwner() const { return owner; }
    MemoryHeap* GetHeap() const { return heap; }
    HSMBehaviour* GetRoot() const { return root; }
    // Gives the machine its heap without the memory map, for tests and tools.
    void UseHeap(MemoryHeap* behaviourHeap) { heap = behaviourHeap; }
    // Returns a behaviour's storage to the heap; no destructor runs.
    void FreeBehaviour(HSMBehaviour* behaviour);

    // Told of every change of a state's run state (updating, leaving, finished), in the order
    // they happen within a step, for tools and tests that follow the flow. None by default; Init
    // keeps it.
    using StateTrace = void (*)(void* context, const HSMBehaviour& behaviour);
    void SetStateTrace(StateTrace trace, void* context)
    {
        stateTrace = trace;
        stateTraceContext = context;
    }
    StateTrace GetStateTrace() const { return stateTrace; }
    void* GetStateTraceContext() const { return stateTraceContext; }
    void TraceState(const HSMBehaviour& behaviour) const
    {
        if (stateTrace != nullptr)
            stateTrace(stateTraceContext, behaviour);
    }

    GameLogicModuleData* owner = nullptr;
    HSMBehaviour* root = nullptr;
    DovResource::THandle flowData = {};
    HSMBehaviourRegistry registry;
    MemoryHeap* heap = nullptr;
    // The link the root is entered through: the start node's first entry, its id and name.
    HSMLink rootLink = {};
    // How deep the behaviours' runs nest at the moment.
    uint32_t runDepth = 0;
    StateTrace stateTrace = nullptr;
    void* stateTraceContext = nullptr;
};
