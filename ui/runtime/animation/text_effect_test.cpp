/*
 * Checks text effects from keyword lookup through creation, parsing, listing, restarting and
 * resetting. Most tests share a fixture: Add turns a script row into a record, Build makes effects
 * from the records, and Effect reads one back by its index in the built list. Effects come from a
 * heap over one static buffer, so the list is freed before the heap shuts down. Tests that call
 * the factory directly must destroy those effects themselves or free the list they put them in.
 */
#include "ui/runtime/animation/text_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/math/noise.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/ui_binding_readers.h"

using namespace DovUIAnimation;

namespace
{
struct EffectPool : ::testing::Test
{
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs on a heap that did
        // not start.
        ASSERT_TRUE(heap.Init(memory, sizeof memory));
        factory.pool = &heap;
    }
    void TearDown() override
    {
        // The effects live inside the heap, so they must go back before Shutdown. This frees only
        // the fixture's own list, not effects or lists a test made for itself.
        FreeEffectList(list, &heap);
        heap.Shutdown();
    }
    // One record list from (name, start ms, duration ms, parameters, easing, noise) rows.
    void Add(const char* name, double startMs, double durationMs, const char* parameters,
             const char* easing = "", const char* noise = "")
    {
        // The index is not checked, so a test must stay within the record array and set
        // records.count back to 0 before adding a second set of rows.
        TextEffectRecord& r = records.records[records.count++];
        r.kind = LookupEffectKind(name);
        r.startUs = ScriptMillisecondsToMicroseconds(startMs);
        r.durationUs = ScriptMillisecondsToMicroseconds(durationMs);
        // Append adds to the end, so a record reused after the count was set back would otherwise
        // keep its earlier parameters in front of the new ones.
        r.parameters.Truncate(0);
        r.parameters.Append(parameters);
        r.easing = LookupEasing(easing);
        r.noise = LookupNoise(noise);
    }
    // The index counts built effects, not records, and the two differ once a record is skipped.
    // The cast is unchecked, so T must match the kind at that index. EXPECT is used because ASSERT
    // cannot return from a function with a result; a failed check therefore still reaches the
    // array access.
    template <class T> T& Effect(uint32_t i)
    {
        EXPECT_LT(i, list.count);
        return *static_cast<T*>(list.effects[i]);
    }
    void Build(const TextEffectContext* context = nullptr) { BuildEffectList(records, list, factory, context); }

    // Static storage keeps 64 KiB out of each fixture object and is shared by the tests, which
    // works because they run one after another and SetUp initialises the heap anew.
    alignas(16) static inline uint8_t memory[64 * 1024];
    MemoryHeap heap;
    TextEffectFactory factory;
    TextEffectRecordList records;
    TextEffectList list;
};

// Answers each lookup with a fixed value, so a test can tell which route was taken: by index gives
// 0x01020304, the hash of "RED" gives 0xFFFF0000, and other hashes give 0.
struct FakePalette : DovBinding::IColourPalette
{
    void GetColourByIndex(uint32_t& out, int32_t) override { out = 0x01020304u; }
    void GetColourByHash(uint32_t& out, uint32_t hash) override
    {
        out = hash == StringCrc32("RED") ? 0xFFFF0000u : 0x00000000u;
    }
};

} // namespace

