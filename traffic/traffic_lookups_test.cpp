/*
 * Checks the lookups against small hand-made tables and the vehicle matrices against products
 * worked out by hand. The choice test predicts each draw from the generator's state before Choose
 * steps it. The matrix fixture gives records 5 and 6 the same world matrix, so a difference
 * between their results comes from the model alone.
 */
#include "traffic/traffic_lookups.h"

#include <gtest/gtest.h>

#include <cstring>

#include "resource/loader/loader_test_support.h"
#include "traffic/traffic_system.h"

namespace traffic_lookups_test
{
TEST(MatrixTableTest, AnEmptyEntryIsTheIdentityAndAFullOneItsMatrix)
{
    loader_test::LowBlock block{4096};
    uint8_t* record = block.Base() + 256;
    float m[16];
    // Runs from 0.5 to 15.5, so no element is 0 or 1 and a copied matrix cannot pass for the
    // identity.
    for (int i = 0; i < 16; ++i)
        m[i] = float(i) + 0.5f;
    std::memcpy(record + 16, m, sizeof m);
    auto* entries = reinterpret_cast<Ptr32<const uint8_t>*>(block.Base());
    entries[0].SetRaw(0);
    entries[1] = record;
    entries[2] = record; // past the table's count: never read
    const MatrixTable table{entries, 2};
    KoMathVPU::Matrix44 out;
    // Fills out with junk first, so the zeros expected below must have been written by GetMatrix.
    std::memset(&out, 0xBE, sizeof out);
    table.GetMatrix(out, 0);
    EXPECT_EQ(out.rows[0].x, 1.0f);
    EXPECT_EQ(out.rows[1].y, 1.0f);
    EXPECT_EQ(out.rows[2].z, 1.0f);
    EXPECT_EQ(out.rows[3].w, 1.0f);
    EXPECT_EQ(out.rows[3].x, 0.0f);
    EXPECT_EQ(out.rows[0].w, 0.0f);
    table.GetMatrix(out, 1);
    EXPECT_EQ(out.rows[0].x, 0.5f);
    EXPECT_EQ(out.rows[3].w, 15.5f);
    // Entry 2 points at a good record and out still holds 15.5 from the last call, so only the
    // count check can give 1 here.
    table.GetMatrix(out, 2);
    EXPECT_EQ(out.rows[3].w, 1.0f) << "past the table: identity";
}

TEST(TrafficChoiceTest, WeightsAreTruncatedEighthsOfAByteAndPickTheChoice)
{
    const TrafficChoiceWeights table[2] = {{{0.25f, 0.999f}}, {{0.6f, 0.6f}}};
    // Targets are 10 plus the choice and values 100 plus the choice, so both outputs show which
    // choice was taken.
    TrafficChoiceRecord record = {{10, 11, 12}, 0, {100, 101, 102}};
    EXPECT_EQ(TrafficChoice::GetChoiceWeight(table, 2, record, 1), 64);
    EXPECT_EQ(TrafficChoice::GetChoiceWeight(table, 2, record, 2), 255) << "255.744 truncated";
    EXPECT_EQ(TrafficChoice::GetChoiceWeight(table, 2, record, 0), 0);
    EXPECT_EQ(TrafficChoice::GetChoiceWeight(table, 2, record, 3), 0);
    record.targets[2] = 255;
    EXPECT_EQ(TrafficChoice::GetChoiceWeight(table, 2, record, 2), 0) << "target 255: not offered";
    record.targets[2] = 12;
    // Equal to the table count, the first index outside.
    record.table = 2;
    EXPECT_EQ(TrafficChoice::GetChoiceWeight(table, 2, record, 1), 0);
    // Back to table 0, whose weights 64 and 255 the loop below relies on.
    record.table = 0;

    // The draw is the low byte of the high word before the step.
    for (uint32_t n = 0; n < 64; ++n)
    {
        ShakeRandom random;
        random.Reset(0x0123456789ABCDEFull * (n + 1));
        // Must be read before Choose, which steps the generator.
        const uint32_t r = uint32_t(random.state >> 32) & 0xFF;
        uint8_t target = 0;
        uint16_t value = 0;
        const uint32_t choice = TrafficChoice::Choose(table, 2, record, random, &target, &value);
        // r = 63 gives choice 1, r = 64 gives choice 2, and only r = 255 is left for choice 0.
        const uint32_t expected = r < 64 ? 1 : r < 255 ? 2 : 0;
        EXPECT_EQ(choice, expected) << r;
        EXPECT_EQ(target, 10 + expected);
        EXPECT_EQ(value, 100 + expected);
    }
}
} // namespace traffic_lookups_test

