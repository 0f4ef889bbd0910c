#pragma once
// The checks a traffic vehicle type's records pass before traffic uses the type: the streamed
// vehicle model the entity draws (its body as the race cars read it, then the wheel parts and
// their meshes) and the graphics record its wheels are placed by. Every pointer word traffic
// follows must be 0 or filled by an import of the resource that holds it, and every target must
// hold what its count asks for: a damaged or hostile bundle is refused, never followed.
#include "resource/loader/resource_handle.h"

namespace TrafficModelCheck
{
// Why traffic must not use the vehicle model, or null when it may: FindModelRecordFault as
// traffic reads the record (the body, its spheres, parts, keyed records, meshes and attachments;
// not the race cars' wheel locators, whose word's top byte is the part count here), then the
// wheel part list at 0x0C (its count the byte at 0x13, 80 bytes a part), each part's mesh
// list (its count at 8 of the part) and each mesh in it (FindMeshRecordFault).
const char* FindModelFault(const DovResource::THandle& model);
// Why traffic must not place wheels by the graphics record, or null: the node hierarchy at
// 0xA8 (its node list word at 0x48), the node list holding the four locator indices at 0x9C,
// 0xA0, 0xAC and 0xB0, and each node they pick holding its matrix at 0x20. A record that stops
// short of a field is not read there, so is not checked there either.
const char* FindGraphicsFault(const DovResource::THandle& graphics);
} // namespace TrafficModelCheck
