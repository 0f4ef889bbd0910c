/*
 * Turns parsed text effect records into live effect objects and gives each kind its own parameter
 * parsing, reset values and bound-value handling. BuildEffectList takes a record, has the factory
 * create the kind from a memory pool, then calls Reset, fills in the times and calls Parse, in
 * that order. A path in braces inside the parameters becomes a heap-allocated binding, which the
 * tint, count-up and shake effects keep and read later in Tick. Restart rewinds an effect and, for
 * those three, makes Tick read the binding again. FreeEffectList returns bindings and effects to
 * the pool.
 */
#include "ui/runtime/animation/text_effect.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "resource/binding/binding_path.h"
#include "core/math/shake_random.h"
#include "resource/binding/ui_binding_readers.h"
#include "ui/runtime/animation/bound_value.h"
#include "ui/runtime/animation/bound_value_watcher.h"

namespace DovUIAnimation
{
namespace
{
// The position in this table is the kind number that LookupEffectKind returns, and kCreators is
// indexed by the same number. Both tables must keep one order: "MOVE" is 1 here, and entry 1 there
// creates MoveEffect.
const char* const kEffectKeywords[kEffectKindCount] = {
    "FADE",   "MOVE",     "MOVETO",     "MOVEFROM",  "SCALE",    "SCALEXY", "APPROACH",
    "TYPE_OUT", "DECODE", "ROTATE",     "ROTATETO",  "ROTATEFROM", "PLAYSOUND", "PIXELATE",
    "TINT",   "COUNTUP",  "SHAKE",      "ROTATE3D",  "FADETO"};
const char* const kEasingKeywords[4] = {"EASENONE", "EASEIN", "EASEOUT", "EASEINOUT"};
const char* const kNoiseKeywords[4] = {"NOISENONE", "NOISERANDOM", "NOISEIN", "NOISEOUT"};

// Incremented before use, so the first id handed out is 1.
uint32_t g_requestIds = 0;

// The parameter text, read a token at a time from its front.
struct TokenReader
{
    // Works on its own copy of the text, because reading tokens eats it away from the front.
    explicit TokenReader(const FixedString& parameters) { rest.Append(parameters.GetText()); }
    // The returned reference is to the one token buffer, so the next call overwrites it. Finish
    // with a token, or copy it, before asking for another.
    const FixedString& Next()
    {
        TakeEffectToken(rest, token);
        return token;
    }
    // atof gives 0 for empty or non-numeric text, so a missing parameter reads as 0 rather than
    // failing.
    float NextFloat() { return float(std::atof(Next().GetText())); }
    int32_t NextInt() { return std::atoi(Next().GetText()); }
    FixedStringN<64> rest;
    FixedStringN<64> token;
};

// FindChar reports "not found" as 0x7FFFFFFF, here and in the other searches below.
bool HasBrace(const FixedString& token) { return token.FindChar('{', -1) != 0x7FFFFFFFu; }

// Returns null when there is no pool or the pool cannot supply the memory; callers must check.
template <class T> TextEffect* CreateKind(MemoryHeap* pool)
{
    void* memory = pool ? pool->Allocate(sizeof(T), 16) : nullptr;
    return memory ? new (memory) T() : nullptr;
}
} // namespace

// Saturating conversion: NaN becomes 0 and values outside the range clamp to the nearest limit. A
// plain cast of such values is undefined behaviour in C++.
int64_t TruncateToInt64(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 9.2233720368547758e18)
        return INT64_MAX;
    if (value <= -9.2233720368547758e18)
        return INT64_MIN;
    return int64_t(value);
}

int64_t ScriptMillisecondsToMicroseconds(double milliseconds)
{
    // The factor sits slightly above 1000 so that a product landing a hair under a whole
    // microsecond is not truncated down by one. 1000 ms gives 1000000.06, hence 1000000; the
    // excess first shows on long times, as 20000 ms gives 20000001.
    return TruncateToInt64(milliseconds * 1000.00006);
}

// An unknown or null name yields kEffectKindCount, which TextEffectFactory::Create rejects.
uint32_t LookupEffectKind(const char* name)
{
    for (uint32_t i = 0; name && i < kEffectKindCount; ++i)
        if (std::strcmp(name, kEffectKeywords[i]) == 0)
            return i;
    return kEffectKindCount;
}

