#include "racecar/race_car_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "platform/virtual_memory.h"
#include "racecar/entity.h"
#include "render/packets/draw_packets.h"
#include "render/resources/render_records.h"

using KoMathVPU::Vector4;
using namespace RaceCarRenderer;

namespace
{
// Meshes with LOD tables in low memory (the records hold 32-bit addresses).
class CarRendererTest : public ::testing::Test
{
protected:
    static constexpr size_t kBytes = 64 * 1024;
    void SetUp() override
    {
        m_low = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        ASSERT_NE(m_low, nullptr);
        std::memset(m_low, 0, kBytes);
    }
    void TearDown() override
    {
        if (m_low != nullptr)
            platform::Release(m_low, kBytes);
    }
    template <class T> T* Take(uint32_t count = 1)
    {
        m_used = (m_used + 15) / 16 * 16;
        T* p = reinterpret_cast<T*>(m_low + m_used);
        m_used += uint32_t(sizeof(T) * count);
        return p;
    }
    static uint32_t Address(const void* p) { return uint32_t(uintptr_t(p)); }

    // A mesh of four render objects with the given LOD table (255: no entry).
    Model* MakeMesh(std::initializer_list<uint8_t> lods)
    {
        auto* mesh = Take<Model>();
        auto* objects = Take<Renderable>(4);
        auto* refs = Take<uint32_t>(4);
        for (uint32_t i = 0; i < 4; ++i)
            refs[i] = Address(&objects[i]);
        auto* table = Take<uint8_t>(16);
        uint32_t n = 0;
        for (uint8_t l : lods)
            table[n++] = l;
        mesh->renderables = Address(refs);
        mesh->renderableCount = 4;
        mesh->lodTable = Address(table);
        mesh->lodTableLength = uint8_t(n);
        return mesh;
    }

    uint8_t* m_low = nullptr;
    uint32_t m_used = 0;
};

class PlainCar : public Entity
{
public:
    PlainCar() : Entity(6, 6200) {}
    void PostUpdate() override {}
};
} // namespace

TEST_F(CarRendererTest, AWheelAtTheBlurredLevelIsSharpBelowTenAndBlursOverThirty)
{
    const Model* mesh = MakeMesh({0, 1, 2, 255, 255});
    WheelMeshChoice c = ChooseWheelMesh(mesh, 1, 25.0f, false);
    EXPECT_EQ(c.level, 1);
    EXPECT_FLOAT_EQ(c.blur, 0.5f);
    c = ChooseWheelMesh(mesh, 1, 8.0f, false);
    EXPECT_EQ(c.level, 0);
    EXPECT_EQ(c.blur, 0.0f);
    c = ChooseWheelMesh(mesh, 1, 10.0f, false);
    EXPECT_EQ(c.level, 1) << "exactly 10 is not below 10";
    EXPECT_EQ(c.blur, 0.0f);
    c = ChooseWheelMesh(mesh, 1, 55.0f, false);
    EXPECT_EQ(c.level, 1);
    EXPECT_EQ(c.blur, 1.0f);
    // Only level 1 takes the sharp mesh outside photo mode.
    c = ChooseWheelMesh(mesh, 2, 5.0f, false);
    EXPECT_EQ(c.level, 2);
    EXPECT_EQ(c.blur, 0.0f);
}

TEST_F(CarRendererTest, AWheelStepsDownToTheFirstLevelItsMeshHas)
{
    const Model* mesh = MakeMesh({0, 1, 2, 255, 255});
    EXPECT_EQ(ChooseWheelMesh(mesh, 4, 20.0f, false).level, 2);
    EXPECT_EQ(ChooseWheelMesh(mesh, 9, 20.0f, false).level, 2) << "the level is clamped to 4";
    EXPECT_EQ(ChooseWheelMesh(mesh, 0, 20.0f, false).level, 1) << "and raised to 1";
    const Model* short_ = MakeMesh({0, 1});
    EXPECT_EQ(ChooseWheelMesh(short_, 3, 20.0f, false).level, 1) << "past the table counts as missing";
    // Without a level-1 entry the sharp mesh serves.
    const Model* sharpOnly = MakeMesh({0, 255, 255});
    WheelMeshChoice c = ChooseWheelMesh(sharpOnly, 2, 20.0f, false);
    EXPECT_EQ(c.level, 0);
    EXPECT_FLOAT_EQ(c.blur, 1.0f / 3.0f);
    EXPECT_EQ(ChooseWheelMesh(MakeMesh({255, 255, 255}), 2, 20.0f, false).level, -1);
    EXPECT_EQ(ChooseWheelMesh(nullptr, 1, 0.0f, false).level, -1);
}

