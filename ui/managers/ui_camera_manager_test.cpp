/*
 * Checks the camera manager against camera records laid out byte by byte in memory. CameraRecord
 * writes one record and CameraFixture joins a configuration, its camera list and a 1920 x 1080
 * screen; a test then fills the list or hands over a record, drives the manager and reads its
 * public fields. The cases cover building one camera, the sorted table, records cut off by the
 * resource's end, screen and scale changes, and the timed blend.
 */
#include "ui/managers/ui_camera_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/time/game_clock.h"
#include "resource/binding/binding_manager.h"
#include "ui/managers/ui_config_manager.h"
#include "ui/managers/ui_managers_test_support.h"

namespace
{
using B = UIRecordBuilder;

// Fields without a parameter have fixed values: height 2, target (3, 0.5, 4), near plane 0.25 and
// far plane 500. The position (px, 2, pz) is what the blend test tells its two cameras apart by,
// next to the angle.
uint8_t* CameraRecord(UIRecordBuilder& data, uint32_t hash, float fovDegrees, float aspect, uint8_t b96, uint8_t b97,
                      uint8_t b98, float px = 1.0f, float pz = -20.0f)
{
    // The manager takes a record that has 99 bytes in its resource; 112 leaves room to spare.
    uint8_t* r = data.Record(112);
    B::U32(r, 16, hash);
    B::F32(r, 36, 1.0f); // up (0, 1, 0)
    B::F32(r, 48, px);
    B::F32(r, 52, 2.0f);
    B::F32(r, 56, pz);
    B::F32(r, 64, 3.0f); // target
    B::F32(r, 68, 0.5f);
    B::F32(r, 72, 4.0f);
    B::F32(r, 80, aspect);
    B::F32(r, 84, 500.0f);
    B::F32(r, 88, fovDegrees);
    B::F32(r, 92, 0.25f);
    r[96] = b96;
    r[97] = b97;
    r[98] = b98;
    return r;
}

// `data` has to be declared before `config` and `list`, since their initialisers take records from
// it.
struct CameraFixture
{
    UIRecordBuilder data;
    uint8_t* config = data.Record(160);
    uint8_t* list = data.Record(48);
    UIConfigManager configuration;
    UICameraManager cameras;
    UIEnvironment env;

