/*
 * Checks the behaviour UIElement gives to all kinds, through an element whose own operations are
 * empty. The tests edit one description, call Update and read the outcome from the element's
 * fields, the module's audio emitters and the allocation context. The clock is set by hand in
 * module->elementClock, so a test decides how far one Update carries a transition. Nothing here
 * runs the audio's own step, so an emitter once taken stays in use until FreeEmitter frees it, and
 * the lists of playing sounds grow through a test.
 */
#include "ui/runtime/ui_element.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "app/modules/entity_table.h"
#include "core/memory/memory_heap.h"
#include "ui/pages/ui_element_description.h"
#include "ui/pages/ui_compacting_arena.h"
#include "ui/runtime/ui_module.h"

namespace
{
// The base element alone: every kind's own operations do nothing.
class BaseElement final : public UIElement
{
public:
    bool Matches(const UIElementDescription&) const override { return true; }
    uint32_t GetRenderPath() const override { return kOverlayPath; }
    void RenderScene(UIRenderContext&, const UISceneMaterials&, uint32_t) override {}
    void GetViewMatrix(KoMathVPU::Matrix44& out) const override { out = {}; }
    void RenderOverlay(UIRenderContext&, const KoMathVPU::Matrix44&, uint32_t) override {}
    void RenderLinked(UIRenderContext&, const KoMathVPU::Matrix44&, uint32_t, UIElement*, UIElement*) override {}
};

// Three ids that differ, so that a list of playing sounds shows which event started each one.
constexpr uint64_t kShow = 0x5151;
constexpr uint64_t kHide = 0x6262;
constexpr uint64_t kIntro = 0x7373;

struct ElementFixture : ::testing::Test
{
    std::unique_ptr<UIModule> module = std::make_unique<UIModule>();
    BaseElement element;
    UIElementDescription description;
    alignas(16) uint8_t heapMemory[16384];
    MemoryHeap heap;
    // The context points at the fixture's heap. The element allocates through it, and its
    // liveBlocks is what the block tests count.
    UIAllocationPoolRecord context = {0, &heap};

    void SetUp() override
    {
        // The entity table is global, so it is reset on both sides of a test; ids taken by one
        // test would otherwise still be taken in the next.
        GetEntityTable().Reset();
        // A failed ASSERT here makes gtest skip the test body but still run TearDown.
        ASSERT_TRUE(module->audio.TakeEntityIds());
        ASSERT_TRUE(heap.Init(heapMemory, sizeof heapMemory));
        element.Initialise(4321, 0, &context);
        description.showSound = kShow;
        description.hideSound = kHide;
        description.introSound = kIntro;
        // Sixty steps a second at full scale: a transition lasts 5/60 s, five updates.
        module->elementClock = {1.0f / 60.0f, 1.0f, 1};
    }
    void TearDown() override
    {
        heap.Shutdown();
        GetEntityTable().Reset();
    }
    void Update() { element.Update(description, *module, 0); }
    // The sound ids of the emitters in use, in emitter order.
    std::vector<uint64_t> Playing() const
    {
        std::vector<uint64_t> ids;
        for (const UISoundEmitter& e : module->audio.emitters)
            if (e.IsUsed())
                ids.push_back(e.soundId);
        return ids;
    }
    // The audio's own step frees cancelled emitters (and leaves requested ones waiting).
    void FreeEmitter(uint32_t handle)
    {
        // A handle that finds no emitter is passed over, so a sound may be freed twice.
        if (UISoundEmitter* e = module->audio.FindEmitter(handle))
            e->state = UISoundEmitter::Free;
    }
};

TEST_F(ElementFixture, InitialiseSetsTheDefaultsAgainAfterUse)
{
    // Every field is first given a value other than its default, so the checks below pass only if
    // Initialise writes the field itself.
    element.layer = 3;
    element.state = UIElement::Released;
    element.position = {1, 2, 3, 4};
    element.scale = {5, 6, 7, 8};
    element.shown = 1;
    element.transitionState = UIElement::IntroHeld;
    element.transitionElapsed = 77;
    element.transitionDuration = 99;
    element.transitionProgress = 0.5f;
    UIAllocationPoolRecord other = {0, nullptr};
    element.Initialise(9876, 0, &other);

    EXPECT_EQ(element.entityId, 9876u);
    EXPECT_EQ(element.kindWord, 10u);
    EXPECT_EQ(GetEntityTypeTable().Get(9876), 10);
    EXPECT_EQ(element.layer, 7u);
    EXPECT_EQ(element.state, 1u);
    EXPECT_EQ(element.allocatorContext, &other);
    EXPECT_EQ(element.shown, 0u);
    EXPECT_EQ(element.transitionState, 0u);
    EXPECT_EQ(element.transitionProgress, 0.0f);
    // The smallest int64_t is the mark for a transition that has not started. Zero could not
    // serve, as it is a real elapsed time.
    EXPECT_EQ(uint64_t(element.transitionElapsed), 0x8000000000000000ull);
    EXPECT_EQ(uint64_t(element.transitionDuration), 0x8000000000000000ull);
    const float p[4] = {element.position.x, element.position.y, element.position.z, element.position.w};
    const float s[4] = {element.scale.x, element.scale.y, element.scale.z, element.scale.w};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(p[i], 0.0f) << i;
        EXPECT_EQ(s[i], 1.0f) << i;
    }
    EXPECT_EQ(element.GetSoundCount(), 0u);
    EXPECT_EQ(element.GetBlockCount(), 0u);
}

