/*
 * Drives the player through a fake mixer with recordings whose samples are known by index, so
 * output can be compared with the recording itself. A rig starts silent: Bind posts the event and
 * runs the commands, and each Block then prepares, processes and moves the clock on which the
 * choice of cycles depends. Exact comparisons use an rpm at which an engine cycle, two turns or
 * 120 / rpm seconds, lasts as long as a recorded one, 960 samples, so nothing is resampled. Rigs
 * are not shared between tests, so none depends on another's order.
 */
#include "audio/plugins/tavri_player.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
// The value the player should put out for one recorded sample. The divisor matches the reader's
// own scale and is a power of two, so unresampled output can be compared without a tolerance.
float S(uint32_t index)
{
    return float(TavriTestSample(index)) / 32768.0f;
}

constexpr uint32_t kCycle = 960;
constexpr uint32_t kCycles = 20;

// Twenty equal cycles of 960 samples; every rpm targets cycle 5.
TavriLayout EvenLayout(uint32_t rate)
{
    TavriLayout t;
    // Two entries make one rpm interval, and equal ends make every interpolated rpm land on sample
    // 4800.
    t.a = {5 * kCycle, 5 * kCycle};
    t.b = EvenCycles(kCycles, kCycle);
    t.totalSamples = kCycles * kCycle;
    t.sampleRate = rate;
    return t;
}

// A player in a fake mix together with the data it plays. The data has to live as long as the
// player plays it, because the reader copies only the tables and goes on reading the blocks
// through a pointer.
struct PlayerRig
{
    explicit PlayerRig(const std::vector<uint8_t>& bytes, float systemRate = 48000.0f)
        : mix(systemRate), data(bytes)
    {
        // The pointer given at construction only sizes the table space; the player has no data
        // until Bind.
        const ValueCell cells[1] = {ValueCell::FromPointer(data.data())};
        p = mix.Create<TavriPlayer>(TavriPlayer::Descriptor(), 0, 1, cells);
    }
    void Bind(const uint8_t* bytes)
    {
        ValueCell argument = ValueCell::FromPointer(bytes);
        // The call goes through the base type because the player's static OnEvent, which takes the
        // instance as an argument, hides the inherited one.
        static_cast<PlugIn*>(p)->OnEvent(TavriPlayer::kEventSetData, &argument);
        mix.RunCommands();
    }
    // One block; the produced frames end in the input buffer's channel 0.
    uint32_t Block(uint32_t frames = 256)
    {
        // Prepare has to run before Process, since it stores the frame count of the block.
        EXPECT_EQ(TavriPlayer::Prepare(p, &mix.mixer, 0, int32_t(frames)), 0);
        const uint32_t result = TavriPlayer::Process(p, &mix.mixer, 0);
        // 256 frames are 5.33 ms at 48000 and 8 ms at 32000, both shorter than the 10 ms between
        // choices, so some blocks pass without a choice.
        mix.mixer.time += double(frames) / double(p->outputRate);
        return result;
    }
    float* Out() { return mix.In(0); }

    FakeMix mix;
    LowCopy data;
    TavriPlayer* p;
};

TEST(TavriPlayerTest, Descriptor)
{
    const PlugInDescriptor& d = TavriPlayer::Descriptor();
    EXPECT_STREQ(d.name, "TavriPlayer");
    EXPECT_EQ(d.id, 0x54767230u); // 'Tvr0'
    EXPECT_EQ(d.kind, 0);
    const int8_t pairs[] = {0, 1, -1, -1};
    EXPECT_EQ(std::memcmp(d.channelConfigurations, pairs, 4), 0);
    EXPECT_NE(d.processTable->pull, nullptr);
    EXPECT_EQ(d.constructorCount, 1);
    EXPECT_EQ(d.values[0].type, kValuePointer);
    // Each row is flags, type and unit packed into one number, then default, minimum and maximum.
    // 0x70101 is unit 7, type 1, flags 1; the three rows with flag 1 are the output parameters.
    const double rows[5][4] = {{0x70100, 1000, 0, 20000},
                               {0x100, 0, 0, 20000},
                               {0x101, 0, 0, 196000},
                               {0x70101, 0, 0, 20000},
                               {0x70101, 0, 0, 20000}};
    ASSERT_EQ(d.attributeCount, 5);
    for (uint32_t i = 0; i < 5; ++i)
    {
        const ValueDesc& v = d.Attributes()[i];
        EXPECT_EQ(double(v.flags | v.type << 8 | v.unit << 16), rows[i][0]) << i;
        EXPECT_EQ(v.defaultValue.AsDouble(), rows[i][1]);
        EXPECT_EQ(v.minimum, rows[i][2]);
        EXPECT_EQ(v.maximum, rows[i][3]);
    }
    ASSERT_EQ(d.eventCount, 2);
    EXPECT_EQ(d.events[0].parameterCount, 1);
    EXPECT_EQ(d.events[1].parameterCount, 0);
    // The value list runs constructor argument, five parameters, event arguments, so index 6 is
    // the data pointer of event 0.
    EXPECT_EQ(d.values[6].type, kValuePointer);
    EXPECT_EQ(d.flagA, 0);
}

