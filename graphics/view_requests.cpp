/*
 * Fills the scene module's request buffer with a frame's sphere probes and frustum tests, and
 * places the cameras those tests need. PostViewFrustumTests drives the frustum part: it sets up
 * the shadow cascades, then posts the main view, the environment faces, the cascades, the mirror
 * and the wet-road reflection, as far as the switches allow. The reflection camera comes from
 * probe hits in the scene's results, averaged, smoothed over frames by ReflectionPlaneState and
 * used as a mirror plane. A request copies its camera's matrix and planes when it is posted, so a
 * camera must be final by then. The buffer is marked busy while a batch is appended and released
 * afterwards.
 */
#include "graphics/view_requests.h"

#include <cmath>
#include <cstring>

#include "app/modules/module_directory.h"
#include "app/platform/config_file.h"
#include "collision/volumes/scene_queries.h"
#include "core/math/scalar.h"
#include "graphics/frame_view_block.h"
#include "graphics/graphics_module.h"
#include "graphics/render_target_table.h"
#include "render/device/capabilities.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using VX::Scene::SceneQueryBuffer;

// The scene module publishes its request buffer as its lists inbox.
SceneQueryBuffer* SceneRequestBuffer(const ViewRequestSources& sources)
{
    // A buffer named by the sources wins over the published one. The inbox slot may hold null, so
    // the callers here test the result before they use it.
    if (sources.queries != nullptr)
        return sources.queries;
    return static_cast<SceneQueryBuffer*>(GetModuleDirectory().GetInboxSlot(InboxSlot::SceneLists));
}

