/*
 * Holds one query pointer for the whole program; each read calls it afresh, so no answer is
 * cached.
 */
#include "vehicle/vehicle_environment.h"

namespace
{
Vehicle::EnvironmentFlagQuery g_environmentFlagQuery = nullptr;
} // namespace

namespace Vehicle
{
void SetEnvironmentFlagQuery(EnvironmentFlagQuery query)
{
    g_environmentFlagQuery = query;
}

bool IsEnvironmentFlagActive()
{
    return g_environmentFlagQuery != nullptr && g_environmentFlagQuery();
}
} // namespace Vehicle
