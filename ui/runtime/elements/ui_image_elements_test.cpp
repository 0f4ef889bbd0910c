/*
 * Drives the overlay elements through Update with hand-filled descriptions and checks the fields
 * and textures that come out, without rendering anything. Update binds the instance, resolves
 * material, mesh and texture from it, and then rebuilds scale, position, colour and parameter
 * blocks, so most tests change the description or the instance and call Update again to see which
 * step reacts. The instance, its data and the rasters are globals shared by all the tests, which
 * is why each set-up writes them afresh. Parameter blocks come from a pool over the fixture's
 * heap, so elements have to be released before that heap shuts down.
 */
#include "ui/runtime/elements/ui_image_elements.h"
#include "ui/runtime/elements/ui_road_map_element.h"
#include "ui/runtime/elements/ui_overlay_test_instance.h"
#include "ui/runtime/elements/ui_text_elements.h"
#include "ui/runtime/elements/ui_trigger_element.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "app/modules/entity_table.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "render/resources/render_records.h"
#include "resource/loader/resource_entry.h"
#include "ui/pages/ui_element_description.h"
#include "ui/pages/ui_compacting_arena.h"
#include "ui/pages/ui_anchor.h"
#include "ui/runtime/animation/element_animator.h"
#include "ui/runtime/ui_module.h"

namespace
{
using namespace UIOverlayTest;
// The image's instance and its data; a second texture's instance, and one without fields.
VastrelInstance& g_image = g_instance;
// Raw field bytes that the elements read through the instance. The word at offset 0 is the
// material id, which one test overwrites in place.
uint8_t* const g_imageData = g_instanceData;
// Its address alone serves as a second identity in the extra-texture test. Only the
// masked-technique test gives it a definition and data.
VastrelInstance g_second;
// Never filled in, so a field lookup through it finds nothing, while its address still differs
// from g_image's.
VastrelInstance g_bare;

// Rewrites the shared instance in place: its address stays the same, so an element already bound
// to it sees the new contents the next time it resolves. It also brings back the fields after a
// test has set the definition's field count to 0.
void MakeImage(uint32_t materialId)
{
    MakeOverlayInstance(materialId);
}

// Gives each test a module, a material table, an image, a mask and a complete description of a
// visible image. Tests for other kinds change description.kind and reuse the rest.
struct ImageFixture : ::testing::Test
{
    std::unique_ptr<UIModule> module = std::make_unique<UIModule>();
    UIImageElement image;
    UIMaskElement mask;
    UIElementDescription description;
    MaterialTable table;
    alignas(16) uint8_t heapMemory[4096];
    MemoryHeap heap;
    // Elements take their parameter blocks through this record. Its liveBlocks count starts at 0,
    // which lets the tests see blocks being taken and given back.
    UIAllocationPoolRecord pool = {0, &heap};

    void SetUp() override
    {
        // The entity table is global, so it is reset on both sides of a test to keep entries from
        // reaching the next one.
        GetEntityTable().Reset();
        ASSERT_TRUE(heap.Init(heapMemory, sizeof heapMemory));
        // Only 77 and 10240 have a UI material here. Any other id, such as 555 or 0, takes the
        // fallback path to 10240.
        table.materials[77] = UIMaterial{};
        table.materials[10240] = UIMaterial{};
        module->uiMaterials = &table;
        MakeImage(77);
        image.Initialise(300, 0, &pool);
        mask.Initialise(301, 0, &pool);
        description.kind = 2;
        description.instance[0] = Address(&g_image);
        // In these tests 2 and 3 count as shown, 0 and 1 as hidden.
        description.visibility = 2;
        description.width = 64.0f;
        description.height = 32.0f;
        // The two factors differ so that swapped axes would show: 64 x 1.5 = 96 across and 32 x
        // 0.25 = 8 down.
        description.factorX = 1.5f;
        description.factorY = 0.25f;
        description.baseX = 100.0f;
        description.baseY = 40.0f;
        description.baseAngle = 30.0f;
        description.tintColour = 0x80102030u;
        description.pivot = 4;
        description.linkedSlots[0] = 12;
        description.linkedSlots[1] = 13;
        // Four different values, so each component of a position shows whether the offset was
        // added. The image ignores them; the mask and the unplaced transformed image add them.
        description.offset = {5.0f, 6.0f, 7.0f, 8.0f};
    }
    void TearDown() override
    {
        // The elements go before the heap their blocks live in. Some tests have already released
        // the image, so Release has to accept a second call on the same element.
        image.Release(*module);
        mask.Release(*module);
        heap.Shutdown();
        GetEntityTable().Reset();
    }
};
} // namespace