TEST(TavriPlayerTest, InstanceSizeReservesTheTables)
{
    const PlugInDescriptor& d = TavriPlayer::Descriptor();
    const LowCopy good(BuildTavri(EvenLayout(48000)));
    TavriLayout wrong = EvenLayout(48000);
    wrong.magic = "Tvri3";
    const LowCopy bad(BuildTavri(wrong));
    const ValueCell none[1] = {{0, ValueCell::kPointerTag}};
    const ValueCell goodCells[1] = {ValueCell::FromPointer(good.data())};
    const ValueCell badCells[1] = {ValueCell::FromPointer(bad.data())};
    const PlugInSpec noData = {none, &d, 1}, withData = {goodCells, &d, 1}, wrongMagic = {badCells, &d, 1};
    // A wrong magic reserves no table space, which leaves the bare instance size to measure the
    // others against.
    const uint32_t base = d.getSize(&wrongMagic);
    EXPECT_EQ(base % 8, 0u);
    EXPECT_GE(base, sizeof(TavriPlayer));
    EXPECT_EQ(d.getSize(&noData), base + 4096);
    // One rpm interval and 20 cycles need 2 + 21 words: 8 + 4 * 21 = 92 bytes.
    EXPECT_EQ(d.getSize(&withData), base + 8 + 4 * (1 + kCycles));
}

TEST(TavriPlayerTest, ConstructionStartsWithoutData)
{
    PlayerRig rig(BuildTavri(EvenLayout(48000)));
    TavriPlayer* p = rig.p;
    EXPECT_EQ(p->attributes, p->values);
    EXPECT_EQ(p->values[0], ValueCell::FromFloat(1000.0f));
    for (uint32_t i = 1; i < 5; ++i)
        EXPECT_EQ(p->values[i], ValueCell::FromFloat(0.0f));
    EXPECT_EQ(p->hasData, 0);
    EXPECT_EQ(p->outputRate, 48000.0f);
    EXPECT_EQ(p->reportedRate, 48000.0f);
    EXPECT_EQ(p->reader.decodedBlock, -1);
    EXPECT_EQ(p->reader.firstCachedBlock, -1);
    // The odd count shows that a block sets one channel even when it returns 0 for silence.
    rig.mix.mixer.channelCount = 7;
    EXPECT_EQ(rig.Block(), 0u);
    EXPECT_EQ(rig.mix.mixer.channelCount, 1);
}

TEST(TavriPlayerTest, EventsPostBindAndUnbindCommands)
{
    PlayerRig rig(BuildTavri(EvenLayout(48000)));
    TavriPlayer* p = rig.p;
    CommandBuffer& buffer = rig.mix.system.commandBuffer;
    ValueCell argument = ValueCell::FromPointer(rig.data.data());
    static_cast<PlugIn*>(p)->OnEvent(TavriPlayer::kEventSetData, &argument);
    // A record with one pointer takes 24 bytes; the one without arguments further down takes 16.
    EXPECT_EQ(buffer.WriteOffset(), 24u);
    EXPECT_EQ(reinterpret_cast<CommandRecord*>(buffer.Base())->handler, &TavriPlayer::SetDataCommand);
    EXPECT_EQ(p->hasData, 0) << "nothing changes before the mixer side runs it";
    rig.mix.RunCommands();
    EXPECT_EQ(p->hasData, 1);
    EXPECT_EQ(p->values[2], ValueCell::FromFloat(48000.0f));
    EXPECT_EQ(p->values[3], ValueCell::FromFloat(1000.0f));
    EXPECT_EQ(p->values[4], ValueCell::FromFloat(8000.0f));
    EXPECT_EQ(p->randomState, 0x12345678u);
    EXPECT_EQ(p->playPosition, 0);
    EXPECT_EQ(p->nextChoiceTime, 0.0);
    // Event 7 is not declared. Whatever is not event 0 unbinds, and the argument pointer may then
    // be null.
    static_cast<PlugIn*>(p)->OnEvent(7, nullptr);
    // The offset is 16 and not 40 because running the commands emptied the buffer.
    EXPECT_EQ(buffer.WriteOffset(), 16u);
    EXPECT_EQ(reinterpret_cast<CommandRecord*>(buffer.Base())->handler, &TavriPlayer::ClearDataCommand);
    rig.mix.RunCommands();
    EXPECT_EQ(p->hasData, 0);
    EXPECT_EQ(rig.Block(), 0u);
}

