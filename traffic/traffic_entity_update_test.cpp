// The traffic entities each frame: the streamed model and its components, the tilted matrix of
// lane cars, and the wheels' pose, speed and turn for every kind of vehicle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/memory/memory_heap.h"
#include "racecar/entity_controller.h"
#include "racecar/model_record.h"
#include "render/packets/draw_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_manager.h"
#include "traffic/traffic_test_support.h"

namespace traffic_entity_update_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using namespace TrafficLimits;

struct ComponentLog
{
    std::vector<uint32_t> starts, stops, updates;
    int destroyed = 0;
};

class LoggedComponent final : public EntityController
{
public:
    LoggedComponent(ComponentLog* log, uint32_t id, bool answer) : log(log), id(id), answer(answer) {}
    ~LoggedComponent() override { ++log->destroyed; }
    void Start() override { log->starts.push_back(id); }
    bool Stop() override
    {
        log->stops.push_back(id);
        return false;
    }
    bool Update(float dt) override
    {
        log->updates.push_back(id);
        lastDt = dt;
        return answer;
    }
    ComponentLog* log;
    uint32_t id;
    bool answer;
    float lastDt = 0.0f;
};

// Makes a component that starts at once when the descriptor's id is odd, and whose update answers
// true when the id is above 100.
class LoggedType final : public ControllerType
{
public:
    LoggedType(uint32_t typeId, ComponentLog* log) : ControllerType(typeId), log(log) {}
    EntityController* CreateForVehicle(MemoryHeap& heap, const ControllerInstanceRef& ref, Entity* owner) override
    {
        auto* c = ControllerTypeRegistry::Make<LoggedComponent>(heap, log, ref.controllerId, ref.controllerId > 100);
        if (c != nullptr)
        {
            c->owner = owner;
            c->startFlag = (ref.controllerId & 1u) != 0 ? 1 : 0;
        }
        return c;
    }
    ComponentLog* log;
};

Matrix44 Mul3(const Matrix44& a, const Matrix44& b)
{
    Matrix44 out = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += (&a.rows[r].x)[k] * (&b.rows[k].x)[c];
            (&out.rows[r].x)[c] = sum;
        }
    return out;
}

class TrafficEntityUpdateTest : public traffic_test::TrafficModuleFixture
{
protected:
    static constexpr uint32_t kModel = 2;
    static constexpr float kRadius = 0.4f;
    static constexpr float kDt = 0.02f;

    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        ASSERT_TRUE(heap.Init(heapBlock, sizeof heapBlock));
        ControllerTypeRegistry& registry = raceCars->GetControllerTypeRegistry();
        registry.Init(&heap, 0);
        ASSERT_TRUE(registry.Add(&type));
        for (uint32_t m = 0; m < kModels; ++m)
        {
            S().modelLocalMatrices[m] = Identity();
            S().models[m].probeVector = {2000.0f, kRadius, 0.0f, 0.0f};
        }
        S().dt = kDt;
        const uint32_t ids[5] = {301, 302, 303, 304, 305};
        S().modelStreamer.SetModels(5, ids);
    }
    void TearDown() override
    {
        for (uint32_t m = 0; m < kModels; ++m)
            S().DestroyModelInstances(m);
        TrafficModuleFixture::TearDown();
    }
    static Matrix44 Identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
    // A turn about y (right (0.6, 0, -0.8), forward (0.8, 0, 0.6)) at a place off the origin.
    static Matrix44 Pose(float x, float z)
    {
        return {{{0.6f, 0.0f, -0.8f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.8f, 0.0f, 0.6f, 0.0f}, {x, 3.0f, z, 1.0f}}};
    }
    TrafficVehicle& Alive(uint32_t i, uint8_t model = kModel, bool isPhysical = false)
    {
        TrafficVehicle& v = S().vehicles[i];
        v.model = model;
        v.flags = uint8_t(TrafficVehicle::kInUse | (isPhysical ? TrafficVehicle::kPhysical : 0));
        S().alive.Set(i);
        S().worldMatrices[i] = Pose(10.0f + float(i), -20.0f);
        S().entities[i].wheelBase = Identity();
        return v;
    }
    DovResource::THandle Handle(const uint8_t* data, uint32_t bytes)
    {
        auto* entry = new (arena.Make<ResourceEntry>()) ResourceEntry();
        entry->data[MAIN] = arena.Address(data);
        entry->size[MAIN] = bytes;
        DovResource::THandle handle;
        handle.entry = entry;
        return handle;
    }
    // A streamed model whose descriptor list names the given (type, id) pairs.
    // The descriptors follow the record inside the model's block.
    DovResource::THandle StreamedModel(const std::vector<std::pair<uint32_t, uint32_t>>& descriptors)
    {
        const uint32_t bytes = kModelRecordBytes + uint32_t(descriptors.size()) * sizeof(ControllerInstanceRef);
        auto* data = arena.Make<uint8_t>(bytes);
        auto* refs = reinterpret_cast<ControllerInstanceRef*>(data + kModelRecordBytes);
        for (size_t k = 0; k < descriptors.size(); ++k)
        {
            new (&refs[k]) ControllerInstanceRef();
            refs[k].typeId = descriptors[k].first;
            refs[k].controllerId = descriptors[k].second;
        }
        ModelAttachmentList list;
        list.entries = refs;
        list.count = uint32_t(descriptors.size());
        std::memcpy(data + kModelAttachmentsAt, &list, sizeof list);
        return Handle(data, bytes);
    }

    LowArena arena;
    alignas(16) uint8_t heapBlock[64 * 1024];
    MemoryHeap heap;
    ComponentLog log;
    LoggedType type{777, &log};
};

