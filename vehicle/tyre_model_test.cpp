/*
 * Checks TyreModel against a small attribute record held in a fixture: the grip curve, the load
 * ramp and its step form, the getters, and the zero results of an unbound tyre. Some tests change
 * the fixture's record between calls, which works because the tyre points at it and reads it
 * afresh.
 */
#include "vehicle/tyre_model.h"

#include <gtest/gtest.h>

using KoMathVPU::Vector4;

using KoMathVPU::Vector4Splat;

namespace
{
struct TyreFixture
{
    // Each field has a value of its own, so a getter that read the wrong one would give a
    // different number.
    TyreContactValues contact{2.0f, 3.0f, 4.0f, 5.0f, 6.5f, 0.25f};
    // With a threshold of 0, a load of 1 gives factor 1 and the curve shows unscaled. The 99 in
    // the reserved field would stand out if it entered a result.
    TyreGripValues grip{1.2f, 0.8f, 99.0f, 0.0f, 0.1f, 1.0f};
    TyreAttributeRecord record{&contact, &grip};
    TyreModel tyre;

    TyreFixture()
    {
        // Reset clears enabled, so it has to come before the line that sets it.
        tyre.Reset();
        tyre.attributes = &record;
        tyre.enabled = 1;
    }

    float Grip(float slip, float load)
    {
        Vector4 out{};
        tyre.EvaluateGrip(&out, Vector4Splat<float>(slip), Vector4Splat<float>(load));
        return out.x;
    }
};
} // namespace

TEST(TyreModelTest, GripCurveFromTheRecord)
{
    TyreFixture f;
    const struct
    {
        float slip, grip;
    } cases[] = {{0.0f, 0.0f}, {0.1f, 1.2f}, {1.0f, 0.8f}, {5.0f, 0.8f}};
    // The last case lies past limitSlip, where the curve holds the limit grip of 0.8.
    for (const auto& k : cases)
        EXPECT_NEAR(f.Grip(k.slip, 1.0f), k.grip, 1e-5f) << k.slip;

    // Nothing is cached: a changed record shows in the next call.
    f.grip.peakGrip = 2.0f;
    EXPECT_NEAR(f.Grip(0.1f, 1.0f), 2.0f, 1e-5f);
    EXPECT_EQ(f.tyre.gripCurve.xs.y, 0.1f);
    EXPECT_EQ(f.tyre.gripCurve.ys.y, 2.0f);
}

TEST(TyreModelTest, LoadFactor)
{
    TyreFixture f;
    f.grip.loadThreshold = 0.5f;
    const float full = f.Grip(0.1f, 1.0f);
    EXPECT_NEAR(full, 1.2f, 1e-5f);
    // (0.75 - 0.5) / (1 - 0.5) is 0.5, and half of 1.2 is 0.6.
    EXPECT_NEAR(f.Grip(0.1f, 0.75f), 0.6f, 1e-5f);
    EXPECT_EQ(f.Grip(0.1f, 0.5f), 0.0f);
    EXPECT_EQ(f.Grip(0.1f, 0.2f), 0.0f);
    // The ramp gives 5 here and is cut to 1, hence the exact match with full.
    EXPECT_EQ(f.Grip(0.1f, 3.0f), full);

    // Per lane.
    Vector4 out{};
    f.tyre.EvaluateGrip(&out, Vector4Splat<float>(0.1f), Vector4{1.0f, 0.75f, 0.0f, 2.0f});
    EXPECT_NEAR(out.y, 0.6f, 1e-5f);
    EXPECT_EQ(out.z, 0.0f);
    EXPECT_NEAR(out.w, 1.2f, 1e-5f);
}

TEST(TyreModelTest, ThresholdAtOneIsAStep)
{
    TyreFixture f;
    // At 1.5 the span is -0.5: the plain ramp would turn a load of 0.5 into (0.5 - 1.5) / -0.5 = 2
    // and so into full grip, where the step gives none.
    for (float threshold : {1.0f, 1.0f - 1e-8f, 1.5f})
    {
        f.grip.loadThreshold = threshold;
        EXPECT_EQ(f.Grip(0.1f, threshold), 0.0f) << threshold;
        EXPECT_EQ(f.Grip(0.1f, 0.5f), 0.0f) << threshold;
        EXPECT_NEAR(f.Grip(0.1f, threshold + 0.5f), 1.2f, 1e-5f) << threshold;
    }
}

