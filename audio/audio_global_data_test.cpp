/*
 * Feeds the two readers and AudioGlobalData hand-made resources in low memory, and runs
 * AudioModule with no loader present. Each resource helper allocates one block, with the file's
 * bytes at its start and the resource entries further up, and gives out handles to them. The tests
 * write words at byte offsets and not through the structs, so they check the disk layout itself.
 * The failure cases begin with leftover values in the output, to show that a failed read resets
 * it.
 */
#include "audio/audio_global_data.h"

#include "audio/audio_module.h"
#include "platform/virtual_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <new>

namespace audio_global_data_test
{
// A resource in low memory: the 56-byte head, then room for zone entries.
struct GlobalResource
{
    static constexpr uint32_t kBytes = 4096;
    // Must stay the first of these members: the entries below are constructed inside this block,
    // at bytes 2048 and 3072.
    uint8_t* base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    // Handles name their entries by 32-bit addresses: the entries lie in the block's far end.
    ResourceEntry& entry = *new (base + 2048) ResourceEntry{};
    ResourceEntry& target = *new (base + 3072) ResourceEntry{};

    // The default is 88 bytes: the head and two zone entries of 16.
    explicit GlobalResource(uint32_t size = 56 + 2 * 16)
    {
        // Clears only the lower half. The entries are already constructed when this body runs, and
        // a wider clear would wipe them.
        std::memset(base, 0, 2048);
        entry.data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(base));
        entry.size[MAIN] = size;
        // The target shares the block's bytes; the tests only compare which entry a handle names,
        // not what lies there.
        target.data[MAIN] = entry.data[MAIN];
        target.size[MAIN] = 2048;
    }
    ~GlobalResource() { platform::Release(base, kBytes); }
    void Put(uint32_t at, uint32_t value) { std::memcpy(base + at, &value, sizeof value); }
    // The list's offset and count as the file holds them.
    void PutList(uint32_t at, uint32_t count)
    {
        Put(40, at);
        Put(44, count);
    }
    // The handle names the entry and not the bytes, so a test can change the entry's address or
    // size and the same handle follows.
    DovResource::THandle Handle() const
    {
        DovResource::THandle h;
        h.entry.Set(const_cast<ResourceEntry*>(&entry));
        return h;
    }
};

TEST(AudioGlobalData, ReadsTheHeadAndAZoneListThatFollowsIt)
{
    GlobalResource r;
    // The special-zone environment at byte 32 and the first zone entry's environment.
    const uint32_t targetWord = uint32_t(reinterpret_cast<uintptr_t>(&r.target));
    // A handle is two words, the entry's 32-bit address and then an offset, so this one fills
    // bytes 32 to 39.
    r.Put(32, targetWord);
    r.Put(36, 24);
    r.PutList(56, 2);
    r.Put(48, 0xA1);
    r.Put(52, 0xB2);
    // The zone record's handle takes the entry's first 8 bytes, so the environment's begins at 64
    // and its offset lies at 68.
    r.Put(56 + 8, targetWord);
    r.Put(56 + 12, 40);

    AudioGlobalRecord record;
    ASSERT_TRUE(ReadAudioGlobalRecord(r.Handle(), record));
    EXPECT_EQ(record.specialZoneEnvironment.entry.Get(), &r.target);
    EXPECT_EQ(record.specialZoneEnvironment.offset, 24u);
    // Left at zero in the block, and a zero word reads as a null handle.
    EXPECT_TRUE(record.impulseFirst[0].IsNull());
    ASSERT_EQ(record.zoneEnvironmentCount, 2u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(record.zoneEnvironments.Get()), r.base + 56);
    EXPECT_EQ(record.zoneEnvironments.Get()[0].environment.offset, 40u);
    EXPECT_EQ(record.outputWords[0], 0xA1u);
    EXPECT_EQ(record.outputWords[1], 0xB2u);

    // No entries: whatever the reference says, there is no list.
    r.Put(40, 0x1234);
    // With a count of 0 the list's word is not checked: 0x1234 is 4660, past the 88 bytes and off
    // the 8-byte step, yet the record is good.
    r.Put(44, 0);
    ASSERT_TRUE(ReadAudioGlobalRecord(r.Handle(), record));
    EXPECT_FALSE(bool(record.zoneEnvironments));
}

