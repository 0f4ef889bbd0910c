// A vehicle's data record and model as loaded data gives them: part numbers, the chassis part,
// suspension descriptors, shape count and inertia scale all come from the input. The set-up must
// refuse a record it cannot wire and build a car it can without reading or writing out of bounds.
#include "core/memory/linear_arena.h"
#include "fuzz/fuzz_harness.h"
#include "physics/physics_job_set.h"
#include "physics/physics_shape.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Translation is the fourth row, the one Run overwrites to place a body.
constexpr Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// Sizes both descriptor arrays and caps the count in the record, so the three must stay in step.
constexpr uint32_t kMaxDescriptors = 14;
// The record lies in the second half of the 128-byte resource, clear of the model address at byte
// 40.
constexpr uint32_t kRecordOffset = 64;

// Static (low) memory, as loaded data is.
struct FuzzVehicleData
{
    alignas(16) uint8_t resource[128];
    PhysicsModelRecord model;
    PhysicsModelPart parts[6];
    uint32_t chassisInfo[18];
    SuspensionJointDescriptor descriptors[kMaxDescriptors];
    Ptr32<const SuspensionJointDescriptor> list[kMaxDescriptors];
    uint32_t shapeWords[4];
};
// Static because its address is stored in 32 bits; on the heap or stack the high half could be
// lost.
FuzzVehicleData g_data;

alignas(128) uint8_t g_arenaMemory[4u << 20];

// Takes one byte, or five when the top bit is set. A low byte gives -2 to 7: 2 becomes 0, 9
// becomes 7 and 10 wraps to -2, so with at most six parts both edges are passed often. Seeds
// therefore stores an id plus 2.
int32_t SmallInt(dovfuzz::Input& in)
{
    // Mostly near the parts there are, now and then far out of range.
    const uint8_t b = in.U8();
    return (b & 0x80) != 0 ? int32_t(in.U32()) : int32_t(b % 10) - 2;
}