TEST_F(ElementFixture, UpdateTakesTheLayerAndTheAnchorAndMarksTheElementUpdated)
{
    description.layer = 5;
    // A made-up address: the test compares the pointer and never reads through it.
    description.anchor = reinterpret_cast<const UIAnchor*>(uintptr_t(0x40));
    Update();
    EXPECT_EQ(element.state, 2u);
    EXPECT_EQ(element.GetLayer(), 5u);
    EXPECT_EQ(element.anchor, description.anchor);
}

TEST_F(ElementFixture, ShowAndHideSoundsPlayOncePerChangeByTheirFlags)
{
    // The steps run on one element, so each row starts from the visibility the row before it left.
    // The list is all sounds started so far, not those of that row. Bit 0 of the flags allows the
    // show sound and bit 1 the hide sound.
    const struct
    {
        uint32_t flags;
        uint32_t visibility;
        std::vector<uint64_t> after;
    } steps[] = {
        {3, 2, {kShow}},        // comes on: the show sound
        {3, 2, {kShow}},        // stays on: nothing more
        {3, 5, {kShow}},        // any other word but 0 and 4 is on
        {3, 4, {kShow, kHide}}, // 4 is off: the hide sound
        {3, 0, {kShow, kHide}}, // stays off
        {2, 1, {kShow, kHide}}, // on, but without the show flag
        {1, 0, {kShow, kHide}}, // off, but without the hide flag
        {1, 3, {kShow, kHide, kShow}},
    };
    for (const auto& s : steps)
    {
        description.soundFlags = s.flags;
        description.visibility = s.visibility;
        Update();
        EXPECT_EQ(Playing(), s.after) << "flags " << s.flags << " visibility " << s.visibility;
        // The shown state follows the visibility even when the flags keep the change silent. Row
        // five turns the element on without a sound, and only for that reason is row six a real
        // change to off.
        EXPECT_EQ(element.shown, s.visibility != 0 && s.visibility != 4 ? 1u : 0u);
    }
}

TEST_F(ElementFixture, AtMostThreeSoundsAreTrackedAndFinishedOnesAreDropped)
{
    description.soundFlags = 3;
    // Two rounds of on and off start show, hide, show, hide. The first three are tracked, so entry
    // 0 is the first show sound and entry 2 the second.
    for (uint32_t i = 0; i < 2; ++i)
    {
        description.visibility = 2;
        Update();
        description.visibility = 0;
        Update();
    }
    EXPECT_EQ(Playing().size(), 4u) << "four sounds play";
    ASSERT_EQ(element.GetSoundCount(), 3u) << "the fourth is not tracked";
    const uint32_t first = element.GetSound(0);
    const uint32_t third = element.GetSound(2);
    // Element sounds play in the UI sounds group at full level, with the variant left to the audio.
    const UISoundEmitter* e = module->audio.FindEmitter(first);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->group, 0);
    EXPECT_EQ(e->level, 1.0f);
    EXPECT_EQ(e->variant, -1);
    EXPECT_EQ(e->soundId, kShow);
    FreeEmitter(first);
    // The visibility is still 0, so this update starts nothing and only drops the freed sound: the
    // entries go from show, hide, show to show, hide.
    Update();
    ASSERT_EQ(element.GetSoundCount(), 2u);
    EXPECT_EQ(element.GetSound(0), third) << "the last takes the finished one's place";

    // A sound that could not start (no id) is tracked, then dropped at the next update.
    description.showSound = 0;
    description.visibility = 2;
    Update();
    EXPECT_EQ(element.GetSoundCount(), 2u);
}

