// A world or game-data payload as it arrives in a bundle (the first byte picks its type, the rest is the
// payload in offset form): the loader's sized fix-up and check, the reads the world makes of an
// accepted payload (for a groundcover collection, the culling job's walk of it), a move by the
// defragmenter and the un-fix.
#include "effects/groundcover/groundcover_culler.h"
#include "effects/groundcover/groundcover_test_support.h"
#include "fuzz/fuzz_harness.h"
#include "resource/ai_data.h"
#include "resource/reverb_road_data.h"
#include "resource/road_data.h"
#include "resource/world_payload_types.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using WorldPayload::Format;
// Used as the modulus on the first input byte in Run, so a value below it, as the seeds write,
// selects exactly that format.
constexpr uint32_t kFormats = uint32_t(Format::Count);

// The groundcover job over an accepted collection, as the frame would run it with everything in
// view. Its instance block table is stood in for by one whose every entry names a block long
// enough for any first index and count (what the loaded instances resources give), so that the
// walk of the collection's own nodes and patches is what gets exercised.
void CullGroundcover(GroundcoverCollection& collection)
{
    // A run of kGroundcoverPatchInstances records that starts at index 65535 still ends inside the
    // block.
    constexpr uint32_t kBlockRecords = 65536 + kGroundcoverPatchInstances;
    static dovfuzz::LowBlock table(65536 * 4);
    static dovfuzz::LowBlock records(size_t(kBlockRecords) * sizeof(GroundcoverInstance));
    // The initialiser of a function-local static runs once, on the first call, so later inputs
    // reuse the filled tables instead of paying for them again.
    static const bool filled = []
    {
        // The byte count takes 16 per record where the block was sized with
        // sizeof(GroundcoverInstance); a change to that struct has to be carried here too.
        auto* instances = reinterpret_cast<GroundcoverInstance*>(records.Zeros(size_t(kBlockRecords) * 16));
        // The mask keeps both sizes within 0 to 127, so the signed byte never turns negative:
        // record 127 gets 127 and record 128 starts again at 0.
        for (uint32_t i = 0; i < kBlockRecords; ++i)
            instances[i].size1 = instances[i].size2 = int8_t(i & 127);
        // 65536 entries of four bytes, one for each value a 16-bit block index can take. They
        // share one record array, so whichever block a patch names, the records behind it exist.
        auto* entries = reinterpret_cast<Ptr32<const GroundcoverInstance>*>(table.Zeros(65536 * 4));
        for (uint32_t i = 0; i < 65536; ++i)
            entries[i] = instances;
        return true;
    }();
    (void)filled;
    // The job is told this buffer's size in 16-byte units, so the 176 bytes set aside per quad
    // count as 11 units.
    static std::vector<uint8_t> span(size_t(GroundcoverMaxQuads) * 176);
    static auto output = std::make_unique<GroundcoverJobOutput>();
    // Starts at zero for each run. The parameters keep its address, so it has to outlive
    // culler.Run.
    uint32_t counter = 0;
    GroundcoverJobParameters parameters = OpenViewParameters(
        KoMathVPU::Vector4{0, 0, 0, 1}, span.data(), &counter, uint32_t(span.size() / 16), output.get());
    parameters.collections[0] = &collection;
    // The payload's own pointer is put back after the run. Run copies this payload for the move
    // afterwards, and a copy that carried the table's address would hold a pointer to memory
    // outside the payload.
    const auto blocks = collection.instanceBlocks;
    collection.instanceBlocks = reinterpret_cast<const Ptr32<const GroundcoverInstance>*>(table.Base());
    GroundcoverCuller culler;
    culler.Run(parameters);
    collection.instanceBlocks = blocks;
    // Reaching either limit exactly is allowed; going one past it is a failure.
    if (output->batchCount > kGroundcoverMaxBatches || output->statistics.quads > GroundcoverMaxQuads)
        dovfuzz::Fail("the groundcover job passed its limits", __FILE__, __LINE__);
}