uint32_t LookupEasing(const char* name)
{
    for (uint32_t i = 0; name && i < 4; ++i)
        if (std::strcmp(name, kEasingKeywords[i]) == 0)
            return i;
    return kEaseNone;
}

uint32_t LookupNoise(const char* name)
{
    // Hashed once, on the first call. Names are matched by checksum here, not by strcmp as in the
    // two lookups above.
    static const uint32_t crcs[4] = {StringCrc32(kNoiseKeywords[0]), StringCrc32(kNoiseKeywords[1]),
                                     StringCrc32(kNoiseKeywords[2]), StringCrc32(kNoiseKeywords[3])};
    if (name == nullptr)
        return kNoiseNone;
    const uint32_t crc = StringCrc32(name);
    for (uint32_t i = 0; i < 4; ++i)
        if (crc == crcs[i])
            return i;
    return kNoiseNone;
}

uint32_t NextEffectRequestId() { return ++g_requestIds; }

// Moves the text before the first comma into token and drops that comma from rest: "10,20" gives
// "10" and leaves "20". Without a comma the whole text is taken and rest ends empty, so later
// calls yield empty tokens. Spaces are not trimmed.
void TakeEffectToken(FixedString& rest, FixedString& token)
{
    token.Truncate(0);
    const uint32_t comma = rest.FindChar(',', -1);
    if (comma == 0x7FFFFFFFu)
    {
        token.Append(rest.GetText());
        rest.Truncate(0);
        return;
    }
    rest.Substring(token, 0, comma);
    // The remainder is copied out first because it lies inside rest's own buffer, which is about
    // to be cleared and refilled.
    FixedStringN<64> after;
    after.Append(rest.GetText() + comma + 1);
    rest.Truncate(0);
    rest.Append(after.GetText());
}

bool TextEffect::CanRetrigger(BoundValueWatcher*) { return true; }
void TextEffect::SetBinding(DovBinding::BindingPath*) {}
void TextEffect::Tick(BoundValueWatcher*) {}

// Clears start and duration too, so it has to run before BuildEffectList writes the record's
// times.
void TextEffect::ResetBase()
{
    easing = 0;
    noise = 0;
    timingState = 0;
    start = 0.0f;
    duration = 0.0f;
}

void FadeEffect::Reset()
{
    ResetBase();
    mode = 3;
    from = 0.0f;
    to = 1.0f;
}

// "IN" and "OUT" keep the 0 to 1 range set by Reset. With any other first word, that word is
// skipped and two percentages follow: 20 and 80 after it become 0.2 and 0.8.
void FadeEffect::Parse(const FixedString& parameters, const TextEffectContext*)
{
    TokenReader tokens(parameters);
    const FixedString& first = tokens.Next();
    if (first.Equals("IN"))
    {
        mode = 0;
        return;
    }
    if (first.Equals("OUT"))
    {
        mode = 1;
        return;
    }
    mode = 2;
    from = tokens.NextFloat() * 0.01f;
    to = tokens.NextFloat() * 0.01f;
}

template <uint32_t Kind> void OffsetEffect<Kind>::Reset()
{
    this->ResetBase();
    x = y = z = 0.0f;
}

template <uint32_t Kind> void OffsetEffect<Kind>::Parse(const FixedString& parameters, const TextEffectContext*)
{
    TokenReader tokens(parameters);
    x = tokens.NextFloat();
    y = tokens.NextFloat();
    const FixedString& third = tokens.Next();
    // The third value is optional; when absent, z stays at the 0 from Reset.
    if (third.GetLength() != 0)
        z = float(std::atof(third.GetText()));
}

template <uint32_t Kind> void PointEffect<Kind>::Reset()
{
    this->ResetBase();
    x = y = 0.0f;
}

template <uint32_t Kind> void PointEffect<Kind>::Parse(const FixedString& parameters, const TextEffectContext*)
{
    TokenReader tokens(parameters);
    x = tokens.NextFloat();
    y = tokens.NextFloat();
}

void ScaleEffect::Reset()
{
    ResetBase();
    from = to = 0.0f;
}

