#pragma once
// Text effects: the small timed animations a UI layout writes as a script, such as
// "FADE(0,500,IN),MOVE(0,500,10,20)". The layout reader splits a script into effect records; each
// record becomes one effect object, which turns the animator's clock into a value.
#include <cstdint>

#include "core/math/vector.h"
#include "core/text/fixed_string.h"
#include "core/text/fixed_wide_string.h"

class MemoryHeap;
namespace DovBinding
{
class BindingManager;
class BindingPath;
class IColourPalette;
} // namespace DovBinding

namespace DovUIAnimation
{
class BoundValueWatcher;

enum ETextEffectKind : uint32_t
{
    kEffectFade = 0,
    kEffectMove,
    kEffectMoveTo,
    kEffectMoveFrom,
    kEffectScale,
    kEffectScaleXY,
    kEffectApproach,
    kEffectTypeOut,
    kEffectDecode,
    kEffectRotate,
    kEffectRotateTo,
    kEffectRotateFrom,
    kEffectPlaySound,
    kEffectPixelate,
    kEffectTint,
    kEffectCountUp,
    kEffectShake,
    kEffectRotate3D,
    kEffectFadeTo,
    kEffectKindCount, // 19: an unrecognised name, which no creator makes
};

enum ETextEffectEasing : uint8_t
{
    kEaseNone = 0,
    kEaseIn,
    kEaseOut,
    kEaseInOut
};
enum ETextEffectNoise : uint8_t
{
    kNoiseNone = 0,
    kNoiseRandom,
    kNoiseIn,
    kNoiseOut
};

// One effect as the layout reader leaves it: times in microseconds, the parameters as text.
struct TextEffectRecord
{
    uint32_t kind = kEffectKindCount;
    int64_t startUs = 0;
    int64_t durationUs = 0;
    FixedStringN<64> parameters;
    uint32_t easing = kEaseNone;
    uint32_t noise = kNoiseNone;
};

struct TextEffectRecordList
{
    static constexpr uint32_t kCapacity = 4;
    TextEffectRecord records[kCapacity];
    uint32_t count = 0;
};

// Truncated to a whole count, held to the signed 64-bit range (a NaN gives 0): script numbers are
// outside input.
int64_t TruncateToInt64(double value);
// Milliseconds as a script writes them, to the record's microseconds.
int64_t ScriptMillisecondsToMicroseconds(double milliseconds);

// Keyword lookups: whole, case-sensitive names; the noise words by their CRC.
uint32_t LookupEffectKind(const char* name);
uint32_t LookupEasing(const char* name);
uint32_t LookupNoise(const char* name);

// What Parse may use: the pool the binding paths come from, the manager that parses them, and
// the colour service TINT names its colours through. Any of them may be null.
struct TextEffectContext
{
    MemoryHeap* pool = nullptr;
    const DovBinding::BindingManager* bindings = nullptr;
    DovBinding::IColourPalette* colours = nullptr;
};

class TextEffect
{
public:
    virtual void Reset() = 0;
    virtual uint32_t GetKind() const = 0;
    virtual void Parse(const FixedString& parameters, const TextEffectContext* context) = 0;
    virtual void Restart() { timingState = 0; }
    virtual bool CanRetrigger(BoundValueWatcher* watcher);
    virtual void SetBinding(DovBinding::BindingPath* path);
    virtual DovBinding::BindingPath* TakeBinding() { return nullptr; }
    virtual void Tick(BoundValueWatcher* watcher);

    // Clears the fields every kind shares.
    void ResetBase();

