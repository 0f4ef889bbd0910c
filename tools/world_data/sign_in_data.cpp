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
constexpr uint32_t kBytes = 36;
} // namespace sign_in_data

std::vector<SignInErrorValues> SignInErrors()
{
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
} // namespace WorldData
