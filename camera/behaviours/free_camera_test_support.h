#pragma once
// A player camera over a scripted world for the photo, car-select, overhead, second-view and
// small views' tests: one followed car on a turned frame off the origin, controllers whose
// actions the tests set, the scene's query buffer and output, and the camera module's frame
// (update, post-update, the output kept as the stored pose).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "camera/camera_entity_module.h"
#include "camera/player_camera.h"
#include "collision/volumes/scene_queries.h"
#include "core/math/vpu_rotation.h"
#include "player/peripherals/peripherals_module.h"

namespace free_camera_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

constexpr int32_t kCar = 4;

struct FakeWorld
{
    Matrix44 matrix = {};
    bool active = true;
    bool inWorld = true;
    float dt = 0.05f;
    bool running = true;
    Vector4 reference = {0.0f, 0.7f, 0.0f, 0.0f};
    float subModel[2] = {0.3f, 0.5f};
    Vector4 motion = {};
    Vector4 halfExtents = {1.0f, 0.75f, 2.25f, 0.0f};
    ControllerState controller;
    ControllerState local;
    bool hasLocal = true;
    uint32_t carSelectMode = 1;
    VX::Scene::SceneQueryBuffer* queries = nullptr;
    VX::Scene::SceneOutput* output = nullptr;
};
inline FakeWorld* g_world = nullptr;

inline const Matrix44* WorldMatrix(int32_t car)
{
    return car == kCar ? &g_world->matrix : nullptr;
}
inline bool Active(int32_t car)
{
    return car == kCar && g_world->active;
}
inline bool InWorld(int32_t car)
{
    return car == kCar && g_world->active && g_world->inWorld;
}
inline bool Step(float* dt)
{
    *dt = g_world->dt;
    return g_world->running;
}
inline void Reference(int32_t, Vector4* out)
{
    *out = g_world->reference;
}
inline float SubModel(int32_t, int32_t index)
{
    return index == 0 || index == 1 ? g_world->subModel[index] : 1000.0f;
}
inline void Motion(int32_t, Vector4* out)
{
    *out = g_world->motion;
}
inline bool HalfExtents(int32_t, Vector4* out)
{
    *out = g_world->halfExtents;
    return true;
}
inline const ControllerState* Controller(uint32_t slot)
{
    return slot == 0 ? &g_world->controller : nullptr;
}
inline const ControllerState* LocalController()
{
    return g_world->hasLocal ? &g_world->local : nullptr;
}
inline uint32_t CarSelectMode()
{
    return g_world->carSelectMode;
}
inline VX::Scene::SceneQueryBuffer* Queries()
{
    return g_world->queries;
}
inline const VX::Scene::SceneOutput* Output()
{
    return g_world->output;
}

// A car frame turned about an oblique axis and moved off the origin.
inline Matrix44 TurnedCarFrame()
{
    Matrix44 m = {};
    m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    ko::math::vpu::Matrix44RotateByEuler(m, Vector4{0.15f, 0.9f, -0.1f, 0.0f});
    for (int i = 0; i < 3; ++i)
        m.rows[i].w = 0.0f;
    m.rows[3] = {140.25f, 12.5f, -63.75f, 1.0f};
    return m;
}

inline Vector4 InFrame(const Matrix44& m, float x, float y, float z)
{
    return m.rows[0] * x + m.rows[1] * y + m.rows[2] * z + m.rows[3];
}

inline float Dot3(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline void ExpectNear(const Vector4& a, const Vector4& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Rows of unit length, at right angles.
inline void ExpectOrthonormal(const Matrix44& m, const char* what)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(Dot3(m.rows[i], m.rows[i]), 1.0f, 1e-4f) << what << " row " << i;
        for (int j = i + 1; j < 3; ++j)
            EXPECT_NEAR(Dot3(m.rows[i], m.rows[j]), 0.0f, 1e-4f) << what << " rows " << i << j;
    }
}

