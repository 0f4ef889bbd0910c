/*
 * Turns a pair of supporting features into contact points and writes them as one manifold.
 * FeatureContacts fills two parallel arrays, whose pairs and count can then go to either emit
 * form; both share one writing routine and differ only in its last flag.
 */
#include "collision/narrowphase/pair_kernels.h"

#include "collision/narrowphase/box_box.h"
#include "collision/narrowphase/manifold_builder.h"

namespace ko::collision
{
void PairKernels::EmitManifold(ContactWriter& writer, const Vector4& queryNormal,
                               const Vector4& querySeparation, const Vector4& epsilon, const Vector4& bound,
                               const Vector4& radiusA, const Vector4& radiusB, const Vector4* pointsA,
                               const Vector4* pointsB, int32_t count)
{
    // Without this exit an empty pair set would still reach the manifold writer; a negative count
    // is treated the same way.
    if (count <= 0)
        return;
    // The bound is tested after refinement: a pair (0.3, 0, 0.4) apart along n = (0, 0, 1)
    // replaces a query separation of -3 with 0.5, so a bound of 0.49 writes nothing.
    WriteRefinedManifold(writer, queryNormal, querySeparation.x, bound.x, epsilon, radiusA, radiusB, pointsA,
                         pointsB, count, false);
}

void PairKernels::EmitManifoldUnchecked(ContactWriter& writer, const Vector4& queryNormal,
                                        const Vector4& querySeparation, const Vector4& epsilon,
                                        const Vector4& bound, const Vector4& radiusA, const Vector4& radiusB,
                                        const Vector4* pointsA, const Vector4* pointsB, int32_t count)
{
    if (count <= 0)
        return;
    // The flag keeps the manifold normal on deep points that a one-sided writer would otherwise
    // give the triangle's normal.
    WriteRefinedManifold(writer, queryNormal, querySeparation.x, bound.x, epsilon, radiusA, radiusB, pointsA,
                         pointsB, count, true);
}

uint32_t PairKernels::FeatureContacts(Vector4* pointsA, Vector4* pointsB, int32_t capacity,
                                      const Vector4& normal, const Vector4* featureA, uint32_t countA,
                                      const Vector4* featureB, uint32_t countB, const Vector4& parallel)
{
    ManifoldPoints context;
    // Binds the caller's arrays before the builder runs, so pairs land there directly.
    context.Init(pointsA, pointsB, capacity);
    ContactManifoldBuilder(context, normal, featureA, countA, featureB, countB, parallel);
    // Capacity limits this count: two facing squares give four pairs, but 2 with capacity 2.
    return static_cast<uint32_t>(context.count);
}
} // namespace ko::collision