TEST(ElementFactories, EveryKindIsItsOwnClass)
{
    EXPECT_EQ(kUIElementFactories[0].size, sizeof(UITextElement));
    EXPECT_EQ(kUIElementFactories[1].size, sizeof(UIHighlightTextElement));
    EXPECT_EQ(kUIElementFactories[2].size, sizeof(UIImageElement));
    EXPECT_EQ(kUIElementFactories[3].size, sizeof(UITransformedImageElement));
    EXPECT_EQ(kUIElementFactories[6].size, sizeof(UIVideoElement));
    EXPECT_EQ(kUIElementFactories[7].size, sizeof(UIMaskElement));
    // One buffer serves every kind in turn: each construct call builds over the previous element,
    // whose destructor is not run.
    alignas(16) static uint8_t storage[1u << 16];
    // Checked for every factory before anything is constructed, because a larger class would write
    // past the end of the buffer.
    for (const UIElementFactory& f : kUIElementFactories)
        ASSERT_LE(f.size, sizeof storage);
    for (uint32_t kind : {0u, 1u, 2u, 3u, 6u, 7u})
    {
        auto* e = static_cast<UIOverlayElement*>(kUIElementFactories[kind].construct(storage));
        EXPECT_EQ(e->GetKind(), kind);
        EXPECT_EQ(e->GetRenderPath(), UIElement::kOverlayPath) << kind;
    }
    // Kinds 4 and 5 report the scene path instead of the overlay path, so they are checked apart
    // and through the base pointer only.
    EXPECT_EQ(kUIElementFactories[4].size, sizeof(UIRoadMapElement));
    EXPECT_EQ(kUIElementFactories[5].size, sizeof(UITriggerElement));
    for (uint32_t kind : {4u, 5u})
        EXPECT_EQ(kUIElementFactories[kind].construct(storage)->GetRenderPath(), UIElement::kScenePath) << kind;
}

TEST_F(ImageFixture, AnImageBindsItsInstanceOnceAndResolvesMaterialMeshAndTexture)
{
    image.Update(description, *module, 0);
    EXPECT_EQ(image.bound, 1);
    EXPECT_EQ(image.visible, 1);
    EXPECT_EQ(image.materialId, 77u);
    EXPECT_EQ(image.material, table.Find(77));
    // The primitive and the rasters are plain test storage. Only their addresses are compared.
    EXPECT_EQ(image.meshPrimitive, reinterpret_cast<const RenderPrimitive*>(g_primitive));
    EXPECT_EQ(image.texture, reinterpret_cast<const KoRaster*>(g_rasters[0]));
    EXPECT_TRUE(image.Matches(description));

    // Once resolved only the texture is read again.
    Put<uint32_t>(g_imageData + 0, 10240);
    // Id 10240 has a UI material too, so an element that read its instance again in full would now
    // report 10240. It stays at 77 while the texture follows the changed word.
    Put<uint32_t>(g_textureWord, Address(g_rasters[1]));
    image.Update(description, *module, 0);
    EXPECT_EQ(image.materialId, 77u);
    EXPECT_EQ(image.texture, reinterpret_cast<const KoRaster*>(g_rasters[1]));

    // Another instance in the description: no longer the same element.
    description.instance[0] = Address(&g_bare);
    // Matches is asked separately because Update does not act on a changed instance: the next call
    // keeps the first binding.
    EXPECT_FALSE(image.Matches(description));
    image.Update(description, *module, 0);
    EXPECT_EQ(image.instanceRef.container.Get(), &g_image) << "bound once";
    // The original instance goes back in as well, so that only the kind can make the match fail.
    description.kind = 7;
    description.instance[0] = Address(&g_image);
    EXPECT_FALSE(image.Matches(description)) << "another kind";
}

TEST_F(ImageFixture, AMaterialIdWithoutAUIMaterialFallsBackTo10240)
{
    MakeImage(555);
    image.Update(description, *module, 0);
    // The fallback replaces the stored id as well as the material pointer, so 555 can't be read
    // back from the element.
    EXPECT_EQ(image.materialId, 10240u);
    EXPECT_EQ(image.material, table.Find(10240));
    // Falling back counts as resolved when the mesh is there, so the lookup is not repeated on
    // later frames.
    EXPECT_EQ(image.resolvePending, 0);
}

