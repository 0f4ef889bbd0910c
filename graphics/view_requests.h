#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "render/packets/render_camera.h"

namespace VX::Scene
{
class SceneQueryBuffer;
class SceneOutput;
} // namespace VX::Scene

// The tags of the frame's frustum-test requests, one per view, and the scene module's test
// options each view asks for.
enum GraphicsViewTag : uint32_t
{
    kViewTagMain = 0,
    kViewTagEnvmapFace0 = 1, // faces 0..5 are 1..6
    kViewTagCascade0 = 7,    // cascades 0..2 are 7..9
    kViewTagExtraShadow = 10,
    kViewTagMirror = 11,
    kViewTagReflection = 12,
};
constexpr uint32_t kViewFlagsMain = 0x11400;
constexpr uint32_t kViewFlagsEnvmapFace = 0x10400;
constexpr uint32_t kViewFlagsCascade = 0x80;
constexpr uint32_t kViewFlagsExtraShadow = 0x2000;
constexpr uint32_t kViewFlagsMirror = 0x10404;
constexpr uint32_t kViewFlagsReflection = 0x10044;
constexpr uint32_t kProbeFlags = 0x10000;
// Probe tags: race car c is kRaceCarProbeTag | c, traffic vehicle k of the main view's list is
// kTrafficProbeTag | k.
constexpr uint32_t kRaceCarProbeTag = 0xE00000;
constexpr uint32_t kTrafficProbeTag = 0xF00000;
constexpr float kRaceCarProbeRadius = 20.0f;

// The seven light-view parameters the frustum step gives the shadow state, in order.
constexpr float kLightViewParameters[7] = {9.0f, 50.0f, 225.0f, 325.0f, 75.0f, 275.0f, 10.0f};

// Where the frame's probes come from. Cars: false for a car that is inactive or has no model;
// otherwise its position with w = the record word the probe radius adds to. Traffic: a vehicle's
// position by id.
struct ViewRequestSources
{
    void* context = nullptr;
    bool (*carProbe)(void* context, int32_t car, KoMathVPU::Vector4& out) = nullptr;
    bool (*trafficPosition)(void* context, uint32_t id, KoMathVPU::Vector4& out) = nullptr;
    // The game logic's UI shows the rear-view mirror.
    uint8_t mirrorShown = 0;
    // The main view's traffic ids, in the collation's order.
    const uint32_t* mainViewTraffic = nullptr;
    uint32_t mainViewTrafficCount = 0;
    // The scene module's request buffer and its output of the previous frame.
    VX::Scene::SceneQueryBuffer* queries = nullptr;
    const VX::Scene::SceneOutput* results = nullptr;
};

// The scene's request buffer the sources name, else the one the scene module publishes.
VX::Scene::SceneQueryBuffer* SceneRequestBuffer(const ViewRequestSources& sources);

// The wet-road reflection plane, smoothed over frames.
struct ReflectionPlaneState
{
    KoMathVPU::Vector4 point{0, 0, 0, 1};
    KoMathVPU::Vector4 normal{0, 1, 0, 0};
    KoMathVPU::Vector4 history[4] = {};
    float smoothing = 0.85f;

    // The average of the hit probes (the origin and up without hits), moved towards only when
    // the camera has moved more than 0.01 from the oldest kept position, and jumped to when it
    // is still more than 20 away afterwards.
    void Update(const KoMathVPU::Vector4& hitPoint, const KoMathVPU::Vector4& hitNormal,
                const KoMathVPU::Vector4& cameraPosition);
    // (n, n . p).
    KoMathVPU::Vector4 Plane() const;
};

// Sums of the hit ground-probe results of a result stream; false without hits (then the origin
// and an upward normal).
bool AverageProbeHits(const VX::Scene::SceneOutput* results, KoMathVPU::Vector4& point,
                      KoMathVPU::Vector4& normal);

// The view camera mirrored about the plane (n, w) into the reflection camera.
void PlaceMirroredCamera(RenderCamera& reflection, const RenderCamera& view, const KoMathVPU::Vector4& plane);
