/*
 * Turns a loaded flow graph into a running root behaviour and steps it. Init fills the registry
 * and Prepare fetches the heap; with both done and the graph in flowData, EnterState builds the
 * root, and Update runs it. The root's own Run carries the rest of the tree. Where a graph, a node
 * or memory is lacking, the root stays null, and Update and IsBehaviourRunning accept that.
 */
#include "flow/machine/hierarchical_state_machine.h"

#include "app/memory/allocator_table.h"
#include "core/text/unique_id.h"
#include "flow/machine/flow_ids.h"
#include "flow/machine/flow_log.h"
#include "flow/machine/hsm_behaviour.h"

HSMBehaviourRegistration* HSMBehaviourRegistry::Add(const HSMBehaviourRegistration& registration)
{
    if (count >= kCapacity)
        return nullptr;
    entries[count] = registration;
    return &entries[count++];
}

const HSMBehaviourRegistration* HSMBehaviourRegistry::Find(uint64_t typeId) const
{
    for (uint32_t i = 0; i < count && i < kCapacity; ++i)
        if (entries[i].typeId == typeId)
            return &entries[i];
    return nullptr;
}

void HierarchicalStateMachine::Init(GameLogicModuleData* machineOwner)
{
    owner = machineOwner;
    RegisterBehaviours();
    // The pointer is dropped without freeing, so a root that still lives must be released before
    // Init. The heap, the graph handle and the state trace are left as they are.
    root = nullptr;
    runDepth = 0;
}

bool HierarchicalStateMachine::Prepare()
{
    heap = GetAllocatorTable().GetHeap(kGameLogicHeapId);
    return true;
}

void HierarchicalStateMachine::FreeBehaviour(HSMBehaviour* behaviour)
{
    if (behaviour != nullptr && heap != nullptr)
        heap->Free(behaviour);
}

const HSMNode* HierarchicalStateMachine::FindNode(uint64_t nodeId) const
{
    const HSMData* data = GetData();
    if (data == nullptr)
        return nullptr;
    for (int32_t i = 0; i < data->nodeCount; ++i)
        if (data->nodes.Get()[i].nodeId == nodeId)
            return &data->nodes.Get()[i];
    return nullptr;
}

HSMBehaviour* HierarchicalStateMachine::CreateBehaviour(MemoryHeap* fromHeap, uint64_t typeId,
                                                        uint32_t nodeKind)
{
    // The type, then its fallback, then (were the container missing) the placeholder. A type
    // listed without a class yet falls back like an unlisted one.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const HSMBehaviourRegistration* registration = registry.Find(typeId);
        // A creator that fails for lack of memory ends the search here: its null is returned and
        // no fallback is tried.
        if (registration != nullptr && registration->creator != nullptr)
            return registration->creator(fromHeap);
        typeId = nodeKind == 1 || nodeKind == 2 ? FlowIds::Placeholder.Value() : FlowIds::RunChildren.Value();
        // Kind 2 makes the next miss choose the placeholder. An unknown type of kind 0 first
        // becomes the container; if that is unlisted too, the third attempt looks for the
        // placeholder.
        nodeKind = 2;
    }
    return nullptr;
}

void HierarchicalStateMachine::EnterState()
{
    if (root != nullptr)
    {
        FreeBehaviour(root);
        root = nullptr;
    }
    const HSMData* data = GetData();
    if (data == nullptr)
    {
        FlowLog::Error("the flow graph did not load; the game flow cannot start");
        return;
    }
    // The root keeps a pointer to rootLink, so the link must be filled before InitFromLink and the
    // machine must stay at its address while the root lives.
    rootLink.targetNodeId = data->startNodeId;
    const HSMNode* start = FindNode(data->startNodeId);
    if (start == nullptr || start->entryCount < 1)
    {
        char id[13];
        DovCore::UniqueId::ToString(DovCore::UniqueId(data->startNodeId), id);
        FlowLog::Error(start == nullptr
                           ? "the flow graph has no start node \"%s\"; the game flow cannot start"
                           : "the start node \"%s\" has no entry; the game flow cannot start",
                       id);
        return;
    }
    rootLink.entryId = start->entries.Get()[0].entryId;
    rootLink.name = start->name.Get();
    root = CreateBehaviour(heap, data->rootTypeId, kRootKind);
    if (root == nullptr)
    {
        FlowLog::Error("no memory for the flow's root state; the game flow cannot start");
        return;
    }
    root->InitFromLink(&rootLink, this, nullptr);
}

void HierarchicalStateMachine::Update()
{
    if (root != nullptr)
        root->Run();
}

bool HierarchicalStateMachine::IsBehaviourRunning(uint64_t typeId, const HSMBehaviour* start) const
{
    // Null stands for the root only in the outer call; the recursion below passes live children.
    if (start == nullptr)
        start = root;
    if (start == nullptr)
        return false;
    if (start->typeId == typeId)
        return true;
    for (const HSMBehaviour* child = start->firstChild; child != nullptr; child = child->nextSibling)
        if (IsBehaviourRunning(typeId, child))
            return true;
    return false;
}