// Reads what the world would read of an accepted payload.
void Read(Format format, const uint8_t* payload)
{
    // Being volatile, it obliges the compiler to keep the reads that feed it; otherwise their
    // unused results could be dropped together with the memory accesses under test.
    volatile uint32_t sink = 0;
    switch (format)
    {
    case Format::ZoneHeader:
    {
        const auto* header = reinterpret_cast<const ZoneHeader*>(payload);
        // The count is taken from the payload without a cap, so this walk leans on the fix-up
        // having accepted it. A count of zero leaves the pointer untouched.
        for (uint32_t i = 0; i < header->currentZoneGroundcoverCount; ++i)
            sink = sink + header->currentZoneGroundcover.Get()[i].offset;
        break;
    }
    case Format::DynamicInstanceList:
    {
        const auto* list = reinterpret_cast<const DynamicInstanceList*>(payload);
        // The pointer is tested before it is indexed, so a list without an array is not walked
        // whatever its count says. The count is signed, and a negative one ends the loop at once.
        for (int32_t i = 0; list->instances && i < list->count; ++i)
            sink = sink + list->instances.Get()[i].key;
        break;
    }
    case Format::LightInstanceList:
    {
        const auto* list = reinterpret_cast<const LightInstanceList*>(payload);
        for (int32_t i = 0; list->lights && i < list->count; ++i)
            sink = sink + list->lights.Get()[i].key;
        break;
    }
    case Format::WorldObject:
    {
        const KeyedRecordList& records = reinterpret_cast<const WorldObject*>(payload)->records;
        // Asks for the last key, which makes the lookup reach the end of the key array. An empty
        // list has no key to borrow, so 7 is asked for instead.
        const uint32_t key = records.keys && records.count > 0 ? records.keys.Get()[records.count - 1] : 7;
        // Items are visited through their arrays; a record without arrays has nothing to visit.
        if (const KeyedRecord* r = records.Find(key); r != nullptr && (r->placements || r->values))
            for (uint32_t i = 0; i < r->itemCount; ++i)
            {
                // Either array may be absent on its own, so each is tested for itself inside the
                // loop.
                if (r->placements)
                {
                    uint32_t bits;
                    // Copies four raw bytes, so no value found in the payload goes through a
                    // numeric conversion.
                    std::memcpy(&bits, &r->placements.Get()[i].position[0], sizeof bits);
                    sink = sink + bits;
                }
                if (r->values)
                    sink = sink + r->values.Get()[i];
            }
        sink = sink + (records.Contains(key) ? 1u : 0u);
        break;
    }
    case Format::GroundcoverCollection:
    {
        // The cast is needed because CullGroundcover swaps the collection's block pointer for the
        // length of its run. The payload sits in Run's writable blocks, so the write is legal.
        auto* collection = reinterpret_cast<GroundcoverCollection*>(const_cast<uint8_t*>(payload));
        for (uint32_t l = 0; l < collection->layerCount; ++l)
            sink = sink + collection->layers[l].total;
        CullGroundcover(*collection);
        break;
    }
    case Format::ReverbRoadData:
    {
        const auto& reverb = *reinterpret_cast<const ReverbRoadData*>(payload);
        for (uint32_t id = 0; id < 4; ++id)
            if (const ReverbRoad* road = reverb.FindRoad(id); road != nullptr)
                sink = sink + uint32_t(road->FindEntry(id) != nullptr);
        break;
    }
    case Format::RoadMapData:
    {
        const auto& map = *reinterpret_cast<const RoadMapData*>(payload);
        // The results are cast to unsigned before they are added, so the sum wraps whatever index
        // comes back, instead of overflowing a signed type.
        for (uint32_t id = 0; id < 4; ++id)
            sink = sink + uint32_t(map.FindRoadIndex(id)) + uint32_t(map.FindSegmentIndex(id)) +
                   uint32_t(map.FindListIndex(id));
        break;
    }
    case Format::RoadNetworkData:
    {
        const auto& net = *reinterpret_cast<const RoadNetworkData*>(payload);
        // Filled in by FindLane and read just where a lane was returned, so FindLane has to set it
        // on each success.
        const RoadNetworkRoad* road = nullptr;
        for (uint32_t id = 0; id < 4; ++id)
        {
            sink = sink + uint32_t(net.FindRoad(id) != nullptr) + uint32_t(net.FindRoadIndex(id));
            if (const RoadJunction* j = net.FindJunction(int32_t(id)); j != nullptr)
                sink = sink + uint32_t(j->LaneCount());
            if (const RoadNetworkLane* lane = net.FindLane(id, &road); lane != nullptr)
                sink = sink + lane->pointCount + road->id;
        }
        break;
    }
    case Format::AIData:
    {
        const auto& ai = *reinterpret_cast<const AIData*>(payload);
        // Caps the work per input; the per-node lookups below are costly enough to slow down large
        // graphs.
        const uint32_t nodes = ai.nodeCount < 32 ? ai.nodeCount : 32;
        RouteTable route{};
        route.count = 1;
        SectionIdList sections{{0, 1, 2}, 3};
        NodeIndexList out{};
        // Runs one step past the capped count. For a graph of three nodes n goes from 0 to 3, so
        // the lookups are also asked about an index that has no node.
        for (uint32_t n = 0; n <= nodes; ++n)
        {
            const AIRoadNode* node = ai.Node(uint16_t(n));
            const float x = node != nullptr ? node->x : 0.0f, z = node != nullptr ? node->z : 0.0f;
            const float heading[3] = {1, 0, 0};
            uint16_t partner = 0;
            // The point lies one unit beside the node, not on it. The two flags take all four
            // combinations over n = 0 to 3: both true, both false, first true, second true.
            sink = sink + ai.FindNearestNode(nullptr, x + 1, 0, z, heading, n % 2 == 0, n % 3 == 0, &partner);
            sink = sink + ai.ChooseLinkAvoidingSections(uint16_t(n), 1, 0, &sections, true);
            sink = sink + uint32_t(ai.FindNextJunction(uint16_t(n), n % 4) != nullptr);
            sink = sink + uint32_t(ai.FindLinkNearestPoint(uint16_t(n), x, z) != nullptr);
            // The single route entry is rewritten to name the current node, so the route query
            // that follows has an entry for the node it starts from.
            route.entries[0] = {uint16_t(n), uint8_t(n % 4), {}};
            sink = sink + ai.NextNodeOnRoute(uint16_t(n), uint16_t(n + 1), &route);
            sink = sink + ai.GetOtherLinkIndex(uint16_t(n), uint16_t(n + 1));
            sink = sink + uint32_t(ai.FindLinkedJunction(uint16_t(n)) != nullptr);
            ai.FilterLinksBySection(uint16_t(n), &sections, &out);
        }
        // The AI's own checks before it binds the graph; what they pass is walked as the AI walks
        // it: every node's road pieces and every segment's neighbours.
        if (ai.CheckSegments(nullptr))
        {
            // From here links and neighbours index the arrays directly, with no bounds test, which
            // is why CheckSegments has to pass first. The caps limit where a walk starts; a link
            // may still lead to a node beyond them.
            const AIRoadNode* all = ai.nodes.Get();
            for (uint32_t n = 0; n < nodes; ++n)
                for (int32_t l = 0; l < all[n].linkCount; ++l)
                    sink = sink + uint32_t(AIData::InterpolateNodes(all[n], all[all[n].links[l]], 0.5f).x > 0.0f);
            const uint32_t segments = ai.sectionCount < 64 ? ai.sectionCount : 64;
            for (uint32_t i = 0; i < segments; ++i)
            {
                const AIRoadSegment& s = ai.sections.Get()[i];
                sink = sink + uint32_t(ai.Node(s.node) != nullptr);
                for (int32_t k = 0; k < s.neighbourCount; ++k)
                    sink = sink + ai.sections.Get()[s.neighbours[k]].node;
            }
        }
        break;
    }
    // Formats without a case, such as TriggerData or HSMData, are exercised by the fix-up, the
    // move and the un-fix alone.
    default:
        break;
    }
    (void)sink;
}