namespace
{
Vector4 Sub(const Vector4& a, const Vector4& b)
{
    return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
float Distance3(const Vector4& a, const Vector4& b)
{
    const Vector4 d = Sub(a, b);
    return std::sqrt(ko::math::Dot3(d, d));
}

void PostFrustumRequest(SceneQueryBuffer* q, const RenderCamera& camera, uint32_t tag, uint32_t flags)
{
    if (q == nullptr)
        return;
    uint8_t* p =
        q->requests.Append(VX::Scene::kRequestVisibility, uint32_t(sizeof(VX::Scene::VisibilityRequest)));
    // Without room for the payload this view's request is dropped, and the caller is not told.
    if (p == nullptr)
        return;
    VX::Scene::VisibilityRequest r;
    // Clearing the whole record keeps the words that are not set below at zero instead of stack
    // contents.
    std::memset(&r, 0, sizeof r);
    // The partition classifies its node boxes in the view's clip space: it takes the matrix the
    // planes come from, not the camera's world matrix.
    std::memcpy(r.head, &camera.frustumMatrix, sizeof r.head);
    camera.GetFrustumPlanes(r.frustum);
    r.tag = tag;
    r.levelMask = flags;
    // The record is built in a local and copied as bytes, so nothing depends on how the payload is
    // aligned in the buffer.
    std::memcpy(p, &r, sizeof r);
}

// The sphere holds its centre in x, y, z and its radius in w.
void PostProbeRequest(SceneQueryBuffer* q, const Vector4& sphere, uint32_t tag)
{
    if (q == nullptr)
        return;
    const VX::Scene::SphereQueryPayload probe{sphere, tag, kProbeFlags};
    q->requests.Append(VX::Scene::kRequestSphere, &probe, uint32_t(sizeof probe));
}

SceneQueryBuffer* Queries(const ViewRequestSources& sources)
{
    return SceneRequestBuffer(sources);
}

void SetQueryBusy(SceneQueryBuffer* q, bool on)
{
    if (q == nullptr)
        return;
    if (on)
        VX::Scene::SetBusy(&q->state);
    else
        VX::Scene::ClearBusy(&q->state);
}
} // namespace

// The request is 64 bytes of matrix, 128 of planes and 16 of trailing words that start with the
// tag and the level mask. The sizes are pinned because payloads are copied into the stream as raw
// bytes.
static_assert(sizeof(VX::Scene::VisibilityRequest) == 208);
static_assert(sizeof(VX::Scene::SphereQueryPayload) == 32);

void ReflectionPlaneState::Update(const Vector4& hitPoint, const Vector4& hitNormal, const Vector4& camera)
{
    // history[0] is the oldest of four kept positions, and an early return leaves the history
    // alone, so slow drift adds up until it passes 0.01. After the camera stops, the plane still
    // settles for up to four updates, until its resting place has reached history[0].
    if (Distance3(camera, history[0]) <= 0.01f)
        return;
    // The stored point keeps the share given by smoothing: at 0.85, a stored x of 0 and a hit x of
    // 10 give 10 + (0 - 10) * 0.85 = 1.5.
    point = Vector4{hitPoint.x + (point.x - hitPoint.x) * smoothing,
                    hitPoint.y + (point.y - hitPoint.y) * smoothing,
                    hitPoint.z + (point.z - hitPoint.z) * smoothing, point.w};
    normal = Vector4{hitNormal.x + (normal.x - hitNormal.x) * smoothing,
                     hitNormal.y + (normal.y - hitNormal.y) * smoothing,
                     hitNormal.z + (normal.z - hitNormal.z) * smoothing, 0.0f};
    // This measures the gap left after blending. At a smoothing of 0.85 the jump therefore needs a
    // hit point more than about 23.5 away from the stored one, since 23.5 * 0.85 is about 20.
    if (Distance3(point, hitPoint) > 20.0f)
    {
        point = hitPoint;
        normal = hitNormal;
    }
    history[0] = history[1];
    history[1] = history[2];
    history[2] = history[3];
    history[3] = camera;
}

Vector4 ReflectionPlaneState::Plane() const
{
    return Vector4{normal.x, normal.y, normal.z, ko::math::Dot3(normal, point)};
}

bool AverageProbeHits(const VX::Scene::SceneOutput* results, Vector4& point, Vector4& normal)
{
    Vector4 sumP{0, 0, 0, 0}, sumN{0, 0, 0, 0};
    uint32_t n = 0;
    if (results != nullptr)
    {
        const auto& stream = results->results;
        for (int32_t at = stream.First(); at >= 0; at = stream.Next(at))
        {
            // Other kinds of results share the stream, and a payload shorter than a ResultHit
            // would make the copy below read past its end.
            if (stream.Kind(at) != VX::Scene::kResultHit || stream.Size(at) < sizeof(VX::Scene::ResultHit))
                continue;
            VX::Scene::ResultHit hit;
            std::memcpy(&hit, stream.Payload(at), sizeof hit);
            if (hit.hit == 0)
                continue;
            sumP = Vector4{sumP.x + hit.point.x, sumP.y + hit.point.y, sumP.z + hit.point.z, 0};
            sumN = Vector4{sumN.x + hit.normal.x, sumN.y + hit.normal.y, sumN.z + hit.normal.z, 0};
            ++n;
        }
    }
    const float length = std::sqrt(ko::math::Dot3(sumN, sumN));
    // Normals that cancel each other out leave no direction to divide by, so they count as no
    // hits. The negated comparison also catches a length that is not a number.
    if (n == 0 || !(length > 0.0f))
    {
        point = Vector4{0, 0, 0, 1};
        normal = Vector4{0, 1, 0, 0};
        return false;
    }
    // The point is divided by the number of hits, but the normal by its own length, which makes it
    // a unit vector again.
    point = Vector4{sumP.x / float(n), sumP.y / float(n), sumP.z / float(n), 1.0f};
    normal = Vector4{sumN.x / length, sumN.y / length, sumN.z / length, 0.0f};
    return true;
}

// Expects the plane in the form Plane() returns, with w = n . p for a point p on it.
void PlaceMirroredCamera(RenderCamera& reflection, const RenderCamera& view, const Vector4& plane)
{
    const Vector4 n{plane.x, plane.y, plane.z, 0.0f};
    const float w = plane.w;
    // The mirrored direction, negated: 2 (v . n) n - v.
    auto flipped = [&n](const Vector4& v)
    {
        // With n = (0, 1, 0), a right axis (1, 0, 0) becomes (-1, 0, 0), while an up axis (0, 1,
        // 0) stays as it is.
        const float k = 2.0f * ko::math::Dot3(v, n);
        return Vector4{k * n.x - v.x, k * n.y - v.y, k * n.z - v.z, v.w};
    };
    auto mirrorPoint = [&n, w](const Vector4& p)
    {
        // k is twice the signed distance to the plane: for the plane y = 0 and a point at height
        // 5, k = 10 and the height becomes -5.
        const float k = 2.0f * (ko::math::Dot3(n, p) - w);
        return Vector4{p.x - k * n.x, p.y - k * n.y, p.z - k * n.z, p.w};
    };
    const Matrix44& v = view.cameraToWorld;
    Matrix44 world;
    world.rows[0] = flipped(v.rows[0]);
    world.rows[1] = flipped(v.rows[1]);
    world.rows[2] = v.rows[2];
    world.rows[3] = mirrorPoint(v.rows[3]);
    reflection.SetWorldMatrix(world);
    const Vector4& f = v.rows[2];
    // Mirroring a point far along the line of sight, rather than the direction, gives LookAt its
    // target. An eye at (0, 5, 0) looking along +z aims at (0, 5, 1000); both mirror to height -5,
    // so the view still runs along +z.
    const Vector4 ahead{v.rows[3].x + 1000.0f * f.x, v.rows[3].y + 1000.0f * f.y, v.rows[3].z + 1000.0f * f.z,
                        1.0f};
    // Undoing the negation in flipped leaves the true mirror image of the up axis: (0, 1, 0) over
    // a level road becomes (0, -1, 0).
    const Vector4 up{-world.rows[1].x, -world.rows[1].y, -world.rows[1].z, 0.0f};
    reflection.LookAt(world.rows[3], up, mirrorPoint(ahead));
}

void GraphicsModule::PostRaceCarProbes()
{
    Log("PostRaceCarProbes");
    SceneQueryBuffer* q = Queries(requestSources);
    if (q == nullptr || requestSources.carProbe == nullptr)
        return;
    SetQueryBusy(q, true);
    for (int32_t car = 0; car < 8; ++car)
    {
        Vector4 p{};
        // A skipped car leaves a gap in the tags, because the tag carries the car's index and not
        // the probe's place in the batch.
        if (!requestSources.carProbe(requestSources.context, car, p))
            continue;
        // The callback's w widens the base radius: 0.5 gives 20.5.
        PostProbeRequest(q, Vector4{p.x, p.y, p.z, kRaceCarProbeRadius + p.w},
                         kRaceCarProbeTag | uint32_t(car));
    }
    SetQueryBusy(q, false);
}

void GraphicsModule::PostTrafficProbes()
{
    Log("PostTrafficProbes");
    SceneQueryBuffer* q = Queries(requestSources);
    if (q == nullptr || requestSources.trafficPosition == nullptr ||
        requestSources.mainViewTraffic == nullptr)
        return;
    SetQueryBusy(q, true);
    for (uint32_t k = 0; k < requestSources.mainViewTrafficCount; ++k)
    {
        Vector4 p{};
        if (!requestSources.trafficPosition(requestSources.context, requestSources.mainViewTraffic[k], p))
            continue;
        // The tag carries the place in the main view's list, not the entity id: ids 7 and 9 at
        // places 0 and 1 get 0xF00000 and 0xF00001. The mask keeps the index out of the tag's
        // upper bits. The callback's w goes through unchanged as the radius.
        PostProbeRequest(q, p, (k & 0xFFFFu) | kTrafficProbeTag);
    }
    SetQueryBusy(q, false);
}

void GraphicsModule::PlaceReflectionCamera()
{
    reflectionCamera.aspect = viewCamera.aspect;
    reflectionCamera.farPlane = 1000.0f;
    reflectionCamera.SetPerspective();
    reflectionCamera.nearPlane = 0.1f;
    reflectionCamera.SetPerspective();
    reflectionCamera.SetFieldOfView(viewCamera.fieldOfView);

    Vector4 point{}, normal{};
    // The result can be ignored: without hits the outputs are the origin and an upward normal,
    // which still make a usable plane.
    AverageProbeHits(requestSources.results, point, normal);
    // Set before Update, which blends with it, so the module's factor replaces the struct's
    // default here.
    reflectionPlane.smoothing = smoothingFactor;
    reflectionPlane.Update(point, normal, viewCamera.cameraToWorld.rows[3]);
    sceneVector = reflectionPlane.Plane();
    PlaceMirroredCamera(reflectionCamera, viewCamera, sceneVector);
}

void GraphicsModule::PostViewFrustumTests(FrameViewBlock* view)
{
    Log("PostViewFrustumTests", view != nullptr);
    // Too early in the frame: nothing is sent and framePhase keeps its value. From here on the
    // phase moves to 3 even without a query buffer, as the posting helpers accept null.
    if (framePhase < 2)
        return;
    SetBusy(true);
    SceneQueryBuffer* q = Queries(requestSources);
    // 1. Every face is drawn when the faces are.
    for (uint8_t& flag : envmapFaceFlags)
        flag = 1;
    // 2. The shadow views.
    shadowViews.UpdateLightView(kLightViewParameters);
    uint32_t atlasWidth = 0, atlasHeight = 0;
    ShadowAtlasSize(ConfiguredShadowMapLevel(), ConfiguredMaxTextureSize(), &atlasWidth, &atlasHeight);
    // The cascade cameras have to be set up before step 5 copies them into requests.
    shadowViews.SetUpCascades(viewCamera, environmentValues.keyLightDirection, atlasWidth, atlasHeight,
                              shadowSettings);
    SetQueryBusy(q, true);
    // 3. Main view.
    PostFrustumRequest(q, viewCamera, kViewTagMain, kViewFlagsMain);
    // 4. The environment-map faces.
    if (sceneSwitch != 0)
    {
        for (RenderCamera& face : envmapCameras.faces)
            face.UpdateMatrices();
        for (uint32_t f = 0; f < 6; ++f)
        {
            // Works on a copy, so SetPerspective leaves the stored face camera as it was.
            RenderCamera face = envmapCameras.faces[f];
            face.SetPerspective();
            PostFrustumRequest(q, face, kViewTagEnvmapFace0 + f, kViewFlagsEnvmapFace);
        }
    }
    // 5. Cascades and the extra shadow view.
    if (cascadeSwitch != 0 && sceneSwitch != 0)
    {
        for (uint32_t k = 0; k < 3; ++k)
            PostFrustumRequest(q, shadowViews.cascades[k].camera, kViewTagCascade0 + k, kViewFlagsCascade);
        PostFrustumRequest(q, shadowViews.extra, kViewTagExtraShadow, kViewFlagsExtraShadow);
    }
    // 6. The rear-view mirror.
    if (requestSources.mirrorShown != 0 && sceneSwitch != 0 && view != nullptr && view->sceneView != 0)
        PostFrustumRequest(q, mirrorCamera, kViewTagMirror, kViewFlagsMirror);
    // 7. The wet-road reflection.
    if (wetSwitch != 0)
    {
        // Has to come before the post, which copies the reflection camera's matrix and planes as
        // they stand.
        PlaceReflectionCamera();
        PostFrustumRequest(q, reflectionCamera, kViewTagReflection, kViewFlagsReflection);
    }
    // 8.
    SetQueryBusy(q, false);
    // Runs after the query buffer is released but while the graphics module is still marked busy.
    lightOverrides.ReadRangeOverrideMessages(frameMessages, frameMessageBytes);
    SetBusy(false);
    framePhase = 3;
}
