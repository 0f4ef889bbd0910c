/*
 * Sets up a small bound world in memory for the binding tests. Registry supplies the heap and the
 * manager, and Fixture registers the types, then their properties, then its own Sample instance as
 * the root object. Path parses text against that manager, and evaluation reads the instance
 * through stored offsets and getter functions, so a test changes a result by changing a member.
 * The fakes give fixed answers, and some also record what they were asked, so tests can check
 * which call was made.
 */
#pragma once
// One bound type with a field or getter of every value code, published as "Sample", and the
// fakes the readers talk to: a named source, a palette, an image table and a language manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "core/text/fixed_wide_string.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_reader.h"
#include "resource/binding/ui_binding_readers.h"

// Completes the type that the reader header only forward-declares. It sits in the global namespace
// to match, so a test including this header cannot also include another definition.
struct KoRaster
{
    uint32_t id = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

namespace BindingTest
{
using DovBinding::EBindingValueType;
using Type = EBindingValueType;

struct Inner
{
    int32_t a;
    float b;
};

struct Child
{
    int32_t level;
};

// A member's type must agree with the code it is registered under, because the code decides how
// many bytes are copied. Order is free, since registration uses offsetof.
struct alignas(16) Sample
{
    int16_t i16 = -12;
    int32_t i32 = 5;
    int64_t i64 = 5000000000LL;
    double dbl = 2.0;
    uint32_t u32 = 1234567;
    float flt = 2.5f;
    uint8_t flag = 1;
    char inlineText[20] = "abc";
    const char* text = "abc";
    const char* utf8 = "caf\xc3\xa9";
    Inner inner[3] = {{1, 1.5f}, {2, 2.5f}, {3, 3.5f}};
    Child* child = nullptr;
    uint32_t stringId = 597000;
    const FixedWideString* wide = nullptr;
    int64_t time = 90500000;
    ::DateTime date;
    KoMathVPU::Vector4 v2{1.0f, 2.0f, 0.0f, 0.0f};
    KoMathVPU::Vector3 v3{1.0f, 2.0f, 3.0f, 0.0f};
    KoMathVPU::Vector4 v4{1.0f, 2.0f, 3.0f, 4.0f};
    KoMathVPU::Matrix44 m44{};
    const KoRaster* texture = nullptr;
    uint32_t colour = 0x80FF4020u;
    // The two words differ so that swapped halves are noticed; the first in memory arrives as low.
    uint32_t pair[2] = {0x11111111u, 0x22222222u};
    // Element k of a path, counted from 1, holds 9 + k: List[3] is 12.
    int32_t list[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    // When false, GetFloat returns before writing, and the evaluation ends in OnNull.
    bool getterHasValue = true;
    Child children[4] = {{100}, {101}, {102}, {103}};
};

// Copies exactly sizeof(T) bytes, so the deduced T must be the type that the registered code
// stands for. Returning true lets a getter end with this call.
template <class T> bool Write(void* out, const T& value)
{
    std::memcpy(out, &value, sizeof(T));
    return true;
}

inline bool GetFloat(void* object, void* out, uint32_t)
{
    Sample* s = static_cast<Sample*>(object);
    return s->getterHasValue && Write(out, s->flt);
}
// Getters receive a zero-based index: GetItem[8] arrives as 7 and yields 17. The registered count
// of 8 keeps it inside the list.
inline bool GetListItem(void* object, void* out, uint32_t index)
{
    return Write(out, static_cast<Sample*>(object)->list[index]);
}
inline bool GetChildAt(void* object, void* out, uint32_t index)
{
    Sample* s = static_cast<Sample*>(object);
    // GetChild is registered without a limit, so it has to check the range itself. GetChild[9]
    // arrives as 8 and has no value.
    if (index >= 4)
        return false;
    // An object reference is a pointer, so the child's address is written, not the child.
    return Write(out, &s->children[index]);
}
inline bool GetKeyed(void* object, void* out, uint32_t index)
{
    (void)object;
    // The path's key hash is used as a 1-based index and reaches the getter reduced by one, hence
    // the - 1.
    return Write(out, int32_t(index == StringCrc32("MAIN") - 1 ? 77 : 0));
}
inline bool GetNothing(void*, void*, uint32_t) { return false; }

// A module heap over a caller block and the manager that lists its properties in it.
struct Registry
{
    // The manager receives the heap's address before Init has run. Registration has to wait until
    // this body is done, which holds for Fixture because a base is constructed first.
    Registry() : manager("Game Logic Module", &heap) { EXPECT_TRUE(heap.Init(block.data(), kHeapBytes)); }

