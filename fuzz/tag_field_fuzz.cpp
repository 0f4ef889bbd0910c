// TagField texts from a telemetry server or a configuration: every reader on every field found,
// the walk over the fields, and the record operations and writers on a copy, which must stay
// terminated within its buffer.
#include "fuzz/fuzz_harness.h"
#include "netsdk/proto/tag_field.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Gets whatever TagFieldFind returned, untested, so each reader called here must also cope with
// the result for a name the text does not hold.
void ReadValue(const char* value)
{
    char text[32];
    DOV_FUZZ_CHECK(TagFieldGetRaw(value, text, sizeof text, "d") < int32_t(sizeof text));
    DOV_FUZZ_CHECK(std::strlen(text) < sizeof text);
    const int32_t length = TagFieldGetString(value, text, sizeof text, "d");
    // The returned length may exceed what strlen sees, so a decoded NUL inside the value would
    // pass, but neither may reach the buffer's size.
    DOV_FUZZ_CHECK(length >= 0 && length < int32_t(sizeof text) && std::strlen(text) <= size_t(length));
    // With no buffer and size 0 the result has no upper bound to meet; it must just not be
    // negative.
    DOV_FUZZ_CHECK(TagFieldGetString(value, nullptr, 0, "d") >= 0);
    uint8_t bytes[16];
    const int32_t count = TagFieldGetBinary(value, bytes, sizeof bytes);
    DOV_FUZZ_CHECK(count >= 0 && count <= int32_t(sizeof bytes));
    DOV_FUZZ_CHECK(TagFieldGetBinary(value, nullptr, 0) >= 0);
    (void)TagFieldGetNumber(value, 0);
    (void)TagFieldGetFlags(value, 0);
    (void)TagFieldGetAddress(value, 0);
    (void)TagFieldGetToken(value, 0);
    (void)TagFieldGetFloat(value, 0);
    (void)TagFieldGetDate(value, 1);
    int32_t parts[6];
    (void)TagFieldGetDateParts(value, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5], 0);
    uint32_t structure[6];
    DOV_FUZZ_CHECK(TagFieldGetStructure(value, "bwl4s*l", structure, sizeof structure) >= 0);
    for (int32_t index = 0; index < 4; ++index)
    {
        const int32_t item = TagFieldGetDelim(value, text, sizeof text, index, ',', "");
        DOV_FUZZ_CHECK(item >= 0 && item < int32_t(sizeof text));
    }
}

void CheckRecord(const char* record, size_t size)
{
    // strnlen returns size when it meets no NUL in the buffer, so the strict comparison proves a
    // terminator without reading past the end.
    DOV_FUZZ_CHECK(strnlen(record, size) < size);
}

void Run(const uint8_t* data, size_t size)
{
    size_t length = 0;
    const std::unique_ptr<char[]> text = dovfuzz::ExactText(data, size, &length);
    static const char* const kNames[] = {"IDENT", "STR", "TLM3", "N", "a", "AUTH", "x"};
    for (const char* name : kNames)
        ReadValue(TagFieldFind(text.get(), name));
    char name[16];
    const char* value = TagFieldFindNext(text.get(), name, sizeof name);
    // The cap of 64 fields bounds the time of a run. Each step starts from the value just found,
    // so the walk does not go back to the start of the text.
    for (int32_t i = 0; i < 64 && value != nullptr; ++i)
    {
        // A value lies after the start because its name precedes it. It may equal the end of the
        // text, where an empty last value points at the terminator.
        DOV_FUZZ_CHECK(value > text.get() && value <= text.get() + length);
        DOV_FUZZ_CHECK(std::strlen(name) < sizeof name);
        ReadValue(value);
        value = TagFieldFindNext(value, name, sizeof name);
    }

    // The same text as a record of a buffer twice its size, changed in place.
    const size_t bufferSize = length * 2 + 8;
    auto record = std::make_unique<char[]>(bufferSize);
    std::memcpy(record.get(), text.get(), length + 1);
    TagFieldDelete(record.get(), "a");
    CheckRecord(record.get(), bufferSize);
    TagFieldRename(record.get(), int32_t(bufferSize), "N", "NUMBER");
    CheckRecord(record.get(), bufferSize);
    TagFieldSetString(record.get(), int32_t(bufferSize), "STR", "a, b");
    CheckRecord(record.get(), bufferSize);
    TagFieldSetNumber64(record.get(), int32_t(bufferSize), "x", -123456789);
    CheckRecord(record.get(), bufferSize);
    // The value written is the whole original text, which is a separate allocation, so source and
    // destination do not overlap.
    TagFieldSetRaw(record.get(), int32_t(bufferSize), "IDENT", text.get());
    CheckRecord(record.get(), bufferSize);
    TagFieldFormat(record.get(), int32_t(bufferSize), "~A=%s B=# C=%x", "v w", 7, "IDENT");
    CheckRecord(record.get(), bufferSize);
    TagFieldDeleteList(record.get(), "A,B C");
    CheckRecord(record.get(), bufferSize);
    TagFieldNormalize(record.get(), ' ');
    CheckRecord(record.get(), bufferSize);
}

std::vector<std::string> Seeds()
{
    // Most names here are in kNames and are found by name; b and M are not, so the walk alone
    // reaches their values. The last text repeats a and ends without a newline.
    return {
        "IDENT=12\nSTR=00000001/-/RACE/LAPS/a,00000002/-/RACE/LAPS/b\nN=5\n",
        "a=\"quoted, with space\" x=$ff00ee b=%41%%\n",
        "TLM3=0000005A/-/GAME/PLYR/PROG/A=1&B=2,0000005B/-/BOOT/STRT/SESS/-\nM=1\nAUTH=k\n",
        "N=-$7fffffff\nx=2009.2.13-23:31:30\na=^\xc1\xc2\xc3\na=1.2.3.4",
    };
}
} // namespace

DOV_FUZZ_HARNESS(tag_field, Run, Seeds)
