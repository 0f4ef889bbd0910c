/*
 * Checks which client holds the picture block, with Owners playing both the page runner and the
 * photo request manager. Its link functions log their calls and reach it through the context
 * pointer, so a test sets photoState or emptyingFrames, calls Update and compares the holder's
 * name and the order of the calls. One Update stands for one frame.
 */
#include "ui/viewmodels/managers/image_memory_arbitrator.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
struct Owners
{
    uint32_t photoState = 1;
    // Calls to empty before the cache reports empty.
    int32_t emptyingFrames = 0;
    bool cacheBuilt = false;
    bool photosHaveBlock = false;
    std::vector<std::string> calls;

    ImageMemoryArbitrator::Links Links()
    {
        ImageMemoryArbitrator::Links l;
        // The table keeps a bare pointer to this object, so the Owners must stay in place for as
        // long as the arbitrator may call a link.
        l.context = this;
        l.rebuildPictures = [](void* c) {
            auto* o = static_cast<Owners*>(c);
            o->cacheBuilt = true;
            o->calls.push_back("rebuild");
        };
        l.emptyPictures = [](void* c) {
            auto* o = static_cast<Owners*>(c);
            o->calls.push_back("empty");
            // With emptyingFrames at 2 the calls answer false, false, true; with 0 the first call
            // already answers true.
            if (o->emptyingFrames-- > 0)
                return false;
            o->cacheBuilt = false;
            return true;
        };
        l.photoState = [](void* c) { return static_cast<Owners*>(c)->photoState; };
        l.lendToPhotos = [](void* c, bool lent) {
            auto* o = static_cast<Owners*>(c);
            o->photosHaveBlock = lent;
            o->calls.push_back(lent ? "lend" : "return");
        };
        return l;
    }
};
} // namespace

TEST(ImageMemoryArbitrator, ClientsNamesAndPriorities)
{
    Owners owners;
    ImageMemoryArbitrator a;
    a.links = owners.Links();
    EXPECT_STREQ(a.Pictures().GetName(), "VantixImageMemoryArbitratorInterface");
    EXPECT_STREQ(a.Screenshots().GetName(), "ScreenshotMemoryArbitratorInterface");
    EXPECT_EQ(a.GetCandidateCount(), 2u);
    EXPECT_EQ(a.GetCandidate(0), &a.Pictures());
    EXPECT_EQ(a.GetCandidate(1), &a.Screenshots());
    EXPECT_EQ(a.GetCandidate(2), nullptr);
    const struct
    {
        // Only state 1 counts as idle and gives 0, below the pictures' fixed 1; the other states,
        // 0 included, give 2 and so outrank them.
        uint32_t state;
        int32_t priority;
    } cases[] = {{0, 2}, {1, 0}, {2, 2}, {3, 2}, {7, 2}};
    for (const auto& c : cases)
    {
        owners.photoState = c.state;
        EXPECT_EQ(a.Screenshots().GetPriority(), c.priority) << c.state;
        EXPECT_EQ(a.Pictures().GetPriority(), 1);
    }
    // No Update has run yet, so neither client has been made the holder.
    EXPECT_EQ(a.GetHolderName(), nullptr);
}

TEST(ImageMemoryArbitrator, PicturesFirstThenPhotosOnceTheCacheIsEmptyThenBack)
{
    Owners owners;
    ImageMemoryArbitrator a;
    a.links = owners.Links();
    a.Update();
    EXPECT_STREQ(a.GetHolderName(), "VantixImageMemoryArbitratorInterface");
    EXPECT_TRUE(owners.cacheBuilt);
    a.Update();
    // The second Update leaves the holder unchanged, so the cache is not rebuilt again.
    EXPECT_EQ(owners.calls, (std::vector<std::string>{"rebuild"}));

    // A photo request: the cache takes two more frames to empty; no block for photos until then.
    owners.photoState = 2;
    owners.emptyingFrames = 2;
    a.Update();
    a.Update();
    EXPECT_FALSE(owners.photosHaveBlock);
    EXPECT_STREQ(a.GetHolderName(), "VantixImageMemoryArbitratorInterface");
    EXPECT_TRUE(a.IsSwitchPending());
    // The third request to leave is the first that empties the cache, and the block changes hands
    // within this same Update.
    a.Update();
    EXPECT_TRUE(owners.photosHaveBlock);
    EXPECT_FALSE(owners.cacheBuilt);
    EXPECT_STREQ(a.GetHolderName(), "ScreenshotMemoryArbitratorInterface");
    EXPECT_FALSE(a.IsSwitchPending());

    // Idle again: the photos give the block back at once and the cache is rebuilt that frame.
    owners.calls.clear();
    owners.photoState = 1;
    a.Update();
    EXPECT_EQ(owners.calls, (std::vector<std::string>{"return", "rebuild"}));
    EXPECT_FALSE(owners.photosHaveBlock);
    EXPECT_TRUE(owners.cacheBuilt);
    EXPECT_STREQ(a.GetHolderName(), "VantixImageMemoryArbitratorInterface");
}

// With an empty table the photo state reads as idle, so the pictures win, and a missing
// emptyPictures counts as already empty.
TEST(ImageMemoryArbitrator, WithoutLinksThePicturesHoldAndLetGoAtOnce)
{
    ImageMemoryArbitrator a;
    a.Update();
    EXPECT_STREQ(a.GetHolderName(), "VantixImageMemoryArbitratorInterface");
    EXPECT_TRUE(a.Pictures().TryToLeave());
    EXPECT_EQ(a.Screenshots().GetPriority(), 0);
}