// Fills g_data from the input, builds a world and a car with a varying number of bodies and
// shapes, then checks what SetUpFromData left behind. A refusal is a valid outcome; the wiring is
// checked only when it reports success. The order of reads is the input format, so a change here
// needs the same change in Seeds.
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input in(data, size);
    g_data = FuzzVehicleData{};
    const uint32_t table = uint32_t(reinterpret_cast<uintptr_t>(&g_data.model));
    std::memcpy(g_data.resource + 40, &table, 4);
    g_data.model.parts = g_data.parts;
    // One to six parts, never more than the array holds.
    g_data.model.partCount = 1 + in.Below(6);
    for (uint32_t i = 0; i < 6; ++i)
        g_data.parts[i].local = kIdentity;
    g_data.chassisInfo[17] = uint32_t(SmallInt(in));
    g_data.model.chassisInfo = g_data.chassisInfo;
    // The model's wheel ids and the record's are drawn separately, so the two may disagree.
    for (int32_t& id : g_data.model.wheelPartIds)
        id = SmallInt(in);
    auto* record = reinterpret_cast<VehicleDataRecord*>(g_data.resource + kRecordOffset);
    for (int32_t& id : record->wheelParts)
        id = SmallInt(in);
    const uint32_t count = in.Below(kMaxDescriptors + 1);
    // All fourteen are filled whatever the count, so the count does not change how much input this
    // loop takes.
    for (uint32_t i = 0; i < kMaxDescriptors; ++i)
    {
        SuspensionJointDescriptor& d = g_data.descriptors[i];
        d.wheelPart = SmallInt(in);
        d.chassisPart = SmallInt(in);
        for (float& a : d.anchor)
            a = in.Float();
        d.factorA = in.Float();
        d.factorB = in.Float();
        d.extension = in.Float();
        // A null entry may fall inside the count, so the set-up has to cope with gaps in the list.
        g_data.list[i] = in.Bool() ? &d : nullptr;
    }
    record->joints.count = in.Bool() ? count : in.U32();
    // The list really has fourteen entries; a larger count would claim pointers that do not exist.
    // A raw 5000 becomes 14.
    if (record->joints.count > kMaxDescriptors)
        record->joints.count = kMaxDescriptors;
    record->joints.descriptors = g_data.list;
    record->shapeWords = g_data.shapeWords;
    for (float& s : record->inertiaScale)
        s = in.Float();
    // Zero to five bodies and zero to eight shapes, so many cars lack the five bodies and four
    // shapes a wired one needs.
    const int32_t bodies = int32_t(in.Below(6));
    const int32_t shapes = int32_t(in.Below(9));

    LinearArena arena;
    arena.Init(g_arenaMemory, sizeof g_arenaMemory);
    auto world = std::make_unique<PhysicsWorld>();
    world->Construct(nullptr);
    if (!world->Start(&arena, nullptr))
        return;
    auto car = std::make_unique<RaceCarPhysicsObject>();
    car->InitDrivingState();
    for (int32_t b = 0; b < bodies; ++b)
    {
        Matrix44 pose = kIdentity;
        // Bodies stand one unit apart along x: body 3 is at (3, 0, 0).
        pose.rows[3] = Vector4{float(b), 0.0f, 0.0f, 1.0f};
        RigidBody* body =
            world->islandManager.CreateBody(pose, Vector4{1, 1, 1, 0}, Vector4{0, 0, 0, 0},
                                            KoMathVPU::Vector4Splat(10.0f), Vector4{0, -9.81f, 0, 0});
        if (body != nullptr)
            car->AddBody(body);
    }
    // -1 stands for a car without bodies, whether none were asked for or none could be created.
    car->mainBodyIndex = car->bodyCount > 0 ? 0 : -1;
    // Sized once before the loop because the car is given pointers to the elements; growing the
    // vector later would leave them dangling.
    std::vector<PhysicsShape> shapeStore(size_t(shapes > 0 ? shapes : 1));
    for (int32_t s = 0; s < shapes; ++s)
    {
        shapeStore[size_t(s)].InitCylinder();
        shapeStore[size_t(s)].dimensions = Vector4{0.35f, 0.2f, 0.0f, 0.0f};
        car->AddShape(&shapeStore[size_t(s)]);
    }
    HandlingRecord handling;
    handling.Reset();
    const bool built = car->SetUpFromData(g_data.resource, kRecordOffset, handling, SoundDataRef{}, kIdentity,
                                          Vector4{}, Vector4{}, 0, 0, world.get());
    // Checked after a refusal too, since joints may have been counted before the set-up gave up.
    if (car->extraJointCount > PhysicsObject::kMaxExtraJoints)
        dovfuzz::Fail("extraJointCount within its array", __FILE__, __LINE__);
    if (built)
    {
        for (int32_t i = 0; i < 5; ++i)
            if (car->bodies[i] == nullptr)
                dovfuzz::Fail("a wired car has its five bodies", __FILE__, __LINE__);
        // Body 0 is not a wheel's: wheel i goes with body i + 1, so wheel 3 must hold bodies[4].
        for (int32_t i = 0; i < 4; ++i)
            if (car->shapes[i] == nullptr || car->wheels[i].body != car->bodies[i + 1])
                dovfuzz::Fail("a wired car's wheels are bound", __FILE__, __LINE__);
        // Both work on the joints just wired, so they run only on a built car.
        car->ApplySteeringToJoints();
        car->TransferWheelSpinToJoints();
    }
    // Comes while the world and its bodies still exist; they are destroyed when the scope ends.
    ResetPhysicsJobBodies();
}

// Writes fields in the order Run reads them: a word for each bounded number, a byte for each small
// id or flag.
std::vector<std::string> Seeds()
{
    using dovfuzz::PutU32;
    using dovfuzz::PutU8;
    std::vector<std::string> seeds;
    // Five parts: the chassis, wheels 1 to 4 on parts 1 to 4, one descriptor per wheel.
    std::string s;
    PutU32(s, 4);                   // part count 5
    PutU8(s, 2);                    // chassis part 0
    for (uint8_t id : {3, 4, 5, 6}) // model wheel parts 1 to 4
        PutU8(s, id);
    for (uint8_t id : {3, 4, 5, 6}) // record wheel parts 1 to 4
        PutU8(s, id);
    PutU32(s, 4); // four descriptors
    // All fourteen must be present though only four count, or the fields after them would be read
    // from the wrong place.
    for (uint32_t i = 0; i < kMaxDescriptors; ++i)
    {
        PutU8(s, uint8_t(3 + i % 4)); // wheel part
        PutU8(s, 2);                  // chassis part 0
        // The anchor's three coordinates, then factorA, factorB and extension.
        for (float f : {float(1 + i % 4), 0.3f, 0.0f, 4.0f, 0.5f, 0.1f})
        {
            uint32_t w;
            std::memcpy(&w, &f, 4);
            PutU32(s, w);
        }
        // True, so the list points at this descriptor instead of holding null.
        PutU8(s, 1);
    }
    // True keeps the count of four read earlier; false would make Run read another word here.
    PutU8(s, 1);
    for (int i = 0; i < 4; ++i)
        PutU32(s, 0x40000000u); // inertia scale 2
    PutU32(s, 5);               // five bodies
    PutU32(s, 6);               // six shapes
    seeds.push_back(s);
    // An input without bytes, where every read is past the end.
    seeds.emplace_back();
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(vehicle_data_record, Run, Seeds)
