/*
 * Checks the cached readers, the slot sharing and frame history of the watcher, and the text
 * effects that read their parameters through it. The fixture starts the watcher without a binding
 * tree; one test starts it again with a tree to follow a binding in and out. Expected histories
 * are written as plain numbers, with bit 0 as the newest sample.
 */
#include "ui/runtime/animation/bound_value_watcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "resource/binding/binding_test_fixture.h"
#include "resource/binding/binding_tree.h"

using namespace DovUIAnimation;

namespace
{
// The watcher is allocated on the heap, as its 512 slots with their paths make it a large object
// for a test's stack frame.
struct WatcherFixture : BindingTest::Fixture
{
    WatcherFixture() : watcher(new BoundValueWatcher) { watcher->Init(&manager, nullptr); }
    std::unique_ptr<BoundValueWatcher> watcher;
};
} // namespace

TEST(BoundValueReaders, ReadIntBoolAndVector)
{
    WatcherFixture f;
    f.sample.i32 = 42;
    f.sample.flag = 1;
    DovBinding::BindingPath ints = f.Path("Sample.I32");
    DovBinding::BindingPath bools = f.Path("Sample.Bool");
    DovBinding::BindingPath vectors = f.Path("Sample.V4");
    DovBinding::BindingPath missing = f.Path("Sample.Nothing");
    BoundIntReader i;
    i.SetPath(&ints);
    int32_t v = 0;
    ASSERT_TRUE(i.Read(&f.manager, v));
    EXPECT_EQ(v, 42);
    BoundBoolReader b;
    b.SetPath(&bools);
    uint8_t flag = 0;
    ASSERT_TRUE(b.Read(&f.manager, flag));
    EXPECT_EQ(flag, 1);
    BoundVectorReader vec;
    vec.SetPath(&vectors);
    KoMathVPU::Vector4 out{0, 0, 0, 0};
    ASSERT_TRUE(vec.Read(&f.manager, out));
    EXPECT_EQ(out.z, 3.0f);
    EXPECT_EQ(out.w, 4.0f);
    BoundIntReader none;
    // The 7 is a marker: it must survive both the read without a path and the read of a name that
    // does not resolve.
    v = 7;
    EXPECT_FALSE(none.Read(&f.manager, v));
    none.SetPath(&missing);
    EXPECT_FALSE(none.Read(&f.manager, v));
    EXPECT_EQ(v, 7);
}

TEST(BoundValueWatcher, SharesSlotsByKindInitialByteAndPath)
{
    WatcherFixture f;
    const DovBinding::BindingPath a = f.Path("Sample.I32");
    const DovBinding::BindingPath same = f.Path("Sample.I32");
    const DovBinding::BindingPath other = f.Path("Sample.I16");
    const int32_t s = f.watcher->Register(a, BoundValueWatcher::kIntSlot, 0);
    EXPECT_EQ(f.watcher->Register(same, BoundValueWatcher::kIntSlot, 0), s);
    EXPECT_EQ(f.watcher->ReferenceCount(s), 2u);
    // A slot is shared only when kind, initial byte and path all agree. Each of these three calls
    // changes one of them and takes a slot of its own.
    EXPECT_NE(f.watcher->Register(same, BoundValueWatcher::kBoolSlot, 0), s);
    EXPECT_NE(f.watcher->Register(same, BoundValueWatcher::kIntSlot, 1), s);
    EXPECT_NE(f.watcher->Register(other, BoundValueWatcher::kIntSlot, 0), s);
    // The first slot, held twice, counts once; the three variants make four.
    EXPECT_EQ(f.watcher->UsedCount(), 4u);
    // Releasing one holder keeps the slot.
    f.watcher->Release(s);
    EXPECT_EQ(f.watcher->ReferenceCount(s), 1u);
    // Joins the remaining holder, bringing the count back to 2, so the next two releases are what
    // free the slot.
    EXPECT_EQ(f.watcher->Register(same, BoundValueWatcher::kIntSlot, 0), s);
    f.watcher->Release(s);
    f.watcher->Release(s);
    EXPECT_EQ(f.watcher->ReferenceCount(s), 0u);
    EXPECT_EQ(f.watcher->UsedCount(), 3u);
    // The freed slot is taken next.
    EXPECT_EQ(f.watcher->Register(f.Path("Sample.U32"), BoundValueWatcher::kIntSlot, 0), s);
}

