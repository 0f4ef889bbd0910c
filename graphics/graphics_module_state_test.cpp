/*
 * Registers the graphics state with a real binding manager on a small heap, then looks up the
 * type, its properties and the root object by the CRC of their names and compares them with what
 * was registered. Last, it calls both getters through the manager on the same handle. The module
 * is only constructed, with no Initialise or Prepare.
 */
#include "graphics/graphics_module_state.h"

#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "graphics/graphics_module.h"
#include "resource/binding/binding_manager.h"

#include <gtest/gtest.h>

namespace graphics_module_state_test
{
using DovBinding::EBindingValueType;

struct Registry
{
    // The manager is given the heap's address before the heap is usable: Init runs in the
    // constructor body, after all members are built.
    Registry() : manager("Game Logic Module", &heap) { EXPECT_TRUE(heap.Init(block.data(), kHeapBytes)); }

    static constexpr uint32_t kHeapBytes = 64 * 1024;
    // Declaration order matters: members are destroyed in reverse, so the manager goes before the
    // heap it was given, and the heap before its block.
    CallerBlock block{kHeapBytes};
    MemoryHeap heap;
    DovBinding::BindingManager manager;
};

TEST(GraphicsModuleStateTest, RegistersTheTypeItsTwoPropertiesAndTheRootObject)
{
    Registry registry;
    GraphicsModule graphics;
    graphics.environment.timeOfDay = 3600.0f;
    GraphicsModuleState handle(&graphics);
    ASSERT_TRUE(RegisterGraphicsModuleState(registry.manager, &handle));

    const auto* type = registry.manager.FindType(StringCrc32("GraphicsModuleState"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "Graphics interface");
    EXPECT_EQ(type->size, sizeof(ModuleHandle));
    EXPECT_EQ(type->propertyCount, 2u);

    const struct
    {
        const char* name;
        EBindingValueType code;
        const char* description;
    } properties[] = {
        {"RearViewMirror", EBindingValueType::Texture, "Get the rear view mirror texture"},
        {"GameTimeOfDay", EBindingValueType::Float, "The games time of day in seconds"},
    };
    for (const auto& p : properties)
    {
        const auto* property = registry.manager.FindProperty(type, StringCrc32(p.name));
        ASSERT_NE(property, nullptr) << p.name;
        EXPECT_EQ(property->valueCode, p.code) << p.name;
        // Pins the numeric codes too: renumbering the enum would still pass the comparison above
        // but fails here.
        EXPECT_EQ(uint32_t(p.code), p.code == EBindingValueType::Texture ? 20u : 5u);
        EXPECT_EQ(property->arity, 1u) << p.name;
        EXPECT_EQ(property->count, 1u) << p.name;
        EXPECT_EQ(property->referencedType, nullptr) << p.name;
        EXPECT_STREQ(property->description, p.description);
    }

    const auto* object = registry.manager.FindObject(StringCrc32("Graphics"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->object, &handle);
    EXPECT_EQ(object->type, type);
    EXPECT_STREQ(object->description, "The graphics module");

    // The getters read the module behind the handle: the time of day, and no mirror texture
    // while the mirror target is not made.
    const auto* time = registry.manager.FindProperty(type, StringCrc32("GameTimeOfDay"));
    float seconds = 0.0f;
    ASSERT_TRUE(registry.manager.CallGetter(&handle, &seconds, 1, time->location, 0));
    EXPECT_EQ(seconds, 3600.0f);
    const auto* mirror = registry.manager.FindProperty(type, StringCrc32("RearViewMirror"));
    // Starts as a non-null marker that is never dereferenced, so the null expected below proves
    // the getter wrote to it.
    const KoRaster* texture = reinterpret_cast<const KoRaster*>(uintptr_t(1));
    ASSERT_TRUE(registry.manager.CallGetter(&handle, &texture, 1, mirror->location, 0));
    EXPECT_EQ(texture, nullptr);
}
} // namespace graphics_module_state_test
