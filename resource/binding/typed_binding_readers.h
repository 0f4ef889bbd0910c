/*
 * Converts one bound value to the type the caller asks for. Evaluating the path calls a typed slot
 * for the value found, or one of three failure slots for null, a bad index or an unsupported type.
 * Value slots convert and pass the result on, often through a wider slot, so that modifiers and
 * storing sit in few places. A slot a reader does not override ends in OnUnsupportedType, so
 * leaving out a conversion is how a reader refuses a type. The forwarding reader converts nothing
 * and passes the slots to a second reader.
 */
#pragma once
#include <cstdint>

#include "resource/binding/binding_reader.h"

// Only pointers to the state are used here, so includers do not need the Lua headers.
struct lua_State;

// Readers that deliver one bound value as a given type. Each is built on the caller's stack over
// (path, manager), read once or a few times and dropped. Failures write the reader's default and
// set the failed flag (the 64-bit pair reader writes 0 without the flag).
namespace DovBinding
{
// Plain text counts as a value: "abc" gives 1 without failing. UTF-8 text, wide text, text ids and
// times have no slot here and end as failures. The default of 0 still passes through the path's
// modifiers, so a missing value read with ADD:4 gives 4.
class FloatBindingReader : public BindingReader
{
public:
    using BindingReader::BindingReader;
    void Read(float* out);

    void OnFloat(float value) override;
    void OnInt32(int32_t value) override;
    void OnInt16(int16_t value) override;
    void OnUInt32(uint32_t value) override;
    void OnInt64(int64_t value) override;
    void OnDouble(double value) override;
    void OnBool(uint8_t value) override;
    void OnText(const char* value) override;
    void OnNull() override { Default(); }
    void OnIndexOutOfRange(uint32_t) override { Default(); }
    void OnUnsupportedType(uint32_t) override { Default(); }

private:
    void Store(float value);
    void Default();
};

class DoubleBindingReader : public BindingReader
{
public:
    using BindingReader::BindingReader;
    void Read(double* out);

    void OnDouble(double value) override;
    // The other numeric slots end in OnDouble, so modifiers act on them in one place. Widening is
    // exact for float and for integers up to 32 bits; an int64_t beyond 2^53 is rounded.
    void OnFloat(float value) override { OnDouble(double(value)); }
    void OnInt32(int32_t value) override { OnDouble(double(value)); }
    void OnInt16(int16_t value) override { OnDouble(double(value)); }
    void OnInt64(int64_t value) override { OnDouble(double(value)); }
    void OnUInt32(uint32_t value) override { OnDouble(double(value)); }
    // Microseconds become seconds with the fraction kept: 90500000 gives 90.5, where the integer
    // reader gives 90.
    void OnTimeMicroseconds(int64_t value) override { OnDouble(double(value) / 1000000.0); }
    void OnBool(uint8_t value) override;
    void OnText(const char* value) override;
    void OnNull() override { Default(); }
    void OnIndexOutOfRange(uint32_t) override { Default(); }
    void OnUnsupportedType(uint32_t) override { Default(); }

private:
    void Store(double value);
    void Default();
};

class IntBindingReader : public BindingReader
{
public:
    // Failures write these codes as the result, but a good read can give the same numbers: the
    // text id 0xFFFFFFFF reads as -1 without failing. Use HasFailed, not the value, to tell them
    // apart.
    static constexpr int32_t kNull = -1;
    static constexpr int32_t kIndexOutOfRange = -2;
    static constexpr int32_t kUnsupportedType = -3;

    using BindingReader::BindingReader;
    void Read(int32_t* out);

