/*
 * Exercises the full record check from both sides: well-formed fixtures must pass, and records
 * broken in one chosen way must give the matching status. The broken ones come from fixtures just
 * past a limit, from a wrong size or address, or from a cube edited in place through its header
 * words and table entries. Because the check reports the first rule it finds broken, each edit has
 * to leave the rules tested earlier intact, or another status would hide the expected one.
 */
#include "collision/hulls/convex_hull_validation.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "collision/hulls/convex_hull.h"
#include "collision/hulls/convex_hull_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

TEST(ValidateHullRecord, AcceptsEveryFixture)
{
    std::vector<TestHull> shapes;
    shapes.push_back(TestHull::Cube());
    shapes.push_back(TestHull::Box(0.5, 3, 7));
    shapes.push_back(TestHull::Tetrahedron());
    shapes.push_back(TestHull::Octahedron());
    shapes.push_back(TestHull::TriangularPrism());
    // The limits themselves: a vertex of valence 22 and a face of 32 vertices.
    shapes.push_back(TestHull::Pyramid(22));
    shapes.push_back(TestHull::Prism(32));
    for (const TestHull& shape : shapes)
    {
        // The full buffer, spare entries included, must pass as well as the shorter used length
        // below.
        EXPECT_EQ(ValidateHullRecord(shape.data(), shape.size()), HullRecordStatus::Valid);
        // The tables need only the bytes they reach, not the spare entries.
        EXPECT_EQ(ValidateHullRecord(shape.data(), shape.used()), HullRecordStatus::Valid);
    }
}

TEST(ValidateHullRecord, BeyondTheLimits)
{
    // One edge over the limit of 22, so the count round that vertex reaches 23 and fails. The face
    // loops are walked first and must pass for this status to appear.
    const TestHull fan = TestHull::Pyramid(23);
    EXPECT_EQ(ValidateHullRecord(fan.data(), fan.size()), HullRecordStatus::ValenceTooHigh);
    // One vertex over the limit of 32. Face loops are walked before vertex rings, so this is found
    // first.
    const TestHull wide = TestHull::Prism(33);
    EXPECT_EQ(ValidateHullRecord(wide.data(), wide.size()), HullRecordStatus::FaceTooLarge);
}

TEST(ValidateHullRecord, SizeAndAlignmentOfTheRecord)
{
    const TestHull cube = TestHull::Cube();
    // The size is ample, so only the null pointer can be the cause.
    EXPECT_EQ(ValidateHullRecord(nullptr, 4096), HullRecordStatus::TooSmall);
    // One byte short of the 112-byte header.
    EXPECT_EQ(ValidateHullRecord(cube.data(), 111), HullRecordStatus::TooSmall);
    // The last table (positions) ends one byte past the size.
    EXPECT_EQ(ValidateHullRecord(cube.data(), cube.used() - 1), HullRecordStatus::TableOutside);

    // Rounding up takes at most 15 bytes and the shift 4 more, so the copy fits within the 32
    // extra.
    std::vector<uint8_t> storage(cube.size() + 32);
    // Rounds up to a multiple of 16, then steps 4 past it: 0x1008 becomes 0x1010, then 0x1014. The
    // address is still 4-aligned, so only the 16-byte rule can refuse it.
    uint8_t* odd =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15)) + 4;
    std::memcpy(odd, cube.data(), cube.size());
    EXPECT_EQ(ValidateHullRecord(odd, cube.size()), HullRecordStatus::Misaligned);
}

// Points a half-edge at another vertex without touching any vertex's own entry, so only the ring
// of its true head vertex finds it: that ring reaches its twin, which no longer leaves the vertex.
void CorruptRingHead(TestHull& t)
{
    const ConvexHull& hull = *t.hull();
    for (uint32_t g = 0; g < hull.halfEdgesCount; ++g)
    {
        bool named = false;
        // If the twin were a vertex's entry, the edit would be reported as VertexEdgeNotLeaving
        // before any ring is walked.
        for (uint32_t v = 0; v < hull.vertexCount; ++v)
            named = named || hull.vertexEdges.Get()[v] == ConvexHull::Twin(g);
        if (named)
            continue;
        // The remainder keeps the new vertex in range, with 7 going to 0 on a cube, so the index
        // check does not catch it. Links and faces are left alone, so those checks still pass.
        t.HalfEdge(g).headVertex = (hull.Head(g) + 1) % hull.vertexCount;
        return;
    }
    // Reached only when no half-edge qualifies. The hull is then unchanged, and the failure says
    // why. A valid cube does not get here: its 8 entries rule out 8 of the 24 half-edges.
    ADD_FAILURE() << "every half-edge's twin is some vertex's entry";
}

// One edit to a valid cube and the status it must lead to; name is printed when the two disagree.
struct Corruption
{
    const char* name;
    std::function<void(TestHull&)> apply;
    HullRecordStatus expected;
};

