#include "world/world_entity.h"

#include <gtest/gtest.h>

#include "platform/virtual_memory.h"
#include "render/packets/shader_constant_registry.h"
#include "world/recording_world_controller_test_support.h"
#include "world/world_entities.h"
#include "render/resources/render_records.h"
#include "render/resources/render_resources.h"
#include "resource/loader/loader_test_support.h"
#include "resource/resource_type.h"
#include "world/world_commands.h"

#include <cstring>

namespace
{
struct EntityWithComponents
{
    explicit EntityWithComponents(uint32_t n, const uint32_t* types = nullptr)
    {
        entity.Initialise(4100);
        for (uint32_t i = 0; i < n; ++i)
        {
            parts[i].typeId = types != nullptr ? types[i] : 100 + i;
            entity.AddComponent(&parts[i]);
        }
    }
    WorldEntity entity;
    RecordingWorldController parts[20];
};
} // namespace

TEST(WorldEntityRecord, ActivationCallsOnlyWhenTheBitChanges)
{
    EntityWithComponents e(3);
    e.entity.ActivateComponent(1);
    e.entity.ActivateComponent(1);
    EXPECT_EQ(e.parts[1].activations, 1u);
    EXPECT_EQ(e.entity.activeComponents, 2u);
    e.entity.DeactivateComponent(0);
    EXPECT_EQ(e.parts[0].deactivations, 0u) << "already inactive";
    e.entity.DeactivateComponent(1);
    e.entity.DeactivateComponent(1);
    EXPECT_EQ(e.parts[1].deactivations, 1u);
    e.entity.ActivateAll();
    EXPECT_EQ(e.entity.activeComponents, 7u);
    e.entity.DeactivateAll();
    EXPECT_EQ(e.entity.activeComponents, 0u);
    EXPECT_EQ(e.parts[2].deactivations, 1u);
    e.entity.ActivateComponent(3);
    EXPECT_EQ(e.entity.activeComponents, 0u) << "past the count";
}

// A pool entity reused for a create command keeps only its id: nothing of its last use stays.
TEST(WorldEntityRecord, ACreateCommandStartsFromAFreshRecord)
{
    WorldEntity entity;
    entity.Initialise(77);
    entity.recordOffset = 480;
    entity.inScene = 1;
    entity.kind = 9;
    entity.SetKeyedVector(3, KoMathVPU::Vector4{1, 2, 3, 4});
    WorldCreateEntityCommand command;
    command.key = 0x1234;
    command.transform.rows[0] = {0.0f, 1.0f, 0.0f, 0.0f};
    command.transform.rows[1] = {-1.0f, 0.0f, 0.0f, 0.0f};
    command.transform.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    command.transform.rows[3] = {5.0f, 6.0f, 7.0f, 1.0f};
    command.velocity = {0.5f, 0.0f, -2.0f, 0.0f};
    entity.InitFromCommand(command);
    EXPECT_EQ(entity.id, 77u);
    EXPECT_EQ(entity.kind, WorldEntity::kKind);
    EXPECT_EQ(entity.recordOffset, 0u);
    EXPECT_EQ(entity.inScene, 0);
    EXPECT_EQ(entity.keyedVectorCount, 0);
    EXPECT_EQ(entity.fromCommand, 1);
    EXPECT_EQ(entity.key, 0x1234u);
    EXPECT_EQ(entity.transform.rows[1].x, -1.0f);
    EXPECT_EQ(entity.transform.rows[3].z, 7.0f);
    EXPECT_EQ(entity.velocity.z, -2.0f);
}

TEST(WorldEntityRecord, ByTypeByNameRefreshAndContact)
{
    const uint32_t types[4] = {7, 2, 7, 9};
    EntityWithComponents e(4, types);
    e.entity.ActivateByType(7);
    EXPECT_EQ(e.entity.activeComponents, 0b0101u);
    e.entity.DeactivateByType(7);
    EXPECT_EQ(e.entity.activeComponents, 0u);
    // By name: the index of the first component of that type stands in as the type word.
    e.entity.ActivateByName(9); // index 3: no component has type word 3
    EXPECT_EQ(e.entity.activeComponents, 0u);
    e.entity.ActivateByName(2); // index 1: no component has type word 1
    EXPECT_EQ(e.entity.activeComponents, 0u);
    EXPECT_EQ(e.entity.FindComponentByType(9), &e.parts[3]);
    EXPECT_EQ(e.entity.FindComponent(&e.parts[2]), 2);
    EXPECT_EQ(e.entity.FindComponentByType(1), nullptr);

    e.parts[1].startFlag = 1;
    e.entity.RefreshComponents();
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(e.parts[i].updates, 1u) << i;
    EXPECT_EQ(e.entity.activeComponents, 0b0010u);

    e.parts[3].startOnContact = 1;
    e.entity.OnContact({1, 1, 1, 1}, {2, 2, 2, 2}, {0, 1, 0, 0}, {4, 0, 0, 0}, 5);
    EXPECT_EQ(e.parts[0].contacts, 1u);
    // The entity's own point, and the closing speed (w of the relative velocity) then the normal.
    EXPECT_EQ(e.parts[3].lastContact[0].x, 1.0f);
    EXPECT_EQ(e.parts[3].lastContact[1].x, 0.0f);
    EXPECT_EQ(e.parts[3].lastContact[1].z, 1.0f);
    EXPECT_EQ(e.parts[3].lastOtherSide, 5u);
    EXPECT_EQ(e.entity.activeComponents, 0b1010u);
}

