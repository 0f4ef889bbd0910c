/*
 * Connects the camera collision to the traffic through two callbacks stored in the vehicle links.
 * Neither captures anything: each call looks the traffic module up again, so no pointer to the
 * system is kept between calls and a missing module simply gives null or false.
 */
#include "app/application/camera_traffic_links.h"

#include "app/modules/module_directory.h"
#include "traffic/traffic_module.h"

namespace
{
const TrafficSystem* CameraTraffic()
{
    const TrafficModule* traffic = FindModule<TrafficModule>(HandleSlot::Traffic);
    return traffic != nullptr ? &traffic->system : nullptr;
}
} // namespace

void InstallCameraTrafficLinks(CameraVehicleLinks& links)
{
    links.activeTraffic = []() -> const uint64_t*
    {
        const TrafficSystem* traffic = CameraTraffic();
        return traffic != nullptr ? traffic->alive.words : nullptr;
    };
    // The matrix the vehicle is drawn and registered with; the half extents of its model's box
    // (zero for a vehicle without a loaded model).
    links.trafficVehicle = [](int32_t index, KoMathVPU::Matrix44* matrix, KoMathVPU::Vector4* halfExtents)
    {
        const TrafficSystem* traffic = CameraTraffic();
        // The range tests come before the alive test, so the set is never asked about an index
        // past the records.
        if (traffic == nullptr || index < 0 || uint32_t(index) >= TrafficLimits::kRecords ||
            !traffic->alive.Test(uint32_t(index)))
            return false;
        traffic->GetVehicleMatrix(matrix, uint32_t(index));
        // The model index must be below both the loaded count and the array's size before its
        // bounds are read.
        const uint32_t model = traffic->vehicles[index].model;
        *halfExtents = model < traffic->modelCount && model < TrafficLimits::kModels
                           ? traffic->models[model].bounds[1]
                           : KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        return true;
    };
}
