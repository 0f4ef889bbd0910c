#include "tools/world_data/helicopter_data.h"

#include <cstddef>

#include "physics/physics_definition.h"
#include "resource/loader/controller_instance_ref.h"
#include "resource/zone_resources.h"
#include "tools/world_data/effect_data.h"
#include "tools/world_data/record_image.h"
#include "tools/world_data/weapon_mesh_data.h"

namespace WorldData
{
namespace helicopter_data
{
constexpr uint32_t kModelType = 0x80;
// The world object's words at the head of the description: the part count (word 1), the part
// list's address (word 4) and the keyed records (words 5 to 7: count, keys, records).
constexpr uint32_t kPartCountAt = 4;
constexpr uint32_t kPartsAt = 16;
constexpr uint32_t kKeyedCountAt = 20;
constexpr uint32_t kKeyedKeysAt = 24;
constexpr uint32_t kKeyedRecordsAt = 28;
// The tracking controller's instance: the beam's effect handle at 32, its light at 40, no light
// part (56), the locator list's key at 64.
constexpr uint32_t kInstanceBytes = 68;
constexpr uint32_t kInstanceEffectAt = 32;
constexpr uint32_t kInstanceLightAt = 40;
constexpr uint32_t kInstanceLocatorKeyAt = 64;
} // namespace helicopter_data

Resource SearchlightInstance(uint8_t tableSlot)
{
    using namespace helicopter_data;
    Resource r{kSearchlightInstanceName, kModelType, tableSlot, std::vector<uint8_t>(kInstanceBytes, 0), {}, {}, {}};
    Put32(r.main, kInstanceLocatorKeyAt, kSearchlightLocatorKey);
    r.imports = {{kSearchlightBeamEffectName, kInstanceEffectAt, true}, {kSearchlightLightName, kInstanceLightAt, true}};
    return r;
}

Resource HelicopterModel(const char* name, uint8_t tableSlot)
{
    using namespace helicopter_data;
    using KoMathVPU::Vector4;
    RecordImage image;
    // The description comes first; its leading words are the world object's: one part, the
    // searchlight's tracking controller, and the keyed record of the searchlight's locator.
    const uint32_t at = image.Reserve(uint32_t(sizeof(PhysicsDefinition)));

    PhysicsShapeDefinition box{};
    box.local = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    box.dimensions = {kHelicopterHalfExtents[0], kHelicopterHalfExtents[1], kHelicopterHalfExtents[2], 0.0f};
    const uint32_t boxAt = image.Place(box);

    PhysicsBodyDefinition body{};
    body.pose = box.local;
    body.mass = kHelicopterMass;
    body.localInverseInertia = KoMathVPU::Vector4Splat(1.0f / kHelicopterMass);
    body.localInverseInertia.w = 0.0f;
    body.boxes.count = 1;
    const uint32_t bodyAt = image.Place(body);
    image.RefNative(bodyAt + uint32_t(offsetof(PhysicsBodyDefinition, boxes)) +
                        uint32_t(offsetof(PhysicsShapeDefinitionList, entries)),
                    boxAt);

    PhysicsDefinition definition{};
    definition.objectWords[kPartCountAt / 4] = 1;
    definition.objectWords[kKeyedCountAt / 4] = 1;
    definition.bodyCount = 1;
    definition.mainBody = 0;
    definition.boundsCentre = {0.0f, 0.0f, 0.0f, 0.0f};
    definition.boundsHalfSize = {kHelicopterHalfExtents[0], kHelicopterHalfExtents[1], kHelicopterHalfExtents[2],
                                 0.0f};
    definition.chassisCentre = definition.boundsCentre;
    definition.chassisExtent = definition.boundsHalfSize;
    std::memcpy(image.bytes.data() + at, &definition, sizeof definition);
    image.RefNative(at + uint32_t(offsetof(PhysicsDefinition, bodies)), bodyAt);

    // The part: the controller's instance (a handle the loader fills), its type and id.
    const uint32_t partAt = image.Reserve(uint32_t(sizeof(ControllerInstanceRef)));
    Put32(image.bytes, partAt + uint32_t(offsetof(ControllerInstanceRef, typeId)), kSearchlightControllerType);
    Put32(image.bytes, partAt + uint32_t(offsetof(ControllerInstanceRef, controllerId)), kSearchlightControllerId);
    image.Ref32(at + kPartsAt, partAt);

    // The searchlight's locator under the nose, unturned, and its keyed record.
    KeyedPlacement locator{};
    const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(locator.rotation, rotation, sizeof rotation);
    std::memcpy(locator.position, kSearchlightLocator, sizeof kSearchlightLocator);
    const uint32_t locatorAt = image.Place(locator);
    const uint32_t keyAt = image.Reserve(4, 4);
    Put32(image.bytes, keyAt, kSearchlightLocatorKey);
    const uint32_t recordAt = image.Reserve(uint32_t(sizeof(KeyedRecord)), 4);
    Put32(image.bytes, recordAt + uint32_t(offsetof(KeyedRecord, itemCount)), 1);
    image.Ref32(recordAt + uint32_t(offsetof(KeyedRecord, placements)), locatorAt);
    image.Ref32(at + kKeyedKeysAt, keyAt);
    image.Ref32(at + kKeyedRecordsAt, recordAt);

    Resource r{name, kModelType, tableSlot, image.bytes, image.references, {}, {}};
    // The searchlight's instance, and the mesh the helicopter is drawn with.
    r.imports = {{kSearchlightInstanceName, partAt + uint32_t(offsetof(ControllerInstanceRef, instance)), true},
                 {std::string(kHelicopterMeshPrefix) + "_MESH", at + kObjectModelAt, true}};
    return r;
}
} // namespace WorldData