TEST_F(ImageFixture, TheRebuildPlacesColoursAndLinksTheImage)
{
    UIShaderParameterRecord record = {};
    record.constantTag = 93;
    record.componentCount = 4;
    record.value = {1, 2, 3, 4};
    description.parameterRecords[0] = record;
    description.parameterRecordCount = 1;
    // Geometry and line width are copied even though this image has a mesh and would draw that
    // instead.
    description.geometry = UIElementDescription::kFrameGeometry;
    description.lineWidth = 3.5f;
    image.Update(description, *module, 0);
    EXPECT_EQ(image.geometry, UIElementDescription::kFrameGeometry);
    EXPECT_EQ(image.lineWidth, 3.5f);
    // (w fx, h fy, w fx, w fx) with the animators' scale of 1.
    EXPECT_FLOAT_EQ(image.scale.x, 96.0f);
    EXPECT_FLOAT_EQ(image.scale.y, 8.0f);
    EXPECT_FLOAT_EQ(image.scale.z, 96.0f);
    EXPECT_FLOAT_EQ(image.scale.w, 96.0f);
    // The description holds degrees and the element radians: 30 becomes about 0.5236.
    EXPECT_FLOAT_EQ(image.rotation, 30.0f * 0.017453292f);
    // An image takes the base position without the description's offset, so x is 100 and not 105.
    // The z and w components repeat x.
    EXPECT_FLOAT_EQ(image.position.x, 100.0f);
    EXPECT_FLOAT_EQ(image.position.y, 40.0f);
    EXPECT_FLOAT_EQ(image.position.z, 100.0f);
    EXPECT_FLOAT_EQ(image.position.w, 100.0f);
    EXPECT_EQ(image.colour, 0x80102030u) << "full opacity keeps the tint's alpha";
    EXPECT_EQ(image.pivotIndex, 4u);
    EXPECT_EQ(image.GetLinkedSlot(0), 12);
    EXPECT_EQ(image.GetLinkedSlot(1), 13);
    ASSERT_EQ(image.parameterBlockCount, 1u);
    // An assertion that stops the test, since the next lines dereference the block.
    ASSERT_NE(image.parameterBlocks[0], nullptr);
    EXPECT_EQ(image.parameterBlocks[0]->constantTag, 93);
    EXPECT_EQ(image.parameterBlocks[0]->value.w, 4.0f);
    EXPECT_EQ(pool.liveBlocks, 1u);

    image.Release(*module);
    EXPECT_EQ(pool.liveBlocks, 0u) << "the release gives the blocks back";
    EXPECT_EQ(image.texture, nullptr);
    EXPECT_EQ(image.meshPrimitive, nullptr);
    EXPECT_FALSE(image.instanceRef.IsValid());
    // This value stands for no link. A released element must not keep slots 12 and 13, or it would
    // still point at its old masks.
    EXPECT_EQ(image.GetLinkedSlot(0), 0x7fffffff);
    EXPECT_EQ(image.materialId, 77u) << "kept";
}

TEST_F(ImageFixture, AnInvisibleImageNeitherResolvesNorRebuilds)
{
    description.visibility = 1;
    image.Update(description, *module, 0);
    // Binding does not wait for visibility, so an element that was never shown can still hold a
    // reference that Release has to drop.
    EXPECT_EQ(image.bound, 1) << "bound even while hidden";
    EXPECT_EQ(image.visible, 0);
    EXPECT_EQ(image.materialId, 0u);
    // Still the starting scale of 1, where a rebuild would have given 96.
    EXPECT_EQ(image.scale.x, 1.0f);
    // Nothing is lost by hiding: the resolve is only put off, and the first Update after the
    // element is shown carries it out.
    description.visibility = 2;
    image.Update(description, *module, 0);
    EXPECT_EQ(image.materialId, 77u);
}

