/*
 * Exercises the element pool, the render items inside its elements and the animation player list.
 * The fixture supplies a pool, a binding tree and manager, a sample to bind to and a heap record
 * whose live block count shows whether owned blocks were given back. Tests find an element by the
 * id its creator wrote, then look at the item behind it. Several fill a table to its last entry
 * and check that the next request is refused.
 */
#include "ui/layouts/layout_elements.h"

#include <gtest/gtest.h>

#include "ui/layouts/animation_set.h"
#include "ui/layouts/layout_test_support.h"
#include "ui/runtime/animation/animation_group.h"

using namespace UILayouts;
using DovUIAnimation::AnimationGroup;

namespace
{
struct ElementFixture : ::testing::Test, LayoutTest::PoolFixture
{
    // The id must name a live element whose item is a ShapeItem: the casts are not checked, and a
    // null from Get would be dereferenced.
    ShapeItem& Shape(uint32_t id) { return static_cast<ShapeItem&>(*static_cast<UIItemElement*>(pool.Get(id))->GetItem()); }
    RenderItem& Item(uint32_t id) { return *static_cast<UIItemElement*>(pool.Get(id))->GetItem(); }
    // Builds a set with one fade track starting at 0. With ownSet at 1 its player runs once
    // attached, without a Start call.
    AnimationSet OwnSet(int64_t durationUs)
    {
        AnimationSet set;
        set.ownSet = 1;
        set.kind = 0;
        AnimationTrack& t = set.lists[0].records[set.lists[0].count++];
        t.kind = DovUIAnimation::kEffectFade;
        t.startUs = 0;
        t.durationUs = durationUs;
        return set;
    }
};
} // namespace

TEST_F(ElementFixture, KindsAndDefaults)
{
    const struct
    {
        UIElement* (*create)(ElementPool&, uint32_t&, uint32_t);
        uint32_t elementKind, itemKind;
    } kinds[] = {{CreateShapeElement, 3, 2},
                 {CreateImageElement, 4, 3},
                 {CreateEmptyElement, 7, 5},
                 {CreateNamedImageElement, 8, 6},
                 {CreateMaskElement, 10, 7}};
    uint32_t slot = 0;
    for (const auto& k : kinds)
    {
        // Starts at a value no slot in this loop has, so an id left unwritten fails the check
        // below.
        uint32_t id = 99;
        UIElement* e = k.create(pool, id, 3);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(id, slot);
        EXPECT_EQ(pool.elements[slot], e);
        EXPECT_EQ(e->GetKind(), k.elementKind);
        RenderItem& item = Item(id);
        EXPECT_EQ(item.GetKind(), k.itemKind);
        EXPECT_FALSE(item.IsTextLike());
        // Each element brings one item and nothing is freed in the loop, so element slots and item
        // entries stay in step.
        EXPECT_EQ(item.tableIndex, slot);
        EXPECT_EQ(pool.items[slot], &item);
        EXPECT_EQ(item.drawMode, 10u);
        EXPECT_EQ(item.maskA, 0x7fffffffu);
        EXPECT_EQ(item.maskB, 0x7fffffffu);
        for (uint64_t key : item.nameKeys)
            EXPECT_EQ(key, NameHash64(""));
        EXPECT_EQ(item.scaleX.value, 1.0f);
        EXPECT_EQ(item.scaleY.value, 1.0f);
        EXPECT_EQ(item.colour.w, 0.0f);
        EXPECT_TRUE(item.resource.IsNull());
        // The empty item is always in view 2.
        EXPECT_EQ(item.view, k.itemKind == kItemEmpty ? 2u : 3u);
        EXPECT_EQ(e->view, 3u);
        ++slot;
    }
    EXPECT_EQ(Shape(0).colourWord, 0xFF000000u);
    EXPECT_EQ(Shape(0).lineWidth, 1.0f);

    // A used item starts over at its next Init.
    ShapeItem& used = Shape(0);
    // Releases the item alone, leaving its element and block in place. That opens table entry 0,
    // which the Init below takes again as the first free entry.
    used.Release(pool, &tree, &manager);
    used.scaleX.value = used.scaleY.value = 5.0f;
    used.x.value = used.y.value = used.rotation.value = 3.0f;
    used.flagByte.value = 1;
    used.colourWord = 1;
    used.shape = 2;
    used.lineWidth = 9.0f;
    used.drawMode = 11;
    used.maskA = used.maskB = 4;
    used.flags = 7;
    used.anchor = 4;
    used.pairCount = 2;
    used.nameKeys[2] = 5;
    used.drawOrder = 8;
    used.colour.x = 2.0f;
    used.size.y = 6.0f;
    // Init does not return the entry it took: the result is the no-element value, and the entry is
    // read from tableIndex.
    EXPECT_EQ(used.Init(pool, 1), 0x7fffffffu);
    EXPECT_EQ(used.tableIndex, 0u);
    EXPECT_EQ(used.scaleX.value, 1.0f);
    EXPECT_EQ(used.scaleY.value, 1.0f);
    EXPECT_EQ(used.x.value, 0.0f);
    EXPECT_EQ(used.y.value, 0.0f);
    EXPECT_EQ(used.rotation.value, 0.0f);
    EXPECT_EQ(used.flagByte.value, 0);
    EXPECT_EQ(used.colourWord, 0xFF000000u);
    EXPECT_EQ(used.shape, 0u);
    EXPECT_EQ(used.lineWidth, 1.0f);
    EXPECT_EQ(used.drawMode, 10u);
    EXPECT_EQ(used.maskA, 0x7fffffffu);
    EXPECT_EQ(used.maskB, 0x7fffffffu);
    EXPECT_EQ(used.flags, 0u);
    EXPECT_EQ(used.anchor, 0u);
    EXPECT_EQ(used.pairCount, 0u);
    EXPECT_EQ(used.nameKeys[2], NameHash64(""));
    EXPECT_EQ(used.drawOrder, 0u);
    EXPECT_EQ(used.colour.x, 0.0f);
    EXPECT_EQ(used.size.y, 0.0f);
    EXPECT_EQ(used.view, 1u);
    uint32_t colour = 1;
    Item(0).GetColourWord(colour);
    EXPECT_EQ(colour, 0xFF000000u);
    // An image answers 0 here although its own colourWord holds 0xFFFFFFFF, so this call is no way
    // to read that word.
    Item(1).GetColourWord(colour);
    EXPECT_EQ(colour, 0u);
    const ImageItem& image = static_cast<const ImageItem&>(Item(1));
    EXPECT_EQ(image.colourWord.value, 0xFFFFFFFFu);
    EXPECT_EQ(image.opacity.value, 1.0f);
    EXPECT_EQ(image.textureTransform.rows[3].w, 1.0f);
}

