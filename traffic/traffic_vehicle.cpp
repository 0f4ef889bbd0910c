#include "traffic/traffic_vehicle.h"

#include <cstring>

void TrafficVehicle::Reset()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    bindingMode = kNotBound;
    model = kNoModel;
    physicalDrivingMode = kNotPhysical;
    dataReference = DovResource::THandle();
}
