#include "online/components/vantix/vantix_messages.h"

namespace Fenra::PRV
{
FENRA_COMPONENT_DEFINE_ENUM(VehicleType, FENRA_PRV_VEHICLE_TYPES)
FENRA_COMPONENT_DEFINE_ENUM(RequestType, FENRA_PRV_REQUEST_TYPES)
} // namespace Fenra::PRV
