/*
 * Checks the star field at two levels: the patch table and the shader arithmetic as plain
 * functions, then loading and drawing against a test device and a temporary drive. StarFieldTest
 * brings up the device, the drive and the field in that order and takes them down in reverse. Its
 * tests write a star file of a chosen length, poll Load, and compare the buffer bytes, the draw
 * calls and the shader constants with values worked out by hand. A last fixture has no drive, to
 * cover a start without a file system.
 */
#include "effects/environment/star_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/filesystem/filesystem_test_support.h"
#include "core/memory/default_allocator.h"
#include "render/device/device.h"
#include "render/device/device_test_support.h"
#include "render/device/vertex_descriptor.h"

namespace
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// The drive and its manager for the star file, beside the device.
class StarDrive : public ko::core::filesystem::testing::DriveFixture
{
public:
    // Start and Stop open the fixture's own set-up and tear-down to StarFieldTest, which already
    // derives from DeviceTest and so holds the drive as a member.
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    // Google Test leaves TestBody pure virtual, so an empty one is needed before the class can be
    // a plain member.
    void TestBody() override {}
    using DriveFixture::root;
    using DriveFixture::WriteHostFile;
};

// Star records whose bytes differ everywhere: star i at (i/1000, -i/2000) of brightness i/4428.
std::string StarBytes(uint32_t bytes)
{
    std::string out(bytes, '\0');
    // Writes whole records only and leaves the tail zero: 53135 bytes hold 4427 records and 11
    // zero bytes.
    for (uint32_t i = 0; i * 12 + 12 <= bytes; ++i)
    {
        const float record[3] = {float(i) / 1000.0f, -float(i) / 2000.0f, float(i) / 4428.0f};
        std::memcpy(&out[i * 12], record, sizeof record);
    }
    return out;
}

class StarFieldTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        drive.Start();
        ASSERT_TRUE(stars.Initialise(ko::core::GetDefaultAllocator()));
    }
    void TearDown() override
    {
        // The field goes first, because its Release may wait for a request and close a file, which
        // needs the drive, and gives up its buffer, which needs the device.
        stars.Release();
        drive.Stop();
        DeviceTest::TearDown();
    }
    void WriteStars(uint32_t bytes) { drive.WriteHostFile("game/ENVIRONMENTSETTINGS/STARDATA.DAT", StarBytes(bytes)); }
    // Polls as start-up does, at most `calls` times; the answer of the last call.
    bool Poll(uint32_t calls)
    {
        // Sleeps at least half a millisecond between calls, so 2000 calls allow a second or more.
        // A failed field also answers false, so it uses up all the calls.
        for (uint32_t i = 0; i < calls; ++i)
        {
            if (stars.Load())
                return true;
            ::usleep(500);
        }
        return false;
    }
    platform::GraphicsDevice& Device() const { return *GetGraphicsDevice(); }

    StarDrive drive;
    StarField stars;
};
} // namespace

TEST(StarPatches, AreTheSkysSevenPlacementsWithTheirRecords)
{
    // The numbers are written out again instead of being taken from the table, so an accidental
    // edit there shows. Equal float literals give equal values, which is why the comparison is
    // exact.
    const float table[7][9] = {
        {0.667376f, 0, 0, 0, 0, -0.723033f, -0.000367f, 1.0f, -0.017163f},
        {0, 0, -0.594323f, 0.205941f, -0.497184f, 0, 0.874973f, 0.500754f, -0.009043f},
        {0.496362f, 0, -0.286575f, 0.102907f, -0.496879f, 0.17824f, 0.441782f, 0.49754f, 0.756806f},
        {0.506287f, 0, 0.292305f, -0.103364f, -0.499084f, 0.179031f, -0.431137f, 0.50086f, 0.761364f},
        {0, 0, 0.605724f, -0.20589f, -0.497063f, 0, -0.875983f, 0.498316f, 0.008236f},
        {-0.494591f, 0, 0.285552f, -0.102179f, -0.493363f, -0.176979f, -0.42379f, 0.500627f, -0.765717f},
        {-0.52628f, 0, -0.303848f, 0.103329f, -0.498914f, -0.17897f, 0.430146f, 0.500342f, -0.762184f},
    };
    const uint32_t records[7][2] = {{0, 842}, {842, 759}, {1601, 576}, {2177, 636}, {2813, 711}, {3524, 454}, {3978, 450}};
    for (uint32_t p = 0; p < 7; ++p)
    {
        const StarPatch& s = StarField::kPatchTable[p];
        const float got[9] = {s.a.x, s.a.y, s.a.z, s.b.x, s.b.y, s.b.z, s.o.x, s.o.y, s.o.z};
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(got[i], table[p][i]) << "patch " << p << " value " << i;
        EXPECT_EQ(s.first, records[p][0]) << "patch " << p;
        EXPECT_EQ(s.count, records[p][1]) << "patch " << p;
    }
    EXPECT_EQ(StarField::kFileBytes, 53136u);
}

