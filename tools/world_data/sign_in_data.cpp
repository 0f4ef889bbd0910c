/*
 * Builds two bundles of game-data tables, one of sign-in errors and one of account-detail choices.
 * Each builder takes plain values from the list functions, writes them as records into a
 * DataTable, and adds definitions that give every field's hashed name, type and offset. The
 * offsets are held twice, in the code that writes a record and in its definition, so the two must
 * change together. Record addresses are gathered as records are written and handed to Finish,
 * which makes the table's list in that order.
 */
#include "tools/world_data/sign_in_data.h"

#include "core/text/crc.h"
#include "tools/world_data/definition_bytes.h"
#include "tools/world_data/flow_data.h"
#include "tools/world_data/ui_data.h"

namespace WorldData
{
namespace sign_in_data
{
using FieldType::kFlag;
using FieldType::kInt;
using FieldType::kList;
using FieldType::kRecordAddress;
constexpr const char* kListDefinition = "SignInErrorListDef";
constexpr const char* kErrorDefinition = "SignInErrorDef";
// An error record: its definition and data address, then its fields.
constexpr uint32_t kHead = 12;
// Nine fields, the last a word at 32, so 32 + 4 = 36 bytes after the head.
constexpr uint32_t kBytes = 36;
constexpr const char* kItemListDefinition = "SignInItemListDef";
constexpr const char* kItemDefinition = "SignInItemDef";
// A text field: the offset of its characters from the field, and their room.
constexpr uint32_t kTextFieldBytes = 8;
constexpr uint32_t kStringType = 4;
// An item: its value's text field, its text id, then the value's characters.
constexpr uint32_t kItemValueAt = 0;
// The id sits between the 8-byte text field and the characters, so the characters are not next to
// the field that points at them.
constexpr uint32_t kItemDisplayAt = 8;
constexpr uint32_t kItemTextAt = 12;
// 12 + 15 + 1 = 28 bytes, the last one for the terminator.
constexpr uint32_t kItemBytes = kItemTextAt + kListValueCharacters + 1;

// A list of the items as one table, under its number.
Resource ItemTable(const std::string& name, uint32_t number, const std::vector<SignInListItem>& items)
{
    DataTable table(name, number, kItemListDefinition);
    std::vector<uint32_t> records;
    for (const SignInListItem& item : items)
    {
        const uint32_t at = table.Record(kItemDefinition, kHead, kItemBytes);
        const uint32_t data = at + kHead;
        // The offset counts from the field itself, not from the record or the table, hence the
        // subtraction; here it gives 12.
        table.Word(data + kItemValueAt, kItemTextAt - kItemValueAt);
        // The room includes the terminator: 15 + 1 = 16.
        table.Word(data + kItemValueAt + 4, kListValueCharacters + 1);
        table.Word(data + kItemDisplayAt, item.displayString);
        // A value longer than 15 characters is cut without an error, which leaves byte 27
        // unwritten for the terminator. "gb" fills bytes 12 and 13 only.
        for (size_t c = 0; c < item.value.size() && c < kListValueCharacters; ++c)
            table.Byte(data + kItemTextAt + uint32_t(c), uint8_t(item.value[c]));
        records.push_back(at);
    }
    return table.Finish(records);
}
} // namespace sign_in_data

std::vector<SignInErrorValues> SignInErrors()
{
    // The second row is marked by its default flag, its code being 0. Both rows offer a single
    // button, button2 being 0.
    return {
        {1, 0, kNotConnectedText, kNotConnectedHelpText, 0, 0, kContinueText, 0, 1},
        {0, 1, kSignInTitleText, kSignInFailedText, 0, 0, kContinueText, 0, 1},
    };
}

Bundle BuildSignInErrorBundle()
{
    using namespace sign_in_data;
    DataTable table("SignInErrors", kSignInErrorList, kListDefinition);
    std::vector<uint32_t> records;
    for (const SignInErrorValues& e : SignInErrors())
    {
        const uint32_t at = table.Record(kErrorDefinition, kHead, kBytes);
        const uint32_t data = at + kHead;
        table.Word(data + 0, uint32_t(e.errorEnum));
        // A single byte, matching the flag's size of 1 in the definition; the title still starts
        // at the next word, 8.
        table.Byte(data + 4, e.defaultError);
        table.Word(data + 8, e.title);
        table.Word(data + 12, e.description);
        table.Word(data + 16, e.prompts);
        table.Word(data + 20, e.icon);
        table.Word(data + 24, e.button1);
        table.Word(data + 28, e.button2);
        table.Word(data + 32, uint32_t(e.defaultButton));
        records.push_back(at);
    }
    Bundle bundle{kSignInErrorBundle, false, {}};
    bundle.resources.push_back(DefinitionResource(
        kListDefinition, {{StringCrc32("Errors"), kList | kRecordAddress, 1, DataTable::kRootList, 4}}));
    // Offsets count from the record's data, after its 12-byte head, and repeat those written in
    // the loop above.
    bundle.resources.push_back(DefinitionResource(kErrorDefinition, {{StringCrc32("ErrorEnum"), kInt, 1, 0, 4},
                                                                     {StringCrc32("DefaultError"), kFlag, 1, 4, 1},
                                                                     {StringCrc32("Title"), kInt, 1, 8, 4},
                                                                     {StringCrc32("Description"), kInt, 1, 12, 4},
                                                                     {StringCrc32("Prompts"), kInt, 1, 16, 4},
                                                                     {StringCrc32("Icon"), kInt, 1, 20, 4},
                                                                     {StringCrc32("Button1"), kInt, 1, 24, 4},
                                                                     {StringCrc32("Button2"), kInt, 1, 28, 4},
                                                                     {StringCrc32("DefaultButton"), kInt, 1, 32, 4}}));
    bundle.resources.push_back(table.Finish(records));
    return bundle;
}

std::vector<SignInListItem> CountryItems()
{
    return {{"gb", kUnitedKingdomText}, {"fr", kFranceText}, {"de", kGermanyText}, {"us", kUnitedStatesText}};
}

std::vector<SignInListItem> LanguageItems()
{
    return {{"en", kEnglishText}, {"fr", kFrenchText}, {"de", kGermanText}};
}

std::vector<SignInListItem> MonthItems()
{
    std::vector<SignInListItem> months;
    // The text ids must run consecutively from January: month 1 takes kJanuaryText itself and
    // month 12 takes kJanuaryText + 11.
    for (uint32_t m = 1; m <= 12; ++m)
        months.push_back({std::to_string(m), kJanuaryText + m - 1});
    return months;
}

Bundle BuildAccountDetailsBundle()
{
    using namespace sign_in_data;
    Bundle bundle{kAccountDetailsBundle, false, {}};
    bundle.resources.push_back(DefinitionResource(
        kItemListDefinition, {{StringCrc32("Items"), kList | kRecordAddress, 1, DataTable::kRootList, 4}}));
    // Value is declared with only its 8 bytes of offset and room; the characters at 12 belong to
    // no field of their own and are reached through that offset.
    bundle.resources.push_back(
        DefinitionResource(kItemDefinition, {{StringCrc32("Value"), kStringType, 1, kItemValueAt, kTextFieldBytes},
                                             {StringCrc32("DisplayString"), kInt, 1, kItemDisplayAt, 4}}));
    // All three tables share the two definitions above, so a change to the item layout affects
    // every list.
    bundle.resources.push_back(ItemTable("SignInCountries", kCountryList, CountryItems()));
    bundle.resources.push_back(ItemTable("SignInLanguages", kLanguageList, LanguageItems()));
    bundle.resources.push_back(ItemTable("SignInMonths", kMonthList, MonthItems()));
    return bundle;
}
} // namespace WorldData