struct FreeCameraTest : ::testing::Test
{
    FakeWorld world;
    std::unique_ptr<CameraEntityInbox> inbox = std::make_unique<CameraEntityInbox>();
    std::unique_ptr<CameraContext> context = std::make_unique<CameraContext>();
    std::unique_ptr<PlayerCamera> camera = std::make_unique<PlayerCamera>();
    std::unique_ptr<VX::Scene::SceneQueryBuffer> queries = std::make_unique<VX::Scene::SceneQueryBuffer>();
    std::unique_ptr<VX::Scene::SceneOutput> output = std::make_unique<VX::Scene::SceneOutput>();

    void SetUp() override
    {
        // Also run again by tests that loop over cases: everything back to its first state.
        world = FakeWorld();
        g_world = &world;
        world.matrix = TurnedCarFrame();
        queries->Reset();
        output->Reset();
        inbox->list.Reset();
        world.queries = queries.get();
        world.output = output.get();
        context->Construct();
        context->activePlayer = 0;
        CameraVehicleLinks& v = context->vehicles;
        v.carWorldMatrix = WorldMatrix;
        v.carActive = Active;
        v.carInVehicleWorld = InWorld;
        v.simulationStep = Step;
        v.carReferenceVector = Reference;
        v.carSubModelValue = SubModel;
        v.carMotionVector = Motion;
        v.carHalfExtents = HalfExtents;
        context->targetCar = kCar;
        PlayerCameraLinks& l = camera->links;
        l.inbox = inbox.get();
        l.simulationStep = Step;
        l.carActive = Active;
        l.controller = Controller;
        l.localController = LocalController;
        l.carSelectMode = CarSelectMode;
        l.queryBuffer = Queries;
        l.sceneOutput = Output;
        camera->Initialise(context.get());
        // A stored pose on screen: somewhere near the car, looking along a turned axis.
        CameraPose& stored = context->storedPose[0];
        stored.matrix.rows[0] = {0.8f, 0.0f, -0.6f, 0.0f};
        stored.matrix.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        stored.matrix.rows[2] = {0.6f, 0.0f, 0.8f, 0.0f};
        stored.matrix.rows[3] = {136.0f, 14.0f, -70.0f, 1.0f};
        stored.fieldOfView = 64.0f;
        stored.flags = CameraPose::kValid;
    }
    void TearDown() override { g_world = nullptr; }

    template <class T> T Make(uint32_t kind)
    {
        T c{};
        c.header = ModuleCommandHeader(kind);
        c.player = 0;
        return c;
    }
    template <class T> void Post(const T& c) { ASSERT_NE(inbox->PostCopy(&c, sizeof c), nullptr); }
    void View(int32_t view)
    {
        auto c = Make<CameraViewModeCommand>(kCameraSetViewMode);
        c.viewMode = view;
        Post(c);
    }
    void Flag(uint32_t kind, uint8_t on)
    {
        auto c = Make<CameraFlagCommand>(kind);
        c.on = on;
        Post(c);
    }
    void CarSelect(uint32_t word)
    {
        auto c = std::make_unique<CameraCarSelectCommand>();
        c->header = ModuleCommandHeader(kCameraUseCarSelect);
        c->player = 0;
        c->word = word;
        ASSERT_NE(inbox->PostCopy(c.get(), sizeof *c), nullptr);
    }
    // The camera module's frame: the update (which drains the inbox; the scene took the last
    // frame's queries), the scene step between (whose answers a test writes beforehand), the
    // post-update, and the output kept on screen.
    void Frame()
    {
        queries->ClearRequestLists();
        camera->Update();
        inbox->list.Reset();
        camera->PostUpdate();
        context->storedPose[0].Copy(camera->pose);
    }
    // Sets an action of controller 0 (or the local player's).
    void Press(uint32_t action, float value, uint32_t state = ActionHeld, bool local = false)
    {
        ActionValue& a = (local ? world.local : world.controller).actions[action];
        a.value = value;
        a.state = value != 0.0f ? state : ActionUp;
    }
    void ReleaseAll()
    {
        for (ActionValue& a : world.controller.actions)
            a = ActionValue{};
        for (ActionValue& a : world.local.actions)
            a = ActionValue{};
    }
};
} // namespace free_camera_test
