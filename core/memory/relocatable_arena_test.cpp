/*
 * Exercises the arena from both ends: building object tables, references and buffers through
 * Arena, and loading a hand-laid image through Load. The building tests take their objects from a
 * bump allocator in low memory, because records and references hold 32-bit addresses. The loading
 * tests share a fixture that lays out a small valid image; they load it as it stands, or damage
 * one aspect first and expect a refusal that leaves the image bytes alone. The type registry, the
 * atom table and the fix-up counters outlive a single test, so tests compare registry counts
 * relative to an earlier reading and the fixture resets the counters.
 */
#include "core/memory/relocatable_arena.h"

#include "platform/virtual_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ko::core::arena
{
namespace
{
// Bump allocation in low memory, so every address fits the image's 32-bit fields.
class LowBumpAllocator final : public CoreAllocator
{
public:
    LowBumpAllocator() : m_base(static_cast<uint8_t*>(platform::AllocateLow(kSize))) {}
    ~LowBumpAllocator() override { platform::Release(m_base, kSize); }
    // Serves the kinds in order from one shared region, so blocks of one request lie next to each
    // other apart from alignment gaps. A kind of size 0 gets a null block and uses no space.
    MemoryBlocks* AllocateBlocks(MemoryBlocks* out, const MemoryRequirements* req, const char*) override
    {
        for (uint32_t k = 0; k < MemoryKindCount; ++k)
        {
            out->blocks[k] = nullptr;
            if (req->kinds[k].size == 0)
                continue;
            // Alignment 0 is raised to 1, since a - 1 would otherwise wrap and ruin the mask
            // below.
            const uint32_t a = req->kinds[k].alignment > 1 ? req->kinds[k].alignment : 1;
            // Rounds the offset up and needs a power of two: with 20 bytes used and alignment 16,
            // (20 + 15) & ~15 gives 32. The mask is widened before it is inverted, so its upper
            // bits stay set. The offset is what gets aligned, so the address is aligned only as
            // far as m_base is.
            m_used = (m_used + a - 1) & ~size_t(a - 1);
            // When the region is exhausted this kind stays null and the later kinds are not
            // written at all, so a caller has to zero the blocks beforehand, as Take does.
            if (m_used + req->kinds[k].size > kSize)
                return out;
            out->blocks[k] = m_base + m_used;
            m_used += req->kinds[k].size;
        }
        return out;
    }
    // Only counts. The memory stays mapped and is not handed out again until the destructor
    // releases the whole region, so a block given back during a test cannot turn up under another
    // object.
    void FreeBlocks(MemoryBlocks) override { ++frees; }
    // Asks for main memory only: the other three kinds have size 0 and are skipped. Successive
    // calls give rising addresses on 16-byte offsets, which the tests below use to reason about
    // neighbours.
    uint8_t* Take(uint32_t size)
    {
        MemoryRequirements r = {{{size, 16}, {0, 1}, {0, 1}, {0, 1}}};
        MemoryBlocks b = {};
        AllocateBlocks(&b, &r, "test");
        return static_cast<uint8_t*>(b.blocks[0]);
    }
    int frees = 0;

private:
    static constexpr size_t kSize = 1 << 20;
    uint8_t* m_base;
    size_t m_used = 0;
};

// Drops the upper half of the address, which loses nothing only because the memory comes from the
// low allocator.
uint32_t Addr(const void* p)
{
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}

TEST(RelocatableArena, HeaderCompatibility)
{
    struct Case
    {
        const char* version;
        const char* revision;
        int patchByte; // -1 none
        uint8_t patchValue;
        bool compatible;
    };
    // Revision 001 is refused for version 454 but accepted for 455, and 453 passes with 999, so
    // the revision cannot be judged apart from the version. The patched bytes 0, 12, 13 and 14
    // each break the header, while byte 24 lies in the unchecked field and does not matter.
    const Case cases[] = {
        {"454", "000", -1, 0, true},     {"454", "001", -1, 0, false},   {"455", "001", -1, 0, true},
        {"453", "999", -1, 0, true},     {"454", "000", 0, 0x88, false}, {"454", "000", 12, 1, false},
        {"454", "000", 13, 0x40, false}, {"454", "000", 14, 8, false},   {"454", "000", 24, 0xEE, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.version) + "/" + c.revision + " byte " + std::to_string(c.patchByte));
        uint8_t image[64] = {};
        EXPECT_EQ(InitHeader(image), 28u);
        // Copies four bytes, the three characters and their terminator, which fills the field
        // exactly.
        std::memcpy(image + 16, c.version, 4);
        std::memcpy(image + 20, c.revision, 4);
        if (c.patchByte >= 0)
            image[c.patchByte] = c.patchValue;
        EXPECT_EQ(IsHeaderCompatible(image), c.compatible);
    }
    EXPECT_FALSE(IsHeaderCompatible(nullptr));
}

TEST(RelocatableArena, TypeIdsAndNames)
{
    // The index is the id minus 0x1002F within the range, so 0x10030 gives 1 and 0x1003F gives 16.
    // The ids just outside both ends give 0, which is why the index counts from 1.
    EXPECT_EQ(BaseResourceIndex(0x1002F), 0u);
    EXPECT_EQ(BaseResourceIndex(0x10030), 1u);
    EXPECT_EQ(BaseResourceIndex(0x10031), 2u);
    EXPECT_EQ(BaseResourceIndex(0x1003F), 16u);
    EXPECT_EQ(BaseResourceIndex(0x10040), 0u);
    EXPECT_EQ(BaseResourceIndex(0x20001), 0u);
    EXPECT_EQ(ObjectTypeNameCount(), 88u);
    EXPECT_STREQ(ObjectTypeName(0x2007F), "KOGOBJECTTYPE_UPDATELOCATOR");
    EXPECT_STREQ(ObjectTypeName(0x80008), "KOCOBJECTTYPE_OCTREE");
    EXPECT_EQ(ObjectTypeName(0x80007), nullptr);

    // The arena's own sections are there from the start; registering twice gives one entry.
    EXPECT_NE(FindType(ObjectTypeSectionManifest), nullptr);
    TypeEntry* e = RegisterType(0x2000A);
    ASSERT_NE(e, nullptr);
    // Read after the first registration. The registry is process-wide and other tests add to it,
    // so only the difference from this value means anything.
    const uint32_t count = RegisteredTypeCount();
    EXPECT_EQ(RegisterType(0x2000A), e);
    EXPECT_EQ(RegisteredTypeCount(), count);
    // The first entry of the table is found again too, not added twice.
    TypeEntry* manifest = FindType(ObjectTypeSectionManifest);
    ASSERT_NE(manifest, nullptr);
    EXPECT_EQ(RegisterType(ObjectTypeSectionManifest), manifest);
    EXPECT_EQ(RegisteredTypeCount(), count);
    EXPECT_TRUE(e->fixup(nullptr, nullptr)); // the default fix-up succeeds
    MemoryRequirements r = {{{5, 4}, {6, 8}, {0, 1}, {0, 1}}};
    EXPECT_EQ(e->requirements(r).kinds[1].size, 6u);
}

TEST(RelocatableArena, ObjectRecordsAndReferences)
{
    // Declared before the arenas so that it is destroyed after them; they keep a pointer to it.
    LowBumpAllocator allocator;
    Arena arena(&allocator);
    Arena external1(&allocator);
    Arena external3(&allocator);
    uint8_t* a = allocator.Take(64);
    uint8_t* b = allocator.Take(32);
    // Without this gap the next block would start at b + 32, and the one-past-the-end query
    // further down would find that object instead of nothing.
    allocator.Take(16); // keeps b's end clear of the next object
    uint8_t* disposable = allocator.Take(16);
    uint8_t* uninit = allocator.Take(16);
    uint8_t* e1 = allocator.Take(40);
    uint8_t* e3 = allocator.Take(40);
    uint8_t* gap = allocator.Take(256); // never an object

    // Kinds 1 and 3 are present and kind 2 is not. The object therefore takes three records:
    // 0x10030 for kind 1, 0x10032 for kind 3, then the main block at index 2. The second object
    // has only a main block and lands at index 3.
    MemoryRequirements req = {{{64, 16}, {16, 8}, {0, 1}, {16, 4}}};
    ASSERT_TRUE(arena.AddObjectRecords(MemoryBlocks{{a, disposable, nullptr, uninit}}, req, 0x20009));
    MemoryRequirements reqB = {{{32, 4}, {0, 1}, {0, 1}, {0, 1}}};
    ASSERT_TRUE(arena.AddObjectRecords(MemoryBlocks{{b, nullptr, nullptr, nullptr}}, reqB, 0x20003));
    ASSERT_EQ(arena.ObjectCount(), 4u);
    const ObjectRecord* r = arena.Objects();
    EXPECT_EQ(r[0].typeId, 0x10030u);
    EXPECT_EQ(r[0].pointer, Addr(disposable));
    EXPECT_EQ(r[1].typeId, 0x10032u);
    EXPECT_EQ(r[1].size, 16u);
    EXPECT_EQ(r[2].typeId, 0x20009u);
    EXPECT_EQ(r[2].alignment, 16u);
    EXPECT_EQ(r[2].typeIndex, -1);
    EXPECT_EQ(r[3].pointer, Addr(b));

    ASSERT_TRUE(external1.AddObjectRecords(MemoryBlocks{{e1, nullptr, nullptr, nullptr}}, reqB, 0x20003));
    ASSERT_TRUE(external3.AddObjectRecords(MemoryBlocks{{e3, nullptr, nullptr, nullptr}}, reqB, 0x20003));
    EXPECT_EQ(arena.AddExternalArena(&external1), 1u);
    EXPECT_EQ(arena.AddExternalArena(&external3), 3u); // slot 2 means a subreference

    // The numbered steps follow the order in which an address is matched. The arena's own objects
    // use slot 0, so such a reference is simply the record index.
    EXPECT_EQ(arena.ToReference(Addr(b)), 3u);               // 1. an own object
    const uint32_t inside = arena.ToReference(Addr(a + 10)); // 3. inside one: a subreference
    EXPECT_EQ(inside, SubreferenceFlag | 0u);
    EXPECT_EQ(arena.ToReference(Addr(a + 10)), inside); // 2. known now
    // The entry names the main block, record 2, not the base-resource records that were added
    // before it.
    EXPECT_EQ(arena.Subreferences()[0].objectReference, 2u);
    EXPECT_EQ(arena.Subreferences()[0].offset, 10u);
    // Slot 3 shifted by 22 gives 0xC00000, and index 0 adds nothing.
    EXPECT_EQ(arena.ToReference(Addr(e3)), MakeReference(3, 0));     // 4. an external object
    const uint32_t externalInside = arena.ToReference(Addr(e1 + 4)); // 5. inside an external one
    EXPECT_EQ(externalInside, SubreferenceFlag | 1u);
    // A place inside an external object still becomes a subreference of this arena; the external
    // slot appears only in the entry, here as 0x400000 for slot 1, index 0.
    EXPECT_EQ(arena.Subreferences()[1].objectReference, MakeReference(1, 0));
    EXPECT_EQ(arena.ToReference(Addr(gap + 8)), Addr(gap + 8)); // 6. unchanged
    // One past the end of b is not inside it.
    uint32_t index = 0;
    uint32_t offset = 0;
    EXPECT_FALSE(arena.FindObjectContaining(Addr(b + 32), &index, &offset));
    EXPECT_TRUE(arena.FindObjectContaining(Addr(b + 31), &index, &offset));
    EXPECT_EQ(offset, 31u);

    uint32_t reference = 0;
    EXPECT_TRUE(arena.ToReferenceIfKnown(Addr(a + 10), &reference));
    // The address lies inside a known object, but no subreference exists for exactly that byte.
    // Naming it would mean adding one, which a const query cannot do.
    EXPECT_FALSE(arena.ToReferenceIfKnown(Addr(a + 11), &reference));
    EXPECT_EQ(arena.SubreferenceCount(), 2u); // the query added nothing

    EXPECT_TRUE(arena.AttachBuffer("abc", 4));
    EXPECT_EQ(arena.BufferCount(), 1u);
}

// Guards against passing an external arena's own subreference index off as an object index of its
// slot. Here that mistake would turn e1 + 8 into slot 1, index 0, which is e0, a different object.
TEST(RelocatableArena, ReferenceIfKnownGivesWhatToReferenceGivesWithoutAddingAny)
{
    LowBumpAllocator allocator;
    Arena arena(&allocator);
    Arena external(&allocator);
    uint8_t* own = allocator.Take(32);
    uint8_t* e0 = allocator.Take(32);
    uint8_t* e1 = allocator.Take(32);
    MemoryRequirements req = {{{32, 4}, {0, 1}, {0, 1}, {0, 1}}};
    ASSERT_TRUE(arena.AddObjectRecords(MemoryBlocks{{own, nullptr, nullptr, nullptr}}, req, 0x20003));
    ASSERT_TRUE(external.AddObjectRecords(MemoryBlocks{{e0, nullptr, nullptr, nullptr}}, req, 0x20003));
    ASSERT_TRUE(external.AddObjectRecords(MemoryBlocks{{e1, nullptr, nullptr, nullptr}}, req, 0x20003));
    ASSERT_EQ(arena.AddExternalArena(&external), 1u);
    // The external arena knows an address inside its first object as its subreference 0, while
    // object index 0 of slot 1 is that whole first object.
    ASSERT_EQ(external.ToReference(Addr(e1 + 8)), SubreferenceFlag | 0u);

    uint32_t reference = 0;
    EXPECT_TRUE(arena.ToReferenceIfKnown(Addr(e1), &reference)); // an external object
    // The external arena holds e0 at index 0 and e1 at index 1, so the reference is 0x400001.
    EXPECT_EQ(reference, MakeReference(1, 1));
    EXPECT_EQ(reference, arena.ToReference(Addr(e1)));
    // Inside an external object: only a subreference of this arena can name it.
    EXPECT_FALSE(arena.ToReferenceIfKnown(Addr(e1 + 8), &reference));
    EXPECT_EQ(arena.SubreferenceCount(), 0u);
    // The new index counts in this arena's own table, which was still empty; the entry of the same
    // number in the external arena has no part in it.
    const uint32_t made = arena.ToReference(Addr(e1 + 8));
    EXPECT_EQ(made, SubreferenceFlag | 0u);
    EXPECT_EQ(arena.Subreferences()[0].objectReference, MakeReference(1, 1));
    reference = 0;
    EXPECT_TRUE(arena.ToReferenceIfKnown(Addr(e1 + 8), &reference));
    EXPECT_EQ(reference, made);
    EXPECT_EQ(arena.SubreferenceCount(), 1u);
}

TEST(RelocatableArena, BuffersAreAppendedInOrder)
{
    LowBumpAllocator allocator;
    Arena arena(&allocator);
    const char* texts[] = {"first", "second", "third"};
    for (const char* t : texts)
        ASSERT_TRUE(arena.AttachBuffer(t, uint32_t(std::strlen(t) + 1)));
    std::vector<std::string> seen;
    for (const Arena::BufferNode* n = arena.Buffers(); n; n = n->next)
    {
        // Reading the copy as a C string works because the attached size included the terminator.
        seen.push_back(static_cast<const char*>(n->copy));
        EXPECT_NE(n->copy, n->source);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(arena.Buffers()->source, texts[0]);
}

// Runs to 17 entries so that the tables are replaced on the way, and checks the counter block
// after each add, when a stale pointer or capacity would show.
TEST(RelocatableArena, CounterBlockFollowsEverySubreference)
{
    LowBumpAllocator allocator;
    Arena arena(&allocator);
    for (uint32_t i = 0; i < 17; ++i)
    {
        arena.AddSubreference(5000 + i, 0, i);
        const Arena::SubreferenceCounters& c = arena.Counters();
        EXPECT_EQ(c.count, i + 1);
        EXPECT_EQ(c.capacity, arena.SubreferenceCapacity());
        EXPECT_EQ(c.entries, arena.Subreferences()); // moves when the tables grow
        EXPECT_EQ(c.records, arena.SubreferenceRecords());
    }
    EXPECT_EQ(arena.Counters().capacity, 32u);
}

// Growth comes with the 16th entry, not the 17th: after 15 adds the capacity is still 16, and the
// add that brings the count to 16 doubles it to 32. One free entry is thus left after each add.
TEST(RelocatableArena, SubreferenceTablesGrowWhenTheCountReachesTheCapacity)
{
    LowBumpAllocator allocator;
    Arena arena(&allocator);
    EXPECT_EQ(arena.SubreferenceCapacity(), 16u);
    for (uint32_t i = 0; i < 15; ++i)
        EXPECT_EQ(arena.AddSubreference(1000 + i, 0, i), i | SubreferenceFlag);
    EXPECT_EQ(arena.SubreferenceCapacity(), 16u);
    // The returned index is the one from before the add, 15, giving 0x80000F even though the
    // tables moved during the call.
    EXPECT_EQ(arena.AddSubreference(2000, 0, 15), 15u | SubreferenceFlag);
    EXPECT_EQ(arena.SubreferenceCapacity(), 32u);
    // The copies kept everything.
    for (uint32_t i = 0; i < 15; ++i)
    {
        EXPECT_EQ(arena.Subreferences()[i].offset, i);
        EXPECT_EQ(arena.SubreferenceRecords()[i].address, 1000 + i);
    }
}

// With eight slots, three keys of home 7 fill slots 7, 0 and 1, and the key of home 0 is pushed on
// to slot 2. Removing the key in slot 7 must move the others back across the table's end, or a
// search would stop at the hole and miss them.
TEST(RelocatableArena, HashTableDeleteKeepsWrappedRunsFindable)
{
    HashSlot slots[8];
    HashTable table;
    table.Init(slots, 8);
    // Keys whose home is the last slot, and one whose home is the first.
    std::vector<uint32_t> last;
    uint32_t first = HashEmptyKey;
    // Searches for keys by their computed home instead of fixing them, so the collision pattern
    // holds whatever the hash gives. The empty key serves as "not found yet", as it can never be
    // stored.
    for (uint32_t k = 1; last.size() < 3 || first == HashEmptyKey; ++k)
    {
        if (table.Home(k) == 7 && last.size() < 3)
            last.push_back(k);
        else if (table.Home(k) == 0 && first == HashEmptyKey)
            first = k;
    }
    for (uint32_t k : last)
        ASSERT_TRUE(table.Insert(k, k * 10));
    ASSERT_TRUE(table.Insert(first, 99)); // lands after the wrapped run
    EXPECT_EQ(table.Count(), 4u);
    EXPECT_EQ(HashFnv1(0), 0x4B95F515u); // FNV-1 of four zero bytes
    // FNV-1 multiplies first and then mixes in the byte: the basis times the prime gives
    // 0x050C5D1F, and xor with 0x61 gives 0x050C5D7E.
    EXPECT_EQ(HashFnv1String("a"), 0x050C5D7Eu);

    // After the first removal the run sits in slots 7, 0 and 1; after the second, in 7 and 0. Both
    // times the removed key held slot 7, so both deletes shift across the wrap.
    for (uint32_t removed : {last[0], last[1]})
    {
        ASSERT_TRUE(table.Remove(removed));
        uintptr_t value = 0;
        EXPECT_FALSE(table.Find(removed, &value));
        // Skips the keys already taken out: two are checked in the first round, only the third in
        // the second.
        for (uint32_t k : last)
            if (k != last[0] && (removed == last[0] || k != last[1]))
            {
                EXPECT_TRUE(table.Find(k, &value)) << k;
                EXPECT_EQ(value, k * 10);
            }
        EXPECT_TRUE(table.Find(first, &value));
        EXPECT_EQ(value, 99u);
    }
    EXPECT_FALSE(table.Remove(last[0]));
    EXPECT_EQ(table.Count(), 2u);
    // The empty key marks free slots, so a stored one could not be told from a hole.
    EXPECT_FALSE(table.Insert(HashEmptyKey, 1));
}

TEST(RelocatableArena, GlobalAtoms)
{
    const uint16_t a = AtomFromName("wheel_fl", true);
    // The index is only compared with itself, since the table is shared by the process and other
    // names may already hold the low indexes.
    ASSERT_NE(a, 0xFFFF);
    EXPECT_EQ(AtomFromName("wheel_fl", false), a);
    EXPECT_EQ(AtomFromName("never_added_name", false), 0xFFFF);
    EXPECT_STREQ(AtomName(a), "wheel_fl");
    EXPECT_EQ(AtomName(0xFFFE), nullptr);
}

TEST(RelocatableArena, WriterCallsOneOfItsFunctionsAndCountsEveryByte)
{
    // Static because the lambdas below must convert to plain function pointers and so cannot
    // capture. It keeps its contents between runs of the test, hence the clear.
    static std::string sink;
    sink.clear();
    Writer w;
    w.write4 = [](const void* d, uint32_t n, uint32_t, uintptr_t user) -> uint32_t
    {
        sink.append(static_cast<const char*>(d), n);
        sink += char(user);
        return n;
    };
    w.user = '|';
    w.Write("ab", 2, 0);
    // The total is 2, so two zero bytes reach the next multiple of 4. The single '|' after them
    // shows that they went out in one call; the marks themselves are added by the sink and not
    // counted.
    EXPECT_EQ(w.Pad(4), 2u);
    EXPECT_EQ(w.total, 4u);
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(sink, std::string("ab|\0\0|", 6));
    // From here both functions are set. The next byte arrives without a trailing '|', so write3
    // takes precedence.
    w.write3 = [](const void* d, uint32_t n, uint32_t) -> uint32_t
    {
        sink.append(static_cast<const char*>(d), n);
        return n;
    };
    w.Write("c", 1, 0);
    EXPECT_EQ(sink.back(), 'c');
    EXPECT_EQ(w.total, 5u);

    SectionLayout layout;
    layout.size[0] = 29;
    // 29 rounds up to 32. Starting a section also raises the kind's alignment from 1 to 4, since a
    // rounded offset is of use only in a block aligned as strictly.
    EXPECT_EQ(layout.BeginSection(0), 32u);
    EXPECT_EQ(layout.alignment[0], 4u);
    layout.AddTable24(0, 2);
    layout.AddTable8(0, 1);
    EXPECT_EQ(layout.size[0], 32u + 48u + 8u);
}

// ---- Loading: an image made by hand ----

constexpr uint32_t kLinkType = 0x40001;
// Eight bytes, with value at offset 4. That makes value a place only a subreference can name, and
// offset 8 the first one outside the object.
struct Link
{
    uint32_t target; // an arena reference in the image, an address once fixed up
    uint32_t value;
};
// Counts calls, failed ones included, so a test can tell how far the walk got. Global because a
// fix-up function receives just the object and the reader.
int g_fixups = 0;
bool g_failFixup = false;
// Replaces the reference by the address in the same field, so it must run once per object: a
// second run would read the address as a reference. On failure the field keeps its reference.
bool FixupLink(void* object, Reader* reader)
{
    ++g_fixups;
    auto* link = static_cast<Link*>(object);
    void* target = reader->Resolve(link->target);
    if (!target || g_failFixup)
        return false;
    link->target = Addr(target);
    return true;
}

// Builds a valid image in block0: the arena object at 0 to 80, three records at 128 to 200, one
// type at 256, one subreference at 272, the links at 320 and 336, and room for a manifest from
// 352. The gaps let a test damage one part without touching its neighbours.
class ArenaImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterType(kLinkType)->fixup = FixupLink;
        g_fixups = 0;
        g_failFixup = false;
        // Takes new blocks on each call, so an image set up again owes nothing to the one before
        // it.
        block0 = allocator.Take(kSize0);
        block2 = allocator.Take(64);
        // Fields not set below rely on this: manifest, externalCount and the kind bases start at
        // 0.
        std::memset(block0, 0, kSize0);
        // Layout of kind 0: arena, records, types, subreferences, two links.
        arena = reinterpret_cast<ImageArena*>(block0);
        InitHeader(arena);
        records = reinterpret_cast<ObjectRecord*>(block0 + 128);
        types = reinterpret_cast<uint32_t*>(block0 + 256);
        subs = reinterpret_cast<SubreferenceEntry*>(block0 + 272);
        Link* first = reinterpret_cast<Link*>(block0 + 320);
        Link* second = reinterpret_cast<Link*>(block0 + 336);
        // Written as though the block had been 0x1000 bytes lower.
        const uint32_t was = Addr(block0) - 0x1000;
        arena->writtenAddress = was;
        arena->objectCount = 3;
        arena->objects.SetRaw(was + 128);
        arena->typeCount = 1;
        arena->types.SetRaw(was + 256);
        arena->subreferenceCount = 1;
        arena->subreferences.SetRaw(was + 272);
        types[0] = kLinkType;
        // The type index selects types[0], and that entry must equal the record's own type id.
        records[0] = ObjectRecord{was + 320, 0, sizeof(Link), 4, 0, kLinkType};
        records[1] = ObjectRecord{was + 336, 0, sizeof(Link), 4, 0, kLinkType};
        // A base-resource record holds an offset into its kind where the others hold an old
        // address. Id 0x10031 has index 2 and so means kind 2. Type index -1 goes with having no
        // fix-up.
        records[2] = ObjectRecord{8, 0, 16, 4, -1, 0x10031}; // 16 bytes at offset 8 of kind 2
        subs[0] = SubreferenceEntry{1, 4};                   // second link's value field
        first->target = SubreferenceFlag | 0;
        second->target = 0; // the first link
        // Kinds 1 and 3 keep a null base and size 0, which makes them absent.
        bases[0] = block0;
        bases[2] = block2;
        sizes[0] = kSize0;
        sizes[2] = 64;
    }

public:
    // These members are public because the case functions below reach them through an ArenaImage&,
    // which a derived test class may not do with protected ones.
    SectionManifest* Manifest() { return reinterpret_cast<SectionManifest*>(block0 + 352); }
    uint32_t* ManifestEntries() { return reinterpret_cast<uint32_t*>(block0 + 352 + 12); }
    static constexpr uint32_t kSize0 = 512;
    LowBumpAllocator allocator;
    uint8_t* block0 = nullptr;
    uint8_t* block2 = nullptr;
    ImageArena* arena = nullptr;
    ObjectRecord* records = nullptr;
    uint32_t* types = nullptr;
    SubreferenceEntry* subs = nullptr;
    void* bases[4] = {};
    uint32_t sizes[4] = {};
};