TEST_F(ImageFixture, AHiddenMaskResolvesAndRebuildsOnceThenWaitsToBeShown)
{
    description.kind = 7;
    description.visibility = 0;
    // Initialise leaves the resolve pending, and that flag lets a mask through one full pass while
    // hidden. Without it, elements linked to a mask that is never shown would have no texture or
    // rectangle.
    ASSERT_EQ(mask.resolvePending, 1);
    mask.Update(description, *module, 0);
    EXPECT_EQ(mask.resolvePending, 0);
    EXPECT_EQ(mask.materialId, 77u);
    // The base position plus the mask's offset.
    EXPECT_FLOAT_EQ(mask.position.x, 105.0f);
    EXPECT_FLOAT_EQ(mask.position.y, 46.0f);
    EXPECT_FLOAT_EQ(mask.position.z, 107.0f);
    EXPECT_FLOAT_EQ(mask.position.w, 108.0f);
    // A hidden mask still hands out its texture, unlike a hidden video, which gives null.
    EXPECT_EQ(mask.GetTexture(), reinterpret_cast<const KoRaster*>(g_rasters[0]));

    description.baseX = 500.0f;
    mask.Update(description, *module, 0);
    EXPECT_FLOAT_EQ(mask.position.x, 105.0f) << "no rebuild while hidden";
    // Once shown, the mask rebuilds from the current base: 500 + 5 = 505.
    description.visibility = 3;
    mask.Update(description, *module, 0);
    EXPECT_FLOAT_EQ(mask.position.x, 505.0f);

    // Any material id with a UI material takes the offset, 1 as well as 77.
    table.materials[1] = UIMaterial{};
    // The shared instance now carries id 1. The first mask has already resolved and is not updated
    // again, so only the new mask reads it.
    MakeImage(1);
    UIMaskElement other;
    other.Initialise(303, 0, &pool);
    other.Update(description, *module, 0);
    EXPECT_EQ(other.materialId, 1u);
    EXPECT_FLOAT_EQ(other.position.x, 505.0f);
    // The fixture does not know this mask, so it is released by hand while the heap is still up.
    other.Release(*module);
}

TEST_F(ImageFixture, AnInstanceWithoutItsFieldsLeavesTheImageUndrawn)
{
    // The data bytes stay as they were. With no fields in the definition, the lookups by name
    // fail.
    g_definition.head.fieldCount = 0;
    image.Update(description, *module, 0);
    EXPECT_EQ(image.materialId, 10240u) << "no MaterialRef: id 0, which has no UI material";
    EXPECT_FALSE(image.meshRef.IsValid());
    EXPECT_EQ(image.meshPrimitive, nullptr);
    EXPECT_EQ(image.texture, nullptr);
    EXPECT_EQ(image.scale.x, 1.0f) << "no mesh: no rebuild";
    MakeImage(77);
    image.Update(description, *module, 0);
    // A missing mesh keeps the element reading its instance, so even the fallback id 10240 gives
    // way to 77 here. With a mesh, the first result would have stood.
    EXPECT_EQ(image.materialId, 77u) << "without a mesh the instance is read again";
    EXPECT_TRUE(image.meshRef.IsValid());
    EXPECT_EQ(image.meshPrimitive, reinterpret_cast<const RenderPrimitive*>(g_primitive));
}

namespace
{
// A quarter turn about z with a translation of (4, 5, 6) in the last row. It is not the identity,
// so it counts as a placement, and the 4 in row 3 shows which matrix a result came from.
KoMathVPU::Matrix44 Turned()
{
    KoMathVPU::Matrix44 m = {};
    m.rows[0] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[1] = {-1.0f, 0.0f, 0.0f, 0.0f};
    m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    m.rows[3] = {4.0f, 5.0f, 6.0f, 1.0f};
    return m;
}

struct TransformedFixture : ImageFixture
{
    UITransformedImageElement transformed;

    void SetUp() override
    {
        // The base set-up comes first because it initialises the heap behind the pool that
        // Initialise is given.
        ImageFixture::SetUp();
        transformed.Initialise(302, 0, &pool);
        description.kind = 3;
        // Differs from the tint 0x80102030 in its colour bytes, so the result shows that this kind
        // takes colour and opacityFactor instead of the tint.
        description.colour = 0x80445566u;
        description.opacityFactor = 0.5f;
    }
    void TearDown() override
    {
        // Released before the base tear-down, which shuts the pool's heap.
        transformed.Release(*module);
        ImageFixture::TearDown();
    }
};
} // namespace

