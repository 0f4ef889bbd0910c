/*
 * Sets up a scene module for tests and publishes it, with its buffers and handles, in the shared
 * module directory. A test calls Prepare itself, then drives the scene by posting commands, which
 * are only copied into the command buffer here. TearDown empties the directory slots before the
 * objects behind them go. The allocator underneath records live blocks and frees the leftovers
 * when the fixture is destroyed.
 */
#pragma once
#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "collision/queries/scene_module.h"
#include "collision/volumes/sphere_volume.h"
#include "core/memory/system_allocator.h"
#include "resource/resource_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

// The system allocator that gives back, at its end, whatever its users kept: the spatial
// partition keeps its memory for the scene's life, as the game's arenas do.
class SceneTestAllocator : public ko::core::SystemAllocator
{
public:
    ~SceneTestAllocator() override
    {
        // The base class's FreeBlocks is called by name because the override erases from m_live,
        // which would invalidate the iterator of this loop.
        for (void* p : m_live)
            SystemAllocator::FreeBlocks(ko::core::MemoryBlocks{{p, nullptr, nullptr, nullptr}});
    }
    ko::core::MemoryBlocks* AllocateBlocks(ko::core::MemoryBlocks* out,
                                           const ko::core::MemoryRequirements* requirements,
                                           const char* tag) override
    {
        SystemAllocator::AllocateBlocks(out, requirements, tag);
        // A request can fill several of the blocks; each non-null pointer is recorded by itself,
        // so it can later be freed separately from the others.
        for (void* p : out->blocks)
            if (p != nullptr)
                m_live.insert(p);
        return out;
    }
    void FreeBlocks(ko::core::MemoryBlocks blocks) override
    {
        // Forgetting the pointers here keeps the destructor from freeing them a second time.
        for (void* p : blocks.blocks)
            if (p != nullptr)
                m_live.erase(p);
        SystemAllocator::FreeBlocks(blocks);
    }

private:
    std::set<void*> m_live;
};

// A scene module with its inbox, query buffer, handle and frame stacks published in the module
// directory, and a memory set over the system allocator and a small arena.
class SceneModuleTest : public testing::Test
{
protected:
    // As the budget's "Triangle collision" arena, so a poly-soup build fits.
    static constexpr uint32_t kArenaBytes = 524288;

    void SetUp() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        // A failure here ends SetUp and skips the test body, but TearDown still runs; the pointers
        // it then resets or frees are null.
        ASSERT_TRUE(d.Initialise(&allocator));
        commands = std::make_unique<VX::Scene::SceneCommandBuffer>();
        queries = std::make_unique<VX::Scene::SceneQueryBuffer>();
        scene = std::make_unique<VX::Scene::SceneModule>();
        resource = std::make_unique<ResourceModule>();
        // aligned_alloc wants a size that is a multiple of the alignment: 524288 is 32768 times
        // 16.
        arenaMemory = std::aligned_alloc(16, kArenaBytes);
        arena.Init(arenaMemory, kArenaBytes);
        resource->memoryArenas.Set(&allocator, &allocator, &arena);
        resourceHandle = ModuleHandle(resource.get());
        VX::Scene::SceneHandle::Construct(sceneHandle, scene.get());
        d.SetHandleSlot(HandleSlot::Resource, &resourceHandle);
        d.SetHandleSlot(HandleSlot::Scene, &sceneHandle);
        d.SetInboxSlot(InboxSlot::SceneCommands, commands.get());
        d.SetInboxSlot(InboxSlot::SceneLists, queries.get());
    }

    void TearDown() override
    {
        // The directory outlives the fixture, so its slots are cleared first and no later test can
        // find pointers to this one's members.
        ModuleDirectory& d = GetModuleDirectory();
        d.SetHandleSlot(HandleSlot::Resource, nullptr);
        d.SetHandleSlot(HandleSlot::Scene, nullptr);
        d.SetInboxSlot(InboxSlot::SceneCommands, nullptr);
        d.SetInboxSlot(InboxSlot::SceneLists, nullptr);
        scene.reset();
        d.ReleaseArenas();
        // The arena was only handed this memory, so the fixture frees it, after the scene and the
        // directory's arenas are done.
        std::free(arenaMemory);
    }

    // A failed assertion leaves only this helper, not the test that called it; the same holds for
    // Post.
    void Prepare() { ASSERT_TRUE(scene->Prepare()); }

    // The command is copied byte by byte, so its type must be trivially copyable.
    template <class Command> void Post(const Command& command)
    {
        void* p = commands->AllocateSceneCommand(sizeof(Command));
        ASSERT_NE(p, nullptr);
        std::memcpy(p, &command, sizeof(Command));
    }

    static VolumeImage SphereImage(float radius, float x = 0.0f, float y = 0.0f, float z = 0.0f)
    {
        VolumeImage image = {};
        SphereVolume::Construct(image.volume, radius);
        // Row 3 is the sphere's centre. Its w is 0 here, while Translation puts 1 there.
        image.volume.transform.rows[3] = Vector4{x, y, z, 0.0f};
        return image;
    }

    static Matrix44 Translation(float x, float y, float z)
    {
        return BuildMatrixFromRows(Vector4{1, 0, 0, 0}, Vector4{0, 1, 0, 0}, Vector4{0, 0, 1, 0},
                                   Vector4{x, y, z, 1});
    }

    // Entity e with object o over a fresh sphere volume of handle h, in the broad phase.
    void MakeObject(uint16_t e, uint16_t o, uint16_t h, float radius, const Matrix44& at,
                    bool inBroadPhase = true)
    {
        // The object names its volume by handle and its entity by number, so the commands that
        // create those two are posted before it.
        VX::Scene::CreateVolumeCommand volume;
        // The sphere stays at its own origin; the object's transform alone places it.
        volume.image = SphereImage(radius);
        volume.handle = h;
        Post(volume);
        VX::Scene::AddEntityCommand entity;
        entity.entity = e;
        Post(entity);
        VX::Scene::CreateObjectCommand object;
        object.transform = at;
        object.object = o;
        object.handle = h;
        object.entity = e;
        Post(object);
        if (inBroadPhase)
        {
            VX::Scene::AddToBroadPhaseCommand add;
            add.object = o;
            add.flags = 4; // the moving list
            Post(add);
        }
    }

    // Declared first and so destroyed last: the scene, buffers and resource module are gone before
    // it frees what is left.
    SceneTestAllocator allocator;
    std::unique_ptr<VX::Scene::SceneCommandBuffer> commands;
    std::unique_ptr<VX::Scene::SceneQueryBuffer> queries;
    std::unique_ptr<VX::Scene::SceneModule> scene;
    std::unique_ptr<ResourceModule> resource;
    void* arenaMemory = nullptr;
    LinearArena arena;
    ModuleHandle resourceHandle;
    ModuleHandle sceneHandle;
};
