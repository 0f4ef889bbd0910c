/*
 * Checks the index arithmetic and the walks over a convex hull's half-edges against small solids
 * whose face, edge and vertex counts are known. Two helpers list the faces around a face, one
 * through the hull's own stepping calls and one by brute force, and the face walk tests compare
 * their results or match them to fixed counts. The other tests drive the edge lookups, the index
 * ranges and the half-edge cursor one call at a time. They rely on the pairing of half-edges 2k
 * and 2k + 1 as twins, so h ^ 1 is the other side of an edge. Some tests open an edge or a face by
 * writing kNoIndex through the fixture, and later steps in the same test then see the changed
 * hull.
 */
#include "collision/hulls/hull_cursors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "collision/hulls/convex_hull_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// Collects faces in the order the walk delivers them and keeps repeats, so callers can check both
// the set and the count. With secondVertex the extra turn about the head of f's first half-edge is
// appended.
std::vector<uint32_t> CursorFacesAbout(const ConvexHull* hull, uint32_t f, bool secondVertex)
{
    std::vector<uint32_t> faces;
    // The first turn crosses the half-edge after h, so starting at the one before the first makes
    // it cross the face's first half-edge.
    uint32_t h = hull->Prev(hull->faceEdges.Get()[f]);
    uint32_t g = kNoIndex;
    while (ConvexHull::NextFaceAtVertices(hull, f, h, g))
    {
        faces.push_back(g);
        // Ends a walk that never closes, so that bad links give a wrong count instead of an
        // endless loop.
        if (faces.size() > 64)
            break;
    }
    if (secondVertex)
    {
        // The first walk has moved h, so the second one needs it set again, this time to the first
        // half-edge itself.
        h = hull->faceEdges.Get()[f];
        while (ConvexHull::NextFaceAtSecondVertex(hull, f, h, g))
            faces.push_back(g);
    }
    return faces;
}

// The faces other than f that share a vertex with it, by brute force over the half-edges.
std::set<uint32_t> CursorFacesSharingVertex(const ConvexHull* hull, uint32_t f)
{
    std::set<uint32_t> vertices, faces;
    const uint32_t h0 = hull->faceEdges.Get()[f];
    uint32_t h = h0;
    // The loop is closed and h0 is also the end mark, so the test has to follow the step. The
    // heads around the loop name each vertex of f once.
    do
    {
        vertices.insert(hull->Head(h));
        h = hull->Next(h);
    } while (h != h0);
    // Looking at heads is enough: a face that has a vertex also has a half-edge of its loop
    // entering it.
    for (uint32_t e = 0; e < hull->halfEdgesCount; ++e)
        if (vertices.count(hull->Head(e)) && hull->Face(e) != f)
            faces.insert(hull->Face(e));
    return faces;
}

TEST(HullFaceWalk, CubeBottomGivesTheFourSidesOnce)
{
    const TestHull cube = TestHull::Cube();
    // Face 5 is z = -1; the sides are faces 0 to 3.
    std::vector<uint32_t> faces = CursorFacesAbout(cube.hull(), 5, false);
    std::sort(faces.begin(), faces.end());
    // Compares a sorted vector and not a set, so a side delivered twice would fail.
    EXPECT_EQ(faces, (std::vector<uint32_t>{0, 1, 2, 3}));
    // The extra turn finds nothing more on a cube: every vertex has three faces.
    EXPECT_EQ(CursorFacesAbout(cube.hull(), 5, true).size(), 4u);
}

TEST(HullFaceWalk, OctahedronLeavesOutTheFaceAtTheSecondVertexOnly)
{
    const TestHull octahedron = TestHull::Octahedron();
    const ConvexHull* hull = octahedron.hull();
    for (uint32_t f = 0; f < 8; ++f)
    {
        const std::vector<uint32_t> part = CursorFacesAbout(hull, f, false);
        // An octahedron face has 3 neighbours across its edges and 3 more that touch it at a
        // single vertex, 6 in all. The walk without the extra turn gives 5 of them.
        ASSERT_EQ(part.size(), 5u) << f;
        const std::set<uint32_t> delivered(part.begin(), part.end());
        EXPECT_EQ(delivered.size(), 5u);

        // The face left out meets f only at the head of its first half-edge.
        const std::set<uint32_t> all = CursorFacesSharingVertex(hull, f);
        ASSERT_EQ(all.size(), 6u);
        std::vector<uint32_t> missing;
        // Both inputs must be sorted for set_difference, which iterating a std::set guarantees.
        std::set_difference(all.begin(), all.end(), delivered.begin(), delivered.end(),
                            std::back_inserter(missing));
        ASSERT_EQ(missing.size(), 1u);
        const uint32_t second = hull->Head(hull->faceEdges.Get()[f]);
        const uint32_t m = missing[0];
        const uint32_t mh = hull->faceEdges.Get()[m];
        std::set<uint32_t> shared;
        for (uint32_t h = mh;;)
        {
            if (hull->Head(h) == second)
                shared.insert(second);
            h = hull->Next(h);
            if (h == mh)
                break;
        }
        // Only second can enter the set, so a size of 1 means that the missing face has that
        // vertex.
        EXPECT_EQ(shared.size(), 1u);

        // The full walk gives every face sharing a vertex.
        const std::vector<uint32_t> full = CursorFacesAbout(hull, f, true);
        EXPECT_EQ(std::set<uint32_t>(full.begin(), full.end()), all);
        // Six entries for six different faces: the extra turn adds the missing face and repeats
        // none.
        EXPECT_EQ(full.size(), 6u);
    }
}