    void OnFloat(float value) override;
    // Numbers go through float so that modifiers work on them in one place. A float has 24
    // significant bits, so 16777217 arrives as 16777216.
    void OnInt32(int32_t value) override { OnFloat(float(value)); }
    void OnInt16(int16_t value) override { OnInt32(value); }
    void OnUInt32(uint32_t value) override { OnFloat(float(value)); }
    void OnInt64(int64_t value) override { OnFloat(float(value)); }
    void OnDouble(double value) override { OnFloat(float(value)); }
    void OnTimeMicroseconds(int64_t value) override;
    void OnBool(uint8_t value) override { Store(value != 0 ? 1 : 0); }
    // Kept off the float path when there is no modifier, because an id must keep every bit. With a
    // modifier it is rounded like a number. Id 0 reads as kNull.
    void OnStringId(uint32_t value) override;
    void OnText(const char* value) override;
    void OnUtf8Text(const char* value) override;
    void OnWideText(const FixedWideString* value) override;
    void OnNull() override { Failure(kNull); }
    void OnIndexOutOfRange(uint32_t) override { Failure(kIndexOutOfRange); }
    void OnUnsupportedType(uint32_t) override { Failure(kUnsupportedType); }

private:
    void Store(int32_t value);
    void Failure(int32_t value);
};

class UIntBindingReader : public BindingReader
{
public:
    using BindingReader::BindingReader;
    void Read(uint32_t* out);

    // Integers and ids go to Store without float arithmetic, so large values stay exact. An id
    // comes out unchanged even when its path carries ADD or GTEQ.
    void OnUInt32(uint32_t value) override { Store(value); }
    void OnInt32(int32_t value) override { Store(uint32_t(value)); }
    void OnStringId(uint32_t value) override { Store(value); }
    // Widened with its sign first, so -12 becomes 0xFFFFFFF4 and not 0x0000FFF4.
    void OnInt16(int16_t value) override { Store(uint32_t(int32_t(value))); }
    // Keeps the low 32 bits: 5000000000 gives 705032704.
    void OnInt64(int64_t value) override { Store(uint32_t(uint64_t(value))); }
    void OnFloat(float value) override;
    void OnDouble(double value) override;
    void OnBool(uint8_t value) override { Store(value != 0 ? 1 : 0); }
    // Texts leave the output as it was and do not fail.
    void OnText(const char*) override {}
    void OnUtf8Text(const char*) override {}
    void OnNull() override { Default(); }
    void OnIndexOutOfRange(uint32_t) override { Default(); }
    void OnUnsupportedType(uint32_t) override { Default(); }

private:
    void Store(uint32_t value);
    void Default();
};

// Truth depends on the type: a double very close to 0 is false, and a time of -1 is false although
// an int16_t of -12 is true. Comparison modifiers replace that test and see the value after
// arithmetic; without one, the value before arithmetic decides. A failure gives false, which
// IS_EMPTY turns into true and NOT leaves alone.
class BoolBindingReader : public BindingReader
{
public:
    using BindingReader::BindingReader;
    void Read(uint8_t* out);

    void OnBool(uint8_t value) override { Store(value != 0); }
    void OnFloat(float value) override;
    void OnDouble(double value) override;
    void OnInt32(int32_t value) override;
    void OnInt16(int16_t value) override { OnInt32(value); }
    // The cast keeps all 32 bits, so a non-zero value stays non-zero, though values from 2^31 up
    // arrive as negative numbers.
    void OnUInt32(uint32_t value) override { OnInt32(int32_t(value)); }
    void OnInt64(int64_t value) override;
    void OnStringId(uint32_t value) override;
    void OnTimeMicroseconds(int64_t value) override;
    void OnText(const char* value) override;
    void OnUtf8Text(const char* value) override { OnText(value); }
    // Only the pointer counts here: a wide string with no characters is still true.
    void OnWideText(const FixedWideString* value) override { Store(value != nullptr); }
    void OnTexture(const KoRaster* value) override { Store(value != nullptr); }
    void OnNull() override { Default(); }
    void OnIndexOutOfRange(uint32_t) override { Default(); }
    void OnUnsupportedType(uint32_t) override { Default(); }

private:
    void Store(bool value);
    void Default();
};

class Int64BindingReader : public BindingReader
{
public:
    using BindingReader::BindingReader;
    // The two words in memory order.
    void Read(uint64_t* out);

    // Memory order puts low first, so the words 0x11111111 and 0x22222222 read as
    // 0x2222222211111111.
    void OnInt64Pair(uint32_t low, uint32_t high) override;
    void OnNull() override { Default(); }
    void OnIndexOutOfRange(uint32_t) override { Default(); }
    void OnUnsupportedType(uint32_t) override { Default(); }

private:
    void Default();
};

class Matrix44BindingReader : public BindingReader
{
public:
    Matrix44BindingReader(BindingPath* path, const BindingManager* manager);
    void Read(KoMathVPU::Matrix44* out);