TEST(TextEffectKeywords, NamesMatchWholeAndCaseSensitive)
{
    // The position in this array is the expected kind number, from FADE at 0 to FADETO at 18, so
    // the order here must follow the kind constants.
    const char* names[] = {"FADE",     "MOVE",   "MOVETO",     "MOVEFROM",  "SCALE",    "SCALEXY",  "APPROACH",
                           "TYPE_OUT", "DECODE", "ROTATE",     "ROTATETO",  "ROTATEFROM", "PLAYSOUND", "PIXELATE",
                           "TINT",     "COUNTUP", "SHAKE",     "ROTATE3D",  "FADETO"};
    for (uint32_t i = 0; i < 19; ++i)
        EXPECT_EQ(LookupEffectKind(names[i]), i) << names[i];
    // 19, one past the last kind, means not found. "FADEX" and "FAD" rule out a prefix match in
    // either direction.
    for (const char* bad : {"fade", "FADEX", "FAD", "", "TYPEOUT"})
        EXPECT_EQ(LookupEffectKind(bad), 19u) << bad;

    EXPECT_EQ(LookupEasing("EASENONE"), 0u);
    EXPECT_EQ(LookupEasing("EASEIN"), 1u);
    EXPECT_EQ(LookupEasing("EASEOUT"), 2u);
    EXPECT_EQ(LookupEasing("EASEINOUT"), 3u);
    // An unknown easing falls back to 0, the same value as EASENONE, so the result alone does not
    // reveal a misspelled keyword. Noise keywords behave alike, and a trailing space is enough to
    // miss.
    EXPECT_EQ(LookupEasing("easein"), 0u);
    EXPECT_EQ(LookupEasing("EASEINOUTX"), 0u);

    EXPECT_EQ(LookupNoise("NOISENONE"), 0u);
    EXPECT_EQ(LookupNoise("NOISERANDOM"), 1u);
    EXPECT_EQ(LookupNoise("NOISEIN"), 2u);
    EXPECT_EQ(LookupNoise("NOISEOUT"), 3u);
    for (const char* bad : {"noiserandom", "NOISE", "NOISEIN ", ""})
        EXPECT_EQ(LookupNoise(bad), 0u) << bad;
}

TEST(TextEffectKeywords, ScriptTimesAreMicroseconds)
{
    EXPECT_EQ(ScriptMillisecondsToMicroseconds(500.0), 500000);
    EXPECT_EQ(ScriptMillisecondsToMicroseconds(1.0), 1000);
    // 0.001 ms x 1000.00006 just exceeds one microsecond.
    EXPECT_EQ(ScriptMillisecondsToMicroseconds(0.001), 1);
    // The product is about 0.9, and the expected 0 shows that the fraction is dropped, not
    // rounded.
    EXPECT_EQ(ScriptMillisecondsToMicroseconds(0.0009), 0);
}

TEST_F(EffectPool, FactoryMakesEveryKindAlignedAndCountsCalls)
{
    for (uint32_t kind = 0; kind < 19; ++kind)
    {
        TextEffect* effect = factory.Create(kind);
        ASSERT_NE(effect, nullptr) << kind;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(effect) % 16, 0u);
        EXPECT_EQ(effect->GetKind(), kind);
        TextEffectFactory::Destroy(effect, &heap);
    }
    // An unknown kind gives null and is not counted: created stays at 19 after this twentieth
    // call. Destroying the effects did not lower it either.
    EXPECT_EQ(factory.Create(19), nullptr);
    EXPECT_EQ(factory.created, 19u);

    // An exhausted pool still counts the call and makes nothing.
    TextEffectFactory empty;
    EXPECT_EQ(empty.Create(kEffectFade), nullptr);
    EXPECT_EQ(empty.created, 1u);
}

TEST_F(EffectPool, ResetSetsTheKindDefaults)
{
    Add("FADE", 0, 0, "");
    Add("DECODE", 0, 0, "");
    Add("COUNTUP", 0, 0, "");
    Add("SHAKE", 0, 0, "");
    Build();
    // Parse of an empty text runs after Reset; check the defaults Parse leaves alone.
    EXPECT_EQ(Effect<FadeEffect>(0).mode, 2u);
    // Build has already parsed, so each Reset is called by hand to see the bare defaults. For
    // FADE, parsing empty text leaves mode 2, while Reset alone gives 3.
    FadeEffect& fade = Effect<FadeEffect>(0);
    fade.easing = 3;
    fade.Reset();
    EXPECT_EQ(fade.mode, 3u);
    EXPECT_EQ(fade.from, 0.0f);
    EXPECT_EQ(fade.to, 1.0f);
    EXPECT_EQ(fade.easing, 0);
    DecodeEffect& decode = Effect<DecodeEffect>(1);
    decode.Reset();
    // The defaults 3 and 2 are values that the scramble and order keywords tested below do not
    // produce, whereas direction 0 is the same as an explicit IN.
    EXPECT_EQ(decode.scramble, 3);
    EXPECT_EQ(decode.order, 2);
    EXPECT_EQ(decode.direction, 0);
    CountUpEffect& count = Effect<CountUpEffect>(2);
    count.Reset();
    EXPECT_EQ(count.step, 1.0f);
    // 2 stands apart from TO, which parses to 0, and FROM, which parses to 1.
    EXPECT_EQ(count.direction, 2u);
    ShakeEffect& shake = Effect<ShakeEffect>(3);
    shake.Reset();
    EXPECT_EQ(shake.decay, 10.0f);
}

