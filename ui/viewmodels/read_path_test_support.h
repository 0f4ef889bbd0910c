/*
 * Turns one path evaluation into a plain record a test can compare. ReadPath parses the text
 * against the manager, runs a RecordingReader over the path, and returns the Answer that the
 * reader's callbacks filled in through Set. ExpectProperties works apart from that: it evaluates
 * nothing and compares a type's registered property records with a table of expected rows.
 */
#pragma once
// The screens' tests read a path and look at exactly which slot of the reader answered and with
// what: an id, a number, a text, a wide text, a position, a no-value or an out-of-range report.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "core/text/crc.h"
#include "core/text/fixed_wide_string.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_reader.h"

namespace read_path_test
{
enum class Slot
{
    None,
    Null,
    OutOfRange,
    Unsupported,
    Int32,
    UInt32,
    Int64,
    Bool,
    Float,
    Text,
    WideText,
    StringId,
    Vector3,
    Int64Pair,
    DateTime,
    Time,
};

struct Answer
{
    // Still None after a run when no callback fired, which differs from Null, where OnNull was
    // called.
    Slot slot = Slot::None;
    int64_t number = 0; // integers, ids, bools, the out-of-range number, the pair's 64 bits
    float value = 0.0f;
    float position[3] = {};
    std::string text; // 8-bit text, or the wide text narrowed
    // A value above 1 shows that one evaluation answered more than once; the slot is then that of
    // the last callback.
    int calls = 0;
};

class RecordingReader final : public DovBinding::BindingReader
{
public:
    using BindingReader::BindingReader;
    void Run() { Evaluate(); }

    void OnNull() override { Set(Slot::Null); }
    void OnIndexOutOfRange(uint32_t index) override { Set(Slot::OutOfRange).number = index; }
    void OnUnsupportedType(uint32_t code) override { Set(Slot::Unsupported).number = code; }
    void OnInt32(int32_t v) override { Set(Slot::Int32).number = v; }
    void OnUInt32(uint32_t v) override { Set(Slot::UInt32).number = v; }
    void OnInt64(int64_t v) override { Set(Slot::Int64).number = v; }
    void OnTimeMicroseconds(int64_t v) override { Set(Slot::Time).number = v; }
    void OnBool(uint8_t v) override { Set(Slot::Bool).number = v; }
    void OnFloat(float v) override { Set(Slot::Float).value = v; }
    void OnStringId(uint32_t v) override { Set(Slot::StringId).number = v; }
    // A null pointer is recorded as "(null)", since a std::string cannot be assigned one.
    // OnUtf8Text shares this slot, so a test cannot tell the two apart.
    void OnText(const char* v) override { Set(Slot::Text).text = v != nullptr ? v : "(null)"; }
    void OnUtf8Text(const char* v) override { Set(Slot::Text).text = v != nullptr ? v : "(null)"; }
    void OnInt64Pair(uint32_t low, uint32_t high) override
    {
        // The high half is widened before the shift, so its bits survive: low 5 and high 1 give
        // 4294967301.
        Set(Slot::Int64Pair).number = int64_t((uint64_t(high) << 32) | low);
    }
    void OnDateTime(::DateTime) override { Set(Slot::DateTime); }
    void OnVector3(const KoMathVPU::Vector3* v) override
    {
        Answer& a = Set(Slot::Vector3);
        a.position[0] = v->x;
        a.position[1] = v->y;
        a.position[2] = v->z;
    }
    void OnWideText(const FixedWideString* v) override
    {
        Answer& a = Set(Slot::WideText);
        // A null string or null text leaves the text empty. Narrowing suits only characters that
        // fit in a char.
        for (const char16_t* t = v != nullptr ? v->GetText() : nullptr; t != nullptr && *t != 0; ++t)
            a.text += char(*t);
    }

    Answer answer;

private:
    // Changes the slot and call count only, then lets the caller fill its field; fields set by an
    // earlier callback stay.
    Answer& Set(Slot slot)
    {
        answer.slot = slot;
        ++answer.calls;
        return answer;
    }
};

inline Answer ReadPath(const DovBinding::BindingManager& manager, const char* text)
{
    DovBinding::BindingPath path;
    path.Parse(text, &manager);
    // The reader is given the path's address, so the path must outlive it. Both end with this
    // function, hence the answer is returned by value.
    RecordingReader reader(&path, &manager);
    reader.Run();
    return reader.answer;
}
// One registered property of the type: its code, count, arity and description.
struct PropertyRow
{
    const char* name;
    DovBinding::EBindingValueType code;
    uint32_t count;
    uint32_t arity;
    const char* description;
};

inline void ExpectProperties(const DovBinding::BindingManager& manager, const char* typeName, const PropertyRow* rows,
                             uint32_t rowCount)
{
    const DovBinding::BindingTypeRecord* type = manager.FindType(StringCrc32(typeName));
    // A failed ASSERT leaves this helper only; the calling test carries on.
    ASSERT_NE(type, nullptr) << typeName;
    // The loop looks up just the expected rows, so this count is what catches an extra property.
    // Registration order is not compared.
    EXPECT_EQ(type->propertyCount, rowCount) << typeName;
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        const PropertyRow& row = rows[i];
        const DovBinding::BindingPropertyRecord* p = DovBinding::BindingManager::FindProperty(type, StringCrc32(row.name));
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_STREQ(p->name, row.name);
        EXPECT_EQ(p->valueCode, row.code) << row.name;
        EXPECT_EQ(p->count, row.count) << row.name;
        EXPECT_EQ(p->arity, row.arity) << row.name;
        EXPECT_STREQ(p->description, row.description) << row.name;
    }
}
} // namespace read_path_test