    // Copies the whole matrix, so the reader does not hold on to the source pointer.
    void OnMatrix44(const KoMathVPU::Matrix44* value) override { m_matrix = *value; }
    // Makes a translation: the identity with the vector in row 3, so (1, 2, 3) gives a last row of
    // (1, 2, 3, 1).
    void OnVector3(const KoMathVPU::Vector3* value) override;
    void OnNull() override { Default(); }
    void OnIndexOutOfRange(uint32_t) override { Default(); }
    void OnUnsupportedType(uint32_t) override { Default(); }

private:
    // The fallback is the identity, not zeros, so a failed read still yields a usable transform.
    void Default();
    KoMathVPU::Matrix44 m_matrix;
};

// Writes through the lane mask of the path's AXES modifier: the new value in the lanes it
// selects, the current vector in the others.
class LaneMaskedVectorReader : public BindingReader
{
public:
    uint32_t GetKind() override { return 2; }
    void OnVector4(const KoMathVPU::Vector4* value) override { Select(*value); }
    // The two lanes come in a Vector4. A full read of (1, 2) gives (1, 2, 0, 1).
    void OnVector2(const KoMathVPU::Vector4* value) override;
    void OnInt32(int32_t value) override { OnFloat(float(value)); }
    void OnNull() override { Default(); }
    void OnIndexOutOfRange(uint32_t) override { Default(); }
    void OnUnsupportedType(uint32_t) override { Default(); }

protected:
    // The plain vector reader sets the current vector's w to 1 before each selection.
    LaneMaskedVectorReader(BindingPath* path, const BindingManager* manager, bool setsW)
        : BindingReader(path, manager), m_setsW(setsW)
    {
    }
    // The constructor and destructor are protected, so this class exists only as the base of a
    // concrete reader.
    ~LaneMaskedVectorReader() = default;
    // Starts from the caller's vector (zero without one) and writes the result back.
    void ReadThrough(KoMathVPU::Vector4* inout);
    void Select(const KoMathVPU::Vector4& value);
    // Clears all four lanes, w included, even for the reader that otherwise sets w to 1.
    void Default();

private:
    KoMathVPU::Vector4 m_vector{};
    uint32_t m_mask[4] = {};
    // With AXES:XZ, the value (1, 2, 3) over (9, 9, 9, 9) gives (1, 9, 3, 1) when set and (1, 9,
    // 3, 9) when not. If w is selected, the value's own w wins.
    bool m_setsW;
};

class Vector4BindingReader : public LaneMaskedVectorReader
{
public:
    Vector4BindingReader(BindingPath* path, const BindingManager* manager)
        : LaneMaskedVectorReader(path, manager, true)
    {
    }
    // Starts from the caller's vector, so unselected lanes keep its values.
    void Read(KoMathVPU::Vector4* inout) { ReadThrough(inout); }
    // Starts from the zero vector.
    void ReadFromZero(KoMathVPU::Vector4* out);

    // The vector is widened with w = 1 and the modifiers act on each lane, w too: (1, 2, 3) with
    // MULT:2 gives (2, 4, 6, 2).
    void OnVector3(const KoMathVPU::Vector3* value) override;
    void OnFloat(float value) override;
};

class MaskedVector4BindingReader : public LaneMaskedVectorReader
{
public:
    MaskedVector4BindingReader(BindingPath* path, const BindingManager* manager)
        : LaneMaskedVectorReader(path, manager, false)
    {
    }
    void Read(KoMathVPU::Vector4* inout) { ReadThrough(inout); }

    // Applies the lane mask but no lane arithmetic, so MULT:2 leaves (1, 2, 3) as it is.
    void OnVector3(const KoMathVPU::Vector3* value) override;
    // The number is spread over the lanes after LERP: 2.5 mapped from 0..10 to 0..100 writes 25 in
    // each selected lane.
    void OnFloat(float value) override;
    void OnInt16(int16_t value) override { OnInt32(value); }
};

class TextureBindingReader : public BindingReader
{
public:
    using BindingReader::BindingReader;
    void Read(const KoRaster** out);

