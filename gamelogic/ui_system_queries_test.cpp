#include "gamelogic/ui_system_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gamelogic/game_logic_managers.h"
#include "ui/layouts/map_elements.h"
#include "ui/layouts/text_items.h"
#include "ui/layouts/transform_provider.h"
#include "ui/pages/ui_anchor.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/pages/ui_element_description.h"
#include "ui/pages/ui_material.h"
#include "ui/pages/ui_text_style.h"
#include "ui/runtime/elements/ui_road_map_element.h"

namespace
{
// A font-style record as the configuration and the layouts' text styles name it: the font ids at
// 60 and 64, the colour at 68, the size at 84, the line spacing at 88.
uint8_t* FontStyleRecord(UIRecordBuilder& records, uint32_t font, float size, float red)
{
    uint8_t* r = records.Record(128);
    UIRecordBuilder::U32(r, 60, font);
    UIRecordBuilder::U32(r, 64, font);
    const float colour[4] = {red, 1.0f, 1.0f, 1.0f};
    for (uint32_t c = 0; c < 4; ++c)
        UIRecordBuilder::F32(r, 68 + 4 * c, colour[c]);
    UIRecordBuilder::F32(r, 84, size);
    UIRecordBuilder::F32(r, 88, 33.0f);
    return r;
}

// A block with two texts, a rich text and a shape in its layouts' item table, two cameras and a
// configuration of two font styles.
class UISystemQueriesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        block = std::make_unique<UIManagers>();
        render = records.Record(64);
        promptStyle = FontStyleRecord(records, 610001, 28.0f, 1.0f);
        hudStyle = FontStyleRecord(records, 610002, 20.0f, 0.0f);

        prompt.block.text = u"PRESS START";
        prompt.x.value = 640.0f;
        prompt.y.value = 600.0f;
        prompt.scaleX.value = 1.5f;
        prompt.scaleY.value = 0.5f;
        prompt.rotation.value = 12.0f;
        prompt.size = {300.0f, 40.0f, 0.0f, 0.0f};
        prompt.drawOrder = 7;
        prompt.view = 3;
        prompt.anchor = 4;
        prompt.fontSize = 28.0f;
        prompt.colours[0].value = 0xFF00FF00u;
        prompt.alignment = 1;
        prompt.resource = records.HandleOf(render);
        prompt.fontStyle = records.HandleOf(promptStyle);

        hidden.block.text = u"12";
        hidden.flags = UILayouts::RenderItem::kFlagHidden;
        hidden.overrideColour = 1;
        hidden.colours[0].value = 0xFF0000FFu;
        hidden.colours[1].value = 0xFFFF0000u;

        rich.block.text = u"0:04.42";
        rich.fontSize1 = 20.0f;
        rich.colourA.value = 0xFF123456u;
        rich.alignment = 2;
        rich.fontStyle1 = records.HandleOf(hudStyle);

        block->layoutElements.items[5] = &prompt;
        block->layoutElements.items[9] = &hidden;
        block->layoutElements.items[12] = &rich;
        block->layoutElements.items[20] = &shape;

        mainCamera.camera = &block->cameras.namedCameras[1];
        mainCamera.reshaped = 1;
        block->cameras.mainCamera = &mainCamera;
        block->cameras.selected = records.HandleOf(render);
        block->cameras.FovScale = 1.125f;

        block->config.fontStyles[0] = records.HandleOf(promptStyle);
        block->config.fontStyles[1] = records.HandleOf(hudStyle);
        block->config.fontStyleCount = 2;
    }

    UIRecordBuilder records;
    std::unique_ptr<UIManagers> block;
    uint8_t* render = nullptr;
    uint8_t* promptStyle = nullptr;
    uint8_t* hudStyle = nullptr;
    UILayouts::TextItem prompt;
    UILayouts::TextItem hidden;
    UILayouts::RichTextItem rich;
    UILayouts::ShapeItem shape;
    UICameraManager::Entry mainCamera;
    UISystemQueries queries;
    GameUISystem ui;
};