namespace traffic_vehicle_matrix_test
{
// A system in raw memory, zeroed, with one loaded model.
class VehicleMatrixTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(static_cast<void*>(s), 0, sizeof *s);
        // Makes model 1 the last loaded one and 2 the first index past it.
        s->modelCount = 2;
        s->vehicles[5].model = 1;
        s->vehicles[6].model = TrafficVehicle::kNoModel;
        // A turn about the up axis, off the origin.
        const KoMathVPU::Matrix44 w = {
            {{0.0f, 0.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, {10.0f, 20.0f, 30.0f, 1.0f}}};
        s->worldMatrices[5] = s->worldMatrices[6] = w;
        // Another turn about the up axis: 0.6 and 0.8 keep the rows at unit length, as 0.36 + 0.64
        // = 1.
        s->modelLocalMatrices[1] = {
            {{0.6f, 0.0f, 0.8f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {-0.8f, 0.0f, 0.6f, 0.0f}, {0.5f, 0.25f, -2.0f, 1.0f}}};
        s->models[1].bounds[0] = {0.1f, 0.2f, 0.3f, 0.0f};
    }
    // Matches the plain operator new below: no constructor ran, so no destructor does.
    void TearDown() override { ::operator delete(s); }

    TrafficSystem* s = static_cast<TrafficSystem*>(::operator new(sizeof(TrafficSystem)));
};

// Compares within a tolerance because values such as 0.6 and 0.8 have no exact float form.
void ExpectRow(const KoMathVPU::Vector4& row, float x, float y, float z, float w)
{
    EXPECT_NEAR(row.x, x, 1e-5f);
    EXPECT_NEAR(row.y, y, 1e-5f);
    EXPECT_NEAR(row.z, z, 1e-5f);
    EXPECT_NEAR(row.w, w, 1e-5f);
}

TEST_F(VehicleMatrixTest, TheRenderAndBodyMatricesPutTheModelsOffsetsOnTheWorldMatrix)
{
    KoMathVPU::Matrix44 out;
    EXPECT_EQ(s->GetVehicleMatrix(&out, 5), &out);
    // Local row 0 is (0.6, 0, 0.8): its z goes along world row 2 to give x = 0.8, its x along
    // world row 0 to give z = -0.6.
    ExpectRow(out.rows[0], 0.8f, 0.0f, -0.6f, 0.0f);
    ExpectRow(out.rows[1], 0.0f, 1.0f, 0.0f, 0.0f);
    ExpectRow(out.rows[2], 0.6f, 0.0f, 0.8f, 0.0f);
    // The local position (0.5, 0.25, -2) turns into (-2, 0.25, -0.5) and is added to (10, 20, 30).
    ExpectRow(out.rows[3], 8.0f, 20.25f, 29.5f, 1.0f);

    // The body also moves by the geometry block's centre.
    EXPECT_EQ(s->GetVehicleBodyMatrix(&out, 5), &out);
    ExpectRow(out.rows[0], 0.8f, 0.0f, -0.6f, 0.0f);
    ExpectRow(out.rows[2], 0.6f, 0.0f, 0.8f, 0.0f);
    // With the centre the offset is (0.6, 0.45, -1.7), which turns into (-1.7, 0.45, -0.6).
    ExpectRow(out.rows[3], 8.3f, 20.45f, 29.4f, 1.0f);

    // A record without a loaded model stands at its world matrix.
    for (const uint8_t model : {uint8_t(TrafficVehicle::kNoModel), uint8_t(2)})
    {
        s->vehicles[6].model = model;
        s->GetVehicleMatrix(&out, 6);
        ExpectRow(out.rows[0], 0.0f, 0.0f, -1.0f, 0.0f);
        ExpectRow(out.rows[3], 10.0f, 20.0f, 30.0f, 1.0f);
        s->GetVehicleBodyMatrix(&out, 6);
        ExpectRow(out.rows[2], 1.0f, 0.0f, 0.0f, 0.0f);
        ExpectRow(out.rows[3], 10.0f, 20.0f, 30.0f, 1.0f);
    }
}
} // namespace traffic_vehicle_matrix_test
