#pragma once

class VehicleContactLists;
class VehicleSimWorld;
class WorldEntityPools;

// Each vehicle entry whose id is one of the world's entities hands that entity its contact
// records of the step, one OnContact per record, the other side's id as the u16 sum of the
// record's two ids less the entry's own.
void DeliverVehicleContacts(WorldEntityPools& pools, const VehicleSimWorld& vehicles,
                            const VehicleContactLists& contacts);