std::string Text(const UIElementDescription* d)
{
    std::string out;
    for (const char16_t* p = d != nullptr && d->text != nullptr ? d->text->GetText() : u""; *p != 0; ++p)
        out += char(*p);
    return out;
}

// Every field filled from the block equals what its manager answers, one row a field.
TEST_F(UISystemQueriesTest, EachFieldIsWhatItsManagerAnswers)
{
    queries.Fill(block.get(), ui);
    struct Case
    {
        const char* field;
        const void* got;
        const void* want;
    };
    const Case pointers[] = {
        {"currentCamera", ui.currentCamera, &block->cameras.blendedCamera},
        {"defaultCamera", ui.defaultCamera, &block->cameras.defaultCamera},
        {"sceneCamera", ui.sceneCamera, &block->cameras.namedCameras[1]},
    };
    for (const Case& c : pointers)
        EXPECT_EQ(c.got, c.want) << c.field;
    EXPECT_NE(ui.textStyles, nullptr);
    EXPECT_EQ(ui.fieldOfViewScale, 1.125f);
    EXPECT_EQ(ui.cameraLetterbox, 1u);
    EXPECT_EQ(ui.fontCount, 2u);
    EXPECT_EQ(ui.fontIds[0], 610001u);
    EXPECT_EQ(ui.fontIds[1], 610002u);
    EXPECT_EQ(ui.fontIds[2], 0u);
    EXPECT_NE(ui.materials, nullptr);
    // No page supplies its own background.
    EXPECT_EQ(ui.pageDrawsOwnBackground, 0u);
}

