#pragma once
// Tests' flow graphs: written by the graph writer, then checked and fixed up by the loader's own
// walk in low memory and handed out through a resource handle, as the game-logic module's request
// delivers it. The fuzz harness of the flow graph seeds from the same writer.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/memory/memory_heap.h"
#include "core/text/unique_id.h"
#include "flow/machine/hierarchical_state_machine.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_graph_writer.h"
#include "platform/virtual_memory.h"
#include "resource/hsm_data.h"
#include "resource/loader/resource_entry.h"
#include "resource/world_payload_types.h"

namespace hsm_test
{
using HSMGraph::ChildSpec;
using HSMGraph::EntrySpec;
using HSMGraph::ExitSpec;
using HSMGraph::GraphWriter;
using HSMGraph::Id;
using HSMGraph::LinkSpec;
using HSMGraph::NodeSpec;
using HSMGraph::Objects;
using HSMGraph::ParameterSpec;

// A graph loaded as the loader would leave it, the resource entry that holds it, and a heap
// for the behaviours, all in low memory.
class LoadedGraph
{
public:
    static constexpr uint32_t kBytes = 1 << 20;
    static constexpr uint32_t kHeapBytes = 256 * 1024;

    LoadedGraph() : m_base(static_cast<uint8_t*>(platform::AllocateLow(kBytes)))
    {
        heap.Init(HeapMemory(), kHeapBytes);
    }
    ~LoadedGraph()
    {
        heap.Shutdown();
        platform::Release(m_base, kBytes);
    }
    LoadedGraph(const LoadedGraph&) = delete;
    LoadedGraph& operator=(const LoadedGraph&) = delete;

    // Copies the offset-form bytes in, checks and fixes them up where they lie; false when the
    // loader's check refuses them.
    bool Load(const std::vector<uint8_t>& bytes)
    {
        if (bytes.empty() || bytes.size() > kBytes / 2)
            return false;
        uint8_t* data = Data();
        // Only what the last graph wrote needs clearing.
        std::memset(data, 0, m_used);
        m_used = bytes.size();
        std::memcpy(data, bytes.data(), bytes.size());
        const uint32_t size = uint32_t(bytes.size());
        if (!WorldPayload::Check(WorldPayload::Format::HSMData, data, size, 0))
            return false;
        const uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(data));
        WorldPayload::Fix(WorldPayload::Format::HSMData, data, size, 0, int32_t(address));
        ResourceEntry* entry = Entry();
        new (entry) ResourceEntry{};
        entry->data[0] = address;
        entry->size[0] = size;
        handle.entry = entry;
        handle.offset = 0;
        return true;
    }
    bool Load(const std::vector<NodeSpec>& nodes, const std::string& start, const std::string& rootType)
    {
        return Load(GraphWriter().Write(nodes, start, rootType));
    }
    // An empty heap again, for the next graph.
    void ResetHeap()
    {
        heap.Shutdown();
        heap.Init(HeapMemory(), kHeapBytes);
    }
    // The machine over the graph, its owner given, started.
    void Start(HierarchicalStateMachine& machine, GameLogicModuleData* owner = nullptr)
    {
        machine.Init(owner);
        machine.UseHeap(&heap);
        machine.flowData = handle;
        machine.EnterState();
    }

    MemoryHeap heap;
    DovResource::THandle handle = {};

private:
    uint8_t* Data() const { return m_base + 256; }
    ResourceEntry* Entry() const { return reinterpret_cast<ResourceEntry*>(m_base); }
    uint8_t* HeapMemory() const { return m_base + kBytes / 2; }

    uint8_t* m_base;
    size_t m_used = kBytes / 2 - 256;
};

// The live tree as text: each behaviour as node id and state (E, U, L, F), children in
// brackets: "ROOT:U[A:U,B:E]".
inline std::string Describe(const HSMBehaviour* b)
{
    if (b == nullptr)
        return "-";
    char id[13];
    DovCore::UniqueId::ToString(DovCore::UniqueId(b->node != nullptr ? b->node->nodeId : 0), id);
    std::string out = std::string(id) + ":" + "EULF"[b->runState & 3];
    if (b->firstChild != nullptr)
    {
        out += "[";
        for (const HSMBehaviour* c = b->firstChild; c != nullptr; c = c->nextSibling)
            out += Describe(c) + (c->nextSibling != nullptr ? "," : "");
        out += "]";
    }
    return out;
}
} // namespace hsm_test