// With z = 1 and s = 1 the value is 0.6 + 0.8 w for w from 0 to 0.5, so it lies in 0.6 to 1, and
// the colour in 3.5 x 0.36 = 1.26 to 3.5.
TEST(StarValue, ABrightStarTwinklesBetweenItsBoundsAndADimOneIsBlack)
{
    const Vector4 phases[] = {{1.116f, 1.2176f, 1.32f, 1.4232f}, {1.9f, 1.05f, 1.5f, 1.77f}};
    for (const Vector4& p : phases)
        for (float x = -1.0f; x <= 1.0f; x += 0.125f)
            for (float y = -1.0f; y <= 1.0f; y += 0.25f)
            {
                const float value = StarField::StarValue(x, y, 1.0f, p, 1.0f);
                EXPECT_GE(value, 0.6f - 1e-6f);
                EXPECT_LE(value, 1.0f + 1e-6f);
                const float colour = StarField::StarColour(value, 1.0f);
                EXPECT_GE(colour, 1.26f - 1e-5f);
                EXPECT_LE(colour, 3.5f + 1e-5f);
                // Below 1 - s the value is negative and the star black.
                const float dim = StarField::StarValue(x, y, 0.2f, p, 0.75f);
                // 0.2 + 0.75 - 1 = -0.05, times a factor from 0.6 to 1, stays below zero at any
                // phase.
                EXPECT_LT(dim, 0.0f);
                EXPECT_EQ(StarField::StarColour(dim, 1.0f), 0.0f);
            }
    // t = frac(0.5 x 1.116 + 0.25 x 1.2176 + 1 x 1.32 + 1.4232) = 0.6056: w = 0.3944.
    EXPECT_NEAR(StarField::StarValue(0.5f, 0.25f, 1.0f, phases[0], 0.5f), (0.6f + 0.8f * 0.3944f) * 0.5f, 1e-5f);
    EXPECT_NEAR(StarField::StarColour(0.5f, 2.0f), 3.5f * 2.0f * 0.25f, 1e-6f);
}

TEST(StarPatchMatrix, RowsFollowThePatchAxesAndLandOnTheFarPlane)
{
    Matrix44 v;
    v.rows[0] = {1.5f, -0.25f, 0.75f, 0.125f};
    v.rows[1] = {0.5f, 2.0f, -1.25f, 0.375f};
    v.rows[2] = {-0.75f, 0.25f, 1.75f, -0.625f};
    v.rows[3] = {3.0f, -4.0f, 5.0f, 6.0f};
    const StarPatch& p = StarField::kPatchTable[2]; // a = (0.496362, 0, -0.286575), b and o all non-zero
    const Matrix44 m = StarField::PatchMatrix(p, v);
    // Row 0: 0.496362 V0 - 0.286575 V2.
    EXPECT_NEAR(m.rows[0].x, 0.496362f * 1.5f - 0.286575f * -0.75f, 1e-6f);
    EXPECT_NEAR(m.rows[0].y, 0.496362f * -0.25f - 0.286575f * 0.25f, 1e-6f);
    // About 0.2412, while the untouched depth would be 0.496362 x 0.75 - 0.286575 x 1.75, about
    // -0.129, so the z check below cannot pass by chance.
    const float w0 = 0.496362f * 0.125f - 0.286575f * -0.625f;
    EXPECT_NEAR(m.rows[0].w, w0, 1e-6f);
    EXPECT_NEAR(m.rows[0].z, w0, 1e-6f) << "depth replaced by w";
    // Row 1: 0.102907 V0 - 0.496879 V1 + 0.17824 V2.
    const float w1 = 0.102907f * 0.125f - 0.496879f * 0.375f + 0.17824f * -0.625f;
    EXPECT_NEAR(m.rows[1].x, 0.102907f * 1.5f - 0.496879f * 0.5f + 0.17824f * -0.75f, 1e-6f);
    EXPECT_NEAR(m.rows[1].z, w1, 1e-6f);
    // Row 3: o V + V3.
    const float w3 = 0.441782f * 0.125f + 0.49754f * 0.375f + 0.756806f * -0.625f + 6.0f;
    EXPECT_NEAR(m.rows[3].y, 0.441782f * -0.25f + 0.49754f * 2.0f + 0.756806f * 0.25f - 4.0f, 1e-5f);
    EXPECT_NEAR(m.rows[3].w, w3, 1e-5f);
    EXPECT_NEAR(m.rows[3].z, w3, 1e-5f);
}