// The overlay queues are the "Transition" and "Vantix" feedback queues' message counts; the
// movie's sound pauses once the sound manager stops keeping the UI group audible; the music is
// idle while the song manager holds it (a blip, or neither hold nor enabled).
TEST_F(UISystemQueriesTest, OverlayQueuesMovieAndMusicComeFromTheirManagers)
{
    block->messages.Initialise(nullptr, UIMessageServices{}, nullptr);
    UIMessageQueue* transition = block->messages.FindQueue("Transition");
    UIMessageQueue* vantix = block->messages.FindQueue("Vantix");
    ASSERT_NE(transition, nullptr);
    ASSERT_NE(vantix, nullptr);
    struct Case
    {
        const char* what;
        uint32_t transitionMessages, vantixMessages;
        uint8_t keepUIGroup;
        uint32_t blip;
        uint8_t hold;
        uint32_t enabled;
        uint32_t wantCounts[2];
        uint8_t wantMoviePause, wantMusicIdle;
    };
    const Case cases[] = {
        {"as constructed", 0, 0, 1, 0, 0, 1, {0, 0}, 0, 0},
        {"a transition", 2, 0, 1, 0, 0, 1, {2, 0}, 0, 0},
        {"a vantix message", 0, 3, 1, 0, 0, 1, {0, 3}, 0, 0},
        {"the UI group not kept", 1, 1, 0, 0, 0, 1, {1, 1}, 1, 0},
        {"a blip", 0, 0, 1, 2, 1, 1, {0, 0}, 0, 1},
        {"music neither held nor enabled", 0, 0, 1, 0, 0, 0, {0, 0}, 0, 1},
        {"music held, not enabled", 0, 0, 1, 0, 1, 0, {0, 0}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        transition->ClearAll();
        vantix->ClearAll();
        for (uint32_t i = 0; i < c.transitionMessages; ++i)
            ASSERT_NE(transition->PushBack(), nullptr);
        for (uint32_t i = 0; i < c.vantixMessages; ++i)
            ASSERT_NE(vantix->PushBack(), nullptr);
        block->sounds.KeepUISoundGroup = c.keepUIGroup;
        block->songs.blipState = c.blip;
        block->songs.hold = c.hold;
        block->songs.enabled = c.enabled;
        queries.Fill(block.get(), ui);
        EXPECT_EQ(ui.overlayQueueCounts[0], c.wantCounts[0]);
        EXPECT_EQ(ui.overlayQueueCounts[1], c.wantCounts[1]);
        EXPECT_EQ(ui.moviePause, c.wantMoviePause);
        EXPECT_EQ(ui.musicIdle, c.wantMusicIdle);
    }
    queries.Fill(nullptr, ui);
    EXPECT_EQ(ui.overlayQueueCounts[0], 0u);
    EXPECT_EQ(ui.overlayQueueCounts[1], 0u);
    EXPECT_EQ(ui.moviePause, 0u);
    EXPECT_EQ(ui.musicIdle, 0u);
}

// A UI material resource: the 48-byte material record, the table at 48 and its entries.
uint8_t* UIMaterialResource(UIRecordBuilder& records, uint32_t tag, uint32_t constant, float value)
{
    uint8_t* r = records.Record(176);
    UIRecordBuilder::U32(r, 48, tag);
    // Technique 10: two entries at 80; technique 11: none; technique 12: one at 144.
    UIRecordBuilder::U32(r, 52, 2);
    UIRecordBuilder::U32(r, 56, 80);
    UIRecordBuilder::U32(r, 68, 1);
    UIRecordBuilder::U32(r, 72, 144);
    const uint32_t entries[3][3] = {{constant, 1, 2}, {95, 0, 4}, {93, 3, 1}};
    for (uint32_t e = 0; e < 3; ++e)
    {
        uint8_t* at = r + 80 + 32 * e;
        for (uint32_t w = 0; w < 3; ++w)
            UIRecordBuilder::U32(at, 4 * w, entries[e][w]);
        for (uint32_t c = 0; c < 4; ++c)
            UIRecordBuilder::F32(at, 16 + 4 * c, value + float(e) + 0.125f * float(c));
    }
    return r;
}

// The table answers the three UI materials from their acquired resources, each technique's
// parameters as the resource lists them; a material whose table is spoiled or missing is none,
// and so is any other number. Without a block the table goes, with its handles.
TEST_F(UISystemQueriesTest, TheUIMaterialsAreReadFromTheirResources)
{
    queries.Fill(block.get(), ui);
    ASSERT_NE(ui.materials, nullptr);
    for (uint32_t id : {10240u, 249150u, 249197u})
        EXPECT_EQ(ui.materials->Find(id), nullptr) << id << ": nothing acquired yet";

    DovResource::THandle* handles = queries.MaterialHandles();
    handles[0] = records.HandleOf(UIMaterialResource(records, 0x504D4955u, 91, 2.0f));
    handles[1] = records.HandleOf(UIMaterialResource(records, 0x504D4955u, 97, 2.0f)); // past 96
    handles[2] = records.HandleOf(UIMaterialResource(records, 0x504D4956u, 91, 2.0f)); // not a UI table
    queries.Fill(block.get(), ui);

    const UIMaterial* generic = ui.materials->Find(10240);
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(ui.materials->Find(249150), nullptr);
    EXPECT_EQ(ui.materials->Find(249197), nullptr);
    EXPECT_EQ(ui.materials->Find(77), nullptr);

    struct Row
    {
        uint32_t technique, index, constant, first, count;
        float defaults[4];
    };
    const Row rows[] = {
        {10, 0, 91, 1, 2, {2.0f, 2.125f, 2.25f, 2.375f}},
        {10, 1, 95, 0, 4, {3.0f, 3.125f, 3.25f, 3.375f}},
        {12, 0, 93, 3, 1, {4.0f, 4.125f, 4.25f, 4.375f}},
    };
    const uint32_t counts[3] = {2, 0, 1};
    for (uint32_t t = 0; t < 3; ++t)
    {
        const UIMaterial::Technique* technique = generic->ForTechnique(10 + t);
        ASSERT_NE(technique, nullptr);
        EXPECT_EQ(technique->count, counts[t]) << "technique " << 10 + t;
    }
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "technique " << r.technique << " entry " << r.index);
        const UIMaterialParameter& p = generic->ForTechnique(r.technique)->parameters[r.index];
        EXPECT_EQ(p.constantId, r.constant);
        EXPECT_EQ(p.firstComponent, r.first);
        EXPECT_EQ(p.componentCount, r.count);
        EXPECT_EQ(p.defaults.x, r.defaults[0]);
        EXPECT_EQ(p.defaults.y, r.defaults[1]);
        EXPECT_EQ(p.defaults.z, r.defaults[2]);
        EXPECT_EQ(p.defaults.w, r.defaults[3]);
    }

    queries.Fill(nullptr, ui);
    EXPECT_EQ(ui.materials, nullptr);
    EXPECT_TRUE(queries.MaterialHandles()[0].IsNull());
}

