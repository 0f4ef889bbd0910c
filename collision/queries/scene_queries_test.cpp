/*
 * Tests the record streams, the per-kind request lists and the scene's handling of them, by
 * posting requests, running Synchronise and reading back the result stream. The fixture supplies
 * the world for each test: walls in a poly soup, spheres on entities, and a partition that returns
 * a chosen set of entities. Segments run along the x axis for ten units, so a surface met at x = 3
 * is reported as the fraction 0.3. Synchronise resets the result stream before answering, so each
 * round of results has to be read before the next call.
 */
#include "collision/queries/scene_test_support.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "collision/queries/batch_job_test_support.h"
#include "collision/queries/quad_tree_partition.h"
#include "collision/volumes/box_volume.h"
#include "resource/poly_soup_list_resource_type.h"
#include "resource/poly_soup_test_support.h"

using namespace VX::Scene;

namespace
{
// One record of a stream, seen through a pointer into the stream's own storage. Nothing is copied
// until an accessor runs, so a Result goes stale as soon as the stream is reset or refilled.
struct Result
{
    uint32_t kind;
    uint32_t size;
    const uint8_t* payload;

    // Copies through memcpy because the offset need not suit a 32-bit load. The offset counts
    // bytes, not words, and isn't checked against size, so the caller keeps at + 4 within the
    // payload.
    uint32_t Word(uint32_t at) const
    {
        uint32_t w;
        std::memcpy(&w, payload + at, 4);
        return w;
    }
    uint16_t Half(uint32_t at) const
    {
        uint16_t h;
        std::memcpy(&h, payload + at, 2);
        return h;
    }
    // Copies a whole ResultHit whatever the record's kind, so check kind first. The copy outlives
    // the stream's next reset, which is what lets a test write Results()[0].Hit() on a temporary
    // vector.
    ResultHit Hit() const
    {
        ResultHit h;
        std::memcpy(&h, payload, sizeof(h));
        return h;
    }
    // Contacts follow a 16-byte head at 48 bytes each, so contact 2 starts at 16 + 48 * 2 = 112.
    // Compare i with the count in Word(4) first; there is no bounds check here.
    ResultContact Contact(uint32_t i) const
    {
        ResultContact c;
        std::memcpy(&c, payload + 16 + 48 * i, sizeof(c));
        return c;
    }
};

// Walks from First through Next until a negative offset, so an empty stream, whose First is -1,
// gives an empty vector.
template <uint32_t Bytes> std::vector<Result> Records(const RecordStream<Bytes>& stream)
{
    std::vector<Result> out;
    for (int32_t at = stream.First(); at >= 0; at = stream.Next(at))
        out.push_back(Result{stream.Kind(at), stream.Size(at), stream.Payload(at)});
    return out;
}

// Filter bit 1 asks for the objects and bit 2 for the world, so 3 asks for both. With the default
// 0xFFFF no entity used in these tests is left out.
SegmentRequest Segment(uint32_t tag, uint32_t filter, uint16_t ignored = 0xFFFF)
{
    SegmentRequest r = {};
    r.start = Vector4{0, 0, 0, 0};
    r.end = Vector4{10, 0, 0, 0};
    r.tag = tag;
    r.filter = filter;
    r.ignoredObject = ignored;
    r.mode = 1;
    r.extra = 0x01; // the object tests' mask
    return r;
}

// A view that places every point at clip (0, 0, 0.5, 1), so every node is inside it, and planes
// that reject nothing.
VisibilityRequest Visibility(uint32_t tag, uint32_t mask)
{
    VisibilityRequest r = {};
    const float view[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 1};
    std::memcpy(r.head, view, sizeof(view));
    r.tag = tag;
    r.levelMask = mask;
    return r;
}

// The quadtree with its calls noted: the watched bytes at each recorded call.
class WatchingQuadTree final : public QuadTreePartition
{
public:
    struct Call
    {
        std::string operation;
        uint8_t watched[2];
    };
    bool QuerySphere(uint32_t mask, const Vector4& sphere, IndexListSet& list) override
    {
        // The note comes before the base call, so the watched bytes are those the caller had set
        // on entry. The other overrides keep the same order.
        Note("QuerySphere");
        return QuadTreePartition::QuerySphere(mask, sphere, list);
    }
    PartitionNode* InsertObject(uint16_t object) override
    {
        Note("InsertObject");
        return QuadTreePartition::InsertObject(object);
    }
    void Rebalance() override
    {
        Note("Rebalance");
        QuadTreePartition::Rebalance();
    }
    // Reads one byte from each watched address, which on a little-endian machine is the low byte
    // of a wider state word. An unset address is recorded as 0.
    void Note(const char* operation)
    {
        Call c{operation, {0, 0}};
        for (int i = 0; i < 2; ++i)
            if (watch[i] != nullptr)
                c.watched[i] = *static_cast<const uint8_t*>(watch[i]);
        calls.push_back(c);
    }
    // Addresses to sample, owned by the test. They must stay valid for as long as the tree is
    // being called.
    const void* watch[2] = {};
    std::vector<Call> calls;
};
} // namespace