TEST(AudioGlobalData, AShortOrDamagedRecordGivesTheDefaults)
{
    struct Case
    {
        const char* what;
        uint32_t size;
        uint32_t listAt; // from the record's start
        uint32_t count;
    };
    // Each case breaks the head's size or the list's place. At 60 one entry would still fit, so
    // only the 8-byte rule refuses it. 0x10000001 entries of 16 bytes come to 16 in 32-bit
    // arithmetic, which would seem to fit; in 64 bits they do not. At 96 the list is aligned but
    // starts past byte 88.
    const Case cases[] = {
        {"shorter than the head", 55, 56, 0},          {"the list inside the head", 88, 40, 1},
        {"the list off an 8-byte step", 88, 60, 1},    {"the list running past the end", 88, 56, 3},
        {"a list at offset 0 with entries", 88, 0, 1}, {"a count that wraps", 88, 56, 0x10000001},
        {"the list after the end", 88, 96, 1},
    };
    for (const Case& c : cases)
    {
        GlobalResource r(c.size);
        r.Put(48, 7);
        r.PutList(c.listAt, c.count);
        AudioGlobalRecord record;
        // The output holds 99 and the resource 7, so the 0 expected below shows that neither the
        // old value nor the refused record comes through.
        record.outputWords[0] = 99;
        EXPECT_FALSE(ReadAudioGlobalRecord(r.Handle(), record)) << c.what;
        EXPECT_EQ(record.outputWords[0], 0u) << c.what;
        EXPECT_EQ(record.zoneEnvironmentCount, 0u) << c.what;
        EXPECT_FALSE(bool(record.zoneEnvironments)) << c.what;
    }
    GlobalResource offsetPast;
    DovResource::THandle h = offsetPast.Handle();
    // The resource has 88 bytes, so nothing is left to read at 100.
    h.offset = 100;
    AudioGlobalRecord record;
    EXPECT_FALSE(ReadAudioGlobalRecord(h, record)) << "an offset past the resource";
    EXPECT_FALSE(ReadAudioGlobalRecord(DovResource::THandle{}, record));
}

TEST(AudioGlobalData, ALoadedRecordFollowsItsResourceWhenTheBlockMoves)
{
    GlobalResource r;
    r.PutList(56, 1);
    r.Put(48, 5);
    AudioGlobalData global;
    // Hands the resource over directly, as Poll does at the end of a load, so no loader is needed.
    global.Take(r.Handle());
    ASSERT_TRUE(global.Poll());
    EXPECT_EQ(global.record.outputWords[0], 5u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(global.record.zoneEnvironments.Get()), r.base + 56);

    // The loader moves the block 1 KB up: the next frame's record names the new place.
    std::memcpy(r.base + 1024, r.base, 88);
    // The old place is wiped, so a record still read from there would give 0 and not 5. The copy
    // starts at 1024, clear of these 88 bytes.
    std::memset(r.base, 0, 88);
    // Only the entry learns of the move; `global` is told nothing and must find the new place
    // through its handle.
    r.entry.data[MAIN] += 1024;
    ASSERT_TRUE(global.Poll());
    EXPECT_EQ(global.record.outputWords[0], 5u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(global.record.zoneEnvironments.Get()), r.base + 1024 + 56);
}

TEST(AudioGlobalData, TheModuleTakesTheDefaultsWhenTheFileDoesNotLoad)
{
    // With no loader to answer, the request fails at once.
    AudioModule audio;
    audio.Update();
    EXPECT_EQ(audio.globalRecord, nullptr) << "nothing asked before start-up";
    audio.Prepare(nullptr);
    EXPECT_EQ(audio.globalRecord, nullptr) << "taken by an update";
    audio.Update();
    // The pointer is set even though the load failed: it names the module's own record, which then
    // holds the defaults.
    ASSERT_EQ(audio.globalRecord, &audio.globalData.record);
    EXPECT_TRUE(audio.globalRecord->specialZoneEnvironment.IsNull());
    EXPECT_EQ(audio.globalRecord->zoneEnvironmentCount, 0u);

    // A second start-up asks nothing again; a record set by hand is kept.
    AudioGlobalRecord mine;
    // Set by hand to see whether a later update puts the module's own record back.
    audio.globalRecord = &mine;
    audio.Prepare(nullptr);
    audio.Update();
    EXPECT_EQ(audio.globalRecord, &mine);
}
} // namespace audio_global_data_test

