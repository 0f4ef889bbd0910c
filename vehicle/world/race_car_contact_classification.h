#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "vehicle/world/vehicle_contact_records.h"

// What the classification reads of one of the two race cars of a contact.
struct RaceCarContactParty
{
    int32_t slot = -1;
    // The main body's position and rows.
    KoMathVPU::Vector4 position = {};
    KoMathVPU::Vector4 right = {};
    KoMathVPU::Vector4 up = {};
    KoMathVPU::Vector4 forward = {};
    // Half extents of the vehicle's body box.
    KoMathVPU::Vector4 halfSize = {1.0f, 1.0f, 1.0f, 1.0f};
    // The race-car record's velocity (the entity's).
    KoMathVPU::Vector4 recordVelocity = {};
    float signedSpeedMph = 0.0f;
    // The steering wheel's rate-driven position, -1..1.
    float wheelPosition = 0.0f;
    bool drifting = false;
    float driftAmount = 0.0f;
};

// 3 above high, 2 above the midpoint (high - low) * 0.5 + low, 1 above low, else 0.
uint32_t GradeSeverity(float value, float low, float high);

// Writes impact type, severity, aggressor and decisive of a record that car a owns about car b.
// A contact direction of zero length leaves the record unclassified.
void ClassifyRaceCarContact(RaceCarContactRecord& record, const RaceCarContactParty& a,
                            const RaceCarContactParty& b);