class SceneQueriesTest : public SceneModuleTest
{
protected:
    // The base SetUp runs first because Tree() reads the scene, and the job manager is started
    // before the tree is given its address.
    void SetUp() override
    {
        SceneModuleTest::SetUp();
        jobs.Start(2, 2);
        Prepare();
        Tree()->SetJobManager(&jobs.manager);
    }
    void TearDown() override
    {
        // The scene gets its own partition back before the base class tears it down, as the
        // watching tree belongs to this fixture. That tree is destroyed last but one, ahead of the
        // allocator it was initialised from.
        if (watching != nullptr)
            scene->spatialPartition.partition = original;
        jobs.Stop();
        SceneModuleTest::TearDown();
        watching.reset();
        watchingAllocator.reset();
    }
    QuadTreePartition* Tree() const
    {
        // An unchecked cast: it holds while the scene's partition is a QuadTreePartition, which is
        // also true of the watching tree.
        return static_cast<QuadTreePartition*>(scene->spatialPartition.partition);
    }
    // The scene's partition replaced by a fresh watching one.
    WatchingQuadTree& Watch()
    {
        // Call this once per test. A second call would save the watching tree's own pointer as
        // original, and TearDown would put that back instead of the scene's partition.
        watchingAllocator = std::make_unique<SceneTestAllocator>();
        watching = std::make_unique<WatchingQuadTree>();
        const PartitionParams params = {1, 3, Vector4{0, 0, 0, 0}, 40000.0f, 0.3f, 32, 10};
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and this function
        // has to return a reference.
        EXPECT_TRUE(watching->Init(params, watchingAllocator.get()));
        EXPECT_TRUE(watching->ResetTree());
        original = scene->spatialPartition.partition;
        scene->spatialPartition.partition = watching.get();
        return *watching;
    }
    std::unique_ptr<SceneTestAllocator> watchingAllocator;
    std::unique_ptr<WatchingQuadTree> watching;
    SpatialPartition* original = nullptr;
    std::vector<Result> Results() const { return Records(scene->output.results); }
    // The world as walls facing -x at the given x, each a triangle round the x axis, in one
    // poly soup the scene's index is rebuilt over. No walls: no world at all.
    void SetWalls(std::initializer_list<float> xs)
    {
        // Entry 0 is cleared from the list before the memory holding its image, so the list isn't
        // left pointing at an image that has gone.
        const uint32_t clear = 0;
        scene->polySoupList.ClearSoups(&clear, 1);
        images.Clear();
        if (xs.size() == 0)
            return;
        PolySoupTest::Soup soup;
        soup.offset[0] = soup.offset[1] = soup.offset[2] = -1; // the cell from -500 to 500
        // Turns a coordinate into 16 bits over the 1000-unit cell, in steps of about 0.015. For x
        // = 1 it gives 501 * 65.536 = 32833.5, rounded to 32834, which reads back as about 1.007.
        // That is why wall positions are compared within 0.01 and not exactly.
        const auto q = [](float p) { return uint16_t(std::lround((double(p) + 500.0) * 65536.0 / 1000.0)); };
        float lo = 1e9f, hi = -1e9f;
        for (float x : xs)
        {
            // Vertex numbers are bytes and each wall takes three, so the numbering holds for at
            // most 85 walls.
            const uint8_t first = uint8_t(soup.vertices.size());
            // The order of the corners sets the facing: (0, 0, 200) cross (0, 200, 0) points along
            // -x, towards the start of the segments. The triangle covers y = z = 0, since its long
            // edge lies on y + z = 100.
            soup.vertices.push_back({q(x), q(-50), q(-50)});
            soup.vertices.push_back({q(x), q(-50), q(150)});
            soup.vertices.push_back({q(x), q(150), q(-50)});
            soup.polygons.push_back(
                PolySoupTest::Polygon(0x5000u + first, first, uint8_t(first + 1), uint8_t(first + 2)));
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        // One unit of margin on each side gives the box some thickness even for a single wall,
        // whose own extent in x is zero: a wall at 6 gets a box from 5 to 7.
        soup.boxMin = Vector4{lo - 1, -51, -51, 0};
        soup.boxMax = Vector4{hi + 1, 151, 151, 0};
        const std::vector<uint8_t> image = PolySoupTest::BuildList({soup});
        uint8_t* at = images.Place(image);
        // The image's address is narrowed to 32 bits here, so the image has to lie where that
        // loses nothing.
        PolySoupListResourceType type;
        type.ResolvePointersWithin(ResourceDeltas{int32_t(PolySoupTest::Address(at)), 0, 0, 0}, at,
                                   uint32_t(image.size()));
        // A failed ASSERT in a helper leaves the helper alone, not the test that called it, so the
        // test would go on with no walls.
        ASSERT_TRUE(type.FixUpWithin(at, uint32_t(image.size())));
        SoupAddition addition = {};
        addition.soup = images.Handle(0);
        addition.rebuild = 1;
        scene->polySoupList.AddSoups(&addition, 1);
        ASSERT_TRUE(scene->polySoupList.IsBuilt());
    }
    // The fraction the world's closest-hit query finds along the segment.
    float WorldFraction(const SegmentRequest& r)
    {
        // Static, so every call shares one buffer; calls must not overlap.
        alignas(16) static uint8_t scratch[4096];
        auto ws = std::make_unique<CollisionBatchWorkspace>();
        ws->InitScratch(scratch, sizeof scratch);
        const uint16_t index = ws->QuerySegmentClosest(r.start, r.end, scene->polySoupList, 0, 0);
        // Reads the first record without looking at a count, so the segment must meet a wall.
        return static_cast<const BatchHit*>(ws->GetResultSet(index)->records)->time.x;
    }

    BatchJobEnvironment jobs;
    PolySoupTest::LowImages images;
    // The partition holds just these entities, in this order, each round the whole world and
    // seen by every mask.
    void Answer(std::initializer_list<uint16_t> entities)
    {
        // Takes out what the previous call put in, so each call replaces the set. An empty list
        // leaves no candidate from here at all.
        for (uint16_t e : answered)
            scene->spatialPartition.RemoveObject(e);
        answered.assign(entities.begin(), entities.end());
        for (uint16_t e : answered)
            ASSERT_NE(scene->spatialPartition.AddObject(e, 0xFFFFFFFFu, Vector4{0, 0, 0, 100000.0f}),
                      nullptr);
        // Done once after the whole set is in, and also after an empty set, so that later queries
        // see the new contents.
        scene->spatialPartition.Rebalance();
    }
    std::vector<uint16_t> answered;
    // A sphere volume of the given kind byte (the object tests' mask bits) on entity `entity` at
    // (x, 0, 0), its record and shape entry both numbered `record`.
    void AddSphere(uint16_t entity, uint16_t record, float radius, float x, uint8_t kind = 0x01)
    {
        // An entity may carry several spheres, so it is activated for the first one and left alone
        // after that. A record number can be used again once both its record and its volume have
        // been removed.
        if (scene->objectTable.GetObject(entity)->active == 0)
        {
            ASSERT_TRUE(scene->objectTable.ActivateObject(entity));
        }
        ASSERT_GE(scene->shapeStore.AddOwnedVolume(record, kind, SphereImage(radius).volume), 0);
        ASSERT_TRUE(
            scene->objectTable.AddRecord(record, entity, record, SceneModuleTest::Translation(x, 0, 0)));
    }
};

// Checks the layout by address. The payload starts 17 bytes after the record does, with the kind
// and size words in the 16 bytes just before it, and each record advances by 16 plus its size
// rounded up to 16.
TEST(RecordStream, RecordsSitSeventeenBytesInOnSixteenByteBoundaries)
{
    auto stream = std::make_unique<RecordStream<16388>>();
    EXPECT_EQ(stream->count, 0u);
    EXPECT_EQ(stream->First(), -1);
    uint8_t* a = stream->Append(3, 5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(a - stream->storage, int(stream->first) + 17);
    uint8_t* b = stream->Append(4, 32);
    ASSERT_NE(b, nullptr);
    // The first payload of 5 bytes takes 16, so the step is 32 and not 21.
    EXPECT_EQ(b - a, 16 + 16) << "16 plus the first payload rounded up to 16";
    // A record without a payload still counts and still gets an address.
    uint8_t* c = stream->Append(5, 0);
    EXPECT_EQ(c - b, 16 + 32);
    EXPECT_EQ(stream->count, 3u);

    uint32_t kind, size;
    std::memcpy(&kind, a - 16, 4);
    std::memcpy(&size, a - 12, 4);
    EXPECT_EQ(kind, 3u);
    EXPECT_EQ(size, 5u);

    const std::vector<Result> all = Records(*stream);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].kind, 4u);
    EXPECT_EQ(all[1].size, 32u);
    EXPECT_EQ(all[2].payload, c);