namespace audio_sound_tuning_test
{
// The settings resource in low memory, `size` bytes of it, the handle at `offset`.
struct TuningResource
{
    static constexpr uint32_t kBytes = 4096;
    uint8_t* base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    // Lies at 2048, above the bytes the constructor clears and the tests fill.
    ResourceEntry& entry = *new (base + 2048) ResourceEntry{};

    explicit TuningResource(uint32_t size)
    {
        std::memset(base, 0, 2048);
        entry.data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(base));
        entry.size[MAIN] = size;
    }
    ~TuningResource() { platform::Release(base, kBytes); }
    void PutFloat(uint32_t at, float value) { std::memcpy(base + at, &value, sizeof value); }
    DovResource::THandle Handle(uint32_t offset = 0) const
    {
        DovResource::THandle h;
        h.entry.Set(const_cast<ResourceEntry*>(&entry));
        h.offset = offset;
        return h;
    }
};

TEST(SoundTuning, ReadsTheThirtyTwoWordsTheHandleNames)
{
    // Exactly enough: 32 floats take 128 bytes after the 16 skipped, so a read from the wrong
    // start gives other values or fails.
    TuningResource r(16 + 128);
    // Every word different, read 16 bytes in.
    for (uint32_t w = 0; w < 32; ++w)
        r.PutFloat(16 + 4 * w, 0.5f * float(w) - 3.0f);
    SoundTuning tuning;
    ASSERT_TRUE(ReadSoundTuning(r.Handle(16), tuning));
    // Word w is 0.5 * w - 3, so word 13 is 3.5 and word 31 is 12.5. Multiples of a half are exact
    // in a float, which allows the plain equality.
    EXPECT_EQ(tuning.Word(0), -3.0f);
    EXPECT_EQ(tuning.Word(13), 3.5f);
    EXPECT_EQ(tuning.Word(23), 8.5f);
    EXPECT_EQ(tuning.Word(30), 12.0f);
    EXPECT_EQ(tuning.Word(31), 12.5f);
}

TEST(SoundTuning, AShortDamagedOrMissingRecordLeavesEveryWordZero)
{
    struct Case
    {
        const char* name;
        uint32_t size;
        uint32_t offset;
        uint32_t badWord; // 32: none
        float bad;
    };
    // The sizes surround the 128 bytes needed: 127 is one short, and 160 from offset 40 leaves
    // 120. The bad words are the last and the first, so a check that skips either end would show.
    const Case cases[] = {
        {"one byte short", 127, 0, 32, 0.0f},
        {"offset past the end", 128, 200, 32, 0.0f},
        {"offset leaves too little", 160, 40, 32, 0.0f},
        {"a NaN word", 128, 0, 31, std::numeric_limits<float>::quiet_NaN()},
        {"an infinite word", 128, 0, 0, std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TuningResource r(c.size);
        // Every word is good before one is spoilt. With the NaN in word 31 the 31 before it are
        // valid, and still none may reach the output.
        for (uint32_t w = 0; w < 32; ++w)
            r.PutFloat(4 * w, 1.0f);
        if (c.badWord < 32)
            r.PutFloat(4 * c.badWord, c.bad);
        SoundTuning tuning;
        tuning.words[23] = 7.0f; // whatever it held before
        EXPECT_FALSE(ReadSoundTuning(r.Handle(c.offset), tuning));
        for (uint32_t w = 0; w < 32; ++w)
            EXPECT_EQ(tuning.Word(w), 0.0f) << w;
    }
    // A handle that names nothing must also clear what the output held.
    SoundTuning tuning;
    tuning.words[5] = 2.0f;
    EXPECT_FALSE(ReadSoundTuning(DovResource::THandle(), tuning));
    EXPECT_EQ(tuning.Word(5), 0.0f);
}
} // namespace audio_sound_tuning_test
