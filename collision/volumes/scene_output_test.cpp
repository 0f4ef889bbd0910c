/*
 * Checks the bytes the scene's result writers and commands produce, since readers take both by
 * offset and not through the types. Each writer appends one record to a single output, and the
 * stream is then walked and compared field by field. The command tests copy whole commands to byte
 * arrays and read the leading words back. A change to a payload's layout in the writers has to be
 * matched here.
 */
#include "collision/volumes/scene_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "collision/volumes/scene_commands.h"

namespace
{
using namespace VX::Scene;

// The copy through memcpy lets a word be read at any byte offset, without the alignment a pointer
// cast would need. The word comes back in the machine's own byte order.
uint32_t WordOf(const uint8_t* p, uint32_t at)
{
    uint32_t w = 0;
    std::memcpy(&w, p + at, 4);
    return w;
}

// The result records as the stream holds them: kind and size, then the payload laid out as the
// readers (triggers, cars, cameras) take it; each writer's record follows the one before.
TEST(SceneOutputTest, EveryWriterLaysItsRecordOutAndTheNextFollows)
{
    auto output = std::make_unique<SceneOutput>();
    // Exactly two contacts on the heap: a copy of more would be caught.
    std::vector<ResultContact> contacts(2);
    // The two contacts differ in their point, objects, depth and word, so a swapped or repeated
    // entry would fail the comparison below.
    for (uint32_t i = 0; i < 2; ++i)
    {
        contacts[i] = ResultContact{};
        contacts[i].point = {1.0f + i, 2.0f, 3.0f, 1.0f};
        contacts[i].objectA = uint16_t(10 + i);
        contacts[i].objectB = uint16_t(20 + i);
        contacts[i].depth = 0.25f * float(i + 1);
        contacts[i].word = 0xC0DE0000u + i;
    }
    // Three 16-bit numbers make a payload of 12 + 6 = 18 bytes, not a multiple of four, so the
    // walk also shows that the record after such a size is still found.
    const std::vector<uint16_t> entities = {7, 8, 9};
    const std::vector<uint16_t> objects = {40, 41};
    ResultHit hit{};
    hit.object = 5;
    hit.tag = 0x77;
    hit.fraction = 0.5f;
    hit.hit = 1;

    ASSERT_TRUE(output->WriteContacts(0x60003, contacts.data(), 2));
    ASSERT_TRUE(output->WriteEntities(0x11, 0x22, entities.data(), 3));
    ASSERT_TRUE(output->WriteHit(hit));
    ASSERT_TRUE(output->WriteFlag(kResultBlocked, 0x33, true));
    ASSERT_TRUE(output->WriteVolumeValue(0x44, 1.5f, true));
    ASSERT_TRUE(output->WriteObjects(0x55, objects.data(), 2));
    // An empty list may come with a null pointer. It still yields a record: a header of 16 bytes
    // with a count of zero.
    ASSERT_TRUE(output->WriteContacts(0x66, nullptr, 0));
    EXPECT_EQ(output->results.GetCount(), 7u);

    struct Expected
    {
        uint32_t kind;
        uint32_t size;
    };
    // Sizes are written as header plus entries: two contacts of 48 bytes give 96 after a 16-byte
    // header, two objects give 4 after an 8-byte one.
    const Expected expected[] = {{kResultContacts, 16 + 96}, {kResultEntities, 12 + 6}, {kResultHit, 64},
                                 {kResultBlocked, 8},        {kResultVolumeValue, 12}, {kResultObjects, 8 + 4},
                                 {kResultContacts, 16}};
    std::vector<int32_t> at;
    for (int32_t r = output->results.First(); r >= 0; r = output->results.Next(r))
        at.push_back(r);
    // This must stop the test on failure, because the checks below index at[0] to at[6].
    ASSERT_EQ(at.size(), 7u);
    for (size_t i = 0; i < at.size(); ++i)
    {
        EXPECT_EQ(output->results.Kind(at[i]), expected[i].kind) << i;
        EXPECT_EQ(output->results.Size(at[i]), expected[i].size) << i;
    }

    const uint8_t* c = output->results.Payload(at[0]);
    EXPECT_EQ(WordOf(c, 0), 0x60003u);
    EXPECT_EQ(WordOf(c, 4), 2u);
    // The last two words of the contact header carry nothing and must read as zero.
    EXPECT_EQ(WordOf(c, 8), 0u);
    EXPECT_EQ(WordOf(c, 12), 0u);
    EXPECT_EQ(std::memcmp(c + 16, contacts.data(), 96), 0);
    const uint8_t* e = output->results.Payload(at[1]);
    EXPECT_EQ(WordOf(e, 0), 0x11u);
    // The count comes second in the record and the run word third, though WriteEntities takes the
    // run word before the count.
    EXPECT_EQ(WordOf(e, 4), 3u);
    EXPECT_EQ(WordOf(e, 8), 0x22u);
    EXPECT_EQ(std::memcmp(e + 12, entities.data(), 6), 0);
    // All 64 bytes are compared, including the unused fields and the tail after the flag, because
    // WriteHit stores the struct as a block.
    EXPECT_EQ(std::memcmp(output->results.Payload(at[2]), &hit, 64), 0);
    const uint8_t* f = output->results.Payload(at[3]);
    EXPECT_EQ(WordOf(f, 0), 0x33u);
    EXPECT_EQ(f[4], 1);
    const uint8_t* v = output->results.Payload(at[4]);
    EXPECT_EQ(WordOf(v, 0), 0x44u);
    EXPECT_EQ(WordOf(v, 4), 0x3FC00000u) << "1.5f";
    EXPECT_EQ(v[8], 1);
    const uint8_t* o = output->results.Payload(at[5]);
    EXPECT_EQ(WordOf(o, 0), 0x55u);
    EXPECT_EQ(WordOf(o, 4), 2u);
    EXPECT_EQ(std::memcmp(o + 8, objects.data(), 4), 0);
    // Offset 4 holds the count of the empty contact record.
    EXPECT_EQ(WordOf(output->results.Payload(at[6]), 4), 0u);

    output->Reset();
    EXPECT_EQ(output->results.First(), -1);
    EXPECT_EQ(output->results.GetCount(), 0u);
}

// The commands that carry only an object number: id, a zero word, the object.
TEST(SceneCommandsTest, ObjectCommandsCarryTheirIdAZeroWordAndTheObject)
{
    RemoveObjectCommand remove;
    remove.object = 0x1234;
    uint8_t bytes[sizeof remove];
    std::memcpy(bytes, &remove, sizeof remove);
    EXPECT_EQ(WordOf(bytes, 0), uint32_t(kRemoveObject));
    EXPECT_EQ(WordOf(bytes, 4), 0u);
    uint16_t object = 0;
    // The object number is 16 bits wide and sits directly after the two leading words, at byte 8.
    std::memcpy(&object, bytes + 8, 2);
    EXPECT_EQ(object, 0x1234);
    EXPECT_EQ(RemoveFromBroadPhaseCommand{}.id, uint32_t(kRemoveFromBroadPhase));
    EXPECT_EQ(RemoveFromBroadPhaseCommand{}.zero, 0u);
}

// Posters build every command from its defaults: each starts with its own id and a zero word.
template <class... Commands> void ExpectIdAndZeroWord()
{
    int index = 0;
    const auto one = [&index]<class C>(C command)
    {
        // The position in the type list stands in for a name in failure messages. The fold runs
        // from left to right, so 0 is CreateVolumeCommand and 14 is ResetEntityMotionCommand.
        const int name = index++;
        uint8_t bytes[sizeof command];
        std::memcpy(bytes, &command, sizeof command);
        EXPECT_EQ(WordOf(bytes, 0), uint32_t(C::kId)) << name;
        EXPECT_EQ(WordOf(bytes, 4), 0u) << name;
    };
    (one(Commands{}), ...);
}

TEST(SceneCommandsTest, EveryCommandStartsWithItsIdAndAZeroWord)
{
    // Only the commands named here are covered, so a new command type has to be added to this list
    // to be checked.
    ExpectIdAndZeroWord<CreateVolumeCommand, RegisterExternalVolumeCommand, ReleaseVolumeCommand,
                        AddEntityCommand, RemoveEntityCommand, CreateObjectCommand, AddToBroadPhaseCommand,
                        ReplaceVolumeCommand, SetAllGroupPairsCommand, SetGroupPairCommand,
                        SetEntityWordCommand, SetObjectTransformCommand, SetObjectGroupCommand,
                        SetObjectMotionCommand, ResetEntityMotionCommand>();
}

// Readers tell results apart by their kind alone: no two kinds share a number.
TEST(SceneOutputTest, EveryResultKindHasANumberOfItsOwn)
{
    const uint32_t kinds[] = {kResultEntities, kResultContacts,    kResultHit,    kResultBlocked,
                              kResultOverlapping, kResultVolumeValue, kResultObjects};
    // Starting j at i + 1 compares each pair once and no kind with itself: seven kinds give 21
    // comparisons.
    for (size_t i = 0; i < std::size(kinds); ++i)
        for (size_t j = i + 1; j < std::size(kinds); ++j)
            EXPECT_NE(kinds[i], kinds[j]) << i << " and " << j;
}
} // namespace