    uint8_t easing = 0;
    uint8_t noise = 0;
    uint8_t timingState = 0; // 0 waiting, 1 running, 2 just finished, 3 finished and handled
    float start = 0.0f;      // seconds
    float duration = 0.0f;   // seconds

protected:
    ~TextEffect() = default;
};

// The process-wide request id counter: incremented before each use.
uint32_t NextEffectRequestId();

struct FadeEffect : TextEffect
{
    void Reset() override;
    uint32_t GetKind() const override { return kEffectFade; }
    void Parse(const FixedString& parameters, const TextEffectContext* context) override;
    uint32_t mode = 3; // 0 in, 1 out, 2 from-to
    float from = 0.0f;
    float to = 1.0f;
};

// MOVE and APPROACH: an offset.
template <uint32_t Kind> struct OffsetEffect : TextEffect
{
    void Reset() override;
    uint32_t GetKind() const override { return Kind; }
    void Parse(const FixedString& parameters, const TextEffectContext* context) override;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
using MoveEffect = OffsetEffect<kEffectMove>;
using ApproachEffect = OffsetEffect<kEffectApproach>;

// MOVETO (the target) and MOVEFROM (the start).
template <uint32_t Kind> struct PointEffect : TextEffect
{
    void Reset() override;
    uint32_t GetKind() const override { return Kind; }
    void Parse(const FixedString& parameters, const TextEffectContext* context) override;
    float x = 0.0f;
    float y = 0.0f;
};
using MoveToEffect = PointEffect<kEffectMoveTo>;
using MoveFromEffect = PointEffect<kEffectMoveFrom>;

struct ScaleEffect : TextEffect
{
    void Reset() override;
    uint32_t GetKind() const override { return kEffectScale; }
    void Parse(const FixedString& parameters, const TextEffectContext* context) override;
    float from = 0.0f;
    float to = 0.0f;
};

struct ScaleXYEffect : TextEffect
{
    void Reset() override;
    uint32_t GetKind() const override { return kEffectScaleXY; }
    void Parse(const FixedString& parameters, const TextEffectContext* context) override;
    float xFrom = 0.0f;
    float yFrom = 0.0f;
    float xTo = 0.0f;
    float yTo = 0.0f;
};

struct TypeOutEffect : TextEffect
{
    void Reset() override;
    uint32_t GetKind() const override { return kEffectTypeOut; }
    void Parse(const FixedString& parameters, const TextEffectContext* context) override;
    uint32_t charactersPerSecond = 0;
    float rate = 1.0f;
    uint32_t requestId = 0;
};

struct DecodeEffect : TextEffect
{
    void Reset() override;
    uint32_t GetKind() const override { return kEffectDecode; }
    void Parse(const FixedString& parameters, const TextEffectContext* context) override;
    uint8_t scramble = 3;  // 0 random, 1 shuffle, 2 password
    uint8_t order = 2;     // 0 random, 1 linear
    uint8_t direction = 0; // 0 in, 1 out
    int32_t charactersPerSecond = 0;
};

// ROTATE, ROTATETO and ROTATEFROM: an angle in degrees.
template <uint32_t Kind> struct AngleEffect : TextEffect
{
    void Reset() override;
    uint32_t GetKind() const override { return Kind; }
    void Parse(const FixedString& parameters, const TextEffectContext* context) override;
    float degrees = 0.0f;
};
using RotateEffect = AngleEffect<kEffectRotate>;
using RotateToEffect = AngleEffect<kEffectRotateTo>;
using RotateFromEffect = AngleEffect<kEffectRotateFrom>;

struct PlaySoundEffect : TextEffect
{
    void Reset() override;
    uint32_t GetKind() const override { return kEffectPlaySound; }
    void Parse(const FixedString& parameters, const TextEffectContext* context) override;
    void Restart() override;
    uint32_t soundId = 0;
    uint32_t requestId = 0;
};

struct PixelateEffect : TextEffect
{
    void Reset() override;
    uint32_t GetKind() const override { return kEffectPixelate; }
    void Parse(const FixedString& parameters, const TextEffectContext* context) override;
    uint32_t direction = 0; // 1 in
    float amount = 0.0f;
};

// The effects whose value may come from a binding path written between braces: they keep the
// path, hand it back to their owner and forget their bound state on a restart.
struct BoundTextEffect : TextEffect
{
    void SetBinding(DovBinding::BindingPath* path) override { binding = path; }
    DovBinding::BindingPath* TakeBinding() override;
    DovBinding::BindingPath* binding = nullptr;

protected:
    // The bound value read through the watcher's context; false when there is no binding or it
    // does not read.
    template <class T> bool ReadBound(BoundValueWatcher* watcher, T& out);
};

struct TintEffect : BoundTextEffect
{
    void Reset() override;
    uint32_t GetKind() const override { return kEffectTint; }
    void Parse(const FixedString& parameters, const TextEffectContext* context) override;
    void Restart() override;
    void Tick(BoundValueWatcher* watcher) override;
    uint32_t toMode = 0;
    DovBinding::IColourPalette* colours = nullptr;
    uint32_t boundResolved = 0;
    uint32_t target = 0xFFFFFFFFu; // ARGB
};

struct CountUpEffect : BoundTextEffect
{
    void Reset() override;
    uint32_t GetKind() const override { return kEffectCountUp; }
    void Parse(const FixedString& parameters, const TextEffectContext* context) override;
    void Restart() override;
    void Tick(BoundValueWatcher* watcher) override;
    float boundValue = 0.0f;
    float step = 1.0f;
    uint32_t direction = 2; // 1 from, 0 to
    uint32_t readerReady = 0;
};

struct ShakeEffect : BoundTextEffect
{
    void Reset() override;
    uint32_t GetKind() const override { return kEffectShake; }
    void Parse(const FixedString& parameters, const TextEffectContext* context) override;
    void Restart() override;
    void Tick(BoundValueWatcher* watcher) override;
    bool CanRetrigger(BoundValueWatcher* watcher) override;
    float decay = 10.0f;
    float randomFactor = 0.0f;
    KoMathVPU::Vector4 vector{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t seeded = 0;
};

struct Rotate3DEffect : TextEffect
{
    void Reset() override;
    uint32_t GetKind() const override { return kEffectRotate3D; }
    void Parse(const FixedString& parameters, const TextEffectContext* context) override;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f; // radians
};

struct FadeToEffect : TextEffect
{
    void Reset() override;
    uint32_t GetKind() const override { return kEffectFadeTo; }
    void Parse(const FixedString& parameters, const TextEffectContext* context) override;
    float target = 1.0f;
};

// Creates effects by kind from a pool, 16-byte aligned; counts every call, made or not.
struct TextEffectFactory
{
    using Creator = TextEffect* (*)(MemoryHeap* pool);
    static const Creator kCreators[kEffectKindCount];

    // Null for a kind without a creator or when the pool is out of room.
    TextEffect* Create(uint32_t kind);
    static void Destroy(TextEffect* effect, MemoryHeap* pool);

    uint32_t created = 0;
    MemoryHeap* pool = nullptr;
};

struct TextEffectList
{
    static constexpr uint32_t kCapacity = 4;
    TextEffect* effects[kCapacity] = {};
    uint32_t count = 0;

    // False (and nothing stored) when the list is full.
    bool Append(TextEffect* effect);
};

// Creates, resets, appends and parses one effect per record (at most four), hands a "{path}" in
// the parameters to SetBinding and stores easing and noise. A record of an unknown kind, or one
// the pool has no room for, is skipped.
void BuildEffectList(const TextEffectRecordList& records, TextEffectList& effects, TextEffectFactory& factory,
                     const TextEffectContext* context);
// Frees the effects of a list and the binding paths they hand back; the list ends empty.
void FreeEffectList(TextEffectList& effects, MemoryHeap* pool);

// Reads the next comma-separated token off the front of rest: the whole rest when there is no
// comma, an empty token when the rest is empty.
void TakeEffectToken(FixedString& rest, FixedString& token);
} // namespace DovUIAnimation

namespace DovUIAnimation
{
// Evaluation over the animator clock t (microseconds since its list started).
float EffectProgress(const TextEffect& effect, int64_t t);
bool EffectIsStarted(const TextEffect& effect, int64_t t);
bool EffectIsOver(const TextEffect& effect, int64_t t);
// Waiting stays until the start; then running, and past the end running or waiting becomes just
// finished.
void UpdateEffectTiming(TextEffect& effect, int64_t t);

// The two deceleration curves the easings are made of.
float EaseCurveA(float p);
float EaseCurveB(float p);

float EvaluateFade(const FadeEffect& effect, int64_t t);
float EvaluateFadeTo(const FadeToEffect& effect, int64_t t, float current);
KoMathVPU::Vector4 EvaluateMove(const MoveEffect& effect, int64_t t);
KoMathVPU::Vector4 EvaluateApproach(const ApproachEffect& effect, int64_t t);
void EvaluateMoveTo(const MoveToEffect& effect, int64_t t, float& x, float& y);
void EvaluateMoveFrom(const MoveFromEffect& effect, int64_t t, float& x, float& y);
float EvaluateScale(const ScaleEffect& effect, int64_t t);
void EvaluateScaleXY(const ScaleXYEffect& effect, int64_t t, float& x, float& y);
float EvaluateRotate(const RotateEffect& effect, int64_t t);
float EvaluateRotateTo(const RotateToEffect& effect, int64_t t, float current);
float EvaluateRotateFrom(const RotateFromEffect& effect, int64_t t, float current);
KoMathVPU::Vector4 EvaluateRotate3D(const Rotate3DEffect& effect, int64_t t);
uint32_t EvaluateTint(const TintEffect& effect, int64_t t, uint32_t from, uint32_t to);
float EvaluatePixelate(const PixelateEffect& effect, int64_t t);
KoMathVPU::Vector4 EvaluateShake(const ShakeEffect& effect, int64_t t);

// A sound request of a PLAYSOUND or a typing sound.
struct EffectSoundRequest
{
    uint32_t requestId;
    uint32_t unset;
    uint32_t sound;
    uint32_t flags;
};
static_assert(sizeof(EffectSoundRequest) == 16, "a sound request is four words");
// True, with the request filled, while 0 < elapsed <= duration.
bool PlaySoundRequest(const PlaySoundEffect& effect, int64_t t, EffectSoundRequest& out);

// The game's 64-bit linear congruential generator as the text effects step it: each step yields
// the upper word of the state before it.
struct EffectRandom
{
    uint64_t state;
    uint32_t Next();
};

constexpr char16_t kTypingCursor = 0xE044;
constexpr uint32_t kDecodeMaxUnits = 255;
constexpr uint64_t kDecodeOrderSeed = 0x3F8F9EAC58C3B140ull;

// Text rewriting: false leaves the caller to keep the full text. The typing-sound words are
// optional; when given, a request is filled.
bool TypeOutText(const TypeOutEffect& effect, const FixedWideString& source, FixedWideString& out, int64_t t,
                 const uint32_t* soundWords, EffectSoundRequest* soundOut);
// COUNTUP over the step d since the caller's previous call. False when the text has no number or
// the count is over (the caller keeps the full text); true with out rewritten or, when the shown
// step has not moved, left as it was.
bool CountUpText(const CountUpEffect& effect, const FixedWideString& source, FixedWideString& out, int64_t t,
                 int64_t d);
bool DecodeText(const DecodeEffect& effect, const FixedWideString& source, FixedWideString& out,
                const FixedWideString& charset, uint64_t elementSeed, uint64_t gameClock, int64_t t);
} // namespace DovUIAnimation
