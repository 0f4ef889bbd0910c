/*
 * Sets up, empties and shuts down the scene's inbox. Construct makes it usable; ClearRequestLists
 * leaves the posted commands in place, while Invalidate drops them too and detaches the command
 * tables.
 */
#include "collision/volumes/scene_commands.h"

namespace VX::Scene
{
void SceneCommandBuffer::Construct()
{
    flags = kValid;
    list.Init(m_entries, nullptr, kCommands, m_data, kDataBytes);
    // Both counters restart at 0 only here; Invalidate leaves them as they are.
    nextVolumeHandle = 0;
    nextObjectNumber = 0;
    rebuildSoups = 0;
    slotAcquisitions.Construct();
    slotMoves.Construct();
    slotReleases.Construct();
    soupAdditions.Construct();
    soupClears.Construct();
    triangleInsertions.Construct();
    slotRefreshes.Construct();
    pointRegistrations.Construct();
    pointUpdates.Construct();
    pointRemovals.Construct();
}

// Only the counts change: old entries stay in storage until later appends overwrite them, and
// rebuildSoups keeps its value.
void SceneCommandBuffer::ClearRequestLists()
{
    slotAcquisitions.Clear();
    slotMoves.Clear();
    slotReleases.Clear();
    soupAdditions.Clear();
    soupClears.Clear();
    triangleInsertions.Clear();
    slotRefreshes.Clear();
    pointRegistrations.Clear();
    pointUpdates.Clear();
    pointRemovals.Clear();
}

void SceneCommandBuffer::Invalidate()
{
    ClearRequestLists();
    list.count = 0;
    list.used = 0;
    list.capacity = -1;
    list.byteCapacity = -1;
    list.entries = nullptr;
    list.tags = nullptr;
    list.base = nullptr;
    flags = 0;
    rebuildSoups = 0;
}
} // namespace VX::Scene
