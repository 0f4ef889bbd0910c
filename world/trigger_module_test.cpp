/*
 * Drives TriggerModule and the trigger record types with payloads built in memory, answering the
 * load requests by hand. The fixture wires the module to its own clock, inbox, command buffer,
 * query buffer and result buffer. A typical test fills the payload builder, calls Run to install
 * it, places cars and then calls Enable, Update or CollectResults. The outcome is read back from
 * the queued commands and segment queries and from the module's own fields. Cars and cell lists
 * must be in place before Enable, because the Update inside it already acts on them.
 */
#include "world/trigger_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "app/modules/entity_table.h"
#include "collision/volumes/scene_commands.h"
#include "collision/volumes/scene_queries.h"
#include "core/time/game_clock.h"
#include "resource/loader/loader_messages.h"
#include "resource/loader/loader_test_support.h"
#include "world/trigger_test_support.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace Scene = VX::Scene;

namespace
{
using trigger_test::TriggerPayloadBuilder;

constexpr float kIdentityQ[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint8_t kCollidable = TriggerShape::kCollidable;

// Leaves w unchecked. Near 55 neighbouring floats lie about 3.8e-6 apart, so for positions of that
// size the tolerance of 1e-6 amounts to exact equality.
void ExpectRow(const Vector4& row, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(row.x, x, 1e-6f) << what;
    EXPECT_NEAR(row.y, y, 1e-6f) << what;
    EXPECT_NEAR(row.z, z, 1e-6f) << what;
}

// A pure translation at height 0: the position sits in row 3, as the row-vector form of the
// module's matrices needs.
Matrix44 TriggerTestPlace(float x, float z)
{
    Matrix44 m = {};
    m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    m.rows[3] = {x, 0.0f, z, 1.0f};
    return m;
}

class TriggerModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The manager only lends its request arena: the tests answer the requests themselves.
        ASSERT_TRUE(rig.Start());
        InitVolumeTypes();
        // The entity table outlives a single test and the module takes one hundred slot ids from
        // it, so it has to be emptied before the module is built.
        GetEntityTable().Reset();
        module = std::make_unique<TriggerModule>();
        module->Initialise();
        module->inbox = &inbox;
        // The links are plain addresses of fixture members. A test can change the clock, the flags
        // or a buffer directly and the module sees it at its next call.
        module->links.simClock = &clock;
        module->links.sceneCommands = commands.get();
        module->links.sceneQueries = queries.get();
        module->links.sceneOutput = output.get();
        module->links.vehicleWorldFlags = &vehicleFlags;
        // With a stopped clock CollectResults leaves the car lists as they were, so tests start
        // from a running one.
        clock.running = 1;
    }

    // Running on the built payload, as after a load.
    void Run()
    {
        // Goes around Prepare by setting the handle and the state directly, so no load request is
        // made. A second call rebuilds the payload in the same block, and record pointers fetched
        // earlier then point at the new contents.
        module->activeHandle = payload.Build(block);
        module->prepareState = TriggerModule::kRunning;
    }
    void Enable()
    {
        // Posting just queues the message; the Update that follows takes it from the inbox and, in
        // the same call, creates volumes and queues segment queries for whatever is placed by
        // then.
        ASSERT_TRUE(TriggerModule::PostEnable(inbox, true));
        module->Update();
    }
    // Uses one number for both the competitor and the race car, so tests can index either array
    // with it. The bounds make a car 2 wide, 1.5 high and 4 long, centred on its origin in x and z
    // and standing on y 0.
    void PlaceCar(uint32_t car, uint8_t type, float x, float z)
    {
        TriggerCompetitorView& c = module->links.competitors[car];
        c.active = 1;
        c.type = type;
        c.raceCar = int32_t(car);
        TriggerCarView& v = module->links.cars[car];
        v.hasVehicle = 1;
        v.entityActive = 1;
        v.entityTransform = TriggerTestPlace(x, z);
        v.carMatrix = TriggerTestPlace(x, z);
        v.boundsMin = {-1.0f, 0.0f, -2.0f, 0.0f};
        v.boundsMax = {1.0f, 1.5f, 2.0f, 0.0f};
    }
    // Reads the first 32-bit word of each queued entry, which is the command's id. Comparing the
    // whole list checks both which commands were queued and their order.
    std::vector<uint32_t> CommandIds() const
    {
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < commands->GetCount(); ++i)
            ids.push_back(*static_cast<const uint32_t*>(commands->GetEntry(i).data));
        return ids;
    }
    // The cast is unchecked, so the caller has to know which command sits at that index; the tests
    // compare CommandIds first or rely on the fixed order of the commands.
    template <class T> const T* CommandAt(int32_t i) const
    {
        return static_cast<const T*>(commands->GetEntry(i).data);
    }
    // Writes one contact list under the tag that the car's segment query carries: 6 in the upper
    // half and the car in the lower, so car 0 gives 0x60000. Each contact names the entity hit in
    // objectB, and the rest stays zero.
    void Hit(uint32_t car, std::initializer_list<uint16_t> entities)
    {
        std::vector<Scene::ResultContact> list(entities.size());
        size_t k = 0;
        for (uint16_t e : entities)
        {
            list[k] = Scene::ResultContact{};
            list[k++].objectB = e;
        }
        ASSERT_TRUE(output->WriteContacts((6u << 16) | car, list.data(), uint32_t(list.size())));
    }
    // A slot counts while at least one live cell refers to it. Once its trigger is released the
    // answer is 0xFFFF, so a test that needs the entity later must fetch it before the move.
    uint16_t SlotEntityOf(uint16_t triggerIndex) const
    {
        for (const TriggerSlot& s : module->slots)
            if (s.triggerIndex == triggerIndex && s.references > 0)
                return uint16_t(s.id);
        return 0xFFFF;
    }

    loader_test::ManagerRig rig;
    // The payload refers to its arrays by 32-bit addresses, so this block has to lie in the low 4
    // GB. Its 64 KB hold the entry, the header, the records and the cell lists together.
    loader_test::LowBlock block{1 << 16};
    TriggerPayloadBuilder payload;
    std::unique_ptr<TriggerModule> module;
    TriggerInbox inbox;
    GameClock clock;
    uint8_t vehicleFlags = 0;
    std::unique_ptr<Scene::SceneCommandBuffer> commands = std::make_unique<Scene::SceneCommandBuffer>();
    std::unique_ptr<Scene::SceneQueryBuffer> queries = std::make_unique<Scene::SceneQueryBuffer>();
    std::unique_ptr<Scene::SceneOutput> output = std::make_unique<Scene::SceneOutput>();
};
} // namespace