    stream->Reset();
    // The cursor goes back to first, not to 0, because first is the offset that puts payloads on
    // the 16-byte boundary.
    EXPECT_EQ(stream->cursor, stream->first);
    EXPECT_EQ(stream->count, 0u);
    EXPECT_EQ(stream->First(), -1);
}

// A stream of named records walked by their texts: each step is 16 plus the text's stored length
// rounded up to 16, and the end gives null, 0 and -1.
TEST(RecordStream, NamedRecordsAreWalkedByTheirTexts)
{
    auto stream = std::make_unique<RecordStream<512>>();
    // Both outputs start with values that aren't the expected ones, so the checks show that the
    // call on an empty stream really writes null and 0.
    const uint8_t* name = reinterpret_cast<const uint8_t*>(stream.get());
    uint32_t word = 77;
    EXPECT_EQ(stream->ListFirstEntry(&name, &word), -1) << "an empty stream";
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(word, 0u);

    // Stored lengths 5, 16 and 33 (text and terminator): steps of 16, 32 and 64.
    const struct
    {
        uint32_t kind;
        const char* text;
        uint32_t length;
    } entries[3] = {{0x0B0A0901u, "tyre", 5}, {7u, "exhaust-manifo", 16}, {0xFFFFFFF0u, "a longer name over two rows", 33}};
    // The stored length, not the text, sets the step. The last text needs 28 bytes with its
    // terminator, which would round to 32, but its stored 33 rounds to 48 and the record takes 64.
    const uint8_t* payloads[3] = {};
    for (uint32_t i = 0; i < 3; ++i)
    {
        uint8_t* p = stream->Append(entries[i].kind, entries[i].length);
        ASSERT_NE(p, nullptr);
        std::memcpy(p, entries[i].text, std::strlen(entries[i].text) + 1);
        payloads[i] = p;
    }
    EXPECT_EQ(payloads[1] - payloads[0], 16 + 16);
    EXPECT_EQ(payloads[2] - payloads[1], 16 + 16);
    EXPECT_EQ(stream->cursor - (payloads[2] - 17 - stream->storage), 16u + 48u);

    const uint8_t* walked[3] = {};
    // The kind comes back signed, so 0xFFFFFFF0 arrives as -16. A negative value alone therefore
    // doesn't mean the end; -1 with a null name does.
    int32_t kind = stream->ListFirstEntry(&name, &word);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(uint32_t(kind), entries[i].kind) << i;
        EXPECT_EQ(word, entries[i].length) << i;
        ASSERT_NE(name, nullptr) << i;
        EXPECT_STREQ(reinterpret_cast<const char*>(name), entries[i].text) << i;
        walked[i] = name;
        // Spoils the word before each step, so a call that left it unwritten would fail the next
        // comparison.
        word = 99;
        kind = stream->ListNextEntry(name, &name, &word);
    }
    EXPECT_EQ(walked[0], payloads[0]);
    EXPECT_EQ(walked[1], payloads[1]);
    EXPECT_EQ(walked[2], payloads[2]);
    EXPECT_EQ(kind, -1) << "past the used size";
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(word, 0u);

    // From the middle entry the walk gives the last one again; a pointer outside the stream ends it.
    EXPECT_EQ(uint32_t(stream->ListNextEntry(payloads[1], &name, &word)), entries[2].kind);
    EXPECT_EQ(name, payloads[2]);
    EXPECT_EQ(word, 33u);
    // The offset of 17 leaves room for a full header of zeros before the pointer. Had that header
    // been believed the kind would be 0, so -1 shows that the pointer itself was rejected.
    const uint8_t outside[32] = {};
    EXPECT_EQ(stream->ListNextEntry(outside + 17, &name, &word), -1);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(stream->ListNextEntry(nullptr, &name, &word), -1);

    // Emptied, the stream walks as empty again; refilled, it starts over at the first record.
    stream->Reset();
    EXPECT_EQ(stream->ListFirstEntry(&name, &word), -1);
    ASSERT_NE(stream->Append(12, 3), nullptr);
    EXPECT_EQ(stream->ListFirstEntry(&name, &word), 12);
    EXPECT_EQ(name, payloads[0]);
    EXPECT_EQ(word, 3u);
    EXPECT_EQ(stream->ListNextEntry(name, &name, &word), -1);
}