// Values are percentages: "50,100" scales from 0.5 to 1.0.
void ScaleEffect::Parse(const FixedString& parameters, const TextEffectContext*)
{
    TokenReader tokens(parameters);
    from = tokens.NextFloat() * 0.01f;
    to = tokens.NextFloat() * 0.01f;
}

void ScaleXYEffect::Reset()
{
    ResetBase();
    xFrom = yFrom = xTo = yTo = 0.0f;
}

// Tokens come in pairs per axis, from then to for x, then the same for y. "0,100,50,100" gives x 0
// to 1 and y 0.5 to 1.
void ScaleXYEffect::Parse(const FixedString& parameters, const TextEffectContext*)
{
    TokenReader tokens(parameters);
    xFrom = tokens.NextFloat() * 0.01f;
    xTo = tokens.NextFloat() * 0.01f;
    yFrom = tokens.NextFloat() * 0.01f;
    yTo = tokens.NextFloat() * 0.01f;
}

void TypeOutEffect::Reset()
{
    ResetBase();
    charactersPerSecond = 0;
    rate = 1.0f;
    requestId = NextEffectRequestId();
}

// Needs duration to be set already, since the hold time is measured against it.
void TypeOutEffect::Parse(const FixedString& parameters, const TextEffectContext*)
{
    TokenReader tokens(parameters);
    const int32_t perSecond = tokens.NextInt();
    charactersPerSecond = perSecond < 0 ? 0u : uint32_t(perSecond);
    const int32_t holdMs = tokens.NextInt();
    if (holdMs > 0)
    {
        // The rate speeds typing up so that it fits into what the hold leaves. With a 2 s duration
        // and a 500 ms hold, 1500 / 2000 is 0.75 and the rate becomes about 1.333.
        const double durationMs = double(TruncateToInt64(double(duration) * 1e6) / 1000);
        rate = float(1.0 / ((durationMs - holdMs) / durationMs));
    }
}

// Scramble 3 and order 2 are values Parse does not produce, so they mark an effect that has not
// been parsed.
void DecodeEffect::Reset()
{
    ResetBase();
    scramble = 3;
    order = 2;
    direction = 0;
    charactersPerSecond = 0;
}

void DecodeEffect::Parse(const FixedString& parameters, const TextEffectContext*)
{
    TokenReader tokens(parameters);
    const int32_t perSecond = tokens.NextInt();
    charactersPerSecond = perSecond < 0 ? 0 : perSecond;
    const FixedString& scrambleWord = tokens.Next();
    // Unrecognised or missing words fall to the last choice on each line. "20,PASSWORD,RANDOM,OUT"
    // gives scramble 2, order 0 and direction 1.
    scramble = scrambleWord.Equals("RANDOM") ? 0 : scrambleWord.Equals("PASSWORD") ? 2 : 1;
    order = tokens.Next().Equals("RANDOM") ? 0 : 1;
    direction = tokens.Next().Equals("OUT") ? 1 : 0;
}

template <uint32_t Kind> void AngleEffect<Kind>::Reset()
{
    this->ResetBase();
    degrees = 0.0f;
}

template <uint32_t Kind> void AngleEffect<Kind>::Parse(const FixedString& parameters, const TextEffectContext*)
{
    TokenReader tokens(parameters);
    // Kept in degrees, unlike Rotate3DEffect, which converts to radians.
    degrees = tokens.NextFloat();
}

void PlaySoundEffect::Reset()
{
    ResetBase();
    soundId = 0;
    requestId = NextEffectRequestId();
}

void PlaySoundEffect::Parse(const FixedString& parameters, const TextEffectContext*)
{
    TokenReader tokens(parameters);
    soundId = uint32_t(tokens.NextInt());
}

// Takes a fresh id so that the replay is distinct from the earlier request; the sound id is kept.
void PlaySoundEffect::Restart()
{
    timingState = 0;
    requestId = NextEffectRequestId();
}

void PixelateEffect::Reset()
{
    ResetBase();
    direction = 0;
    amount = 0.0f;
}

void PixelateEffect::Parse(const FixedString& parameters, const TextEffectContext*)
{
    TokenReader tokens(parameters);
    amount = tokens.NextFloat();
    // "IN" is 1 here, whereas FadeEffect stores it as mode 0.
    direction = tokens.Next().Equals("IN") ? 1 : 0;
}