    static constexpr uint32_t kHeapBytes = 256 * 1024;
    // Declaration order matters: block, heap, manager are built in this order and destroyed in
    // reverse, so the manager goes before the heap it uses.
    CallerBlock block{kHeapBytes};
    MemoryHeap heap;
    DovBinding::BindingManager manager;
};

// Sample published as "Sample" with one property per value code.
struct Fixture : Registry
{
    Fixture()
    {
        auto& m = manager;
        EXPECT_TRUE(m.RegisterType("Inner", sizeof(Inner), "inner record"));
        EXPECT_TRUE(m.RegisterType("Child", sizeof(Child), "child"));
        EXPECT_TRUE(m.RegisterType("Sample", sizeof(Sample), "every code"));
        m.RegisterField("Inner", "A", nullptr, offsetof(Inner, a), 1, Type::Int32, 0, "");
        m.RegisterField("Inner", "B", nullptr, offsetof(Inner, b), 1, Type::Float, 0, "");
        m.RegisterField("Child", "Level", nullptr, offsetof(Child, level), 1, Type::Int32, 0, "");
#define FIELD(name, member, code) m.RegisterField("Sample", name, nullptr, offsetof(Sample, member), 1, code, 0, "")
        FIELD("I16", i16, Type::Int16);
        FIELD("I32", i32, Type::Int32);
        FIELD("I64", i64, Type::Int64);
        FIELD("Double", dbl, Type::Double);
        FIELD("U32", u32, Type::UInt32);
        FIELD("Float", flt, Type::Float);
        FIELD("Bool", flag, Type::Bool);
        FIELD("Text", text, Type::TextPointer);
        FIELD("Utf8", utf8, Type::Utf8TextPointer);
        FIELD("StringId", stringId, Type::StringId);
        FIELD("Wide", wide, Type::WideTextPointer);
        FIELD("Time", time, Type::TimeMicroseconds);
        FIELD("Date", date, Type::DateTime);
        FIELD("V2", v2, Type::Vector2);
        FIELD("V3", v3, Type::Vector3);
        FIELD("V4", v4, Type::Vector4);
        FIELD("M44", m44, Type::Matrix44);
        FIELD("Texture", texture, Type::Texture);
        FIELD("Colour", colour, Type::Colour);
        FIELD("Pair", pair, Type::Int64Pair);
#undef FIELD
        // The count is the array's 20 bytes, because inline text is indexed by character; keep it
        // equal to the member's size.
        m.RegisterField("Sample", "Inline", nullptr, offsetof(Sample, inlineText), 20, Type::InlineText, 0, "");
        m.RegisterField("Sample", "Inner", "Inner", offsetof(Sample, inner), 3, Type::Record, 0, "");
        m.RegisterField("Sample", "Child", "Child", offsetof(Sample, child), 1, Type::ObjectReference, 0, "");
        m.RegisterField("Sample", "List", nullptr, offsetof(Sample, list), 8, Type::Int32, 0, "");
        // Getters that ignore the index are registered with 1 after the code, and those that use
        // it with 2. A count of -1 lets any index from 1 up through, including a key's hash.
        m.RegisterMethod("Sample", "GetFloat", nullptr, GetFloat, 1, Type::Float, 1, "");
        m.RegisterMethod("Sample", "GetItem", nullptr, GetListItem, 8, Type::Int32, 2, "");
        m.RegisterMethod("Sample", "GetChild", "Child", GetChildAt, -1, Type::ObjectReference, 2, "");
        m.RegisterMethod("Sample", "GetKeyed", nullptr, GetKeyed, -1, Type::Int32, 2, "");
        m.RegisterMethod("Sample", "GetNothing", nullptr, GetNothing, 1, Type::Int32, 1, "");
        // Sixteen different values make a swapped row or column visible.
        sample.m44.rows[0] = {1, 2, 3, 4};
        sample.m44.rows[1] = {5, 6, 7, 8};
        sample.m44.rows[2] = {9, 10, 11, 12};
        sample.m44.rows[3] = {13, 14, 15, 16};
        // Adds 365 days, or 31,536,000 seconds, to the epoch, which gives the start of 1971.
        sample.date.SetFileTime(DateTime::kUnixEpoch + 86400ull * 365 * DateTime::kTicksPerSecond);
        // The manager is given the address of this member, so a Fixture must stay where it was
        // built; a copy's paths would not read the copy's sample.
        EXPECT_TRUE(m.RegisterObject("Sample", "Sample", &sample, "the sample"));
    }

    // The parse outcome is not checked, so malformed text still returns a path. A reader keeps
    // only a pointer to it, so hold the result in a local that outlives the reader.
    DovBinding::BindingPath Path(const char* text)
    {
        DovBinding::BindingPath path;
        path.Parse(text, &manager);
        return path;
    }