// Fills the results until a write is refused, then walks them: the refused record must leave no
// trace in the chain.
TEST(RecordStream, ARecordThatDoesNotFitIsDroppedAndTheStreamStaysReadable)
{
    auto output = std::make_unique<SceneOutput>();
    ResultHit hit = {};
    uint32_t written = 0;
    while (output->WriteHit(hit))
        ++written;
    // 80 bytes a hit record in 32,772 bytes.
    EXPECT_EQ(written, (32772u - output->results.first - 17 - 64) / 80 + 1);
    EXPECT_LE(output->results.cursor, 32772u + 16);
    EXPECT_EQ(Records(output->results).size(), written);
    // 4000 ids of two bytes can't fit in the little that is left, and the refusal is a null
    // pointer the caller has to check.
    EXPECT_EQ(output->ReserveEntities(1, 1, 4000), nullptr);
}

TEST(SceneQueryBuffer, ListsAndCapacitiesAndReset)
{
    auto q = std::make_unique<SceneQueryBuffer>();
    EXPECT_EQ(q->state, 1u);
    const uint32_t expected[9] = {256, 256, 16, 16, 256, 64, 256, 256, 256};
    for (uint32_t k = 0; k < 9; ++k)
    {
        ASSERT_NE(q->GetListHeader(k), nullptr);
        uint32_t capacity;
        // Reads the capacity as the 32-bit value right after a pointer at the head of the list, so
        // this layout has to be the same for all nine lists. Changing the order of those members
        // breaks this check.
        std::memcpy(&capacity, static_cast<uint8_t*>(q->GetListHeader(k)) + sizeof(void*), 4);
        EXPECT_EQ(capacity, expected[k]) << k;
    }
    EXPECT_EQ(q->GetListHeader(9), nullptr);
    EXPECT_EQ(q->extra.capacity, 256u);
    EXPECT_EQ(sizeof(q->requests.storage), 16388u);
    // One entry each in an indexed list, the extra list and the request stream, so Reset is shown
    // to empty all three.
    q->segmentBlocked.Append(Segment(1, 0));
    q->extra.Append(ExtraRequest{});
    q->requests.Append(0, 40);
    q->Reset();
    EXPECT_EQ(q->segmentBlocked.count, 0u);
    EXPECT_EQ(q->extra.count, 0u);
    EXPECT_EQ(q->requests.count, 0u);

    auto out = std::make_unique<SceneOutput>();
    EXPECT_EQ(out->contacts.capacity, 2048u);
    EXPECT_EQ(out->pairs.capacity, 128u);
    EXPECT_EQ(sizeof(out->results.storage), 32772u);
    const Vector4 v[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    ASSERT_TRUE(out->AppendContact(v, 3, 4, 5, 6));
    EXPECT_EQ(out->contacts[0].vectors[2].x, 9.0f);
    EXPECT_EQ(out->contacts[0].tail[1], 0u);
}

TEST_F(SceneQueriesTest, AnEmptyStreamStillResetsTheResults)
{
    // Leaves an old result behind, which must be gone after a Synchronise that had nothing to
    // answer.
    scene->output.WriteFlag(kResultBlocked, 5, true);
    scene->Synchronise();
    EXPECT_EQ(scene->output.results.GetCount(), 0u);
    EXPECT_EQ(scene->output.triangleCache, &scene->triangleCache);
    EXPECT_EQ(scene->output.state, 1u);
    EXPECT_EQ(queries->state, 1u);
    EXPECT_EQ(sceneHandle.flags, 1u);
}

// Checks the answers, the stop at a negative kind, and the order in which scratch memory is taken
// and given back.
TEST_F(SceneQueriesTest, PartitionQueriesAnswerWithTheirRunsUntilANegativeKind)
{
    Answer({4, 9, 12});
    SegmentQueryPayload segment = {Vector4{0, 0, 0, 0}, Vector4{1, 0, 0, 0}, 77, 5};
    queries->requests.Append(kRequestSegment, &segment, sizeof(segment));
    SphereQueryPayload sphere = {Vector4{0, 0, 0, 2}, 78, 6};
    queries->requests.Append(kRequestSphere, &sphere, sizeof(sphere));
    // Kind -1 ends the reading, so the second sphere request behind it gets no answer although it
    // is complete.
    queries->requests.Append(uint32_t(-1), 0);
    queries->requests.Append(kRequestSphere, &sphere, sizeof(sphere));
    scene->Synchronise();

    const std::vector<Result> r = Results();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, kResultEntities);
    // Twelve bytes come before the ids and each id takes two, so three entities make 18. The ids
    // start at byte 12, which puts the third at byte 16.
    EXPECT_EQ(r[0].size, 12u + 6u);
    EXPECT_EQ(r[0].Word(0), 77u);
    EXPECT_EQ(r[0].Word(4), 3u);
    EXPECT_EQ(r[0].Half(12), 4u);
    EXPECT_EQ(r[0].Half(16), 12u);
    EXPECT_EQ(r[1].Word(0), 78u);
    EXPECT_EQ(queries->requests.count, 0u) << "the buffer is reset after answering";

    // Scratch: the partition block, then the contact generator's four, freed in reverse.
    const std::vector<std::string> expected = {"UpdateOutput SpacialPartition",
                                               "UpdateOutput -",
                                               "UpdateOutput SpacialPartition",
                                               "UpdateOutput FineTest",
                                               "UpdateOutput TriCacheQuery",
                                               "UpdateInput Contact Generator",
                                               "UpdateInput -",
                                               "UpdateOutput -",
                                               "UpdateOutput -",
                                               "UpdateOutput -"};
    std::vector<std::string> seen;
    for (uint32_t i = 0; i < scene->scratchEventCount; ++i)
        seen.push_back(std::string(scene->scratchEvents[i].stack) + " " +
                       (scene->scratchEvents[i].tag ? scene->scratchEvents[i].tag : "-"));
    // An event without a tag is a release, printed as "-". The tags are compared letter by letter,
    // and the one here is spelled differently from the one the visibility results use.
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(scene->scratchEvents[0].size, 32924u);
    EXPECT_EQ(scene->scratchEvents[3].size, 45104u);
    EXPECT_EQ(scene->scratchEvents[5].size, SceneModule::kContactGeneratorBytes);
    // Both stacks are back at offset 0, so every block taken during the call was released.
    EXPECT_EQ(GetModuleDirectory().GetUpdateInput().GetOffset(), 0u);
    EXPECT_EQ(GetModuleDirectory().GetUpdateOutput().GetOffset(), 0u);
}

