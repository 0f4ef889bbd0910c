#include "app/application/sign_in_error_records.h"

#include <cstring>

#include <gtest/gtest.h>

#include "core/text/crc.h"
#include "platform/virtual_memory.h"
#include "resource/loader/resource_manager.h"
#include "resource/loader/resource_table.h"
#include "resource/vastrel_definition.h"

namespace
{
// An error list as the loader leaves it, in memory below 2 GiB: the table at 0 (root, record
// pointers at 48), its records at 64, 112 and 160 (data 12 bytes after each), the table's entry
// at 2048, the error definition's entry at 3072 with the definition at 3328.
class ErrorListInMemory
{
public:
    static constexpr uint32_t kBytes = 4096;
    static constexpr uint32_t kTableBytes = 256;

    ErrorListInMemory() : m_base(static_cast<uint8_t*>(platform::AllocateLow(kBytes)))
    {
        std::memset(m_base, 0, kBytes);
        static const VastrelFieldRecord fields[] = {
            {StringCrc32("ErrorEnum"), 0, 1, 0, 4},  {StringCrc32("DefaultError"), 2, 1, 4, 1},
            {StringCrc32("Title"), 0, 1, 8, 4},      {StringCrc32("Description"), 0, 1, 12, 4},
            {StringCrc32("Prompts"), 0, 1, 16, 4},   {StringCrc32("Icon"), 0, 1, 20, 4},
            {StringCrc32("Button1"), 0, 1, 24, 4},   {StringCrc32("Button2"), 0, 1, 28, 4},
            {StringCrc32("DefaultButton"), 0, 1, 32, 4}};
        auto* definition = reinterpret_cast<VastrelDefinition*>(m_base + 3328);
        auto* records = reinterpret_cast<VastrelFieldRecord*>(m_base + 3328 + sizeof(VastrelDefinition));
        std::memcpy(records, fields, sizeof fields);
        definition->fields = records;
        definition->fieldCount = int32_t(sizeof fields / sizeof fields[0]);
        s_definition = reinterpret_cast<ResourceEntry*>(m_base + 3072);
        s_definition->data[MAIN] = Address(3328);
        s_definition->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + sizeof fields);
        auto* table = reinterpret_cast<ResourceEntry*>(m_base + 2048);
        table->data[MAIN] = Address(0);
        table->size[MAIN] = kTableBytes;
        handle.entry = table;
        Word(32, Address(48));
        Word(36, 3);
    }
    ~ErrorListInMemory() { platform::Release(m_base, kBytes); }

    // Record n at 64 + 48 n of the definition (held or not), its nine words from `values`.
    void Record(uint32_t n, const uint32_t (&values)[9], bool held = true)
    {
        const uint32_t at = 64 + 48 * n;
        Word(48 + 4 * n, Address(at));
        const DovResource::THandle definition{held ? s_definition : reinterpret_cast<ResourceEntry*>(m_base + 3584), 0};
        std::memcpy(m_base + at, &definition, sizeof definition);
        Word(at + 8, Address(at + 12));
        for (uint32_t f = 0; f < 9; ++f)
            Word(at + 12 + 4 * f, values[f]);
    }
    void Word(uint32_t at, uint32_t value) { std::memcpy(m_base + at, &value, 4); }
    uint32_t Address(uint32_t at) const { return uint32_t(reinterpret_cast<uintptr_t>(m_base + at)); }

    static bool Held(const ResourceEntry* entry, uint32_t) { return entry == s_definition; }

    DovResource::THandle handle;

private:
    uint8_t* m_base;
    static inline ResourceEntry* s_definition = nullptr;
};

// Each record as the error screen reads it, field for field (every field its own value), the
// default flag from its byte alone; a record whose definition the loader does not hold is no
// record, nor is one past the table's count, and neither changes what the caller had.
TEST(SignInErrorRecords, EachRecordIsReadFieldForFieldAndNothingOutsideTheTable)
{
    ErrorListInMemory list;
    const ScopedHeldResourceEntryCheck held(ErrorListInMemory::Held);
    list.Record(0, {1, 0, 700015, 700016, 700031, 700032, 700018, 700033, 1});
    list.Record(1, {7, 0xFFFFFF01u, 700010, 700017, 0, 0, 700018, 700034, 2});
    list.Record(2, {9, 0, 1, 2, 3, 4, 5, 6, 7}, false);
    ASSERT_EQ(FlowSignIn::ErrorRecordCount(list.handle), 3u);

    FlowSignInErrorRecord r;
    ASSERT_TRUE(FlowSignIn::ReadErrorRecord(list.handle, 0, r));
    EXPECT_EQ(r.errorEnum, 1);
    EXPECT_EQ(r.defaultError, 0u);
    EXPECT_EQ(r.title, 700015u);
    EXPECT_EQ(r.description, 700016u);
    EXPECT_EQ(r.prompts, 700031u);
    EXPECT_EQ(r.icon, 700032u);
    EXPECT_EQ(r.button[0], 700018u);
    EXPECT_EQ(r.button[1], 700033u);
    EXPECT_EQ(r.defaultButton, 1);
    EXPECT_STREQ(r.buttonExit[0], "");

    ASSERT_TRUE(FlowSignIn::ReadErrorRecord(list.handle, 1, r));
    EXPECT_EQ(r.errorEnum, 7);
    EXPECT_EQ(r.defaultError, 1u) << "the flag is one byte";
    EXPECT_EQ(r.title, 700010u);
    EXPECT_EQ(r.description, 700017u);
    EXPECT_EQ(r.prompts, 0u) << "nothing of the record before";
    EXPECT_EQ(r.button[1], 700034u);
    EXPECT_EQ(r.defaultButton, 2);

    FlowSignInErrorRecord untouched;
    untouched.errorEnum = 55;
    EXPECT_FALSE(FlowSignIn::ReadErrorRecord(list.handle, 2, untouched)) << "its definition is not loaded";
    EXPECT_FALSE(FlowSignIn::ReadErrorRecord(list.handle, 3, untouched)) << "past the count";
    EXPECT_EQ(untouched.errorEnum, 55);

    list.Word(36, 0x40000000u);
    EXPECT_EQ(FlowSignIn::ErrorRecordCount(list.handle), 0u) << "a count whose pointers leave the table";
    EXPECT_FALSE(FlowSignIn::ReadErrorRecord(list.handle, 0, untouched));
    EXPECT_EQ(FlowSignIn::ErrorRecordCount(DovResource::THandle{}), 0u);
}
} // namespace