// Returns false without a binding. The reader is local, so each call sets the path up again and
// keeps nothing between reads.
template <class T> bool BoundTextEffect::ReadBound(BoundValueWatcher* watcher, T& out)
{
    if (binding == nullptr)
        return false;
    CachedBoundValue reader;
    reader.SetPath(binding);
    return reader.Read(watcher ? watcher->Context() : nullptr, out);
}

// Hands ownership to the caller, who must free the path. The member is cleared, so a second call
// returns null.
DovBinding::BindingPath* BoundTextEffect::TakeBinding()
{
    DovBinding::BindingPath* path = binding;
    binding = nullptr;
    return path;
}

void TintEffect::Reset()
{
    ResetBase();
    toMode = 0;
    colours = nullptr;
    boundResolved = 0;
    target = 0xFFFFFFFFu;
    // Dropped without being freed, so Reset belongs before SetBinding or after TakeBinding.
    binding = nullptr;
}

void TintEffect::Parse(const FixedString& parameters, const TextEffectContext* context)
{
    colours = context ? context->colours : nullptr;
    TokenReader tokens(parameters);
    if (!tokens.Next().Equals("TO"))
    {
        toMode = 0;
        return;
    }
    toMode = 1;
    const FixedString& name = tokens.Next();
    // A name in braces is a binding path, not a colour name; its colour is left for Tick to
    // resolve.
    if (!HasBrace(name) && colours != nullptr)
        colours->GetColourByHash(target, StringCrc32(name.GetText()));
}

void TintEffect::Tick(BoundValueWatcher* watcher)
{
    if (binding == nullptr || boundResolved)
        return;
    // Set before the read, so a failed read is not retried until Restart. CountUpEffect and
    // ShakeEffect instead retry on each Tick until one succeeds.
    boundResolved = 1;
    DovBinding::ColourBindingReader reader(binding, watcher ? watcher->Context() : nullptr, colours);
    if (binding->resolvedNode)
        reader.SetNode(binding->resolvedNode);
    // Reading into a local copy leaves the current target intact if the reader fails.
    uint32_t colour = target;
    reader.Read(&colour);
    if (!reader.HasFailed())
        target = colour;
}

void TintEffect::Restart()
{
    timingState = 0;
    boundResolved = 0;
}

void CountUpEffect::Reset()
{
    ResetBase();
    boundValue = 0.0f;
    binding = nullptr;
    step = 1.0f;
    direction = 2;
    readerReady = 0;
}

// Accepts a direction alone or a speed followed by a direction. "FROM" gives direction 1 and step
// 1; "4,TO" gives direction 0 and step 0.25. Without either word, direction keeps its value from
// Reset.
void CountUpEffect::Parse(const FixedString& parameters, const TextEffectContext*)
{
    TokenReader tokens(parameters);
    const FixedString& first = tokens.Next();
    float speed = 1.0f;
    if (first.Equals("FROM"))
        direction = 1;
    else if (first.Equals("TO"))
        direction = 0;
    else
    {
        if (first.GetLength() != 0)
            speed = float(std::atof(first.GetText()));
        // Written as a negated comparison so that NaN is caught as well as small values. A path in
        // braces reads as 0 and so also becomes speed 1.
        if (!(speed >= 1.0f))
            speed = 1.0f;
        const FixedString& second = tokens.Next();
        if (second.Equals("FROM"))
            direction = 1;
        else if (second.Equals("TO"))
            direction = 0;
    }
    step = 1.0f / speed;
}

// Once a read succeeds the value is frozen until Restart, so later changes in the source do not
// alter a running count.
void CountUpEffect::Tick(BoundValueWatcher* watcher)
{
    if (binding == nullptr || readerReady)
        return;
    float value = 0.0f;
    if (ReadBound(watcher, value))
    {
        boundValue = value;
        readerReady = 1;
    }
}

void CountUpEffect::Restart()
{
    timingState = 0;
    readerReady = 0;
}

void ShakeEffect::Reset()
{
    ResetBase();
    decay = 10.0f;
    randomFactor = 0.0f;
    vector = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    binding = nullptr;
    seeded = 0;
}

