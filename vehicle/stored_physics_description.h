#pragma once
// A physics description stored in a model resource, as the weapon models (the helicopter's) carry
// one from their first byte: its address words hold offsets from the resource's first byte, which
// the first object built from it turns into addresses in place. A description whose body list
// already holds an address (resolved before, or built in memory) or none is taken as it stands.
#include <cstdint>

struct PhysicsDefinition;

// The description at the start of the resource bytes, resolved; null when it does not fit in
// them: a list or record reaching past the end, misaligned, more bodies, shapes or joints than an
// object holds, a main body or joint end that is no body, or a convex hull (stored descriptions
// have boxes, spheres, cylinders and capsules only). Nothing is resolved unless all of it fits.
const PhysicsDefinition* ResolveStoredPhysicsDescription(uint8_t* data, uint64_t size);
