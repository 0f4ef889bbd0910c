/*
 * Steps two units of the loader: one looks up fixed-up resources for its callers, the other gives
 * back the resources of unloaded bundles. Both work from the head of their inbox under a claim and
 * pop a request only once it is answered or rejected, so a claim that can't be had simply leaves
 * the request for a later update. An unload first counts down the bundle's record; the last
 * reference makes ReleaseBundleEntries walk the list stored for that bundle and lower the count of
 * each resource it still finds.
 */
#include "resource/loader/loader_units.h"

#include <cstring>

#include "resource/loader/loader_messages.h"
#include "resource/loader/resource_database.h"
#include "resource/loader/resource_manager.h"

namespace
{
// Copies the message out of the ring, so the request stays usable whatever happens to the slot. A
// message longer than T is accepted and its tail ignored; a shorter one leaves `out` untouched.
template <class T> bool ReadMessage(const void* at, uint32_t size, T& out)
{
    if (at == nullptr || size < sizeof(T))
        return false;
    std::memcpy(&out, at, sizeof(T));
    return true;
}

// Bounded on both sides, because a name field may be full and carry no terminator. With both
// capacities equal to N, such a name keeps its first N - 1 characters.
void CopyName(char* to, uint32_t capacity, const char* from, uint32_t fromCapacity)
{
    uint32_t i = 0;
    for (; i + 1 < capacity && i < fromCapacity && from[i] != 0; ++i)
        to[i] = from[i];
    to[i] = 0;
}
} // namespace

void AcquireUnit::Update()
{
    uint32_t size = 0;
    while (const void* head = inbox.Head(&size))
    {
        idle = 0;
        SetStateText("Open Acquire Contract");
        // The lookup runs under the database's claim: while allocation, fix-up or a
        // defragmentation holds it, entries may be half made or moving, so the message waits
        // for the next update.
        uint32_t ticket[2];
        // Without a database no claim is needed: the request goes on and is answered as not found.
        if (database != nullptr && !database->Claim(ticket))
            return;
        AcquireMessage request;
        if (ReadMessage(head, size, request) && request.type == MessageAcquire)
        {
            AcquireAnswerMessage answer{};
            answer.type = MessageAcquireAnswer;
            answer.sender = SenderUnset;
            CopyName(answer.name, AcquireNameField, request.name, AcquireNameField);
            answer.idLow = request.idLow;
            answer.idHigh = request.idHigh;
            answer.status = AcquireStatusNotFound;
            answer.entryIndex = request.entryIndex;
            ResourceTable* table = database != nullptr ? database->Table(request.table) : nullptr;
            if (table != nullptr)
            {
                ResourceId id;
                id.low = request.idLow;
                id.high = request.idHigh;
                ResourceTable* foundIn = nullptr;
                const uint32_t slot = table->FindWithDependencies(id, false, ResourceTable::MaskFixedUp, &foundIn);
                if (slot != ResourceTable::NotFound)
                {
                    answer.status = AcquireStatusFound;
                    // The slot number belongs to the table the search ended in, which can be a
                    // dependency of the requested one, so the entry must come from `foundIn`.
                    answer.entry = &foundIn->GetEntry(slot);
                }
            }
            // Given back before the answer goes out, so nothing that the answer sets off runs
            // under this claim.
            if (database != nullptr)
                database->ReleaseClaim();
            Answer(request.contract, request.sender, request.entryIndex, &answer, sizeof answer);
        }
        else if (database != nullptr)
        {
            // A short message or one of another type gets no answer, but the claim still has to be
            // returned before it is popped.
            database->ReleaseClaim();
        }
        FinishRequest();
    }
}