TEST_F(EffectPool, ParsesTheScriptParameters)
{
    Add("FADE", 0, 500, "OUT");
    Add("FADE", 0, 500, "RANGE,20,80", "EASEOUT", "NOISEIN");
    Add("FADE", 0, 500, "");
    Add("SCALEXY", 250, 500, "100,200,50,50");
    Build();
    ASSERT_EQ(list.count, 4u);
    EXPECT_EQ(Effect<FadeEffect>(0).mode, 1u);
    // Records hold microseconds but effects hold seconds: 500 ms becomes 500000 and then 0.5.
    EXPECT_EQ(Effect<FadeEffect>(0).duration, 0.5f);
    EXPECT_EQ(Effect<FadeEffect>(1).mode, 2u);
    // Script values are percentages, so 20 and 80 become 0.2 and 0.8.
    EXPECT_FLOAT_EQ(Effect<FadeEffect>(1).from, 0.2f);
    EXPECT_FLOAT_EQ(Effect<FadeEffect>(1).to, 0.8f);
    EXPECT_EQ(Effect<FadeEffect>(1).easing, kEaseOut);
    EXPECT_EQ(Effect<FadeEffect>(1).noise, kNoiseIn);
    EXPECT_EQ(Effect<FadeEffect>(2).mode, 2u);
    // Missing numbers read as 0, so empty text yields a range of 0 to 0 and overwrites the 1 that
    // Reset leaves in the upper end.
    EXPECT_EQ(Effect<FadeEffect>(2).from, 0.0f);
    EXPECT_EQ(Effect<FadeEffect>(2).to, 0.0f);
    const ScaleXYEffect& xy = Effect<ScaleXYEffect>(3);
    EXPECT_FLOAT_EQ(xy.start, 0.25f);
    // The four numbers are x from, x to, y from, y to, again in percent: 100,200 scales x from 1
    // to 2, and 50,50 holds y at 0.5.
    EXPECT_FLOAT_EQ(xy.xFrom, 1.0f);
    EXPECT_FLOAT_EQ(xy.xTo, 2.0f);
    EXPECT_FLOAT_EQ(xy.yFrom, 0.5f);
    EXPECT_FLOAT_EQ(xy.yTo, 0.5f);
}

TEST_F(EffectPool, ParsesTextKinds)
{
    Add("TYPE_OUT", 0, 2000, "20,500");
    Add("COUNTUP", 0, 1000, "4,TO");
    Add("COUNTUP", 0, 1000, "0.5,FROM");
    Add("DECODE", 0, 1000, "10,SHUFFLE,LINEAR,OUT");
    Build();
    EXPECT_EQ(Effect<TypeOutEffect>(0).charactersPerSecond, 20u);
    // The second parameter is in milliseconds and comes off the duration: 2000 / (2000 - 500)
    // gives a rate of about 1.33.
    EXPECT_FLOAT_EQ(Effect<TypeOutEffect>(0).rate, 2000.0f / 1500.0f);
    // The step is the reciprocal of the script number, so 4 gives 0.25. For 0.5 the reciprocal
    // would be 2, but the expected step is held at 1.
    EXPECT_FLOAT_EQ(Effect<CountUpEffect>(1).step, 0.25f);
    EXPECT_EQ(Effect<CountUpEffect>(1).direction, 0u);
    EXPECT_FLOAT_EQ(Effect<CountUpEffect>(2).step, 1.0f);
    EXPECT_EQ(Effect<CountUpEffect>(2).direction, 1u);
    const DecodeEffect& decode = Effect<DecodeEffect>(3);
    EXPECT_EQ(decode.charactersPerSecond, 10);
    EXPECT_EQ(decode.scramble, 1);
    EXPECT_EQ(decode.order, 1);
    EXPECT_EQ(decode.direction, 1);
}