TEST_F(SceneQueriesTest, BlockedRequestsSkipTheObjectTestForTheirOwnObjectAndTheWorldOnlyFilter)
{
    Answer({7, 8});
    // Spans x = 4 to 6 and carries mask bit 1, while the next sphere spans 7 to 9 with bit 2. Both
    // are on the segment, so the mask decides which one can block it.
    AddSphere(7, 3, 1.0f, 5.0f);                      // on the segment
    AddSphere(8, 4, 1.0f, 8.0f, 0x02);                // on the segment, another mask bit
    queries->segmentBlocked.Append(Segment(1, 1, 7)); // the only object it could hit is its own
    queries->segmentBlocked.Append(Segment(2, 2));    // world only, world misses
    queries->segmentBlocked.Append(Segment(3, 1));    // object 7 blocks
    SegmentRequest other = Segment(4, 1);
    other.extra = 0x02; // sees only object 8
    queries->segmentBlocked.Append(other);
    SegmentRequest neither = Segment(5, 1);
    neither.extra = 0x04;
    queries->segmentBlocked.Append(neither);
    SegmentRequest beside = Segment(6, 1);
    beside.start.y = beside.end.y = 3.0f; // passes both spheres by
    beside.extra = 0x03;
    queries->segmentBlocked.Append(beside);
    scene->Synchronise();

    const std::vector<Result> r = Results();
    ASSERT_EQ(r.size(), 6u);
    // Requests 3 and 4 are blocked, by objects 7 and 8. Request 1 ignores 7 and doesn't see 8,
    // request 2 leaves the objects out, request 5 shares no bit with either, and request 6 passes
    // at y = 3 with radii of 1.
    const uint8_t expected[6] = {0, 0, 1, 1, 0, 0};
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(r[i].kind, kResultBlocked);
        EXPECT_EQ(r[i].size, 8u);
        EXPECT_EQ(r[i].Word(0), i + 1);
        EXPECT_EQ(r[i].payload[4], expected[i]) << i;
    }
    EXPECT_EQ(scene->listStatistics[2], 6u);

    // A world hit answers at once, with no object on the way.
    SetWalls({6});
    // Object 7 is ignored and object 8 is outside the mask, so the wall at 6 is the one thing that
    // can give a 1 here.
    queries->segmentBlocked.Append(Segment(7, 3, 7));
    scene->Synchronise();
    ASSERT_EQ(Results().size(), 1u);
    EXPECT_EQ(Results()[0].payload[4], 1u);
}

TEST_F(SceneQueriesTest, NearestHitsTakeTheSmallerFractionAndGoToTheWorldListWhenNoObjectIsHit)
{
    Answer({20});
    AddSphere(20, 5, 1.0f, 4.0f); // met at x = 3
    SetWalls({6});
    queries->segmentNearest.Append(Segment(1, 3)); // object 0.3 beats world 0.6
    scene->Synchronise();
    std::vector<Result> r = Results();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, kResultHit);
    EXPECT_EQ(r[0].size, 64u);
    ResultHit h = r[0].Hit();
    EXPECT_EQ(h.tag, 1u);
    EXPECT_EQ(h.object, 5u) << "the record";
    EXPECT_EQ(h.secondObject, 20u) << "its entity";
    EXPECT_NEAR(h.fraction, 0.3f, 1e-6f);
    EXPECT_NEAR(h.point.x, 3.0f, 1e-5f);
    EXPECT_NEAR(h.normal.x, -1.0f, 1e-5f);
    EXPECT_EQ(h.hit, 1u);

    SetWalls({1});
    queries->segmentNearest.Append(Segment(2, 3));
    scene->Synchronise();
    // Fetched again, because the Synchronise above has rewritten the stream that the earlier
    // results pointed into.
    h = Results()[0].Hit();
    EXPECT_EQ(h.object, 0xFFFFu) << "the world was nearer";
    EXPECT_EQ(h.secondObject, 0xFFFFu);
    EXPECT_NEAR(h.point.x, 1.0f, 0.01f);
    EXPECT_NEAR(h.normal.x, -1.0f, 1e-5f);
    EXPECT_NEAR(h.fraction, 0.1f, 0.001f);
    EXPECT_EQ(h.word, 0x5000u) << "the wall's tag";

    // A sphere met where the wall is: the object wins the tie.
    SetWalls({3});
    // The wall's fraction is measured, not assumed to be 0.3, since its x is rounded to the soup's
    // grid. The new sphere's centre is then placed one radius beyond that point.
    const float wall = WorldFraction(Segment(3, 3));
    scene->objectTable.RemoveRecord(5);
    scene->shapeStore.RemoveVolume(5);
    AddSphere(20, 5, 1.0f, wall * 10.0f + 1.0f);
    queries->segmentNearest.Append(Segment(3, 3));
    scene->Synchronise();
    h = Results()[0].Hit();
    // Together the two checks prove an exact tie. A slightly nearer sphere would change the
    // fraction, and a slightly farther one would leave the fraction alone but report the world's
    // 0xFFFF.
    ASSERT_EQ(h.fraction, wall);
    EXPECT_EQ(h.object, 5u) << "the object wins a tie";

    // No object hit with the world asked for, and a world-only request: both go to the world
    // list, answered after lists 0 to 5; a miss is the negative form.
    Answer({});
    SetWalls({});
    queries->segmentNearest.Append(Segment(4, 3));
    queries->segmentNearest.Append(Segment(5, 2));
    queries->segmentBlocked.Append(Segment(6, 1));
    scene->Synchronise();
    r = Results();
    ASSERT_EQ(r.size(), 3u);
    // The blocked request was posted last but is answered first: results follow the order of the
    // lists, so callers match them by tag.
    EXPECT_EQ(r[0].kind, kResultBlocked);
    EXPECT_EQ(r[1].Hit().tag, 4u);
    EXPECT_EQ(r[2].Hit().tag, 5u);
    h = r[1].Hit();
    EXPECT_EQ(h.hit, 0u);
    EXPECT_EQ(h.object, 0xFFFFu);
    // A miss has the same fraction as a hit at the very start of the segment, so the hit field has
    // to be read first.
    EXPECT_EQ(h.fraction, 0.0f);
    EXPECT_EQ(h.point.x, 0.0f);
    EXPECT_EQ(scene->largestNearestBatch, 2u);

    // Two waiting entries share one batch of "PolySoup" jobs; each gets its own hit.
    SetWalls({4});
    SegmentRequest shorter = Segment(8, 2);
    // Half the length, so the same wall at 4 is met at 4 / 5 = 0.8 instead of 0.4. Hits mixed up
    // within the batch would show in the fractions.
    shorter.end = Vector4{5, 0, 0, 0};
    queries->segmentNearest.Append(Segment(7, 2));
    queries->segmentNearest.Append(shorter);
    queries->segmentNearest.Append(Segment(9, 2));
    scene->Synchronise();
    r = Results();
    ASSERT_EQ(r.size(), 3u);
    const float expected[3] = {0.4f, 0.8f, 0.4f};
    for (uint32_t i = 0; i < 3; ++i)
    {
        h = r[i].Hit();
        EXPECT_EQ(h.tag, 7u + i);
        EXPECT_EQ(h.hit, 1u);
        EXPECT_NEAR(h.fraction, expected[i], 0.002f);
        EXPECT_NEAR(h.point.x, 4.0f, 0.01f);
    }
    EXPECT_EQ(scene->largestNearestBatch, 3u);
}