TEST_F(ElementFixture, ReleaseStopsTheSoundsStillPlayingAndForgetsTheContext)
{
    description.soundFlags = 3;
    description.visibility = 2;
    Update();
    description.visibility = 0;
    Update();
    ASSERT_EQ(element.GetSoundCount(), 2u);
    // The handles are read before Release, which empties the element's list.
    const uint32_t show = element.GetSound(0);
    const uint32_t hide = element.GetSound(1);
    // A progress other than 0, to prove that Release clears it.
    element.transitionProgress = 0.25f;
    element.Release(*module);
    // Release only asks for the cancel. The emitters can still be found afterwards, because
    // freeing them is left to the audio.
    EXPECT_EQ(module->audio.FindEmitter(show)->state, uint32_t(UISoundEmitter::CancelRequested));
    EXPECT_EQ(module->audio.FindEmitter(hide)->state, uint32_t(UISoundEmitter::CancelRequested));
    EXPECT_EQ(element.GetSoundCount(), 0u);
    EXPECT_EQ(element.state, 3u);
    EXPECT_EQ(element.transitionProgress, 0.0f);
    EXPECT_EQ(element.allocatorContext, nullptr);
}

TEST_F(ElementFixture, TransitionsOnlyRunForDescriptionsThatHaveThem)
{
    description.kind = 2;
    description.selected = 1;
    // Eight updates are more than a transition of kind 1 needs, which is one to enter and five to
    // run. A progress still at 0 therefore shows that kind 2 does not step at all.
    for (int i = 0; i < 8; ++i)
        Update();
    EXPECT_EQ(element.transitionState, 2u) << "selected: the intro state, which never completes";
    EXPECT_EQ(element.transitionProgress, 0.0f);
    EXPECT_EQ(Playing(), std::vector<uint64_t>{kIntro}) << "the intro sound once";
}

// The states seen here are 2 for the intro, 3 for held, 1 for the outro and 0 for rest. The update
// that enters a state from rest or hold only starts it; the five after it carry it through.
TEST_F(ElementFixture, AnIntroRunsFiveStepsHoldsAndAnOutroRunsBackToRest)
{
    description.kind = 1;
    description.selected = 1;
    Update();
    EXPECT_EQ(element.transitionState, 2u);
    EXPECT_EQ(element.transitionProgress, 0.0f) << "progress starts with the next update";
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f};
    for (float p : expected)
    {
        Update();
        // The tolerance is for whole microseconds: a step of 1/60 s counts as 16,667, and 16,667 /
        // 83,333 is slightly more than 0.2.
        EXPECT_NEAR(element.transitionProgress, p, 1e-4f);
        EXPECT_EQ(element.transitionState, 2u);
    }
    // 1/60 s x 5 = 83,333 microseconds.
    EXPECT_EQ(element.transitionDuration, 83333);
    EXPECT_EQ(element.transitionElapsed, 4 * 16667);
    // The fifth step brings the elapsed time to 83,335, past the duration of 83,333, so the intro
    // ends here and the progress goes back to 0.
    Update();
    EXPECT_EQ(element.transitionState, 3u) << "held at the end";
    EXPECT_EQ(element.transitionProgress, 0.0f);
    Update();
    EXPECT_EQ(element.transitionState, 3u);
    EXPECT_EQ(uint64_t(element.transitionDuration), 0x8000000000000000ull) << "at rest: not started";
    EXPECT_EQ(Playing(), std::vector<uint64_t>{kIntro});

    description.selected = 0;
    Update();
    EXPECT_EQ(element.transitionState, 1u);
    // The update above only entered the outro, so five more are needed to reach rest.
    for (int i = 0; i < 5; ++i)
        Update();
    EXPECT_EQ(element.transitionState, 0u);
    EXPECT_EQ(element.transitionProgress, 0.0f);
}

TEST_F(ElementFixture, ReversingAnIntroKeepsItsProgressAndTheIntroSoundPlaysOnEachEntry)
{
    description.kind = 1;
    description.selected = 1;
    Update();
    Update();
    Update();
    ASSERT_NEAR(element.transitionProgress, 0.4f, 1e-4f);
    description.selected = 0;
    // The update that turns the direction also takes a step. The elapsed time is neither mirrored
    // nor restarted: two steps gave 0.4, this third gives 0.6, and the next turn gives 0.8.
    Update();
    EXPECT_EQ(element.transitionState, 1u);
    EXPECT_NEAR(element.transitionProgress, 0.6f, 1e-4f) << "the running transition goes on";
    description.selected = 1;
    Update();
    EXPECT_EQ(element.transitionState, 2u);
    EXPECT_NEAR(element.transitionProgress, 0.8f, 1e-4f) << "not reset";
    EXPECT_EQ(Playing(), (std::vector<uint64_t>{kIntro, kIntro}));
    Update();
    EXPECT_EQ(Playing(), (std::vector<uint64_t>{kIntro, kIntro})) << "not again while it runs";
}

