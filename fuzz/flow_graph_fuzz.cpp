// The flow graph as it arrives in its bundle (offset form, after two bytes that say how many
// updates to run and the game time): the loader's check and fix-up, every record and text read
// through the typed view, then the state machine started on it and updated. Whatever passed the
// check must be readable inside the payload, and the machine must neither hang nor overflow.
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "flow/machine/flow_log.h"
#include "flow/machine/hierarchical_state_machine.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_test_graph.h"
#include "tools/world_data/flow_data.h"

namespace
{
using namespace hsm_test;

// Walks nested objects by recursion, starting at depth 0. An object found at depth 65 fails the
// check, so members that lead back to their own object end in a reported failure instead of an
// exhausted stack.
void ReadParameters(const HSMParameter* parameters, int32_t count, uint32_t depth, volatile size_t& sink)
{
    for (int32_t p = 0; p < count; ++p)
    {
        const HSMParameter& parameter = parameters[p];
        for (int32_t v = 0; v < parameter.valueCount; ++v)
        {
            // A value is tried as text first and as an object only when GetText answers null; one
            // that is neither is passed over.
            if (const char* text = parameter.GetText(v))
                sink = sink + std::strlen(text);
            else if (const HSMObject* object = parameter.GetObject(v))
            {
                DOV_FUZZ_CHECK(depth < 65);
                ReadParameters(object->members.Get(), object->memberCount, depth + 1, sink);
            }
        }
    }
}

void ReadLinks(const HSMLink* links, int32_t count, volatile size_t& sink)
{
    for (int32_t l = 0; l < count; ++l)
        sink = sink + std::strlen(links[l].name.Get()) + size_t(links[l].targetNodeId);
}

// Every record the flow may touch, through the typed records.
void ReadGraph(const HSMData& data)
{
    // Volatile, so the compiler cannot drop the reads whose results nobody uses; those reads are
    // the whole point of the walk.
    volatile size_t sink = 0;
    for (int32_t n = 0; n < data.nodeCount; ++n)
    {
        const HSMNode& node = data.nodes.Get()[n];
        sink = sink + std::strlen(node.name.Get());
        for (int32_t e = 0; e < node.entryCount; ++e)
            ReadLinks(node.entries.Get()[e].links.Get(), node.entries.Get()[e].linkCount, sink);
        for (int32_t c = 0; c < node.childCount; ++c)
        {
            const HSMChild& child = node.children.Get()[c];
            sink = sink + std::strlen(child.name.Get());
            for (int32_t x = 0; x < child.exitCount; ++x)
                ReadLinks(child.exits.Get()[x].links.Get(), child.exits.Get()[x].linkCount, sink);
        }
        ReadParameters(node.parameters.Get(), node.parameterCount, 0, sink);
    }
    for (int32_t d = 0; d < data.descriptorCount; ++d)
    {
        const HSMDescriptor& descriptor = data.descriptors.Get()[d];
        for (const Ptr32<const char>& text : descriptor.texts)
            sink = sink + std::strlen(text.Get());
        ReadParameters(descriptor.parameters.Get(), descriptor.parameterCount, 0, sink);
    }
}

// One graph serves every run and is never deleted, so no destructor runs at exit. What it holds
// carries over between runs, which is why Run calls ResetHeap before each Load.
LoadedGraph& Graph()
{
    static LoadedGraph* graph = new LoadedGraph();
    return *graph;
}

void Run(const uint8_t* data, size_t size)
{
    // The lower bound is tested first: size - 2 is unsigned and would wrap to a huge value for an
    // input of 0 or 1 bytes. The payload may fill at most a quarter of kBytes.
    if (size < 2 || size - 2 > LoadedGraph::kBytes / 4)
        return;
    FlowLog::SetQuiet(true);
    // Gives 0 to 15 updates, so an input cannot lengthen a run beyond that; with 0 the machine is
    // started but not updated.
    const uint32_t updates = data[0] % 16;
    LoadedGraph& graph = Graph();
    graph.ResetHeap();
    if (!graph.Load(std::vector<uint8_t>(data + 2, data + size)))
        return;
    const auto* flow = reinterpret_cast<const HSMData*>(graph.handle.GetData());
    // Reads everything before the machine starts, so a record that leads outside the payload shows
    // up in this plain walk and not deep inside the machine.
    ReadGraph(*flow);
    auto machine = std::make_unique<HierarchicalStateMachine>();
    graph.Start(*machine);
    for (uint32_t u = 0; u < updates; ++u)
    {
        machine->Update();
        // The depth must be back at 0 whenever Update has returned; anything else means a nested
        // run was entered and not left.
        DOV_FUZZ_CHECK(machine->runDepth == 0);
    }
    // The answers are dropped; the calls are made for what they read. The limit of 64 keeps a
    // graph with very many nodes from slowing the run.
    for (int32_t n = 0; n < flow->nodeCount && n < 64; ++n)
        (void)machine->IsBehaviourRunning(flow->nodes.Get()[n].typeId);
}

std::vector<std::string> Seeds()
{
    // The graphs differ in how their links run: in the first, A's exit leads to B, whose own exit
    // has no links; in the third, ROOT links to itself and W's exit leads back to W with a TIME of
    // "0", so there are cycles to get through.
    const std::vector<std::vector<NodeSpec>> graphs = {
        {{"HSB_RUNCHILD",
          "ROOT",
          0,
          {{"GO", 1, {{"", "A"}, {"", "B"}}}},
          {{"A", {{"EXIT", 1, "", {{"", "B"}}}}}, {"B", {{"EXIT", 2, "DONE", {}}}}},
          {}},
         {"HSB_PLCHLDR", "A", 0, {}, {}, {}},
         {"BDELAY", "B", 0, {}, {}, {{"EnterTime", {"0"}}, {"UpdateTime", {"0.02"}}, {"LeaveTime", {"0"}}}}},
        {{"HSB_RUNNING",
          "ROOT",
          2,
          {{"GO", 1, {{"GO", "R"}}}},
          {{"R", {{"A", 0, "", {}}, {"B", 2, "X", {}}}}},
          {}},
         {"RANDOM_EXIT", "R", 1, {}, {}, {}}},
        {{"HSB_RUNCHILD",
          "ROOT",
          0,
          {{"GO", 1, {{"GO", "ROOT"}, {"", "W"}}}},
          {{"ROOT", {}}, {"W", {{"EXIT", 1, "", {{"", "W"}}}}}},
          {}},
         {"WAIT4TIME", "W", 0, {}, {}, {{"TIME", {"0"}}}}},
    };
    std::vector<std::string> seeds;
    for (const std::vector<NodeSpec>& nodes : graphs)
    {
        const std::vector<uint8_t> bytes = GraphWriter().Write(nodes, "ROOT", "HSB_RUNCHILD");
        // The length 2 is needed because the second byte is a NUL, where a plain C string would
        // end. The first byte, 5, asks for five updates.
        seeds.push_back(std::string("\x05\x00", 2) + std::string(bytes.begin(), bytes.end()));
    }
    // The game's own graph, as the world data tool writes it.
    const std::vector<uint8_t> game = WorldData::BuildFlowGraph();
    // The same two-byte head, here asking for 12 updates.
    seeds.push_back(std::string("\x0c\x00", 2) + std::string(game.begin(), game.end()));
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(flow_graph, Run, Seeds)