TEST_F(TrafficEntityUpdateTest, ALaneCarIsDrawnTiltedByItsBodyPoseWithItsWheelsTurning)
{
    TrafficVehicle& v = Alive(5);
    v.bodyPose = {0.3f, 0.0f, 0.2f, 9.0f};
    v.velocity = {4.0f, 1.0f, 3.0f, 0.0f};
    S().UpdateEntities();
    const TrafficVehicleEntity& e = S().entities[5];
    // Pitch 0.3 alone turns the car by 0.6 about its right row.
    const float c2 = 0.8253356f, s2 = 0.5646425f;
    const Matrix44 r = Pose(15.0f, -20.0f);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR((&e.worldMatrix.rows[0].x)[k], (&r.rows[0].x)[k], 1e-6f) << k;
        EXPECT_NEAR((&e.worldMatrix.rows[1].x)[k], c2 * (&r.rows[1].x)[k] + s2 * (&r.rows[2].x)[k], 1e-5f) << k;
        EXPECT_NEAR((&e.worldMatrix.rows[2].x)[k], -s2 * (&r.rows[1].x)[k] + c2 * (&r.rows[2].x)[k], 1e-5f) << k;
    }
    EXPECT_EQ(e.worldMatrix.rows[3].x, 15.0f) << "the place is kept";
    EXPECT_EQ(e.worldMatrix.rows[3].y, 3.0f);
    EXPECT_EQ(e.worldMatrix.rows[3].z, -20.0f);
    // (4, 1, 3) . (0.8, 0, 0.6) = 5 m/s on a 0.4 m wheel; the steering drawn the other way.
    EXPECT_FLOAT_EQ(e.wheelPose.x, 0.3f);
    EXPECT_FLOAT_EQ(e.wheelPose.y, 0.0f);
    EXPECT_FLOAT_EQ(e.wheelPose.z, -0.2f);
    EXPECT_FLOAT_EQ(e.wheelPose.w, 12.5f);
    // 12.5 x 0.02 = 0.25 about the axle, then 0.5 after a second frame.
    EXPECT_NEAR(e.wheelBase.rows[1].y, 0.9689124f, 1e-6f);
    EXPECT_NEAR(e.wheelBase.rows[1].z, 0.2474040f, 1e-6f);
    EXPECT_NEAR(e.wheelBase.rows[2].y, -0.2474040f, 1e-6f);
    EXPECT_NEAR(e.wheelBase.rows[2].z, 0.9689124f, 1e-6f);
    EXPECT_EQ(e.wheelBase.rows[0].x, 1.0f);
    S().UpdateEntities();
    EXPECT_NEAR(e.wheelBase.rows[1].y, 0.8775826f, 1e-5f);
    EXPECT_NEAR(e.wheelBase.rows[1].z, 0.4794255f, 1e-5f);
    EXPECT_NEAR(e.wheelBase.rows[2].y, -0.4794255f, 1e-5f);

    // With roll too: the pitch rotation (rows e0, u, w) times the rows (a, b, w), times the matrix.
    const float p = 0.3f, q = -0.45f;
    v.bodyPose = {p, q, 0.0f, 0.0f};
    S().UpdateEntities();
    const float cp = std::cos(p), sp = std::sin(p), cr = std::cos(q), sr = std::sin(q);
    const Matrix44 pitch = {{{1, 0, 0, 0}, {0, cp, sp, 0}, {0, -sp, cp, 0}, {0, 0, 0, 1}}};
    const Matrix44 ab = {{{cr, sr * cp, sr * sp, 0}, {-sr, cr * cp, cr * sp, 0}, {0, -sp, cp, 0}, {0, 0, 0, 1}}};
    const Matrix44 expected = Mul3(Mul3(pitch, ab), r);
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR((&e.worldMatrix.rows[row].x)[k], (&expected.rows[row].x)[k], 1e-5f) << row << " " << k;

    // No pitch or roll: exactly the render matrix.
    v.bodyPose = {};
    S().UpdateEntities();
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR((&e.worldMatrix.rows[row].x)[k], (&r.rows[row].x)[k], 1e-7f) << row << " " << k;
}