TEST_F(TransformedFixture, InitialiseStartsInScreenSpaceWithoutASecondTexture)
{
    // The fields are dirtied first, so the checks prove that Initialise resets an element that was
    // in use and does not lean on the default values.
    transformed.usesPlacement = 1;
    transformed.height = 3.0f;
    transformed.secondTextureBound = 1;
    transformed.Initialise(302, 0, &pool);
    EXPECT_EQ(transformed.usesPlacement, 0u);
    EXPECT_EQ(transformed.height, 0.0f);
    EXPECT_EQ(transformed.secondTextureBound, 0u);
    EXPECT_FALSE(transformed.secondTextureRef.IsValid());
    EXPECT_EQ(transformed.placement.rows[0].x, 1.0f);
    EXPECT_EQ(transformed.placement.rows[3].w, 1.0f);
    EXPECT_EQ(transformed.placement.rows[3].x, 0.0f);
    EXPECT_EQ(transformed.technique, 10u);
}

TEST_F(TransformedFixture, AnIdentityPlacementDrawsInScreenSpaceAtTheOffset)
{
    // The placement is left at the description's default, the identity, which the element takes as
    // having none.
    transformed.Update(description, *module, 0);
    EXPECT_EQ(transformed.usesPlacement, 0u);
    EXPECT_FLOAT_EQ(transformed.position.x, 105.0f);
    EXPECT_FLOAT_EQ(transformed.position.y, 46.0f);
    EXPECT_FLOAT_EQ(transformed.position.z, 107.0f);
    EXPECT_FLOAT_EQ(transformed.position.w, 108.0f);
    // The colour's alpha 128 x factor 0.5 x opacity 1.
    EXPECT_EQ(transformed.colour, 0x40445566u);
    KoMathVPU::Matrix44 world, view, out;
    transformed.GetWorldMatrix(world);
    EXPECT_EQ(world.rows[3].x, 0.0f) << "no anchor: identity";
    EXPECT_EQ(world.rows[1].y, 1.0f);
    view = Turned();
    transformed.TransformView(view, out);
    EXPECT_EQ(out.rows[3].x, 4.0f) << "the view it is given";
    // Layers other than 4 and 6 move passes 25 and 22 to the overlay's.
    const struct
    {
        // Stage 24 stays 24 on layer 1, and layer 5 still moves although it lies between the two
        // exempt layers.
        uint32_t layer, stage, expected;
    } cases[] = {{0, 25, 26}, {0, 22, 23}, {1, 24, 24}, {4, 25, 25}, {6, 22, 22}, {5, 25, 26}};
    for (const auto& c : cases)
    {
        // StageFor reads the layer at the time of the call, so no Update is needed between cases.
        transformed.layer = c.layer;
        EXPECT_EQ(transformed.StageFor(c.stage), c.expected) << c.layer << " " << c.stage;
    }
}

TEST_F(TransformedFixture, APlacementLaysTheImageFlatAtItsHeightSeenThroughTheMatrix)
{
    description.placement = Turned();
    description.placementHeight = 12.0f;
    transformed.Update(description, *module, 0);
    EXPECT_EQ(transformed.usesPlacement, 1u);
    EXPECT_FLOAT_EQ(transformed.position.x, 100.0f) << "no offset with a placement";
    KoMathVPU::Matrix44 world, out;
    transformed.GetWorldMatrix(world);
    // x stays, y goes to -z, at (x, height, y): the whole matrix, row by row.
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {100, 12, 40, 1}};
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_FLOAT_EQ(world.rows[r].x, expected[r][0]) << r;
        EXPECT_FLOAT_EQ(world.rows[r].y, expected[r][1]) << r;
        EXPECT_FLOAT_EQ(world.rows[r].z, expected[r][2]) << r;
        EXPECT_FLOAT_EQ(world.rows[r].w, expected[r][3]) << r;
    }
    // The view passed in is all zeros, so the 4 can only come from the placement.
    transformed.TransformView(KoMathVPU::Matrix44{}, out);
    EXPECT_EQ(out.rows[3].x, 4.0f) << "the placement replaces the view";
    // Centred before it turns: pivot (0.5, 0.5) whatever the description's pivot.
    transformed.rotation = 0.0f;
    KoMathVPU::Matrix44 local;
    // The description's 30 degrees would mix into the translation. With the rotation at 0 it is
    // plainly minus half the scale: -0.5 x 96 = -48 and -0.5 x 8 = -4.
    transformed.GetLocalMatrix(local);
    EXPECT_FLOAT_EQ(local.rows[3].x, -48.0f);
    EXPECT_FLOAT_EQ(local.rows[3].y, -4.0f);
    transformed.layer = 0;
    // On layer 0 an image without a placement would go from 25 to 26.
    EXPECT_EQ(transformed.StageFor(25), 25u) << "placed images keep their pass";
}

