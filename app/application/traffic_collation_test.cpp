#include "app/application/traffic_collation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "app/modules/entity_table.h"
#include "graphics/graphics_module.h"
#include "graphics/visible_entities.h"
#include "platform/virtual_memory.h"
#include "render/packets/render_camera.h"
#include "traffic/traffic_module.h"

namespace traffic_collation_tests
{
using KoMathVPU::Vector4;

class TrafficCollationTest : public ::testing::Test
{
protected:
    static constexpr size_t kLowBytes = 4096;
    static constexpr uint32_t kFirstId = 5200;
    void SetUp() override
    {
        GetEntityTable().Reset();
        graphics = std::make_unique<GraphicsModule>();
        traffic = std::make_unique<TrafficModule>();
        entities = std::make_unique<FilteredEntityData>();
        drawn = std::make_unique<VisibleEntityList>();
        drawn->count = 0;
        links.graphics = graphics.get();
        links.traffic = traffic.get();
        camera.cameraToWorld.rows[3] = Vector4{100.0f, 4.0f, -30.0f, 1.0f};
        low = static_cast<uint8_t*>(platform::AllocateLow(kLowBytes));
        ASSERT_NE(low, nullptr);
        std::memset(low, 0, kLowBytes);
        auto* entry = new (low) ResourceEntry();
        entry->data[MAIN] = uint32_t(uintptr_t(low + 256));
        entry->size[MAIN] = 80;
        TrafficSystem& s = traffic->system;
        s.firstEntityId = kFirstId;
        s.presenceRadius = 1500.0f;
        // Vehicle 12 is near the camera, 40 is past the draw distance.
        for (uint32_t i : {12u, 40u})
        {
            s.alive.Set(i);
            s.entities[i].Construct(7, kFirstId + i);
            s.entities[i].model.entry = entry;
        }
        s.entities[12].worldMatrix.rows[3] = {130.0f, 4.0f, -70.0f, 1.0f};
        s.entities[40].worldMatrix.rows[3] = {100.0f, 4.0f, 1600.0f, 1.0f};
        entities->traffic[0] = kFirstId + 40;
        entities->traffic[1] = kFirstId + 12;
        entities->trafficCount = 2;
        InstallTrafficSubmitter(submitters, links);
    }
    void TearDown() override
    {
        platform::Release(low, kLowBytes);
        GetEntityTable().Reset();
    }
    CollationView View(uint32_t kind) { return {kind, 0, &camera, entities.get(), &lists, nullptr}; }

    std::unique_ptr<GraphicsModule> graphics;
    std::unique_ptr<TrafficModule> traffic;
    std::unique_ptr<FilteredEntityData> entities;
    std::unique_ptr<VisibleEntityList> drawn;
    uint8_t* low = nullptr;
    WorldCollationLinks links;
    CollationSubmitters submitters;
    RenderCamera camera{};
    RenderListSet lists{};
};

TEST_F(TrafficCollationTest, AViewDrawsTheNearTrafficOfItsEntitiesAndListsTheirIds)
{
    ASSERT_EQ(submitters.context, &links);
    ASSERT_NE(submitters.traffic, nullptr);
    const CollationSlots slots[3] = {{14, {51, 52}}, {15, {53, 54}}, {16, {55, kNoCollationSlot}}};
    submitters.traffic(submitters.context, View(kCollationMainView), slots, drawn.get());
    ASSERT_EQ(drawn->count, 1u);
    EXPECT_EQ(drawn->ids[0], kFirstId + 12);
    EXPECT_TRUE(traffic->system.visible.Test(12));
    EXPECT_FALSE(traffic->system.visible.Test(40));
}

TEST_F(TrafficCollationTest, NothingIsDrawnWithoutTheTrafficOrAList)
{
    const CollationSlots none[3] = {{kNoCollationSlot, {0, 0}}, {15, {53, 54}}, {16, {55, 56}}};
    submitters.traffic(submitters.context, View(kCollationMainView), none, drawn.get());
    EXPECT_EQ(drawn->count, 0u);
    links.traffic = nullptr;
    const CollationSlots slots[3] = {{14, {51, 52}}, {15, {53, 54}}, {16, {55, 56}}};
    submitters.traffic(submitters.context, View(kCollationMainView), slots, drawn.get());
    EXPECT_EQ(drawn->count, 0u);
}
} // namespace traffic_collation_tests
