#include "app/application/sign_in_error_records.h"

#include "core/text/crc.h"
#include "gamelogic/managers/data_record_fields.h"
#include "gamelogic/managers/data_table.h"
#include "resource/vastrel_definition.h"

namespace
{
uint32_t RecordWord(const DataTableView& view, const uint8_t* record, const char* field)
{
    const uint8_t* p = DataRecordField(view, record, StringCrc32(field), 4);
    return p != nullptr ? DataTableView::Word<uint32_t>(p) : 0;
}
} // namespace

namespace FlowSignIn
{
uint32_t ErrorRecordCount(const DovResource::THandle& list)
{
    const DataTableView view(list);
    return uint32_t(view.GetReadableCount());
}

bool ReadErrorRecord(const DovResource::THandle& list, uint32_t index, FlowSignInErrorRecord& out)
{
    const DataTableView view(list);
    if (index >= uint32_t(view.GetReadableCount()))
        return false;
    const uint8_t* record = view.Record(int32_t(index), sizeof(VastrelInstance));
    if (record == nullptr || DataRecordField(view, record, StringCrc32("ErrorEnum"), 4) == nullptr)
        return false;
    out = FlowSignInErrorRecord{};
    out.errorEnum = int32_t(RecordWord(view, record, "ErrorEnum"));
    const uint8_t* isDefault = DataRecordField(view, record, StringCrc32("DefaultError"), 1);
    out.defaultError = isDefault != nullptr ? *isDefault : 0;
    out.title = RecordWord(view, record, "Title");
    out.description = RecordWord(view, record, "Description");
    out.prompts = RecordWord(view, record, "Prompts");
    out.icon = RecordWord(view, record, "Icon");
    out.button[0] = RecordWord(view, record, "Button1");
    out.button[1] = RecordWord(view, record, "Button2");
    out.defaultButton = int32_t(RecordWord(view, record, "DefaultButton"));
    return true;
}
} // namespace FlowSignIn