TEST_F(EffectPool, ParsesTheRemainingKinds)
{
    struct Row
    {
        const char* name;
        const char* parameters;
    };
    const Row rows[] = {{"MOVE", "10,-20"}, {"APPROACH", "1,2,3"}, {"ROTATE3D", "90,180,-45"}, {"PIXELATE", "8,IN"}};
    for (const Row& row : rows)
        Add(row.name, 0, 100, row.parameters);
    Build();
    const MoveEffect& move = Effect<MoveEffect>(0);
    EXPECT_EQ(move.x, 10.0f);
    EXPECT_EQ(move.y, -20.0f);
    // The script gave two numbers, so the third reads as 0.
    EXPECT_EQ(move.z, 0.0f);
    EXPECT_EQ(Effect<ApproachEffect>(1).z, 3.0f);
    // ROTATE3D turns degrees into radians: 90 becomes pi/2 and -45 becomes -pi/4.
    EXPECT_FLOAT_EQ(Effect<Rotate3DEffect>(2).x, 1.5707964f);
    EXPECT_FLOAT_EQ(Effect<Rotate3DEffect>(2).y, 3.1415927f);
    EXPECT_FLOAT_EQ(Effect<Rotate3DEffect>(2).z, -0.7853982f);
    // IN is 1 for PIXELATE but 0 for DECODE, so the direction numbers cannot be shared between
    // kinds.
    EXPECT_EQ(Effect<PixelateEffect>(3).direction, 1u);
    EXPECT_EQ(Effect<PixelateEffect>(3).amount, 8.0f);

    // The first set is freed before the list is built again, and the count returns to 0 so that
    // Add overwrites the records from the start.
    FreeEffectList(list, &heap);
    records.count = 0;
    Add("DECODE", 0, 100, "-5,PASSWORD,RANDOM,IN");
    Add("TYPE_OUT", 0, 100, "-3");
    Add("FADETO", 0, 100, "40");
    Add("PLAYSOUND", 0, 100, "77");
    Build();
    // Negative character speeds become 0; the unsigned field of TYPE_OUT would otherwise wrap to a
    // huge number.
    EXPECT_EQ(Effect<DecodeEffect>(0).charactersPerSecond, 0);
    EXPECT_EQ(Effect<DecodeEffect>(0).scramble, 2);
    EXPECT_EQ(Effect<DecodeEffect>(0).order, 0);
    EXPECT_EQ(Effect<TypeOutEffect>(1).charactersPerSecond, 0u);
    // With no second parameter nothing comes off the duration, so the rate is 1.
    EXPECT_EQ(Effect<TypeOutEffect>(1).rate, 1.0f);
    EXPECT_FLOAT_EQ(Effect<FadeToEffect>(2).target, 0.4f);
    EXPECT_EQ(Effect<PlaySoundEffect>(3).soundId, 77u);
}

TEST_F(EffectPool, SkipsUnknownKindsAndUsesFourRecords)
{
    Add("NOPE", 0, 100, "");
    Add("MOVE", 0, 100, "1,2");
    Add("ROTATE", 0, 100, "30");
    Add("SCALE", 0, 100, "100,50");
    records.count = 4;
    records.count = 5; // a fifth record is never read
    Build();
    // Four records are read and "NOPE" yields no effect, which leaves three. The rest close up, so
    // MOVE goes from record 1 to effect 0.
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.effects[0]->GetKind(), kEffectMove);
    EXPECT_EQ(list.effects[1]->GetKind(), kEffectRotate);
    // ROTATE keeps its angle in degrees, unlike ROTATE3D.
    EXPECT_EQ(Effect<RotateEffect>(1).degrees, 30.0f);
    EXPECT_EQ(list.effects[2]->GetKind(), kEffectScale);
}

TEST_F(EffectPool, SkipsARecordThePoolCannotHold)
{
    Add("MOVE", 0, 100, "1,2");
    Add("SHAKE", 0, 100, "1,2,3,4");
    TextEffectFactory emptyFactory; // no pool: every creation fails
    BuildEffectList(records, list, emptyFactory, nullptr);
    EXPECT_EQ(list.count, 0u);
    // Two calls are counted, so the build carries on to the next record after a failed creation.
    EXPECT_EQ(emptyFactory.created, 2u);
}

