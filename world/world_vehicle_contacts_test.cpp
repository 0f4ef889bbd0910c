/*
 * Runs ContactRelativeVelocity over a table of entry pairs, then once without velocities.
 */
#include "world/world_vehicle_contacts.h"

#include <gtest/gtest.h>

#include "vehicle/vehicle_sim_world.h"
#include "vehicle/world/vehicle_contact_records.h"

namespace
{
using KoMathVPU::Vector4;

struct RelativeCase
{
    const char* name;
    uint32_t ownEntry;
    uint32_t otherEntry;
    Vector4 expected;
};

TEST(WorldVehicleContacts, TheRelativeVelocityIsTheOwnEntrysLessTheOthersWithTheClosingSpeed)
{
    // The w values 9 and 7 differ from the closing speed, so a velocity's w leaking into the
    // result would fail the case.
    Vector4 velocities[VehicleSimWorld::kEntryCount] = {};
    velocities[3] = {4.0f, -1.0f, 2.5f, 9.0f};
    velocities[40] = {1.0f, 3.0f, -0.5f, 7.0f};
    // First case: 4 - 1 = 3, -1 - 3 = -4 and 2.5 + 0.5 = 3. Swapping the entries flips those signs
    // but leaves w alone.
    const RelativeCase cases[] = {
        {"both moving", 3, 40, {3.0f, -4.0f, 3.0f, -6.5f}},
        {"seen from the other", 40, 3, {-3.0f, 4.0f, -3.0f, -6.5f}},
        {"the other at rest", 3, 12, {4.0f, -1.0f, 2.5f, -6.5f}},
        {"an entry out of range moves at zero", 0xFFFFFFFFu, 40, {-1.0f, -3.0f, 0.5f, -6.5f}},
    };
    for (const RelativeCase& c : cases)
    {
        VehicleContactRecord r;
        r.ownEntry = c.ownEntry;
        r.otherEntry = c.otherEntry;
        // The closing speed is read from w of otherPoints; the 8s must not show up in the result.
        r.otherPoints = {8.0f, 8.0f, 8.0f, -6.5f};
        const Vector4 v = ContactRelativeVelocity(r, velocities);
        EXPECT_EQ(v.x, c.expected.x) << c.name;
        EXPECT_EQ(v.y, c.expected.y) << c.name;
        EXPECT_EQ(v.z, c.expected.z) << c.name;
        EXPECT_EQ(v.w, c.expected.w) << c.name << ": the closing speed, not the velocities' w";
    }
    VehicleContactRecord r;
    r.ownEntry = 3;
    r.otherEntry = 40;
    r.otherPoints.w = 2.0f;
    const Vector4 none = ContactRelativeVelocity(r, nullptr);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.w, 2.0f) << "without velocities only the closing speed";
}
} // namespace