TEST(TavriPlayerTest, BindingNothingValidLeavesThePlayerSilent)
{
    struct Case
    {
        const char* name;
        void (*change)(TavriLayout&);
    };
    // Each case spoils one thing in data that would otherwise bind. The reader itself accepts a
    // rate of 0, so that refusal has to come from the player. 2000 cycles need (1 + 2000 + 2) * 4
    // = 8012 bytes of tables, and the last case puts cycle start 4 above start 5.
    const Case cases[] = {
        {"wrong magic", [](TavriLayout& t) { t.magic = "tvri2"; }},
        {"rate 0", [](TavriLayout& t) { t.sampleRate = 0; }},
        {"more tables than reserved", [](TavriLayout& t) { t.b = EvenCycles(2000, 8), t.totalSamples = 16000; }},
        {"unsorted cycles", [](TavriLayout& t) { t.b[4] = t.b[6]; }},
    };
    for (const Case& c : cases)
    {
        // The rig is created from the good data, so its table space stays at 92 bytes whatever is
        // bound later.
        PlayerRig rig(BuildTavri(EvenLayout(48000)));
        TavriLayout t = EvenLayout(48000);
        c.change(t);
        const LowCopy other(BuildTavri(t));
        rig.Bind(other.data());
        EXPECT_EQ(rig.p->hasData, 0) << c.name;
        EXPECT_EQ(rig.Block(), 0u) << c.name;
    }
    PlayerRig rig(BuildTavri(EvenLayout(48000)));
    rig.Bind(nullptr);
    EXPECT_EQ(rig.Block(), 0u);
    // An instance made without data reserves 4096 bytes, enough for 1022 table entries.
    FakeMix mix;
    auto* p = mix.Create<TavriPlayer>(TavriPlayer::Descriptor(), 0, 1);
    EXPECT_EQ(p->tableSpaceBytes, 4096u);
}

TEST(TavriPlayerTest, ARateChangeGivesOneEmptyBlock)
{
    PlayerRig rig(BuildTavri(EvenLayout(32000)));
    rig.Bind(rig.data.data());
    // The block that meets the new rate reports it but produces no frames, and the position stays
    // put, so no recorded sample is lost.
    EXPECT_EQ(rig.Block(), 1u);
    EXPECT_EQ(rig.mix.mixer.framesProduced, 0u);
    EXPECT_EQ(rig.mix.mixer.producedRate, 32000.0f);
    EXPECT_EQ(rig.p->playPosition, 0);
    EXPECT_EQ(rig.Block(), 1u);
    EXPECT_EQ(rig.mix.mixer.framesProduced, 256u);
    EXPECT_EQ(rig.mix.mixer.producedRate, 32000.0f);
}

struct SteadyCase
{
    uint32_t rate;
    float rpm; // one output cycle lasts one recorded cycle
    int32_t fade;
};