TEST(HullFaceWalk, StopsAtAnOpenEdgeInsteadOfIndexingWithIt)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull* hull = cube.hull();
    const uint32_t h0 = hull->faceEdges.Get()[5];
    // Open the edge the first turn crosses.
    const uint32_t turned = ConvexHull::Twin(hull->Next(hull->Prev(h0)));
    cube.HalfEdge(turned).face = kNoIndex;
    // g starts as a valid face index, so finding kNoIndex in it afterwards shows that the failing
    // call wrote it.
    uint32_t h = hull->Prev(h0), g = 0;
    EXPECT_FALSE(ConvexHull::NextFaceAtVertices(hull, 5, h, g));
    EXPECT_EQ(g, kNoIndex);
}

TEST(HullEdgeLookups, EndsAndFacesOfAnEdge)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    for (uint32_t k = 0; k < hull.edgeCount; ++k)
    {
        const uint32_t f0 = cube.HalfEdge(2 * k).face, f1 = cube.HalfEdge(2 * k + 1).face;
        const uint32_t v0 = cube.HalfEdge(2 * k).headVertex, v1 = cube.HalfEdge(2 * k + 1).headVertex;
        uint32_t out = 0;
        ConvexHull::EdgeOtherFace(out, &hull, f0, k);
        EXPECT_EQ(out, f1);
        ConvexHull::EdgeOtherFace(out, &hull, f1, k);
        EXPECT_EQ(out, f0);
        // No face of the cube is numbered 99. A face that is not beside the edge is expected to
        // give the face of half-edge 2k.
        ConvexHull::EdgeOtherFace(out, &hull, 99, k);
        EXPECT_EQ(out, f0);
        hull.EdgeHeadOnFace(out, f0, k);
        EXPECT_EQ(out, v0);
        hull.EdgeHeadOnFace(out, f1, k);
        EXPECT_EQ(out, v1);
        hull.EdgeHeadOffFace(out, f0, k);
        EXPECT_EQ(out, v1);
        hull.EdgeHeadOffFace(out, f1, k);
        EXPECT_EQ(out, v0);
        hull.EdgeOtherVertex(out, v0, k);
        EXPECT_EQ(out, v1);
        hull.EdgeOtherVertex(out, v1, k);
        EXPECT_EQ(out, v0);
        const uint32_t h = 2 * k;
        // The tail of a half-edge is the head of its twin, so half-edge 2k starts at v1.
        hull.GetTailVertex(out, h);
        EXPECT_EQ(out, v1);
        hull.GetHeadVertex(out, h);
        EXPECT_EQ(out, v0);
        EXPECT_TRUE(hull.SameHeadVertex(h, h));
        EXPECT_FALSE(hull.SameHeadVertex(h, h + 1));
    }
}

