#pragma once
// Box–box contacts by contact plane and features: the separating-axis search over the fifteen
// axes of a box pair gives the plane halfway through the overlap, once in each box's frame; the
// corners of each box beyond its plane tell which feature (corner, edge or face) it presents, and
// a kernel per feature pair makes contact point pairs, each point in its own box's frame.
//
// Boxes are shape views whose rows 0-2 are orthonormal unit axes (inverses are transposes) and
// whose dimension vector holds the half extents. The margin is added lane by lane to both
// dimension vectors before any test; E_A and E_B below are those inflated half extents.
#include <cstdint>

#include "collision/primitives/vector_operations.h"
#include "physics/physics_shape.h"

namespace ko::collision
{
// A plane in one box's frame: unit normal in x, y, z and offset in w. A local point p lies on it
// when n·p = w and beyond it, on the other box's side, when n·p - w > 0.
struct alignas(16) ContactPlane
{
    float x, y, z, w;
};
static_assert(sizeof(ContactPlane) == 16 && alignof(ContactPlane) == 16);

struct BoxBoxContact
{
    // Whether the boxes overlap (touching counts). On true, plane A is in A's frame with its
    // normal towards B and plane B in B's frame with its normal towards A; on false neither is
    // written. The first axis with a negative depth ends the search. The contact axis is the one
    // of least depth, ties to the lower axis; axes after the first whose depth is within 2^-23 of
    // zero are skipped.
    static bool FindContactPlane(const ShapeInstance& a, const ShapeInstance& b, const Vector4& margin,
                                 ContactPlane& outPlaneA, ContactPlane& outPlaneB);
    // The same search without an early exit: all fifteen axes, cross axes of squared length at
    // most 2^-23 left out, no skipping near zero. The mask is all ones when the chosen depth is
    // above zero; both planes are always written, offset by half the chosen |depth|. Returns
    // outMask.
    static Vector4& FindContactPlaneWide(Vector4& outMask, const ShapeInstance& a, const ShapeInstance& b,
                                         const Vector4& margin, ContactPlane& outPlaneA,
                                         ContactPlane& outPlaneB);
    // One axis: depths[k] = |n_A|·E_A + |n_B|·E_B - |d·n| (a splat) and axes[k] the unit axis turned
    // from A's centre towards B's. axis is in A's frame; axisInA and axisInB give the two radii
    // (their signs do not matter). None needs unit length. An offset with no component along the
    // axis keeps the axis as given, so the planes made from it stay finite.
    static void TestAxis(int k, const Vector4& extentA, const Vector4& extentB, const Vector4& axis,
                         const Vector4& axisInA, const Vector4& axisInB, const Vector4& offset,
                         Vector4* depths, Vector4* axes);
    // One group step of the wide choice, over four axes given as twelve vectors (for axis k:
    // axisTriples[3k] the axis in A's frame, then the axes for A's and for B's radius). An axis is
    // valid when its squared length is above 2^-23. The result starts at axis 0 whether valid or
    // not; a later valid axis replaces it when no earlier one was valid or its depth is strictly
    // smaller. outDepth is a splat; the mask is all ones when any axis is valid. Returns outMask.
    static Vector4& TestFourAxes(Vector4& outMask, const Vector4& extentA, const Vector4& extentB,
                                 const Vector4& offset, const Vector4* axisTriples, Vector4& outDepth,
                                 Vector4& outAxis);

    // Contact pairs of two overlapping boxes from the planes FindContactPlane or
    // FindContactPlaneWide gave for the same boxes and margin: pair i is (pointsA[i] in A's
    // frame, pointsB[i] in B's), each clamped into its box without the margin. Generate writes at
    // most 8 pairs and GenerateWide at most 24; a box presenting more than four corners (a plane
    // deep inside it) gives none.
    static uint8_t Generate(const ShapeInstance& a, const ShapeInstance& b, const ContactPlane& planeA,
                            const ContactPlane& planeB, Vector4* pointsA, Vector4* pointsB,
                            const Vector4& margin);
    static uint8_t GenerateWide(const ShapeInstance& a, const ShapeInstance& b, const ContactPlane& planeA,
                                const ContactPlane& planeB, Vector4* pointsA, Vector4* pointsB,
                                const Vector4& margin);

    // Corner c of a box has -E.x where bit 2 is set, -E.y for bit 1, -E.z for bit 0. The corners
    // strictly beyond the plane, in corner order; three are reduced to the deepest (the first of
    // equals) and reported as 1. outCorners has room for eight.
    static uint32_t SelectFeatureCorners(const Vector4& extent, const ContactPlane& plane,
                                         Vector4* outCorners);
    // The corners on or beyond the plane, the deepest first; three are reported as 1.
    static uint32_t SelectFeatureCornersDeepestFirst(const Vector4& extent, const ContactPlane& plane,
                                                     Vector4* outCorners);

    // A vertex of the owner box taken into the other box's frame and mirrored there through the
    // other box's plane. Lane w is 0. Returns out.
    static Vector4& MirrorVertex(Vector4& out, const Matrix44Affine& owner, const Matrix44Affine& other,
                                 const Vector4& vertex, const ContactPlane& otherPlane);
    // The closest points of two edges (two corners each, in their boxes' frames), found in world
    // space and handed back in each box's frame. planeA is not read.
    static void EdgeEdge(const Matrix44Affine& transformA, const Matrix44Affine& transformB,
                         const ContactPlane& planeA, const Vector4* edgeA, const Vector4* edgeB,
                         Vector4& outPointA, Vector4& outPointB);
    // Two pairs for an edge against a face: each end mirrored into the face box through its plane
    // and held to the inflated face box (a lane whose bound is 0 is left as it is); the edge-side
    // points move by the same correction.
    static void EdgeFace(const Matrix44Affine& edgeOwner, const Matrix44Affine& faceOwner,
                         const Vector4& faceExtent, const Vector4* edge, Vector4* outFaceSide,
                         Vector4* outEdgeSide, const ContactPlane& facePlane);
    // Face against face: each face's corners inside the other box (inclusive, inflated extents),
    // paired with their mirror images through plane A, then the points where the edges cross.
    // Both faces (four corners each) are reordered in place into a loop. FaceFace stops testing
    // crossings once 8 pairs exist; FaceFaceWide emits every pair, up to 24.
    static uint8_t FaceFace(const Matrix44Affine& transformA, const Matrix44Affine& transformB,
                            const Vector4& extentA, const Vector4& extentB, Vector4* faceA, Vector4* faceB,
                            Vector4* pointsA, Vector4* pointsB, const ContactPlane& planeA);
    static uint8_t FaceFaceWide(const Matrix44Affine& transformA, const Matrix44Affine& transformB,
                                const Vector4& extentA, const Vector4& extentB, Vector4* faceA,
                                Vector4* faceB, Vector4* pointsA, Vector4* pointsB,
                                const ContactPlane& planeA);
};
} // namespace ko::collision