TEST_F(StarFieldTest, TheWholeFileGoesIntoTheBufferAndTheStarsDrawAsSevenPointLists)
{
    WriteStars(53136);
    // This early draw must leave the twinkle alone too, or the phases checked further down would
    // be one step ahead.
    stars.Draw(Matrix44{}, 1.0f, 1.0f);
    EXPECT_EQ(Count("DrawPrimitive"), 0u) << "nothing before the stars are in";
    ASSERT_TRUE(Poll(2000));
    EXPECT_FALSE(stars.Failed());
    EXPECT_EQ(stars.State(), StarField::kReady);
    EXPECT_TRUE(stars.Load()) << "ready stays ready";
    const std::string file = StarBytes(53136);
    const auto* buffer = static_cast<const platform::GraphicsBuffer*>(stars.Buffer()->buffer.Get());
    EXPECT_GE(stars.Buffer()->size, 53136u) << "the buffer holds the whole file (the device rounds it up)";
    ASSERT_GE(buffer->Length(), 53136u);
    EXPECT_EQ(std::memcmp(buffer->Data(), file.data(), file.size()), 0) << "the file straight into the buffer";
    EXPECT_FALSE(buffer->IsLocked());

    Mark();
    Matrix44 v;
    v.rows[0] = {1.5f, -0.25f, 0.75f, 0.125f};
    v.rows[1] = {0.5f, 2.0f, -1.25f, 0.375f};
    v.rows[2] = {-0.75f, 0.25f, 1.75f, -0.625f};
    v.rows[3] = {3.0f, -4.0f, 5.0f, 6.0f};
    stars.Draw(v, 0.8f, 2.0f);
    const Calls draws = Since({"DrawPrimitive"});
    // The numbers are the primitive type, the first star and the star count, in table order.
    const Calls want = {"DrawPrimitive 1 0 842",    "DrawPrimitive 1 842 759",  "DrawPrimitive 1 1601 576",
                        "DrawPrimitive 1 2177 636", "DrawPrimitive 1 2813 711", "DrawPrimitive 1 3524 454",
                        "DrawPrimitive 1 3978 450"};
    EXPECT_EQ(draws, want);
    const Vector4 phases = stars.TwinklePhases();
    // One step from the first phases: 0.1 + 0.8 x 0.02 = 0.116, moved up into [1, 2).
    EXPECT_NEAR(phases.x, 1.116f, 1e-6f);
    EXPECT_NEAR(phases.y, 1.2176f, 1e-6f);
    EXPECT_NEAR(phases.z, 1.32f, 1e-6f);
    EXPECT_NEAR(phases.w, 1.4232f, 1e-6f);
    const platform::GraphicsDevice& d = Device();
    // The indices are the registers the programs declare: c4 for the twinkle, c5 for the
    // intensity, c0 to c3 for the matrix.
    EXPECT_NEAR(d.vertexConstants[4][0], 1.116f, 1e-6f) << "gTwinkleVector";
    EXPECT_NEAR(d.vertexConstants[5][0], -0.2f, 1e-6f) << "gIntensityParams";
    EXPECT_EQ(d.vertexConstants[5][1], 0.4f);
    EXPECT_EQ(d.vertexConstants[5][2], 0.6f);
    EXPECT_EQ(d.pixelConstants[0][0], 7.0f) << "gParams: 3.5 k";
    EXPECT_EQ(d.pixelConstants[0][1], 2.0f);
    // The last patch's matrix is the one left on the device.
    const Matrix44 last = StarField::PatchMatrix(StarField::kPatchTable[6], v);
    EXPECT_EQ(std::memcmp(d.vertexConstants[3], &last.rows[3], 16), 0);
    // The second draw steps again, within [1, 2).
    stars.Draw(v, 0.8f, 2.0f);
    EXPECT_NEAR(stars.TwinklePhases().x, 1.132f, 1e-6f);
}