TEST_F(ElementFixture, ShapeNames)
{
    uint32_t id;
    CreateShapeElement(pool, id, 0);
    const struct
    {
        const char* text;
        uint32_t shape;
    } shapes[] = {{"FRAME", 1}, {"BOX", 2}, {"CIRCLE", 3}, {"box", 0}, {"", 0}, {nullptr, 0}};
    // The same item is parsed repeatedly, so after CIRCLE has set 3 the lower-case box must put it
    // back to 0. Matching is case-sensitive, and an unknown, empty or null name resets the shape.
    for (const auto& s : shapes)
    {
        Shape(id).ParseShape(s.text);
        EXPECT_EQ(Shape(id).shape, s.shape) << (s.text ? s.text : "null");
    }
}

TEST_F(ElementFixture, ThePoolHolds450ElementsAnd470Items)
{
    uint32_t id = 0;
    // Each pass overwrites id, so after the loop it holds the last slot, 449.
    for (uint32_t i = 0; i < ElementPool::kElements; ++i)
        ASSERT_NE(CreateEmptyElement(pool, id, 0), nullptr) << i;
    EXPECT_EQ(id, 449u);
    UIElement* before[ElementPool::kElements];
    std::memcpy(before, pool.elements, sizeof before);
    id = 5;
    EXPECT_EQ(CreateShapeElement(pool, id, 0), nullptr);
    EXPECT_EQ(id, 0x7fffffffu);
    EXPECT_EQ(std::memcmp(before, pool.elements, sizeof before), 0);
    EXPECT_EQ(pool.ItemCount(), 450u);

    // Items past 470 get no entry and are never drawn.
    ShapeItem extra[25];
    // The elements hold entries 0 to 449, so twenty of these items take 450 to 469 and the last
    // five get none.
    for (ShapeItem& s : extra)
        s.Init(pool, 0);
    EXPECT_EQ(extra[19].tableIndex, 469u);
    EXPECT_EQ(extra[20].tableIndex, 0x7fffffffu);
    // Relocating an item without an entry touches no entry.
    RenderItem* last = pool.items[469];
    extra[20].Relocate(pool);
    EXPECT_EQ(pool.items[469], last);
    for (ShapeItem& s : extra)
        s.Release(pool, &tree, &manager);
    EXPECT_EQ(pool.ItemCount(), 450u);

    // A freed slot is the next one taken.
    pool.Free(17, &tree, &manager);
    EXPECT_EQ(pool.elements[17], nullptr);
    EXPECT_EQ(pool.items[17], nullptr);
    CreateMaskElement(pool, id, 0);
    EXPECT_EQ(id, 17u);
}