TEST(TavriPlayerTest, SteadyRpmPlaysConsecutiveCyclesAndJumpsBackByWholeCycles)
{
    // 48000 * 120 / 6000 and 32000 * 120 / 4000 are both 960. The fade of 0.5 ms is 24 frames at
    // 48000 and 16 at 32000.
    for (const SteadyCase& t : {SteadyCase{48000, 6000.0f, 24}, SteadyCase{32000, 4000.0f, 16}})
    {
        PlayerRig rig(BuildTavri(EvenLayout(t.rate)));
        rig.Bind(rig.data.data());
        rig.p->SetParameter(TavriPlayer::kRpm, t.rpm);
        if (t.rate != 48000)
            rig.Block(); // the rate-change block
        // The first choice jumps to the target cycle without a fade.
        ASSERT_EQ(rig.Block(), 1u);
        EXPECT_EQ(rig.p->playPosition, int32_t(5 * kCycle + 256));
        for (uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ(rig.Out()[i], S(5 * kCycle + i)) << i;
        // The cache follows the new play position: (4800 + 256) / 32 = 158.
        EXPECT_EQ(rig.p->reader.firstCachedBlock, int32_t((5 * kCycle + 256) / 32));

        uint32_t jumps = 0;
        for (uint32_t block = 0; block < 60; ++block)
        {
            const int32_t before = rig.p->playPosition;
            ASSERT_EQ(rig.Block(), 1u);
            // A block without a jump moves 256 samples; one with a jump moves 256 - 960 = -704.
            const int32_t moved = rig.p->playPosition - before;
            if (moved == 256)
            {
                // Steps of 51 reach both ends of the block, 0 and 255.
                for (uint32_t i = 0; i < 256; i += 51)
                    ASSERT_EQ(rig.Out()[i], S(uint32_t(before) + i)) << block;
                continue;
            }
            // A jump back by one whole cycle, only once past the target cycle.
            ASSERT_EQ(moved, 256 - int32_t(kCycle)) << block;
            ASSERT_GE(before, int32_t(6 * kCycle)) << block;
            ++jumps;
            const uint32_t next = uint32_t(before) - kCycle;
            const int32_t g = t.fade;
            EXPECT_EQ(rig.Out()[0], S(uint32_t(before)));
            // Frame i of the fade gives the new cycle the weight i / g. With 24 frames, frame 0 is
            // all old, frame 23 is 1/24 old and 23/24 new, and frame 24 is all new.
            const float blend = (1.0f - float(g - 1) / float(g)) * S(uint32_t(before) + g - 1) +
                                (float(g - 1) / float(g)) * S(next + g - 1);
            EXPECT_FLOAT_EQ(rig.Out()[g - 1], blend);
            EXPECT_EQ(rig.Out()[g], S(next + uint32_t(g))) << "the fade lasts " << g << " frames";
            EXPECT_EQ(rig.Out()[255], S(next + 255));
        }
        // 60 blocks are 15360 frames, or 16 cycles of sound, while the position may stray only
        // about two cycles, so jumps have to make up the difference.
        EXPECT_GE(jumps, 10u);
        EXPECT_GE(rig.p->playPosition, int32_t(5 * kCycle));
        EXPECT_LT(rig.p->playPosition, int32_t(7 * kCycle + 256));
    }
}

TEST(TavriPlayerTest, AJitterWidthChoosesCyclesAroundTheTarget)
{
    // Every rpm targets cycle 10; a width of 4 chooses cycles in [8, 12).
    TavriLayout t = EvenLayout(48000);
    t.a = {10 * kCycle, 10 * kCycle};
    const std::vector<uint8_t> bytes = BuildTavri(t);
    uint32_t seen[kCycles] = {};
    for (uint32_t seed = 0; seed < 24; ++seed)
    {
        PlayerRig rig(bytes);
        rig.Bind(rig.data.data());
        rig.p->SetParameter(TavriPlayer::kRpm, 6000.0f);
        rig.p->SetParameter(TavriPlayer::kJitter, 4.0f);
        // Multiplying by an odd number gives each seed a different state, and seed + 1 keeps the
        // state from being zero.
        rig.p->randomState = 0x9E3779B9u * (seed + 1);
        ASSERT_EQ(rig.Block(), 1u);
        // The block has already advanced by 256 frames, so they are taken off to find the cycle it
        // chose.
        const int32_t start = rig.p->playPosition - 256;
        ASSERT_EQ(start % int32_t(kCycle), 0) << "whole cycles from the start";
        const uint32_t cycle = uint32_t(start) / kCycle;
        ASSERT_GE(cycle, 8u);
        ASSERT_LT(cycle, 12u);
        ++seen[cycle];
    }
    // Both halves of the range have to turn up; a jitter applied to one side of the target would
    // fail here.
    EXPECT_GT(seen[8] + seen[9], 0u);
    EXPECT_GT(seen[10] + seen[11], 0u);
}

TEST(TavriPlayerTest, ReadsPastTheEndGiveSilenceAndStillAdvance)
{
    PlayerRig rig(BuildTavri(EvenLayout(48000)));
    rig.Bind(rig.data.data());
    rig.p->SetParameter(TavriPlayer::kRpm, 6000.0f);
    // This is sample 19100. The first 64 frames read up to 19163; a further read that would pass
    // 19199 is refused whole, so the last 36 samples give way to silence too.
    rig.p->playPosition = int32_t(kCycles * kCycle) - 100;
    // Holds off the next choice, which would bring the position back inside the recording.
    rig.p->nextChoiceTime = 1e9;
    // These leftovers would be heard if the player skipped the failed frames without writing
    // zeros.
    for (uint32_t i = 0; i < 256; ++i)
        rig.mix.Out(0)[i] = 9.0f;
    ASSERT_EQ(rig.Block(), 1u);
    EXPECT_EQ(rig.Out()[0], S(kCycles * kCycle - 100));
    EXPECT_EQ(rig.Out()[63], S(kCycles * kCycle - 37));
    for (uint32_t i = 64; i < 256; ++i)
        ASSERT_EQ(rig.Out()[i], 0.0f) << i;
    EXPECT_EQ(rig.p->playPosition, int32_t(kCycles * kCycle) + 156);
}

TEST(TavriPlayerTest, ExtremeRpmsStillFinishTheBlock)
{
    // At 1e9 rpm a cycle is 48000 * 120 / 1e9 = 0.006 frames, at 0 it is endless, at -500
    // negative, and a NaN fails every ordered comparison. The block has to be filled in each case.
    for (float rpm : {1e9f, 0.0f, -500.0f, std::nanf("")})
    {
        PlayerRig rig(BuildTavri(EvenLayout(48000)));
        rig.Bind(rig.data.data());
        rig.p->SetParameter(TavriPlayer::kRpm, rpm);
        rig.p->SetParameter(TavriPlayer::kJitter, 3.0f);
        for (int block = 0; block < 3; ++block)
        {
            ASSERT_EQ(rig.Block(), 1u) << rpm;
            EXPECT_EQ(rig.mix.mixer.framesProduced, 256u);
            EXPECT_GE(rig.p->playPosition, 0) << rpm;
        }
    }
}

TEST(TavriPlayerTest, PrepareNeverAsksForMoreThanOneBlock)
{
    PlayerRig rig(BuildTavri(EvenLayout(48000)));
    EXPECT_EQ(TavriPlayer::Prepare(rig.p, &rig.mix.mixer, 0, 100), 0);
    EXPECT_EQ(rig.p->framesToProduce, 100);
    TavriPlayer::Prepare(rig.p, &rig.mix.mixer, 0, 5000);
    EXPECT_EQ(rig.p->framesToProduce, 256);
}

TEST(TavriPlayerTest, RpmCommandAndRandom)
{
    PlayerRig rig(BuildTavri(EvenLayout(48000)));
    ASSERT_TRUE(TavriPlayer::PostSetRpm(rig.p, &rig.mix.system, 4321.0f, 2.5f));
    // Rpm and jitter width travel in one record, so both change together.
    EXPECT_EQ(rig.mix.system.commandBuffer.WriteOffset(), 24u);
    rig.mix.RunCommands();
    EXPECT_EQ(rig.p->values[0], ValueCell::FromFloat(4321.0f));
    EXPECT_EQ(rig.p->values[1], ValueCell::FromFloat(2.5f));
    // Still 0, since the command leaves the data rate alone and no data has been bound.
    EXPECT_EQ(rig.p->values[2], ValueCell::FromFloat(0.0f));

    rig.p->randomState = 0x12345678u;
    // The result comes from the state before it is stepped: 0x12345678 / 2^31 is about 0.142.
    EXPECT_FLOAT_EQ(rig.p->Random(1.0f), 305419896.0f / 2147483648.0f);
    const uint32_t t = 0x12345678u ^ 0x1D872B41u;
    const uint32_t u = t ^ (t >> 5);
    EXPECT_EQ(rig.p->randomState, t ^ u ^ (u << 27));
    for (int i = 0; i < 200; ++i)
    {
        const float r = rig.p->Random(4.0f);
        ASSERT_GE(r, 0.0f);
        ASSERT_LE(r, 4.0f);
    }
}
} // namespace
} // namespace ko::audio::core