TEST(TriggerShapeTest, BoxMatrixAxisAndRadius)
{
    TriggerBox box = {};
    box.head.shape = TriggerShape::kBox;
    box.head.position[0] = 5.0f;
    box.head.position[1] = 6.0f;
    box.head.position[2] = 7.0f;
    std::memcpy(box.quaternion, kIdentityQ, sizeof kIdentityQ);
    box.extents[0] = 2.0f;
    box.extents[1] = 4.0f;
    box.extents[2] = 4.0f;
    Matrix44 m;
    box.head.GetOrientation(&m);
    ExpectRow(m.rows[0], 1, 0, 0, "identity row 0");
    ExpectRow(m.rows[1], 0, 1, 0, "identity row 1");
    ExpectRow(m.rows[2], 0, 0, 1, "identity row 2");
    ExpectRow(m.rows[3], 5, 6, 7, "position");
    // Half the length of the extents: the square root of 4 + 16 + 16 is 6, and half of that is 3.
    // The extents are therefore full side lengths, not half ones.
    EXPECT_FLOAT_EQ(box.head.GetBoundingRadius(), 3.0f);

    // A quarter turn about y: x goes to -z, z to x (row-vector form).
    const float h = std::sqrt(0.5f);
    // Stored as x, y, z, w. A turn of 90 degrees uses the sine and cosine of 45 degrees, which are
    // both h, about 0.7071.
    const float q[4] = {0.0f, h, 0.0f, h};
    std::memcpy(box.quaternion, q, sizeof q);
    box.head.GetBoxMatrix(&m);
    ExpectRow(m.rows[0], 0, 0, -1, "turned row 0");
    ExpectRow(m.rows[1], 0, 1, 0, "turned row 1");
    ExpectRow(m.rows[2], 1, 0, 0, "turned row 2");
    ExpectRow(box.head.GetAxis(), 1, 0, 0, "box axis is row 2");
}

TEST(TriggerShapeTest, SpherePointAndUnknownShapes)
{
    TriggerSphere sphere = {};
    sphere.head.shape = TriggerShape::kSphere;
    sphere.head.position[1] = 2.0f;
    sphere.radius = 7.5f;
    // A sphere's axis is a fixed x axis, although row 2 of its orientation is z. The rule that the
    // axis equals row 2 holds for boxes and points but not here.
    ExpectRow(sphere.head.GetAxis(), 1, 0, 0, "sphere axis");
    EXPECT_FLOAT_EQ(sphere.head.GetBoundingRadius(), 7.5f);
    Matrix44 m;
    sphere.head.GetOrientation(&m);
    ExpectRow(m.rows[2], 0, 0, 1, "sphere row 2");
    ExpectRow(m.rows[3], 0, 2, 0, "sphere position");

    TriggerPoint point = {};
    point.head.shape = TriggerShape::kPoint;
    point.head.position[0] = 1.0f;
    point.direction[0] = 0.6f;
    point.direction[2] = 0.8f;
    EXPECT_FLOAT_EQ(point.head.GetBoundingRadius(), 0.0f);
    ExpectRow(point.head.GetAxis(), 0.6f, 0, 0.8f, "point axis");
    // The direction replaces row 2 and nothing else. Row 0 stays (1, 0, 0), so for this direction
    // the two rows have a dot product of 0.6 and the matrix is not a pure rotation.
    point.head.GetOrientation(&m);
    ExpectRow(m.rows[0], 1, 0, 0, "point row 0");
    ExpectRow(m.rows[2], 0.6f, 0, 0.8f, "point row 2 is its direction");
    ExpectRow(m.rows[3], 1, 0, 0, "point position");

    TriggerPoint odd = point;
    // The copy still holds position x 1, yet the orientation must come out as a full identity: an
    // unknown shape byte drops the position as well as the direction.
    odd.head.shape = 7;
    odd.head.GetOrientation(&m);
    ExpectRow(m.rows[2], 0, 0, 1, "unknown row 2");
    ExpectRow(m.rows[3], 0, 0, 0, "unknown position");
    EXPECT_FLOAT_EQ(odd.head.GetBoundingRadius(), 0.0f);
}

TEST_F(TriggerModuleTest, OneIndexRunsOverBoxesSpheresAndPoints)
{
    // The running index counts boxes first, then spheres, then points. With two boxes and no
    // sphere, index 2 is the point with id 30.
    payload.boxes = {{1, 0, 1, 10, 0, 0, {0, 0, 0, 1}, {1, 1, 1}},
                     {2, 0, 2, 11, 0, 0, {0, 0, 0, 1}, {1, 1, 1}}};
    payload.points = {{3, 0, 3, 30, 0, {0, 0, 1}}};
    Run();
    const TriggerData* d = module->GetData();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetTrigger(1)->id, 11u) << "box count - 1: the last box";
    EXPECT_EQ(d->GetTrigger(2)->id, 30u) << "no spheres: box count names the first point";
    EXPECT_EQ(d->GetTrigger(3), nullptr);
    EXPECT_EQ(d->GetTrigger(-1), nullptr);

    // One added sphere takes index 2 and pushes the point to 3. Cell lists store these same
    // running indexes, so changing a record count means renumbering the lists too.
    payload.spheres = {{4, 0, 4, 20, 0, 0, 1.0f}};
    Run();
    EXPECT_EQ(module->GetData()->GetTrigger(2)->id, 20u) << "box count names the first sphere";
    EXPECT_EQ(module->GetData()->GetTrigger(3)->id, 30u);
}

