/*
 * Builds a small description inside a byte buffer and checks both results of resolving it. The
 * good case follows the new addresses back to the values written, then resolves again and expects
 * identical bytes. The failing cases spoil one thing in a fresh buffer, or shorten the size
 * passed, and expect null with the buffer unchanged. Both compare snapshots of the whole buffer,
 * so a stray write anywhere in it shows.
 */
#include "vehicle/stored_physics_description.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>

#include "physics/physics_definition.h"

namespace stored_physics_description_test
{
// A stored description laid out as the data tool writes it: the description at 0, two bodies at
// 144 (the second with a sphere), a box and a sphere at 496, one joint between the bodies at 688,
// every address word an offset from the first byte.
struct Stored
{
    static constexpr uint32_t kBodiesAt = 144, kShapesAt = 496, kJointAt = 688, kBytes = 752;
    // Keeps the fixed offsets usable if a record grows: each region must end before the next
    // begins.
    static_assert(sizeof(PhysicsDefinition) <= kBodiesAt && kBodiesAt + 2 * sizeof(PhysicsBodyDefinition) <= kShapesAt &&
                  kShapesAt + 2 * sizeof(PhysicsShapeDefinition) <= kJointAt &&
                  kJointAt + sizeof(PhysicsJointDefinition) <= kBytes);
    // The resolver refuses a block that is not aligned for PhysicsDefinition, and a plain byte
    // array promises no such alignment.
    alignas(16) uint8_t bytes[kBytes] = {};