TEST_F(EffectPool, ListHoldsFourEffects)
{
    TextEffectList small;
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(small.Append(factory.Create(kEffectMove)));
    TextEffect* fifth = factory.Create(kEffectMove);
    // A refused Append does not take the effect over; the caller still owns it and destroys it
    // below.
    EXPECT_FALSE(small.Append(fifth));
    EXPECT_EQ(small.count, 4u);
    TextEffectFactory::Destroy(fifth, &heap);
    // TearDown knows nothing of this local list, so its four effects must be freed here.
    FreeEffectList(small, &heap);
    EXPECT_EQ(small.count, 0u);
}

TEST_F(EffectPool, BoundKindsKeepTheirBindingPath)
{
    FakePalette palette;
    TextEffectContext context{&heap, nullptr, &palette};
    Add("TINT", 0, 100, "TO,RED");
    Add("TINT", 0, 100, "TO,{Player.Colour}");
    Add("SHAKE", 0, 100, "{Car.Speed},4");
    Add("MOVE", 0, 100, "{Car.Speed}");
    Build(&context);
    EXPECT_EQ(Effect<TintEffect>(0).toMode, 1u);
    // A plain colour name is hashed and looked up in the palette while parsing, so no binding is
    // needed.
    EXPECT_EQ(Effect<TintEffect>(0).target, 0xFFFF0000u);
    EXPECT_EQ(Effect<TintEffect>(0).colours, &palette);
    EXPECT_EQ(Effect<TintEffect>(0).binding, nullptr);
    // A bound colour is not known yet, so the target stays at the Reset default.
    EXPECT_EQ(Effect<TintEffect>(1).target, 0xFFFFFFFFu);
    ASSERT_NE(Effect<TintEffect>(1).binding, nullptr);
    // The braces are stripped and the path is split at the dot, with each component hashed using
    // its case as written.
    EXPECT_EQ(Effect<TintEffect>(1).binding->componentCount, 2);
    EXPECT_EQ(Effect<TintEffect>(1).binding->componentHashes[0], StringCrc32("Player"));
    ASSERT_NE(Effect<ShakeEffect>(2).binding, nullptr);
    // The binding takes the place of the vector numbers, so the next token, 4, goes to decay and
    // the vector stays at zero.
    EXPECT_EQ(Effect<ShakeEffect>(2).vector.x, 0.0f);
    EXPECT_EQ(Effect<ShakeEffect>(2).decay, 4.0f);
    // A kind that keeps no binding hands nothing back.
    EXPECT_EQ(list.effects[3]->TakeBinding(), nullptr);

    // "{}" holds no path; without a pool no path is made.
    FreeEffectList(list, &heap);
    records.count = 0;
    Add("COUNTUP", 0, 100, "{}");
    Add("COUNTUP", 0, 100, "{Car.Speed}");
    TextEffectContext noPool{nullptr, nullptr, nullptr};
    Build(&noPool);
    EXPECT_EQ(Effect<CountUpEffect>(0).binding, nullptr);
    EXPECT_EQ(Effect<CountUpEffect>(1).binding, nullptr);
}

TEST_F(EffectPool, RestartForgetsBoundStateAndRenewsRequestIds)
{
    Add("PLAYSOUND", 0, 100, "5");
    Add("COUNTUP", 0, 100, "");
    Add("TINT", 0, 100, "");
    Add("SHAKE", 0, 100, "");
    Build();
    PlaySoundEffect& sound = Effect<PlaySoundEffect>(0);
    // Copied by value, because Restart changes the id in place and the old one is needed for the
    // comparison.
    const uint32_t first = sound.requestId;
    sound.timingState = 3;
    sound.Restart();
    EXPECT_EQ(sound.timingState, 0);
    EXPECT_EQ(sound.requestId, first + 1);
    // The flags are set first so that a 0 afterwards shows Restart cleared them. The loop starts
    // at 1 because the sound was already restarted.
    Effect<CountUpEffect>(1).readerReady = 1;
    Effect<TintEffect>(2).boundResolved = 1;
    Effect<ShakeEffect>(3).seeded = 1;
    for (uint32_t i = 1; i < 4; ++i)
        list.effects[i]->Restart();
    EXPECT_EQ(Effect<CountUpEffect>(1).readerReady, 0u);
    EXPECT_EQ(Effect<TintEffect>(2).boundResolved, 0u);
    EXPECT_EQ(Effect<ShakeEffect>(3).seeded, 0u);
}