TEST_F(TransformedFixture, ASecondTextureThatResolvesSwitchesToTheMaskedTechnique)
{
    // The second texture's instance has its own "TextureHandle".
    g_second.definition.entry = &g_definitionEntry;
    // Both instances read the same bytes, so the second texture resolves to the same raster as the
    // image's own.
    g_second.data = g_imageData;
    description.secondTextureSwitch = 1;
    description.secondTexture[0] = Address(&g_second);
    transformed.Update(description, *module, 0);
    EXPECT_EQ(transformed.secondTextureBound, 1u);
    EXPECT_EQ(transformed.technique, 11u);
    EXPECT_EQ(transformed.secondTexture, reinterpret_cast<const KoRaster*>(g_rasters[0]));

    // A reference without the field: technique 10 and no second texture.
    transformed.secondTextureRef.container = &g_bare;
    // The reference is swapped on the element itself. The second texture and the technique are
    // worked out again on each Update, so the mask falls away as soon as the field can't be found.
    transformed.Update(description, *module, 0);
    EXPECT_EQ(transformed.technique, 10u);
    EXPECT_EQ(transformed.secondTexture, nullptr);

    // A texture word in the description replaces the element's own.
    description.textureOverride = Address(g_rasters[1]);
    // The word is the raster's own address, so it needs no instance and wins over g_rasters[0],
    // which the instance still names.
    transformed.Update(description, *module, 0);
    EXPECT_EQ(transformed.GetTexture(), reinterpret_cast<const KoRaster*>(g_rasters[1]));

    transformed.Release(*module);
    EXPECT_FALSE(transformed.secondTextureRef.IsValid());
    EXPECT_EQ(transformed.secondTexture, nullptr);
}

TEST_F(ImageFixture, AVideoShowsTheMoviesFirstPlaneAndTakesTechnique12OverTheFallbackMaterial)
{
    UIVideoElement video;
    video.Initialise(304, 0, &pool);
    description.kind = 6;
    MakeImage(555); // no UI material: the fallback
    video.Update(description, *module, 0);
    // The video keeps a pointer to the module's movie and reads it live, so the module has to
    // outlive the element.
    EXPECT_EQ(video.player, &module->movie);
    EXPECT_EQ(video.materialId, 10240u);
    EXPECT_EQ(video.technique, 12u);
    EXPECT_EQ(video.GetTexture(), nullptr) << "no movie plays";

    module->movie.state = MovieController::Playing;
    // Both conditions are needed, a playing movie and a frame. GetTexture sees the change at once,
    // with no Update in between.
    module->movie.frameTextures[0] = reinterpret_cast<KoRaster*>(g_rasters[1]);
    EXPECT_EQ(video.GetTexture(), reinterpret_cast<const KoRaster*>(g_rasters[1]));
    module->movie.state = MovieController::Idle;
    EXPECT_EQ(video.GetTexture(), nullptr) << "a frame word without a playing movie";
    module->movie.state = MovieController::Playing;
    description.visibility = 1;
    // Visibility, unlike the movie's state, reaches the element only through Update.
    video.Update(description, *module, 0);
    EXPECT_EQ(video.GetTexture(), nullptr) << "hidden";
    video.Release(*module);

    // Over a UI material of its own it keeps the plain technique.
    UIVideoElement own;
    own.Initialise(305, 0, &pool);
    MakeImage(77);
    description.visibility = 2;
    // Id 77 has a UI material, so the fallback is not taken and technique 12 is not chosen.
    own.Update(description, *module, 0);
    EXPECT_EQ(own.technique, 10u);
    own.Release(*module);
}