TEST(HullIndexRanges, RunOverEdgesFacesAndVertices)
{
    const TestHull tetrahedron = TestHull::Tetrahedron();
    const HullHandle handle{tetrahedron.hull()};
    ASSERT_EQ(tetrahedron.hull()->halfEdgesCount, 12u);
    HullIndexRange range, end;
    HullIndexRange::EdgesBegin(range, handle);
    HullIndexRange::EdgesEnd(end, handle);
    EXPECT_EQ(range.hull, handle.hull);
    EXPECT_EQ(range.sameHull, handle.hull);
    std::vector<uint32_t> seen;
    for (; range.NotAtEnd(); range.Step())
    {
        EXPECT_TRUE(range.Differs(end));
        uint32_t i, h, e;
        range.GetIndex(i);
        range.GetFirstHalfEdge(h);
        HullIndexRange::GetEdgeOf(e, range);
        seen.push_back(i);
        // The one index is read in two ways. Taken as an edge, its first half-edge is 2i; taken as
        // a half-edge, its edge is i >> 1. Index 5 gives 10 and 2.
        EXPECT_EQ(h, 2 * i);
        EXPECT_EQ(e, i >> 1);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(range.Differs(end));

    HullIndexRange::FacesBegin(range, handle);
    EXPECT_EQ(range.index, 0u);
    EXPECT_EQ(range.end, 4u);
    HullIndexRange::FacesEnd(range, handle);
    EXPECT_EQ(range.index, 4u);
    HullIndexRange::VerticesBegin(range, handle);
    EXPECT_EQ(range.end, 4u);
    HullIndexRange::VerticesEnd(range, handle);
    EXPECT_FALSE(range.NotAtEnd());

    uint32_t out;
    range.index = 7;
    range.GetEdge(out);
    EXPECT_EQ(out, 3u);
    HullIndexRange::FirstHalfEdgeOfEdge(out, 5);
    EXPECT_EQ(out, 10u);
    HullIndexRange::EdgeOfHalfEdge(out, 11);
    EXPECT_EQ(out, 5u);
}

TEST(HullHalfEdgeCursors, MakersAndSteps)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull* hull = cube.hull();
    const HullHandle handle{hull};
    HullHalfEdgeCursor cursor;
    HullHalfEdgeCursor::Make(cursor, handle, 6);
    EXPECT_EQ(cursor.hull, hull);
    // The cursor starts on the twin, 6 ^ 1 = 7, which leaves the vertex that half-edge 6 enters.
    EXPECT_EQ(cursor.start, 7u);
    EXPECT_EQ(cursor.current, 7u);
    EXPECT_EQ(cursor.notFinished, 1u) << "a walk about a vertex starts unfinished";
    HullHalfEdgeCursor::Make(cursor, hull, 9, 2);
    EXPECT_EQ(cursor.hull, hull);
    EXPECT_EQ(cursor.start, 2u);
    EXPECT_EQ(cursor.current, 9u);
    // This maker leaves 9 here, the same value as current, so the field is not always 0 or 1.
    EXPECT_EQ(cursor.notFinished, 9u);
    // False although current is 9 and start is 2, so start is not the mark compared here.
    EXPECT_FALSE(cursor.CurrentDiffersFromMark());
    // The first word against the second: the hull word's low half as an index.
    HullHalfEdgeCursor words{};
    // The low 32 bits are 0x11 and equal start, while the high part 0x12345 must not count. The
    // pointer is made up for the comparison and must not be dereferenced.
    words.hull = reinterpret_cast<const ConvexHull*>(uintptr_t(0x1234500000011ull));
    words.start = 0x11u;
    EXPECT_FALSE(words.FirstWordDiffersFromSecond());
    words.start = 0x12u;
    EXPECT_TRUE(words.FirstWordDiffersFromSecond());

    // Round a vertex: three leaving half-edges on a cube, all leaving the same vertex.
    HullHalfEdgeCursor::Make(cursor, hull, 4);
    const uint32_t vertex = hull->Tail(cursor.current);
    int steps = 0;
    do
    {
        cursor.StepAroundVertex();
        EXPECT_EQ(hull->Tail(cursor.current), vertex);
        // The step limit keeps a walk that never returns to its start from hanging the test.
        ++steps;
    } while (cursor.WalkUnfinished() && steps < 10);
    EXPECT_EQ(steps, 3);

    // StepByKind takes start as the kind of step. Kind 1 goes from 3 to its twin 2, kind 2 goes to
    // the next half-edge in the face, and kind 3 leaves current alone.
    HullHalfEdgeCursor::Make(cursor, handle, 3, 1);
    cursor.StepByKind();
    EXPECT_EQ(cursor.current, 2u);
    cursor.start = 2;
    cursor.StepByKind();
    EXPECT_EQ(cursor.current, hull->Next(2));
    const uint32_t before = cursor.current;
    cursor.start = 3;
    cursor.StepByKind();
    EXPECT_EQ(cursor.current, before);

    cursor.current = 5;
    // From 5 the turn goes to its twin 4, which enters the tail of 5, and then to the half-edge
    // after 4, which leaves that same vertex.
    cursor.TurnAboutTail();
    EXPECT_EQ(cursor.current, hull->Next(4));
    EXPECT_EQ(hull->Tail(cursor.current), hull->Tail(4 ^ 1));

    uint32_t out;
    cursor.GetFaceAcross(out);
    EXPECT_EQ(out, hull->Face(cursor.current ^ 1));
    // The next two calls read current as something other than a half-edge: first as face 2, then
    // as vertex 2.
    cursor.current = 2;
    cursor.GetFirstHalfEdgeOfFace(out);
    EXPECT_EQ(out, hull->faceEdges.Get()[2]);
    cursor.GetHalfEdgeEntering(out);
    EXPECT_EQ(hull->Head(out), 2u);
}

