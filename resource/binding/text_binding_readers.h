#pragma once
#include <cstdint>

#include "resource/binding/binding_reader.h"

class FixedString;

// Readers that turn a bound value into 8-bit text.
namespace DovBinding
{
// The width and height of a raster; the renderer installs the query. Without one a texture
// prints as 0x0.
using RasterSizeQuery = bool (*)(const KoRaster* raster, uint32_t* width, uint32_t* height);
void SetRasterSizeQuery(RasterSizeQuery query);

// A complete, diagnostic text of any value; failures print visibly.
class ValueTextBindingReader : public BindingReader
{
public:
    using BindingReader::BindingReader;
    // Empties the output first.
    void Read(FixedString& out);

    uint32_t GetKind() override { return 4; }
    void OnFloat(float value) override;
    void OnDouble(double value) override;
    void OnInt32(int32_t value) override;
    void OnInt16(int16_t value) override { OnInt32(value); }
    void OnUInt32(uint32_t value) override;
    void OnInt64(int64_t value) override;
    void OnBool(uint8_t value) override;
    void OnStringId(uint32_t value) override;
    void OnTimeMicroseconds(int64_t value) override;
    void OnText(const char* value) override;
    void OnUtf8Text(const char* value) override { OnText(value); }
    void OnWideText(const FixedWideString* value) override;
    void OnColour(uint32_t value) override;
    void OnTexture(const KoRaster* value) override;
    void OnVector2(const KoMathVPU::Vector4* value) override;
    void OnVector3(const KoMathVPU::Vector3* value) override;
    void OnVector4(const KoMathVPU::Vector4* value) override;
    void OnMatrix44(const KoMathVPU::Matrix44* value) override;
    void OnDateTime(::DateTime value) override;
    void OnNull() override { Failure("<NULL>"); }
    void OnIndexOutOfRange(uint32_t) override { Failure("<INVALID ARRAY INDEX>"); }
    void OnUnsupportedType(uint32_t) override { Failure("<INVALID PROPERTY BINDING TYPE>"); }

private:
    FixedString* Out() const { return static_cast<FixedString*>(m_output); }
    void Print(const char* format, ...);
    void Failure(const char* text);
};

// Writes into a caller's character buffer of a given capacity, replacing what it held.
class BufferTextBindingReader : public BindingReader
{
public:
    using BindingReader::BindingReader;
    void Read(char* buffer, uint32_t capacity);

    void OnFloat(float value) override;
    void OnDouble(double value) override;
    void OnInt32(int32_t value) override;
    void OnInt16(int16_t value) override { OnInt32(value); }
    void OnUInt32(uint32_t value) override;
    void OnInt64(int64_t value) override;
    void OnBool(uint8_t value) override;
    void OnStringId(uint32_t value) override;
    void OnTimeMicroseconds(int64_t value) override;
    void OnText(const char* value) override;
    void OnUtf8Text(const char* value) override;
    void OnWideText(const FixedWideString* value) override;
    void OnNull() override { Failure(); }
    void OnIndexOutOfRange(uint32_t) override { Failure(); }
    void OnUnsupportedType(uint32_t) override { Failure(); }

private:
    void Print(const char* format, ...);
    void Failure();
    char* m_buffer = nullptr;
    uint32_t m_capacity = 0;
};

// Appends a value to a text; used to expand embedded paths in modifier arguments. A failure
// empties the whole output.
class ArgumentTextBindingReader : public BindingReader
{
public:
    using BindingReader::BindingReader;
    void Read(FixedString& out);

    void OnFloat(float value) override;
    void OnDouble(double value) override;
    void OnInt32(int32_t value) override;
    void OnInt16(int16_t value) override { OnInt32(value); }
    void OnInt64(int64_t value) override;
    void OnBool(uint8_t value) override;
    void OnStringId(uint32_t value) override;
    void OnTimeMicroseconds(int64_t value) override;
    void OnText(const char* value) override;
    void OnNull() override { Failure(); }
    void OnIndexOutOfRange(uint32_t) override { Failure(); }
    void OnUnsupportedType(uint32_t) override { Failure(); }

private:
    FixedString* Out() const { return static_cast<FixedString*>(m_output); }
    void Failure();
};
} // namespace DovBinding
