#pragma once
// Keeping a placed camera out of the world and out of vehicles: a ray from the camera's focus to
// the camera against the scene's camera collision triangles with a push of the near-plane sphere
// out of nearby ones, a lift over any race car or traffic vehicle the camera would sit in, and a
// push of the near-plane sphere out of vehicle boxes. Nothing allocates; failures are results.
#include <cstdint>

#include "camera/camera_pose.h"
#include "camera/effects/vehicle_lift_state.h"
#include "collision/queries/triangle_batch4.h"
#include "core/math/vector.h"

struct CameraVehicleLinks;

// A walk over the traffic system's active set: 409 bits in seven 64-bit words, vehicle i at bit
// i mod 64 of word i / 64. An inverted walk visits the clear bits. Both end at 409.
struct ActiveTrafficWalk
{
    static constexpr int32_t kVehicles = 409;
    static constexpr int32_t kWords = 7;

    const uint64_t* words = nullptr;
    int32_t index = kVehicles;
    uint64_t mask = 0;
    uint8_t inverted = 0;

    // The lowest set bit, or 409.
    int32_t Start(const uint64_t* set, bool invert = false);
    // The next set bit above the current one, or 409.
    int32_t Advance();

private:
    int32_t FindFrom(int32_t first);
};

namespace CameraCollision
{
// The surface flag of a triangle the camera ray may pass through.
constexpr uint32_t kPassThroughFlag = 0x8;

// The one-sided segment test on four triangles: lane i hits when det > 1e-8 and u, v and the
// segment fraction lie within their bounds widened by 1e-5 det. The four outputs are written for
// every lane; a hit lies at origin + (tNumerator / det) direction. Lanes of the mask are all ones
// for a hit.
KoMathVPU::Vector4 TestRayTriangles4(const KoMathVPU::Vector4 vertex0[3], const KoMathVPU::Vector4 edge1[3],
                                     const KoMathVPU::Vector4 edge2[3], const KoMathVPU::Vector4& origin,
                                     const KoMathVPU::Vector4& direction, KoMathVPU::Vector4& det,
                                     KoMathVPU::Vector4& u, KoMathVPU::Vector4& v,
                                     KoMathVPU::Vector4& tNumerator);
// Up to maxContacts contacts of the sphere (centre, radius w) with the batches' triangles: the
// triangle point, the unit normal from the triangle toward the centre and the sphere point.
int32_t CollectSphereContacts(int32_t batchCount, const ko::collision::TriangleBatch4* batches,
                              const KoMathVPU::Vector4& sphere, int32_t maxContacts,
                              KoMathVPU::Vector4* outPoints, KoMathVPU::Vector4* outNormals,
                              KoMathVPU::Vector4* outSpherePoints, bool skipPassThrough);
// Moves the pose position out of the world geometry between the focus and the camera, then
// pushes its near-plane sphere out of the triangles it touches.
void ResolveWorld(CameraPose& pose, const KoMathVPU::Vector4& focus,
                  const ko::collision::TriangleBatch4* batches, int32_t batchCount, bool passThroughAllowed,
                  bool passThroughEnabled);
// For every segment, the nearest front-facing triangle over all batches: the fraction along the
// segment (3.4028235e+38 without a hit), its unit normal and surface flags. outHit is set for any
// hit, nearer or not. A tie goes to the earlier batch or the lower lane.
KoMathVPU::Vector4* FindNearestHits(const ko::collision::TriangleBatch4* batches, int32_t batchCount,
                                    int32_t segmentCount, const KoMathVPU::Vector4* starts,
                                    const KoMathVPU::Vector4* ends, KoMathVPU::Vector4* outDistance,
                                    KoMathVPU::Vector4* outNormal, KoMathVPU::Vector4* outFlags,
                                    uint8_t* outHit);
// One vehicle's lift of the position.
void LiftAboveVehicleBox(const KoMathVPU::Matrix44& vehicle, const KoMathVPU::Vector4& halfExtents,
                         KoMathVPU::Vector4& position);
// Raises the camera over the race cars (one may be excluded) and the active traffic; the lift
// rises at once and falls back a tenth per call. With reaim the camera pitches down to keep the
// target framed.
void LiftAboveVehicles(VehicleLiftState& state, KoMathVPU::Matrix44& camera,
                       const CameraVehicleLinks& vehicles, bool checkCars, bool checkTraffic, bool reaim,
                       const KoMathVPU::Vector4& target, bool excludeCar, int32_t excludedCar);
// Adds to push what moves the sphere out of the box; false, push unchanged, when the step is not
// a number (the centre exactly on the box's closest point).
bool PushSphereOutOfBox(const KoMathVPU::Vector4& sphere, const KoMathVPU::Matrix44& box,
                        const KoMathVPU::Vector4& halfExtents, KoMathVPU::Vector4& push);
// Pushes the pose's near-plane probe out of the race cars in the vehicle world and the active
// traffic; false, the pose unchanged, when a push step is not a number.
bool PushOutOfVehicles(CameraPose& pose, const CameraVehicleLinks& vehicles);
} // namespace CameraCollision