// Two layouts: "1,2,0,5" is a vector and a decay of 5, while "{Path},5" leaves the vector to Tick
// and takes the second token as decay. A missing decay becomes 0, not the 10 from Reset.
void ShakeEffect::Parse(const FixedString& parameters, const TextEffectContext*)
{
    TokenReader tokens(parameters);
    FixedStringN<64> first;
    first.Append(tokens.Next().GetText());
    if (!HasBrace(first))
    {
        vector.x = float(std::atof(first.GetText()));
        vector.y = tokens.NextFloat();
        vector.z = tokens.NextFloat();
        vector.w = 0.0f;
    }
    decay = tokens.NextFloat();
}

void ShakeEffect::Tick(BoundValueWatcher* watcher)
{
    if (binding == nullptr || seeded)
        return;
    KoMathVPU::Vector4 bound{0.0f, 0.0f, 0.0f, 0.0f};
    if (!ReadBound(watcher, bound))
        return;
    seeded = 1;
    vector = bound;
    // The random factor comes from the bound x: two steps from it, then [1, 2) less 1.5.
    ShakeRandom random;
    // The fraction is cut off before seeding, so 3.2 and 3.9 give the same factor, and equal
    // values repeat it.
    random.state = uint64_t(TruncateToInt64(double(bound.x)));
    random.Step();
    random.Step();
    randomFactor = ShakeRandom::MakeFloat(uint32_t(random.state >> 32)) - 1.5f;
}

// Lets a new shake interrupt only if it is at least as strong, comparing squared lengths to avoid
// a square root. Against a current (3, 4, 0, 0), which is 25, a bound (0, 4, 0, 0) is 16 and is
// refused, while (0, 5, 0, 0) ties and is accepted. Without a readable binding the answer is yes.
bool ShakeEffect::CanRetrigger(BoundValueWatcher* watcher)
{
    const KoMathVPU::Vector4 previous = vector;
    KoMathVPU::Vector4 bound = previous;
    if (!ReadBound(watcher, bound))
        return true;
    const auto lengthSquared = [](const KoMathVPU::Vector4& v) {
        return v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w;
    };
    if (lengthSquared(bound) >= lengthSquared(previous))
    {
        vector = bound;
        // Makes the next Tick derive a new random factor for the accepted vector.
        seeded = 0;
        return true;
    }
    vector = previous;
    return false;
}

void ShakeEffect::Restart()
{
    timingState = 0;
    seeded = 0;
}

void Rotate3DEffect::Reset()
{
    ResetBase();
    x = y = z = w = 0.0f;
}

void Rotate3DEffect::Parse(const FixedString& parameters, const TextEffectContext*)
{
    TokenReader tokens(parameters);
    // Degrees to radians: 180 becomes about 3.1416. w is not parsed and keeps the 0 from Reset.
    x = tokens.NextFloat() * 0.017453292f;
    y = tokens.NextFloat() * 0.017453292f;
    z = tokens.NextFloat() * 0.017453292f;
}

void FadeToEffect::Reset()
{
    ResetBase();
    target = 1.0f;
}

void FadeToEffect::Parse(const FixedString& parameters, const TextEffectContext*)
{
    TokenReader tokens(parameters);
    // A percentage, so "50" gives 0.5; empty parameters give 0, not the 1 from Reset.
    target = tokens.NextFloat() * 0.01f;
}

const TextEffectFactory::Creator TextEffectFactory::kCreators[kEffectKindCount] = {
    CreateKind<FadeEffect>,       CreateKind<MoveEffect>,     CreateKind<MoveToEffect>,
    CreateKind<MoveFromEffect>,   CreateKind<ScaleEffect>,    CreateKind<ScaleXYEffect>,
    CreateKind<ApproachEffect>,   CreateKind<TypeOutEffect>,  CreateKind<DecodeEffect>,
    CreateKind<RotateEffect>,     CreateKind<RotateToEffect>, CreateKind<RotateFromEffect>,
    CreateKind<PlaySoundEffect>,  CreateKind<PixelateEffect>, CreateKind<TintEffect>,
    CreateKind<CountUpEffect>,    CreateKind<ShakeEffect>,    CreateKind<Rotate3DEffect>,
    CreateKind<FadeToEffect>};

