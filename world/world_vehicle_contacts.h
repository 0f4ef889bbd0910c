#pragma once
#include "core/math/vector.h"

class VehicleContactLists;
class VehicleSimWorld;
class VehicleWorldModule;
class WorldEntityPools;
struct WorldBodyVehicleView;

// Each vehicle entry whose id is one of the world's entities hands that entity its contact
// records of the step, one OnContact per record: the two summed points, the normals, the
// relative velocity of the two sides (own entry's velocity less the other's, the record's
// closing speed in w) and the other side's id as the u16 sum of the record's two ids less the
// entry's own. `entryVelocities` holds one linear velocity per vehicle entry; null reads zero.
void DeliverVehicleContacts(WorldEntityPools& pools, const VehicleSimWorld& vehicles,
                            const VehicleContactLists& contacts, const KoMathVPU::Vector4* entryVelocities);

struct VehicleContactRecord;
// The record's own entry's velocity less its other entry's (an entry outside the 46 moves at
// zero), with the record's closing speed in w.
KoMathVPU::Vector4 ContactRelativeVelocity(const VehicleContactRecord& record,
                                           const KoMathVPU::Vector4* entryVelocities);

// The linear velocity of every entry's main body, zero where the entry holds no object or its
// body is at rest; `out` holds the sim world's 46 entries.
void GatherEntryVelocities(const VehicleWorldModule& module, KoMathVPU::Vector4* out);

// The body set's view of the vehicle world: every entry holding a world entity's object gives
// that entity's id, the object's world matrix, its main body's velocity and whether that body is
// at rest; the other entries read as holding nothing.
void FillWorldBodyVehicleView(const VehicleWorldModule& module, const WorldEntityPools& pools,
                              WorldBodyVehicleView& view);