    Stored()
    {
        PhysicsDefinition d{};
        d.bodyCount = 2;
        // The last valid index of two bodies, so the spoiled value 2 is the first one past the
        // list.
        d.mainBody = 1;
        d.boundsHalfSize = {1.5f, 1.5f, 6.0f, 0.0f};
        d.joints[1].count = 1;
        Put(0, d);
        PhysicsBodyDefinition b[2]{};
        b[0].mass = 2500.0f;
        b[0].boxes.count = 1;
        b[1].mass = 40.0f;
        b[1].spheres.count = 1;
        std::memcpy(bytes + kBodiesAt, b, sizeof b);
        PhysicsShapeDefinition s[2]{};
        s[0].dimensions = {1.5f, 1.5f, 6.0f, 0.0f};
        s[1].dimensions = {0.5f, 0.0f, 0.0f, 0.0f};
        std::memcpy(bytes + kShapesAt, s, sizeof s);
        PhysicsJointDefinition j{};
        j.bodyA = 0;
        j.bodyB = 1;
        Put(kJointAt, j);
        // The offsets go in last, because the copies above write whole records and would put null
        // pointers over them.
        Offset(offsetof(PhysicsDefinition, bodies), kBodiesAt);
        Offset(kBodiesAt + offsetof(PhysicsBodyDefinition, boxes), kShapesAt);
        // The box is the first shape record, so the second body's sphere list starts one record
        // further on.
        Offset(kBodiesAt + sizeof(PhysicsBodyDefinition) + offsetof(PhysicsBodyDefinition, spheres),
               kShapesAt + sizeof(PhysicsShapeDefinition));
        Offset(offsetof(PhysicsDefinition, joints) + sizeof(PhysicsJointDefinitionList), kJointAt);
    }
    template <class T> void Put(uint32_t at, const T& v) { std::memcpy(bytes + at, &v, sizeof v); }
    void Offset(size_t at, uint64_t offset) { std::memcpy(bytes + at, &offset, sizeof offset); }
    PhysicsDefinition& Definition() { return *reinterpret_cast<PhysicsDefinition*>(bytes); }
    // Finds the body by the fixed layout, since the description's own body word is an offset until
    // it is resolved.
    PhysicsBodyDefinition& Body(uint32_t i) { return reinterpret_cast<PhysicsBodyDefinition*>(bytes + kBodiesAt)[i]; }
};

TEST(StoredPhysicsDescription, OffsetsBecomeAddressesInsideTheResourceOnce)
{
    Stored s;
    const PhysicsDefinition* d = ResolveStoredPhysicsDescription(s.bytes, Stored::kBytes);
    ASSERT_EQ(d, &s.Definition());
    ASSERT_EQ(reinterpret_cast<const uint8_t*>(d->bodies), s.bytes + Stored::kBodiesAt);
    EXPECT_EQ(d->bodies[0].mass, 2500.0f);
    EXPECT_EQ(d->bodies[1].mass, 40.0f);
    ASSERT_EQ(reinterpret_cast<const uint8_t*>(d->bodies[0].boxes.entries), s.bytes + Stored::kShapesAt);
    EXPECT_EQ(d->bodies[0].boxes.entries[0].dimensions.z, 6.0f);
    EXPECT_EQ(d->bodies[1].spheres.entries[0].dimensions.x, 0.5f);
    EXPECT_EQ(d->bodies[0].spheres.entries, nullptr) << "an empty list stays null";
    EXPECT_EQ(d->bodies[1].boxes.entries, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(d->joints[1].entries), s.bytes + Stored::kJointAt);
    EXPECT_EQ(d->joints[0].entries, nullptr);
    // A second object from the same model finds it resolved and leaves it as it is.
    uint8_t before[Stored::kBytes];
    std::memcpy(before, s.bytes, sizeof before);
    // The body word now holds an address, which is not below the 752-byte size, so the call
    // returns before it looks at the lists.
    EXPECT_EQ(ResolveStoredPhysicsDescription(s.bytes, Stored::kBytes), d);
    EXPECT_EQ(std::memcmp(before, s.bytes, sizeof before), 0);
}

// Each fault refuses the whole description and resolves nothing of it.
TEST(StoredPhysicsDescription, ADescriptionThatDoesNotFitIsRefusedUntouched)
{
    // The hull case points at well-formed records, so its count alone causes the refusal; the list
    // at 720 starts inside the block but has only 32 bytes before the end.
    const struct
    {
        const char* what;
        std::function<void(Stored&)> spoil;
        // The size told to the resolver: the first two cases shorten it while the buffer stays
        // complete. Cutting at 688 + 8 leaves the joint 8 bytes.
        uint64_t size;
    } cases[] = {
        {"cut inside the joint", [](Stored&) {}, Stored::kJointAt + 8},
        {"shorter than a description", [](Stored&) {}, 100},
        {"no bodies", [](Stored& s) { s.Definition().bodyCount = 0; }, Stored::kBytes},
        {"six bodies", [](Stored& s) { s.Definition().bodyCount = 6; }, Stored::kBytes},
        {"main body past the list", [](Stored& s) { s.Definition().mainBody = 2; }, Stored::kBytes},
        {"body list misaligned", [](Stored& s) { s.Offset(offsetof(PhysicsDefinition, bodies), Stored::kBodiesAt + 4); }, Stored::kBytes},
        {"shape list past the end", [](Stored& s) { s.Offset(Stored::kBodiesAt + offsetof(PhysicsBodyDefinition, boxes), 720); }, Stored::kBytes},
        {"nine boxes", [](Stored& s) { s.Body(0).boxes.count = 9; }, Stored::kBytes},
        {"a hull", [](Stored& s) { s.Body(0).hulls.count = 1; s.Offset(Stored::kBodiesAt + offsetof(PhysicsBodyDefinition, hulls), Stored::kShapesAt); }, Stored::kBytes},
        {"a box naming a hull", [](Stored& s) { s.Offset(Stored::kShapesAt + offsetof(PhysicsShapeDefinition, hull), 16); }, Stored::kBytes},
        {"51 joints", [](Stored& s) { s.Definition().joints[1].count = 51; }, Stored::kBytes},
        {"joint end no body", [](Stored& s) { reinterpret_cast<PhysicsJointDefinition*>(s.bytes + Stored::kJointAt)->bodyB = 2; }, Stored::kBytes},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Stored s;
        c.spoil(s);
        uint8_t before[Stored::kBytes];
        // Taken after the spoiling, so a difference later can come only from the resolver.
        std::memcpy(before, s.bytes, sizeof before);
        EXPECT_EQ(ResolveStoredPhysicsDescription(s.bytes, c.size), nullptr);
        EXPECT_EQ(std::memcmp(before, s.bytes, sizeof before), 0);
    }
}
} // namespace stored_physics_description_test