TEST_F(ElementFixture, ACreatorWithoutBlockRoomLeavesTheSlotFree)
{
    // Slots are free in this pool but 64 bytes cannot hold an image element, so it is the block
    // allocation that fails.
    UICompactingArena small;
    alignas(16) static uint8_t block[64];
    small.Initialise(block, sizeof block);
    pool.blocks = &small;
    uint32_t id = 3;
    EXPECT_EQ(CreateImageElement(pool, id, 0), nullptr);
    EXPECT_EQ(id, 0x7fffffffu);
    EXPECT_EQ(pool.elements[0], nullptr);
    EXPECT_EQ(pool.ItemCount(), 0u);
}

TEST_F(ElementFixture, BindingNeedsAContextAndAText)
{
    uint32_t id;
    UIElement* e = CreateShapeElement(pool, id, 0);
    RenderItem& item = Item(id);
    // Both scale paths have text, but the manager is null. The constants must arrive all the same.
    e->SetLayout(12, 34, "", nullptr, 4, 100, 50, "Sample.Float", "Sample.Float", nullptr, &tree);
    EXPECT_EQ(item.x.value, 12.0f);
    EXPECT_EQ(item.y.value, 34.0f);
    EXPECT_EQ(item.anchor, 4u);
    EXPECT_EQ(item.size.x, 100.0f);
    EXPECT_EQ(item.size.y, 50.0f);
    EXPECT_EQ(item.size.z, 100.0f);
    EXPECT_EQ(item.size.w, 100.0f);
    EXPECT_EQ(item.ownedCount, 0u); // no context: nothing bound
    EXPECT_EQ(heapRecord.liveBlocks, 0u);

    const uint32_t roots = tree.GetRootCount();
    // Three of the four paths have text: x and both scales. The y path is empty, so y keeps its
    // constant 2 and no block is spent on it.
    e->SetLayout(1, 2, "Sample.Float", "", 0, 10, 20, "Sample.Float", "Sample.I32", &manager, &tree);
    EXPECT_EQ(item.ownedCount, 3u);
    EXPECT_EQ(heapRecord.liveBlocks, 3u);
    EXPECT_EQ(item.pathsParsed, 3u);
    EXPECT_NE(item.x.bound.path, nullptr);
    EXPECT_EQ(item.y.bound.path, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(item.x.bound.path) % 16, 0u);
    EXPECT_GE(tree.GetRootCount(), roots);
    EXPECT_EQ(item.y.value, 2.0f);

    // Scaled size follows the scales.
    item.scaleX.value = 2.0f;
    item.scaleY.value = 0.5f;
    // No update has run since the scales were written by hand, so the bound paths have not
    // replaced them: 10 times 2 gives 20 and 20 times 0.5 gives 10, with the scaled width repeated
    // in z and w.
    const KoMathVPU::Vector4 s = e->GetScaledSize();
    EXPECT_EQ(s.x, 20.0f);
    EXPECT_EQ(s.y, 10.0f);
    EXPECT_EQ(s.z, 20.0f);
    EXPECT_EQ(s.w, 20.0f);

    // Release gives every owned block back.
    pool.Free(id, &tree, &manager);
    EXPECT_EQ(heapRecord.liveBlocks, 0u);
}

