/*
 * Requests two tables in one list and answers lookups by walking their records from the start,
 * with no index kept. IsReady is polled to drive the load, and Shutdown clears the handles and
 * returns to the first state. Entries found are handles into the table's own resource, not copies.
 */
#include "gamelogic/managers/item_tables.h"

#include "app/modules/manager_call_log.h"
#include "gamelogic/game_logic_module.h"
#include "core/text/crc.h"
#include "gamelogic/managers/data_record_fields.h"
#include "gamelogic/managers/data_table.h"

void ItemTables::Construct(GameLogicModuleData* owner)
{
    ManagerCallLog::Record("ItemTables", "Construct");
    module = owner;
    loadState = 0;
    shutdownState = 0;
    tables[0] = tables[1] = {};
}

bool ItemTables::IsReady()
{
    ManagerCallLog::Record("ItemTables", "IsReady");
    switch (loadState)
    {
    case 0:
    case 1:
        // State 1 only marks that the wait has begun; each later call comes back here until the
        // bundle is in.
        loadState = 1;
        if (module == nullptr || module->gameplayBundles.state != 2)
            return false;
        loadState = 2;
        [[fallthrough]];
    case 2:
        acquireList.Reset();
        acquireList.AddResourceByNumber(kFirstTable, kTableType, &tables[0], 0, 0);
        acquireList.AddResourceByNumber(kSecondTable, kTableType, &tables[1], 0, 0);
        acquireList.Submit();
        // State 2 never outlasts a call, so the tables are requested once and later calls only
        // check the list.
        loadState = kLoaded;
        [[fallthrough]];
    case kLoaded:
        // An answered list counts as ready even if a table was not found; its handle is then null
        // and lookups in it find nothing.
        return !Contract::IsPending(acquireList.state);
    default:
        return false;
    }
}

bool ItemTables::Shutdown()
{
    ManagerCallLog::Record("ItemTables", "Shutdown");
    // Done at once: a list still out may answer into the handles later, which are the module's
    // own and read by nothing once it shuts down.
    tables[0] = tables[1] = {};
    loadState = 0;
    shutdownState = 2;
    return true;
}

void ItemTables::Release()
{
    ManagerCallLog::Record("ItemTables", "Release");
    module = nullptr;
}

DovResource::THandle ItemTables::FindEntry(uint32_t id) const
{
    for (const DovResource::THandle& table : tables)
    {
        // A null table gives a view with no readable records, so lookups before the load simply
        // find nothing.
        const DataTableView view(table);
        for (int32_t i = 0; i < view.GetReadableCount(); ++i)
        {
            // Asks for all 60 bytes although the id ends at byte 16, so an entry that is found
            // also holds its value at byte 56.
            const uint8_t* record = view.Record(i, kEntryBytes);
            if (record != nullptr && DataTableView::Word<uint32_t>(record + kIdByte) == id)
                return view.HandleOf(record);
        }
    }
    return {};
}

DovResource::THandle ItemTables::FindOwner(uint32_t elementId, uint32_t side) const
{
    if (side > 1)
        return {};
    const DataTableView view(tables[side]);
    const uint32_t field = StringCrc32(kElementsField);
    for (int32_t i = 0; i < view.GetReadableCount(); ++i)
    {
        const uint8_t* record = view.Record(i, kEntryBytes);
        uint32_t count = 0;
        // The count stays 0 for a null record or an unreadable list, so the loop below never
        // touches a null pointer.
        const uint8_t* elements = DataRecordWordList(view, record, field, count);
        for (uint32_t e = 0; e < count; ++e)
            if (DataTableView::Word<uint32_t>(elements + 4 * e) == elementId)
                return view.HandleOf(record);
    }
    return {};
}

uint32_t ItemTables::GetEntryValue(uint32_t id) const
{
    const DovResource::THandle entry = FindEntry(id);
    const uint8_t* at = entry.GetData();
    // A result of 0 may also be a stored value; Contains tells the two apart.
    return at != nullptr && entry.GetBytes() >= kEntryBytes ? DataTableView::Word<uint32_t>(at + kValueByte) : 0;
}