// A record is read as far as its shape byte says: a sphere (24 bytes) or point (32) claiming to be
// a 48-byte box, or a box claiming another shape, is named by no index, so neither the lookups nor
// the cell volumes read past it; the records around it are unchanged.
TEST_F(TriggerModuleTest, ARecordWhoseShapeIsNotItsArraysIsNamedByNoIndex)
{
    // Two records of each shape give indexes 0 and 1 for boxes, 2 and 3 for spheres, 4 and 5 for
    // points. One of each pair is spoiled below and the other must survive.
    payload.boxes = {{55, 0, 55, 100, 0, kCollidable, {0, 0, 0, 1}, {2, 4, 4}},
                     {56, 0, 56, 101, 0, kCollidable, {0, 0, 0, 1}, {2, 2, 2}}};
    payload.spheres = {{57, 0, 57, 110, 0, kCollidable, 3.0f}, {58, 0, 58, 111, 0, kCollidable, 1.0f}};
    payload.points = {{59, 0, 59, 120, 0, {0, 0, 1}}, {59, 0, 59, 121, 0, {0, 0, 1}}};
    for (int16_t i = 0; i < 6; ++i)
        payload.List(5, 5, i);
    Run();
    const TriggerData* d = module->GetData();
    ASSERT_NE(d, nullptr);
    auto shapeOf = [&](int32_t index) -> uint8_t&
    {
        return const_cast<TriggerShape*>(d->GetTrigger(index))->shape;
    };
    // All three references are taken before any shape byte changes, because GetTrigger returns
    // null for a record whose shape no longer fits its array.
    uint8_t& box = shapeOf(1);
    uint8_t& sphere = shapeOf(2);
    uint8_t& point = shapeOf(4);
    box = TriggerShape::kSphere;
    sphere = TriggerShape::kBox;
    point = TriggerShape::kBox;

    struct Case
    {
        int32_t index;
        uint32_t id; // 0: no record
    };
    // The spoiled indexes 1, 2 and 4 yield no record, while their neighbours keep both index and
    // id: skipping a record does not shift the ones after it.
    const Case cases[] = {{0, 100}, {1, 0}, {2, 0}, {3, 111}, {4, 0}, {5, 121}};
    for (const Case& c : cases)
    {
        const TriggerShape* t = d->GetTrigger(c.index);
        if (c.id == 0)
            EXPECT_EQ(t, nullptr) << "index " << c.index;
        else
            EXPECT_TRUE(t != nullptr && t->id == c.id) << "index " << c.index;
    }
    uint16_t index = 0;
    module->FindTrigger(&index, 110, TriggerShape::kAnyKind);
    EXPECT_EQ(index, 0xFFFF) << "the sphere claiming to be a box is not found";
    module->FindTrigger(&index, 111, TriggerShape::kAnyKind);
    EXPECT_EQ(index, 3);
    const TriggerShape* within[8];
    // The three left are ids 100, 111 and 121. The radius of 100 covers the whole group, so the
    // shape check alone decides the count.
    EXPECT_EQ(module->CollectTriggersWithin(TriggerShape::kAnyKind, {57, 0, 57, 1}, 100.0f, within, 8), 3u);

    // In the cell: volumes only for the first box and the second sphere.
    PlaceCar(0, TriggerCompetitorView::kLocal, 55.0f, 55.0f);
    module->links.localPlayerRaceCar = 0;
    Enable();
    // One group of three per trigger: add entity (3), create volume (0), create object (5). The
    // intact point is listed in the cell as well but adds no group.
    const std::vector<uint32_t> created = {3, 0, 5, 3, 0, 5};
    EXPECT_EQ(CommandIds(), created);
    EXPECT_EQ(CommandAt<Scene::CreateVolumeCommand>(1)->image.volume.GetTypeId(), uint32_t(kVolumeTypeBox));
    EXPECT_EQ(CommandAt<Scene::CreateVolumeCommand>(4)->image.volume.GetTypeId(), uint32_t(kVolumeTypeSphere));
    ASSERT_EQ(module->GetActiveTriggerCount(), 2);
    EXPECT_EQ(module->GetActiveTriggerId(0), 100u);
    EXPECT_EQ(module->GetActiveTriggerId(1), 111u);
}

TEST_F(TriggerModuleTest, CellsTruncateTowardZeroAndAreNotClamped)
{
    Run();
    const TriggerData* d = module->GetData();
    // Cells are 10 wide from origin 0, so 25 gives 2.5 and column 2. Because -5 gives -0.5 and
    // truncates to 0, column 0 covers everything between -10 and 10.
    EXPECT_EQ(d->GetColumn(25.0f), 2);
    EXPECT_EQ(d->GetColumn(-5.0f), 0) << "toward zero, not down";
    EXPECT_EQ(d->GetColumn(-15.0f), -1);
    EXPECT_EQ(d->GetRow(1000.0f), 100) << "past the grid";
    // Converting a float outside the range of the integer type, or NaN, is undefined in C++.
    // Whatever the method does instead must land far below column 0, so that no block around it
    // touches the grid.
    EXPECT_LT(d->GetColumn(-1e30f), -1000);
    EXPECT_LT(d->GetColumn(std::nanf("")), -1000) << "far off the grid";
}

