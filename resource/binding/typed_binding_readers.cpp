/*
 * Converts bound values into typed results: numbers, booleans, matrices, vectors, textures, wide
 * text and Lua values. Read hands the output to EvaluateInto, and the On... handler for the
 * value's type converts it and applies the path's modifiers, such as arithmetic, lerp or
 * comparison. Some readers write straight to m_output, while the matrix, vector and texture
 * readers collect the result in a member that Read copies out afterwards. The last reader converts
 * nothing and passes each call on to another reader.
 */
#include "resource/binding/typed_binding_readers.h"

#include <cmath>
#include <cstring>

#include <lua.hpp>

#include "core/text/crc.h"
#include "core/text/fixed_wide_string.h"
#include "resource/binding/binding_operators.h"

namespace DovBinding
{
namespace
{
// Truncation toward zero through 64 bits, the low 32 bits kept; values outside 64 bits (and
// NaN) have no such result and give 0 rather than undefined behaviour.
int32_t TruncateLow32(float value)
{
    // Written as a negated range so that NaN, which fails both comparisons, also takes this path.
    // The float bound rounds to 2 to the power 63, so every float that passes fits into int64_t.
    if (!(value > -9.2233720e18f && value < 9.2233720e18f))
        return 0;
    return int32_t(uint32_t(uint64_t(int64_t(value))));
}
int32_t TruncateLow32(double value)
{
    if (!(value > -9.2233720368547e18 && value < 9.2233720368547e18))
        return 0;
    // For example, -1.5 gives -1, 4294967298.0 gives 2, and 3000000000.0 gives -1294967296, which
    // cast to unsigned is 3000000000 again.
    return int32_t(uint32_t(uint64_t(int64_t(value))));
}

bool IsEmptyText(const char* text) { return text == nullptr || text[0] == 0; }

// The lowest 64-bit value marks a time that is not set.
constexpr int64_t kNoTime = int64_t(0x8000000000000000ull);
constexpr float kBoolEpsilon = 1.1920928955078125e-7f; // 2 to the power -23
} // namespace

// ---- float --------------------------------------------------------------------------------

void FloatBindingReader::Read(float* out)
{
    // Arithmetic runs once, here, on the stored result. Handlers must not apply it themselves, or
    // it would count twice.
    EvaluateInto(out);
    // The arithmetic applies to the default of a failure too.
    if (out != nullptr)
        *out = ApplyArithmetic(Modifiers(), *out);
}
void FloatBindingReader::Store(float value)
{
    StoreOutput<float>(value);
}
void FloatBindingReader::Default()
{
    Store(0.0f);
    Fail();
}
// Lerp belongs to the handler and so comes before the arithmetic in Read.
void FloatBindingReader::OnFloat(float value)
{
    ApplyLerp(Modifiers(), value);
    Store(value);
}
// A float holds 24 significant bits, so larger integers get rounded: 16777217 becomes 16777216.
void FloatBindingReader::OnInt32(int32_t value) { OnFloat(float(value)); }
void FloatBindingReader::OnInt16(int16_t value) { OnInt32(value); }
void FloatBindingReader::OnUInt32(uint32_t value) { OnFloat(float(value)); }
void FloatBindingReader::OnInt64(int64_t value) { OnFloat(float(value)); }
void FloatBindingReader::OnDouble(double value) { OnFloat(float(value)); }
void FloatBindingReader::OnBool(uint8_t value) { Store(value != 0 ? 1.0f : 0.0f); }
// Text is tested for presence, not parsed: "0" gives 1. A null text gives 0 without marking a
// failure.
void FloatBindingReader::OnText(const char* value) { Store(IsEmptyText(value) ? 0.0f : 1.0f); }

// ---- double -------------------------------------------------------------------------------

void DoubleBindingReader::Read(double* out)
{
    EvaluateInto(out);
    // As in the float reader, this also reaches the 0.0 stored by Default, so a failed read with
    // an addition does not return 0.
    if (out != nullptr)
        *out = ApplyArithmetic(Modifiers(), *out);
}
void DoubleBindingReader::Store(double value)
{
    StoreOutput<double>(value);
}
void DoubleBindingReader::Default()
{
    Store(0.0);
    Fail();
}
void DoubleBindingReader::OnDouble(double value)
{
    ApplyLerp(Modifiers(), value);
    Store(value);
}
void DoubleBindingReader::OnBool(uint8_t value) { Store(value != 0 ? 1.0 : 0.0); }
void DoubleBindingReader::OnText(const char* value) { Store(IsEmptyText(value) ? 0.0 : 1.0); }

// ---- signed integer -----------------------------------------------------------------------

void IntBindingReader::Read(int32_t* out)
{
    EvaluateInto(out);
}
void IntBindingReader::Store(int32_t value)
{
    StoreOutput<int32_t>(value);
}
// Stores before failing, so the caller's variable holds a defined number even after a failed read.
void IntBindingReader::Failure(int32_t value)
{
    Store(value);
    Fail();
}
// Arithmetic comes first and the comparison judges its result. A comparison yields 1 or 0; without
// one the number is cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
void IntBindingReader::OnFloat(float value)
{
    const BindingPath* modifiers = Modifiers();
    value = ApplyArithmetic(modifiers, value);
    bool compared = false;
    if (FindComparison(modifiers, double(value), compared))
        Store(compared ? 1 : 0);
    else
        Store(TruncateLow32(value));
}
void IntBindingReader::OnTimeMicroseconds(int64_t value)
{
    // Must be checked before the division, which would turn the marker into an ordinary, very
    // large negative number of seconds.
    if (value == kNoTime)
    {
        OnNull();
        return;
    }
    OnDouble(double(value) / 1000000.0);
}
void IntBindingReader::OnStringId(uint32_t value)
{
    if (value == 0)
    {
        OnNull();
        return;
    }
    // A text id is a name, not a quantity: without a modifier to apply it reads as it stands.
    // Through a float an id over 24 bits would come back with its low bits rounded away
    // (0x524F4144 as 0x524F4180). Only modifiers take it through the float's arithmetic.
    const BindingPath* modifiers = Modifiers();
    bool compared = false;
    // FindComparison is called with a dummy 0.0 just to learn whether a comparison exists; its
    // outcome in compared is not used.
    if (!HasArithmetic(modifiers) && !FindComparison(modifiers, 0.0, compared))
        Store(int32_t(value));
    else
        OnInt32(int32_t(value));
}
void IntBindingReader::OnText(const char* value)
{
    if (value == nullptr)
    {
        OnNull();
        return;
    }
    // Text becomes a checksum of its bytes without the terminator, so equal texts give equal
    // numbers. Arithmetic and comparisons are not applied.
    Store(int32_t(Crc32Raw(value, int(std::strlen(value)))));
}
void IntBindingReader::OnUtf8Text(const char* value) { OnText(value); }
void IntBindingReader::OnWideText(const FixedWideString* value)
{
    if (value == nullptr || value->GetText() == nullptr)
    {
        OnNull();
        return;
    }
    OnText(reinterpret_cast<const char*>(value->GetText()));
}

// ---- unsigned integer ---------------------------------------------------------------------

void UIntBindingReader::Read(uint32_t* out)
{
    EvaluateInto(out);
}
void UIntBindingReader::Store(uint32_t value)
{
    StoreOutput<uint32_t>(value);
}
void UIntBindingReader::Default()
{
    Store(0);
    Fail();
}
// Wraps instead of clamping: -1.0 gives 4294967295, while 3000000000.0 keeps its value. Unlike the
// signed reader, it applies no modifiers here.
void UIntBindingReader::OnFloat(float value) { Store(uint32_t(TruncateLow32(value))); }
void UIntBindingReader::OnDouble(double value) { Store(uint32_t(TruncateLow32(value))); }

// ---- boolean ------------------------------------------------------------------------------

void BoolBindingReader::Read(uint8_t* out)
{
    EvaluateInto(out);
}
// The single place where inversion is applied, so handlers pass their plain result and must not
// invert it.
void BoolBindingReader::Store(bool value)
{
    value = ApplyInversion(Modifiers(), value);
    if (m_output != nullptr)
        *static_cast<uint8_t*>(m_output) = value ? 1 : 0;
}
// Writes to the output directly, because going through Store would let an inversion act on the
// value of a failed read.
void BoolBindingReader::Default()
{
    // Only IS_EMPTY turns a missing value around: a null text is empty.
    const bool value = HasModifier(Modifiers(), ModifierHash::IsEmpty);
    if (m_output != nullptr)
        *static_cast<uint8_t*>(m_output) = value ? 1 : 0;
    Fail();
}
// Arithmetic is done here and not in OnDouble, so a value arriving as a double is compared
// unmodified.
void BoolBindingReader::OnFloat(float value) { OnDouble(double(ApplyArithmetic(Modifiers(), value))); }
void BoolBindingReader::OnDouble(double value)
{
    bool result = false;
    // A comparison decides if there is one. Otherwise values within kBoolEpsilon of zero count as
    // false: 0.00000001 is false, 0.001 is true.
    if (!FindComparison(Modifiers(), value, result))
        result = std::fabs(value) > double(kBoolEpsilon);
    Store(result);
}
void BoolBindingReader::OnInt32(int32_t value)
{
    const float modified = ApplyArithmetic(Modifiers(), float(value));
    bool result = false;
    // The arithmetic feeds only the comparison. Without a comparison the raw value decides, so 5
    // is true whatever the arithmetic made of it.
    if (!FindComparison(Modifiers(), double(modified), result))
        result = value != 0;
    Store(result);
}
void BoolBindingReader::OnInt64(int64_t value)
{
    bool result = false;
    // The comparison happens in double, which is exact for integers up to 2 to the power 53.
    if (!FindComparison(Modifiers(), double(value), result))
        result = value != 0;
    Store(result);
}
void BoolBindingReader::OnStringId(uint32_t value)
{
    bool result = false;
    if (!FindComparison(Modifiers(), double(float(value)), result))
        result = value != 0;
    Store(result);
}
void BoolBindingReader::OnTimeMicroseconds(int64_t value)
{
    bool result = false;
    // Comparisons are in seconds, so 90500000 is compared as 90.5. Without one, zero and later
    // times are true, and the negative kNoTime is false.
    if (!FindComparison(Modifiers(), double(value) / 1000000.0, result))
        result = value >= 0;
    Store(result);
}
void BoolBindingReader::OnText(const char* value)
{
    bool result = false;
    // Without a text comparison, null and empty text both read as false before inversion, and
    // neither marks a failure.
    if (!FindTextEquals(Modifiers(), value, result))
        result = !IsEmptyText(value);
    Store(result);
}

// ---- 64-bit pair --------------------------------------------------------------------------

void Int64BindingReader::Read(uint64_t* out)
{
    EvaluateInto(out);
}
void Int64BindingReader::OnInt64Pair(uint32_t low, uint32_t high)
{
    if (m_output == nullptr)
        return;
    // The low word goes first in memory, which on a little-endian machine makes low 1 and high 2
    // read back as 0x0000000200000001.
    const uint32_t words[2] = {low, high};
    std::memcpy(m_output, words, sizeof(words));
}
void Int64BindingReader::Default()
{
    if (m_output != nullptr)
        std::memset(m_output, 0, 8);
}

// ---- matrix -------------------------------------------------------------------------------

namespace
{
KoMathVPU::Matrix44 Identity()
{
    KoMathVPU::Matrix44 m{};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
    return m;
}
} // namespace

Matrix44BindingReader::Matrix44BindingReader(BindingPath* path, const BindingManager* manager)
    : BindingReader(path, manager), m_matrix(Identity())
{
}
// The result is taken from m_matrix and not from what the evaluation left in out, so out receives
// a whole matrix after a failure too.
void Matrix44BindingReader::Read(KoMathVPU::Matrix44* out)
{
    EvaluateInto(out);
    if (out != nullptr)
        *out = m_matrix;
}
// A vector is taken as a position: it fills the fourth row of an identity matrix, so (1, 2, 3)
// makes that row (1, 2, 3, 1).
void Matrix44BindingReader::OnVector3(const KoMathVPU::Vector3* value)
{
    m_matrix = Identity();
    m_matrix.rows[3] = KoMathVPU::Vector4{value->x, value->y, value->z, 1.0f};
}
void Matrix44BindingReader::Default()
{
    m_matrix = Identity();
    Fail();
}

// ---- vectors ------------------------------------------------------------------------------

namespace
{
// Picks each lane from value where the mask is non-zero and from current elsewhere: mask 1,0,1,0
// over (1,2,3,4) and (5,6,7,8) gives (5,2,7,4). Indexing from x relies on the four floats lying in
// order without gaps.
KoMathVPU::Vector4 Blend(const KoMathVPU::Vector4& current, const KoMathVPU::Vector4& value,
                         const uint32_t mask[4])
{
    const float* a = &current.x;
    const float* b = &value.x;
    KoMathVPU::Vector4 out;
    float* o = &out.x;
    for (int lane = 0; lane < 4; ++lane)
        o[lane] = mask[lane] != 0 ? b[lane] : a[lane];
    return out;
}
} // namespace

// Lanes outside the mask keep what the caller passed in, so inout must be initialised. The mask
// has to be ready before the evaluation, because the handlers use it through Select.
void LaneMaskedVectorReader::ReadThrough(KoMathVPU::Vector4* inout)
{
    m_vector = inout != nullptr ? *inout : KoMathVPU::Vector4{};
    AxesMask(m_path, m_mask);
    EvaluateInto(inout);
    if (inout != nullptr)
        *inout = m_vector;
}
void LaneMaskedVectorReader::Select(const KoMathVPU::Vector4& value)
{
    // Set before blending, so w stays 1 only if the mask leaves it out; a selected w still comes
    // from the value.
    if (m_setsW)
        m_vector.w = 1.0f;
    m_vector = Blend(m_vector, value, m_mask);
}
void LaneMaskedVectorReader::OnVector2(const KoMathVPU::Vector4* value)
{
    Select(KoMathVPU::Vector4{value->x, value->y, 0.0f, 1.0f});
}
// Clears all four lanes, including those outside the mask, so a failure does not preserve the
// caller's vector.
void LaneMaskedVectorReader::Default()
{
    m_vector = KoMathVPU::Vector4{};
    Fail();
}

// Clears the output first, so lanes outside the mask do not carry over the caller's old content.
void Vector4BindingReader::ReadFromZero(KoMathVPU::Vector4* out)
{
    if (out != nullptr)
        *out = KoMathVPU::Vector4{};
    Read(out);
}
void Vector4BindingReader::OnVector3(const KoMathVPU::Vector3* value)
{
    // The added w of 1 is in place before the lane arithmetic, which therefore works on it as
    // well.
    KoMathVPU::Vector4 v{value->x, value->y, value->z, 1.0f};
    if (Modifiers() != nullptr)
        v = ApplyLaneArithmetic(Modifiers(), v);
    Select(v);
}
void Vector4BindingReader::OnFloat(float value)
{
    value = ApplyArithmetic(Modifiers(), value);
    // The number is copied to all lanes and the mask narrows it down: 2 with only y selected
    // changes y alone.
    Select(KoMathVPU::Vector4{value, value, value, value});
}

// Unlike Vector4BindingReader, this one applies no lane arithmetic to a vector.
void MaskedVector4BindingReader::OnVector3(const KoMathVPU::Vector3* value)
{
    Select(KoMathVPU::Vector4{value->x, value->y, value->z, 1.0f});
}
void MaskedVector4BindingReader::OnFloat(float value)
{
    // Lerp precedes arithmetic, the same order as in the float reader.
    ApplyLerp(Modifiers(), value);
    value = ApplyArithmetic(Modifiers(), value);
    Select(KoMathVPU::Vector4{value, value, value, value});
}

// ---- texture and wide text ----------------------------------------------------------------

void TextureBindingReader::Read(const KoRaster** out)
{
    EvaluateInto(out);
    if (out != nullptr)
        *out = m_texture;
}

void WideTextBindingReader::Read(const FixedWideString** out)
{
    EvaluateInto(out);
}
// Stores only the pointer, so the result is valid just as long as the bound string itself.
void WideTextBindingReader::OnWideText(const FixedWideString* value)
{
    if (m_output != nullptr)
        *static_cast<const FixedWideString**>(m_output) = value;
}
void WideTextBindingReader::Default()
{
    if (m_output != nullptr)
        *static_cast<const FixedWideString**>(m_output) = nullptr;
    Fail();
}

// ---- script -------------------------------------------------------------------------------

void ScriptBindingReader::Read(lua_State* state)
{
    // The Lua state itself is the output, and the handlers push their result onto its stack.
    EvaluateInto(state);
}
void ScriptBindingReader::PushNumber(double value)
{
    if (m_output != nullptr)
        lua_pushnumber(static_cast<lua_State*>(m_output), value);
}
// Pushing nil on failure keeps the stack growing by one value, as on success, so the caller can
// rely on one result.
void ScriptBindingReader::PushNil()
{
    if (m_output != nullptr)
        lua_pushnil(static_cast<lua_State*>(m_output));
    Fail();
}
void ScriptBindingReader::OnFloat(float value) { PushNumber(double(value)); }
void ScriptBindingReader::OnDouble(double value) { PushNumber(value); }
void ScriptBindingReader::OnInt32(int32_t value) { PushNumber(double(value)); }
void ScriptBindingReader::OnInt16(int16_t value) { PushNumber(double(value)); }
void ScriptBindingReader::OnInt64(int64_t value) { PushNumber(double(value)); }
// Ids reach Lua as signed numbers, so 0xFFFFFFFF arrives as -1, while OnUInt32 would pass
// 4294967295.
void ScriptBindingReader::OnStringId(uint32_t value) { PushNumber(double(int32_t(value))); }
void ScriptBindingReader::OnUInt32(uint32_t value) { PushNumber(double(value)); }
void ScriptBindingReader::OnBool(uint8_t value)
{
    if (m_output != nullptr)
        lua_pushboolean(static_cast<lua_State*>(m_output), value != 0);
}
void ScriptBindingReader::OnText(const char* value)
{
    if (m_output == nullptr)
        return;
    // A null text is pushed as nil directly, without PushNil, because it does not count as a
    // failure.
    if (value == nullptr)
        lua_pushnil(static_cast<lua_State*>(m_output));
    else
        lua_pushstring(static_cast<lua_State*>(m_output), value);
}
void ScriptBindingReader::OnWideText(const FixedWideString* value)
{
    if (m_output == nullptr)
        return;
    if (value == nullptr)
    {
        lua_pushnil(static_cast<lua_State*>(m_output));
        return;
    }
    char buffer[kWideTextBuffer];
    value->ToNarrow(buffer, sizeof(buffer));
    // Lua copies the string, so the local buffer may go out of scope afterwards.
    lua_pushstring(static_cast<lua_State*>(m_output), buffer);
}

// ---- forwarding ---------------------------------------------------------------------------

void ForwardingBindingReader::Read(BindingReader* target)
{
    // The target reader takes the place of the output, and its own handlers do the converting and
    // storing.
    EvaluateInto(target);
}
// Both statuses are cleared together, so a failure from the target's earlier use does not linger.
void ForwardingBindingReader::ResetStatus()
{
    BindingReader::ResetStatus();
    if (Target() != nullptr)
        Target()->ResetStatus();
}
uint32_t ForwardingBindingReader::GetKind() { return Target() != nullptr ? Target()->GetKind() : 0; }

// Brings its own semicolon and an if without braces, so it is used as the last statement of a body
// and without a semicolon after it.
#define DOV_FORWARD(call)                                                                                    \
    if (Target() != nullptr)                                                                                 \
        Target()->call;

void ForwardingBindingReader::OnInt64Pair(uint32_t low, uint32_t high) { DOV_FORWARD(OnInt64Pair(low, high)) }
void ForwardingBindingReader::OnColour(uint32_t value) { DOV_FORWARD(OnColour(value)) }
void ForwardingBindingReader::OnTexture(const KoRaster* value) { DOV_FORWARD(OnTexture(value)) }
void ForwardingBindingReader::OnMatrix44(const KoMathVPU::Matrix44* value) { DOV_FORWARD(OnMatrix44(value)) }
void ForwardingBindingReader::OnVector4(const KoMathVPU::Vector4* value) { DOV_FORWARD(OnVector4(value)) }
void ForwardingBindingReader::OnVector3(const KoMathVPU::Vector3* value) { DOV_FORWARD(OnVector3(value)) }
void ForwardingBindingReader::OnVector2(const KoMathVPU::Vector4* value) { DOV_FORWARD(OnVector2(value)) }
void ForwardingBindingReader::OnDateTime(::DateTime value) { DOV_FORWARD(OnDateTime(value)) }
void ForwardingBindingReader::OnTimeMicroseconds(int64_t value) { DOV_FORWARD(OnTimeMicroseconds(value)) }
void ForwardingBindingReader::OnWideText(const FixedWideString* value) { DOV_FORWARD(OnWideText(value)) }
void ForwardingBindingReader::OnStringId(uint32_t value) { DOV_FORWARD(OnStringId(value)) }
void ForwardingBindingReader::OnUtf8Text(const char* value) { DOV_FORWARD(OnUtf8Text(value)) }
void ForwardingBindingReader::OnText(const char* value) { DOV_FORWARD(OnText(value)) }
void ForwardingBindingReader::OnBool(uint8_t value) { DOV_FORWARD(OnBool(value)) }
void ForwardingBindingReader::OnUInt32(uint32_t value) { DOV_FORWARD(OnUInt32(value)) }
void ForwardingBindingReader::OnDouble(double value) { DOV_FORWARD(OnDouble(value)) }
void ForwardingBindingReader::OnInt64(int64_t value) { DOV_FORWARD(OnInt64(value)) }
void ForwardingBindingReader::OnInt32(int32_t value) { DOV_FORWARD(OnInt32(value)) }
void ForwardingBindingReader::OnInt16(int16_t value) { DOV_FORWARD(OnInt16(value)) }
void ForwardingBindingReader::OnFloat(float value) { DOV_FORWARD(OnFloat(value)) }
void ForwardingBindingReader::OnNull()
{
    // Marks this reader as failed as well, then lets the target respond with its own default. The
    // other two failure handlers do the same.
    Fail();
    DOV_FORWARD(OnNull())
}
void ForwardingBindingReader::OnIndexOutOfRange(uint32_t index)
{
    Fail();
    DOV_FORWARD(OnIndexOutOfRange(index))
}
void ForwardingBindingReader::OnUnsupportedType(uint32_t valueCode)
{
    Fail();
    DOV_FORWARD(OnUnsupportedType(valueCode))
}
#undef DOV_FORWARD
} // namespace DovBinding
