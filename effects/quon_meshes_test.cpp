/*
 * Checks how the mesh modules turn particles into batches of sixteen 3x4 matrices on the render
 * list. A test calls Build, then Spawn, then Draw, and reads the outcome from List(). A particle's
 * place follows from its serial, slot = serial % 16, so one that is culled or dead leaves zeros in
 * its slot and the others do not move up. Batches of successive draws pile up in the list, which
 * the test of its limit relies on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/quon_render_test_support.h"

namespace quon_meshes_tests
{
using namespace quon_render_test_support;

class Meshes : public QuonRenderTest
{
protected:
    void SetUp() override
    {
        QuonRenderTest::SetUp();
        // Four planes held four-wide: x <= 50, -x <= 50, y <= 50, -y <= 50.
        Ri().frustum[0] = {1.0f, -1.0f, 0.0f, 0.0f};
        // Each entry holds one coefficient of four planes, so lane k of entries 0 to 3 makes plane
        // k: lane 3 here reads -y <= 50. A mesh may overstep a plane by less than its scale before
        // it is culled.
        Ri().frustum[1] = {0.0f, 0.0f, 1.0f, -1.0f};
        // No plane bounds z, so the depths At gives, 7 to 23 for serials 0 to 16, cull nothing.
        Ri().frustum[2] = {0.0f, 0.0f, 0.0f, 0.0f};
        Ri().frustum[3] = {50.0f, 50.0f, 50.0f, 50.0f};
        // Planes past the first four are never asked.
        Ri().frustum[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        // An x factor of -1 with a distance of -1000 asks for x >= 1000, which no particle here
        // meets. Reading this group as well would empty slots that the tests expect to be filled.
        Ri().frustum[7] = {-1000.0f, -1000.0f, -1000.0f, -1000.0f};
    }
    void Build(bool tinted)
    {
        streams = Streams(20);
        // Eight words, and for the tinted module a ninth: the handle of its input, 0, which is the
        // start of the value area.
        g_parameters.assign(tinted ? 36 : 32, 0);
        Put32(g_parameters, 0, kRenderInterfaceAt);
        Put32(g_parameters, 4, streams.position);
        Put32(g_parameters, 8, streams.orientation);
        Put32(g_parameters, 12, streams.age);
        Put32(g_parameters, 16, streams.inverseLifetime);
        Put32(g_parameters, 20, streams.scale);
        Put32(g_parameters, 24, kMaterialResource);
        Put32(g_parameters, 28, kMaterialOffset);
        if (tinted)
            Put32(g_parameters, 32, 0);
        ASSERT_NE(BuildEffect(tinted ? 45 : 46, 20), nullptr);
        // The paint colour in floats 4 to 6 of the input.
        const float paint[3] = {0.25f, 0.64f, 0.09f};
        // Written for the untinted module too, so its paint flag of 0 comes from having no input
        // handle and not from an empty colour.
        std::memcpy(ValueArea() + 16, paint, sizeof paint);
    }
    // Particle i differs from its neighbours in position, rotation and scale, so a matrix in the
    // wrong slot fails the comparison. Serials 0 to 16 run from x = -20 to x = 20, well inside the
    // planes.
    static Particle At(int i)
    {
        Particle p;
        p.position = {-20.0f + 2.5f * float(i), 3.0f - 0.5f * float(i), 7.0f + float(i), 1.0f};
        const float x = 0.1f * float(i + 1), y = -0.3f, z = 0.05f * float(i), w = 0.9f;
        // ExpectMatrix uses the short quaternion formula, which gives a rotation only for unit
        // length.
        const float n = std::sqrt(x * x + y * y + z * z + w * w);
        p.orientation = {x / n, y / n, z / n, w / n};
        p.scale = 0.5f + 0.25f * float(i);
        p.age = 1.0f;
        // The lifetime is 1 / 0.5 = 2, so at age 1 the particle is halfway through and alive.
        p.inverseLifetime = 0.5f;
        return p;
    }
    // (R s | p) rows with R the rotation that turns column vectors.
    void ExpectMatrix(const EffectMeshBatch& batch, uint32_t slot, const Particle& p)
    {
        const float x = p.orientation.x, y = p.orientation.y, z = p.orientation.z, w = p.orientation.w;
        const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                               {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                               {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
        const float position[3] = {p.position.x, p.position.y, p.position.z};
        for (int row = 0; row < 3; ++row)
        {
            // Three rows to a slot: slot 2 owns entries 6 to 8.
            const Vector4& m = batch.matrices[3 * slot + row];
            EXPECT_NEAR(m.x, r[row][0] * p.scale, 1e-5f) << slot << " " << row;
            EXPECT_NEAR(m.y, r[row][1] * p.scale, 1e-5f) << slot << " " << row;
            EXPECT_NEAR(m.z, r[row][2] * p.scale, 1e-5f) << slot << " " << row;
            // Exact, because the position goes in unscaled and uncomputed; the rotation part comes
            // from separate arithmetic and gets a tolerance.
            EXPECT_EQ(m.w, position[row]) << slot << " " << row;
        }
    }
    // Tests all twelve numbers, translation included. A drawn mesh of scale 0 still carries its
    // position in w, which tells it from a skipped slot.
    static bool IsZero(const EffectMeshBatch& batch, uint32_t slot)
    {
        for (int row = 0; row < 3; ++row)
        {
            const Vector4& m = batch.matrices[3 * slot + row];
            if (m.x != 0 || m.y != 0 || m.z != 0 || m.w != 0)
                return false;
        }
        return true;
    }
};

TEST_F(Meshes, SeventeenVisibleMeshesMakeTwoBatchesAndOnlyTheFirstIsTinted)
{
    Build(true);
    std::vector<Particle> particles;
    for (int i = 0; i < 17; ++i)
        particles.push_back(At(i));
    Spawn(particles);
    Draw();
    // Asserted rather than expected, since the references below index both entries.
    ASSERT_EQ(List().meshBatchCount, 2u);
    const EffectMeshBatch& first = List().meshBatches.Get()[0];
    const EffectMeshBatch& second = List().meshBatches.Get()[1];
    for (uint32_t slot = 0; slot < 16; ++slot)
        ExpectMatrix(first, slot, particles[slot]);
    // Serial 16 takes slot 0 again.
    ExpectMatrix(second, 0, particles[16]);
    // Only one particle reaches the second batch; its other slots must not show matrices left over
    // from the first.
    for (uint32_t slot = 1; slot < 16; ++slot)
        EXPECT_TRUE(IsZero(second, slot)) << slot;
    for (const EffectMeshBatch* b : {&first, &second})
    {
        EXPECT_EQ(b->material.Get(), material);
        EXPECT_EQ(b->firstNumber, 11u);
        EXPECT_EQ(b->secondNumber, 13u);
    }
    // The square roots of the linear paint colour.
    EXPECT_NEAR(first.paintColour.x, 0.5f, 1e-6f);
    // For example, 0.8 * 0.8 = 0.64, the green written by Build.
    EXPECT_NEAR(first.paintColour.y, 0.8f, 1e-6f);
    EXPECT_NEAR(first.paintColour.z, 0.3f, 1e-6f);
    EXPECT_EQ(first.paintColour.w, 1.0f);
    EXPECT_EQ(first.paintColourFlag, 1);
    EXPECT_EQ(second.paintColourFlag, 0);
    EXPECT_EQ(second.paintColour.x, 0.0f);
    EXPECT_EQ(second.paintColour.w, 0.0f);
    EXPECT_EQ(List().staging.paintColourFlag, 0) << "the entry under construction is cleared";
    EXPECT_EQ(List().primitiveCount, 0u);
}

TEST_F(Meshes, CulledAndDeadParticlesLeaveTheirSlotsEmpty)
{
    Build(false);
    struct Case
    {
        const char* what;
        Vector4 position;
        float scale;
        float age;
        bool drawn;
    } cases[] = {
        {"inside", {10, 10, 10, 1}, 1.0f, 1.0f, true},
        {"outside, but within its scale of the plane", {52, 0, 0, 1}, 3.0f, 1.0f, true},
        {"outside by more than its scale", {54, 0, 0, 1}, 3.0f, 1.0f, false},
        {"below the last plane", {0, -60, 0, 1}, 3.0f, 1.0f, false},
        {"of scale 0: a zero rotation part", {5, 5, 5, 1}, 0.0f, 1.0f, true},
        {"dead: age equal to its lifetime", {10, 10, 10, 1}, 1.0f, 2.0f, false},
    };
    std::vector<Particle> particles;
    for (const Case& c : cases)
    {
        // Position, scale and age are replaced below; the rotation and the inverse lifetime of 0.5
        // stay, so age 2 gives 2 * 0.5 = 1, the end of life. With scale 3 the x limit is 50 + 3 =
        // 53: 52 is drawn and 54 is not.
        Particle p = At(int(particles.size()));
        p.position = c.position;
        p.scale = c.scale;
        p.age = c.age;
        particles.push_back(p);
    }
    Spawn(particles);
    Draw();
    ASSERT_EQ(List().meshBatchCount, 1u);
    const EffectMeshBatch& batch = List().meshBatches.Get()[0];
    for (uint32_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        // Case i is serial i and keeps slot i, whatever happened to the cases before it.
        if (cases[i].drawn)
            ExpectMatrix(batch, i, particles[i]);
        else
            EXPECT_TRUE(IsZero(batch, i));
    }
    EXPECT_EQ(batch.paintColourFlag, 0) << "no paint colour without its input";
}

TEST_F(Meshes, OnlyThePublishedParticlesAreDrawn)
{
    Build(false);
    std::vector<Particle> particles;
    for (int i = 0; i < 8; ++i)
        particles.push_back(At(i));
    Spawn({particles.begin(), particles.begin() + 5});
    // Spawned after the update pass: in the block, but not in this frame's stretch.
    Spawn({particles.begin() + 5, particles.end()}, false);
    Draw();
    ASSERT_EQ(List().meshBatchCount, 1u);
    const EffectMeshBatch& batch = List().meshBatches.Get()[0];
    for (uint32_t slot = 0; slot < 5; ++slot)
        ExpectMatrix(batch, slot, particles[slot]);
    // Slots 5 to 7 have live particles in the block and would fill if the draw went by the block's
    // contents; slots 8 to 15 never had one.
    for (uint32_t slot = 5; slot < 16; ++slot)
        EXPECT_TRUE(IsZero(batch, slot)) << slot;
}

TEST_F(Meshes, TheListKeepsAtMost256MeshBatches)
{
    Build(true);
    std::vector<Particle> particles;
    for (int i = 0; i < 17; ++i)
        particles.push_back(At(i));
    Spawn(particles);
    // Seventeen particles make two batches a draw, so 127 draws leave 254 and the next one fills
    // the list exactly.
    for (int frame = 0; frame < 127; ++frame)
        Draw();
    ASSERT_EQ(List().meshBatchCount, 254u);
    Draw();
    EXPECT_EQ(List().meshBatchCount, 256u);
    EXPECT_EQ(List().meshBatches.Get()[254].paintColourFlag, 1) << "each run tints its first batch";
    // Entry 255 is the second batch of draw 128, so its slot 0 holds serial 16.
    ExpectMatrix(List().meshBatches.Get()[255], 0, particles[16]);
    // A draw on a full list must add nothing and still leave the staging entry without a tint.
    Draw();
    EXPECT_EQ(List().meshBatchCount, 256u);
    EXPECT_EQ(List().staging.paintColourFlag, 0) << "no tint is kept for a batch the full list cannot take";
}
} // namespace quon_meshes_tests