TEST_F(TriggerModuleTest, LookupsMatchIdAndKindWithAnyKind255)
{
    // Starts at 0, a valid index, so reading 0xFFFF afterwards proves that the lookup writes its
    // result even when there is no payload.
    uint16_t index = 0;
    module->FindTrigger(&index, 10, 255);
    EXPECT_EQ(index, 0xFFFF) << "nothing loaded";
    EXPECT_FALSE(module->IsCarInTrigger(0, 10, 255));

    // Box 0 and sphere 1 share id 10 but differ in kind, 3 against 4, so the kind argument is what
    // tells them apart.
    payload.boxes = {{1, 0, 1, 10, 3, 0, {0, 0, 0, 1}, {1, 1, 1}}};
    payload.spheres = {{15, 0, 15, 10, 4, 0, 1.0f}, {95, 0, 95, 12, 4, 0, 1.0f}};
    // The box at index 0 is left out of the cells on purpose. FindTriggerNear goes by the cell
    // lists, so it reports sphere 1 for id 10 even near the box itself.
    payload.List(1, 1, 1);
    payload.List(9, 9, 2);
    Run();
    module->FindTrigger(&index, 10, 255);
    EXPECT_EQ(index, 0);
    module->FindTrigger(&index, 10, 4);
    EXPECT_EQ(index, 1) << "kind 4: the sphere";
    module->FindTrigger(&index, 10, 5);
    EXPECT_EQ(index, 0xFFFF);
    // The search begins after the index passed last, so feeding each result back in walks through
    // all matches until 0xFFFF comes back.
    module->FindNextTrigger(&index, 10, 255, 0);
    EXPECT_EQ(index, 1);
    module->FindNextTrigger(&index, 10, 255, 1);
    EXPECT_EQ(index, 0xFFFF);
    module->FindNextTrigger(&index, 12, 255, 2);
    EXPECT_EQ(index, 0xFFFF) << "after the last index: none";

    module->FindTriggerNear(&index, 10, {5.0f, 0.0f, 5.0f, 1.0f});
    EXPECT_EQ(index, 1) << "3 x 3 around cell (0, 0), clamped, finds cell (1, 1)";
    module->FindTriggerNear(&index, 10, {35.0f, 0.0f, 35.0f, 1.0f});
    EXPECT_EQ(index, 0xFFFF) << "cell (1, 1) is outside the block of (3, 3)";
    // 150 falls in column 15, whose block of columns 14 to 16 shares nothing with the grid's 0 to
    // 9.
    module->FindTriggerNear(&index, 12, {150.0f, 0.0f, 150.0f, 1.0f});
    EXPECT_EQ(index, 0xFFFF) << "far outside the grid: an empty block";
    // 100 falls in column 10, one past the last. Its block of 9 to 11 is cut down to column 9, and
    // the same for rows, which leaves just the cell that holds sphere 2.
    module->FindTriggerNear(&index, 12, {100.0f, 0.0f, 100.0f, 1.0f});
    EXPECT_EQ(index, 2) << "just past the edge: the clamped block reaches the last cell";

    // Filled by hand, with no collision results involved: the car's list holds trigger indexes,
    // and IsCarInTrigger compares the id and kind of the records they name.
    module->carTriggers[3].indexes[0] = 1;
    module->carTriggers[3].count = 1;
    EXPECT_TRUE(module->IsCarInTrigger(3, 10, 255));
    EXPECT_TRUE(module->IsCarInTrigger(3, 10, 4));
    EXPECT_FALSE(module->IsCarInTrigger(3, 10, 3)) << "the box shares the id, but the car is not in it";
    EXPECT_FALSE(module->IsCarInTrigger(2, 10, 255));
}

TEST_F(TriggerModuleTest, EnteringACellCreatesVolumesForCollidableBoxesAndSpheres)
{
    payload.boxes = {{55, 1, 55, 100, 0, kCollidable, {0, 0, 0, 1}, {2, 4, 4}},
                     {56, 0, 56, 101, 0, 0, {0, 0, 0, 1}, {1, 1, 1}}}; // not collidable
    payload.spheres = {{60, 0, 60, 100, 0, kCollidable, 3.0f}};
    payload.points = {{50, 0, 50, 102, 0, {0, 0, 1}}};
    payload.List(5, 5, 0);
    payload.List(5, 5, 1);
    payload.List(6, 6, 2);
    payload.List(4, 5, 0); // the box is listed twice in the block
    payload.List(5, 5, 3);
    Run();
    PlaceCar(0, TriggerCompetitorView::kLocal, 55.0f, 55.0f);
    module->links.localPlayerRaceCar = 0;

    // The cars are placed and the payload is running, so the missing enable message is the one
    // thing that holds the module back.
    module->Update();
    EXPECT_EQ(commands->GetCount(), 0) << "disabled at construction";
    Enable();
    EXPECT_EQ(module->enabled, 1);
    EXPECT_EQ(inbox.GetCount(), 0);
    // The live block is 5 x 5 around the car's cell: columns and rows 3 to 7 around (5, 5), all on
    // the grid.
    EXPECT_EQ(module->currentCellCount, 25u);
    EXPECT_EQ(module->currentCellX, 5);
    const std::vector<uint32_t> created = {3, 0, 5, 3, 0, 5};
    EXPECT_EQ(CommandIds(), created);
    const auto* add = CommandAt<Scene::AddEntityCommand>(0);
    // The same value as the filter in the car's segment request, which a later test checks; change
    // the two together.
    EXPECT_EQ(add->value, 32u);
    // The bounds hold the centre and, in w, the bounding radius: half of the length 6 of (2, 4,
    // 4).
    EXPECT_FLOAT_EQ(add->bounds.w, 3.0f) << "extents (2, 4, 4)";
    EXPECT_FLOAT_EQ(add->bounds.y, 1.0f);
    const auto* volume = CommandAt<Scene::CreateVolumeCommand>(1);
    EXPECT_EQ(volume->kind, 1);
    EXPECT_EQ(volume->image.volume.GetTypeId(), uint32_t(kVolumeTypeBox));
    // The object names its entity and its volume by number, so both have to be queued ahead of it.
    const auto* object = CommandAt<Scene::CreateObjectCommand>(2);
    EXPECT_EQ(object->entity, add->entity);
    EXPECT_EQ(object->handle, volume->handle);
    EXPECT_EQ(CommandAt<Scene::CreateVolumeCommand>(4)->image.volume.GetTypeId(),
              uint32_t(kVolumeTypeSphere));
    EXPECT_EQ(GetEntityType(add->entity), TriggerSlot::kKind);

    // The count goes up once for each live cell that lists the trigger, here (5, 5) and (4, 5).
    // Counting it once would drop the volume as soon as either cell was left.
    EXPECT_EQ(module->slots[0].references, 2) << "listed in two live cells";
    EXPECT_TRUE(module->HasActiveTriggersChanged());
    ASSERT_EQ(module->GetActiveTriggerCount(), 1) << "one id on two volumes is listed once";
    EXPECT_EQ(module->GetActiveTriggerId(0), 100u);
    EXPECT_EQ(vehicleFlags, 0) << "the reading mark is cleared";

    // Emptied so that the next count covers the coming Update alone.
    commands->list.Reset();
    module->Update();
    EXPECT_EQ(commands->GetCount(), 0) << "same cell: nothing changes";
    EXPECT_FALSE(module->HasActiveTriggersChanged());
}

