/*
 * Resolves a relocatable description in place in two passes. The first walks from the body list to
 * the shape and joint lists, and Fits turns each offset into an address kept in local arrays; the
 * second writes those addresses over the offsets with Store. A failure in the first pass returns
 * null before the second begins, so the bytes stay as they were.
 */
#include "vehicle/stored_physics_description.h"

#include <cstring>

#include "physics/physics_definition.h"
#include "physics/physics_object.h"

namespace stored_physics_description
{
// The word at `field` as an offset from `base`: true when `count` records of `bytes` each,
// aligned to `align`, lie there within `size`. The records' address, or null for none.
bool Fits(const uint8_t* base, uint64_t size, const void* field, uint64_t count, uint64_t bytes, uint64_t align,
          const uint8_t** out)
{
    uint64_t offset = 0;
    std::memcpy(&offset, field, sizeof offset);
    *out = nullptr;
    // An empty list passes whatever its word holds, and the null left in out is what Store later
    // writes there.
    if (count == 0)
        return true;
    // Dividing the room left avoids overflow in count x bytes, and the offset is tested first
    // because size - offset would wrap. With size 100, offset 40 and 16-byte records, 60 / 16
    // allows three.
    if (offset % align != 0 || offset > size || count > (size - offset) / bytes)
        return false;
    *out = base + offset;
    return true;
}

void Store(void* field, const uint8_t* address)
{
    std::memcpy(field, &address, sizeof address);
}
} // namespace stored_physics_description

const PhysicsDefinition* ResolveStoredPhysicsDescription(uint8_t* data, uint64_t size)
{
    using namespace stored_physics_description;
    if (data == nullptr || size < sizeof(PhysicsDefinition) || uintptr_t(data) % alignof(PhysicsDefinition) != 0)
        return nullptr;
    auto* d = reinterpret_cast<PhysicsDefinition*>(data);
    // One word tells both states apart: a non-zero value below size is an offset still to resolve,
    // anything else is returned as it stands.
    const uint64_t bodyList = uint64_t(uintptr_t(d->bodies));
    if (bodyList == 0 || bodyList >= size)
        return d;
    // The count is bounded here because it indexes the rows of lists below.
    if (d->bodyCount == 0 || d->bodyCount > uint32_t(PhysicsObject::kMaxBodies) || d->mainBody >= d->bodyCount)
        return nullptr;
    const uint8_t* bodies = nullptr;
    if (!Fits(data, size, &d->bodies, d->bodyCount, sizeof(PhysicsBodyDefinition), alignof(PhysicsBodyDefinition),
              &bodies))
        return nullptr;
    // Everything is checked before anything is written.
    const uint8_t* lists[PhysicsObject::kMaxBodies][5] = {};
    for (uint32_t b = 0; b < d->bodyCount; ++b)
    {
        const auto* body = reinterpret_cast<const PhysicsBodyDefinition*>(bodies) + b;
        // This order fixes the columns of lists; the second pass must name the lists in the same
        // order, or a list would end up under another kind.
        const PhysicsShapeDefinitionList* shapes[5] = {&body->boxes, &body->spheres, &body->cylinders,
                                                       &body->capsules, &body->hulls};
        for (uint32_t l = 0; l < 5; ++l)
        {
            if (shapes[l]->count > uint32_t(PhysicsObject::kMaxShapes) || (l == 4 && shapes[l]->count != 0) ||
                !Fits(data, size, &shapes[l]->entries, shapes[l]->count, sizeof(PhysicsShapeDefinition),
                      alignof(PhysicsShapeDefinition), &lists[b][l]))
                return nullptr;
            // A hull word would be one more offset, which the second pass does not convert, so it
            // must be null.
            for (uint32_t s = 0; s < shapes[l]->count; ++s)
                if (reinterpret_cast<const PhysicsShapeDefinition*>(lists[b][l])[s].hull != nullptr)
                    return nullptr;
        }
    }
    const uint8_t* joints[2] = {};
    for (uint32_t j = 0; j < 2; ++j)
    {
        const PhysicsJointDefinitionList& list = d->joints[j];
        if (list.count > uint32_t(PhysicsObject::kMaxJoints) ||
            !Fits(data, size, &list.entries, list.count, sizeof(PhysicsJointDefinition),
                  alignof(PhysicsJointDefinition), &joints[j]))
            return nullptr;
        for (uint32_t k = 0; k < list.count; ++k)
        {
            const auto& joint = reinterpret_cast<const PhysicsJointDefinition*>(joints[j])[k];
            if (joint.bodyA >= d->bodyCount || joint.bodyB >= d->bodyCount)
                return nullptr;
        }
    }
    // The body list last: once it is an address, the description counts as resolved.
    for (uint32_t b = 0; b < d->bodyCount; ++b)
    {
        auto* body = reinterpret_cast<PhysicsBodyDefinition*>(const_cast<uint8_t*>(bodies)) + b;
        PhysicsShapeDefinitionList* shapes[5] = {&body->boxes, &body->spheres, &body->cylinders, &body->capsules,
                                                 &body->hulls};
        for (uint32_t l = 0; l < 5; ++l)
            Store(&shapes[l]->entries, lists[b][l]);
    }
    for (uint32_t j = 0; j < 2; ++j)
        Store(&d->joints[j].entries, joints[j]);
    Store(&d->bodies, bodies);
    return d;
}
