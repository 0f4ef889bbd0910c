#pragma once
#include <cstdint>

#include "resource/binding/typed_binding_readers.h"

class FixedWideString;

// Readers for the UI: localised, formatted text; colours through the UI palette; textures
// through the UI image table. The formatting itself belongs to the language manager, which the
// UI hands in behind the interfaces below.
namespace DovBinding
{
// What the formatted-text reader needs of the language manager.
class ILocalisedTextSource
{
public:
    // The localised text of a string identifier, or null when there is none.
    virtual const char16_t* LookUpString(uint32_t stringId) = 0;
    virtual void FormatFloatValue(FixedWideString& out, float value, uint32_t formatCode) = 0;
    virtual void FormatIntegerValue(FixedWideString& out, int32_t value, uint32_t formatCode) = 0;
    virtual void FormatRaceTime(FixedWideString& out, int64_t microseconds, bool withSign) = 0;
    virtual void FormatSeconds(FixedWideString& out, int64_t microseconds) = 0;
    virtual void FormatHours(FixedWideString& out, int64_t microseconds) = 0;
    virtual void FormatHoursMinutesSeconds(FixedWideString& out, int64_t microseconds) = 0;
    virtual void FormatTimeOfDay(FixedWideString& out, int64_t microseconds) = 0;
    virtual void FormatHoursString(FixedWideString& out, int64_t microseconds) = 0;
    virtual void FormatMediumTime(FixedWideString& out, int64_t microseconds) = 0;
    virtual void FormatDate(FixedWideString& out, const ::DateTime& date) = 0;
    virtual void FormatVector(FixedWideString& out, const KoMathVPU::Vector3& vector) = 0;
    virtual void FormatDefaultTime(FixedWideString& out, int64_t microseconds) = 0;
    virtual void FormatDefaultDate(FixedWideString& out, const ::DateTime& date) = 0;

protected:
    ~ILocalisedTextSource() = default;
};

// What the colour reader needs of the UI palette (colours packed byte 0 red ... byte 3 alpha).
class IColourPalette
{
public:
    // The palette's default colour when the index lies outside it.
    virtual void GetColourByIndex(uint32_t& out, int32_t index) = 0;
    // The palette's default colour when no entry has the hash.
    virtual void GetColourByHash(uint32_t& out, uint32_t nameHash) = 0;

protected:
    ~IColourPalette() = default;
};

// What the image reader needs of the UI image table.
class IImageTable
{
public:
    virtual const KoRaster* GetTextureById(uint32_t stringId) = 0;
    virtual const KoRaster* GetTextureByName(const char* name) = 0;

protected:
    ~IImageTable() = default;
};

// Format codes of the language manager's formatters.
namespace FormatCode
{
constexpr uint32_t kRaceTime = 3, kPlainNumber = 12, kInteger = 13, kRawInteger = 15, kPercentage = 16,
                   kCurrency = 17, kPrice = 18, kSpeed = 19, kGear = 20, kDistance = 23, kDistanceFullword = 24,
                   kDistanceNoword = 25, kLongDistance = 27, kLongDistanceFullword = 28, kLongDistanceRounded = 29,
                   kLongDistanceNoword = 30, kAsOrdinal = 31, kWithOrdinal = 32, kYear = 33, kWeight = 34,
                   kBounty = 35, kDefaultDate = 36;
} // namespace FormatCode

// The value formats a path's modifiers name, shared by the formatted-text reader and the feedback
// message formatter: a time by its TIME kind (the race time when none), a distance by its DIST
// kind, and the format codes of a float (12 when none) and of an integer (13 when none).
void FormatTimeByModifiers(ILocalisedTextSource& strings, FixedWideString& out, const BindingPath* modifiers,
                           int64_t microseconds);
void FormatDistanceByModifiers(ILocalisedTextSource& strings, FixedWideString& out, const BindingPath* modifiers,
                               float metres);
uint32_t FloatFormatCode(const BindingPath* modifiers);
uint32_t IntegerFormatCode(const BindingPath* modifiers);

constexpr uint32_t kCopMedalStrings = 597727;   // medals 1 to 3
constexpr uint32_t kRacerMedalStrings = 597807; // medals 1 to 3

class FormattedTextBindingReader : public BindingReader
{
public:
    FormattedTextBindingReader(BindingPath* path, const BindingManager* manager, ILocalisedTextSource* strings)
        : BindingReader(path, manager), m_strings(strings)
    {
    }
    // Replaces the output's text. The extra word is held for the read; no format reads it.
    void Read(FixedWideString& out, uint32_t extra);