TEST_F(SceneQueriesTest, SegmentContactsPutTheWorldFirst)
{
    Answer({8});
    AddSphere(8, 9, 1.0f, 5.0f);  // met at x = 4
    AddSphere(8, 10, 1.0f, 8.0f); // met at x = 7
    SetWalls({2, 4, 6});
    queries->segmentContacts.Append(Segment(1, 3));
    queries->segmentContacts.Append(Segment(2, 2)); // world only: the world batch alone
    queries->segmentContacts.Append(Segment(3, 1)); // objects only
    scene->Synchronise();
    const std::vector<Result> r = Results();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind, kResultContacts);
    EXPECT_EQ(r[0].Word(0), 1u);
    // Three walls and two spheres. The walls fill contacts 0 to 2 and the objects start at 3.
    ASSERT_EQ(r[0].Word(4), 5u);
    EXPECT_EQ(r[0].size, 16u + 5 * 48);
    EXPECT_EQ(r[0].Contact(0).objectA, 0xFFFFu);
    EXPECT_EQ(r[0].Contact(2).objectB, 0xFFFFu);
    // The object contacts: the record, then its entity, in the entity's chain order (newest
    // record first), each with its fraction along the segment.
    const ResultContact a = r[0].Contact(3);
    const ResultContact b = r[0].Contact(4);
    EXPECT_EQ(a.objectA, 10u);
    EXPECT_EQ(a.objectB, 8u);
    EXPECT_NEAR(a.depth, 0.7f, 1e-6f);
    EXPECT_NEAR(a.point.x, 7.0f, 1e-5f);
    EXPECT_NEAR(a.normal.x, -1.0f, 1e-5f);
    EXPECT_EQ(b.objectA, 9u);
    EXPECT_EQ(b.objectB, 8u);
    EXPECT_NEAR(b.depth, 0.4f, 1e-6f);
    EXPECT_EQ(r[1].Word(0), 3u);
    EXPECT_EQ(r[1].Word(4), 2u);
    EXPECT_EQ(r[1].Contact(0).objectA, 10u);
    EXPECT_EQ(r[2].Word(0), 2u) << "answered by the world list, after the object lists";
    ASSERT_EQ(r[2].Word(4), 3u);
    // An answer made by the world batch alone has 0 here, where the combined answer above marks
    // the world with 0xFFFF. A reader can't use one test for both.
    EXPECT_EQ(r[2].Contact(0).objectA, 0u);
    EXPECT_NEAR(r[2].Contact(0).normal.x, -1.0f, 1e-5f);
    EXPECT_NEAR(r[2].Contact(2).point.x, 6.0f, 0.01f) << "the walls in candidate order";
}

TEST_F(SceneQueriesTest, AVolumeMadeByCommandsIsFoundByTheMaskOfItsKind)
{
    // As a trigger is made: a kind-1 box volume, its entity seen by partition mask 32, its object.
    CreateVolumeCommand volume;
    BoxVolume::Construct(volume.image.volume, Vector4{1, 1, 1, 0});
    volume.handle = 6;
    volume.kind = 1;
    // The object names both handle 6 and entity 40, so the commands for those two are posted ahead
    // of it.
    Post(volume);
    AddEntityCommand entity;
    entity.entity = 40;
    entity.bounds = Vector4{5, 0, 0, 2};
    entity.value = 32;
    Post(entity);
    CreateObjectCommand object;
    object.transform = SceneModuleTest::Translation(5, 0, 0);
    object.object = 12;
    object.handle = 6;
    object.entity = 40;
    Post(object);
    scene->ProcessCommands(true);

    // A trigger test: filter 32, mode 0, extra 1; then the same with another mask bit.
    SegmentRequest hit = Segment(1, 32);
    hit.mode = 0;
    hit.extra = 1;
    queries->segmentContacts.Append(hit);
    SegmentRequest other = hit;
    other.tag = 2;
    other.extra = 2;
    // This request still reaches the entity through filter 32, but its extra bit 2 doesn't match
    // the volume's kind 1. It is answered all the same, with a count of 0.
    queries->segmentContacts.Append(other);
    scene->Synchronise();
    const std::vector<Result> r = Results();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, kResultContacts);
    ASSERT_GE(r[0].Word(4), 1u);
    const ResultContact c = r[0].Contact(0);
    EXPECT_EQ(c.objectA, 12u) << "the object";
    EXPECT_EQ(c.objectB, 40u) << "its entity, which the trigger module looks up";
    // The box reaches one unit either side of x = 5, so the segment enters it at 4, a fraction of
    // 0.4.
    EXPECT_NEAR(c.point.x, 4.0f, 1e-4f);
    EXPECT_NEAR(c.depth, 0.4f, 1e-5f);
    EXPECT_EQ(r[1].Word(0), 2u);
    EXPECT_EQ(r[1].Word(4), 0u);
}