namespace
{
struct PixelateAnimator : DovUIAnimation::ElementAnimator
{
};

// An animator whose intro list pixelates by 40 over a second, half-way through.
struct PixelateFixture : ImageFixture
{
    void SetUp() override
    {
        ImageFixture::SetUp();
        // The animator works from a heap of its own, so pool.liveBlocks stays a count of the
        // image's parameter blocks.
        ASSERT_TRUE(animatorHeap.Init(animatorMemory, sizeof animatorMemory));
        factory.pool = &animatorHeap;
        ASSERT_TRUE(animator.InitBase(&animatorHeap, true, false, false));
        DovUIAnimation::TextEffectRecordList records;
        DovUIAnimation::TextEffectRecord& r = records.records[records.count++];
        r.kind = DovUIAnimation::LookupEffectKind("PIXELATE");
        r.startUs = 0;
        // 1000 ms become 1,000,000 microseconds, so advancing by 500,000 lands half-way and the
        // effect of 40 evaluates to 20.
        r.durationUs = DovUIAnimation::ScriptMillisecondsToMicroseconds(1000);
        r.parameters.Append("40");
        DovUIAnimation::AppendEffects(animator, 0, records, factory, nullptr);
        // The order matters: the effects are in the list before the intro starts, the clock then
        // moves, and Evaluate comes last to produce the output the image reads.
        animator.SetStateAndRestart(DovUIAnimation::kAnimatorIntro);
        animator.UpdateTimingAndEnds(500000, nullptr);
        animator.Advance(500000);
        animator.Evaluate();
        animators.animators[animators.count++] = &animator;
        description.animators = &animators;
    }
    void TearDown() override
    {
        image.Release(*module);
        // The animator gives its memory back before the heap it came from is shut down.
        animator.DestroyBase(&animatorHeap);
        animatorHeap.Shutdown();
        ImageFixture::TearDown();
    }
    alignas(16) uint8_t animatorMemory[16384];
    MemoryHeap animatorHeap;
    DovUIAnimation::TextEffectFactory factory;
    PixelateAnimator animator;
    DovUIAnimation::AnimatorArray animators;
};

// An animator past its trigger whose output gives an alpha and a colour of its own.
struct HeldAnimator : DovUIAnimation::ElementAnimator
{
    HeldAnimator(float alpha, uint32_t colour)
    {
        // The output pointer refers to a member of the same object, so the animator has to stay
        // where it was built. A copy could still read the original's block.
        output = &block;
        block.alpha = alpha;
        block.colour = colour;
        // With 0 the block's colour is applied; a test sets 1 to have it ignored.
        block.colourUntouched = 0;
        // The block starts zeroed, so the scales are set to 1 to leave the element's size alone.
        block.scaleResult[0] = block.scaleResult[1] = 1.0f;
        block.scaleXY[0] = block.scaleXY[1] = 1.0f;
        state = DovUIAnimation::kAnimatorLoop;
    }
    DovUIAnimation::AnimationOutput block = {};
};

// An anchor whose matrices are all the identity, so that its parent animators are the only thing
// it contributes.
class ParentAnchor final : public UIAnchor
{
public:
    void GetAttachmentTransform(uint32_t, KoMathVPU::Matrix44& out) const override { out = Identity(); }
    void GetParentMatrix(KoMathVPU::Matrix44& out) const override { out = Identity(); }
    void GetLocalMatrix(KoMathVPU::Matrix44& out) const override { out = Identity(); }
    static KoMathVPU::Matrix44 Identity()
    {
        KoMathVPU::Matrix44 m = {};
        m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
        return m;
    }
};
} // namespace

TEST_F(PixelateFixture, APixelateEffectAddsItsZBlockAfterTheRecordsAndSwitchesToTechnique11)
{
    UIShaderParameterRecord record = {};
    record.constantTag = 93;
    record.componentCount = 2;
    description.parameterRecords[0] = record;
    description.parameterRecordCount = 1;
    image.Update(description, *module, 0);
    // Technique 11 comes from the pixelate effect here, as a plain image has no second texture.
    EXPECT_EQ(image.technique, 11u);
    ASSERT_EQ(image.parameterBlockCount, 2u);
    EXPECT_EQ(image.parameterBlocks[0]->constantTag, 93);
    ASSERT_NE(image.parameterBlocks[1], nullptr);
    EXPECT_EQ(image.parameterBlocks[1]->constantTag, 90);
    // 40 half-way through its second: 40 x 0.5 = 20.
    EXPECT_FLOAT_EQ(image.parameterBlocks[1]->value.x, 20.0f);
    EXPECT_EQ(image.parameterBlocks[1]->techniqueIndex, 1);
    EXPECT_EQ(pool.liveBlocks, 2u);
    // The next frame matches the records again, then the entry comes back.
    image.Update(description, *module, 0);
    EXPECT_EQ(image.parameterBlockCount, 2u);
    // A second pass that failed to give back or reuse the old blocks would push this count above
    // 2.
    EXPECT_EQ(pool.liveBlocks, 2u);
}