    void OnFloat(float value) override;
    void OnDouble(double value) override { OnFloat(float(value)); }
    void OnInt32(int32_t value) override;
    void OnInt16(int16_t value) override;
    void OnUInt32(uint32_t value) override;
    void OnInt64(int64_t value) override;
    void OnTimeMicroseconds(int64_t value) override;
    void OnDateTime(::DateTime value) override;
    void OnVector3(const KoMathVPU::Vector3* value) override;
    void OnStringId(uint32_t value) override;
    void OnText(const char* value) override;
    void OnUtf8Text(const char* value) override;
    void OnWideText(const FixedWideString* value) override;
    void OnNull() override { Failure(); }
    void OnIndexOutOfRange(uint32_t) override { Failure(); }
    void OnUnsupportedType(uint32_t) override { Failure(); }

    uint32_t GetCachedStringId() const { return m_cachedId; }

private:
    FixedWideString* Out() const { return static_cast<FixedWideString*>(m_output); }
    void Failure();
    // True when a medal modifier handled the value (shown, out of range or missing).
    bool Medal(int32_t value);
    void ShowString(uint32_t stringId, bool failWhenMissing);
    void FormatTime(int64_t microseconds);
    void FormatDistance(float metres);

    ILocalisedTextSource* m_strings;
    uint32_t m_extra = 0;
    uint32_t m_cachedId = 0;
    const char16_t* m_cachedText = nullptr;
    uint8_t m_lookedUp = 0;
    uint8_t m_assignResult = 0;
};

class ColourBindingReader : public BindingReader
{
public:
    static constexpr uint32_t kWhite = 0xFFFFFFFFu;

    ColourBindingReader(BindingPath* path, const BindingManager* manager, IColourPalette* palette)
        : BindingReader(path, manager), m_palette(palette)
    {
    }
    void Read(uint32_t* colour);

    uint32_t GetKind() override { return 1; }
    void OnColour(uint32_t value) override { Store(value); }
    void OnInt32(int32_t value) override;
    void OnInt16(int16_t value) override { OnInt32(value); }
    void OnInt64(int64_t value) override { OnInt32(int32_t(uint32_t(uint64_t(value)))); }
    void OnBool(uint8_t value) override;
    void OnFloat(float value) override;
    void OnNull() override { Failure(); }
    void OnIndexOutOfRange(uint32_t) override { Failure(); }
    void OnUnsupportedType(uint32_t) override { Failure(); }

private:
    void Store(uint32_t value);
    void Failure();
    uint32_t ByHash(uint32_t hash);

    IColourPalette* m_palette;
};

// Byte-wise and HSV blends of two packed colours at t in 0..1.
uint32_t LerpColour(uint32_t from, uint32_t to, float t);
uint32_t HsvLerpColour(uint32_t from, uint32_t to, float t);

class ImageBindingReader : public TextureBindingReader
{
public:
    ImageBindingReader(BindingPath* path, const BindingManager* manager, IImageTable* images)
        : TextureBindingReader(path, manager), m_images(images)
    {
    }

    void OnStringId(uint32_t value) override;
    void OnText(const char* value) override;
    void OnUtf8Text(const char* value) override { OnText(value); }

private:
    IImageTable* m_images;
};
} // namespace DovBinding