TextEffect* TextEffectFactory::Create(uint32_t kind)
{
    if (kind >= kEffectKindCount)
        return nullptr;
    // Counts attempts: it goes up even when the pool then fails to supply memory.
    ++created;
    return kCreators[kind](pool);
}

// The pool must be the heap that the effect was allocated from.
void TextEffectFactory::Destroy(TextEffect* effect, MemoryHeap* pool)
{
    // Every kind is trivially destructible past its table: the memory goes back as it is.
    if (effect && pool)
        pool->Free(effect);
}

// On false the list has not taken the effect, and the caller still has to free it.
bool TextEffectList::Append(TextEffect* effect)
{
    if (effect == nullptr || count >= kCapacity)
        return false;
    effects[count++] = effect;
    return true;
}

void BuildEffectList(const TextEffectRecordList& records, TextEffectList& effects, TextEffectFactory& factory,
                     const TextEffectContext* context)
{
    // Bounds the loop by the array size in case the stored count is larger.
    const uint32_t count = records.count < TextEffectRecordList::kCapacity ? records.count
                                                                            : TextEffectRecordList::kCapacity;
    for (uint32_t i = 0; i < count; ++i)
    {
        const TextEffectRecord& record = records.records[i];
        // Checked before creating, so the Append below has a free slot and no new effect is left
        // without an owner.
        if (effects.count >= TextEffectList::kCapacity)
            return;
        // An unknown kind has no creator; an exhausted pool skips the record the same way.
        TextEffect* effect = factory.Create(record.kind);
        if (effect == nullptr)
            continue;
        // Reset clears the times and TypeOutEffect::Parse reads the duration, so the times must be
        // written between the two.
        effect->Reset();
        effects.Append(effect);
        effect->start = float(double(record.startUs) / 1000000.0);
        effect->duration = float(double(record.durationUs) / 1000000.0);
        FixedStringN<64> parameters;
        parameters.Append(record.parameters.GetText());
        effect->Parse(parameters, context);

        const uint32_t open = parameters.FindChar('{', -1);
        // For "TO,{a.b}" open is 3 and close is 7, so the path is the 3 characters from index 4,
        // "a.b". An empty "{}" fails the length test and gets no binding.
        const uint32_t close = open == 0x7FFFFFFFu ? open : parameters.FindChar('}', int32_t(open));
        if (close != 0x7FFFFFFFu && close > open + 1 && context && context->pool)
        {
            FixedStringN<64> pathText;
            parameters.Substring(pathText, open + 1, close - open - 1);
            void* memory = context->pool->Allocate(sizeof(DovBinding::BindingPath), 16);
            if (memory)
            {
                auto* path = new (memory) DovBinding::BindingPath();
                path->Parse(pathText.GetText(), context->bindings);
                // The three kinds tested below now own the path and release it through
                // TakeBinding. A new kind that stores a binding must join that test, or its path
                // is freed while still in use.
                effect->SetBinding(path);
                // A kind that keeps no binding leaves the path with us.
                if (effect->GetKind() != kEffectTint && effect->GetKind() != kEffectCountUp &&
                    effect->GetKind() != kEffectShake)
                    context->pool->Free(path);
            }
        }
        // Written last because Reset has zeroed both; the casts keep the low 8 bits.
        effect->easing = uint8_t(record.easing);
        effect->noise = uint8_t(record.noise);
    }
}

// Effects and binding paths go back to the same heap, so the factory's pool and the context's pool
// must have been this one.
void FreeEffectList(TextEffectList& effects, MemoryHeap* pool)
{
    for (uint32_t i = 0; i < effects.count; ++i)
    {
        // The path is taken out first, because the pointer to it lives in the effect's own memory.
        if (DovBinding::BindingPath* path = effects.effects[i]->TakeBinding())
            if (pool)
                pool->Free(path);
        TextEffectFactory::Destroy(effects.effects[i], pool);
        effects.effects[i] = nullptr;
    }
    // Emptying the list makes a repeated call do nothing.
    effects.count = 0;
}
} // namespace DovUIAnimation