TEST_F(ElementFixture, OwnedParametersAndPairsStopAtTheirTables)
{
    uint32_t id;
    CreateImageElement(pool, id, 0);
    RenderItem& item = Item(id);
    const uint8_t d[4] = {1, 2, 3, 4};
    // AddParameter returns the index of the new entry, which BindParameter takes later; a full
    // table answers -1.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(item.AddParameter(d, KoMathVPU::Vector4{float(i), 0, 0, 0}), int32_t(i));
    EXPECT_EQ(item.AddParameter(d, KoMathVPU::Vector4{}), -1);
    EXPECT_EQ(item.parameterCount, 8u);
    EXPECT_EQ(item.parameters[7]->value.x, 7.0f);
    EXPECT_EQ(item.parameters[2]->descriptor[3], 4);
    // Index 8 equals the count and is refused without using a block. The accepted path is the
    // ninth owned block, after the eight parameters.
    EXPECT_TRUE(item.BindParameter(0, "Sample.V4", &manager, &tree));
    EXPECT_FALSE(item.BindParameter(8, "Sample.V4", &manager, &tree));
    EXPECT_EQ(item.ownedCount, 9u);
    // Seven more owned blocks fit; the seventeenth binding finds no room.
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_TRUE(item.Bind(item.rotation.bound, "Sample.Float", &manager, &tree)) << i;
    EXPECT_FALSE(item.Bind(item.x.bound, "Sample.Float", &manager, &tree));
    EXPECT_EQ(item.x.bound.path, nullptr);
    EXPECT_EQ(item.ownedCount, 16u);
    EXPECT_EQ(heapRecord.liveBlocks, 16u);

    EXPECT_TRUE(item.AddPair(1, 2));
    EXPECT_TRUE(item.AddPair(3, 4));
    EXPECT_FALSE(item.AddPair(5, 6));
    EXPECT_EQ(item.pairCount, 2u);
    EXPECT_EQ(item.pairs[1][0], 3u);
    EXPECT_EQ(item.pairs[1][1], 4u);

    pool.Free(id, &tree, &manager);
    EXPECT_EQ(heapRecord.liveBlocks, 0u);
}

TEST_F(ElementFixture, AHeapWithoutRoomBindsNothing)
{
    uint32_t id;
    CreateShapeElement(pool, id, 0);
    RenderItem& item = Item(id);
    // Fill the binding heap.
    std::vector<void*> taken;
    // Large blocks take most of the heap and 16-byte ones plug what remains, so neither a path nor
    // a parameter fits.
    while (void* p = bindingHeap.Allocate(4096, 16))
        taken.push_back(p);
    while (void* p = bindingHeap.Allocate(16, 16))
        taken.push_back(p);
    EXPECT_FALSE(item.Bind(item.x.bound, "Sample.Float", &manager, &tree));
    EXPECT_EQ(item.x.bound.path, nullptr);
    EXPECT_EQ(item.ownedCount, 0u);
    const uint8_t d[4] = {};
    EXPECT_EQ(item.AddParameter(d, KoMathVPU::Vector4{}), -1);
    // These blocks were taken straight from the heap, so they are freed by hand; freeing the
    // element gives back what its item owns and no more.
    for (void* p : taken)
        bindingHeap.Free(p);
    pool.Free(id, &tree, &manager);
}