TEST_F(ElementFixture, TheDurationIsFiveStepsOfTheFramesThatStartIt)
{
    description.kind = 1;
    description.selected = 1;
    // The duration is five times step times frames, without the scale; the elapsed time after one
    // step does include the scale. With a step of 0.02 s and 3 frames that is 300,000 and 60,000
    // microseconds. At scale 0.5 and one frame it is 100,000 and 10,000, a progress of 0.1.
    const struct
    {
        float step, scale;
        uint32_t frames;
        int64_t duration, elapsed;
    } cases[] = {
        {0.02f, 1.0f, 1, 100000, 20000},
        {0.02f, 1.0f, 3, 300000, 60000}, // three UI frames since the last update
        {0.02f, 0.5f, 1, 100000, 10000}, // half speed: ten updates
        {0.02f, 1.0f, 0, 100000, 20000}, // at least one frame
        {0.02f, -1.0f, 1, 100000, -20000}, // a clock running back never goes below 0
    };
    for (const auto& c : cases)
    {
        // The duration is set when a transition starts, so every case needs an element at rest.
        // The first update then enters the intro and the second takes the one step that is
        // checked.
        element.Initialise(4321, 0, &context);
        module->elementClock = {c.step, c.scale, c.frames};
        Update();
        Update();
        EXPECT_EQ(element.transitionDuration, c.duration) << c.frames << " " << c.scale;
        EXPECT_EQ(element.transitionElapsed, c.elapsed) << c.frames << " " << c.scale;
        EXPECT_FLOAT_EQ(element.transitionProgress, c.scale < 0.0f ? 0.0f : float(c.elapsed) / float(c.duration));
    }
    // A clock without a step has no duration: the transition is done at once, never NaN.
    element.Initialise(4321, 0, &context);
    module->elementClock = {0.0f, 1.0f, 1};
    Update();
    Update();
    EXPECT_EQ(element.transitionState, 3u) << "over in the first update that steps it";
    EXPECT_EQ(element.transitionProgress, 0.0f);
}

TEST_F(ElementFixture, BlocksComeFromTheContextsHeapAndGoBackAtRelease)
{
    const uint32_t largest = heap.GetLargestFreeBlock(0);
    void* a = element.AllocateBlock(100);
    void* b = element.AllocateBlock(40);
    void* c = element.AllocateBlock(8);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(uintptr_t(a) % 16, 0u);
    EXPECT_EQ(uintptr_t(b) % 16, 0u);
    EXPECT_EQ(context.liveBlocks, 3u);
    element.FreeBlock(a);
    EXPECT_EQ(context.liveBlocks, 2u);
    EXPECT_EQ(element.GetBlockCount(), 2u);
    // The address of a local, which the element never handed out.
    int unrecorded = 0;
    element.FreeBlock(&unrecorded);
    EXPECT_EQ(element.GetBlockCount(), 2u) << "a block not recorded changes nothing";
    EXPECT_EQ(context.liveBlocks, 2u);

    // What the heap cannot give is a null entry, recorded and released like the rest.
    EXPECT_EQ(element.AllocateBlock(1u << 20), nullptr);
    EXPECT_EQ(element.GetBlockCount(), 3u);
    EXPECT_EQ(context.liveBlocks, 2u);
    ASSERT_NE(element.AllocateBlock(16), nullptr);
    ASSERT_NE(element.AllocateBlock(16), nullptr);
    EXPECT_EQ(element.GetBlockCount(), 5u);
    // The sixth request is refused by the limit on entries, null entry included, and not for want
    // of memory.
    EXPECT_EQ(element.AllocateBlock(16), nullptr) << "five blocks at most";
    EXPECT_EQ(context.liveBlocks, 4u);

    // Four live blocks and one null entry go back here; the null one must not lower liveBlocks.
    element.Release(*module);
    EXPECT_EQ(context.liveBlocks, 0u);
    EXPECT_EQ(element.GetBlockCount(), 0u);
    // Small freed blocks may wait apart from the rest; what is left out is less than they took.
    EXPECT_GE(heap.GetLargestFreeBlock(0) + 300u, largest) << "the heap has its memory back";
}

TEST_F(ElementFixture, WithoutAHeapNoBlockIsHad)
{
    UIAllocationPoolRecord empty = {0, nullptr};
    element.Initialise(4321, 0, &empty);
    EXPECT_EQ(element.AllocateBlock(16), nullptr);
    // The element outlives the local context, so Release makes it forget the pointer before the
    // test ends. The count must stay 0, since no block was given.
    element.Release(*module);
    EXPECT_EQ(empty.liveBlocks, 0u);
}
} // namespace