TEST_F(TriggerModuleTest, MovingOneCellReleasesTheColumnLeftAndKeepsSharedVolumes)
{
    // The cell lists decide what is live, not the record's own position: sphere 0 stands at x 5,
    // which is column 0, yet it is listed in column 3.
    payload.spheres = {{5, 0, 55, 1, 0, kCollidable, 1.0f}, {35, 0, 55, 2, 0, kCollidable, 1.0f}};
    payload.List(3, 5, 0); // left behind when moving from column 5 to 6
    payload.List(3, 5, 1);
    payload.List(4, 5, 1); // the second sphere also lives in a staying cell
    Run();
    PlaceCar(0, TriggerCompetitorView::kLocal, 55.0f, 55.0f);
    module->links.localPlayerRaceCar = 0;
    Enable();
    ASSERT_EQ(commands->GetCount(), 6);
    // Fetched before the move, because the slot has no references left afterwards and could no
    // longer be found by its trigger.
    const uint16_t first = SlotEntityOf(0);
    commands->list.Reset();

    // From x 55 to 65 the block goes from columns 3 to 7 to columns 4 to 8, so column 3 is the one
    // left behind.
    module->links.cars[0].entityTransform = TriggerTestPlace(65.0f, 55.0f);
    module->Update();
    EXPECT_EQ(module->currentCellX, 6);
    // Releasing a trigger also takes three commands, the last of which removes the entity. One
    // group means that one trigger went.
    const std::vector<uint32_t> released = {6, 2, 4};
    EXPECT_EQ(CommandIds(), released) << "only the sphere of the left column alone goes";
    EXPECT_EQ(CommandAt<Scene::RemoveEntityCommand>(2)->entity, first);
    EXPECT_EQ(CommandAt<Scene::RemoveEntityCommand>(2)->removeObjects, 1);
    ASSERT_EQ(module->GetActiveTriggerCount(), 1);
    EXPECT_EQ(module->GetActiveTriggerId(0), 2u);
    // Two references before the move, from columns 3 and 4; the one from column 3 is gone and the
    // volume stays.
    EXPECT_EQ(module->slots[1].references, 1);
}

TEST_F(TriggerModuleTest, TheBlockIsClampedAtTheGridEdgeAndEmptyFarOutside)
{
    payload.spheres = {{5, 0, 5, 1, 0, kCollidable, 1.0f}};
    payload.List(0, 0, 0);
    Run();
    PlaceCar(0, TriggerCompetitorView::kLocal, 2.0f, 2.0f);
    module->links.localPlayerRaceCar = 0;
    Enable();
    EXPECT_EQ(module->currentCellCount, 9u) << "3 x 3 of the 5 x 5 lie on the grid";
    EXPECT_EQ(module->GetActiveTriggerCount(), 1);

    // 5000 lies in cell 500, so no cell of the new block is on the grid. The cells held before
    // must still be released, which is why the active list ends up empty rather than stale.
    module->links.cars[0].entityTransform = TriggerTestPlace(5000.0f, 5000.0f);
    module->Update();
    EXPECT_EQ(module->currentCellCount, 0u);
    EXPECT_EQ(module->GetActiveTriggerCount(), 0);
}