TEST_F(StarFieldTest, AShortOrMissingFileNeverLoadsAndSaysSo)
{
    struct Case
    {
        int32_t bytes; // -1: no file
        StarField::LoadState stuck;
    };
    // One byte short and one record long both open but fail the length test after the read; with
    // no file the open itself fails. The state stays at the step that failed.
    const Case cases[] = {{53135, StarField::kReading}, {-1, StarField::kOpening}, {12, StarField::kReading}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        stars.Release();
        ::unlink((drive.root + "/game/ENVIRONMENTSETTINGS/STARDATA.DAT").c_str());
        if (c.bytes >= 0)
            WriteStars(uint32_t(c.bytes));
        // Initialise clears the failure of the case before, so each case starts from kCreated.
        ASSERT_TRUE(stars.Initialise(ko::core::GetDefaultAllocator()));
        EXPECT_FALSE(Poll(200));
        EXPECT_TRUE(stars.Failed());
        EXPECT_EQ(stars.State(), c.stuck);
        Mark();
        stars.Draw(Matrix44{}, 1.0f, 1.0f);
        EXPECT_EQ(Count("DrawPrimitive"), 0u);
    }
}

TEST_F(StarFieldTest, AFieldReleasedMidLoadOrTwiceStartsAgainCleanly)
{
    WriteStars(53136);
    EXPECT_FALSE(stars.Load()); // the open is asked for
    // The Failed test ends the loop if the open is refused, since the state would then stay at
    // kOpening for good.
    while (stars.State() == StarField::kOpening && !stars.Failed())
        stars.Load();
    ASSERT_EQ(stars.State(), StarField::kReading) << "released with the file open and the buffer locked";
    stars.Release();
    // The second call finds no allocator and returns.
    stars.Release();
    ASSERT_TRUE(stars.Initialise(ko::core::GetDefaultAllocator()));
    // A missing file now: the refusal must not reach back to the earlier, closed file.
    ::unlink((drive.root + "/game/ENVIRONMENTSETTINGS/STARDATA.DAT").c_str());
    EXPECT_FALSE(Poll(200));
    EXPECT_TRUE(stars.Failed());
    // Had the old request's file been taken up again, the state would have moved on to kReading.
    EXPECT_EQ(stars.State(), StarField::kOpening);
    stars.Release();
    WriteStars(53136);
    ASSERT_TRUE(stars.Initialise(ko::core::GetDefaultAllocator()));
    EXPECT_TRUE(Poll(2000));
}

// Has a device but no drive, so no file system manager is running.
class StarFieldWithoutFilesTest : public DeviceTest
{
};

TEST_F(StarFieldWithoutFilesTest, IsRefusedAtOnceAndStartsNoFileSystemOfItsOwn)
{
    ASSERT_EQ(ko::core::filesystem::Manager::Peek(), nullptr);
    StarField stars;
    ASSERT_TRUE(stars.Initialise(ko::core::GetDefaultAllocator()));
    // A single call is enough: the refusal comes before any request is made.
    EXPECT_FALSE(stars.Load());
    EXPECT_TRUE(stars.Failed()) << "the start goes on without stars";
    EXPECT_EQ(ko::core::filesystem::Manager::Peek(), nullptr);
    // StarField declares no destructor, so a local one is released by hand while the device is
    // still up.
    stars.Release();
}