TEST_F(SceneQueriesTest, SphereVolumeAndObjectListRequests)
{
    Answer({3});
    // The depth against the radius-2 volume at the origin is the sum of the radii less the
    // distance: 2 + 1 - 0.5 = 2.5 here and 2 + 1 - 1.5 = 1.5 for the next.
    AddSphere(3, 31, 1.0f, 0.5f); // 2.5 deep in the volume below
    AddSphere(3, 32, 1.0f, 1.5f); // 1.5 deep
    // Centre (1, 2, 3) and radius 4. The nearest centres are about 3.6 away, less than 4 + 1, so
    // it overlaps; the later request at z = 9 is about 9.2 away and misses.
    SphereRequest sphere = {Vector4{1, 2, 3, 4}, 10, 1, 0xFFFF, 1, 0x01};
    queries->sphereOverlap.Append(sphere);
    VolumeRequest volume = {};
    volume.placement = SceneModuleTest::Translation(0, 0, 0);
    volume.image = SphereImage(2.0f);
    volume.tag = 11;
    volume.filter = 1;
    volume.ignoredObject = 0xFFFF;
    volume.extra = 0x01;
    queries->volumeValue.Append(volume);
    volume.tag = 12;
    queries->volumeObjects.Append(volume);
    VolumeRequest alone = volume;
    alone.tag = 13;
    alone.ignoredObject = 3;
    queries->volumeValue.Append(alone);
    // The sphere is tested as a sphere volume at its centre: away from the objects it meets none.
    SphereRequest away = {Vector4{1, 2, 9, 4}, 15, 1, 0xFFFF, 1, 0x01};
    queries->sphereOverlap.Append(away);
    SphereRequest masked = sphere;
    masked.tag = 16;
    masked.extra = 0x02;
    queries->sphereOverlap.Append(masked);
    scene->Synchronise();

    std::vector<Result> r = Results();
    ASSERT_EQ(r.size(), 6u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(r[i].kind, kResultOverlapping);
    EXPECT_EQ(r[0].Word(0), 10u);
    EXPECT_EQ(r[0].payload[4], 1u);
    EXPECT_EQ(r[1].Word(0), 15u);
    EXPECT_EQ(r[1].payload[4], 0u);
    EXPECT_EQ(r[2].Word(0), 16u);
    EXPECT_EQ(r[2].payload[4], 0u) << "the mask shares no bit with the volumes' kind";
    // Drops the two extra sphere answers, so the remaining indices are 0 for the sphere, 1 and 2
    // for the volume values and 3 for the object list.
    r.erase(r.begin() + 1, r.begin() + 3);
    EXPECT_EQ(r[1].kind, kResultVolumeValue);
    EXPECT_EQ(r[1].size, 12u);
    EXPECT_EQ(r[1].Word(0), 11u);
    float value;
    std::memcpy(&value, r[1].payload + 4, 4);
    EXPECT_NEAR(value, 2.5f, 1e-5f) << "the deepest of the two records";
    EXPECT_EQ(r[1].payload[8], 1u);
    EXPECT_EQ(r[2].Word(0), 13u) << "list 4 is answered in posting order, before list 5";
    EXPECT_EQ(r[2].payload[8], 0u) << "no candidate but itself: {tag, 0, false}";
    EXPECT_EQ(r[3].kind, kResultObjects);
    EXPECT_EQ(r[3].size, 8u + 4);
    // Duplicates are kept: entity 3 has two overlapping records and is listed twice, so the count
    // is not a number of distinct entities.
    EXPECT_EQ(r[3].Word(4), 2u) << "the entity once per record it overlaps";
    EXPECT_EQ(r[3].Half(8), 3u);
    EXPECT_EQ(r[3].Half(10), 3u);

    // With the world asked for, a world hit answers list 4 with {tag, 0, true}.
    SetWalls({1});
    volume.filter = 2;
    volume.tag = 14;
    queries->volumeValue.Append(volume);
    scene->Synchronise();
    ASSERT_EQ(Results().size(), 1u);
    EXPECT_EQ(Results()[0].payload[8], 1u);
    std::memcpy(&value, Results()[0].payload + 4, 4);
    EXPECT_EQ(value, 0.0f);
}

TEST_F(SceneQueriesTest, RebuildSoupsIsServedOnceBySynchronise)
{
    commands->rebuildSoups = 1;
    // The request is cleared once served, which is why the second call below leaves the list
    // unbuilt.
    scene->Synchronise();
    EXPECT_EQ(scene->polySoupList.levelCount, 6);
    EXPECT_EQ(scene->polySoupList.gatherCapacity, 2048);
    EXPECT_EQ(commands->rebuildSoups, 0u);
    // Forget the build: a second synchronise must not make another.
    scene->polySoupList.Reset();
    scene->Synchronise();
    EXPECT_FALSE(scene->polySoupList.IsBuilt());
    EXPECT_EQ(commands->flags, 1u);
}

TEST_F(SceneQueriesTest, VisibilityRequestsUseTheirJobSlotsAndAtMostSixteenAreSubmitted)
{
    Answer({5, 6});
    for (uint32_t k = 0; k < 18; ++k)
    {
        // The mask cycles through 1, 2 and 4, so a view placed in the wrong slot or position shows
        // up in the comparison below.
        const VisibilityRequest r = Visibility(100 + k, 1u << (k % 3));
        ASSERT_TRUE(queries->requests.Append(kRequestVisibility, &r, sizeof(r)));
        // A probe among them is not a frustum test.
        if (k == 2)
        {
            // This must not take up a view number. If it did, the views after it would shift and
            // their tags would no longer be 100 + k.
            const SphereQueryPayload probe = {Vector4{0, 0, 0, 1}, 999, 0x10000};
            ASSERT_TRUE(queries->requests.Append(kRequestSphere, &probe, sizeof(probe)));
        }
    }
    scene->SubmitVisibilityQueries();
    // Views 0, 1-4, 5-8 and 9-15 go to slots 0 to 3, each slot launched.
    const QuadTreePartition& tree = *Tree();
    const uint32_t firstView[4] = {0, 1, 5, 9};
    // The counts add up to 16, so the last two of the 18 requests are left out. As an example,
    // slot 2 begins at view 5, and its second entry is view 6 with mask 1 << 0.
    const uint32_t views[4] = {1, 4, 4, 7};
    for (uint32_t slot = 0; slot < 4; ++slot)
    {
        EXPECT_EQ(tree.slots[slot].running, 1u) << slot;
        ASSERT_EQ(tree.slots[slot].userData.viewCount, views[slot]) << slot;
        for (uint32_t i = 0; i < views[slot]; ++i)
            EXPECT_EQ(tree.slots[slot].userData.viewMasks[i], 1u << ((firstView[slot] + i) % 3)) << slot;
    }
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(scene->viewTags[k], 100 + k);
    EXPECT_EQ(queries->state, 1u);

    // Collected: one kind-0 result per view's list, tagged from viewTags.
    scene->output.WriteFlag(kResultBlocked, 1, true);
    scene->CollectVisibilityResults();
    const std::vector<Result> r = Results();
    // Sixteen answers and an empty request stream afterwards: the two surplus views and the probe
    // are dropped, not kept for a later call.
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(r[0].kind, kResultEntities);
    EXPECT_EQ(r[0].Word(0), 100u);
    EXPECT_EQ(r[15].Word(0), 115u);
    EXPECT_EQ(r[3].Word(4), 2u);
    EXPECT_EQ(r[3].Word(8), 2u);
    EXPECT_EQ(r[3].Half(12), 5u);
    EXPECT_EQ(r[3].Half(14), 6u);
    EXPECT_EQ(queries->requests.count, 0u);
    ASSERT_GE(scene->scratchEventCount, 1u);
    EXPECT_STREQ(scene->scratchEvents[0].tag, "SpatialPartition");
    EXPECT_EQ(GetModuleDirectory().GetUpdateOutput().GetOffset(), 0u);
}

TEST_F(SceneQueriesTest, TheBusyBitsAreHeldWhileTheSceneReadsAndWrites)
{
    WatchingQuadTree& p = Watch();
    // While the partition queries run: the handle busy, the query buffer being read (bit 4), the
    // output being written (bit 3).
    p.watch[0] = &sceneHandle.flags;
    p.watch[1] = &queries->state;
    SphereQueryPayload sphere = {Vector4{0, 0, 0, 1}, 1, 0};
    queries->requests.Append(kRequestSphere, &sphere, sizeof(sphere));
    scene->Synchronise();
    ASSERT_GE(p.calls.size(), 1u);
    EXPECT_EQ(p.calls[0].operation, "QuerySphere");
    // 0x09 is bit 0, which stays set when idle, plus bit 3; 0x11 is bit 0 plus bit 4.
    EXPECT_EQ(p.calls[0].watched[0], 0x09u);
    EXPECT_EQ(p.calls[0].watched[1], 0x11u);
    p.calls.clear();
    // There are two watch slots, so the output's state needs a second round, with the first
    // round's calls cleared.
    p.watch[1] = &scene->output.state;
    queries->requests.Append(kRequestSphere, &sphere, sizeof(sphere));
    scene->Synchronise();
    ASSERT_GE(p.calls.size(), 1u);
    EXPECT_EQ(p.calls[0].watched[1], 0x09u);

    // The visibility submission leaves the handle as it found it.
    const VisibilityRequest r = Visibility(1, 1);
    queries->requests.Append(kRequestVisibility, &r, sizeof(r));
    scene->SubmitVisibilityQueries();
    EXPECT_EQ(p.slots[0].running, 1u);
    EXPECT_EQ(sceneHandle.flags, 0x01u);
    // The slot is still marked as running, so its results are collected before TearDown swaps the
    // partition and stops the jobs.
    scene->CollectVisibilityResults();
}

TEST_F(SceneQueriesTest, CommandsAreReadWithTheInboxBitFourAndTheHandleBusy)
{
    WatchingQuadTree& p = Watch();
    p.watch[0] = &sceneHandle.flags;
    p.watch[1] = &commands->flags;
    AddEntityCommand add;
    add.entity = 3;
    Post(add);
    scene->ProcessCommands(true);
    // Exactly two calls: the insertion, then one rebalance for the batch. The inbox still shows
    // bit 4 during the rebalance, so it isn't released until the tree is finished.
    ASSERT_EQ(p.calls.size(), 2u);
    EXPECT_EQ(p.calls[0].operation, "InsertObject");
    EXPECT_EQ(p.calls[0].watched[0], 0x09u);
    EXPECT_EQ(p.calls[0].watched[1], 0x11u);
    EXPECT_EQ(p.calls[1].operation, "Rebalance");
    EXPECT_EQ(p.calls[1].watched[1], 0x11u);
    // Back to bit 0 alone, so neither the inbox nor the handle stays busy after the commands.
    EXPECT_EQ(commands->flags, 0x01u);
    EXPECT_EQ(sceneHandle.flags, 0x01u);
}