TEST_F(TriggerModuleTest, LocalAndAICarsNearbyGetOneSegmentQueryRemoteCarsNone)
{
    // The payload holds no triggers at all: the queries depend on the cars and their cells, not on
    // whether there is something to hit.
    Run();
    PlaceCar(0, TriggerCompetitorView::kLocal, 55.0f, 55.0f);
    PlaceCar(1, TriggerCompetitorView::kAI, 65.0f, 45.0f);     // one cell off on both axes
    PlaceCar(2, TriggerCompetitorView::kRemote, 55.0f, 55.0f); // never tested here
    PlaceCar(3, TriggerCompetitorView::kAI, 75.0f, 55.0f);     // two cells away
    PlaceCar(4, TriggerCompetitorView::kAI, 55.0f, 55.0f);
    // Shares the local car's cell, so being inactive is the sole reason it is left out.
    module->links.competitors[4].active = 0;
    module->links.localPlayerRaceCar = 0;
    Enable();
    EXPECT_TRUE(module->IsCarTested(0));
    EXPECT_TRUE(module->IsCarTested(1));
    EXPECT_FALSE(module->IsCarTested(2));
    EXPECT_FALSE(module->IsCarTested(3));
    EXPECT_FALSE(module->IsCarTested(4));
    ASSERT_EQ(queries->segmentContacts.GetCount(), 2u);
    const Scene::SegmentRequest& r = queries->segmentContacts[0];
    // The segment runs along the car's length. Bounds of 1.5 in y raise it by 0.75, and bounds of
    // -2 to 2 in z reach 2 either way from z 55, giving 57 and 53.
    ExpectRow(r.start, 55.0f, 0.75f, 57.0f, "front: raised by half y, forward by half z");
    ExpectRow(r.end, 55.0f, 0.75f, 53.0f, "rear");
    // The car number in the lower half is how CollectResults finds the list that an answer belongs
    // to.
    EXPECT_EQ(r.tag, (6u << 16) | 0u);
    EXPECT_EQ(r.filter, 32u);
    EXPECT_EQ(r.ignoredObject, 0xFFFF);
    EXPECT_EQ(r.mode, 0u);
    EXPECT_EQ(r.extra, 1);
    EXPECT_EQ(queries->segmentContacts[1].tag, (6u << 16) | 1u);
    EXPECT_EQ(queries->state & Scene::kBufferBusy, 0u);
}

// Once the local car has lost its vehicle nothing is tested: a car tested before is no longer
// said to be tracked (its trigger list is not kept up), so that game logic falls back on the
// car's distance to a trigger.
TEST_F(TriggerModuleTest, NoCarCountsAsTestedOnceTheLocalCarHasNoVehicle)
{
    Run();
    PlaceCar(0, TriggerCompetitorView::kLocal, 55.0f, 55.0f);
    PlaceCar(1, TriggerCompetitorView::kAI, 65.0f, 45.0f);
    module->links.localPlayerRaceCar = 0;
    Enable();
    ASSERT_TRUE(module->IsCarTested(1));
    // Car 1 keeps its own vehicle and place, so losing its tested state comes from the local car
    // alone.
    module->links.cars[0].hasVehicle = 0;
    module->Update();
    EXPECT_FALSE(module->IsCarTested(0));
    EXPECT_FALSE(module->IsCarTested(1));
    module->links.cars[0].hasVehicle = 1;
    module->Update();
    EXPECT_TRUE(module->IsCarTested(1)) << "tested again with the local car back";
}

TEST_F(TriggerModuleTest, NothingRunsWithoutALocalCarItsVehicleOrARunningClock)
{
    Run();
    PlaceCar(0, TriggerCompetitorView::kLocal, 55.0f, 55.0f);
    // A local car of -1 means there is none. It must be ruled out before it is used as an index
    // into the cars.
    module->links.localPlayerRaceCar = -1;
    Enable();
    EXPECT_EQ(queries->segmentContacts.GetCount(), 0u);
    module->links.localPlayerRaceCar = 0;
    module->links.cars[0].hasVehicle = 0;
    module->Update();
    EXPECT_EQ(queries->segmentContacts.GetCount(), 0u);

    clock.running = 0;
    // The message still has to be taken in while the clock stands still; otherwise a module could
    // not be switched off during a pause.
    ASSERT_TRUE(TriggerModule::PostEnable(inbox, false));
    module->Update();
    EXPECT_EQ(module->enabled, 0) << "the inbox runs with the clock stopped";
}

TEST_F(TriggerModuleTest, HitsEnterSpheresAndBoxesDirectionalBoxesOnlyForwards)
{
    // Both boxes are unturned, so their axis is +z. They differ in the directional flag, which
    // makes the plain box the control for each case below.
    payload.boxes = {{55, 0, 55, 1, 0, kCollidable, {0, 0, 0, 1}, {2, 2, 2}},
                     {56, 0, 56, 2, 0, kCollidable | TriggerShape::kDirectional, {0, 0, 0, 1}, {2, 2, 2}}};
    payload.spheres = {{57, 0, 57, 3, 0, kCollidable, 1.0f}};
    payload.List(5, 5, 0);
    payload.List(5, 5, 1);
    payload.List(5, 5, 2);
    Run();
    PlaceCar(0, TriggerCompetitorView::kLocal, 55.0f, 55.0f);
    module->links.localPlayerRaceCar = 0;
    Enable();
    // Contacts name entities rather than triggers, so the slot entities have to be looked up to
    // fake a hit.
    const uint16_t box = SlotEntityOf(0), directed = SlotEntityOf(1), sphere = SlotEntityOf(2);
    ASSERT_NE(directed, 0xFFFF);

    struct Case
    {
        const char* what;
        Vector4 velocity;
        uint8_t heldStill;
        bool entersDirected;
    };
    // Entry depends on the sign of the velocity along the box axis: 5 enters, -5 does not, and 0
    // still enters. A car held still counts as standing whatever its velocity says, so the last
    // case enters at -5.
    const Case cases[] = {
        {"along its at axis", {0, 0, 5, 0}, 0, true},
        {"against it", {0, 0, -5, 0}, 0, false},
        {"standing still", {0, 0, 0, 0}, 0, true},
        {"held still while moving backwards", {0, 0, -5, 0}, 1, true},
    };
    for (const Case& c : cases)
    {
        // Without the reset the contacts of the previous case would be collected again and the
        // counts would grow.
        output->Reset();
        module->links.cars[0].bodyVelocity = c.velocity;
        module->links.cars[0].bodyHeldStill = c.heldStill;
        // The module owns one hundred consecutive ids, so box + 500 falls past them, and 0xFFFF
        // stands for no entity. Both must be passed over without touching a slot.
        Hit(0, {box, directed, sphere, 0xFFFF, uint16_t(box + 500)}); // the last two are not ours
        module->CollectResults();
        EXPECT_TRUE(module->IsCarInTrigger(0, 1, 255)) << c.what;
        EXPECT_EQ(module->IsCarInTrigger(0, 2, 255), c.entersDirected) << c.what;
        EXPECT_TRUE(module->IsCarInTrigger(0, 3, 255)) << c.what;
        EXPECT_EQ(module->carTriggers[0].count, c.entersDirected ? 3u : 2u) << c.what;
    }

    // Other tags and cars are not ours; a car's list holds 16.
    output->Reset();
    // Twenty contacts with the same sphere: repeats are not merged, so they fill the list, and
    // those past the sixteenth are dropped.
    std::vector<Scene::ResultContact> many(20);
    for (auto& m : many)
        m.objectB = sphere;
    ASSERT_TRUE(output->WriteContacts((6u << 16) | 1u, many.data(), 20));
    ASSERT_TRUE(output->WriteContacts((7u << 16) | 0u, many.data(), 1));
    module->CollectResults();
    EXPECT_EQ(module->carTriggers[1].count, 16u);
    EXPECT_EQ(module->carTriggers[0].count, 0u);

    // Stopped clock or disabled: the lists keep their contents.
    clock.running = 0;
    // With no results left, a normal run would empty car 1's list. Finding 16 still there shows
    // that the call returned before clearing anything.
    output->Reset();
    module->CollectResults();
    EXPECT_EQ(module->carTriggers[1].count, 16u);
    clock.running = 1;
    module->enabled = 0;
    module->CollectResults();
    EXPECT_EQ(module->carTriggers[1].count, 16u);
}

