#include <cstring>

#include "resource/loader/loader_units.h"
#include "resource/loader/resource_database.h"
#include "resource/loader/resource_manager.h"

void FixUpUnit::Refuse(uint32_t status, const ResourceEntry& entry)
{
    // A refused fix-up outweighs a missing import; the first resource of the status that wins is
    // the one the load's failure names.
    if (status == m_status || (status == FixUpStatusImportMissing && m_status != LoadStatusDone))
        return;
    m_status = status;
    const uint32_t typeId = entry.handler != nullptr ? entry.handler->GetTypeId() : 0;
    m_refused = RefusedResource{entry.id.low, entry.id.high, typeId, 1};
}

bool FixUpUnit::FixingUp()
{
    ResourceTable* listTable = database->Table(m_message.listTable);
    ResourceId listId;
    listId.low = m_message.nameId;
    listId.high = m_message.part;
    const uint32_t listSlot = listTable != nullptr ? listTable->Find(listId, true, ResourceTable::MaskLoaded)
                                                   : ResourceTable::NotFound;
    if (listSlot == ResourceTable::NotFound)
        return true; // the bundle went away (its load failed): nothing to fix up
    const ResourceEntry& list = listTable->GetEntry(listSlot);
    if (list.data[MAIN] == 0 || list.size[MAIN] < sizeof(EntryListHeader))
        return true;
    EntryListHeader header;
    std::memcpy(&header, list.Main(), sizeof header);
    const uint32_t room = (list.size[MAIN] - uint32_t(sizeof header)) / uint32_t(sizeof(EntryListItem));
    const uint32_t count = header.count < room ? header.count : room;
    auto item = [&](uint32_t i, ResourceTable** table)
    {
        EntryListItem it;
        std::memcpy(&it, list.Main() + sizeof header + i * sizeof it, sizeof it);
        *table = database->Table(it.table);
        ResourceId id;
        id.low = it.idLow;
        id.high = it.idHigh;
        return *table != nullptr ? (*table)->Find(id, true, ResourceTable::MaskLoaded)
                                 : ResourceTable::NotFound;
    };

    // First pass: pointers and imports of the range that has arrived.
    if (m_message.first >= 0 && m_message.first <= m_message.last && m_finishing == 0)
    {
        const uint32_t last = uint32_t(m_message.last) < count ? uint32_t(m_message.last) : count - 1;
        for (uint32_t i = uint32_t(m_message.first); count > 0 && i <= last; ++i)
        {
            ResourceTable* table = nullptr;
            const uint32_t slot = item(i, &table);
            if (slot == ResourceTable::NotFound)
                continue;
            ResourceEntry& entry = table->GetEntry(slot);
            if (entry.handler == nullptr || entry.data[MAIN] == 0)
                continue;
            ResourceDeltas bases = {int32_t(entry.data[MAIN]), int32_t(entry.data[DISPOSABLE]), 0, 0};
            entry.handler->ResolvePointersInBlocks(bases, entry.Main(), entry.size);
            // A resource whose import found nothing would carry a null where data is expected:
            // the load fails rather than hand it out.
            if (!table->ResolveImports(slot))
                Refuse(FixUpStatusImportMissing, entry);
        }
    }
    if ((m_message.mode & FixUpModeFinish) == 0)
        return true;

    // Finishing: usable from here on, a budget per update.
    m_finishing = 1;
    uint32_t finished = 0;
    uint64_t bytes = 0;
    for (uint32_t i = m_resumeIndex; i < count; ++i)
    {
        ResourceTable* table = nullptr;
        const uint32_t slot = item(i, &table);
        if (slot == ResourceTable::NotFound)
            continue;
        ResourceEntry& entry = table->GetEntry(slot);
        table->SetState(slot, ResourceStateFixedUp);
        const bool fixUpRan = entry.handler != nullptr && entry.data[MAIN] != 0;
        bool usable = true;
        if (fixUpRan && !entry.handler->FixUpWithin(entry.Main(), entry.size[MAIN]))
        {
            // Not usable: acquires miss it, and the load reports the failure.
            usable = false;
            Refuse(LoadStatusFailed, entry);
        }
        else if (!table->ResolveImports(slot))
        {
            // An import still finds nothing: as unusable as a refused fix-up.
            usable = false;
            Refuse(FixUpStatusImportMissing, entry);
        }
        if (!usable)
        {
            // Whatever the handler took in its fix-up (a texture, a pool object) goes back now:
            // a loaded entry is freed without its handler, so nothing would release it later.
            if (fixUpRan)
                entry.handler->Release(entry.Main());
            table->SetState(slot, ResourceStateLoaded);
        }
        if (entry.data[DISPOSABLE] != 0)
        {
            if (entry.allocId[DISPOSABLE] != NoHeapBlock)
                table->GetHeap(DISPOSABLE).Free(entry.allocId[DISPOSABLE]);
            entry.allocId[DISPOSABLE] = NoHeapBlock;
            entry.data[DISPOSABLE] = 0;
            bytes += entry.size[DISPOSABLE];
        }
        ++finished;
        if ((finished >= ResourcesPerUpdate || bytes >= BytesPerUpdate) && i + 1 < count)
        {
            m_resumeIndex = i + 1;
            listTable->SetState(listSlot, ResourceStateLoaded);
            return false;
        }
    }
    listTable->SetState(listSlot, ResourceStateFixedUp);
    return true;
}

void FixUpUnit::Update()
{
    if (manager == nullptr || database == nullptr)
        return;
    for (;;)
    {
        switch (m_state)
        {
        case 0:
        {
            uint32_t size = 0;
            const void* head = inbox.Head(&size);
            if (head == nullptr)
                return;
            if (static_cast<const UnitMessage*>(head)->type != MessageFixUp || size < sizeof(FixUpMessage))
            {
                inbox.Pop();
                continue;
            }
            std::memcpy(&m_message, head, sizeof m_message);
            idle = 0;
            m_state = 1;
            break;
        }
        case 1:
            SetStateText("Open FixUp Contract");
            if (!database->Claim(m_ticket))
                return;
            m_resumeIndex = 0;
            m_finishing = 0;
            m_status = LoadStatusDone;
            m_refused = RefusedResource{};
            m_state = 2;
            break;
        case 2:
            SetStateText("Fixing Up");
            // The budget is spent: the rest follows next update, under the same claim.
            if (!FixingUp())
                return;
            m_state = 3;
            break;
        case 3:
            SetStateText("Close FixUp Contract");
            database->ReleaseClaim();
            m_state = 4;
            break;
        case 4:
        {
            if ((m_message.mode & FixUpModeAnswer) != 0 && m_message.sender >= 0)
            {
                FixUpFinishedMessage answer{};
                answer.type = MessageFixUpFinished;
                answer.sender = SenderUnset;
                answer.nameId = m_message.nameId;
                answer.part = m_message.part;
                answer.status = m_status;
                answer.refused = m_refused;
                PostReply(manager->GetUnit(uint32_t(m_message.sender)), &answer, sizeof answer);
            }
            inbox.Pop();
            idle = 1;
            m_state = 0;
            SetStateText("Idle");
            return;
        }
        default:
            m_state = 0;
            return;
        }
    }
}