    CameraFixture()
    {
        // Initialise empties the record and sets loadState to 0, so both are filled in after it.
        // State 2 then passes for a finished load without a request.
        configuration.Initialise(nullptr);
        // Prepare asks the configuration for the handle at 32, so the camera list is put there.
        data.Handle(config, 32, list);
        configuration.record = data.HandleOf(config);
        configuration.loadState = 2;
        cameras.Initialise(&configuration);
        env.screenWidth = 1920;
        env.screenHeight = 1080;
    }
};

// Runs without a configuration: the default camera comes from constants, while the active and main
// cameras stay null because nothing is selected or built.
TEST(UICameraManager, DefaultCameraLooksAtTheCanvasCentre)
{
    UICameraManager cameras;
    cameras.Initialise(nullptr);
    const RenderCamera& c = *cameras.GetDefaultCamera();
    EXPECT_FLOAT_EQ(c.cameraToWorld.rows[3].x, 6.4f);
    EXPECT_FLOAT_EQ(c.cameraToWorld.rows[3].y, 3.6f);
    EXPECT_FLOAT_EQ(c.cameraToWorld.rows[3].z, -10.0f);
    EXPECT_FLOAT_EQ(c.cameraToWorld.rows[0].x, -1.0f);
    EXPECT_FLOAT_EQ(c.cameraToWorld.rows[1].y, -1.0f);
    EXPECT_FLOAT_EQ(c.cameraToWorld.rows[2].z, 1.0f);
    EXPECT_FLOAT_EQ(c.aspect, 1.7777778f);
    EXPECT_FLOAT_EQ(c.nearPlane, 0.0f);
    EXPECT_FLOAT_EQ(c.farPlane, 1000.0f);
    EXPECT_FLOAT_EQ(cameras.GetFovScale(), 1.0f);
    EXPECT_EQ(cameras.readerState, -1);
    EXPECT_EQ(cameras.blendTimer.count, 500000);
    EXPECT_FLOAT_EQ(cameras.blendTime, 0.5f);
    EXPECT_EQ(cameras.GetActiveCamera(), nullptr);
    EXPECT_EQ(cameras.GetMainCamera(), nullptr);
}

// Prepare has not run here, so SetFovScale stores the clamped value without a rebuild.
TEST(UICameraManager, FovScaleIsClamped)
{
    CameraFixture f;
    const float cases[][2] = {{2.0f, 1.176f}, {0.5f, 1.0f}, {1.1f, 1.1f}};
    for (const auto& c : cases)
    {
        f.cameras.SetFovScale(c[0], f.env);
        EXPECT_FLOAT_EQ(f.cameras.GetFovScale(), c[1]) << c[0];
    }
}

TEST(UICameraManager, BuildCameraFollowsTheRecordBytes)
{
    CameraFixture f;
    RenderCamera c;
    // Byte 96 takes the screen's aspect and scales the angle.
    f.cameras.FovScale = 1.1f;
    // The record's aspect of 1.0 gives way to the screen's. 1920 / 1080 is not above the canvas
    // aspect, so the angle is 60 degrees times the scale, with no widening on top.
    ASSERT_TRUE(f.cameras.BuildCamera(c, CameraRecord(f.data, 1, 60.0f, 1.0f, 1, 0, 0), f.env));
    EXPECT_FLOAT_EQ(c.aspect, 1920.0f / 1080.0f);
    EXPECT_NEAR(c.fieldOfView, 1.0471975f * 1.1f, 1e-6f);
    EXPECT_FLOAT_EQ(c.nearPlane, 0.25f);
    EXPECT_FLOAT_EQ(c.farPlane, 500.0f);
    EXPECT_FLOAT_EQ(c.cameraToWorld.rows[3].x, 1.0f);
    EXPECT_FLOAT_EQ(c.cameraToWorld.rows[3].z, -20.0f);
    // The scale goes back to 1 so that the following angles show the widening alone.
    f.cameras.FovScale = 1.0f;
    // A wide screen widens the angle.
    f.env.screenWidth = 2560;
    ASSERT_TRUE(f.cameras.BuildCamera(c, CameraRecord(f.data, 1, 60.0f, 1.0f, 1, 0, 0), f.env));
    // Aspect 2560 / 1080 = 2.3704: 0.5774 * 5.6187 / 1.7778 = 1.8247, and twice its arc tangent is
    // 2.1389.
    EXPECT_NEAR(c.fieldOfView, 2.1389311f, 1e-5f);
    // Byte 97 widens any aspect above 1; without it 1.5 stays as it is.
    ASSERT_TRUE(f.cameras.BuildCamera(c, CameraRecord(f.data, 1, 60.0f, 1.5f, 0, 1, 0), f.env));
    EXPECT_NEAR(c.fieldOfView, 1.2620802f, 1e-5f);
    ASSERT_TRUE(f.cameras.BuildCamera(c, CameraRecord(f.data, 1, 60.0f, 1.5f, 0, 0, 0), f.env));
    EXPECT_NEAR(c.fieldOfView, 1.0471975f, 1e-6f);
    EXPECT_FLOAT_EQ(c.aspect, 1.5f);
    // Byte 98 hands out the default camera.
    EXPECT_FALSE(f.cameras.BuildCamera(c, CameraRecord(f.data, 1, 60.0f, 1.5f, 0, 0, 1), f.env));
    // The earlier builds left x at 1, so 6.4 shows that the camera was overwritten although the
    // call returned false.
    EXPECT_FLOAT_EQ(c.cameraToWorld.rows[3].x, 6.4f);
}

// The list order is 300, 100, 200, 50, 25. Record 200 asks for the default camera and uses up no
// slot, so 50 still fits as the third and 25 comes too late.
TEST(UICameraManager, RebuildKeepsThreeCamerasSortedAndFindsTheMainOne)
{
    CameraFixture f;
    uint8_t* records[5] = {CameraRecord(f.data, 300, 50.0f, 1.7777778f, 0, 0, 0),
                           CameraRecord(f.data, 100, 50.0f, 1.5f, 0, 0, 0),
                           CameraRecord(f.data, 200, 50.0f, 1.5f, 0, 0, 1),
                           CameraRecord(f.data, 50, 50.0f, 2.0f, 0, 1, 0),
                           CameraRecord(f.data, 25, 50.0f, 1.0f, 0, 0, 0)};
    f.data.PointerList(f.list, 32, records, 5);
    ASSERT_TRUE(f.cameras.Prepare(f.env));
    EXPECT_TRUE(f.cameras.IsReady());
    // The default-camera record is left out; no more than three are built.
    EXPECT_EQ(f.cameras.namedCount, 3u);
    ASSERT_EQ(f.cameras.mapCount, 3u);
    EXPECT_EQ(f.cameras.mapHashes[0], 50u);
    EXPECT_EQ(f.cameras.mapHashes[1], 100u);
    EXPECT_EQ(f.cameras.mapHashes[2], 300u);
    EXPECT_EQ(f.cameras.FindCamera(200), nullptr);
    EXPECT_EQ(f.cameras.FindCamera(25), nullptr);
    ASSERT_NE(f.cameras.FindCamera(100), nullptr);
    // Aspect 1.5 with byte 97 clear is off 16:9, which marks the entry as reshaped.
    EXPECT_EQ(f.cameras.FindCamera(100)->reshaped, 1);
    EXPECT_EQ(f.cameras.FindCamera(300)->reshaped, 0);
    // Byte 97 keeps the 16:9 shape: never reshaped.
    EXPECT_EQ(f.cameras.FindCamera(50)->reshaped, 0);
    EXPECT_FLOAT_EQ(f.cameras.FindCamera(100)->camera->aspect, 1.5f);
    // Hash 300 sorts last in the table but is listed first, and the list order decides the main
    // camera.
    EXPECT_EQ(f.cameras.GetMainCamera(), f.cameras.FindCamera(300)->camera);
    EXPECT_FALSE(f.cameras.IsMainCameraReshaped());
    f.cameras.SetMainCamera(100);
    EXPECT_TRUE(f.cameras.IsMainCameraReshaped());
}

TEST(UICameraManager, CameraRecordsOutsideTheListsResourceAreNotRead)
{
    CameraFixture f;
    // A word that names no place in the resource, one camera that lies whole in it, and a record
    // whose end lies past the resource's end; the list's count runs past its array as well.
    uint8_t* whole = CameraRecord(f.data, 100, 50.0f, 1.5f, 0, 0, 0);
    uint8_t* array = f.data.Record(12);
    uint8_t* cut = CameraRecord(f.data, 200, 50.0f, 1.5f, 0, 0, 0);
    B::U32(array, 0, 0xBEBEBEB0u);
    B::Ptr(array, 4, whole);
    B::Ptr(array, 8, cut);
    B::Ptr(f.list, 32, array);
    B::U32(f.list, 36, 1000);
    ResourceEntry* entry = f.data.HandleOf(f.list).entry.Get();
    // The resource now ends 60 bytes into `cut`, short of the 99 a camera record needs, while
    // `whole` still lies inside.
    entry->size[MAIN] = uint32_t(cut + 60 - entry->Main());
    ASSERT_TRUE(f.cameras.Prepare(f.env));
    EXPECT_EQ(f.cameras.namedCount, 1u);
    EXPECT_NE(f.cameras.FindCamera(100), nullptr);
    EXPECT_EQ(f.cameras.FindCamera(200), nullptr);
    // The main camera is taken from list entry 0 and does not move on to the next readable record.
    EXPECT_EQ(f.cameras.GetMainCamera(), nullptr) << "the first entry is no camera";
}

TEST(UICameraManager, ScreenSizeChangeRebuildsFromTheScreenAspect)
{
    CameraFixture f;
    uint8_t* records[1] = {CameraRecord(f.data, 9, 50.0f, 1.0f, 1, 0, 0)};
    f.data.PointerList(f.list, 32, records, 1);
    ASSERT_TRUE(f.cameras.Prepare(f.env));
    // The record's aspect is 1.0, but byte 96 puts the screen's 16:9 in its place.
    EXPECT_FALSE(f.cameras.IsMainCameraReshaped());
    EXPECT_NEAR(f.cameras.FindCamera(9)->camera->fieldOfView, 50.0f * 0.017453292f, 1e-6f);
    // A new scale rebuilds the ready cameras at once.
    f.cameras.SetFovScale(1.1f, f.env);
    EXPECT_NEAR(f.cameras.FindCamera(9)->camera->fieldOfView, 50.0f * 0.017453292f * 1.1f, 1e-6f);
    f.cameras.SetFovScale(1.0f, f.env);
    f.env.screenWidth = 1024;
    f.env.screenHeight = 768;
    ASSERT_TRUE(f.cameras.ScreenSizeChanged(f.env));
    // ScreenSizeChanged just compares; Rebuild stores the new size, which is why the next check is
    // false.
    f.cameras.Rebuild(f.env);
    EXPECT_FALSE(f.cameras.ScreenSizeChanged(f.env));
    EXPECT_FLOAT_EQ(f.cameras.FindCamera(9)->camera->aspect, 1024.0f / 768.0f);
    // 1024 / 768 = 1.333 is off 16:9, so the same record now counts as reshaped.
    EXPECT_TRUE(f.cameras.IsMainCameraReshaped());
}

// State 1 is a load still under way. Prepare leaves its own state at 1, so a later call can still
// succeed.
TEST(UICameraManager, PrepareWaitsForTheConfiguration)
{
    CameraFixture f;
    f.configuration.loadState = 1;
    EXPECT_FALSE(f.cameras.Prepare(f.env));
    EXPECT_EQ(f.cameras.prepareState, 1u);
}

// The bound object: one 64-bit field that carries the two words of a record handle.
struct Selection
{
    uint64_t camera = 0;
};

// Prepare is not called: a selection works from record handles and needs neither the camera list
// nor the named table.
TEST(UICameraManager, SelectionBlendsForHalfASecondAndNullMeansTheDefault)
{
    CameraFixture f;
    CallerBlock block{256 * 1024};
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), 256 * 1024));
    auto bindings = std::make_unique<DovBinding::BindingManager>("Game Logic Module", &heap);
    using T = DovBinding::EBindingValueType;
    ASSERT_TRUE(bindings->RegisterType("CamSel", sizeof(Selection), "test"));
    ASSERT_TRUE(bindings->RegisterField("CamSel", "Camera", nullptr, 0, 1, T::Int64Pair, 0, "test"));
    Selection selection;
    ASSERT_TRUE(bindings->RegisterObject("Sel", "CamSel", &selection, "test"));

    uint8_t* a = CameraRecord(f.data, 1, 40.0f, 1.7777778f, 0, 0, 0, 0.0f, -10.0f);
    uint8_t* b = CameraRecord(f.data, 2, 80.0f, 1.7777778f, 0, 0, 0, 10.0f, -10.0f);
    GameClock clock;
    clock.Init(0.1f);
    clock.running = 1;
    f.env.gameClock = &clock;
    f.cameras.SetScreenCamera(f.data.HandleOf(a), "Sel.Camera", bindings.get(), f.env);
    // Null reads as the default record: nothing to blend.
    ASSERT_NE(f.cameras.GetActiveCamera(), nullptr);
    EXPECT_NEAR(f.cameras.GetActiveCamera()->fieldOfView, 40.0f * 0.017453292f, 1e-6f);
    // No blend has been started yet, so the first camera is shown without one.
    EXPECT_EQ(f.cameras.hasBlendSource, 0);

    const DovResource::THandle hb = f.data.HandleOf(b);
    // Update copies the eight bytes back into a handle in the same way.
    std::memcpy(&selection.camera, &hb, 8);
    f.cameras.Update(bindings.get(), f.env);
    EXPECT_EQ(f.cameras.selected.offset, hb.offset);
    // The Update that notices the change also ticks the new timer: 500000 - 100000.
    EXPECT_EQ(f.cameras.blendTimer.count, 400000);
    const float first = f.cameras.GetActiveCamera()->cameraToWorld.rows[3].x;
    EXPECT_GT(first, 0.0f);
    // A fifth of the time eases to 0.104, so x is about 1.04, below the 2.0 of a straight blend.
    EXPECT_LT(first, 10.0f * 0.2f);
    // Three more ticks leave 100000: 0.8 eases to 0.896, so x is about 8.96.
    for (int i = 0; i < 3; ++i)
        f.cameras.Update(bindings.get(), f.env);
    const float middle = f.cameras.GetActiveCamera()->cameraToWorld.rows[3].x;
    EXPECT_GT(middle, first);
    EXPECT_LT(middle, 10.0f);
    // The fifth tick uses up the half second, and t = 1 lands on b.
    f.cameras.Update(bindings.get(), f.env);
    EXPECT_LE(f.cameras.blendTimer.count, 0);
    EXPECT_NEAR(f.cameras.GetActiveCamera()->cameraToWorld.rows[3].x, 10.0f, 1e-4f);
    EXPECT_NEAR(f.cameras.GetActiveCamera()->fieldOfView, 80.0f * 0.017453292f, 1e-5f);

    // Back to null: the screen's default record again, with a new blend.
    selection.camera = 0;
    // Zero words are the null handle, which Update swaps for the default record; that differs from
    // b, so a full blend starts.
    f.cameras.Update(bindings.get(), f.env);
    EXPECT_EQ(f.cameras.selected.offset, f.data.HandleOf(a).offset);
    EXPECT_EQ(f.cameras.blendTimer.count, 400000);
}

TEST(UICameraManager, BlendEaseRunsFromZeroToOne)
{
    EXPECT_FLOAT_EQ(UICameraBlendEase(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(UICameraBlendEase(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(UICameraBlendEase(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(UICameraBlendEase(0.25f), 0.15625f);
    // Without the clamp the cubic would give 5 at -1 and -4 at 2.
    EXPECT_FLOAT_EQ(UICameraBlendEase(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(UICameraBlendEase(2.0f), 1.0f);
}
} // namespace