    uint32_t GetKind() override { return 3; }
    // A null texture arriving here is kept without failing, so a null result alone does not prove
    // a failure.
    void OnTexture(const KoRaster* value) override { m_texture = value; }
    void OnNull() override { Default(); }
    void OnIndexOutOfRange(uint32_t) override { Default(); }
    void OnUnsupportedType(uint32_t) override { Default(); }

protected:
    void Default()
    {
        m_texture = nullptr;
        Fail();
    }
    // Points at the bound raster itself and is not owned: the caller gets the same address, which
    // must outlive its use.
    const KoRaster* m_texture = nullptr;
};

class WideTextBindingReader : public BindingReader
{
public:
    using BindingReader::BindingReader;
    void Read(const FixedWideString** out);

    // Hands out the address of the bound string, not a copy. 8-bit text is not converted and
    // counts as a failure.
    void OnWideText(const FixedWideString* value) override;
    void OnNull() override { Default(); }
    void OnIndexOutOfRange(uint32_t) override { Default(); }
    void OnUnsupportedType(uint32_t) override { Default(); }

private:
    void Default();
};

// Pushes one value on the stack of a Lua state: nil for every failure.
class ScriptBindingReader : public BindingReader
{
public:
    // Size of the buffer for converted wide text, terminator included, so at most 255 bytes reach
    // Lua and the rest is cut.
    static constexpr uint32_t kWideTextBuffer = 256;

    using BindingReader::BindingReader;
    // A read leaves one more value on the stack, on failure too, so the caller can count on the
    // stack height and must pop it.
    void Read(lua_State* state);

    void OnFloat(float value) override;
    void OnDouble(double value) override;
    void OnInt32(int32_t value) override;
    void OnInt16(int16_t value) override;
    void OnInt64(int64_t value) override;
    void OnStringId(uint32_t value) override;
    // Has its own slot so that values from 2^31 up stay positive: 0xFFFFFFFF is pushed as
    // 4294967295.
    void OnUInt32(uint32_t value) override;
    void OnBool(uint8_t value) override;
    void OnText(const char* value) override;
    void OnUtf8Text(const char* value) override { OnText(value); }
    void OnWideText(const FixedWideString* value) override;
    void OnNull() override { PushNil(); }
    void OnIndexOutOfRange(uint32_t) override { PushNil(); }
    void OnUnsupportedType(uint32_t) override { PushNil(); }

private:
    void PushNumber(double value);
    void PushNil();
};

// Hands every slot on to another reader, and on a failure also marks itself failed.
class ForwardingBindingReader : public BindingReader
{
public:
    using BindingReader::BindingReader;
    // Does not reset the target's status. A caller that reuses a target must reset it first, or an
    // earlier failure may still show.
    void Read(BindingReader* target);

    void ResetStatus() override;
    uint32_t GetKind() override;
    void OnInt64Pair(uint32_t low, uint32_t high) override;
    void OnColour(uint32_t value) override;
    void OnTexture(const KoRaster* value) override;
    void OnMatrix44(const KoMathVPU::Matrix44* value) override;
    void OnVector4(const KoMathVPU::Vector4* value) override;
    void OnVector3(const KoMathVPU::Vector3* value) override;
    void OnVector2(const KoMathVPU::Vector4* value) override;
    void OnDateTime(::DateTime value) override;
    void OnTimeMicroseconds(int64_t value) override;
    void OnWideText(const FixedWideString* value) override;
    void OnStringId(uint32_t value) override;
    void OnUtf8Text(const char* value) override;
    void OnText(const char* value) override;
    void OnBool(uint8_t value) override;
    void OnUInt32(uint32_t value) override;
    void OnDouble(double value) override;
    void OnInt64(int64_t value) override;
    void OnInt32(int32_t value) override;
    void OnInt16(int16_t value) override;
    void OnFloat(float value) override;
    // The three failure slots mark both readers. If the target refuses a value by itself, only the
    // target fails, because the evaluation did find one.
    void OnNull() override;
    void OnIndexOutOfRange(uint32_t index) override;
    void OnUnsupportedType(uint32_t valueCode) override;

private:
    // The cast holds only while m_output carries a BindingReader pointer, that is, during a read.
    // Outside one there is no target.
    BindingReader* Target() const { return static_cast<BindingReader*>(m_output); }
};
} // namespace DovBinding