TEST(HullHalfEdgeCursors, FaceLoopForwardAndBack)
{
    const TestHull tetra = TestHull::Tetrahedron();
    const ConvexHull* hull = tetra.hull();
    for (uint32_t f = 0; f < hull->faceEdgesCount; ++f)
    {
        const uint32_t h0 = hull->faceEdges.Get()[f];
        HullHalfEdgeCursor cursor;
        HullHalfEdgeCursor::MakeAtFace(cursor, hull, f);
        EXPECT_EQ(cursor.hull, hull);
        EXPECT_EQ(cursor.start, h0);
        EXPECT_EQ(cursor.current, h0);
        EXPECT_EQ(cursor.notFinished, 1u);

        std::vector<uint32_t> forward{cursor.current};
        for (int step = 1; step <= 3; ++step)
        {
            cursor.StepNextInFace();
            // Each face is a triangle, so the third step lands on h0 again and only then clears
            // notFinished.
            EXPECT_EQ(cursor.notFinished, step == 3 ? 0u : 1u) << "face " << f << " step " << step;
            if (step < 3)
                forward.push_back(cursor.current);
        }
        EXPECT_EQ(cursor.current, h0);
        for (uint32_t h : forward)
            EXPECT_EQ(hull->Face(h), f);

        HullHalfEdgeCursor back;
        hull->MakeFaceLoopCursor(back, f);
        EXPECT_EQ(back.start, h0);
        EXPECT_EQ(back.current, h0);
        EXPECT_EQ(back.notFinished, 1u);
        std::vector<uint32_t> backward{back.current};
        for (int step = 1; step <= 3; ++step)
        {
            back.StepPrevInFace();
            EXPECT_EQ(back.notFinished, step == 3 ? 0u : 1u) << "face " << f << " step " << step;
            if (step < 3)
                backward.push_back(back.current);
        }
        EXPECT_EQ(back.current, h0);
        // h0, h1, h2 forward is h0, h2, h1 backward.
        ASSERT_EQ(forward.size(), 3u);
        ASSERT_EQ(backward.size(), 3u);
        EXPECT_EQ(backward[1], forward[2]);
        EXPECT_EQ(backward[2], forward[1]);
    }

    // Two twins see each other's faces.
    const uint32_t h = hull->faceEdges.Get()[0];
    HullHalfEdgeCursor a{hull, h, h, 1}, b{hull, h ^ 1, h ^ 1, 1};
    uint32_t acrossA = kNoIndex, acrossB = kNoIndex;
    a.GetFaceAcross(acrossA);
    b.GetFaceAcross(acrossB);
    EXPECT_EQ(acrossA, hull->Face(h ^ 1));
    // h belongs to face 0, so looking across from its twin must give 0.
    EXPECT_EQ(acrossB, 0u);
    EXPECT_NE(acrossA, acrossB);

    // A face without a first half-edge: the walk is over before it starts.
    tetra.FaceEdge(1) = kNoIndex;
    HullHalfEdgeCursor empty;
    hull->MakeFaceLoopCursor(empty, 1);
    EXPECT_EQ(empty.start, kNoIndex);
    EXPECT_EQ(empty.current, kNoIndex);
    // A caller that tests notFinished first never uses kNoIndex as a half-edge index.
    EXPECT_EQ(empty.notFinished, 0u);
}

TEST(HullHalfEdgeCursors, SkipOpenEdges)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull* hull = cube.hull();
    const uint32_t h0 = hull->faceEdges.Get()[0];
    HullHalfEdgeCursor cursor{hull, h0, h0, 1};
    // The twin of h0 still has a face, so the cursor is already on a closed edge and stays there.
    EXPECT_TRUE(cursor.SkipOpenEdges());
    EXPECT_EQ(cursor.current, h0);

    // The first two twins open: the cursor stops at the third half-edge.
    cube.HalfEdge(h0 ^ 1).face = kNoIndex;
    cube.HalfEdge(hull->Next(h0) ^ 1).face = kNoIndex;
    EXPECT_TRUE(cursor.SkipOpenEdges());
    EXPECT_EQ(cursor.current, hull->Next(hull->Next(h0)));
    EXPECT_EQ(cursor.notFinished, 1u);

    // Every twin open: one full turn and false, back at the start.
    uint32_t h = h0;
    // Only the face of each twin is overwritten, so the Next links of face 0 still lead round to
    // h0.
    do
    {
        cube.HalfEdge(h ^ 1).face = kNoIndex;
        h = hull->Next(h);
    } while (h != h0);
    // The call before left the cursor on the third half-edge, so it is put back to begin the full
    // turn at h0.
    cursor.current = h0;
    EXPECT_FALSE(cursor.SkipOpenEdges());
    EXPECT_EQ(cursor.current, h0);
    EXPECT_EQ(cursor.notFinished, 0u);
}
} // namespace
