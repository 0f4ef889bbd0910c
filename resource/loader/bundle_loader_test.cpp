/*
 * Drives the bundle loader through scripted test streams and checks what a load or unload leaves
 * behind: resource bytes, reference counts, free heap space, stream slots and error text. A test
 * typically puts the output of WriteBundle into rig.files, requests it through rig.Load or a
 * BundleLoadList and lets updates run while the status is 2; 0 then means done and 7 failed.
 * Unloading lowers the counts at once but memory returns later through a scan, so rig.Frames has
 * to run before free space is compared. The last tests fragment a table's heap on purpose and
 * follow the data while it is compacted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/jobs/job_test_support.h"
#include "core/text/md5.h"
#include "resource/loader/bundle_test_support.h"
#include "resource/loader/loader_units.h"

namespace
{
using namespace loader_test;

ResourceId Id(const char* name)
{
    return ResourceId::FromName(name);
}

// Builds one resource for WriteBundle. The import fields and the table slot keep the defaults of
// BundleResource; a test that needs imports sets them on the result and must also make room for
// the import records inside main.
BundleResource Resource(const char* name, std::vector<uint8_t> main, std::vector<uint8_t> disposable = {},
                        uint32_t type = LoadRig::ForwardType)
{
    BundleResource r;
    r.id = Id(name);
    r.typeId = type;
    r.main = std::move(main);
    r.disposable = std::move(disposable);
    return r;
}

// MAIN data whose first word is an offset into itself (the recording type resolves it).
std::vector<uint8_t> WithSelfPointer(std::vector<uint8_t> bytes, uint32_t offset)
{
    // The word is overwritten in place, so bytes must hold at least 4 of them and the size does
    // not change. With offset 40 the loaded word reads the MAIN address plus 40, which is why
    // comparisons with the source start at byte 4.
    std::memcpy(bytes.data(), &offset, 4);
    return bytes;
}

// Gives each test a newly started rig with table 0: 64 entries and 1 MB each for the MAIN and
// DISPOSABLE heaps. Tests of full recovery expect exactly 64 free entries and 1u << 20 free bytes,
// so these sizes cannot change alone.
class BundleLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(rig.Start({LoadTable(0, 64, 1u << 20, 1u << 20)})); }
    ResourceTable& Table() { return *rig.manager.GetDatabase().Table(0); }

    LoadRig rig;
};

TEST(BundleFormatTest, SizeWordsCarryTheAlignmentInTheirTopBits)
{
    // The top hex digit is a power of two and the rest is the size: 0x40000100 splits into 4 and
    // 0x100, giving alignment 1 << 4 = 16 and size 256. A top digit of 0 gives 1 << 0 = 1.
    EXPECT_EQ(BundleSizeOf(0x40000100u), 256u);
    EXPECT_EQ(BundleAlignmentOf(0x40000100u), 16u);
    EXPECT_EQ(BundleAlignmentOf(0x00000010u), 1u);
    EXPECT_EQ(sizeof(BundleHeader), 44u);
    EXPECT_EQ(sizeof(BundleTocEntry), 80u);
}

TEST(BundleFormatTest, AnEmptyTableOfContentsMaySitAnywhereBeforeTheData)
{
    uint8_t buffer[128] = {};
    BundleHeader header{};
    for (uint32_t& offset : header.blockOffset)
        offset = 64;
    struct Case
    {
        uint32_t count;
        uint32_t tocOffset;
        bool accepted;
    };
    // Without entries an offset up to and including 64 passes, even 0 and 12, which lie inside the
    // 44-byte header; 65 is past the start of the data. With one entry its 80 bytes count: at 43
    // the table would begin inside the header and end at 123, beyond 64.
    const Case cases[] = {{0, 0, true}, {0, 12, true}, {0, 44, true}, {0, 64, true}, {0, 65, false},
                          {1, 0, false}, {1, 43, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " entries at " << c.tocOffset);
        header.resourceCount = c.count;
        header.tocOffset = c.tocOffset;
        EXPECT_EQ(CheckBundleLayout(header, buffer, sizeof buffer, 1), c.accepted);
    }
}

TEST_F(BundleLoaderTest, ABundleWithNoEntriesLoadsWithItsTableOfContentsAtOffsetZero)
{
    std::vector<uint8_t> file = WriteBundle({}, false);
    const uint32_t zero = 0;
    // Byte 20 of the header is tocOffset. Zero points back at the header itself, which is
    // acceptable because there is no entry to read from there.
    std::memcpy(file.data() + 20, &zero, 4);
    rig.files["EMPTY.BNDL"] = file;
    EXPECT_EQ(rig.Load("empty.bndl"), 0u);
    EXPECT_EQ(rig.Unload("empty.bndl"), 0u);
}

// A message the allocator does not know is dropped, and the load behind it goes on.
TEST_F(BundleLoaderTest, TheAllocatorDropsAMessageItDoesNotKnow)
{
    rig.files["A.BNDL"] = WriteBundle({Resource("A", Pattern(64, 1))}, false);
    const UnitMessage stray{99, SenderUnset};
    ASSERT_TRUE(rig.manager.Post(AllocateUnitId, &stray, sizeof stray));
    EXPECT_EQ(rig.Load("a.bndl"), 0u);
    EXPECT_NE(rig.Acquire(Id("A")), nullptr);
}

TEST_F(BundleLoaderTest, APlainBundleArrivesInOddSlicesAcrossGapsAndIsFixedUp)
{
    const std::vector<uint8_t> a = WithSelfPointer(Pattern(300, 1), 40);
    const std::vector<uint8_t> b = Pattern(77, 2);
    const std::vector<uint8_t> bTemp = Pattern(500, 3);
    BundleResource empty = Resource("Empty", {});
    rig.files["A.BNDL"] = WriteBundle({Resource("A", a), Resource("B", b, bTemp), empty}, false, 0, 9);
    // The stream hands over at most 13 bytes at a time, so three slices bring 39 bytes and the
    // 44-byte header needs a fourth. Entries and records straddle slices too, so the load has to
    // keep its place between deliveries.
    rig.streams[0].slice = 13;

    EXPECT_EQ(rig.Load("a.bndl"), 0u);
    ResourceEntry* ea = rig.Acquire(Id("A"));
    ResourceEntry* eb = rig.Acquire(Id("B"));
    ASSERT_NE(ea, nullptr);
    ASSERT_NE(eb, nullptr);
    EXPECT_EQ(std::memcmp(ea->Main() + 4, a.data() + 4, a.size() - 4), 0);
    uint32_t pointer;
    std::memcpy(&pointer, ea->Main(), 4);
    EXPECT_EQ(pointer, ea->data[MAIN] + 40) << "resolved once with the MAIN address";
    EXPECT_EQ(std::memcmp(eb->Main() + 4, b.data() + 4, b.size() - 4), 0);
    EXPECT_EQ(eb->data[DISPOSABLE], 0u) << "the DISPOSABLE block goes once the resource is fixed up";
    EXPECT_EQ(Table().GetHeap(DISPOSABLE).GetFreeBytes(), 1u << 20);
    EXPECT_NE(rig.Acquire(Id("Empty")), nullptr) << "an entry without data still gets its entry";
    // Three entries but two calls: Empty has no data, so its handler has nothing to resolve or fix
    // up.
    EXPECT_EQ(rig.forward.resolves, 2u);
    EXPECT_EQ(rig.forward.fixUps, 2u);
    EXPECT_EQ(rig.streams[0].closes, 1u);
    EXPECT_EQ(rig.manager.bundleLoadUnit.idle, 1);
    EXPECT_STREQ(rig.manager.bundleLoadUnit.stateText, "Idle");
}

TEST_F(BundleLoaderTest, ACompressedRecordOverOneMegabyteSpansSeveralJobs)
{
    // This is 1572800 bytes, more than one megabyte and also more than the fixture's MAIN heap
    // holds, hence the separate rig with 4 MB.
    const std::vector<uint8_t> big = Pattern(0x180000 - 64, 7);
    const std::vector<uint8_t> small = Pattern(1000, 8);
    LoadRig wide;
    ASSERT_TRUE(wide.Start({LoadTable(0, 16, 4u << 20, 1u << 20)}));
    wide.files["Z.BNDL"] =
        WriteBundle({Resource("Big", big), Resource("Small", small, Pattern(33, 9))}, true);
    wide.streams[0].slice = 65537;
    EXPECT_EQ(wide.Load("z.bndl"), 0u);
    ResourceEntry* e = wide.Acquire(Id("Big"));
    ASSERT_NE(e, nullptr);
    std::vector<uint8_t> expected = big;
    // The handler turns the first word into an address by adding the place where MAIN landed. That
    // word is plain pattern data here, so the sum may wrap modulo 2^32; the same unsigned addition
    // is done on the expected bytes.
    uint32_t word;
    std::memcpy(&word, expected.data(), 4);
    word += e->data[MAIN];
    std::memcpy(expected.data(), &word, 4);
    EXPECT_EQ(std::memcmp(e->Main(), expected.data(), expected.size()), 0);
    EXPECT_GE(wide.manager.bundleReadUnit.GetJobsStarted(), 2u)
        << "the inflate state carries from job to job";
    ResourceEntry* s = wide.Acquire(Id("Small"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::memcmp(s->Main() + 4, small.data() + 4, small.size() - 4), 0);
}

TEST_F(BundleLoaderTest, DecompressionAndRelocationRunAsJobsOnAWorker)
{
    // Declared before the rig so that it is destroyed after it: the scheduler created below takes
    // its memory from this allocator.
    jobs_test::RecordingAllocator allocator;
    jobs_test::ScopedJobAllocator installed(&allocator);
    LoadRig wide;
    JobSchedulerParameters p;
    p.allocator = &allocator;
    ASSERT_NE(wide.noJobs.CreateScheduler(p), nullptr);
    Ot::Jobs::JobThreadParameters worker;
    Ot::Jobs::JobThreadParametersInit(worker);
    ASSERT_GE(wide.noJobs.AddThread(worker).slot, 0);
    ASSERT_TRUE(wide.Start({LoadTable(0, 16, 4u << 20, 1u << 20, 1)}));
    const std::vector<uint8_t> big = Pattern(0x140000, 7);
    wide.files["Z.BNDL"] = WriteBundle({Resource("Big", big, {}, LoadRig::BackwardType)}, true);
    wide.streams[0].slice = 1u << 20;
    EXPECT_EQ(wide.Load("z.bndl"), 0u);
    ResourceEntry* e = wide.Acquire(Id("Big"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::memcmp(e->Main() + 4, big.data() + 4, big.size() - 4), 0);
    EXPECT_GE(wide.manager.bundleReadUnit.GetJobsStarted(), 2u);
    EXPECT_TRUE(allocator.Requests().size() > 0);
    // The manager goes down first, while the scheduler and its worker still exist to finish
    // whatever it has running. The scheduler follows.
    wide.manager.Shutdown();
    wide.noJobs.Shutdown();
}

TEST_F(BundleLoaderTest, ALoadedBundleAnswersAtOnceAndNeedsAsManyUnloads)
{
    rig.files["A.BNDL"] = WriteBundle({Resource("A", Pattern(64, 1))}, false);
    EXPECT_EQ(rig.Load("a.bndl"), 0u);
    // Names match without regard to case, so this request finds the bundle loaded as a.bndl and
    // raises its count to 2 instead of opening a file.
    EXPECT_EQ(rig.Load("A.bndl"), 0u);
    EXPECT_EQ(rig.opens.size(), 1u) << "found already loaded: nothing is read";
    const uint32_t nameId = Id("A.BNDL").low;
    ASSERT_NE(rig.manager.FindBundleRecord(0, nameId, BundleRecord::BundlePart), nullptr);
    EXPECT_EQ(rig.manager.FindBundleRecord(0, nameId, BundleRecord::BundlePart)->refCount, 2);

    // The two unloads take the count from 2 to 1 to 0. At 0 the bundle's record disappears at
    // once, while the resource's memory stays until the scan; that gap is what allows the reload
    // further down to reuse it.
    EXPECT_EQ(rig.Unload("a.bndl"), 0u);
    EXPECT_STREQ(rig.manager.bundleUnloadUnit.stateText, "Idle");
    EXPECT_NE(rig.Acquire(Id("A")), nullptr) << "one load is left";
    EXPECT_EQ(rig.Unload("a.bndl"), 0u);
    EXPECT_EQ(rig.Acquire(Id("A")), nullptr) << "its count is 0 although it is still in memory";
    EXPECT_EQ(rig.manager.FindBundleRecord(0, nameId, BundleRecord::BundlePart), nullptr);

    // Loaded again before the scan frees it: reused, not read.
    const uint32_t fixUps = rig.forward.fixUps;
    EXPECT_EQ(rig.Load("a.bndl"), 0u);
    EXPECT_NE(rig.Acquire(Id("A")), nullptr);
    // An unchanged count shows that the resource was taken back from memory, since a fresh read
    // would have gone through the handler again. Fixing up the same data twice would also add the
    // address twice.
    EXPECT_EQ(rig.forward.fixUps, fixUps);
    EXPECT_EQ(rig.Unload("a.bndl"), 0u);
    rig.Frames(8);
    // Acquire refuses an entry whose count is 0 even while it is in memory, so it cannot tell
    // whether the scan has run. Find with MaskAny can.
    EXPECT_EQ(Table().Find(Id("A"), true, ResourceTable::MaskAny), ResourceTable::NotFound)
        << "freed by the scan";
    EXPECT_EQ(rig.forward.releases, 1u);
    EXPECT_EQ(Table().GetFreeCount(), 64u);
}

TEST_F(BundleLoaderTest, ASecondRequestForTheBundleIsPreparedDuringTheFirstClose)
{
    rig.files["A.BNDL"] = WriteBundle({Resource("A", Pattern(64, 1))}, false);
    BundleLoadList list;
    uint32_t first = 0, second = 0;
    list.Reset();
    list.AddBundle("a.bndl", 0, &first, 0);
    list.AddBundle("a.bndl", 0, &second, 0);
    // Both requests are queued before an update runs, so the second cannot be answered as already
    // loaded when it is made. Requests of equal priority go in order, so waiting for the second
    // covers the first.
    list.Submit();
    rig.Run(second);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(rig.opens.size(), 1u);
    EXPECT_EQ(rig.manager.FindBundleRecord(0, Id("A.BNDL").low, BundleRecord::BundlePart)->refCount, 2);
}

// A downloaded copy is read from its bytes: the file of that name is never opened, and the
// slot it used goes back to reading files.
TEST_F(BundleLoaderTest, ABundleFromMemoryLoadsFromItsBytesInEitherSlotAndTheFileIsNotOpened)
{
    const std::vector<uint8_t> fresh = WithSelfPointer(Pattern(300, 5), 24);
    const std::vector<uint8_t> freshTemp = Pattern(90, 6);
    const std::vector<uint8_t> bytes =
        WriteBundle({Resource("A", fresh), Resource("B", Pattern(70, 7), freshTemp)}, false, 0, 5);
    // The file of the same name holds other bytes for A, seed 1 instead of 5, so a load that took
    // the disk copy would also fail the content comparison.
    rig.files["UI\\SCREENS\\PAGE.BNDL"] = WriteBundle({Resource("A", Pattern(300, 1))}, false);
    rig.files["OTHER.BNDL"] = WriteBundle({Resource("C", Pattern(40, 2))}, false);
    char digest[33];
    Md5Digest(digest, sizeof digest, bytes.data(), int(bytes.size()));

    // Slot 0 reads the memory bundle, slot 1 a file, then slot 0 a file again through the test
    // stream put back in it.
    rig.manager.streamUnit.SetStream(0, nullptr);
    BundleLoadList list;
    uint32_t status = 0;
    ASSERT_TRUE(list.AddBundleFromMemory("ui\\screens\\page.bndl", bytes.data(), uint32_t(bytes.size()), 0,
                                         &status, digest, 0));
    list.Submit();
    rig.Run(status);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(rig.opens.empty()) << "the copy on disk is not read";
    ResourceEntry* ea = rig.Acquire(Id("A"));
    ResourceEntry* eb = rig.Acquire(Id("B"));
    ASSERT_NE(ea, nullptr);
    ASSERT_NE(eb, nullptr);
    EXPECT_EQ(std::memcmp(ea->Main() + 4, fresh.data() + 4, fresh.size() - 4), 0);
    uint32_t pointer;
    std::memcpy(&pointer, ea->Main(), 4);
    EXPECT_EQ(pointer, ea->data[MAIN] + 24);
    EXPECT_EQ(std::memcmp(eb->Main() + 4, Pattern(70, 7).data() + 4, 66), 0);
    EXPECT_NE(rig.manager.FindBundleRecord(0, Id("UI\\SCREENS\\PAGE.BNDL").low, BundleRecord::BundlePart),
              nullptr);

    EXPECT_EQ(rig.Load("other.bndl"), 0u);
    ASSERT_EQ(rig.opens.size(), 1u);
    EXPECT_EQ(rig.opens[0], "OTHER.BNDL");
    EXPECT_EQ(rig.Unload("ui\\screens\\page.bndl"), 0u);
    EXPECT_EQ(rig.Unload("other.bndl"), 0u);
    // The stream is put back after the slot has finished with the memory bundle. THIRD.BNDL then
    // makes the second open, after OTHER.BNDL.
    rig.manager.streamUnit.SetStream(0, &rig.streams[0]);
    rig.files["THIRD.BNDL"] = WriteBundle({Resource("D", Pattern(40, 3))}, false);
    EXPECT_EQ(rig.Load("third.bndl"), 0u);
    EXPECT_EQ(rig.opens.size(), 2u);
    EXPECT_NE(rig.Acquire(Id("D")), nullptr);
}

// Bytes cut short fail the load like a cut file, and a slot with a stream of its own refuses
// bytes it cannot read.
TEST_F(BundleLoaderTest, ACutBundleFromMemoryFailsAndGivesEverythingBack)
{
    const std::vector<uint8_t> whole = WriteBundle({Resource("A", Pattern(3000, 5))}, false);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(whole.size() / 2));
    char digest[33];
    // The digest is taken over the shortened bytes, so it matches what is handed over and the
    // failure has to come from the cut. Half the file is at least 1562 bytes, well past the header
    // and its single entry, so the data is what runs out.
    Md5Digest(digest, sizeof digest, cut.data(), int(cut.size()));
    rig.manager.streamUnit.SetStream(0, nullptr);
    rig.manager.streamUnit.SetStream(1, nullptr);
    const uint32_t freeBefore = Table().GetHeap(MAIN).GetFreeBytes();
    BundleLoadList list;
    uint32_t status = 0;
    ASSERT_TRUE(list.AddBundleFromMemory("cut.bndl", cut.data(), uint32_t(cut.size()), 0, &status, digest, 0));
    list.Submit();
    rig.Run(status);
    EXPECT_NE(status, 0u);
    EXPECT_NE(status, 2u);
    EXPECT_EQ(rig.Acquire(Id("A")), nullptr);
    EXPECT_EQ(Table().GetHeap(MAIN).GetFreeBytes(), freeBefore);
    EXPECT_EQ(rig.manager.FindBundleRecord(0, Id("CUT.BNDL").low, BundleRecord::BundlePart), nullptr);
    EXPECT_TRUE(rig.opens.empty());

    rig.manager.streamUnit.SetStream(0, &rig.streams[0]);
    rig.manager.streamUnit.SetStream(1, &rig.streams[1]);
    char wholeDigest[33];
    Md5Digest(wholeDigest, sizeof wholeDigest, whole.data(), int(whole.size()));
    list.Reset();
    // These bytes are complete and match their digest, which leaves the slot's own stream as the
    // reason for the 7.
    ASSERT_TRUE(list.AddBundleFromMemory("whole.bndl", whole.data(), uint32_t(whole.size()), 0, &status,
                                         wholeDigest, 0));
    list.Submit();
    rig.Run(status);
    EXPECT_EQ(status, 7u) << "a test stream cannot read bytes";
    EXPECT_TRUE(rig.opens.empty());
}

TEST(MemoryBundleStreamTest, DeliversTheBytesInPiecesThenNothing)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7};
    MemoryBundleStream stream;
    EXPECT_EQ(stream.Status(), 0);
    EXPECT_TRUE(stream.Exhausted());
    // This stream is opened through Attach, not by name. Null or zero-length bytes are refused and
    // leave the status at 0.
    EXPECT_FALSE(stream.Open("A.BNDL", nullptr, 0, false));
    EXPECT_FALSE(stream.Attach(nullptr, 7));
    EXPECT_FALSE(stream.Attach(bytes, 0));
    EXPECT_EQ(stream.Status(), 0);
    ASSERT_TRUE(stream.Attach(bytes, 7));
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.BytesAvailable(), 7u);
    EXPECT_FALSE(stream.Exhausted());
    uint8_t out[8] = {};
    // Three bytes are read and one is skipped, so the position is 4 and 3 bytes remain. Asking for
    // 8 then yields those 3, and out holds 1 2 3 5 6 7 with its last two places untouched; the 4
    // was skipped.
    EXPECT_EQ(stream.Read(3, out), 3u);
    EXPECT_EQ(stream.Read(1, nullptr), 1u) << "a null destination skips";
    EXPECT_EQ(stream.Position(), 4u);
    EXPECT_EQ(stream.BytesAvailable(), 3u);
    EXPECT_EQ(stream.Read(8, out + 3), 3u);
    const uint8_t expected[8] = {1, 2, 3, 5, 6, 7, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
    EXPECT_TRUE(stream.Exhausted());
    EXPECT_EQ(stream.Read(4, out), 0u);
    // Closing takes effect at once, without an update in between: the status is 0 and the old
    // bytes can no longer be read.
    stream.RequestClose();
    EXPECT_EQ(stream.Status(), 0);
    EXPECT_EQ(stream.BytesAvailable(), 0u);
    EXPECT_EQ(stream.Read(4, out), 0u);
    // The position has to restart at 0 over the new range, whose two bytes are 6 and 7. Left at
    // its old value it would stand past the end.
    ASSERT_TRUE(stream.Attach(bytes + 5, 2)) << "opens again over other bytes";
    EXPECT_EQ(stream.Position(), 0u);
    EXPECT_EQ(stream.Read(4, out), 2u);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[1], 7);
}

TEST_F(BundleLoaderTest, AHighPriorityRequestOvertakesTheWaitingOnes)
{
    for (const char* name : {"A.BNDL", "B.BNDL", "C.BNDL", "D.BNDL"})
        rig.files[name] = WriteBundle({Resource(name, Pattern(32, 1))}, false);
    BundleLoadList list;
    uint32_t s[4] = {};
    list.Reset();
    list.AddBundle("a.bndl", 0, &s[0], 0);
    list.AddBundle("b.bndl", 0, &s[1], 0);
    list.AddBundle("c.bndl", 0, &s[2], 0);
    list.AddBundle("d.bndl", 0, &s[3], LoadFlagHighPriority);
    // All four requests are waiting when the list is submitted, so D, added last, goes first
    // because of its flag. The others follow in the order they were added, which makes C the last
    // to finish.
    list.Submit();
    rig.Run(s[2]);
    rig.Run(s[1]);
    ASSERT_EQ(rig.opens.size(), 4u);
    EXPECT_EQ(rig.opens[0], "D.BNDL");
    EXPECT_EQ(rig.opens[1], "A.BNDL") << "the earliest of equal priorities";
    EXPECT_EQ(rig.opens[2], "B.BNDL");
}

TEST_F(BundleLoaderTest, AHeaderRequestLoadsBothPartsAndFixesThemUpTogether)
{
    rig.files["CAR_HDR"] = WriteBundle({Resource("Header", Pattern(48, 4))}, false);
    rig.files["CAR.BNDL"] = WriteBundle({Resource("Body", Pattern(96, 5))}, false);
    BundleLoadList list;
    uint32_t status = 0;
    list.Reset();
    // 11 and 22 are marker values: finding them unchanged in the pair stream shows that the
    // request's parameters reached the stream that reads the header.
    list.AddHeaderBundle("car.bndl", 11, 22, 0, &status, "CAR_HDR", 0);
    list.Submit();
    rig.Run(status);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(rig.opens.size(), 2u);
    EXPECT_EQ(rig.opens[0], "CAR_HDR") << "the header pass reads through the pair stream";
    EXPECT_EQ(rig.manager.streamUnit.GetPair().GetWord(), 11u);
    EXPECT_EQ(rig.manager.streamUnit.GetPair().GetPointer(), 22u);
    EXPECT_NE(rig.Acquire(Id("Header")), nullptr);
    EXPECT_NE(rig.Acquire(Id("Body")), nullptr);
    const uint32_t nameId = Id("CAR.BNDL").low;
    EXPECT_NE(rig.manager.FindBundleRecord(0, nameId, BundleRecord::HeaderPart), nullptr);
    // The closes are summed over the three streams, so the check holds whichever slot took the
    // body.
    EXPECT_EQ(rig.streams[0].closes + rig.streams[1].closes + rig.streams[2].closes, 2u)
        << "the header pass's stream is closed with the body's";

    BundleUnloadList unload;
    uint32_t done = 2;
    unload.Reset();
    unload.AddBundleWithHeader("car.bndl", 0, &done);
    unload.Submit();
    rig.Run(done);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(rig.Acquire(Id("Header")), nullptr);
    EXPECT_EQ(rig.Acquire(Id("Body")), nullptr);
    EXPECT_EQ(rig.manager.FindBundleRecord(0, nameId, BundleRecord::HeaderPart), nullptr);
}

// Every way a bundle can be bad ends in status 7 with nothing kept: no record, no entry, no
// block, the stream closed.
TEST_F(BundleLoaderTest, BadBundlesFailTheLoadAndGiveEverythingBack)
{
    // One way to damage a bundle. make builds the file when its turn comes, and an empty vector
    // stands for a file that does not exist; cut is the byte at which the stream ends, with ~0ull
    // leaving it whole.
    struct Case
    {
        const char* what;
        std::function<std::vector<uint8_t>()> make;
        uint64_t cut;
    };
    // Takes the file by value, so each case damages its own copy. In the header, 16 is the entry
    // count and 20 the table offset. Entry i starts at 44 + 80 * i, with its stored size at +32
    // and its data offset at +48, so 44 + 80 + 48 = 172 is the data offset of Q.
    auto patch = [](std::vector<uint8_t> file, size_t offset, uint32_t value)
    {
        std::memcpy(file.data() + offset, &value, 4);
        return file;
    };
    const std::vector<BundleResource> two = {Resource("P", Pattern(100, 1)), Resource("Q", Pattern(200, 2))};
    // Several values sit just beyond a limit. P has 100 bytes, so stored sizes 101 and 99 miss on
    // either side the exact match a plain record needs; 0x40001 is 256 KB plus 1, and 3001 is one
    // entry too many. The cut at 30 falls inside the 44-byte header.
    const Case cases[] = {
        {"truncated in its data", [&] { return WriteBundle(two, false); }, 200},
        {"truncated in its header", [&] { return WriteBundle(two, false); }, 30},
        {"compressed and truncated", [&] { return WriteBundle(two, true); }, 250},
        {"table slot past the list",
         [&]
         {
             auto r = two;
             r[1].tableSlot = 1;
             return WriteBundle(r, false);
         },
         ~0ull},
        {"MAIN block past 256 KB", [&] { return patch(WriteBundle(two, false), 24, 0x40001); }, ~0ull},
        {"table of contents past the MAIN block", [&] { return patch(WriteBundle(two, false), 20, 100); },
         ~0ull},
        {"more than 3000 entries", [&] { return patch(WriteBundle(two, false), 16, 3001); }, ~0ull},
        {"data offsets going back", [&] { return patch(WriteBundle(two, false), 44 + 80 + 48, 0); }, ~0ull},
        {"plain record larger than its memory", [&] { return patch(WriteBundle(two, false), 44 + 32, 101); },
         ~0ull},
        {"plain record smaller than its memory", [&] { return patch(WriteBundle(two, false), 44 + 32, 99); },
         ~0ull},
        {"plain second record smaller than its memory",
         [&] { return patch(WriteBundle(two, false), 44 + 80 + 32, 1); }, ~0ull},
        {"unknown type",
         [&]
         {
             auto r = two;
             r[0].typeId = 0x77;
             return WriteBundle(r, false);
         },
         ~0ull},
        {"too big for the heap", [&] { return WriteBundle({Resource("P", Pattern(2u << 20, 1))}, false); },
         ~0ull},
        {"corrupt zlib stream",
         [&]
         {
             auto file = WriteBundle(two, true);
             BundleHeader h;
             std::memcpy(&h, file.data(), sizeof h);
             // A zlib stream starts with a two-byte header, so bytes 5 and 6 lie behind it in the
             // compressed data. The stream looks valid at first and breaks while it is being
             // inflated.
             file[h.blockOffset[MAIN] + 5] ^= 0x55;
             file[h.blockOffset[MAIN] + 6] ^= 0x55;
             return file;
         },
         ~0ull},
        {"fix-up refused",
         [&]
         {
             auto r = two;
             r[1].typeId = LoadRig::FailingType;
             return WriteBundle(r, false);
         },
         ~0ull},
        {"missing file", [&] { return std::vector<uint8_t>(); }, ~0ull},
        {"import of a resource that is nowhere",
         [&]
         {
             auto r = two;
             ResourceImportRecord import{Id("Nowhere"), 16, 0};
             // The import record is written at 192, and growing the data to 208 keeps it inside
             // MAIN. Without the resize the copy below would run past the 200 bytes of Q.
             r[1].main.resize(208, 0);
             std::memcpy(r[1].main.data() + 192, &import, sizeof import);
             r[1].importOffset = 192;
             r[1].importCount = 1;
             return WriteBundle(r, false);
         },
         ~0ull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        rig.files.clear();
        const std::vector<uint8_t> file = c.make();
        if (!file.empty())
            rig.files["BAD.BNDL"] = file;
        // The cases share one rig and the slot that reads can differ between them, so both slots
        // get the same cut.
        rig.streams[0].cut = rig.streams[1].cut = c.cut;
        testing::internal::CaptureStderr();
        EXPECT_EQ(rig.Load("bad.bndl"), 7u);
        testing::internal::GetCapturedStderr();
        // Entries of a failed load can take until a later scan to be freed, so the counts are
        // compared after some frames. Anything left over would also disturb the next case.
        rig.Frames(8);
        EXPECT_EQ(rig.Acquire(Id("P")), nullptr);
        EXPECT_EQ(rig.Acquire(Id("Q")), nullptr);
        EXPECT_EQ(rig.manager.FindBundleRecord(0, Id("BAD.BNDL").low, BundleRecord::BundlePart), nullptr);
        EXPECT_EQ(Table().GetFreeCount(), 64u);
        EXPECT_EQ(Table().GetHeap(MAIN).GetFreeBytes(), 1u << 20);
        EXPECT_EQ(rig.manager.streamUnit.GetSlot(0).state, 0u);
        EXPECT_EQ(rig.manager.streamUnit.GetSlot(1).state, 0u);
        EXPECT_FALSE(rig.manager.GetDatabase().IsClaimed());
    }
}

TEST_F(BundleLoaderTest, EveryResourceWhoseFixUpRanIsReleasedWhenTheLoadFails)
{
    struct Case
    {
        const char* what;
        uint32_t typeOfQ;
        bool importMissing;
        // The handler that counts Q's fix-up: rig.failing when the fix-up itself is refused,
        // rig.forward when it succeeds and the import lookup fails afterwards.
        RecordingType* handlerOfQ;
    };
    const Case cases[] = {
        {"fix-up refused", LoadRig::FailingType, false, &rig.failing},
        {"import missing after the fix-up", LoadRig::ForwardType, true, &rig.forward},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The rig outlives the cases and its counters keep running, so they restart at 0 here.
        for (RecordingType* type : {&rig.forward, &rig.failing})
            type->fixUps = type->releases = 0;
        std::vector<BundleResource> r = {Resource("P", Pattern(100, 1)), Resource("Q", Pattern(200, 2), {}, c.typeOfQ)};
        if (c.importMissing)
        {
            ResourceImportRecord import{Id("Nowhere"), 16, 0};
            r[1].main.resize(208, 0);
            std::memcpy(r[1].main.data() + 192, &import, sizeof import);
            r[1].importOffset = 192;
            r[1].importCount = 1;
        }
        rig.files["BAD.BNDL"] = WriteBundle(r, false);
        testing::internal::CaptureStderr();
        EXPECT_EQ(rig.Load("bad.bndl"), 7u);
        testing::internal::GetCapturedStderr();
        rig.Frames(8);
        EXPECT_EQ(Table().GetFreeCount(), 64u);
        // P fixed up and was freed with the failed load; Q's fix-up ran before the failure.
        EXPECT_EQ(c.handlerOfQ->fixUps, c.handlerOfQ == &rig.forward ? 2u : 1u);
        EXPECT_EQ(rig.forward.releases, rig.forward.fixUps);
        // A refused fix-up is still paired with a release, since a handler may have taken
        // something before it refused.
        EXPECT_EQ(rig.failing.releases, rig.failing.fixUps);
    }
}


// A compressed record whose stream stops before its end (its stored size cut, so the file itself
// is whole) fails the load wherever the record stands: last of the bundle, second of two in one
// job, or last of a job whose fill ended exactly with it.
TEST(BundleReadTest, ARecordWhoseStreamStopsEarlyFailsTheLoadWhereverItStands)
{
    struct Case
    {
        const char* what;
        std::vector<size_t> sizes;
        size_t cutRecord;
        uint32_t cutTo; // 0: half the stored size
    };
    // The sizes are chosen against what one job takes: 100000 bytes finish within a job, alone or
    // with a neighbour, while 0x120000 is 1179648, over a megabyte. Cutting that record to exactly
    // InputBytes makes the first fill run out at the very byte where the record does.
    const Case cases[] = {
        {"the only record, last of the bundle", {100000}, 0, 0},
        {"second of two in one job", {100, 100000}, 1, 0},
        {"first of two in one job", {100000, 100}, 0, 0},
        {"last of a job, the fill ending with it", {0x120000, 5000}, 0, BundleReadUnit::InputBytes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoadRig rig;
        ASSERT_TRUE(rig.Start({LoadTable(0, 16, 4u << 20, 1u << 20, 1)}));
        std::vector<BundleResource> resources;
        for (size_t i = 0; i < c.sizes.size(); ++i)
            resources.push_back(Resource(i == 0 ? "P" : "Q", Pattern(c.sizes[i], uint32_t(i + 3))));
        std::vector<uint8_t> file = WriteBundle(resources, true);
        BundleTocEntry entry;
        uint8_t* at = file.data() + BundleHeaderBytes + c.cutRecord * sizeof(BundleTocEntry);
        std::memcpy(&entry, at, sizeof entry);
        // Guards the setup: a record that compressed to cutTo bytes or fewer would not be
        // shortened, and the case would prove nothing. With cutTo 0 this merely asks for a record
        // that is not empty.
        ASSERT_GT(entry.storedSize[MAIN], c.cutTo);
        // The compressed bytes stay in the file and the entry claims fewer of them, so inflating
        // runs out of input before it meets the end of the stream.
        entry.storedSize[MAIN] = c.cutTo != 0 ? c.cutTo : entry.storedSize[MAIN] / 2;
        std::memcpy(at, &entry, sizeof entry);
        rig.files["CUT.BNDL"] = file;
        rig.streams[0].slice = rig.streams[1].slice = 1u << 20;
        testing::internal::CaptureStderr();
        EXPECT_EQ(rig.Load("cut.bndl"), 7u);
        testing::internal::GetCapturedStderr();
        rig.Frames(8);
        EXPECT_EQ(rig.Acquire(Id("P")), nullptr);
        EXPECT_EQ(rig.Acquire(Id("Q")), nullptr);
        ResourceTable& table = *rig.manager.GetDatabase().Table(0);
        EXPECT_EQ(table.GetFreeCount(), 16u);
        EXPECT_EQ(table.GetHeap(MAIN).GetFreeBytes(), 4u << 20);
        EXPECT_EQ(rig.manager.streamUnit.GetSlot(0).state, 0u);

        // The same bundle whole loads afterwards: nothing of the cut stream is left behind.
        rig.files["WHOLE.BNDL"] = WriteBundle(resources, true);
        EXPECT_EQ(rig.Load("whole.bndl"), 0u);
        for (size_t i = 0; i < c.sizes.size(); ++i)
        {
            ResourceEntry* e = rig.Acquire(Id(i == 0 ? "P" : "Q"));
            ASSERT_NE(e, nullptr);
            const std::vector<uint8_t> expected = Pattern(c.sizes[i], uint32_t(i + 3));
            EXPECT_EQ(std::memcmp(e->Main() + 4, expected.data() + 4, expected.size() - 4), 0) << i;
        }
    }
}

// More compressed records than a job's ranges fit in one fill: the fill stops at the last range
// and the next job begins the waiting record's range; every record arrives.
TEST(BundleReadTest, AFillWithMoreRecordsThanRangesGoesOnInTheNextJob)
{
    LoadRig rig;
    const uint32_t count = 1600; // 3200 records, MAIN and DISPOSABLE each
    ASSERT_TRUE(rig.Start({LoadTable(0, count + 8, 1u << 20, 1u << 20, 1)}));
    std::vector<BundleResource> resources;
    for (uint32_t i = 0; i < count; ++i)
        resources.push_back(Resource(("R" + std::to_string(i)).c_str(), Pattern(24, i), Pattern(20, i + count)));
    rig.files["MANY.BNDL"] = WriteBundle(resources, true);
    rig.streams[0].slice = 1u << 20;
    ASSERT_EQ(rig.Load("many.bndl"), 0u);
    // An exact count, since 3200 records against a limit of 3000 need one more job. Another number
    // would mean that a fill ended for some other reason, such as its input size.
    EXPECT_EQ(rig.manager.bundleReadUnit.GetJobsStarted(), 2u) << "3000 ranges, then 200";
    // Steps of 97 take 17 samples from R0 to R1552. The last resource, R1599, is not among them
    // and is checked on its own below.
    for (uint32_t i = 0; i < count; i += 97)
    {
        ResourceEntry* e = rig.Acquire(Id(("R" + std::to_string(i)).c_str()));
        ASSERT_NE(e, nullptr) << i;
        const std::vector<uint8_t> main = Pattern(24, i);
        EXPECT_EQ(std::memcmp(e->Main() + 4, main.data() + 4, main.size() - 4), 0) << i;
    }
    const std::vector<uint8_t> last = Pattern(24, count - 1);
    ResourceEntry* e = rig.Acquire(Id(("R" + std::to_string(count - 1)).c_str()));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::memcmp(e->Main() + 4, last.data() + 4, last.size() - 4), 0);
}

TEST_F(BundleLoaderTest, TheInflateErrorTextGoesToTheErrorStream)
{
    auto file = WriteBundle({Resource("P", Pattern(100, 1))}, true);
    BundleHeader h;
    std::memcpy(&h, file.data(), sizeof h);
    // The low four bits of this byte name the compression method, 8 for deflate, so 0 is turned
    // down before any data is inflated.
    file[h.blockOffset[MAIN]] = 0x00; // no zlib header
    rig.files["BAD.BNDL"] = file;
    testing::internal::CaptureStderr();
    EXPECT_EQ(rig.Load("bad.bndl"), 7u);
    // Searches instead of comparing the whole text, because the load's own failure line goes to
    // the same stream.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error during decompression\n"), std::string::npos);
}

// A failed load says which bundle and why in one line; the same failure again says nothing more
// until the bundle has loaded once.
TEST_F(BundleLoaderTest, AFailedLoadNamesTheBundleAndTheReasonOnce)
{
    const std::vector<uint8_t> good = WriteBundle({Resource("P", Pattern(100, 1))}, false);
    std::vector<uint8_t> unknown = good;
    const uint32_t badType = 0x77;
    std::memcpy(unknown.data() + 44 + 68, &badType, 4);
    // Loads the given bytes as BAD.BNDL, expects status 7 and returns what was printed. The frames
    // run inside the capture, so a late message is caught too, and they give the failed load time
    // to be cleared away before the next call.
    auto failOnce = [&](const std::vector<uint8_t>& file)
    {
        rig.files["BAD.BNDL"] = file;
        testing::internal::CaptureStderr();
        EXPECT_EQ(rig.Load("bad.bndl"), 7u);
        rig.Frames(4);
        return testing::internal::GetCapturedStderr();
    };
    // 60 bytes hold the 44-byte header and 16 of the first entry's 80, so the table of contents is
    // what is cut.
    EXPECT_EQ(
        failOnce(std::vector<uint8_t>(good.begin(), good.begin() + 60)),
        "ResourceManager: bundle \"BAD.BNDL\" not loaded: the file ends inside its table of contents\n");
    // The bundle has failed before, but for another reason, so a line is printed. What is held
    // back is a repeat of the same reason, as the next call shows.
    EXPECT_EQ(failOnce(unknown),
              "ResourceManager: bundle \"BAD.BNDL\" not loaded: resource type 0x77 has no handler\n");
    EXPECT_EQ(failOnce(unknown), "") << "asked again, the same failure is not repeated";
    rig.files["BAD.BNDL"] = good;
    // The successful load makes the loader forget the reported failure. The unload and the frames
    // then free P, so the next attempt cannot reuse it from memory.
    ASSERT_EQ(rig.Load("bad.bndl"), 0u);
    ASSERT_EQ(rig.Unload("bad.bndl"), 0u);
    rig.Frames(8);
    EXPECT_EQ(failOnce(unknown),
              "ResourceManager: bundle \"BAD.BNDL\" not loaded: resource type 0x77 has no handler\n")
        << "once loaded, a new failure is news";

    // A resource its handler refuses, or whose import finds nothing, is named with its type, once
    // however often the bundle is asked for.
    std::vector<BundleResource> refused = {Resource("P", Pattern(100, 1)),
                                           Resource("Q", Pattern(200, 2), {}, LoadRig::FailingType)};
    // Q is 208 bytes here so that the import record fits at 192. It keeps the default forward
    // type, so its fix-up succeeds and the line names type 0x10, not the 0x13 of the failing type.
    std::vector<BundleResource> importing = {Resource("P", Pattern(100, 1)), Resource("Q", Pattern(208, 2))};
    const ResourceImportRecord import{Id("Nowhere"), 16, 0};
    std::memcpy(importing[1].main.data() + 192, &import, sizeof import);
    importing[1].importOffset = 192;
    importing[1].importCount = 1;
    const std::string refusedLine = "ResourceManager: bundle \"BAD.BNDL\" not loaded: resource 0x00000000F500AE27 (Recording, "
                                    "type 0x13) is refused by its fix-up\n";
    EXPECT_EQ(failOnce(WriteBundle(refused, false)), refusedLine);
    EXPECT_EQ(failOnce(WriteBundle(refused, false)), "");
    EXPECT_EQ(failOnce(WriteBundle(importing, false)),
              "ResourceManager: bundle \"BAD.BNDL\" not loaded: resource 0x00000000F500AE27 (Recording, type 0x10) imports a "
              "resource that is not loaded\n");
}

TEST_F(BundleLoaderTest, FinishingTakesFiftyResourcesAnUpdate)
{
    std::vector<BundleResource> many;
    for (int i = 0; i < 120; ++i)
        many.push_back(Resource(("R" + std::to_string(i)).c_str(), Pattern(16, uint32_t(i))));
    LoadRig big;
    ASSERT_TRUE(big.Start({LoadTable(0, 200, 1u << 20, 0)}));
    // The flag holds the fix-ups back until the bundle has been read, so their number per update
    // shows the limit on finishing and not the pace of the stream.
    big.files["MANY.BNDL"] = WriteBundle(many, false, BundleFlagFixUpAtEnd);
    big.streams[0].slice = 1u << 20;
    BundleLoadList list;
    uint32_t status = 0;
    list.ResetAndAddBundle("many.bndl", 0, &status, 0);
    list.Submit();
    std::vector<uint32_t> seen;
    for (int frame = 0; frame < 100 && status == 2; ++frame)
    {
        const uint32_t before = big.forward.fixUps;
        big.manager.Update();
        // Updates without a fix-up, such as those spent on reading, are left out. The 120
        // resources then show as 50, 50 and 20.
        if (big.forward.fixUps != before)
            seen.push_back(big.forward.fixUps - before);
    }
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{50, 50, 20}));
}

TEST_F(BundleLoaderTest, ElevenUnloadsTakeTwoUpdates)
{
    BundleUnloadList list;
    uint32_t status[11] = {};
    list.Reset();
    for (uint32_t& s : status)
        list.AddBundle("never.bndl", 0, &s);
    list.Submit();
    rig.manager.Update();
    // The status words start as zeros, so 10 also shows that a queued request is marked as
    // pending; otherwise the count would be 11. One update answers ten requests and the eleventh
    // waits for the next.
    EXPECT_EQ(std::count(std::begin(status), std::end(status), 0u), 10);
    rig.manager.Update();
    for (uint32_t s : status)
        EXPECT_EQ(s, 0u) << "an unknown bundle answers 0 and touches nothing";
}

TEST(RelocatorTest, OverlappingMovesArriveIntactThroughASmallBounceBuffer)
{
    std::vector<uint8_t> bytes = Pattern(1000, 3);
    const std::vector<uint8_t> original = bytes;
    uint8_t bounce[7];
    // The first move shifts 500 bytes down by 40, so source 100 to 600 and target 60 to 560
    // overlap. It has to run from low to high, as starting at the top would overwrite source bytes
    // not read yet. Through 7 bytes of bounce buffer that makes 71 full pieces and one of 3.
    const DefragUnit::Move moves[] = {{bytes.data() + 100, bytes.data() + 60, 500, 0},
                                      {bytes.data() + 900, bytes.data() + 800, 50, 3}};
    DefragUnit::RunMoves(DefragUnit::MoveList{moves, 2, bounce, sizeof bounce});
    EXPECT_EQ(std::memcmp(bytes.data() + 60, original.data() + 100, 500), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 800, original.data() + 900, 50), 0);
}

// Three bundles loaded low to high; the first is unloaded and freed, leaving a hole at the
// bottom that no new block fits alone. The next load compacts the table: the others slide down
// (by less than their size), their handlers hear it, handles follow, and both kinds of import
// site of a moved resource resolve again.
TEST(DefragmentationTest, ACompactedTableKeepsHandlesAndImportsValid)
{
    LoadRig rig;
    uint8_t moved = 0;
    // The MAIN heap is 0x10000 bytes. The three resources take 0x5000 + 0x4000 + 0x3000 = 0xC000,
    // which leaves less than 0x4000 at the top once the EntryLists are in, so the hole left by
    // First is the larger one.
    ASSERT_TRUE(rig.Start({LoadTable(0, 32, 0x10000, 0, 1)}));
    rig.manager.defragUnit.SetTableDataMoved(&moved);
    ResourceTable& table = *rig.manager.GetDatabase().Table(0);

    rig.files["ONE.BNDL"] = WriteBundle({Resource("First", Pattern(0x5000, 1))}, false);
    const std::vector<uint8_t> target = WithSelfPointer(Pattern(0x4000, 2), 8);
    rig.files["TWO.BNDL"] = WriteBundle({Resource("Target", target)}, false);
    // User: imports Target through a 32-bit site at 16 and a handle site at 24.
    std::vector<uint8_t> user = WithSelfPointer(Pattern(0x3000, 3), 4);
    // Both imports name Target, so one move has to repair two forms of reference. The HandleSite
    // flag shares a word with the site's offset and is ORed into the 24.
    ResourceImportRecord imports[2] = {{Id("Target"), 16, 0},
                                       {Id("Target"), 24 | ResourceImportRecord::HandleSite, 0}};
    std::memcpy(user.data() + 0x2000, imports, sizeof imports);
    BundleResource userResource = Resource("User", user);
    userResource.importOffset = 0x2000;
    userResource.importCount = 2;
    rig.files["THREE.BNDL"] = WriteBundle({userResource}, false);
    ASSERT_EQ(rig.Load("one.bndl"), 0u);
    ASSERT_EQ(rig.Load("two.bndl"), 0u);
    ASSERT_EQ(rig.Load("three.bndl"), 0u);

    ResourceEntry* targetEntry = rig.Acquire(Id("Target"));
    ResourceEntry* userEntry = rig.Acquire(Id("User"));
    ASSERT_NE(targetEntry, nullptr);
    ASSERT_NE(userEntry, nullptr);
    DovResource::THandle handle;
    handle.entry = targetEntry;
    handle.offset = 100;
    const uint32_t oldTarget = targetEntry->data[MAIN];

    ASSERT_EQ(rig.Unload("one.bndl"), 0u);
    rig.Frames(8);
    ASSERT_EQ(table.Find(Id("First"), true, ResourceTable::MaskAny), ResourceTable::NotFound);
    // Free: 0x5000 at the bottom and what the EntryLists and the three blocks leave at the top.
    const uint32_t largest = table.GetHeap(MAIN).GetLargestFree();
    const uint32_t free = table.GetHeap(MAIN).GetFreeBytes();
    ASSERT_LT(largest, free);
    // 0x100 bytes more than the largest hole fits nowhere as things stand, but does once the holes
    // are joined, which forces the compaction.
    rig.files["FOUR.BNDL"] = WriteBundle({Resource("Fourth", Pattern(largest + 0x100, 4))}, false);
    EXPECT_EQ(rig.Load("four.bndl"), 0u);
    EXPECT_GT(rig.manager.defragUnit.GetLastMoveCount(), 0u);
    EXPECT_EQ(moved, 1) << "table 0's data moved";
    EXPECT_EQ(rig.manager.busy, 0);
    EXPECT_FALSE(rig.manager.IsDefragmenting());
    EXPECT_EQ(rig.manager.GetDefragTable(), -1);

    EXPECT_LT(targetEntry->data[MAIN], oldTarget);
    EXPECT_GT(rig.forward.relocates, 0u);
    EXPECT_EQ(rig.forward.relocates, rig.forward.relocateds);
    std::vector<uint8_t> expected = target;
    // The self pointer was stored as offset 8, so after the move it must read the new address plus
    // 8. The other bytes of Target stay as they were.
    const uint32_t self = targetEntry->data[MAIN] + 8;
    std::memcpy(expected.data(), &self, 4);
    // The handle was made before the move and points 100 bytes into the data. Stepping back by 100
    // reaches the start, so all of Target is compared through it.
    EXPECT_EQ(std::memcmp(handle.GetData() - 100, expected.data(), expected.size()), 0)
        << "the handle follows the move and the self pointer was relocated";
    uint32_t site;
    std::memcpy(&site, userEntry->Main() + 16, 4);
    EXPECT_EQ(site, targetEntry->data[MAIN]) << "the 32-bit site is relinked";
    DovResource::THandle siteHandle;
    std::memcpy(&siteHandle, userEntry->Main() + 24, sizeof siteHandle);
    EXPECT_EQ(siteHandle.entry.Get(), targetEntry);
    EXPECT_NE(rig.Acquire(Id("Fourth")), nullptr);
}

// The game reads its resources between the manager's updates: no update may end with a moved
// resource's entry still naming its old place, which the next block's copy overwrites.
TEST(DefragmentationTest, EveryUpdateEndsWithTheMovedResourcesWhereTheirEntriesSay)
{
    LoadRig rig;
    ASSERT_TRUE(rig.Start({LoadTable(0, 32, 0x10000, 0, 1)}));
    rig.files["ONE.BNDL"] = WriteBundle({Resource("First", Pattern(0x5000, 1))}, false);
    const std::vector<uint8_t> second = Pattern(0x4000, 2), third = Pattern(0x3000, 3);
    rig.files["TWO.BNDL"] = WriteBundle({Resource("Second", second)}, false);
    rig.files["THREE.BNDL"] = WriteBundle({Resource("Third", third)}, false);
    ASSERT_EQ(rig.Load("one.bndl"), 0u);
    ASSERT_EQ(rig.Load("two.bndl"), 0u);
    ASSERT_EQ(rig.Load("three.bndl"), 0u);
    ResourceEntry* entries[2] = {rig.Acquire(Id("Second")), rig.Acquire(Id("Third"))};
    ASSERT_NE(entries[0], nullptr);
    ASSERT_NE(entries[1], nullptr);
    // What each holds once loaded, past its first 16 bytes (where the handler relocates a word).
    const std::vector<uint8_t> loaded[2] = {
        std::vector<uint8_t>(entries[0]->Main(), entries[0]->Main() + second.size()),
        std::vector<uint8_t>(entries[1]->Main(), entries[1]->Main() + third.size())};
    const uint32_t oldPlaces[2] = {entries[0]->data[MAIN], entries[1]->data[MAIN]};
    ASSERT_EQ(rig.Unload("one.bndl"), 0u);
    rig.Frames(8);
    ResourceTable& table = *rig.manager.GetDatabase().Table(0);
    const uint32_t largest = table.GetHeap(MAIN).GetLargestFree();
    rig.files["FOUR.BNDL"] = WriteBundle({Resource("Fourth", Pattern(largest + 0x100, 4))}, false);

    BundleLoadList list;
    uint32_t status = 0;
    list.ResetAndAddBundle("four.bndl", 0, &status, 0);
    list.Submit();
    for (int frame = 0; frame < 200 && status == 2; ++frame)
    {
        rig.manager.Update();
        for (int k = 0; k < 2; ++k)
            ASSERT_EQ(std::memcmp(entries[k]->Main() + 16, loaded[k].data() + 16, loaded[k].size() - 16), 0)
                << "after update " << frame << ", resource " << k << " at " << entries[k]->data[MAIN]
                << " (was " << oldPlaces[k] << ", moves " << rig.manager.defragUnit.GetLastMoveCount()
                << ", defrag state " << rig.manager.defragUnit.GetState() << ") differs from byte "
                << std::mismatch(loaded[k].begin() + 16, loaded[k].end(), entries[k]->Main() + 16).first -
                       loaded[k].begin();
    }
    EXPECT_EQ(status, 0u);
    // Without a move the comparisons above would pass trivially, so the test also demands that
    // blocks moved and that both ended up lower.
    EXPECT_GT(rig.manager.defragUnit.GetLastMoveCount(), 0u);
    EXPECT_LT(entries[0]->data[MAIN], oldPlaces[0]);
    EXPECT_LT(entries[1]->data[MAIN], oldPlaces[1]);
}
} // namespace

namespace
{
using namespace loader_test;

// The free space is one block at the top already: the defragmenter plans no move, and the
// load that did not fit fails with everything given back.
TEST(DefragmentationTest, NothingToSlideLeavesTheHeapAsItWas)
{
    LoadRig rig;
    ASSERT_TRUE(rig.Start({LoadTable(0, 32, 0x10000, 0, 1)}));
    BundleResource small;
    small.id = ResourceId::FromName("Small");
    small.main = Pattern(0x1000, 1);
    rig.files["SMALL.BNDL"] = WriteBundle({small}, false);
    ASSERT_EQ(rig.Load("small.bndl"), 0u);
    const uint32_t free = rig.manager.GetDatabase().Table(0)->GetHeap(MAIN).GetFreeBytes();
    BundleResource big;
    big.id = ResourceId::FromName("Big");
    // 0x1000 + 0xF000 fills the 0x10000 heap to the last byte, so with anything else in it, such
    // as an EntryList, this block does not fit. Compacting cannot help, because the total free
    // space is too small however it is arranged.
    big.main = Pattern(0xF000, 2);
    rig.files["BIG.BNDL"] = WriteBundle({big}, false);
    EXPECT_EQ(rig.Load("big.bndl"), 7u);
    EXPECT_EQ(rig.manager.defragUnit.GetLastMoveCount(), 0u);
    // Small stays loaded, so the total to return to is the one taken after its load, not the full
    // heap.
    EXPECT_EQ(rig.manager.GetDatabase().Table(0)->GetHeap(MAIN).GetFreeBytes(), free);
    EXPECT_EQ(rig.manager.busy, 0);
    EXPECT_EQ(rig.manager.GetDatabase().defragmenting, 0);
    EXPECT_NE(rig.Acquire(small.id), nullptr);
}
} // namespace