TEST(TyreModelTest, GettersAndReset)
{
    TyreFixture f;
    Vector4 out{};
    f.tyre.GetLoadStartSquared(&out);
    EXPECT_EQ(out.x, 4.0f);
    EXPECT_EQ(out.w, 4.0f);
    f.tyre.GetLoadEndSquared(&out);
    EXPECT_EQ(out.y, 9.0f);
    f.tyre.GetContactLimitASquared(&out);
    EXPECT_EQ(out.z, 16.0f);
    f.tyre.GetContactLimitBSquared(&out);
    EXPECT_EQ(out.x, 25.0f);
    f.tyre.GetSpeedScale(&out);
    EXPECT_EQ(out.x, 6.5f);
    f.tyre.GetBaseFactor(&out);
    EXPECT_EQ(out.w, 0.25f);
    f.tyre.GetEffectThreshold(&out);
    EXPECT_EQ(out.x, 0.3f);
    f.tyre.GetEffectBase(&out);
    EXPECT_EQ(out.y, 0.6f);
    f.tyre.GetEffectTop(&out);
    EXPECT_EQ(out.z, 1.0f);

    // A reset tyre's curve is the default one until a grip evaluation re-points it.
    f.Grip(0.1f, 1.0f);
    f.tyre.Reset();
    EXPECT_EQ(f.tyre.enabled, 0);
    Vector4 curve{};
    // The record's curve would give 0.8 here, so 1 shows that Reset replaced it.
    f.tyre.gripCurve.Evaluate(&curve, Vector4Splat<float>(1.0f));
    EXPECT_NEAR(curve.x, 1.0f, 1e-6f);
    f.tyre.gripCurve.Evaluate(&curve, Vector4Splat<float>(0.5f));
    EXPECT_NEAR(curve.x, 0.5f, 1e-6f);

    f.tyre.enabled = 1;
    f.tyre.Disable();
    EXPECT_EQ(f.tyre.enabled, 0);
    // Disabling leaves the record bound.
    EXPECT_EQ(f.tyre.attributes, &f.record);
}

TEST(TyreModelTest, UnboundGivesZero)
{
    TyreModel tyre;
    tyre.Reset();
    // The sevens prove that zeros are written, since an untouched output would keep them.
    Vector4 out{7.0f, 7.0f, 7.0f, 7.0f};
    tyre.EvaluateGrip(&out, Vector4Splat<float>(0.1f), Vector4Splat<float>(1.0f));
    EXPECT_EQ(out.x, 0.0f);
    tyre.GetSpeedScale(&out);
    EXPECT_EQ(out.w, 0.0f);

    // Every record getter gives zero in each lane, without a record and with one that has no
    // contact block.
    using Getter = void (TyreModel::*)(Vector4*) const;
    const Getter getters[] = {&TyreModel::GetLoadStartSquared, &TyreModel::GetLoadEndSquared,
                              &TyreModel::GetContactLimitASquared, &TyreModel::GetContactLimitBSquared,
                              &TyreModel::GetSpeedScale, &TyreModel::GetBaseFactor};
    TyreGripValues grip{1.2f, 0.8f, 99.0f, 0.0f, 0.1f, 1.0f};
    TyreAttributeRecord noContact{nullptr, &grip};
    for (const TyreAttributeRecord* record : {static_cast<const TyreAttributeRecord*>(nullptr),
                                              static_cast<const TyreAttributeRecord*>(&noContact)})
    {
        tyre.attributes = record;
        for (size_t g = 0; g < std::size(getters); ++g)
        {
            Vector4 lanes{7.0f, 7.0f, 7.0f, 7.0f};
            (tyre.*getters[g])(&lanes);
            EXPECT_EQ(lanes.x, 0.0f) << g;
            EXPECT_EQ(lanes.y, 0.0f) << g;
            EXPECT_EQ(lanes.z, 0.0f) << g;
            EXPECT_EQ(lanes.w, 0.0f) << g;
        }
    }
}
