/*
 * Takes the handler through a file's life: an image is built, placed at a low address, resolved
 * and fixed up, then un-fixed and compared with the stored bytes. Placed holds the working copy
 * while the `stored` vector stays untouched as the reference, and Bases hands over the main
 * block's address in the form the handler takes. Other tests cover import counts and assignment, a
 * move of the block, the name hash and the size requirement. Near the end, single places of a
 * sound file are damaged, and the refusal must leave the bytes past the header alone.
 */
#include "resource/plisk_file_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "resource/loader/loader_test_support.h"
#include "resource/plisk_test_image.h"

namespace
{
using plisk_test::Build;
using plisk_test::Movie;

// A movie with every kind of table: two sprites, a child, texts, labels, a remap table, actions,
// fonts, paths, events, named imports and both plain word tables.
Movie FullMovie()
{
    Movie m;
    m.unnamedImports = 2;
    m.importNames = {"alpha", "beta"};
    m.fonts = {{"body", 18.0f}};
    m.paths = {{"deep", {0}}};
    // The two zero words are nulls and must stay 0; the other two are plain offsets that gain the
    // base.
    m.events = {PliskEventRecord{{0x24, 0, 0x10, 0}}};
    m.vertices = {{0, 0, 0, 0}, {1, 1, 1, 1}};
    m.table48Count = 2;
    m.table58Count = 3;
    plisk_test::Sprite root;
    root.flags = 1;
    // Three timeline steps share two frame records: the remap has one entry per step, and the last
    // two both lead to record 1.
    root.timelineLength = 3;
    root.remap = {0, 1, 1};
    root.children = {{1, "kid"}};
    root.shapes = {PliskShapeRecord{0, 0, -1, 0}};
    root.texts = {plisk_test::Text{"title"}};
    root.groups = {PliskDrawGroup{0, 0, 1, 0, 1, 0, 1}};
    root.labels = {{"intro", 1}};
    root.frames.resize(2);
    root.frames[0].actionStart = 0;
    // Start 0 and count 2 reach both entries of the action table, so the file cannot do without
    // that table.
    root.frames[0].actionCount = 2;
    root.frames[0].transformTargets = {0};
    // One target byte goes with eight floats, 32 bytes; the two colour targets below therefore
    // come with sixteen.
    root.frames[0].transforms = {1, 0, 0, 1, 5, 6, 0, 0};
    root.frames[1].colourTargets = {1, 2};
    root.frames[1].colours = std::vector<float>(16, 0.5f);
    root.actions = {{1, 255, 1}, {4, 0, 0}};
    root.eventSource = "Linkage";
    m.sprites.push_back(root);
    plisk_test::Sprite kid;
    kid.frames.resize(1);
    m.sprites.push_back(kid);
    return m;
}

// A working copy of an image in a LowBlock, since FixUpWithin refuses an address that does not fit
// 32 bits. `size` is the image's own length, not the larger block's, so bounds are tested against
// the real end.
struct Placed
{
    explicit Placed(const std::vector<uint8_t>& bytes) : block(bytes.size() + 64)
    {
        std::memcpy(block.Base(), bytes.data(), bytes.size());
        size = uint32_t(bytes.size());
    }
    uint8_t* Data() const { return block.Base(); }
    uint32_t Address() const { return block.Address(); }
    uint32_t Word(uint32_t at) const
    {
        uint32_t v;
        std::memcpy(&v, block.Base() + at, 4);
        return v;
    }
    const PliskFileImage& File() const { return *reinterpret_cast<const PliskFileImage*>(block.Base()); }
    loader_test::LowBlock block;
    uint32_t size;
};

struct Bases
{
    // The main block comes first and the other kinds get no base. The handler casts the signed
    // value back to uint32_t, so an address from 0x80000000 up survives the trip.
    explicit Bases(uint32_t address) : d{int32_t(address), 0, 0, 0} {}
    ResourceDeltas d;
};

TEST(PliskFileTypeTest, SingleSpriteFixesUpAndUnfixesToTheStoredBytes)
{
    const std::vector<uint8_t> stored = Build(plisk_test::SingleSprite());
    Placed placed(stored);
    PliskFileResourceType type;
    const uint32_t base = placed.Address();
    type.ResolveWithin(placed.Data(), Bases(base).d, placed.size);
    ASSERT_TRUE(type.FixUpWithin(placed.Data(), placed.size));
    // The sprite table and the definition's file reference are addresses now.
    const uint32_t sprites = plisk_test::Writer{stored}.Get<uint32_t>(0x10);
    // `sprites` was read from the stored copy, because the same word in `placed` is an address by
    // now.
    EXPECT_EQ(placed.Word(0x10), base + sprites);
    // Stored as 0 and moved all the same: this 0 is the offset of the header, not a null like the
    // words below.
    EXPECT_EQ(placed.Word(sprites + 0x14), base);
    EXPECT_EQ(placed.Word(sprites + 0x18), 0u); // no remap table: stays null
    EXPECT_EQ(placed.Word(sprites + 0x28), 0u); // no actions
    EXPECT_EQ(placed.Word(sprites + 0x48), 0u); // no linkage name
    EXPECT_EQ(placed.Word(0x50), 0u);           // no import names
    EXPECT_EQ(type.GetLastMovie(), &placed.File());
    type.UnresolveWithin(placed.Data(), Bases(base).d, placed.size);
    // The comparison spans the whole image, so a word moved in one direction and not in the other
    // would show.
    EXPECT_EQ(std::memcmp(placed.Data(), stored.data(), stored.size()), 0);
    EXPECT_EQ(type.GetLastMovie(), nullptr);
}

TEST(PliskFileTypeTest, EveryTableOfAFullMovieIsRelocatedAndComesBack)
{
    const std::vector<uint8_t> stored = Build(FullMovie());
    Placed placed(stored);
    PliskFileResourceType type;
    const uint32_t base = placed.Address();
    std::vector<uint32_t> sites;
    // Taken from the stored image with base 0, so the list does not depend on the resolve that
    // follows.
    ASSERT_TRUE(PliskFileResourceType::CollectRelocations(stored.data(), uint32_t(stored.size()), 0, &sites));
    type.ResolveWithin(placed.Data(), Bases(base).d, placed.size);
    ASSERT_TRUE(type.FixUpWithin(placed.Data(), placed.size));
    for (uint32_t at : sites)
    {
        uint32_t was;
        std::memcpy(&was, stored.data() + at, 4);
        EXPECT_EQ(placed.Word(at), was + base) << "site " << at;
    }
    // Reading through the pointers can catch a word missing from the list, which the loop above
    // has no way to notice.
    const PliskFileImage& file = placed.File();
    // Through the relocated pointers: the root's second child name, text, label and event words.
    const PliskSpriteDefinition& root = file.sprites.Get()[0];
    EXPECT_STREQ(root.children.Get()[0].name.Get(), "kid");
    EXPECT_EQ(root.children.Get()[0].hash, PliskFileResourceType::NameHash("kid"));
    EXPECT_STREQ(root.textNames.Get()[0].name.Get(), "title");
    EXPECT_STREQ(root.texts.Get()[0].text.Get(), "txt");
    EXPECT_STREQ(root.labels.Get()[0].name.Get(), "intro");
    EXPECT_EQ(root.labelFrames.Get()[0], 1);
    EXPECT_EQ(root.frameRemap.Get()[2], 1);
    EXPECT_EQ(root.actions.Get()[1].opcode, 4);
    EXPECT_STREQ(root.eventSource.Get(), "Linkage");
    EXPECT_EQ(root.frames.Get()[0].transforms.Get()[4], 5.0f);
    EXPECT_EQ(root.frames.Get()[1].colourTargets.Get()[1], 2);
    EXPECT_STREQ(file.fonts.Get()[0].name.Get(), "body");
    EXPECT_EQ(file.fonts.Get()[0].size, 18.0f);
    EXPECT_STREQ(file.table34.Get()[0].name.Get(), "deep");
    EXPECT_STREQ(file.importNames.Get()[1].Get(), "beta");
    // Four stored words {0x24, 0, 0x10, 0} must read base + 0x24, 0, base + 0x10, 0: a null that
    // gained the base would look like a reference to the header.
    EXPECT_EQ(file.events.Get()[0].words[0], base + 0x24);
    EXPECT_EQ(file.events.Get()[0].words[1], 0u);
    EXPECT_EQ(file.events.Get()[0].words[2], base + 0x10);
    EXPECT_EQ(file.table48.Get()[1], base + 0x28);
    EXPECT_EQ(file.table58.Get()[2], base + 0x0C);
    EXPECT_EQ(file.sprites.Get()[1].file.Get(), &file);
    type.UnresolveWithin(placed.Data(), Bases(base).d, placed.size);
    EXPECT_EQ(std::memcmp(placed.Data(), stored.data(), stored.size()), 0);
}

// These four offsets have no null form, so even one stored as 0 must gain the base. A walk that
// skipped empty tables would leave them behind as offsets.
TEST(PliskFileTypeTest, AFrameRecordWithZeroCountsStillHasItsFourOffsetsMoved)
{
    Movie m = plisk_test::SingleSprite();
    const std::vector<uint8_t> stored = Build(m);
    // The inner read finds the sprite table, the outer one the frame table of its first
    // definition.
    const uint32_t frames = plisk_test::Writer{stored}.Get<uint32_t>(plisk_test::Writer{stored}.Get<uint32_t>(0x10) + 0x24);
    Placed placed(stored);
    PliskFileResourceType type;
    const uint32_t base = placed.Address();
    type.ResolveWithin(placed.Data(), Bases(base).d, placed.size);
    for (uint32_t field = 0x10; field <= 0x1C; field += 4)
    {
        uint32_t was;
        std::memcpy(&was, stored.data() + frames + field, 4);
        EXPECT_EQ(placed.Word(frames + field), was + base) << field;
    }
}

TEST(PliskFileTypeTest, ImportCountAndSites)
{
    struct Case
    {
        uint32_t unnamed;
        std::vector<std::string> named;
        uint32_t count;
    };
    // The expected count is the unnamed imports plus the geometry import: {2, {"a", "b"}} has four
    // slots and gives 4 - 2 + 1 = 3, while {0, {"a"}} gives 1 - 1 + 1 = 1.
    const Case cases[] = {{0, {}, 1}, {3, {}, 4}, {2, {"a", "b"}, 3}, {0, {"a"}, 1}};
    for (const Case& c : cases)
    {
        Movie m = plisk_test::SingleSprite();
        m.unnamedImports = c.unnamed;
        m.importNames = c.named;
        const std::vector<uint8_t> stored = Build(m);
        PliskFileResourceType type;
        EXPECT_EQ(type.GetCount(stored.data()), c.count) << c.unnamed;
        const uint32_t imports = plisk_test::Writer{stored}.Get<uint32_t>(0x18);
        uint32_t site = 0;
        for (uint32_t i = 0; i < c.unnamed; ++i)
        {
            ASSERT_TRUE(PliskFileResourceType::GetImportSite(stored.data(), uint32_t(stored.size()), 0, i, &site));
            EXPECT_EQ(site, imports + 4 * i);
        }
        // The index just past the unnamed imports leads into the header, whether or not named
        // slots follow in the table.
        ASSERT_TRUE(PliskFileResourceType::GetImportSite(stored.data(), uint32_t(stored.size()), 0, c.unnamed, &site));
        EXPECT_EQ(site, 0x1Cu);
        // One further is refused even where the table has a named slot, as those are filled by
        // name through AssignNamedImport.
        EXPECT_FALSE(PliskFileResourceType::GetImportSite(stored.data(), uint32_t(stored.size()), 0, c.unnamed + 1, &site));
    }
}

TEST(PliskFileTypeTest, MemoryIsTheResourceSizeAtSixteen)
{
    ko::core::MemoryRequirements req;
    PliskFileResourceType::GetMemoryRequirementsOfSize(&req, 4000);
    EXPECT_EQ(req.kinds[ko::core::MemoryKindMain].size, 4000u);
    EXPECT_EQ(req.kinds[ko::core::MemoryKindMain].alignment, 16u);
    for (uint32_t k = 1; k < ko::core::MemoryKindCount; ++k)
        EXPECT_EQ(req.kinds[k].size, 0u);
    PliskFileResourceType type;
    EXPECT_EQ(type.GetTypeId(), 0x116u);
    EXPECT_EQ(type.GetMemoryCategory(), 7u);
}

TEST(PliskFileTypeTest, LabelHashIsTheRawReflectedCrc)
{
    // Raw here means without the closing inversion: the usual CRC-32 of "abc" is 0x352441C2, and
    // the expected value is its bitwise complement.
    EXPECT_EQ(PliskFileResourceType::NameHash("abc"), 0xCADBBE3Du);
}

TEST(PliskFileTypeTest, NamedImportsAreAssignedIntoTheLastFixedUpMovie)
{
    Movie m = plisk_test::SingleSprite();
    m.unnamedImports = 1;
    m.importNames = {"first", "second"};
    // Two copies with the same names show that the assignment goes to whichever was fixed up last.
    Placed a(Build(m)), b(Build(m));
    PliskFileResourceType type;
    // Nothing has been fixed up yet, so there is no movie to assign into.
    EXPECT_FALSE(type.AssignNamedImport("second", 5));
    type.ResolveWithin(a.Data(), Bases(a.Address()).d, a.size);
    ASSERT_TRUE(type.FixUpWithin(a.Data(), a.size));
    type.ResolveWithin(b.Data(), Bases(b.Address()).d, b.size);
    ASSERT_TRUE(type.FixUpWithin(b.Data(), b.size));
    // The one unnamed slot comes first, so "first" is slot 1 and "second" slot 2. "Second" differs
    // in case and finds nothing.
    EXPECT_TRUE(type.AssignNamedImport("second", 0xABCD));
    EXPECT_TRUE(type.AssignNamedImport("first", 0x1234));
    EXPECT_FALSE(type.AssignNamedImport("Second", 1));
    EXPECT_EQ(b.File().imports.Get()[2], 0xABCDu);
    EXPECT_EQ(b.File().imports.Get()[1], 0x1234u);
    EXPECT_EQ(b.File().imports.Get()[0], 0u);
    // The earlier movie is still fixed up and has the same name, yet its slot must stay as built.
    EXPECT_EQ(a.File().imports.Get()[2], 0u);
    // Once the movie is un-fixed it is no longer the target.
    type.UnresolveWithin(b.Data(), Bases(b.Address()).d, b.size);
    EXPECT_FALSE(type.AssignNamedImport("first", 1));
}

TEST(PliskFileTypeTest, AMovedImageFollowsItsBlock)
{
    const std::vector<uint8_t> stored = Build(FullMovie());
    Placed from(stored), to(stored);
    PliskFileResourceType type;
    type.ResolveWithin(from.Data(), Bases(from.Address()).d, from.size);
    ASSERT_TRUE(type.FixUpWithin(from.Data(), from.size));
    // The copy still holds addresses inside `from`; RelocateWithin shifts them by the distance
    // between the two blocks.
    std::memcpy(to.Data(), from.Data(), from.size);
    const uint32_t oldBases[4] = {from.Address(), 0, 0, 0};
    const uint32_t newBases[4] = {to.Address(), 0, 0, 0};
    const uint32_t sizes[4] = {from.size, 0, 0, 0};
    type.RelocateWithin(to.Data(), oldBases, newBases, 0, 0, sizes);
    // The walk takes the address of `to` as its base, so this fails if the references still count
    // from the old block.
    EXPECT_TRUE(type.FixUpWithin(to.Data(), to.size));
    EXPECT_STREQ(to.File().sprites.Get()[0].children.Get()[0].name.Get(), "kid");
    EXPECT_EQ(type.GetLastMovie(), &to.File());
    type.UnresolveWithin(to.Data(), Bases(to.Address()).d, to.size);
    // Taking off the new address alone gives back the stored bytes, so no trace of the old one is
    // left.
    EXPECT_EQ(std::memcmp(to.Data(), stored.data(), stored.size()), 0);
}

// Each damage refuses the file: nothing past the header moves, and the fix-up fails.
TEST(PliskFileTypeTest, DamagedFilesAreRefused)
{
    const std::vector<uint8_t> good = Build(FullMovie());
    const plisk_test::Writer w{good};
    const uint32_t sprites = w.Get<uint32_t>(0x10);
    const uint32_t frames = w.Get<uint32_t>(sprites + 0x24);
    const uint32_t childNames = w.Get<uint32_t>(sprites + 0x30);
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&, uint32_t&)> damage;
    };
    // Overwrites one word in place. A damage also gets the size by reference, so it can shorten
    // the file without cutting the vector.
    auto put = [](std::vector<uint8_t>& b, uint32_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // The first case stops at 0x58, where the header still has an offset word to be read. The last
    // one asks for 200 transforms, which at 32 bytes each come to 6400.
    const Case cases[] = {
        {"cut below the header", [](std::vector<uint8_t>&, uint32_t& size) { size = 0x58; }},
        {"cut inside the last table", [](std::vector<uint8_t>&, uint32_t& size) { size -= 20; }},
        {"sprite count past the end", [&](std::vector<uint8_t>& b, uint32_t&) { put(b, 0x0C, 0x01000000); }},
        {"more named imports than imports", [&](std::vector<uint8_t>& b, uint32_t&) { put(b, 0x4C, 9); }},
        {"names counted without a table", [&](std::vector<uint8_t>& b, uint32_t&) { put(b, 0x50, 0); }},
        {"misaligned frame table", [&](std::vector<uint8_t>& b, uint32_t&) { put(b, sprites + 0x24, frames + 2); }},
        {"actions without a table", [&](std::vector<uint8_t>& b, uint32_t&) { put(b, sprites + 0x28, 0); }},
        {"definition's file reference not 0", [&](std::vector<uint8_t>& b, uint32_t&) { put(b, sprites + 0x14, 4); }},
        {"child name past the end", [&](std::vector<uint8_t>& b, uint32_t& size) { put(b, childNames + 4, size); }},
        {"unterminated name", [&](std::vector<uint8_t>& b, uint32_t& size) {
             // With a last byte other than 0, a name that starts there meets the end of the image
             // before any NUL.
             b[size - 1] = 'x';
             put(b, childNames + 4, size - 1);
         }},
        {"a word moved twice", [&](std::vector<uint8_t>& b, uint32_t&) {
             // Lays a table of one entry over the header's own word at 0x10. That word holds a
             // valid offset, so the entry passes its range check, and the place is then noted
             // twice: as the sprite table's reference and as the entry.
             put(b, 0x44, 1);
             put(b, 0x48, 0x10);
         }},
        {"event word past the end", [&](std::vector<uint8_t>& b, uint32_t& size) {
             // An offset equal to the size is accepted for a table of unknown length, so size + 1
             // is the smallest value that must fail.
             put(b, w.Get<uint32_t>(0x40) + 4, size + 1);
         }},
        {"transform count past the end", [&](std::vector<uint8_t>& b, uint32_t&) { b[frames + 0x0E] = 200; }},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        uint32_t size = uint32_t(bytes.size());
        c.damage(bytes, size);
        // The whole vector is placed, while the handler is told the possibly shorter `size`.
        Placed placed(bytes);
        PliskFileResourceType type;
        type.ResolveWithin(placed.Data(), Bases(placed.Address()).d, size);
        EXPECT_FALSE(type.FixUpWithin(placed.Data(), size)) << c.what;
        // A file shorter than the header has nothing past it to compare, and the subtraction below
        // would wrap.
        if (size >= sizeof(PliskFileImage))
        {
            EXPECT_EQ(std::memcmp(placed.Data() + sizeof(PliskFileImage), bytes.data() + sizeof(PliskFileImage),
                                  size - sizeof(PliskFileImage)),
                      0)
                << c.what;
        }
        EXPECT_EQ(type.GetLastMovie(), nullptr) << c.what;
        // An un-fix of the refused file walks nothing.
        type.UnresolveWithin(placed.Data(), Bases(placed.Address()).d, size);
    }
}

TEST(PliskFileTypeTest, UncheckedFormsMoveNothing)
{
    const std::vector<uint8_t> stored = Build(plisk_test::SingleSprite());
    Placed placed(stored);
    PliskFileResourceType type;
    // This form is not told the size and so has nothing to check against; the stored offsets must
    // stay as they are.
    type.Resolve(placed.Data(), Bases(placed.Address()).d);
    EXPECT_EQ(std::memcmp(placed.Data(), stored.data(), stored.size()), 0);
    EXPECT_FALSE(type.FixUp(placed.Data()));
}
} // namespace