// Images, shapes, masks and the map become the UI module's image (2), mask (7) and road map (4)
// elements, a named image its video (6), with the item's sort key, shown state, layer and render
// instance; an image lays out its box in its colour with its opacity, the video its box with its
// colour and opacity kept apart, a shape its own geometry in its colour and line width; an item
// drawn through masks links their slots.
TEST_F(UISystemQueriesTest, ImagesShapesMasksAndTheMapBecomeTheirElementKinds)
{
    UILayouts::ImageItem image;
    UILayouts::NamedImageItem named;
    UILayouts::MaskItem mask;
    UILayouts::MapItem map;
    UILayouts::ShapeItem frame;
    image.colourWord.value = 0xC0112233u;
    image.opacity.value = 0.5f;
    named.colourWord.value = 0xFF445566u;
    named.opacity.value = 0.25f;
    frame.shape = UILayouts::ShapeItem::kShapeFrame;
    frame.lineWidth = 3.0f;
    frame.SetColourWord(0x80AABBCCu);
    frame.drawMode = UILayouts::kDrawModeMasked;
    frame.maskA = 32;
    frame.maskB = 35;
    // Draw mode 11 without a mask links nothing.
    named.drawMode = UILayouts::kDrawModeMasked;
    struct Case
    {
        uint32_t slot;
        UILayouts::RenderItem* item;
        uint32_t kind;
        uint32_t order;
        uint32_t view;
        bool hidden;
        uint32_t geometry;
        uint32_t tint;
        float lineWidth;
        int32_t linked[2];
    };
    constexpr int32_t kNone = int32_t(UIElementDescription::kNoSlot);
    const Case cases[] = {
        {30, &image, 2, 11, 2, false, 2, 0x60112233u, 1.0f, {kNone, kNone}},
        // The video keeps its colour and opacity apart, as a transformed image does.
        {31, &named, 6, 4, 5, true, 2, 0xFFFFFFFFu, 1.0f, {kNone, kNone}},
        {32, &mask, 7, 19, 1, false, 0, 0xFFFFFFFFu, 1.0f, {kNone, kNone}},
        {33, &map, 4, 3, 6, false, 0, 0xFFFFFFFFu, 1.0f, {kNone, kNone}},
        {34, &frame, 2, 8, 1, false, 1, 0x80AABBCCu, 3.0f, {32, 35}},
    };
    for (const Case& c : cases)
    {
        c.item->drawOrder = c.order;
        c.item->view = c.view;
        c.item->resource = records.HandleOf(render);
        c.item->x.value = 10.0f + float(c.slot);
        if (c.hidden)
            c.item->flags = UILayouts::RenderItem::kFlagHidden;
        block->layoutElements.items[c.slot] = c.item;
    }
    queries.Fill(block.get(), ui);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slot);
        const UIElementDescription* d = ui.GetElementDescription(c.slot);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetKind(), c.kind);
        EXPECT_EQ(d->parameterWord, 0u);
        EXPECT_EQ(d->sortKey, int32_t(c.order));
        EXPECT_EQ(d->visibility, c.hidden ? 0u : 2u);
        EXPECT_EQ(d->layer, c.view);
        // The map element's own transform places the map's rectangle from its corner.
        EXPECT_EQ(d->baseX, c.kind == 4 ? 0.0f : 10.0f + float(c.slot));
        EXPECT_EQ(d->instance[0], uint32_t(uintptr_t(render)));
        EXPECT_EQ(d->roadMap != nullptr, c.kind == 4);
        EXPECT_EQ(d->text, nullptr);
        EXPECT_EQ(d->geometry, c.geometry);
        EXPECT_EQ(d->tintColour, c.tint);
        EXPECT_EQ(d->lineWidth, c.lineWidth);
        EXPECT_EQ(d->linkedSlots[0], c.linked[0]);
        EXPECT_EQ(d->linkedSlots[1], c.linked[1]);
        EXPECT_EQ(d->colour, c.kind == 6 ? 0xFF445566u : 0xFFFFFFFFu);
        EXPECT_EQ(d->opacityFactor, c.kind == 6 ? 0.25f : 1.0f);
    }
    // The fixture's shape: a box (its default code is none) in its default colour.
    const UIElementDescription* s = ui.GetElementDescription(20);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetKind(), 2u);
    EXPECT_EQ(s->geometry, 0u);
    EXPECT_EQ(s->tintColour, 0xFF000000u);
    for (const Case& c : cases)
        block->layoutElements.items[c.slot] = nullptr;
}