void ReleaseBundleEntries(ResourceDatabase& database, ResourceTable& listTable, uint32_t nameId, uint32_t part)
{
    // The list is a resource itself: the name id is its low word and the part its high word, which
    // lets a bundle and its header have separate lists under one name.
    ResourceId listId;
    listId.low = nameId;
    listId.high = part;
    const uint32_t loadedOrFixed = ResourceTable::MaskLoaded | ResourceTable::MaskFixedUp;
    const uint32_t listSlot = listTable.Find(listId, true, loadedOrFixed);
    if (listSlot == ResourceTable::NotFound)
        return;
    const ResourceEntry& list = listTable.GetEntry(listSlot);
    if (list.data[MAIN] != 0 && list.size[MAIN] >= sizeof(EntryListHeader))
    {
        EntryListHeader header;
        std::memcpy(&header, list.Main(), sizeof header);
        const uint32_t room = (list.size[MAIN] - uint32_t(sizeof header)) / uint32_t(sizeof(EntryListItem));
        // The stored count is limited to what the entry's bytes can hold: a header that says 5 in
        // a list with room for 3 items gives 3 rounds.
        const uint32_t count = header.count < room ? header.count : room;
        for (uint32_t i = 0; i < count; ++i)
        {
            EntryListItem item;
            std::memcpy(&item, list.Main() + sizeof header + i * sizeof item, sizeof item);
            ResourceTable* table = database.Table(item.table);
            if (table == nullptr)
                continue;
            ResourceId id;
            id.low = item.idLow;
            id.high = item.idHigh;
            const uint32_t slot = table->Find(id, true, loadedOrFixed);
            // Gone already, or counted out by someone else: nothing to give back.
            if (slot == ResourceTable::NotFound || table->GetRefCount(slot) < 1)
                continue;
            // A resource shared by two bundles goes from 2 to 1 here and stays for the other one.
            const int16_t count2 = int16_t(table->GetRefCount(slot) - 1);
            table->SetRefCount(slot, count2);
            // Never fixed up (its load failed): nobody can use it, and the scan only frees
            // fixed-up resources.
            if (count2 < 1 && table->GetState(slot) == ResourceStateLoaded)
                table->FreeEntry(slot);
        }
    }
    // The list gives up its own reference only after the walk, since freeing it earlier would take
    // away the items being read.
    const int16_t own = int16_t(listTable.GetRefCount(listSlot) - 1);
    listTable.SetRefCount(listSlot, own);
    if (own < 1)
        listTable.FreeEntry(listSlot);
}

void BundleUnloadUnit::Update()
{
    if (inbox.IsEmpty())
        return;
    SetStateText("Bundle Unload Start");
    // The claim is tried last, so a missing manager or database can't leave it held. Every way out
    // below this line has to release it.
    if (manager == nullptr || database == nullptr || !manager->ClaimBundleRecords())
        return;
    if (database->defragmenting != 0)
    {
        manager->ReleaseBundleRecords();
        return;
    }
    idle = 0;
    uint32_t handled = 0;
    uint32_t size = 0;
    // With 12 requests waiting, 10 are answered in this update and 2 are left for the next.
    // Rejected messages don't count towards the limit.
    while (handled < MessagesPerUpdate)
    {
        const void* head = inbox.Head(&size);
        if (head == nullptr)
            break;
        BundleUnloadMessage request;
        if (!ReadMessage(head, size, request) || request.type != MessageUnloadBundle)
        {
            inbox.Pop();
            continue;
        }
        const uint32_t nameId = ResourceId::FromName(request.name).low;
        // Only the first table key of the request is used, both for the record and for the list;
        // -1 stands for no table.
        const int32_t tableKey = request.tableList != nullptr && request.tableCount > 0
                                     ? int32_t(request.tableList[0]) : -1;
        ResourceTable* listTable = tableKey >= 0 ? database->Table(uint32_t(tableKey)) : nullptr;
        bool wait = false;
        const uint32_t parts[2] = {BundleRecord::BundlePart, BundleRecord::HeaderPart};
        for (uint32_t p = 0; p < (request.withHeader != 0 ? 2u : 1u); ++p)
        {
            // Keeps a retried request from counting a part down twice. If the bundle is done but
            // its header is still loading, m_partsDone is 1, and the next update skips straight to
            // the header.
            if ((m_partsDone & (1u << p)) != 0)
                continue;
            BundleRecord* record = manager->FindBundleRecord(tableKey, nameId, parts[p]);
            if (record == nullptr)
            {
                // Never loaded, or unloaded already: nothing to count down.
                m_partsDone |= uint8_t(1u << p);
                continue;
            }
            // Still loading: its list is being built; try again once the load has answered.
            if (record->state != 2)
            {
                // The request stays at the head, so those behind it wait as well and keep their
                // order.
                wait = true;
                break;
            }
            // Resources are counted once per loaded bundle, not once per request: with a record
            // count of 3, two unloads only lower the record and the third releases the list.
            if (record->refCount > 1)
            {
                SetStateText("Decrementing Ref Count on Bundle");
                --record->refCount;
                m_partsDone |= uint8_t(1u << p);
                continue;
            }
            SetStateText("Free Resources");
            if (listTable != nullptr)
                ReleaseBundleEntries(*database, *listTable, nameId, parts[p]);
            manager->ClearBundleRecord(*record);
            m_partsDone |= uint8_t(1u << p);
        }
        if (wait)
            break;
        // The bits describe the head message only, so they must be zero before the next one is
        // looked at.
        m_partsDone = 0;
        BundleFinishedMessage answer{};
        answer.type = MessageUnloadFinished;
        answer.sender = SenderUnset;
        CopyName(answer.name, BundleNameField, request.name, BundleNameField);
        // Also reported when no record was found, so unloading a bundle that isn't loaded still
        // completes for the requester.
        answer.status = LoadStatusDone;
        Answer(request.contract, request.sender, request.entryIndex, &answer, sizeof answer);
        inbox.Pop();
        ++handled;
    }
    manager->ReleaseBundleRecords();
    idle = 1;
    SetStateText("Idle");
}