TEST_F(ArenaImage, LoadingRebasesPointersAndFixesUpEachTypedRecord)
{
    ASSERT_EQ(Load(arena, bases, sizes), LoadResult::Loaded);
    EXPECT_EQ(arena->writtenAddress, Addr(block0));
    EXPECT_EQ(arena->objects.Get(), records);
    EXPECT_EQ(records[0].pointer, Addr(block0 + 320));
    // The address from the time of writing is kept beside the new one.
    EXPECT_EQ(records[0].storedPointer, Addr(block0) - 0x1000 + 320);
    EXPECT_EQ(records[2].pointer, Addr(block2 + 8)); // base-resource: its kind's base plus offset
    EXPECT_EQ(arena->kindBases[2], Addr(block2));
    // Two of the three records are typed; the base resource is rebased but has no fix-up.
    EXPECT_EQ(g_fixups, 2);
    auto* first = reinterpret_cast<Link*>(block0 + 320);
    auto* second = reinterpret_cast<Link*>(block0 + 336);
    // The reference 0x800000 leads to subreference 0, which names object 1 at offset 4: the second
    // link at 336, plus 4.
    EXPECT_EQ(first->target, Addr(block0 + 336 + 4));
    EXPECT_EQ(second->target, Addr(block0 + 320));
}