    Sample sample;
};

// Answers paths whose root is its name with a fixed integer.
class NamedSource : public DovBinding::IBindingNamedSource
{
public:
    const char* GetName() override { return "Source"; }
    bool Evaluate(const DovBinding::BindingPath& path, uint32_t one, DovBinding::BindingReader& reader) override
    {
        // Recorded before the decision, so declined requests count too.
        lastOne = one;
        ++calls;
        if (path.componentCount != 1 || !answer)
            return false;
        reader.OnInt32(42);
        return true;
    }
    bool answer = true;
    uint32_t lastOne = 0;
    int calls = 0;
};

class Palette : public DovBinding::IColourPalette
{
public:
    static constexpr uint32_t kDefault = 0xFF000000u;
    void GetColourByIndex(uint32_t& out, int32_t index) override
    {
        // The sign is tested first, so a negative index gets the default and never subscripts the
        // vector.
        out = index >= 0 && index < int32_t(colours.size()) ? colours[index] : kDefault;
    }
    void GetColourByHash(uint32_t& out, uint32_t hash) override
    {
        out = kDefault;
        // The two vectors run in parallel, so a name added without a colour would index past the
        // end. With duplicate names the last one wins.
        for (size_t i = 0; i < names.size(); ++i)
            if (StringCrc32(names[i]) == hash)
                out = colours[i];
    }
    std::vector<const char*> names{"RED", "BLUE"};
    std::vector<uint32_t> colours{0xFF0000FFu, 0x80FF0000u};
};

class Images : public DovBinding::IImageTable
{
public:
    const KoRaster* GetTextureById(uint32_t id) override { return id == 9 ? &byId : nullptr; }
    const KoRaster* GetTextureByName(const char* name) override
    {
        return std::strcmp(name, "abc") == 0 ? &byName : nullptr;
    }
    // The ids 1 and 2 reveal which lookup supplied the texture. The pointers handed out live only
    // as long as this object.
    KoRaster byId{1, 0, 0}, byName{2, 0, 0};
};

// Records which formatter ran with which code; texts are short markers.
class Language : public DovBinding::ILocalisedTextSource
{
public:
    const char16_t* LookUpString(uint32_t id) override
    {
        ++lookups;
        lastId = id;
        // This id lies inside the range below, so it must be tested first or it would give
        // "Medal". 597729 is left out of the range and returns null.
        if (id == 597728)
            return u"Silver";
        if (id == 597000)
            return u"Hello";
        if (id >= 597727 && id <= 597809 && id != 597729)
            return u"Medal";
        return nullptr;
    }
    void FormatFloatValue(FixedWideString& out, float value, uint32_t code) override
    {
        Record("float", code, double(value), out);
    }
    void FormatIntegerValue(FixedWideString& out, int32_t value, uint32_t code) override
    {
        Record("int", code, double(value), out);
    }
    void FormatRaceTime(FixedWideString& out, int64_t us, bool sign) override
    {
        Record(sign ? "split" : "race", 0, double(us), out);
    }
    void FormatSeconds(FixedWideString& out, int64_t us) override { Record("secs", 0, double(us), out); }
    void FormatHours(FixedWideString& out, int64_t us) override { Record("hours", 0, double(us), out); }
    void FormatHoursMinutesSeconds(FixedWideString& out, int64_t us) override { Record("hms", 0, double(us), out); }
    void FormatTimeOfDay(FixedWideString& out, int64_t us) override { Record("ofday", 0, double(us), out); }
    void FormatHoursString(FixedWideString& out, int64_t us) override { Record("hstr", 0, double(us), out); }
    void FormatMediumTime(FixedWideString& out, int64_t us) override { Record("med", 0, double(us), out); }
    void FormatDate(FixedWideString& out, const ::DateTime& date) override
    {
        Record("date", 0, double(date.GetYear()), out);
    }
    void FormatVector(FixedWideString& out, const KoMathVPU::Vector3& v) override
    {
        // Folds the vector into one number: 1, 2, 3 records 6. The w lane is not included.
        Record("vector", 0, double(v.x + v.y + v.z), out);
    }
    // The caller passes no code here, so a constant is recorded that sets the default formatters
    // apart from those recording 0.
    void FormatDefaultTime(FixedWideString& out, int64_t us) override { Record("deftime", 3, double(us), out); }
    void FormatDefaultDate(FixedWideString& out, const ::DateTime& date) override
    {
        Record("defdate", 36, double(date.GetYear()), out);
    }

    std::string lastKind;
    uint32_t lastCode = 0;
    double lastValue = 0;
    int lookups = 0;
    uint32_t lastId = 0;

private:
    // Keeps only the latest call. The kind also becomes the output text, so a test can check the
    // formatter either here or in the finished string.
    void Record(const char* kind, uint32_t code, double value, FixedWideString& out)
    {
        lastKind = kind;
        lastCode = code;
        lastValue = value;
        out.AssignNarrow(kind);
    }
};

inline std::string Narrow(const FixedWideString& text)
{
    std::string out;
    // Null text gives an empty string. Each unit is cut to one char, so only ASCII survives
    // intact.
    for (const char16_t* c = text.GetText(); c != nullptr && *c != 0; ++c)
        out += char(*c);
    return out;
}
} // namespace BindingTest