TEST_F(TrafficEntityUpdateTest, EachKindOfVehicleTakesItsWheelSpeedItsOwnWay)
{
    // A physical car without a body in the vehicle world: no pose, no spin.
    TrafficVehicle& physicalCar = Alive(7, kModel, true);
    physicalCar.bodyPose = {0.3f, 0.2f, 0.1f, 0.0f};
    S().entities[7].wheelPose = {0.5f, 0.5f, 0.5f, 8.0f};
    // A parked object keeps its pose and speed, and its wheels go on turning.
    Alive(250);
    S().entities[250].wheelPose = {0.1f, 0.2f, 0.3f, 4.0f};
    // A cutscene object that has not moved keeps its speed.
    Alive(390);
    TrafficVehicleEntity& cutscene = S().entities[390];
    cutscene.worldMatrix = Pose(400.0f, -20.0f);
    cutscene.wheelPose = {0.0f, 0.0f, 0.0f, 2.0f};
    // A physical cutscene object follows its displacement too.
    Alive(400, kModel, true);
    S().entities[400].worldMatrix = Pose(410.0f - 3.0f, -20.0f - 4.0f);

    S().UpdateEntities();
    const TrafficVehicleEntity& e7 = S().entities[7];
    EXPECT_EQ(e7.wheelPose.x, 0.0f);
    EXPECT_EQ(e7.wheelPose.y, 0.0f);
    EXPECT_EQ(e7.wheelPose.z, 0.0f);
    EXPECT_EQ(e7.wheelPose.w, 0.0f);
    EXPECT_EQ(e7.worldMatrix.rows[1].y, 1.0f) << "a physical car is not tilted";
    EXPECT_EQ(e7.worldMatrix.rows[1].z, 0.0f);
    const TrafficVehicleEntity& e250 = S().entities[250];
    EXPECT_EQ(e250.wheelPose.x, 0.1f);
    EXPECT_EQ(e250.wheelPose.y, 0.2f);
    EXPECT_EQ(e250.wheelPose.z, 0.3f);
    EXPECT_EQ(e250.wheelPose.w, 4.0f);
    // 4.0 x 0.02 = 0.08 about the axle.
    EXPECT_NEAR(e250.wheelBase.rows[1].z, 0.0799147f, 1e-6f);
    EXPECT_EQ(cutscene.wheelPose.w, 2.0f);
    EXPECT_NEAR(cutscene.wheelBase.rows[1].z, 0.0399893f, 1e-6f);
    // Moved 5 m in 0.02 s on a 0.4 m wheel.
    EXPECT_FLOAT_EQ(S().entities[400].wheelPose.w, 625.0f);

    // The cutscene object moved 5 m this frame, then stands still: the speed stays.
    S().worldMatrices[390] = Pose(400.0f + 3.0f, -20.0f + 4.0f);
    S().UpdateEntities();
    EXPECT_FLOAT_EQ(cutscene.wheelPose.w, 625.0f);
    S().UpdateEntities();
    EXPECT_FLOAT_EQ(cutscene.wheelPose.w, 625.0f);
    // A model without a wheel radius turns nothing.
    S().models[kModel].probeVector.y = 0.0f;
    S().worldMatrices[390] = Pose(400.0f, -20.0f);
    S().UpdateEntities();
    EXPECT_EQ(cutscene.wheelPose.w, 0.0f);
    EXPECT_TRUE(std::isfinite(cutscene.wheelBase.rows[1].y));
}

