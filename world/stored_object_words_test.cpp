#include "world/stored_object_words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace stored_object_words_test
{
// A definition as a weapon model stores it: one part at 64, the keyed record list (one record)
// with its key at 88 and its record at 96, whose two placements lie at 112 and whose values at
// 176; every address word an offset from the first byte.
struct StoredObject
{
    static constexpr uint32_t kPartsAt = 64, kKeysAt = 88, kRecordAt = 96, kPlacementsAt = 112,
                              kValuesAt = 176, kBytes = 192;
    alignas(16) uint8_t bytes[kBytes] = {};

    StoredObject()
    {
        Put(4, 1);
        Put(16, kPartsAt);
        Put(kPartsAt + 12, 524135);
        Put(20, 1);
        Put(24, kKeysAt);
        Put(28, kRecordAt);
        Put(kKeysAt, 7);
        Put(kRecordAt, 2);
        Put(kRecordAt + 4, kPlacementsAt);
        Put(kRecordAt + 8, kValuesAt);
    }
    void Put(uint32_t at, uint32_t v) { std::memcpy(bytes + at, &v, sizeof v); }
    uint32_t At(uint32_t at) const
    {
        uint32_t v;
        std::memcpy(&v, bytes + at, sizeof v);
        return v;
    }
    uint32_t Address(uint32_t offset) const { return uint32_t(uintptr_t(bytes)) + offset; }
};

// The test's objects must lie where a 32-bit word reaches them, as loaded data does.
StoredObject* Low()
{
    static StoredObject object;
    object = StoredObject();
    return &object;
}

TEST(StoredObjectWords, OffsetsBecomeAddressesInsideTheDefinitionOnce)
{
    StoredObject& s = *Low();
    ASSERT_LT(uint64_t(uintptr_t(s.bytes)) + StoredObject::kBytes, 0x100000000ull);
    ASSERT_TRUE(ResolveStoredObjectWords(s.bytes, StoredObject::kBytes));
    EXPECT_EQ(s.At(16), s.Address(64));
    EXPECT_EQ(s.At(24), s.Address(88));
    EXPECT_EQ(s.At(28), s.Address(96));
    EXPECT_EQ(s.At(96 + 4), s.Address(112));
    EXPECT_EQ(s.At(96 + 8), s.Address(176));
    // The counts and the rest stay.
    EXPECT_EQ(s.At(4), 1u);
    EXPECT_EQ(s.At(20), 1u);
    EXPECT_EQ(s.At(96), 2u);
    EXPECT_EQ(s.At(64 + 12), 524135u);
    EXPECT_EQ(s.At(88), 7u);
    // A second look takes it as resolved.
    uint8_t before[StoredObject::kBytes];
    std::memcpy(before, s.bytes, sizeof before);
    EXPECT_TRUE(ResolveStoredObjectWords(s.bytes, StoredObject::kBytes));
    EXPECT_EQ(std::memcmp(before, s.bytes, sizeof before), 0);
}

// Each record of the list has its own placements; a record without values keeps none.
TEST(StoredObjectWords, EveryRecordOfTheListIsResolved)
{
    StoredObject& s = *Low();
    // Two records from 96: the first's two placements at 128 and no values, the second's one
    // placement at 160 and its value at 188.
    s.Put(20, 2);
    s.Put(96 + 4, 128);
    s.Put(96 + 8, 0);
    s.Put(108, 1);
    s.Put(108 + 4, 160);
    s.Put(108 + 8, 188);
    ASSERT_TRUE(ResolveStoredObjectWords(s.bytes, StoredObject::kBytes));
    EXPECT_EQ(s.At(96), 2u);
    EXPECT_EQ(s.At(96 + 4), s.Address(128));
    EXPECT_EQ(s.At(96 + 8), 0u) << "no values stay none";
    EXPECT_EQ(s.At(108), 1u);
    EXPECT_EQ(s.At(108 + 4), s.Address(160));
    EXPECT_EQ(s.At(108 + 8), s.Address(188));
}

TEST(StoredObjectWords, WordsThatAreNoneOrAddressesStay)
{
    // No parts and no keyed records: nothing to do.
    StoredObject& empty = *Low();
    std::memset(empty.bytes, 0, sizeof empty.bytes);
    EXPECT_TRUE(ResolveStoredObjectWords(empty.bytes, StoredObject::kBytes));
    for (uint32_t at = 0; at < StoredObject::kBytes; at += 4)
        EXPECT_EQ(empty.At(at), 0u) << at;
    // A definition whose loader fixed its words up (zone data) is left as it stands, its
    // records' words with it.
    StoredObject& fixed = *Low();
    fixed.Put(16, fixed.Address(64));
    fixed.Put(24, fixed.Address(88));
    fixed.Put(28, fixed.Address(96));
    fixed.Put(96 + 4, 112);
    uint8_t before[StoredObject::kBytes];
    std::memcpy(before, fixed.bytes, sizeof before);
    EXPECT_TRUE(ResolveStoredObjectWords(fixed.bytes, StoredObject::kBytes));
    EXPECT_EQ(std::memcmp(before, fixed.bytes, sizeof before), 0);
}

TEST(StoredObjectWords, ADefinitionThatDoesNotFitIsRefusedUntouched)
{
    const struct
    {
        const char* what;
        std::function<void(StoredObject&)> spoil;
        uint64_t size;
    } cases[] = {
        {"shorter than the words", [](StoredObject&) {}, 28},
        {"cut inside the values", [](StoredObject&) {}, 180},
        {"cut inside the placements", [](StoredObject&) {}, 150},
        {"seven parts", [](StoredObject& s) { s.Put(4, 7); }, StoredObject::kBytes},
        {"parts misaligned", [](StoredObject& s) { s.Put(16, 66); }, StoredObject::kBytes},
        {"keys past the end", [](StoredObject& s) { s.Put(24, 190); }, StoredObject::kBytes},
        {"nine records", [](StoredObject& s) { s.Put(20, 9); }, StoredObject::kBytes},
        {"three placements", [](StoredObject& s) { s.Put(96, 3); }, StoredObject::kBytes},
        {"placements misaligned", [](StoredObject& s) { s.Put(96 + 4, 114); }, StoredObject::kBytes},
        {"half resolved", [](StoredObject& s) { s.Put(96 + 4, s.Address(112)); }, StoredObject::kBytes},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoredObject& s = *Low();
        c.spoil(s);
        uint8_t before[StoredObject::kBytes];
        std::memcpy(before, s.bytes, sizeof before);
        EXPECT_FALSE(ResolveStoredObjectWords(s.bytes, c.size));
        EXPECT_EQ(std::memcmp(before, s.bytes, sizeof before), 0);
    }
}
} // namespace stored_object_words_test