TEST_F(ElementFixture, UpdateReadsPositionsOnlyOnceThePlayerWasRunning)
{
    uint32_t id;
    UIElement* e = CreateShapeElement(pool, id, 0);
    RenderItem& item = Item(id);
    e->SetLayout(3, 4, "Sample.Float", "Sample.Float", 0, 10, 10, "Sample.Float", "Sample.Float", &manager, &tree);
    item.Bind(item.rotation.bound, "Sample.Float", &manager, &tree);
    item.Bind(item.flagByte.bound, "Sample.Bool", &manager, &tree);
    const uint8_t d[4] = {};
    item.BindParameter(uint32_t(item.AddParameter(d, KoMathVPU::Vector4{})), "Sample.V4", &manager, &tree);
    sample.flt = 7.5f;
    sample.flag = 1;
    // The tree is updated before the element, so the new sample values are ready to be read; a
    // value that stays old below does so by the item's own rule.
    tree.Update();

    // No player: nothing is read.
    e->Update(services);
    EXPECT_EQ(item.rotation.value, 0.0f);
    EXPECT_EQ(item.x.value, 3.0f);
    EXPECT_EQ(item.flagByte.value, 0);

    e->AttachAnimationSet(OwnSet(1000000), &manager);
    // Attaching leaves firstPlayer null and the next update sets it. Position and scales are read
    // one update later than the rotation, the flag byte and the parameters.
    EXPECT_EQ(item.firstPlayer, nullptr);
    // The first step with a running player reads the flag byte, the rotation and the parameters.
    e->Update(services);
    ASSERT_NE(item.firstPlayer, nullptr);
    EXPECT_EQ(item.rotation.value, 7.5f);
    EXPECT_EQ(item.flagByte.value, 1);
    EXPECT_EQ(item.parameters[0]->value.w, 4.0f);
    EXPECT_EQ(item.x.value, 3.0f);
    EXPECT_EQ(item.y.value, 4.0f);
    EXPECT_EQ(item.scaleX.value, 1.0f);
    // The player's display state holds the position and the rotation.
    EXPECT_EQ(item.players.Get(0)->output->basePosition[0], 3.0f);
    EXPECT_EQ(item.players.Get(0)->output->rotationDefault, 7.5f);
    // From the next step on the position and scales follow too.
    e->Update(services);
    EXPECT_EQ(item.x.value, 7.5f);
    EXPECT_EQ(item.y.value, 7.5f);
    EXPECT_EQ(item.scaleX.value, 7.5f);
    EXPECT_EQ(item.scaleY.value, 7.5f);
    EXPECT_EQ(item.players.Get(0)->output->basePosition[1], 7.5f);
    pool.Free(id, &tree, &manager);
    EXPECT_EQ(heapRecord.liveBlocks, 0u);
}

TEST_F(ElementFixture, AHiddenItemStillAdvancesItsPlayers)
{
    uint32_t id;
    UIElement* e = CreateEmptyElement(pool, id, 0);
    e->AttachAnimationSet(OwnSet(1000000), &manager);
    e->SetHidden(true);
    // Hiding sets the bit worth 4 and showing clears it again; the player's clock runs either way.
    EXPECT_EQ(Item(id).flags, 4u);
    e->Update(services); // 0.1 s
    EXPECT_NEAR(e->GetAnimationProgress(), 0.1f, 1e-6f);
    e->SetHidden(false);
    EXPECT_EQ(Item(id).flags, 0u);
    e->Update(services);
    EXPECT_NEAR(e->GetAnimationProgress(), 0.2f, 1e-6f);
    // A time scale of zero moves nothing.
    clock.scale = 0.0f;
    e->Update(services);
    EXPECT_NEAR(e->GetAnimationProgress(), 0.2f, 1e-6f);
}

TEST_F(ElementFixture, DrawOrderMasksAndTheDrawList)
{
    uint32_t id;
    UIElement* e = CreateMaskElement(pool, id, 0);
    // The key stays on the element until ApplyDrawOrder copies it to the item, so setting drawKey
    // alone does not change the item's draw order.
    e->drawKey = 200300200;
    e->ApplyDrawOrder();
    e->SetDrawMode(11);
    e->SetMaskItemA(5);
    e->SetMaskItemB(6);
    RenderItem& item = Item(id);
    EXPECT_EQ(item.drawOrder, 200300200u);
    EXPECT_EQ(item.drawMode, 11u);
    EXPECT_EQ(item.maskA, 5u);
    EXPECT_EQ(item.maskB, 6u);
    UiRootElement parent;
    e->SetTransformProvider(&parent);
    EXPECT_EQ(item.provider, &parent);
    e->SetColour(KoMathVPU::Vector4{1, 2, 3, 4});
    EXPECT_EQ(item.colour.z, 3.0f);
    EXPECT_EQ(e->GetPosition().x, 0.0f);

    // A player of a grouped animation is filed under its group's key.
    e->AttachAnimationSet(OwnSet(1000), &manager);
    DovUIAnimation::AnimationGroupSet groups;
    groups.ResetAll();
    groups.Start("Hud", "", 0, 100.0f, &manager, &tree);
    // The player's output is marked by hand as a registered member of the group. The name is
    // stored as its CRC, the same key Find uses.
    item.players.Get(0)->output->groupName = StringCrc32("Hud");
    item.players.Get(0)->output->registeredInGroup = 1;
    pool.RebuildDrawList(groups);
    AnimationGroup* group = groups.Find(StringCrc32("Hud"));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->memberCount, 1u);
    EXPECT_EQ(group->members[0], item.players.Get(0));
    // Filed again, it is not filed twice.
    pool.RebuildDrawList(groups);
    EXPECT_EQ(group->memberCount, 1u);
}