// A map item's description carries what its element draws the roads with: the element's camera,
// the item's seven road colours, its map colour as the base colour, its edge clamping as the
// window mode (a full map's 0 draws every road), the UI's road map (no data instance before its
// road data has loaded) and each segment's flags (bit 1: on the route). Its rectangle is placed
// from its corner by the element's transform, so the item's own position and pivot are zero.
TEST_F(UISystemQueriesTest, AMapItemCarriesItsElementsCameraColoursAndTheRoadMap)
{
    auto element = std::make_unique<UILayouts::MapElement>();
    UILayouts::MapItem& item = element->mapItem;
    item.provider = element.get();
    item.x.value = 40.0f;
    item.y.value = 440.0f;
    item.anchor = 4;
    const uint32_t colours[7] = {0xFF0000FFu, 0xFF00FF00u, 0x10203040u, 0x50607080u, 0x90A0B0C0u, 0xD0E0F000u, 1u};
    std::memcpy(item.colours, colours, sizeof colours);
    item.mapColour.value = 0x00B39A8Cu;
    item.edgeClamping = 0;
    item.segments[0].flags = 2;
    item.segments[3].flags = 3;
    item.segments[339].flags = 1;
    block->layoutElements.items[40] = &item;
    queries.Fill(block.get(), ui);
    const UIElementDescription* d = ui.GetElementDescription(40);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetKind(), 4u);
    EXPECT_EQ(d->baseX, 0.0f);
    EXPECT_EQ(d->baseY, 0.0f);
    EXPECT_EQ(d->pivot, 0u);
    ASSERT_NE(d->roadMap, nullptr);
    const UIRoadMapDescription& m = *d->roadMap;
    EXPECT_EQ(m.camera, &element->camera);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(m.colours[i], colours[i]) << i;
    EXPECT_EQ(m.baseColour, 0x00B39A8Cu);
    EXPECT_EQ(m.windowMode, 0u);
    EXPECT_EQ(m.roadMap, static_cast<UIRoadMapMeshes*>(&GetUIRoadMapData()));
    EXPECT_EQ(m.roadMapId[0] != 0, GetUIRoadMapData().GetRoadData() != nullptr) << "none before the road data";
    ASSERT_EQ(m.segmentFlagCount, 340u);
    EXPECT_EQ(m.segmentFlags[0], 2u);
    EXPECT_EQ(m.segmentFlags[1], 0u);
    EXPECT_EQ(m.segmentFlags[3], 3u);
    EXPECT_EQ(m.segmentFlags[339], 1u);
    // A minimap's clamping (1) culls to what its camera sees.
    item.edgeClamping = 1;
    queries.Fill(block.get(), ui);
    ASSERT_NE(ui.GetElementDescription(40), nullptr);
    EXPECT_EQ(ui.GetElementDescription(40)->roadMap->windowMode, 1u);
    block->layoutElements.items[40] = nullptr;
}