// A loader that filled no import of any resource.
const ResourceEntry* NoImportFilled(const ResourceEntry*, uint32_t, bool, bool* known)
{
    *known = true;
    return nullptr;
}

TEST_F(TrafficEntityUpdateTest, AStreamedModelThatFailsItsCheckIsTakenAwayWithItsComponents)
{
    S().modelNumbers[0] = 301;
    Alive(3, 0);
    // Without a loader the words cannot be told apart: the model is used.
    S().modelStreamer.handles[0] = StreamedModel({{777, 1}, {777, 103}});
    S().UpdateEntities();
    ASSERT_TRUE(S().entities[3].HasModel());
    ASSERT_EQ(S().modelComponents[0].GetControllerCount(), 2u);
    // The streamer now holds another copy whose attachment word, the loader says, no import
    // filled: it is checked as it arrives, and the components made from the first go.
    ScopedImportSiteLookup lookup(NoImportFilled);
    S().modelStreamer.handles[0] = StreamedModel({{777, 1}, {777, 103}});
    ::testing::internal::CaptureStderr();
    S().UpdateModelStreaming(-1);
    S().UpdateEntities();
    S().UpdateModelStreaming(-1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[traffic] model 0 (301): vehicle model refused: a pointer word no import filled\n");
    EXPECT_EQ(S().modelComponents[0].GetControllerCount(), 0u);
    EXPECT_EQ(log.destroyed, 2);
    EXPECT_FALSE(S().entities[3].HasModel());
    EXPECT_TRUE(S().UsableModel(0).IsNull());
}

TEST_F(TrafficEntityUpdateTest, TheStreamedModelIsAttachedAndItsComponentsAreMadeOnceAndStepped)
{
    Alive(3);
    Alive(9);
    Alive(11, 4); // a model without a streamed model
    const DovResource::THandle model = StreamedModel({{777, 1}, {999, 5}, {777, 102}, {777, 103}});
    S().modelStreamer.handles[kModel] = model;

    EXPECT_TRUE(S().UpdateEntities()) << "component 103 started and answers true";
    EXPECT_TRUE(S().entities[3].HasModel());
    EXPECT_EQ(S().entities[3].model.GetData(), model.GetData());
    EXPECT_TRUE(S().entities[9].HasModel());
    EXPECT_FALSE(S().entities[11].HasModel());
    EXPECT_EQ(S().entities[11].model.GetData(), nullptr);
    // Type 999 is not registered; the other three are made once, for the first vehicle.
    const CarControllerSet& set = S().modelComponents[kModel];
    ASSERT_EQ(set.GetControllerCount(), 3u);
    EXPECT_EQ(set.GetController(0)->owner, &S().entities[3]);
    EXPECT_EQ(log.starts, (std::vector<uint32_t>{1, 103}));
    EXPECT_EQ(log.updates, (std::vector<uint32_t>{1, 103})) << "only the started ones step";
    EXPECT_FLOAT_EQ(static_cast<LoggedComponent*>(set.GetController(0))->lastDt, kDt);
    EXPECT_EQ(S().modelComponents[4].GetControllerCount(), 0u);

    S().UpdateEntities();
    EXPECT_EQ(set.GetControllerCount(), 3u);
    EXPECT_EQ(log.starts.size(), 2u);

    // The model leaves the streamer: the entities lose it and its components go in that frame.
    S().modelStreamer.handles[kModel] = {};
    S().UpdateModelStreaming(-1);
    EXPECT_EQ(set.GetControllerCount(), 0u);
    EXPECT_EQ(log.stops, (std::vector<uint32_t>{1, 103})) << "the started ones are stopped";
    EXPECT_EQ(log.destroyed, 3);
    log.updates.clear();
    EXPECT_FALSE(S().UpdateEntities());
    EXPECT_FALSE(S().entities[3].HasModel());
    EXPECT_EQ(S().entities[3].model.GetData(), nullptr);
    EXPECT_TRUE(log.updates.empty());
    // Back again: attached and made afresh.
    S().modelStreamer.handles[kModel] = model;
    S().UpdateEntities();
    EXPECT_TRUE(S().entities[9].HasModel());
    EXPECT_EQ(set.GetControllerCount(), 3u);
}

TEST_F(TrafficEntityUpdateTest, AModelTableHoldsAtMost32Components)
{
    Alive(3);
    std::vector<std::pair<uint32_t, uint32_t>> many;
    for (uint32_t k = 0; k < 40; ++k)
        many.push_back({777, 2 * k});
    S().modelStreamer.handles[kModel] = StreamedModel(many);
    S().UpdateEntities();
    EXPECT_EQ(S().modelComponents[kModel].GetControllerCount(), 32u);
    EXPECT_EQ(log.destroyed, 0) << "no more are made than it holds";
}
TEST_F(TrafficEntityUpdateTest, ADescriptorListOutsideTheModelsBlockMakesNoComponents)
{
    Alive(3);
    const struct
    {
        const char* name;
        int32_t offset;   // of the list from the block's start
        uint32_t count;
        uint32_t bytes;   // of the block
    } cases[] = {
        {"the list runs one descriptor past the block", int32_t(kModelRecordBytes), 2, kModelRecordBytes + 20},
        {"the list starts past the block", int32_t(kModelRecordBytes + 40), 1, kModelRecordBytes + 20},
        {"the list starts before the block", -20, 1, kModelRecordBytes + 20},
        {"a misaligned list", int32_t(kModelRecordBytes + 2), 0, kModelRecordBytes + 40},
        {"a count that wraps", int32_t(kModelRecordBytes), 0x80000000u, kModelRecordBytes + 20},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* block = arena.Make<uint8_t>(c.bytes + 64) + 32;
        for (uint32_t k = 0; k + sizeof(ControllerInstanceRef) <= c.bytes + 32; k += sizeof(ControllerInstanceRef))
        {
            auto* ref = new (block - 20 + k) ControllerInstanceRef();
            ref->typeId = 777;
        }
        ModelAttachmentList list;
        list.entries = reinterpret_cast<const ControllerInstanceRef*>(block + c.offset);
        list.count = c.count == 0 ? 1 : c.count;
        std::memcpy(block + kModelAttachmentsAt, &list, sizeof list);
        S().modelStreamer.handles[kModel] = Handle(block, c.bytes);
        S().entities[3].DetachModel();
        S().UpdateEntities();
        EXPECT_EQ(S().modelComponents[kModel].GetControllerCount(), 0u);
        EXPECT_TRUE(S().entities[3].HasModel()) << "the model itself is still drawn";
    }
    // The same list inside its block makes its one component.
    S().modelStreamer.handles[kModel] = StreamedModel({{777, 2}});
    S().UpdateEntities();
    EXPECT_EQ(S().modelComponents[kModel].GetControllerCount(), 1u);
}
} // namespace traffic_entity_update_test