TEST_F(ElementFixture, CompactionMovesElementsAndTheirItemsFollow)
{
    uint32_t a, b, c;
    CreateShapeElement(pool, a, 0);
    CreateImageElement(pool, b, 0);
    CreateMaskElement(pool, c, 0);
    Item(c).maskA = 77;
    UIElement* before = pool.elements[c];
    // The elements take slots 0, 1 and 2. Freeing the middle one leaves a gap ahead of the block
    // of c, and closing it makes that block move.
    pool.Free(b, &tree, &manager);
    ASSERT_TRUE(pool.Compact());
    EXPECT_NE(pool.elements[c], before);
    // The table entry must lead to the item's new address, while the mask value written before the
    // move stays the same.
    EXPECT_EQ(pool.items[Item(c).tableIndex], &Item(c));
    EXPECT_EQ(Item(c).maskA, 77u);
    EXPECT_EQ(pool.Get(c)->GetKind(), uint32_t(kElementMask));
    // The gap is already closed, so a second pass has nothing to move and reports false.
    EXPECT_FALSE(pool.Compact());
}

TEST_F(ElementFixture, StateSetsWaitForTheirTriggerAndIndex)
{
    AnimationPlayerList players;
    players.Init(&heapRecord);
    AnimationSet own = OwnSet(1000000);
    AnimationSet state = OwnSet(1000000);
    // Without ownSet, the set waits in state 0 until Start is given both its trigger and its index
    // 2.
    state.ownSet = 0;
    state.hasTrigger = 1;
    state.trigger = StringCrc32("Boost");
    state.index = 2;
    ASSERT_TRUE(players.AttachSet(own, &manager));
    ASSERT_TRUE(players.AttachSet(state, &manager));
    EXPECT_EQ(heapRecord.liveBlocks, 2u);
    EXPECT_GT(players.Get(0)->state, 1);
    EXPECT_EQ(players.Get(1)->state, 0);
    // Another trigger or index starts nothing; nor does the own set's.
    EXPECT_FALSE(players.Start(StringCrc32("Boost"), 3));
    EXPECT_FALSE(players.Start(StringCrc32("Other"), 2));
    EXPECT_EQ(players.Get(1)->state, 0);
    // Held back while the owner is paused.
    players.Advance(true, &manager, nullptr, nullptr, 1000);
    EXPECT_FALSE(players.Start(StringCrc32("Boost"), 2));
    // The list remembers the pause flag of the last Advance, so a matching Start is refused until
    // an Advance without the pause.
    players.Advance(false, &manager, nullptr, nullptr, 1000);
    EXPECT_TRUE(players.Start(StringCrc32("Boost"), 2));
    EXPECT_GT(players.Get(1)->state, 1);
    // Rewound, the state set waits again and the own set plays from its start.
    players.Reset();
    EXPECT_EQ(players.Get(1)->state, 0);
    EXPECT_GT(players.Get(0)->state, 1);
    EXPECT_EQ(players.Get(0)->clock, 0);
    // Eight players at most.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(players.AttachSet(state, &manager));
    // Two players were attached before the loop, so six more reach the limit of eight and the
    // ninth is refused.
    EXPECT_FALSE(players.AttachSet(state, &manager));
    EXPECT_EQ(players.Count(), 8u);
    players.ReleaseAll();
    EXPECT_EQ(players.Count(), 0u);
    EXPECT_EQ(heapRecord.liveBlocks, 0u);
}

TEST(BindingHeap, ScalesWithTheFactor)
{
    EXPECT_TRUE(BindingHeapScaleHolds());
    EXPECT_EQ(ScaleBindingHeapBytes(1000), 2000u);
    EXPECT_EQ(ScaleBindingHeapBytes(0xFFFFFFFFu), 0xFFFFFFF0u);
}