// The text items become text descriptions in their own slots, every field from the item; empty
// slots stay empty (the fixture's shape, slot 20, is an image).
TEST_F(UISystemQueriesTest, TextItemsBecomeTextDescriptionsInTheirSlots)
{
    queries.Fill(block.get(), ui);
    for (uint32_t slot = 0; slot < GameUISystem::kElementSlots; ++slot)
    {
        if (slot != 5 && slot != 9 && slot != 12 && slot != 20)
        {
            EXPECT_EQ(ui.GetElementDescription(slot), nullptr) << slot;
        }
    }

    const UIElementDescription* d = ui.GetElementDescription(5);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetKind(), 0u);
    EXPECT_EQ(Text(d), "PRESS START");
    EXPECT_EQ(d->sortKey, 7);
    EXPECT_EQ(d->visibility, 2u);
    EXPECT_EQ(d->layer, 3u);
    EXPECT_EQ(d->parameterWord, 0u);
    EXPECT_EQ(d->instance[0], uint32_t(uintptr_t(render)));
    EXPECT_EQ(d->instance[1], 0u);
    EXPECT_EQ(d->baseX, 640.0f);
    EXPECT_EQ(d->baseY, 600.0f);
    EXPECT_EQ(d->factorX, 1.5f);
    EXPECT_EQ(d->factorY, 0.5f);
    EXPECT_EQ(d->baseAngle, 12.0f);
    EXPECT_EQ(d->width, 300.0f);
    EXPECT_EQ(d->height, 40.0f);
    EXPECT_EQ(d->pivot, 4u);
    EXPECT_EQ(d->textSize, 28.0f);
    EXPECT_EQ(d->textColour, 0xFF00FF00u);
    EXPECT_EQ(d->alignment, 1u);

    // Hidden: shown as off; its override colour wins; no style record, so no style instance.
    const UIElementDescription* h = ui.GetElementDescription(9);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Text(h), "12");
    EXPECT_EQ(h->visibility, 0u);
    EXPECT_EQ(h->textColour, 0xFFFF0000u);
    EXPECT_EQ(h->textStyles[0][0], 0u);
    EXPECT_EQ(h->instance[0], 0u);

    const UIElementDescription* r = ui.GetElementDescription(12);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetKind(), 0u);
    EXPECT_EQ(Text(r), "0:04.42");
    EXPECT_EQ(r->textSize, 20.0f);
    EXPECT_EQ(r->textColour, 0xFF123456u);
    EXPECT_EQ(r->alignment, 2u);
}

// A layout's world matrix as its items' parent: the canvas scaled into the UI camera's units.
class LayoutParent final : public TransformProvider
{
public:
    void GetTransformRelativeTo(KoMathVPU::Matrix44& out, uint32_t) override { out = world; }
    void GetWorldTransform(KoMathVPU::Matrix44& out) override { out = world; }
    KoMathVPU::Matrix44 world = {{{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}, {0.25f, -0.5f, 0, 1}}};
};

// Each description's element is placed by the world matrix of its item's layout, read at the
// fill; an item without a layout stays in canvas units. The placement follows a moved layout at
// the next fill.
TEST_F(UISystemQueriesTest, TheElementsArePlacedByTheirLayoutsWorldMatrix)
{
    LayoutParent layout;
    prompt.provider = &layout;
    rich.provider = &layout;
    queries.Fill(block.get(), ui);
    const auto rowsOf = [](const UIElementDescription* d) {
        KoMathVPU::Matrix44 parent{}, local{};
        d->anchor->GetParentMatrix(parent);
        d->anchor->GetLocalMatrix(local);
        std::vector<float> rows;
        for (const KoMathVPU::Matrix44& m : {parent, local})
            for (const KoMathVPU::Vector4& r : m.rows)
                rows.insert(rows.end(), {r.x, r.y, r.z, r.w});
        return rows;
    };
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<float> placed = {0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0, 0.25f, -0.5f, 0, 1};
    placed.insert(placed.end(), identity.begin(), identity.end());
    std::vector<float> canvas = identity;
    canvas.insert(canvas.end(), identity.begin(), identity.end());
    for (uint32_t slot : {5u, 12u})
    {
        ASSERT_NE(ui.GetElementDescription(slot), nullptr);
        ASSERT_NE(ui.GetElementDescription(slot)->anchor, nullptr);
        EXPECT_EQ(rowsOf(ui.GetElementDescription(slot)), placed) << slot;
    }
    ASSERT_NE(ui.GetElementDescription(9)->anchor, nullptr);
    EXPECT_EQ(rowsOf(ui.GetElementDescription(9)), canvas);

    layout.world.rows[3] = {3.0f, 4.0f, 0.0f, 1.0f};
    queries.Fill(block.get(), ui);
    EXPECT_EQ(rowsOf(ui.GetElementDescription(5))[12], 3.0f);
    EXPECT_EQ(rowsOf(ui.GetElementDescription(5))[13], 4.0f);
    prompt.provider = nullptr;
    rich.provider = nullptr;
}

