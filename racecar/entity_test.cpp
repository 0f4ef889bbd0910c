/*
 * Checks the starting state, flags, model attachment and bounding radius of the movable entities,
 * and the construction and mesh switching of a wheel. The plain tests build an entity on the stack
 * and pass a null handle where a model is attached. The fixture tests lay a resource entry, a
 * model head, mesh records and spheres into one low memory block and attach through a handle to
 * that entry. Constructing an entity writes the program-wide type table, so the entities of
 * different tests take different ids.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "platform/virtual_memory.h"
#include "racecar/entity.h"

using DovResource::THandle;
using KoMathVPU::Vector4;

namespace
{
// Entity leaves PostUpdate pure, so the tests need this small concrete type; the rest is base
// behaviour.
class PlainEntity : public Entity
{
public:
    PlainEntity() = default;
    PlainEntity(uint32_t type, uint32_t id) : Entity(type, id) {}
    void PostUpdate() override {}
};

// Model data in low memory (the handle and the model's lists hold 32-bit addresses).
class EntityModelTest : public ::testing::Test
{
protected:
    static constexpr size_t kBytes = 16 * 1024;
    // The block holds the resource entry at 0, the model head at 0x100, mesh records from 0x200
    // and spheres from 0x400. That leaves room for 64 mesh records of 8 bytes before they would
    // run into the spheres.
    void SetUp() override
    {
        m_low = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        ASSERT_NE(m_low, nullptr);
        entry = new (m_low) ResourceEntry{};
        // The entry keeps a 32-bit address, so this cast would cut off the address of a block
        // above 4 GiB.
        entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(m_low + 0x100));
        entry->size[MAIN] = kModelRecordBytes;
        modelData = new (m_low + 0x100) EntityModelData{};
        meshes = reinterpret_cast<ModelMeshSpheres*>(m_low + 0x200);
        spheres = reinterpret_cast<Vector4*>(m_low + 0x400);
        handle.entry = entry;
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after the assertion in SetUp fails, so the pointer can be
        // null here.
        if (m_low != nullptr)
            platform::Release(m_low, kBytes);
    }

    uint8_t* m_low = nullptr;
    ResourceEntry* entry = nullptr;
    EntityModelData* modelData = nullptr;
    ModelMeshSpheres* meshes = nullptr;
    Vector4* spheres = nullptr;
    THandle handle;
};
} // namespace

TEST(EntityTest, ConstructionRecordsTheTypeAndTheStartingValues)
{
    PlainEntity car(6, 6176);
    // Two fields are changed first, so the second Construct has to restore them rather than find
    // them untouched.
    car.material.values[1] = 3.0f;
    car.stateFlags = 0xF0;
    car.Construct(6, 6176);
    EXPECT_EQ(car.GetId(), 6176u);
    EXPECT_EQ(car.GetType(), 6u);
    EXPECT_EQ(GetEntityType(6176), 6u);

    // The first three rows start with a unit diagonal, but the position row is all zero, its w
    // included.
    const Vector4& p = car.GetPosition();
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(p.w, 0.0f);
    EXPECT_EQ(car.worldMatrix.rows[0].x, 1.0f);
    EXPECT_EQ(car.worldMatrix.rows[1].y, 1.0f);
    EXPECT_EQ(car.worldMatrix.rows[2].z, 1.0f);
    EXPECT_EQ(car.worldMatrix.rows[0].w, 0.0f);
    EXPECT_EQ(car.boundingRadius.x, 4.0f);
    EXPECT_EQ(car.boundingRadius.w, 4.0f);
    EXPECT_EQ(car.paint[3].z, 1.0f);
    EXPECT_EQ(car.paint[0].w, 1.0f);
    EXPECT_EQ(car.material.values[1], 0.0f);
    // Bit 0 is set from the start, and the 0xF0 stored above is gone.
    EXPECT_EQ(car.stateFlags, 1u);
    EXPECT_TRUE(car.GetModel()->IsNull());
    EXPECT_EQ(car.GetFirstKey(), 0xFFFFFFFFu);
    EXPECT_EQ(car.GetSecondKey(), 0xFFFFFFFFu);
    EXPECT_EQ(car.GetModelId(), 0u);
    EXPECT_EQ(car.GetColourId(), 0u);
    EXPECT_FALSE(car.HasModel());
    EXPECT_FALSE(car.IsActive());
    EXPECT_FALSE(car.IsSceneSynced());
    EXPECT_EQ(car.hasWheels, 1u);
    EXPECT_EQ(car.GetWorldMatrix(), &car.worldMatrix);
}

TEST(EntityTest, TheCommonOperationsGiveTheirDefaultAnswers)
{
    PlainEntity car(7, 100);
    EntityHead& head = car;
    EXPECT_TRUE(head.IsValid());
    EXPECT_TRUE(head.Reset());
    head.Release();
    EXPECT_EQ(head.QueryPointer(), nullptr);
    EXPECT_EQ(head.QueryIndex(), -1);
    EXPECT_EQ(head.QueryIndexOf(3), -1);
    EXPECT_EQ(head.QueryLastIndex(), -1);
    EXPECT_EQ(car.GetPose(), nullptr);
    EXPECT_EQ(car.GetRenderPose(), nullptr);
}

TEST(EntityTest, IdsPastTheTableAreKeptButHaveNoKind)
{
    // The table covers ids 0 to 9999, so this is the first id outside it: the entity keeps the id,
    // but its type is not recorded and reads back as 0.
    PlainEntity far(5, Entity::kTypeTableSize);
    EXPECT_EQ(far.GetId(), 10000u);
    EXPECT_EQ(GetEntityType(10000), 0u);
    EXPECT_EQ(GetEntityType(0xFFFFFFFFu), 0u);
    EXPECT_EQ(GetEntityById(10000), nullptr);
    EXPECT_EQ(GetEntityById(0xFFFFFFFFu), nullptr);
}

TEST(EntityTest, SceneSyncAndFlagBits)
{
    PlainEntity car(6, 6177);
    // Bit 0 starts set, so it is cleared here to show that enabling the sync raises it. Disabling
    // clears the sync byte and leaves the bit up.
    car.SetStateFlag(0, false);
    EXPECT_TRUE(car.EnableSceneSync());
    EXPECT_TRUE(car.IsSceneSynced());
    EXPECT_TRUE(car.TestStateFlag(0));
    car.DisableSceneSync();
    EXPECT_FALSE(car.IsSceneSynced());
    EXPECT_TRUE(car.TestStateFlag(0));

    car.SetStateFlag(63, true);
    // Bit 63 is the last one and 64 is ignored, so with bit 0 still set the word is
    // 0x8000000000000001.
    car.SetStateFlag(64, true);
    EXPECT_TRUE(car.TestStateFlag(63));
    EXPECT_FALSE(car.TestStateFlag(64));
    EXPECT_EQ(car.stateFlags, 0x8000000000000001ull);
    car.SetStateFlag(63, false);
    EXPECT_EQ(car.stateFlags, 1u);

    car.SetPartBit(2);
    car.SetPartBit(16);
    EXPECT_TRUE(car.TestPartBit(2));
    EXPECT_FALSE(car.TestPartBit(3));
    EXPECT_FALSE(car.TestPartBit(16));
    EXPECT_EQ(car.GetPartBits(), 4u);
    // This replaces the whole mask: bits 0 and 15 are set, and bit 2 from above is lost.
    car.SetPartBits(0x8001);
    EXPECT_TRUE(car.TestPartBit(15));

    car.SetActive();
    EXPECT_TRUE(car.IsActive());
    car.SetInactive();
    EXPECT_FALSE(car.IsActive());
}

TEST(EntityTest, AttachingWithoutDataKeepsTheRadiusAndClampsTheParts)
{
    PlainEntity car(6, 6178);
    uint32_t ids[20];
    for (uint32_t i = 0; i < 20; ++i)
        ids[i] = 1000 + i;
    // A null handle still marks the entity as having a model, but gives no spheres to measure, so
    // the radius stays at its starting 4. Of the 20 ids the first 16 are taken, and the last slot
    // holds 1000 + 15.
    EXPECT_EQ(car.AttachModel(THandle(), ids, 20), 16u);
    EXPECT_TRUE(car.HasModel());
    EXPECT_EQ(car.partCount, 16u);
    EXPECT_EQ(car.parts[15], 1015u);
    EXPECT_EQ(car.boundingRadius.x, 4.0f);
    // The fields after the part list are untouched.
    EXPECT_EQ(car.partBits, 0u);
    EXPECT_EQ(car.hasWheels, 1u);

    car.DetachModel();
    EXPECT_FALSE(car.HasModel());
    EXPECT_TRUE(car.GetModel()->IsNull());
}

TEST_F(EntityModelTest, BoundingRadiusIsTheFarthestSphereEdge)
{
    // A sphere reaches as far as the distance of its centre from the origin plus its radius: 6,
    // 9.5 and 3.5 here. The largest lies in the second mesh, so a search that stopped after the
    // first would give 6.
    spheres[0] = {3.0f, 4.0f, 0.0f, 1.0f};  // 5 + 1
    spheres[1] = {0.0f, 0.0f, -2.0f, 7.5f}; // 2 + 7.5
    spheres[2] = {1.0f, 2.0f, 2.0f, 0.5f};  // 3 + 0.5
    meshes[0].spheres = &spheres[0];
    meshes[0].sphereCount = 1;
    meshes[1].spheres = &spheres[1];
    meshes[1].sphereCount = 2;
    modelData->meshes = meshes;
    modelData->meshCount = 2;

    PlainEntity car(6, 6179);
    const uint32_t wheels[4] = {6144, 6145, 6146, 6147};
    EXPECT_EQ(car.AttachModel(handle, wheels, 4), 4u);
    EXPECT_EQ(car.boundingRadius.x, 9.5f);
    EXPECT_EQ(car.boundingRadius.y, 9.5f);
    EXPECT_EQ(car.boundingRadius.w, 9.5f);
    EXPECT_EQ(car.parts[3], 6147u);
    EXPECT_EQ(car.GetModel()->entry.Get(), entry);
}

TEST_F(EntityModelTest, MeshesWithoutSpheresOrNoMeshesGiveRadiusZero)
{
    // A count without a list and a list without a count both add no sphere. The head itself is
    // readable, so the radius becomes 0 instead of keeping the starting 4.
    meshes[0].spheres = nullptr;
    meshes[0].sphereCount = 3;
    meshes[1].spheres = &spheres[0];
    meshes[1].sphereCount = 0;
    modelData->meshes = meshes;
    modelData->meshCount = 2;
    PlainEntity car(6, 6180);
    car.AttachModel(handle, nullptr, 0);
    EXPECT_EQ(car.boundingRadius.x, 0.0f);

    modelData->meshCount = 0;
    PlainEntity other(6, 6181);
    other.AttachModel(handle, nullptr, 0);
    EXPECT_EQ(other.boundingRadius.z, 0.0f);
}

TEST_F(EntityModelTest, ARecordEndingInsideItsHeadLeavesTheRadiusAsItWas)
{
    spheres[0] = {3.0f, 4.0f, 0.0f, 1.0f};
    meshes[0].spheres = &spheres[0];
    meshes[0].sphereCount = 1;
    modelData->meshes = meshes;
    modelData->meshCount = 1;
    // The model head takes 16 bytes, so a size of 12 ends inside it and the spheres are not
    // measured. At exactly 16 the same data counts, giving 5 + 1 = 6.
    entry->size[MAIN] = 12;
    PlainEntity car(6, 6182);
    const float before = car.boundingRadius.x;
    EXPECT_EQ(car.AttachModel(handle, nullptr, 0), 0u);
    EXPECT_EQ(car.boundingRadius.x, before);
    entry->size[MAIN] = 16;
    car.AttachModel(handle, nullptr, 0);
    EXPECT_EQ(car.boundingRadius.x, 6.0f);
}

TEST(WheelEntityTest, ConstructionAndMeshes)
{
    WheelEntity wheel;
    wheel.spinRate = 5.0f;
    wheel.visible = 1;
    wheel.mirrored = 1;
    wheel.Construct(6145);
    EXPECT_EQ(wheel.GetId(), 6145u);
    EXPECT_EQ(wheel.GetType(), 8u);
    EXPECT_EQ(GetEntityType(6145), 8u);
    EXPECT_EQ(wheel.spinRate, 0.0f);
    EXPECT_FALSE(wheel.IsVisible());
    EXPECT_EQ(wheel.mirrored, 0u);
    EXPECT_EQ(wheel.GetWorldMatrix(), &wheel.localMatrix);

    EntityHead& head = wheel;
    EXPECT_TRUE(head.IsValid());
    EXPECT_TRUE(head.Reset());
    EXPECT_EQ(head.QueryPointer(), nullptr);
    EXPECT_EQ(head.QueryIndexOf(0), -1);

    const WheelMeshWord list[2] = {};
    // Mirror bits 0x2 select mesh 1. The wheel keeps the address of the list and not a copy, so
    // the list must outlive its use by the wheel.
    wheel.SetMeshes(list, 2, 0x2);
    EXPECT_TRUE(wheel.IsVisible());
    wheel.Hide();
    EXPECT_FALSE(wheel.IsVisible());
    EXPECT_EQ(wheel.meshes, list);
    EXPECT_EQ(wheel.meshCount, 2u);
    EXPECT_EQ(wheel.meshMirrorBits, 2u);
    wheel.SetMeshes(list, 1, 0);
    EXPECT_TRUE(wheel.IsVisible());
    EXPECT_EQ(wheel.meshCount, 1u);
}