TEST(BoundValueWatcher, FullReturnsMinusOneAndTakesNothing)
{
    WatcherFixture f;
    DovBinding::BindingPath path = f.Path("Sample.I32");
    // Initial bytes 0..255 on the two kinds make 512 slots.
    for (uint32_t i = 0; i < 256; ++i)
    {
        // The search moves on to the next free slot after each registration, so the two kinds
        // alternate: even slots for integers, odd ones for bools.
        ASSERT_EQ(f.watcher->Register(path, BoundValueWatcher::kIntSlot, uint8_t(i)), int32_t(2 * i));
        ASSERT_EQ(f.watcher->Register(path, BoundValueWatcher::kBoolSlot, uint8_t(i)), int32_t(2 * i + 1));
    }
    EXPECT_EQ(f.watcher->UsedCount(), 512u);
    // This path matches no existing slot, so it needs a new one and there is none.
    EXPECT_EQ(f.watcher->Register(f.Path("Sample.I16"), BoundValueWatcher::kIntSlot, 0), -1);
    EXPECT_EQ(f.watcher->UsedCount(), 512u);
    f.watcher->Release(100);
    // Slot 100 is the only free one, and its old path no longer matters once its count is 0.
    EXPECT_EQ(f.watcher->Register(f.Path("Sample.I16"), BoundValueWatcher::kIntSlot, 0), 100);
}

TEST(BoundValueWatcher, HistoryAndWindow)
{
    WatcherFixture f;
    f.sample.i32 = 5;
    f.sample.flag = 0;
    const int32_t ints = f.watcher->Register(f.Path("Sample.I32"), BoundValueWatcher::kIntSlot, 0);
    const int32_t bools = f.watcher->Register(f.Path("Sample.Bool"), BoundValueWatcher::kBoolSlot, 0);
    EXPECT_EQ(f.watcher->History(ints), 1u); // 5 differs from the initial 0
    EXPECT_EQ(f.watcher->History(bools), 0u);
    f.watcher->Update(false);
    EXPECT_EQ(f.watcher->WindowMask(), 3u);
    // The first bit moves up by one and a 0 enters below it: binary 10.
    EXPECT_EQ(f.watcher->History(ints), 2u); // unchanged this frame
    f.sample.i32 = 6;
    f.sample.flag = 1;
    f.watcher->Update(true);
    // The change from 5 to 6 adds a new low bit to binary 10, giving 101.
    EXPECT_EQ(f.watcher->History(ints), 5u);
    EXPECT_EQ(f.watcher->History(bools), 1u);
    // The reset flag passed to this call does not act yet, so the mask still grows from 3 to 7.
    EXPECT_EQ(f.watcher->WindowMask(), 7u);
    f.watcher->Update(false); // the reset asked for lands now
    EXPECT_EQ(f.watcher->WindowMask(), 1u);
    // Only the mask restarts. The bool history keeps its earlier true sample and adds another,
    // giving binary 11.
    EXPECT_EQ(f.watcher->History(bools), 3u);
    EXPECT_EQ(f.watcher->Age(ints), 3u);
    for (int i = 0; i < 20; ++i)
        f.watcher->Update(false);
    // Twenty more frames take the 32-bit mask past 16 bits, so only the part that covers the
    // history is compared.
    EXPECT_EQ(f.watcher->WindowMask() & 0xFFFFu, 0xFFFFu);
    EXPECT_EQ(f.watcher->History(bools), 0xFFFFu);
    // The last change was more than 16 frames ago and has been shifted out.
    EXPECT_EQ(f.watcher->History(ints), 0u);
}

TEST(BoundValueWatcher, AnUnresolvedBoolWithATrueStartFillsItsHistory)
{
    WatcherFixture f;
    const int32_t on = f.watcher->Register(f.Path("Sample.Nothing"), BoundValueWatcher::kBoolSlot, 1);
    const int32_t off = f.watcher->Register(f.Path("Sample.Nothing"), BoundValueWatcher::kBoolSlot, 0);
    // The failed read gives 0 in bit 0, and the true initial byte fills the 15 bits above it.
    EXPECT_EQ(f.watcher->History(on), 0xFFFEu);
    EXPECT_EQ(f.watcher->History(off), 0u);
}