// A description's style instance fills the style from its item's font-style record: the font id,
// size, colour (packed from linear), line spacing and no caret. An instance it did not hand out
// fills nothing.
TEST_F(UISystemQueriesTest, TheStyleInstancesFillFromTheItemsFontStyles)
{
    queries.Fill(block.get(), ui);
    ASSERT_NE(ui.textStyles, nullptr);
    struct Case
    {
        uint32_t slot;
        uint32_t font;
        float size;
        uint32_t colour;
    };
    for (const Case& c : {Case{5, 610001, 28.0f, 0xFFFFFFFFu}, Case{12, 610002, 20.0f, 0xFFFFFF00u}})
    {
        SCOPED_TRACE(c.slot);
        const UIElementDescription* d = ui.GetElementDescription(c.slot);
        ASSERT_NE(d, nullptr);
        UITextStyle style;
        style.caretIndex = 5;
        ASSERT_TRUE(ui.textStyles->Fill(d->textStyles[0], style));
        EXPECT_EQ(style.fontId, c.font);
        EXPECT_EQ(style.font, nullptr) << "the UI module requests the font";
        EXPECT_EQ(style.size, c.size);
        EXPECT_EQ(style.colour, c.colour);
        EXPECT_EQ(style.lineSpacing, 33.0f);
        EXPECT_EQ(style.caretIndex, -1);
    }
    UITextStyle untouched;
    untouched.fontId = 9;
    // Slot 9's text names no style record; slot 5's does, but not under another tag.
    const uint32_t foreign[][2] = {{0, UISystemQueries::kStyleInstanceTag},
                                   {10, UISystemQueries::kStyleInstanceTag},
                                   {6, 0},
                                   {GameUISystem::kElementSlots + 1, UISystemQueries::kStyleInstanceTag}};
    for (const auto& instance : foreign)
        EXPECT_FALSE(ui.textStyles->Fill(instance, untouched)) << instance[0] << ", " << instance[1];
    EXPECT_EQ(untouched.fontId, 9u);
}

// The next fill answers the block as it is then: an item gone leaves its slot empty, a camera
// deselected is no current camera; without a block every field goes back to its empty answer.
TEST_F(UISystemQueriesTest, EachFillAnswersTheBlockAsItIsThen)
{
    queries.Fill(block.get(), ui);
    ASSERT_NE(ui.GetElementDescription(5), nullptr);
    block->layoutElements.items[5] = nullptr;
    block->cameras.selected = DovResource::THandle();
    block->cameras.mainCamera = nullptr;
    block->config.fontStyleCount = 1;
    rich.block.text = u"0:04.43";
    queries.Fill(block.get(), ui);
    EXPECT_EQ(ui.GetElementDescription(5), nullptr);
    EXPECT_EQ(Text(ui.GetElementDescription(12)), "0:04.43");
    EXPECT_EQ(ui.currentCamera, nullptr);
    EXPECT_EQ(ui.sceneCamera, nullptr);
    EXPECT_EQ(ui.cameraLetterbox, 0u);
    EXPECT_EQ(ui.fontCount, 1u);
    EXPECT_EQ(ui.fontIds[1], 0u);

    queries.Fill(nullptr, ui);
    for (uint32_t slot : {9u, 12u})
        EXPECT_EQ(ui.GetElementDescription(slot), nullptr);
    EXPECT_EQ(ui.textStyles, nullptr);
    EXPECT_EQ(ui.defaultCamera, nullptr);
    EXPECT_EQ(ui.fieldOfViewScale, 1.0f);
    EXPECT_EQ(ui.fontCount, 0u);
    EXPECT_EQ(ui.fontIds[0], 0u);
}
} // namespace