TEST_F(TriggerModuleTest, PrepareWaitsForLoadAllAndAsksAgainAfterAFailedLoad)
{
    // Odd starting values, so that the ranges taken by Prepare can be told apart: one hundred
    // volume handles and one hundred object numbers, one of each per slot.
    commands->nextVolumeHandle = 40;
    commands->nextObjectNumber = 70;
    // No byte is linked yet, and Prepare treats that like a clear byte: it stays in state 1 and
    // asks for nothing.
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->prepareState, 1u) << "waiting for LOAD_ALL";
    uint8_t loadAll = 0;
    module->links.loadAllEntered = &loadAll;
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->prepareState, 1u) << "the byte is still clear";
    loadAll = 1;
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->prepareState, 2u);
    ASSERT_NE(module->loadRequest.loadList.head, nullptr);
    EXPECT_STREQ(module->loadRequest.loadList.head->name, "TRIGGERS.BNDL");
    ASSERT_NE(module->loadRequest.acquireList.head, nullptr);
    EXPECT_EQ(module->loadRequest.acquireList.head->idLow, 0xE4A32837u) << "CRC-32 of \"triggerdata\"";
    EXPECT_EQ(module->loadRequest.acquireList.head->idHigh, 0u);
    EXPECT_FALSE(module->Prepare()) << "pending";

    // The request ends without a resource: no empty handle is taken into use.
    module->loadRequest.state = Contract::StateComplete;
    // The request's state says that it ended and the status says how, so both have to be looked
    // at. A failure goes back to state 1, and the next call issues a new request.
    module->loadStatus = LoadStatusFailed;
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->prepareState, 1u);
    EXPECT_FALSE(module->IsRunning());
    EXPECT_EQ(module->loaded, 0);
    EXPECT_FALSE(module->Prepare()) << "asked again";
    EXPECT_EQ(module->prepareState, 2u);

    module->loadRequest.state = Contract::StateComplete;
    module->loadStatus = LoadStatusDone;
    // The handle has to be set before the call, since this Prepare takes it over as the active
    // one.
    module->requestedHandle = payload.Build(block);
    EXPECT_TRUE(module->Prepare());
    EXPECT_TRUE(module->IsRunning());
    EXPECT_EQ(module->loaded, 1);
    EXPECT_NE(module->GetData(), nullptr);
    // 40 + 100 and 70 + 100. Slot k gets the k-th number of each range, so the first volume handle
    // is 40 and the last object number is 70 + 99 = 169.
    EXPECT_EQ(commands->nextVolumeHandle, 140u);
    EXPECT_EQ(commands->nextObjectNumber, 170u);
    EXPECT_EQ(module->slots[0].volumeHandle, 40u);
    EXPECT_EQ(module->slots[99].objectNumber, 169u);
    EXPECT_EQ(commands->flags & ModuleCommandBuffer::kPosting, 0);
    EXPECT_TRUE(module->Prepare());

    // Shutting down waits for the bundle's unload while it is pending.
    module->Shutdown();
    module->unloadList.state = Contract::StateWaiting;
    EXPECT_FALSE(module->Shutdown());
    EXPECT_EQ(module->loaded, 1);
    // An idle list must not be taken for a finished one, so the module keeps reporting false.
    module->unloadList.state = Contract::StateIdle;
    EXPECT_FALSE(module->Shutdown());
    module->unloadList.state = Contract::StateComplete;
    EXPECT_TRUE(module->Shutdown());
    EXPECT_EQ(module->loaded, 0);
    EXPECT_TRUE(module->Shutdown());
}

TEST_F(TriggerModuleTest, ConstructionTakesOneHundredSlotIdsOfKindEleven)
{
    ASSERT_NE(module->slotIds, nullptr);
    EXPECT_EQ(module->slotIds->count, 100u);
    for (uint32_t k = 0; k < TriggerModule::kSlots; ++k)
    {
        EXPECT_EQ(module->slots[k].id, module->firstSlotId + k);
        // The table hands back the slot's own address, so the slot array has to stay where it is
        // while the ids are in use.
        EXPECT_EQ(GetEntityById(module->slots[k].id), &module->slots[k]);
        EXPECT_EQ(module->slots[k].triggerIndex, 0xFFFF);
    }
    EXPECT_EQ(GetEntityType(module->firstSlotId), 11);
    // Cell -100 is far off the grid, so the first Update with a car on the grid sees a change of
    // cell and enters the whole block.
    EXPECT_EQ(module->currentCellX, -100);
    EXPECT_EQ(module->currentCellZ, -100);
    EXPECT_EQ(module->enabled, 0);
    EXPECT_FALSE(module->IsRunning());
}