TEST(BoundValueWatcher, ResolvesThroughTheTree)
{
    WatcherFixture f;
    DovBinding::BindingTree tree(&f.manager);
    tree.Init(&f.heap);
    // Initialising again clears all slots and attaches the tree, so bindings registered from here
    // on are added to it.
    f.watcher->Init(&f.manager, &tree);
    f.sample.flag = 1;
    const int32_t slot = f.watcher->Register(f.Path("Sample.Bool"), BoundValueWatcher::kBoolSlot, 0);
    EXPECT_EQ(f.watcher->Current(slot), 1u);
    EXPECT_GT(tree.GetRootCount(), 0u);
    f.watcher->Release(slot);
    // The tree is updated before its roots are counted, so the test does not depend on the removal
    // showing at once.
    tree.Update();
    EXPECT_EQ(tree.GetRootCount(), 0u);
}

TEST(BoundTextEffects, ResolveAtTheirFirstTickAfterARestart)
{
    WatcherFixture f;
    f.sample.v4 = KoMathVPU::Vector4{1000.0f, 2.0f, 3.0f, 0.0f};
    f.sample.flt = 2.5f;
    f.sample.colour = 0x80FF4020u;
    DovBinding::BindingPath shakePath = f.Path("Sample.V4");
    DovBinding::BindingPath countPath = f.Path("Sample.Float");
    DovBinding::BindingPath tintPath = f.Path("Sample.Colour");

    ShakeEffect shake;
    shake.Reset();
    shake.SetBinding(&shakePath);
    shake.Tick(f.watcher.get());
    EXPECT_EQ(shake.seeded, 1u);
    EXPECT_EQ(shake.vector.x, 1000.0f);
    // Two generator steps from 1000, the upper word as a float in [1, 2), less 1.5.
    uint64_t state = 1000;
    state = state * 0x5851F42D4C957F2Dull + 1;
    state = state * 0x5851F42D4C957F2Dull + 1;
    // The shift leaves 23 random bits for the mantissa, and the constant supplies the exponent of
    // 1.0. After subtracting 1.5 the factor lies in [-0.5, 0.5).
    const uint32_t bits = uint32_t(state >> 32) >> 9 | 0x3F800000u;
    float expected;
    std::memcpy(&expected, &bits, 4);
    EXPECT_EQ(shake.randomFactor, expected - 1.5f);
    // A later tick keeps the drawn factor; a restart draws again.
    shake.randomFactor = 7.0f;
    shake.Tick(f.watcher.get());
    EXPECT_EQ(shake.randomFactor, 7.0f);
    shake.Restart();
    shake.Tick(f.watcher.get());
    // The bound vector has not changed, so the restart arrives at the same factor again.
    EXPECT_EQ(shake.randomFactor, expected - 1.5f);

    // Retriggering asks for a vector at least as long as the last.
    f.sample.v4 = KoMathVPU::Vector4{10.0f, 0.0f, 0.0f, 0.0f};
    // Length 10 is below the stored length of about 1000, so the call refuses and leaves both the
    // vector and the seeded flag alone.
    EXPECT_FALSE(shake.CanRetrigger(f.watcher.get()));
    EXPECT_EQ(shake.vector.x, 1000.0f);
    EXPECT_EQ(shake.seeded, 1u);
    f.sample.v4 = KoMathVPU::Vector4{0.0f, 0.0f, 1001.0f, 0.0f};
    EXPECT_TRUE(shake.CanRetrigger(f.watcher.get()));
    EXPECT_EQ(shake.vector.z, 1001.0f);
    // An accepted vector of length 1001 replaces the old one and clears the flag, so a new factor
    // is due at the next tick.
    EXPECT_EQ(shake.seeded, 0u);

    CountUpEffect count;
    count.Reset();
    count.SetBinding(&countPath);
    count.Tick(f.watcher.get());
    EXPECT_EQ(count.readerReady, 1u);
    EXPECT_EQ(count.boundValue, 2.5f);
    count.Restart();
    // Restart drops the ready flag, so the bound value is due to be read again at the next tick.
    EXPECT_EQ(count.readerReady, 0u);

    TintEffect tint;
    tint.Reset();
    tint.SetBinding(&tintPath);
    tint.Tick(f.watcher.get());
    EXPECT_EQ(tint.boundResolved, 1u);
    EXPECT_EQ(tint.target, 0x80FF4020u);
    // Taking the binding hands the pointer over once; the effect then no longer holds it, so a
    // second call gives null.
    EXPECT_EQ(tint.TakeBinding(), &tintPath);
    EXPECT_EQ(tint.TakeBinding(), nullptr);
}
