// Text effect scripts come from UI layouts: up to four records (a name, times, the parameter text,
// easing and noise words) are built into effects, evaluated at a few clocks and their text kinds
// run over a text, then freed.
#include "core/memory/memory_heap.h"
#include "fuzz/fuzz_harness.h"
#include "ui/runtime/animation/text_effect.h"

#include <string>

namespace
{
using namespace DovUIAnimation;

// The heap is set up once and serves every run, so whatever a run builds must be freed at its end
// or later runs would find less room.
struct World
{
    World() { heap.Init(block, sizeof(block)); }
    alignas(16) static inline uint8_t block[64 * 1024];
    MemoryHeap heap;
};

void Run(const uint8_t* data, size_t size)
{
    static World world;
    dovfuzz::Input in(data, size);
    TextEffectRecordList records;
    // The count runs from 0 to 5 and is not cut to kCapacity. The loop has its own bound for the
    // records it fills, while BuildEffectList gets the count as it is.
    records.count = in.U8() % 6;
    for (uint32_t i = 0; i < records.count && i < TextEffectRecordList::kCapacity; ++i)
    {
        TextEffectRecord& r = records.records[i];
        r.kind = LookupEffectKind(in.Text(12).c_str());
        // The float can be any bit pattern, including negative, infinite and NaN, so the
        // conversion has to cope with all of them.
        r.startUs = ScriptMillisecondsToMicroseconds(double(in.Float()));
        r.durationUs = ScriptMillisecondsToMicroseconds(double(in.Float()));
        // Append adds to what is there, so the text is emptied first.
        r.parameters.Truncate(0);
        r.parameters.Append(in.Text(63).c_str());
        r.easing = LookupEasing(in.Text(12).c_str());
        r.noise = LookupNoise(in.Text(12).c_str());
    }
    TextEffectFactory factory;
    factory.pool = &world.heap;
    TextEffectContext context{&world.heap, nullptr, nullptr};
    TextEffectList list;
    BuildEffectList(records, list, factory, &context);

    const std::u16string sourceText(u"Race\nfor 42 pink slips");
    char16_t sourceBuffer[64], outBuffer[64], charsetBuffer[8];
    FixedWideString source(sourceBuffer, 64), out(outBuffer, 64), charset(charsetBuffer, 8);
    source.Assign(sourceText.c_str());
    charset.Assign(u"#@%");
    // Braces evaluate from left to right, so the input is read in this order. The third clock can
    // be any 64-bit value and the last is zero or negative, so effects also see time run
    // backwards.
    const int64_t clocks[] = {0, int64_t(in.U32()), int64_t(in.U64()), -int64_t(in.U32())};
    // Goes by what was built, which need not match the number of records.
    for (uint32_t i = 0; i < list.count; ++i)
    {
        TextEffect* effect = list.effects[i];
        for (int64_t t : clocks)
        {
            const float e = EffectProgress(*effect, t);
            // This must hold before the start, after the end and for a zero duration; a NaN fails
            // it too, since it compares false.
            DOV_FUZZ_CHECK(e >= 0.0f && e <= 1.0f);
            UpdateEffectTiming(*effect, t);
            // The kind decides which cast is valid, so each case must name the class built for
            // that kind. Kinds without a case get just the two timing calls above.
            switch (effect->GetKind())
            {
            case kEffectShake: EvaluateShake(*static_cast<ShakeEffect*>(effect), t); break;
            case kEffectTint: EvaluateTint(*static_cast<TintEffect*>(effect), t, 0xFF102030u, 0x80FFFFFFu); break;
            case kEffectTypeOut:
                TypeOutText(*static_cast<TypeOutEffect*>(effect), source, out, t, nullptr, nullptr);
                break;
            case kEffectDecode:
                DecodeText(*static_cast<DecodeEffect*>(effect), source, out, charset, in.U64(), in.U64(), t);
                DOV_FUZZ_CHECK(out.GetLength() <= source.GetLength());
                break;
            default: break;
            }
        }
        effect->Restart();
    }
    // Must be the heap the factory was given as its pool, since the effects came from there.
    FreeEffectList(list, &world.heap);
}

std::vector<std::string> Seeds()
{
    // Writes the parts in the order Run reads them; the two must change together.
    auto record = [](std::string& s, const char* name, float start, float duration, const char* parameters,
                     const char* easing, const char* noise) {
        dovfuzz::PutText(s, name);
        dovfuzz::PutRaw(s, start);
        dovfuzz::PutRaw(s, duration);
        dovfuzz::PutText(s, parameters);
        dovfuzz::PutText(s, easing);
        dovfuzz::PutText(s, noise);
    };
    std::string a;
    dovfuzz::PutU8(a, 4);
    record(a, "FADE", 0, 500, "RANGE,20,80", "EASEINOUT", "NOISEIN");
    record(a, "TYPE_OUT", 0, 2000, "20,500", "", "");
    record(a, "DECODE", 100, 1000, "10,SHUFFLE,RANDOM,OUT", "EASEOUT", "NOISERANDOM");
    record(a, "SHAKE", 0, 300, "10,20,30,4", "", "NOISEOUT");
    // The clocks are in microseconds while record times are in milliseconds. At 250000 the fade of
    // 500 ms is halfway; at 1000000 the decode, from 100 to 1100 ms, is 90% through.
    dovfuzz::PutU32(a, 250000);
    dovfuzz::PutU64(a, 1000000);
    std::string b;
    dovfuzz::PutU8(b, 3);
    record(b, "TINT", 0, 100, "TO,{Player.Colour}", "", "");
    record(b, "COUNTUP", 0, 1000, "4,TO", "", "");
    record(b, "PLAYSOUND", 10, 0, "77", "", "");
    return {a, b};
}
} // namespace

DOV_FUZZ_HARNESS(text_effect, Run, Seeds)
