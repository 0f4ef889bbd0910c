#pragma once
// Where a streamed vehicle keeps its physics: our reading of the vehicle's model resource (the
// first record of its model bundle, laid out in model_record.h). After the keyed records (28 to
// 39) the model resource holds a physics head:
//   40  byte offset of the physics model record table (word 10, as the model handle reads it)
//   44  byte offset of the vehicle's data record (0: no physics)
//   48  byte offset of the physics definition the physics world builds the bodies from
//   52  the definition index
//   56  byte offset of the fix-up list: one word per reference, the byte offset of the
//       reference's (low) word
//   60  the number of references
//   64  the bytes of the physics records, from the start of the resource
// Every reference holds a byte offset from the start of the resource: the model's resource type
// moves no pointers, so each car takes a copy of the records into a block of its own and turns
// the offsets into addresses there. A reference of the game's own records (a pointer field
// eight bytes wide) names its low word, its high word 0. The car's two data words are then the
// block's address and the data record's offset.
#include <cstddef>
#include <cstdint>

#include "racecar/model_record.h"

struct RaceCarVehicleData;

struct VehiclePhysicsHead
{
    uint32_t modelTable;
    uint32_t dataRecordOffset;
    uint32_t definition;
    uint32_t definitionIndex;
    uint32_t fixUpList;
    uint32_t fixUpCount;
    uint32_t physicsBytes;
};
static_assert(sizeof(VehiclePhysicsHead) == 28);

constexpr uint32_t kVehiclePhysicsHeadAt = kModelPhysicsHeadAt;
// The model handle reads its record table from word 10 of the resource; the head ends where the
// model's mesh list starts.
static_assert(kVehiclePhysicsHeadAt + offsetof(VehiclePhysicsHead, modelTable) == 40);
static_assert(kVehiclePhysicsHeadAt + sizeof(VehiclePhysicsHead) == kModelMeshListAt);

// A car's resolved copy of its physics records. Loaded data's 32-bit references must hold real
// addresses, so the blocks are static (low) memory.
struct alignas(16) RaceCarPhysicsBlock
{
    static constexpr uint32_t kBytes = 8192;
    uint8_t bytes[kBytes];
};
// The block of race car `car` (0 to 7).
RaceCarPhysicsBlock& GetRaceCarPhysicsBlock(int32_t car);

// Copies the physics records of a loaded model resource of `bytes` bytes into `block`, resolves
// their references and checks that every record they lead to (the data record and its joints,
// shape words and handling attributes, the model's parts, the definition's bodies, shapes, hull
// records and joints) lies whole inside the copy, each hull record valid. True, with `out` filled, for a
// resource that names physics it can give; false, with `out` cleared, for one that names none or names
// records that are cut off, misaligned, too large for the block or outside it.
bool ReadVehiclePhysicsData(const uint8_t* resource, uint32_t bytes, RaceCarPhysicsBlock& block,
                            RaceCarVehicleData* out);

// Resolves the physics records of a loaded resource where they lie, once: the fix-up list's
// offsets become addresses in the resource and the list's count 0, so a second call finds them
// resolved. Checked as ReadVehiclePhysicsData checks its copy: true, with `out` filled, when the
// records can be used; false, with `out` cleared, otherwise (a bad fix-up list changes nothing).
bool ResolveVehiclePhysicsData(uint8_t* resource, uint32_t bytes, RaceCarVehicleData* out);
// Checks the physics records of `size` bytes at `base` whose references already hold addresses
// as ReadVehiclePhysicsData checks its copy. True, with `out` filled, when every record lies whole
// inside them; false, with `out` cleared, otherwise.
bool CheckVehiclePhysicsData(const uint8_t* base, uint32_t size, RaceCarVehicleData* out);