TEST_F(PixelateFixture, AFullListOfEightBlocksTakesNoPixelateEntry)
{
    for (uint32_t i = 0; i < 8; ++i)
    {
        description.parameterRecords[i] = {};
        // The tags run 91 to 96 and then 91 and 92 again. None is 90, so a block tagged 90 could
        // only be the pixelate entry.
        description.parameterRecords[i].constantTag = uint8_t(91 + i % 6);
        description.parameterRecords[i].componentCount = 1;
    }
    description.parameterRecordCount = 8;
    image.Update(description, *module, 0);
    EXPECT_EQ(image.parameterBlockCount, 8u);
    // The technique follows the entry: an effect that finds no room for its block must not switch
    // it, or technique 11 would draw without its parameter.
    EXPECT_EQ(image.technique, 10u) << "no entry, no pixelate";
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_NE(image.parameterBlocks[i]->constantTag, 90) << i;
}

TEST_F(ImageFixture, TheExtraTexturesAreCopiedWhenTheirCountChanges)
{
    description.extraTextures[0][0] = Address(&g_texture);
    description.extraTextures[1][0] = Address(&g_second);
    description.extraTextureCount = 2;
    image.Update(description, *module, 0);
    ASSERT_EQ(image.extraTextureCount, 2u);
    EXPECT_EQ(image.extraTextures[0].container.Get(), &g_texture);
    EXPECT_EQ(image.extraTextures[1].container.Get(), &g_second);
    description.extraTextures[0][0] = Address(&g_bare);
    // Only the count is compared, so a different reference under the same count goes unnoticed
    // until the count changes.
    image.Update(description, *module, 0);
    EXPECT_EQ(image.extraTextures[0].container.Get(), &g_texture) << "the same count keeps them";
    description.extraTextureCount = 5;
    image.Update(description, *module, 0);
    EXPECT_EQ(image.extraTextureCount, 2u) << "at most two";
    description.extraTextureCount = 1;
    // Going from 2 to 1 triggers the copy, which now also picks up the reference changed earlier.
    image.Update(description, *module, 0);
    EXPECT_EQ(image.extraTextureCount, 1u);
    EXPECT_EQ(image.extraTextures[0].container.Get(), &g_bare);
    image.Release(*module);
    EXPECT_EQ(image.extraTextureCount, 0u);
}

TEST_F(ImageFixture, OpacityAndColourComeThroughTheAnchorsParentAnimators)
{
    HeldAnimator own(0.5f, 0xffffffffu);
    // Its white is marked untouched, so this animator contributes only its opacity of 0.5.
    own.block.colourUntouched = 1;
    HeldAnimator parent(0.5f, 0x11223344u);
    DovUIAnimation::AnimatorArray animators;
    animators.animators[animators.count++] = &own;
    DovUIAnimation::AnimatorArray parentAnimators;
    parentAnimators.animators[parentAnimators.count++] = &parent;
    ParentAnchor anchor;
    anchor.parentAnimators = &parentAnimators;
    description.animators = &animators;
    description.anchor = &anchor;
    image.Update(description, *module, 0);
    // The animator's colour replaces the tint whole, alpha included: 0x11 stays as it is and is
    // not multiplied by the opacities.
    EXPECT_EQ(image.colour, 0x11223344u) << "the parent's colour first, then the image's own";
    description.anchor = nullptr;
    // Without the anchor the parent no longer takes part, so the link made on the previous Update
    // must not linger. The tint is back, with alpha 128 x 0.5 = 64, or 0x40.
    image.Update(description, *module, 0);
    EXPECT_EQ(image.colour, 0x40102030u) << "its own opacity alone: 0x80 x 0.5";
    anchor.parentAnimators = nullptr;
    description.anchor = &anchor;
    image.Update(description, *module, 0);
    EXPECT_EQ(image.colour, 0x40102030u) << "an anchor without a parent leaves the array's own link";
}