TEST_F(CarRendererTest, APhotoWheelBelowFortyIsSharpAtAnyLevel)
{
    const Model* mesh = MakeMesh({0, 1, 2, 3});
    WheelMeshChoice c = ChooseWheelMesh(mesh, 3, 39.0f, true);
    EXPECT_EQ(c.level, 0);
    EXPECT_EQ(c.blur, 0.0f);
    c = ChooseWheelMesh(mesh, 3, 40.0f, true);
    EXPECT_EQ(c.level, 3);
    EXPECT_EQ(c.blur, 1.0f);
    // A wheel without a sharp mesh keeps its level and blur.
    const Model* blurredOnly = MakeMesh({255, 1});
    c = ChooseWheelMesh(blurredOnly, 1, 16.0f, true);
    EXPECT_EQ(c.level, 1);
    EXPECT_FLOAT_EQ(c.blur, 0.2f);
    c = ChooseWheelMesh(blurredOnly, 1, 8.0f, false);
    EXPECT_EQ(c.level, 1);
    EXPECT_EQ(c.blur, 0.0f);
}

TEST(CarRendererTechniques, WheelTechniquesFollowThePass)
{
    VehicleDrawParams p;
    EXPECT_EQ(WheelTechnique(p, false), 0);
    EXPECT_EQ(WheelTechnique(p, true), 31);
    p.envmapPass = true;
    EXPECT_EQ(WheelTechnique(p, false), 1);
    EXPECT_EQ(WheelTechnique(p, true), 32);
    p.secondEnvmapFlag = true;
    EXPECT_EQ(WheelTechnique(p, false), 4);
    EXPECT_EQ(WheelTechnique(p, true), 33);
    p.technique17View = true;
    EXPECT_EQ(WheelTechnique(p, true), 35);
}

TEST(CarRendererTechniques, BodyTechniquesFollowThePassSkinningAndDamage)
{
    VehicleDrawParams p;
    EXPECT_EQ(BodyTechnique(p, false, false), 0);
    EXPECT_EQ(BodyTechnique(p, false, true), 5);
    EXPECT_EQ(BodyTechnique(p, true, false), 2);
    EXPECT_EQ(BodyTechnique(p, true, true), 8);
    p.envmapPass = true;
    EXPECT_EQ(BodyTechnique(p, false, false), 4);
    EXPECT_EQ(BodyTechnique(p, false, true), 6);
    EXPECT_EQ(BodyTechnique(p, true, false), 3);
    EXPECT_EQ(BodyTechnique(p, true, true), 9);
    p.technique17View = true;
    EXPECT_EQ(BodyTechnique(p, true, true), 35);
}

TEST(CarRendererTechniques, TheSelfIlluminationMaskTakesLampBitsOneZeroAndTwo)
{
    Vector4 m = SelfIlluminationMask(0x2u, 0.5f);
    EXPECT_EQ(m.x, 2.0f);
    EXPECT_EQ(m.y, 0.0f);
    EXPECT_EQ(m.z, 0.0f);
    EXPECT_EQ(m.w, 0.0f);
    m = SelfIlluminationMask(0x1u | 0x4u | 0x8u, 1.0f);
    EXPECT_EQ(m.x, 0.0f);
    EXPECT_EQ(m.y, 4.0f);
    EXPECT_EQ(m.z, 4.0f);
    EXPECT_EQ(m.w, 0.0f);
}

TEST_F(CarRendererTest, AModelWithNoMeshAtTheLevelWritesNothing)
{
    // Model data: two meshes whose tables stop before LOD 2.
    auto* entry = Take<ResourceEntry>();
    auto* data = Take<uint8_t>(64);
    auto* head = reinterpret_cast<EntityModelData*>(data);
    head->meshCount = 2;
    auto* list = Take<uint32_t>(2);
    list[0] = Address(MakeMesh({0, 1}));
    list[1] = Address(MakeMesh({0, 255, 255}));
    const uint32_t listAddress = Address(list);
    std::memcpy(data + kModelMeshListOffset, &listAddress, 4);
    entry->data[MAIN] = Address(data);
    DovResource::THandle handle;
    handle.entry = entry;

    PlainCar car;
    car.AttachModel(handle, nullptr, 0);
    RenderContext context{};
    VehicleDrawParams params;
    params.context = &context;
    VehicleDrawArgs args;
    args.lod = 2;
    EXPECT_EQ(SubmitVehicle(car, params, args), 0u);
    car.DetachModel();
}
