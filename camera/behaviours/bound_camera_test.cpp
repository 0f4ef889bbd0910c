/*
 * Drives a BoundCameraBehaviour by hand, frame by frame, with no game running. The fixture builds
 * a context, a data record and two placed matrices, then enters the behaviour. Each test calls
 * Update, which forms the pose and queues the scene queries, and where needed PostUpdate, which
 * takes in the answers and ends the first frame. Query and result buffers reach the behaviour
 * through function pointers, so a test that needs them sets two globals first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "camera/behaviours/camera_behaviours.h"
#include "collision/volumes/scene_queries.h"
#include "platform/virtual_memory.h"

namespace bound_camera_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

VX::Scene::SceneQueryBuffer* g_queries = nullptr;
VX::Scene::SceneQueryBuffer* Queries()
{
    return g_queries;
}
const VX::Scene::SceneOutput* g_output = nullptr;
const VX::Scene::SceneOutput* Output()
{
    return g_output;
}

// Unturned axes with the position in row 3; row 2 is the axis the tests read as the view
// direction.
Matrix44 At(float x, float y, float z)
{
    Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = 1.0f;
    m.rows[3] = {x, y, z, 1.0f};
    return m;
}

// A camera data record in low memory: the eye offset (0, 2, -6) at byte 44 and, through the
// loaded address at byte 36, an aim block on the screen's centre whose aim-at-start byte is set.
struct Record
{
    static constexpr uint32_t kBytes = 128;
    uint8_t* data = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    Record()
    {
        std::memset(data, 0, kBytes);
        const float eye[3] = {0.0f, 2.0f, -6.0f};
        std::memcpy(data + 44, eye, sizeof eye);
        // The record stores the address in four bytes, which is why it must come from low memory:
        // a higher address would lose its upper half here.
        const uint32_t aim = uint32_t(uintptr_t(data + 64));
        std::memcpy(data + 36, &aim, 4);
        data[64 + 8] = 1;
    }
    ~Record() { platform::Release(data, kBytes); }
};

class BoundCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = std::make_unique<CameraContext>();
        context->Construct();
        context->activePlayer = 0;
        context->storedPose[0].matrix = At(0.0f, 0.0f, 0.0f);
        context->storedPose[0].fieldOfView = 55.0f;
        b = std::make_unique<BoundCameraBehaviour>();
        b->Initialise(context.get());
        b->Configure(nullptr, record.data, Record::kBytes, {}, 0, 0, "A.B", "C.D", nullptr);
        // With the eye offset (0, 2, -6) this puts the camera at (10, 2, -1). The target at (10,
        // 2, 20) is then straight ahead at the same height, so the expected view direction is
        // exactly +z.
        b->positionMatrix = At(10.0f, 0.0f, 5.0f);
        b->targetMatrix = At(10.0f, 2.0f, 20.0f);
        b->Enter();
    }

    // Declared first so that it is destroyed last, after the behaviour that was configured with
    // its address.
    Record record;
    std::unique_ptr<CameraContext> context;
    std::unique_ptr<BoundCameraBehaviour> b;
};

TEST_F(BoundCameraTest, InactiveItShowsNothing)
{
    b->Exit();
    b->Update();
    EXPECT_FALSE(b->pose.IsValid());
}

TEST_F(BoundCameraTest, TheFirstFrameAimsFromTheEyeOffsetAndLaterFramesTurnAtTheTrackingSpeed)
{
    b->Update();
    const CameraPose& p = b->pose;
    ASSERT_TRUE(p.IsValid());
    EXPECT_NEAR(p.matrix.rows[3].x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.matrix.rows[3].y, 2.0f, 1e-5f);
    EXPECT_NEAR(p.matrix.rows[3].z, -1.0f, 1e-5f);
    EXPECT_NEAR(p.matrix.rows[2].z, 1.0f, 1e-5f) << "aimed at the target at once";
    EXPECT_EQ(p.fieldOfView, 55.0f) << "the displayed pose's lens";
    b->PostUpdate();
    // With the first frame over, later updates turn gradually instead of aiming at once.
    EXPECT_EQ(b->firstFrame, 0);
    EXPECT_NEAR(b->savedPose.rows[2].z, 1.0f, 1e-5f);

    // Aligned: the speed decays a hundredth a frame.
    b->trackingSpeed = 0.5f;
    b->Update();
    // 0.5 less a hundredth of itself is 0.495.
    EXPECT_NEAR(b->trackingSpeed, 0.495f, 1e-6f);
    b->PostUpdate();
    // The target moves aside: the speed rises a hundredth of the way to 0.2 and the view turns a
    // part of the way.
    b->targetMatrix = At(30.0f, 2.0f, -1.0f);
    // From zero, a hundredth of the way to 0.2 is 0.002. The target now lies along +x from the
    // eye, a quarter turn away, yet the view may move less than 0.01 in this frame.
    b->trackingSpeed = 0.0f;
    b->Update();
    EXPECT_NEAR(b->trackingSpeed, 0.002f, 1e-7f);
    EXPECT_GT(b->pose.matrix.rows[2].x, 0.0f);
    EXPECT_LT(b->pose.matrix.rows[2].x, 0.01f);
}

TEST_F(BoundCameraTest, TheShotChecksAreTheBoundCamerasOwn)
{
    auto queries = std::make_unique<VX::Scene::SceneQueryBuffer>();
    auto output = std::make_unique<VX::Scene::SceneOutput>();
    g_queries = queries.get();
    g_output = output.get();
    b->links.queryBuffer = Queries;
    b->links.sceneOutput = Output;
    b->Update();
    ASSERT_EQ(queries->segmentContacts.count, 1u);
    EXPECT_EQ(queries->segmentContacts[0].tag, 0xB0000u);
    EXPECT_NEAR(queries->segmentContacts[0].start.z, -1.0f, 1e-5f) << "from the camera";
    EXPECT_NEAR(queries->segmentContacts[0].end.z, 20.0f, 1e-5f) << "to the subject";
    ASSERT_EQ(queries->segmentNearest.count, 1u);
    EXPECT_EQ(queries->segmentNearest[0].tag, 0xB0001u);
    EXPECT_EQ(queries->sphereOverlap.count, 0u);

    VX::Scene::ResultContact wall = {};
    wall.depth = 0.5f;
    wall.normal = {0.0f, 0.0f, -1.0f, 0.0f};
    // The same contact is filed under another tag first, to show that PostUpdate takes answers by
    // tag and not whatever contact is present.
    output->WriteContacts(0xA0000, &wall, 1);
    b->PostUpdate();
    EXPECT_EQ(b->pose.flags & 0x40, 0u) << "the authored camera's answer";
    // Empties the output so that the next check rests on the 0xB0000 results alone.
    output->Reset();
    output->WriteContacts(0xB0000, &wall, 1);
    output->WriteFlag(VX::Scene::kResultOverlapping, 0xB0000, true);
    b->PostUpdate();
    EXPECT_EQ(b->pose.flags & 0x40, 0x40u);
    EXPECT_EQ(b->pose.flags & 0x400, 0u) << "no clearance check";
    // The buffers die with this test but the globals do not, so they are cleared before they can
    // dangle into the next one.
    g_queries = nullptr;
    g_output = nullptr;
}

TEST_F(BoundCameraTest, WithoutAnOverrideThereIsNoFrustumTest)
{
    // The eye is at z = -1 looking along +z, so a target at z = -30 is well out of view, and the
    // flag must still stay clear.
    b->targetMatrix = At(10.0f, 2.0f, -30.0f); // behind the first frame's start
    context->storedPose[0].matrix = At(10.0f, 2.0f, -1.0f);
    record.data[64 + 8] = 0; // no aim at start: the view only turns a little
    b->Update();
    EXPECT_EQ(b->pose.flags & BoundCameraBehaviour::kOffScreenFlag, 0u);
}
} // namespace bound_camera_test