TEST_F(TriggerModuleTest, TheUncalledLookupsByKindAndByDistanceToTheShape)
{
    EXPECT_EQ(module->FindNearestTriggerId(3, {0.0f, 0.0f, 0.0f, 1.0f}), -1) << "nothing loaded";
    // A 4 x 2 x 2 box turned a quarter about y (its long side along z), a sphere of radius 2, a
    // point trigger, and a second sphere sharing the box's id.
    payload.boxes = {{0, 0, 0, 10, 3, 0, {0.0f, 0.70710678f, 0.0f, 0.70710678f}, {4, 2, 2}}};
    payload.spheres = {{20, 0, 0, 11, 3, 0, 2.0f}, {0, 0, 40, 10, 4, 0, 1.0f}};
    payload.points = {{0, 0, -10, 12, 4, {0, 0, 1}}};
    Run();

    const Vector4 onBox =
        TriggerModule::ClosestPointOnTrigger(*module->GetTrigger(0), {0.0f, 0.0f, 5.0f, 1.0f});
    EXPECT_NEAR(onBox.z, 2.0f, 1e-5f) << "the long half extent, turned onto z";
    EXPECT_NEAR(onBox.x, 0.0f, 1e-5f);
    // Sphere 1 is centred at (20, 0, 0) with radius 2, so from z 5 the nearest point is on the
    // surface at z 2.
    const Vector4 onSphere =
        TriggerModule::ClosestPointOnTrigger(*module->GetTrigger(1), {20.0f, 0.0f, 5.0f, 1.0f});
    EXPECT_FLOAT_EQ(onSphere.z, 2.0f);
    const Vector4 inside =
        TriggerModule::ClosestPointOnTrigger(*module->GetTrigger(1), {21.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(inside.x, 21.0f) << "a point inside is its own nearest";
    // A point has no extent, so the nearest point is its own position, z -10, wherever the query
    // starts.
    const Vector4 onPoint =
        TriggerModule::ClosestPointOnTrigger(*module->GetTrigger(3), {5.0f, 5.0f, 5.0f, 1.0f});
    EXPECT_FLOAT_EQ(onPoint.z, -10.0f);

    // Distances are taken to the surface: from (0, 0, 30), id 10's sphere at z 40 is 9 away and
    // the point at z -10 is 40. The last row shows that 255 is no wildcard in this lookup.
    const struct
    {
        uint8_t kind;
        Vector4 at;
        int64_t id;
    } nearest[] = {{3, {0, 0, 5, 1}, 10},  {3, {20, 0, 5, 1}, 11}, {4, {0, 0, 0, 1}, 12},
                   {4, {0, 0, 30, 1}, 10}, {9, {0, 0, 0, 1}, -1},  {255, {0, 0, 0, 1}, -1}};
    for (const auto& c : nearest)
        EXPECT_EQ(module->FindNearestTriggerId(c.kind, c.at), c.id) << int(c.kind) << " " << c.at.z;

    const TriggerShape* found[4] = {};
    EXPECT_EQ(module->CollectTriggersWithin(255, {0, 0, 5, 1}, 3.5f, found, 4), 1u);
    EXPECT_EQ(found[0], module->GetTrigger(0));
    // From (0, 0, 5) the box is 3 away, the point 15 and the near sphere about 20.6 - 2 = 18.6,
    // while the far sphere is 34 away.
    EXPECT_EQ(module->CollectTriggersWithin(255, {0, 0, 5, 1}, 20.0f, found, 4), 3u)
        << "all but the far sphere";
    // Three match, but the return value is what was written, so it stops at the capacity given.
    EXPECT_EQ(module->CollectTriggersWithin(255, {0, 0, 5, 1}, 20.0f, found, 2), 2u);
    EXPECT_EQ(module->CollectTriggersWithin(4, {0, 0, 5, 1}, 20.0f, found, 4), 1u);
    EXPECT_EQ(found[0], module->GetTrigger(3));
    // The point is exactly 5 away and is left out.
    EXPECT_EQ(module->CollectTriggersWithin(4, {0, 0, -5, 1}, 5.0f, found, 4), 0u) << "strictly within";

    EXPECT_TRUE(module->HasTrigger(10, 3));
    EXPECT_TRUE(module->HasTrigger(10, 4));
    EXPECT_FALSE(module->HasTrigger(10, 255)) << "an exact kind";
    EXPECT_FALSE(module->HasTrigger(11, 4));
    // Here 255 does match any kind, unlike in HasTrigger: id 10 is found at indexes 0 and 2.
    EXPECT_EQ(module->CollectTriggers(10, 255, found, 4), 2u);
    EXPECT_EQ(found[1], module->GetTrigger(2));
    EXPECT_EQ(module->CollectTriggers(10, 255, found, 1), 1u);

    uint16_t index = 0;
    // 0xFFFF as the last argument starts the search at index 0, and any other value starts just
    // after that index. Kind 4 belongs to indexes 2 and 3.
    module->FindTriggerOfKind(&index, 4, 0xFFFF);
    EXPECT_EQ(index, 2);
    module->FindTriggerOfKind(&index, 4, 2);
    EXPECT_EQ(index, 3);
    module->FindTriggerOfKind(&index, 4, 3);
    EXPECT_EQ(index, 0xFFFF);
    module->FindTriggerOfKind(&index, 255, 0xFFFF);
    EXPECT_EQ(index, 0);
}