TEST(ValidateHullRecord, OneCorruptionPerRule)
{
    // Word takes a byte position in the header. The cube has 8 vertices, 24 half-edges and 6
    // faces, so 8, 24 and 6 are the first indices out of range. The face edge case starts its
    // 24-byte table at size - 20, ending 4 bytes past the size. Emptying vertices or faces clears
    // both copies of the count, or CountMismatch would come first. The positions move back, not
    // forward, so their end stays inside.
    const std::vector<Corruption> corruptions = {
        // Tables outside the size, or misaligned.
        {"vertex edges before the record", [](TestHull& t) { t.Word(12) = uint32_t(-100); },
         HullRecordStatus::TableOutside},
        {"half-edges past the end", [](TestHull& t) { t.Word(24) = uint32_t(t.size()); },
         HullRecordStatus::TableOutside},
        {"face edges past the end", [](TestHull& t) { t.Word(36) = uint32_t(t.size() - 36 - 4 * 6 + 4); },
         HullRecordStatus::TableOutside},
        {"edge directions past the end", [](TestHull& t) { t.Word(68) = uint32_t(t.size()); },
         HullRecordStatus::TableOutside},
        {"vertex edges not 4-aligned", [](TestHull& t) { t.Word(12) += 2; }, HullRecordStatus::Misaligned},
        {"face edges not 4-aligned", [](TestHull& t) { t.Word(36) += 1; }, HullRecordStatus::Misaligned},
        {"half-edges not 4-aligned", [](TestHull& t) { t.Word(24) += 2; }, HullRecordStatus::Misaligned},
        {"positions not 16-aligned", [](TestHull& t) { t.Word(48) -= 4; }, HullRecordStatus::Misaligned},
        {"edge directions not 16-aligned", [](TestHull& t) { t.Word(68) += 8; },
         HullRecordStatus::Misaligned},
        // Counts.
        {"vertex edges count", [](TestHull& t) { t.Word(16) = 7; }, HullRecordStatus::CountMismatch},
        {"half-edges count", [](TestHull& t) { t.Word(28) = 12; }, HullRecordStatus::CountMismatch},
        {"face edges count", [](TestHull& t) { t.Word(40) = 5; }, HullRecordStatus::CountMismatch},
        {"no vertices", [](TestHull& t) { t.Word(0) = t.Word(16) = 0; }, HullRecordStatus::Empty},
        {"no faces", [](TestHull& t) { t.Word(8) = t.Word(40) = 0; }, HullRecordStatus::Empty},
        // Tables every query reads.
        {"no positions", [](TestHull& t) { t.Word(48) = 0; }, HullRecordStatus::TableAbsent},
        {"no edge directions", [](TestHull& t) { t.Word(68) = 0; }, HullRecordStatus::TableAbsent},
        // Indices.
        {"head vertex out of range", [](TestHull& t) { t.HalfEdge(5).headVertex = 8; },
         HullRecordStatus::IndexOutOfRange},
        {"next out of range", [](TestHull& t) { t.HalfEdge(3).next = 24; },
         HullRecordStatus::IndexOutOfRange},
        {"prev is no half-edge", [](TestHull& t) { t.HalfEdge(0).prev = kNoIndex; },
         HullRecordStatus::IndexOutOfRange},
        {"face out of range", [](TestHull& t) { t.HalfEdge(23).face = 6; },
         HullRecordStatus::IndexOutOfRange},
        {"vertex with no edge", [](TestHull& t) { t.VertexEdge(2) = kNoIndex; },
         HullRecordStatus::IndexOutOfRange},
        {"face edge out of range", [](TestHull& t) { t.FaceEdge(5) = 24; },
         HullRecordStatus::IndexOutOfRange},
        // Links and loops.
        {"next skips a half-edge",
         [](TestHull& t) { t.HalfEdge(0).next = t.HalfEdge(t.HalfEdge(0).next).next; },
         HullRecordStatus::BrokenLink},
        {"vertex edge enters its vertex",
         [](TestHull& t) { t.VertexEdge(0) = ConvexHull::Twin(t.VertexEdge(0)); },
         HullRecordStatus::VertexEdgeNotLeaving},
        {"loop half-edge names another face",
         [](TestHull& t)
         {
             // The second half-edge of the loop, so the walk has to take a step before it meets
             // the wrong face.
             const uint32_t h = t.HalfEdge(t.FaceEdge(2)).next;
             // 3 is a real face of the cube, so the range check accepts it and only the loop walk
             // objects.
             t.HalfEdge(h).face = 3;
         },
         HullRecordStatus::WrongFace},
        {"vertex ring runs off its vertex", CorruptRingHead, HullRecordStatus::LoopNotClosed},
    };
    for (const Corruption& c : corruptions)
    {
        // Built anew for each case so that edits do not add up.
        TestHull cube = TestHull::Cube();
        // Shows that the status below comes from the edit. A fixture that is already invalid ends
        // the whole test here.
        ASSERT_EQ(ValidateHullRecord(cube.data(), cube.size()), HullRecordStatus::Valid);
        c.apply(cube);
        EXPECT_EQ(ValidateHullRecord(cube.data(), cube.size()), c.expected) << c.name;
    }
}
} // namespace