TEST(WorldEntityRecord, ListsKeepTheirCapacities)
{
    EntityWithComponents e(20);
    EXPECT_EQ(e.entity.componentCount, 16u);
    EXPECT_FALSE(e.entity.AddComponent(&e.parts[19]));
    e.entity.ActivateComponent(5);
    e.entity.ActivateComponent(7);
    e.entity.RemoveComponentAt(6);
    EXPECT_EQ(e.entity.componentCount, 15u);
    EXPECT_EQ(e.entity.components[6], &e.parts[7]);
    EXPECT_EQ(e.entity.activeComponents, (1u << 5) | (1u << 6)) << "bits follow their components";

    for (uint32_t id = 0; id < 10; ++id)
        e.entity.AddRenderId(50 + id);
    EXPECT_EQ(e.entity.renderIdCount, 8u);
    EXPECT_EQ(e.entity.FindRenderId(57), 7);
    EXPECT_EQ(e.entity.FindRenderId(58), -1);
    e.entity.RemoveRenderId(51);
    EXPECT_EQ(e.entity.renderIds[1], 52u);
    EXPECT_EQ(e.entity.renderIdCount, 7u);

    const KoMathVPU::Vector4 zero = e.entity.GetKeyedVector(3);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.w, 0.0f);
    for (uint8_t k = 0; k < 10; ++k)
        e.entity.SetKeyedVector(k, {float(k), 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(e.entity.keyedVectorCount, 8u);
    e.entity.SetKeyedVector(2, {9.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(e.entity.GetKeyedVector(2).x, 9.0f) << "replaced in place";
    EXPECT_EQ(e.entity.GetKeyedVector(9).x, 0.0f) << "never stored";
    e.entity.ClearKeyedVectors();
    EXPECT_EQ(e.entity.GetKeyedVector(2).x, 0.0f);
}

TEST(WorldEntityRecord, ChildIdsAndBoundingSphere)
{
    EXPECT_EQ(WorldEntity::MakeChildId(0, 0, 4100), (1u << 27) | 4100u);
    EXPECT_EQ(WorldEntity::MakeChildId(3, 15, 7), (16u << 27) | (3u << 24) | 7u);

    WorldEntity entity;
    entity.Initialise(4096);
    EXPECT_EQ(entity.kind, 4u);
    entity.transform.rows[0] = {0.0f, 3.0f, 0.0f, 0.0f};
    entity.transform.rows[1] = {0.0f, 0.0f, 1.0f, 0.0f};
    entity.transform.rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
    entity.transform.rows[3] = {5.0f, 6.0f, 7.0f, 1.0f};
    entity.radius = 2.0f;
    const KoMathVPU::Vector4 sphere = entity.GetBoundingSphere();
    EXPECT_EQ(sphere.x, 5.0f);
    EXPECT_EQ(sphere.z, 7.0f);
    EXPECT_FLOAT_EQ(sphere.w, 6.0f) << "largest axis times the radius";
}

TEST(WorldEntityRecord, OneSoundEmitterPerEntityWithItsFlag)
{
    GetEmitterFlags().Reset(4096);
    WorldEntity entity;
    entity.Initialise(4100);
    WorldEntitySoundEmitter a, b;
    AddSoundSource(entity, &a);
    AddSoundSource(entity, &b);
    EXPECT_EQ(entity.soundEmitter, &a) << "a second registration is ignored";
    EXPECT_EQ(entity.emitterCount, 1u);
    EXPECT_EQ(*GetEmitterFlags().At(4100), 1u);
    RemoveSoundSource(entity, &b);
    EXPECT_EQ(entity.soundEmitter, &a) << "removing a source that never registered changes nothing";
    EXPECT_EQ(*GetEmitterFlags().At(4100), 1u);
    RemoveSoundSource(entity, &a);
    EXPECT_EQ(entity.emitterCount, 0u);
    EXPECT_EQ(entity.soundEmitter, nullptr);
    EXPECT_EQ(*GetEmitterFlags().At(4100), 0u);
    EXPECT_EQ(GetEmitterFlags().At(4096 + 1024), nullptr);
}

TEST(WorldEntityRecord, KeyedVectorsAndTheComponentBlockBecomeShaderConstants)
{
    ShaderConstantRegistry& registry = GetShaderConstantRegistry();
    registry.Reset();
    ASSERT_TRUE(registry.Register(20, "tint", 16));
    ASSERT_TRUE(registry.Register(53, "component", 32));
    auto* region = static_cast<uint8_t*>(platform::AllocateLow(1 << 20));
    ASSERT_NE(region, nullptr);
    RenderCommandBuffer commands{};
    commands.memory =
        FrameMemory{uint32_t(uintptr_t(region + 4096)), reinterpret_cast<uint32_t*>(region), 60000, 0};
    ShaderConstantSet set{};
    set.Clear();
    set.commands = &commands;

    WorldEntity entity;
    entity.Initialise(4100);
    entity.SetKeyedVector(20, {1.0f, 2.0f, 3.0f, 4.0f});
    entity.WriteKeyedVectors(set);
    ASSERT_EQ(set.changedCount, 1u);
    EXPECT_EQ(set.changed[0], 20u);
    float stored[4];
    std::memcpy(stored, reinterpret_cast<const void*>(uintptr_t(set.values[20])), sizeof stored);
    EXPECT_EQ(stored[2], 3.0f);

    // The first block of output kind 2, cut to the 32 bytes the registry gives constant 53.
    RecordingWorldController plain, first, second;
    first.outputKind = 2;
    second.outputKind = 2;
    const uint64_t block[6] = {1, 2, 3, 4, 5, 6};
    const uint64_t other[6] = {9, 9, 9, 9, 9, 9};
    first.output = const_cast<uint64_t*>(block);
    first.outputBytes = sizeof block;
    second.output = const_cast<uint64_t*>(other);
    second.outputBytes = sizeof other;
    entity.AddComponent(&plain);
    entity.AddComponent(&first);
    entity.AddComponent(&second);
    entity.WriteComponentConstant(set);
    const auto* written = reinterpret_cast<const uint64_t*>(uintptr_t(set.values[53]));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written[0], 1u);
    EXPECT_EQ(written[3], 4u);
    EXPECT_EQ(set.changedCount, 2u);

    registry.Reset();
    platform::Release(region, 1 << 20);
}

namespace
{
// A handler that only answers its type.
struct TypedHandler : ResourceType
{
    explicit TypedHandler(uint32_t type) { SetInfo(type, 0, "typed", 0); }
};

// A definition (no parts) whose byte 8 holds the handle of a model with one renderable, in low
// memory as the loader places them.
struct DefinitionWithModel
{
    DefinitionWithModel()
    {
        std::memset(memory.Base(), 0, 0x1000);
        uint8_t* base = memory.Base();
        auto address = [&](uint32_t at) { return uint32_t(uintptr_t(base + at)); };
        // The renderable: its bound at 12 of its cube.
        auto* mesh = reinterpret_cast<Renderable*>(base + 0x200);
        mesh->boundingCube[0] = 1.0f;
        mesh->boundingCube[3] = 7.25f;
        const uint32_t renderables[1] = {address(0x200)};
        std::memcpy(base + 0x180, renderables, sizeof renderables);
        // Stored as distances; the check squares them.
        const float distances[2] = {50.0f, 800.0f};
        std::memcpy(base + 0x1a0, distances, sizeof distances);
        // The model as stored (offsets in its 0x100-byte main block), checked and resolved as the
        // loader does, so that the render resources read its levels.
        auto* model = reinterpret_cast<Model*>(base + 0x100);
        model->renderables = 0x80;
        model->lodTable = 0xc0;
        model->lodDistances = 0xa0;
        model->renderableCount = 1;
        model->lodTableLength = 2;
        model->lodCount = 2;
        base[0x1c0] = 0;
        base[0x1c1] = 0;
        const int32_t bases[4] = {int32_t(address(0x100)), 0, 0, 0};
        const uint32_t sizes[4] = {0x100, 0, 0, 0};
        resolved = CheckAndResolveRenderRecord(kTypeModel, model, bases, sizes);
        // The entries, in low memory as the tables hold them, for handles keep 32-bit addresses.
        modelEntry = reinterpret_cast<ResourceEntry*>(base + 0x300);
        definitionEntry = reinterpret_cast<ResourceEntry*>(base + 0x380);
        modelEntry->data[MAIN] = address(0x100);
        modelEntry->size[MAIN] = 0x100;
        modelEntry->handler = &modelType;
        definitionEntry->data[MAIN] = address(0);
        definitionEntry->size[MAIN] = 32;
        const DovResource::THandle handle{modelEntry, 0};
        std::memcpy(base + 8, &handle, sizeof handle);
    }
    WorldCreateEntityCommand Command() const
    {
        WorldCreateEntityCommand c;
        c.key = 0x55;
        c.definition = {definitionEntry, 0};
        return c;
    }
    ~DefinitionWithModel() { ForgetRenderRecord(memory.Base() + 0x100); }
    loader_test::LowBlock memory{0x1000};
    bool resolved = false;
    TypedHandler modelType{kTypeModel};
    ResourceEntry* modelEntry = nullptr;
    ResourceEntry* definitionEntry = nullptr;
};
} // namespace

// A commanded entity is drawn with the model its definition names at byte 8: to the model's last
// level's distance, its radius the bound of the model's first renderable.
TEST(WorldEntityRecord, ACommandedEntityTakesTheModelItsDefinitionNames)
{
    DefinitionWithModel d;
    ASSERT_TRUE(d.resolved);
    WorldEntity entity;
    entity.Initialise(9);
    entity.InitFromCommand(d.Command());
    EXPECT_EQ(entity.model, reinterpret_cast<const Model*>(d.memory.Base() + 0x100));
    EXPECT_EQ(entity.maxDrawDistance, 640000.0f);
    EXPECT_EQ(entity.radius, 7.25f);
    // Placed twice its size: the sphere it takes in the scene grows with it.
    entity.transform.rows[0] = {0.0f, 0.0f, 2.0f, 0.0f};
    entity.transform.rows[1] = {0.0f, 2.0f, 0.0f, 0.0f};
    entity.transform.rows[2] = {-2.0f, 0.0f, 0.0f, 0.0f};
    entity.transform.rows[3] = {3.0f, 4.0f, 5.0f, 1.0f};
    EXPECT_EQ(entity.GetBoundingSphere().w, 14.5f);

    // A model the render resources never accepted has no levels to be drawn to.
    ForgetRenderRecord(d.memory.Base() + 0x100);
    entity.InitFromCommand(d.Command());
    EXPECT_EQ(entity.maxDrawDistance, 0.0f);
    // Its levels moved out of its blocks after the check: no distance read from them.
    const int32_t bases[4] = {int32_t(uintptr_t(d.memory.Base() + 0x100)), 0, 0, 0};
    const uint32_t sizes[4] = {0x100, 0, 0, 0};
    auto* stored = reinterpret_cast<Model*>(d.memory.Base() + 0x100);
    stored->renderables = 0x80;
    stored->lodTable = 0xc0;
    stored->lodDistances = 0xa0;
    const float distances[2] = {50.0f, 800.0f};
    std::memcpy(d.memory.Base() + 0x1a0, distances, sizeof distances);
    ASSERT_TRUE(CheckAndResolveRenderRecord(kTypeModel, stored, bases, sizes));
    entity.InitFromCommand(d.Command());
    EXPECT_EQ(entity.maxDrawDistance, 640000.0f);
    stored->lodDistances += 0x1000;
    entity.InitFromCommand(d.Command());
    EXPECT_EQ(entity.maxDrawDistance, 0.0f);
    stored->lodDistances -= 0x1000;

    // A handle to a resource of another type, or none, draws nothing; a reused record forgets
    // its last model.
    TypedHandler other(kTypeRenderable);
    d.modelEntry->handler = &other;
    entity.InitFromCommand(d.Command());
    EXPECT_EQ(entity.model, nullptr);
    EXPECT_EQ(entity.maxDrawDistance, 0.0f);
    EXPECT_EQ(entity.radius, 0.0f);
    d.modelEntry->handler = &d.modelType;
    std::memset(d.memory.Base() + 8, 0, 8);
    entity.InitFromCommand(d.Command());
    EXPECT_EQ(entity.model, nullptr);
    // A definition too short to hold the handle.
    const DovResource::THandle handle{d.modelEntry, 0};
    std::memcpy(d.memory.Base() + 8, &handle, sizeof handle);
    d.definitionEntry->size[MAIN] = 12;
    entity.InitFromCommand(d.Command());
    EXPECT_EQ(entity.model, nullptr);
}