void Run(const uint8_t* data, size_t size)
{
    // Two separate blocks of 1 MiB, so that the move really changes the payload's address. They
    // are static and serve one input after another.
    static dovfuzz::LowBlock block(1 << 20);
    static dovfuzz::LowBlock movedBlock(1 << 20);
    // Has to come first: an empty input has no format byte, and size - 1 would wrap to a huge
    // length.
    if (size < 1)
        return;
    const Format format = Format(data[0] % kFormats);
    WorldPayloadResourceType type(format, 0, 1, "Fuzz", 7);
    uint8_t* payload = block.Place(data + 1, size - 1);
    if (payload == nullptr)
        return;
    const uint32_t payloadSize = uint32_t(block.Used());
    // The payload lives in the first memory kind alone, so the other three bases stay zero here
    // and in the move below.
    const ResourceDeltas bases = {int32_t(block.Address()), 0, 0, 0};
    type.ResolvePointersWithin(bases, payload, payloadSize);
    // Refusal is an ordinary outcome for arbitrary bytes. The same call after the move is
    // different: a payload accepted once has to be accepted again.
    if (!type.FixUpWithin(payload, payloadSize))
        return;
    Read(format, payload);

    // The copy still holds addresses into the first block. RelocateWithin gets both bases to carry
    // them over, and must run before the copy is checked or read.
    uint8_t* moved = movedBlock.Place(payload, payloadSize);
    const uint32_t sizes[4] = {payloadSize, 0, 0, 0};
    const uint32_t oldBases[4] = {block.Address(), 0, 0, 0};
    const uint32_t newBases[4] = {movedBlock.Address(), 0, 0, 0};
    type.RelocateWithin(oldBases, newBases, 0, moved, 0, sizes);
    if (!type.FixUpWithin(moved, payloadSize))
        dovfuzz::Fail("a moved payload no longer checks", __FILE__, __LINE__);
    Read(format, moved);
    // The pointers now refer to the second block, so the un-fix needs that block's base and not
    // the first one's.
    const ResourceDeltas movedBases = {int32_t(movedBlock.Address()), 0, 0, 0};
    type.UnresolvePointersWithin(movedBases, moved, payloadSize);
}