TEST_F(ArenaImage, TheManifestBecomesAnAddressOfAKnownType)
{
    arena->manifest = 352;
    *Manifest() = SectionManifest{ObjectTypeSectionManifest, 1, 12};
    // Section offsets count from the manifest, so 16 means block0 + 368, just behind this one
    // entry and within the block.
    ManifestEntries()[0] = 16;
    ASSERT_EQ(Load(arena, bases, sizes), LoadResult::Loaded);
    EXPECT_EQ(arena->manifest, Addr(block0 + 352));
    EXPECT_EQ(g_fixups, 2);
}

TEST_F(ArenaImage, AFalseFixupFailsTheLoad)
{
    g_failFixup = true;
    EXPECT_EQ(Load(arena, bases, sizes), LoadResult::FixupFailed);
    EXPECT_EQ(g_fixups, 1); // the walk ends at the first failure
}

TEST_F(ArenaImage, BadRecordsAreRefusedBeforeAnyFixup)
{
    struct Case
    {
        const char* what;
        void (*spoil)(ArenaImage&);
        LoadResult result;
    };
    // Several cases sit right at a limit: type index 1 with one type, offset 8 in an 8-byte link,
    // and a base resource at 60 whose 16 bytes pass the end of a 64-byte kind. In the overlap
    // cases the data read would look plausible, so only the overlap gives them away: the moved
    // type table, for instance, starts on the first record's typeId and yields the right type.
    const Case cases[] = {
        {"object beyond its block", [](ArenaImage& t) { t.records[1].size = 4096; }, LoadResult::BadRecord},
        {"object before its block", [](ArenaImage& t) { t.records[1].pointer -= 0x2000; },
         LoadResult::BadRecord},
        {"type index out of range", [](ArenaImage& t) { t.records[0].typeIndex = 1; }, LoadResult::BadRecord},
        {"type index of another type", [](ArenaImage& t) { t.types[0] = 0x40002; }, LoadResult::BadRecord},
        {"base resource past its kind", [](ArenaImage& t) { t.records[2].pointer = 60; },
         LoadResult::BadRecord},
        {"base resource of an absent kind", [](ArenaImage& t) { t.records[2].typeId = 0x10030; },
         LoadResult::BadRecord},
        {"base resource index 4", [](ArenaImage& t) { t.records[2].typeId = 0x10033; },
         LoadResult::BadRecord},
        {"subreference to a missing object", [](ArenaImage& t) { t.subs[0].objectReference = 9; },
         LoadResult::BadReference},
        {"subreference past its object", [](ArenaImage& t) { t.subs[0].offset = 8; },
         LoadResult::BadReference},
        {"subreference of an unknown arena",
         [](ArenaImage& t) { t.subs[0].objectReference = MakeReference(1, 0); }, LoadResult::BadReference},
        {"subreference of a subreference",
         [](ArenaImage& t) { t.subs[0].objectReference = SubreferenceFlag; }, LoadResult::BadReference},
        {"object table outside the block", [](ArenaImage& t) { t.arena->objectCount = 1000; },
         LoadResult::BadReference},
        {"bad header", [](ArenaImage& t) { t.arena->header.pointerBits = 64; }, LoadResult::BadHeader},
        {"object table over the arena object",
         [](ArenaImage& t)
         {
             // One untyped record whose fields are the arena's kind bases: loading would rewrite it.
             const uint32_t was = t.arena->writtenAddress;
             // The record now covers the arena's bytes 64 to 88. Its pointer, size and alignment
             // come from kindBases[0], [2] and [3], set below to a valid 8-byte object at 320, and
             // the zeroed bytes after the arena give it type 0.
             t.arena->objects.SetRaw(was + 64);
             t.arena->objectCount = 1;
             // Subreference 0 names object 1, which a table of one record lacks; left in, it would
             // give the same result for a different reason.
             t.arena->subreferenceCount = 0;
             t.arena->kindBases[0] = was + 320;
             t.arena->kindBases[2] = 8;
             t.arena->kindBases[3] = 4;
         },
         LoadResult::BadReference},
        {"type table over the object table",
         [](ArenaImage& t) { t.arena->types.SetRaw(t.arena->writtenAddress + 128 + 20); }, LoadResult::BadReference},
        {"subreference table over the arena object",
         [](ArenaImage& t) { t.arena->subreferences.SetRaw(t.arena->writtenAddress + 76); },
         LoadResult::BadReference},
        {"misaligned object", [](ArenaImage& t) { t.records[1].pointer += 2; }, LoadResult::BadRecord},
        {"alignment not a power of two", [](ArenaImage& t) { t.records[0].alignment = 12; },
         LoadResult::BadRecord},
        {"misaligned base resource", [](ArenaImage& t) { t.records[2].alignment = 16; }, LoadResult::BadRecord},
        {"typed object over the arena object",
         [](ArenaImage& t) { t.records[0].pointer = t.arena->writtenAddress + 72; }, LoadResult::BadRecord},
        {"typed object over the object table",
         [](ArenaImage& t) { t.records[0].pointer = t.arena->writtenAddress + 128; }, LoadResult::BadRecord},
        {"local atom table (not built)",
         [](ArenaImage& t)
         {
             // Records and type table change together so that they still agree, leaving the type
             // id itself as the ground for refusal.
             t.records[0].typeId = ObjectTypeArenaLocalAtomTable;
             t.records[1].typeId = ObjectTypeArenaLocalAtomTable;
             t.types[0] = ObjectTypeArenaLocalAtomTable;
         },
         LoadResult::BadRecord},
        {"manifest over the arena object", [](ArenaImage& t) { t.arena->manifest = 40; },
         LoadResult::BadReference},
        {"manifest entries past the block",
         [](ArenaImage& t)
         {
             // The entries would run from 364 for 4000 bytes, far past the block's 512.
             t.arena->manifest = 352;
             *t.Manifest() = SectionManifest{ObjectTypeSectionManifest, 1000, 12};
         },
         LoadResult::BadReference},
        {"manifest section past the block",
         [](ArenaImage& t)
         {
             t.arena->manifest = 352;
             *t.Manifest() = SectionManifest{ObjectTypeSectionManifest, 1, 12};
             t.ManifestEntries()[0] = 0x10000;
         },
         LoadResult::BadReference},
        {"manifest of an unknown type",
         [](ArenaImage& t)
         {
             // No entries at all, so nothing but the type id can be at fault.
             t.arena->manifest = 352;
             *t.Manifest() = SectionManifest{0x7777, 0, 12};
         },
         LoadResult::BadReference},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Called by hand on top of the framework's own call, since each case needs an undamaged
        // image.
        SetUp();
        std::vector<uint8_t> before(block0, block0 + kSize0);
        c.spoil(*this);
        // Taken after the damage, which is itself a change. Load must finish its checks before it
        // writes the first rebased pointer, or the comparison below fails.
        std::vector<uint8_t> spoiled(block0, block0 + kSize0);
        EXPECT_EQ(Load(arena, bases, sizes), c.result);
        EXPECT_EQ(g_fixups, 0);
        EXPECT_TRUE(std::memcmp(spoiled.data(), block0, kSize0) == 0); // nothing was changed
    }
}
} // namespace
} // namespace ko::core::arena