TEST(TextEffectToken, TakesCommaSeparatedTokens)
{
    FixedStringN<64> rest("a,,bc");
    FixedStringN<64> token;
    // Each call cuts the leading token and its comma from rest: "a,,bc" shrinks to ",bc", then
    // "bc", then nothing. An empty token can mean an empty field or the end of the text, and only
    // the length of rest tells them apart.
    TakeEffectToken(rest, token);
    EXPECT_STREQ(token.GetText(), "a");
    TakeEffectToken(rest, token);
    EXPECT_STREQ(token.GetText(), "");
    TakeEffectToken(rest, token);
    EXPECT_STREQ(token.GetText(), "bc");
    TakeEffectToken(rest, token);
    EXPECT_STREQ(token.GetText(), "");
    EXPECT_EQ(rest.GetLength(), 0u);
}

TEST_F(EffectPool, ResetClearsAReusedObjectOfEveryKind)
{
    for (uint32_t kind = 0; kind < 19; ++kind)
    {
        TextEffect* effect = factory.Create(kind);
        ASSERT_NE(effect, nullptr);
        // Everything after the table pointer scribbled over, as a reused block would be.
        std::memset(reinterpret_cast<uint8_t*>(effect) + sizeof(void*), 0x5A, 16);
        // Nonzero values are set by name, so the zeros checked below must come from Reset,
        // wherever these fields lie in the object.
        effect->easing = 3;
        effect->noise = 2;
        effect->timingState = 3;
        effect->start = 4.0f;
        effect->duration = 5.0f;
        effect->Reset();
        EXPECT_EQ(effect->easing, 0) << kind;
        EXPECT_EQ(effect->noise, 0) << kind;
        EXPECT_EQ(effect->timingState, 0) << kind;
        EXPECT_EQ(effect->start, 0.0f) << kind;
        EXPECT_EQ(effect->duration, 0.0f) << kind;
        EXPECT_EQ(effect->GetKind(), kind);
        TextEffectFactory::Destroy(effect, &heap);
    }
    // This only creates an object; each block below dirties the fields itself before calling
    // Reset.
    auto reused = [&](uint32_t kind) {
        TextEffect* e = factory.Create(kind);
        return e;
    };
    auto* pixel = static_cast<PixelateEffect*>(reused(kEffectPixelate));
    pixel->direction = 1;
    pixel->amount = 3;
    pixel->Reset();
    EXPECT_EQ(pixel->direction, 0u);
    EXPECT_EQ(pixel->amount, 0.0f);
    auto* tint = static_cast<TintEffect*>(reused(kEffectTint));
    // The path is a local object, not a heap block. Reset must drop the pointer to it before the
    // effect is destroyed.
    DovBinding::BindingPath path;
    tint->SetBinding(&path);
    tint->target = 1;
    tint->boundResolved = 1;
    tint->Reset();
    EXPECT_EQ(tint->binding, nullptr);
    EXPECT_EQ(tint->target, 0xFFFFFFFFu);
    EXPECT_EQ(tint->boundResolved, 0u);
    auto* type = static_cast<TypeOutEffect*>(reused(kEffectTypeOut));
    type->rate = 3;
    type->charactersPerSecond = 4;
    // Reset draws a new request id as well, so the old one is saved; the check asks only that they
    // differ.
    const uint32_t id = type->requestId;
    type->Reset();
    EXPECT_EQ(type->rate, 1.0f);
    EXPECT_EQ(type->charactersPerSecond, 0u);
    EXPECT_NE(type->requestId, id);
    auto* fadeTo = static_cast<FadeToEffect*>(reused(kEffectFadeTo));
    fadeTo->target = 0.2f;
    fadeTo->Reset();
    EXPECT_EQ(fadeTo->target, 1.0f);
    auto* r3 = static_cast<Rotate3DEffect*>(reused(kEffectRotate3D));
    r3->x = r3->w = 1;
    r3->Reset();
    EXPECT_EQ(r3->x, 0.0f);
    EXPECT_EQ(r3->w, 0.0f);
    // These five are in no list, so they are returned by hand before TearDown shuts the heap. The
    // element type is spelled out because the pointers have different types and none could be
    // deduced.
    for (TextEffect* e : std::initializer_list<TextEffect*>{pixel, tint, type, fadeTo, r3})
        TextEffectFactory::Destroy(e, &heap);
}