// Writes a word in the machine's byte order and grows the string with zeros when it is too short,
// so an offset past the intended end silently lengthens the payload. memcpy is used because the
// seeds' offsets, shifted by the format byte, are not aligned.
void Put(std::string& s, uint32_t at, uint32_t v)
{
    if (s.size() < at + 4)
        s.resize(at + 4, '\0');
    std::memcpy(&s[at], &v, 4);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // The returned reference points into the vector and dies when the next seed makes it
    // reallocate, so each seed is finished in its own scope. Offsets are written as 1 + x because
    // byte 0 holds the format; the stored values count from the payload's start.
    auto seed = [&](Format format, size_t bytes) -> std::string&
    {
        seeds.emplace_back(1 + bytes, '\0');
        seeds.back()[0] = char(format);
        return seeds.back();
    };
    {
        std::string& s = seed(Format::ZoneHeader, 64);
        Put(s, 1 + 36, 2);
        Put(s, 1 + 40, 44);
    }
    {
        // Two instances share the 160 bytes after the header, 80 each, so the 5 at 16 + 72 falls
        // in the first.
        std::string& s = seed(Format::DynamicInstanceList, 16 + 160);
        Put(s, 1 + 4, 16);
        Put(s, 1 + 8, 2);
        Put(s, 1 + 16 + 72, 5);
    }
    {
        // One zone with one record reaching into its tables.
        std::string& s = seed(Format::TrafficLaneData, 1024);
        Put(s, 1 + 0, 1u << 16);
        Put(s, 1 + 8, 144);
        // The offsets form a chain: word 12 leads to 76, the word there to 80, and the word at 80
        // + 44 to the record at 160.
        Put(s, 1 + 12, 76);
        Put(s, 1 + 76, 80);
        Put(s, 1 + 80, 0x00010001); // holds something, one record
        Put(s, 1 + 80 + 44, 160);
        // The shift gives 0x00030200, which in little-endian order puts 2 in byte 165 and 3 in
        // byte 166.
        Put(s, 1 + 160 + 4, 0x0302 << 8);
        Put(s, 1 + 160 + 60, 1);
        Put(s, 1 + 160 + 64, 0xFFFFFFFFu);
        Put(s, 1 + 160 + 68, 0);
    }
    {
        std::string& s = seed(Format::LightInstanceList, 16 + 96);
        Put(s, 1 + 4, 16);
        Put(s, 1 + 8, 1);
    }
    {
        // The pieces end where the payload does: two words at 32 reach 40, and two words at 128
        // reach 136.
        std::string& s = seed(Format::WorldObject, 136);
        Put(s, 1 + 20, 2);
        Put(s, 1 + 24, 32);
        Put(s, 1 + 28, 40);
        Put(s, 1 + 32, 0xAAAA);
        Put(s, 1 + 36, 0xBBBB);
        Put(s, 1 + 52, 2);
        Put(s, 1 + 56, 64);
        Put(s, 1 + 60, 128);
    }
    {
        std::string& s = seed(Format::GroundcoverCollection, 64 + 192 + 16);
        Put(s, 1 + 0, 3);
        Put(s, 1 + 4, 64);
        Put(s, 1 + 8, 2);
        Put(s, 1 + 40, 2);
        Put(s, 1 + 60, 256);
        Put(s, 1 + 64 + 20, 260);
    }
    {
        // A walkable tree: two material records, a two-entry block table, a root with two
        // children and a patch on the root and on its first child.
        std::string& s = seed(Format::GroundcoverCollection, 1032);
        // The parts lie end to end: the block table at 608 has two four-byte entries and ends at
        // 616, three 96-byte nodes end at 904, and two 64-byte patches end at 1032, the payload's
        // size. 0x3F800000 is 1.0f.
        const std::pair<uint32_t, uint32_t> words[] = {{0, 3},
                                                       {4, 616},
                                                       {8, 3},
                                                       {40, 1},
                                                       {48, 64},
                                                       {60, 608},
                                                       {616 + 0, 1},
                                                       {616 + 4, 2},
                                                       {616 + 16, 2},
                                                       {616 + 20, 904},
                                                       {616 + 24, 1},
                                                       {712 + 20, 968},
                                                       {712 + 24, 1},
                                                       {904 + 0x24, 1},
                                                       {904 + 0x34, 3},
                                                       {904 + 0x38, 1},
                                                       {968 + 0x34, 128},
                                                       {904 + 0x3C, 0x3F800000u},
                                                       {968 + 0x3C, 0x3F800000u}};
        for (const auto& [at, value] : words)
            Put(s, 1 + at, value);
    }
    {
        std::string& s = seed(Format::SurfaceSounds, 64);
        Put(s, 1 + 8, 52);
        Put(s, 1 + 48, 56);
    }
    {
        // Two boxes, a sphere, no points, a 2 x 1 grid whose first cell lists two triggers.
        std::string& s = seed(Format::TriggerData, 56 + 96 + 24 + 16 + 4);
        // Boxes take 56 to 152 at 48 bytes each, the sphere 152 to 176. The absent points share
        // offset 176 with the grid, whose two 8-byte cells end at 192. Both cells name 192, but
        // the second keeps a count of zero.
        Put(s, 1 + 4, 56);
        Put(s, 1 + 8, 2);
        Put(s, 1 + 12, 152);
        Put(s, 1 + 16, 1);
        Put(s, 1 + 20, 176);
        Put(s, 1 + 28, 176);
        Put(s, 1 + 32, 2);
        Put(s, 1 + 36, 1);
        Put(s, 1 + 176, 192);
        Put(s, 1 + 180, 2);
        Put(s, 1 + 184, 192);
    }
    {
        std::string& s = seed(Format::VehicleSound, 160);
        Put(s, 1 + 80, 150);
        Put(s, 1 + 144, 4);
    }
    {
        std::string& s = seed(Format::CharacterList, 16);
        Put(s, 1 + 0, 12);
        Put(s, 1 + 8, 1);
    }
    {
        // A road network: one road with two lanes of one point each, one junction.
        std::string& s = seed(Format::RoadNetworkData, 220);
        // The road fills 20 to 68 and the junction 68 to 92. Two 32-byte lanes follow, and their
        // points start at 156 and 188.
        Put(s, 1 + 4, 20);
        Put(s, 1 + 8, 68);
        Put(s, 1 + 12, 1);
        Put(s, 1 + 16, 1);
        Put(s, 1 + 60, 92);
        // Written as a single byte, so the three bytes after it are left alone.
        s[1 + 64] = 2;
        Put(s, 1 + 112, 156);
        Put(s, 1 + 116, 1);
        Put(s, 1 + 144, 188);
        Put(s, 1 + 148, 1);
    }
    {
        // Reverb roads: two records, the first with two entries.
        std::string& s = seed(Format::ReverbRoadData, 208);
        // Two 60-byte records run from 56 to 176. Both name the entries at 176, but the second
        // record's count, at 172, stays zero.
        Put(s, 1 + 48, 56);
        Put(s, 1 + 52, 2);
        Put(s, 1 + 108, 176);
        Put(s, 1 + 112, 2);
        Put(s, 1 + 168, 176);
        Put(s, 1 + 180, 200);
    }
    {
        std::string& s = seed(Format::VehicleList, 32 + 96 + 16);
        Put(s, 1 + 4, 1);
        Put(s, 1 + 8, 1);
        Put(s, 1 + 12, 32);
        Put(s, 1 + 16, 128);
    }
    {
        // AI data: a chain of three nodes over a 2 x 1 grid; node 1 has a section.
        std::string& s = seed(Format::AIData, 56 + 120 + 8 + 36 + 48);
        // Three 40-byte nodes start at 56, two 4-byte cells at 176, the section at 184, and three
        // 16-byte records, one per node, at 220.
        Put(s, 1 + 4, 56);
        Put(s, 1 + 8, 176);
        Put(s, 1 + 12, 3);
        Put(s, 1 + 16, 2);
        Put(s, 1 + 20, 1);
        Put(s, 1 + 32, 0x41200000); // 10.0
        Put(s, 1 + 36, 0x41200000);
        Put(s, 1 + 40, 184);
        Put(s, 1 + 44, 220);
        Put(s, 1 + 48, 1);
        Put(s, 1 + 52, 3);
        // Node 0 links to 1, node 1 to 0 and 2, node 2 to 1. The end nodes have a link count of
        // one, so their second number is padding.
        const int16_t links[3][2] = {{1, 0}, {0, 2}, {1, 0}};
        // With cells 10.0 wide, 2 and 8 fall in cell 0 and 14 in cell 1, which the cell words
        // below must agree with: count in the low half, first node in the high half.
        const float xs[3] = {2, 8, 14};
        for (uint32_t n = 0; n < 3; ++n)
        {
            std::memcpy(&s[1 + 56 + n * 40], links[n], 4);
            std::memcpy(&s[1 + 56 + n * 40 + 8], &xs[n], 4);
            s[1 + 56 + n * 40 + 36] = char(n == 1 ? 2 : 1);
        }
        Put(s, 1 + 176, 0x00000002); // cell 0: two nodes from 0
        Put(s, 1 + 180, 0x00020001); // cell 1: one node from 2
        Put(s, 1 + 184 + 24, 77);
        s[1 + 220 + 16 + 12] = 1; // node 1 has section 0
    }
    {
        // Flow graph: a group whose value holds a list holding a value of two references.
        std::string& s = seed(Format::HSMData, 16 + 32 + 16 + 8 + 16 + 8);
        // Each level names the next by offset: 16, 48, 64, 72, then 88, where two words end the
        // payload at 96.
        Put(s, 1 + 0, 16);
        Put(s, 1 + 8, 16);
        Put(s, 1 + 12, 1);
        Put(s, 1 + 16 + 20, 48);
        Put(s, 1 + 16 + 24, 1);
        Put(s, 1 + 48 + 8, 64);
        Put(s, 1 + 48 + 12, 0x00010006); // kind 6, one pair
        Put(s, 1 + 64, 72);
        Put(s, 1 + 68, 1);
        Put(s, 1 + 72 + 8, 88);
        Put(s, 1 + 72 + 12, 0x00020001); // kind 1, two references
        Put(s, 1 + 88, 4);
        Put(s, 1 + 92, 8);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(world_payloads, Run, Seeds)
