// A weapon model's stored physics description as it arrives from a bundle: every word of it comes
// from the input. The resolver must refuse what it cannot give whole and, when it accepts, leave a
// description whose every list lies inside the resource; a second look takes it as resolved.
#include "fuzz/fuzz_harness.h"
#include "physics/physics_definition.h"
#include "physics/physics_object.h"
#include "tools/world_data/helicopter_data.h"
#include "vehicle/stored_physics_description.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace
{
alignas(16) uint8_t g_model[4096];

bool Inside(const void* p, uint64_t count, uint64_t bytes, uint64_t size)
{
    const uintptr_t begin = uintptr_t(g_model);
    return count == 0 || (uintptr_t(p) >= begin && uintptr_t(p) + count * bytes <= begin + size);
}

void Run(const uint8_t* data, size_t size)
{
    const uint64_t bytes = size < sizeof g_model ? size : sizeof g_model;
    std::memset(g_model, 0, sizeof g_model);
    if (bytes != 0)
        std::memcpy(g_model, data, bytes);
    const PhysicsDefinition* d = ResolveStoredPhysicsDescription(g_model, bytes);
    if (d == nullptr)
        return;
    // One built in memory (an address already in the body list, or none) is taken as it stands.
    std::string copy(reinterpret_cast<const char*>(data), size_t(bytes));
    uint64_t bodies = 0;
    std::memcpy(&bodies, copy.data() + offsetof(PhysicsDefinition, bodies), sizeof bodies);
    if (bodies == 0 || bodies >= bytes)
        return;
    if (!Inside(d->bodies, d->bodyCount, sizeof(PhysicsBodyDefinition), bytes) || d->mainBody >= d->bodyCount)
        dovfuzz::Fail("the bodies lie inside the resource", __FILE__, __LINE__);
    for (uint32_t b = 0; b < d->bodyCount; ++b)
        for (const PhysicsShapeDefinitionList* list :
             {&d->bodies[b].boxes, &d->bodies[b].spheres, &d->bodies[b].cylinders, &d->bodies[b].capsules})
            if (list->count > uint32_t(PhysicsObject::kMaxShapes) ||
                !Inside(list->entries, list->count, sizeof(PhysicsShapeDefinition), bytes))
                dovfuzz::Fail("every shape list lies inside the resource", __FILE__, __LINE__);
    for (const PhysicsJointDefinitionList& list : d->joints)
        if (!Inside(list.entries, list.count, sizeof(PhysicsJointDefinition), bytes))
            dovfuzz::Fail("every joint list lies inside the resource", __FILE__, __LINE__);
    if (ResolveStoredPhysicsDescription(g_model, bytes) != d)
        dovfuzz::Fail("a resolved description is taken as it stands", __FILE__, __LINE__);
}

std::vector<std::string> Seeds()
{
    const WorldData::Resource model = WorldData::HelicopterModel(WorldData::kHelicopterModels[0], 1);
    const std::string whole(model.main.begin(), model.main.end());
    std::vector<std::string> seeds = {whole, whole.substr(0, whole.size() / 2)};
    // The body list's offset pointing past the end.
    std::string moved = whole;
    std::memset(&moved[offsetof(PhysicsDefinition, bodies)], 0x7F, 2);
    seeds.push_back(moved);
    seeds.emplace_back(128, '\0');
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(stored_physics_description, Run, Seeds)
