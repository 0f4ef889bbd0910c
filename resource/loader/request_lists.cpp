/*
 * Collects work for the resource manager in linked chains and tracks it until it has been
 * answered. A caller fills a list with its Add methods and calls Submit, which indexes the chain
 * and posts the entries one by one; the index comes back with the answer, so OnMessage finds the
 * entry, writes the caller's result and ends the list when the replies reach the count. Entries
 * and text copies live in the manager's request arena. BundleResourceRequest runs an acquire list
 * after a load list; the memory resource lists finish inside Submit.
 */
#include "resource/loader/request_lists.h"

#include <cstring>
#include <iterator>
#include <new>

#include "core/memory/memory_heap.h"
#include "core/text/bounded_print.h"
#include "core/text/language.h"
#include "core/text/md5.h"
#include "resource/loader/loader_messages.h"
#include "resource/loader/memory_resource_lists.h"
#include "resource/loader/resource_id.h"
#include "resource/loader/resource_manager.h"

namespace
{
constexpr uint32_t ArenaAlignment = 16;
constexpr uint32_t Pending = 2;

void SetPending(uint32_t* completion)
{
    if (completion != nullptr)
        *completion = Pending;
}

// Copies the status out by byte offset, as the answer is an untyped block whose alignment is not
// known. An answer too short for the whole word gives the fallback: with a status at offset 8, 11
// bytes are too few and 12 are enough.
uint32_t ReadStatus(const void* answer, uint32_t size, uint32_t offset, uint32_t fallback)
{
    if (answer == nullptr || size < offset + sizeof(uint32_t))
        return fallback;
    uint32_t status;
    std::memcpy(&status, static_cast<const uint8_t*>(answer) + offset, sizeof status);
    return status;
}
} // namespace

// --- Shared bookkeeping --------------------------------------------------------------------------

template <class Entry> MemoryHeap* RequestList<Entry>::Arena()
{
    ResourceManager* manager = GetResourceManager();
    return manager != nullptr ? &manager->GetRequestArena() : nullptr;
}

template <class Entry> void* RequestList<Entry>::ArenaAllocate(uint32_t size)
{
    MemoryHeap* arena = Arena();
    void* block = arena != nullptr ? arena->Allocate(size, ArenaAlignment) : nullptr;
    // arenaAllocs counts the blocks this list holds, so a failed allocation must not raise it.
    if (block != nullptr)
        ++arenaAllocs;
    return block;
}

// Null is accepted, so error paths and FreeAll can pass a copy or index array that was not made.
// With no manager the block is left alone and the count stays as it was.
template <class Entry> void RequestList<Entry>::ArenaFree(void* block)
{
    MemoryHeap* arena = Arena();
    if (block == nullptr || arena == nullptr)
        return;
    arena->Free(block);
    --arenaAllocs;
}

// Links the entry at the tail before its fields are filled. Nothing here unlinks a single entry,
// so callers make the allocations that may fail, such as text copies, before this call. The zero
// fill gives unset fields their meaning: no name, no memory data, end of chain.
template <class Entry> Entry* RequestList<Entry>::NewEntry()
{
    auto* entry = static_cast<Entry*>(ArenaAllocate(sizeof(Entry)));
    if (entry == nullptr)
        return nullptr;
    std::memset(entry, 0, sizeof(Entry));
    if (tail != nullptr)
        tail->next = entry;
    else
        head = entry;
    tail = entry;
    ++count;
    return entry;
}

template <class Entry> char* RequestList<Entry>::CopyText(const char* text)
{
    const size_t length = std::strlen(text);
    // The size passed on is 32 bits wide and includes the terminator: a length of 0xFFFFFFFF plus
    // 1 would wrap to 0, and the copy would then overrun the block.
    if (length >= 0xFFFFFFFFu)
        return nullptr;
    auto* copy = static_cast<char*>(ArenaAllocate(uint32_t(length + 1)));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// Makes an array of pointers in the order of adding, so an entry index from an answer leads
// straight to its entry: after three adds, index 2 is the last one. The array is sized by count,
// which therefore has to match the chain's length.
template <class Entry> bool RequestList<Entry>::BuildEntries()
{
    entries = static_cast<Entry**>(ArenaAllocate(uint32_t(count * sizeof(Entry*))));
    if (entries == nullptr)
        return false;
    uint32_t i = 0;
    for (Entry* e = head; e != nullptr; e = e->next)
        entries[i++] = e;
    return true;
}

template <class Entry> void RequestList<Entry>::FreeAll()
{
    Entry* e = head;
    while (e != nullptr)
    {
        Entry* next = e->next;
        ArenaFree(e->name);
        // Compiled in only for entry types with a headerName member; the others share this loop
        // without needing one.
        if constexpr (requires(Entry* x) { x->headerName; })
            ArenaFree(e->headerName);
        ArenaFree(e);
        e = next;
    }
    ArenaFree(entries);
    head = tail = nullptr;
    entries = nullptr;
}

// Makes the list empty and idle. The lists number their phases differently, so the caller names
// the one to land on: a load list goes from 1 through 2 to 3, an unload list from 0 through 1 to
// 2.
template <class Entry> void RequestList<Entry>::ClearChain(int32_t resetPhase)
{
    FreeAll();
    state = StateIdle;
    phase = resetPhase;
    count = 0;
    replies = 0;
}

// --- Bundle load list ----------------------------------------------------------------------------

void BundleLoadList::Reset()
{
    ClearChain(1);
}

// The text is copied first and the entry made last, since NewEntry links it at once; when a step
// fails, the copies are freed and the chain is unchanged. The completion word turns pending only
// on success. The answer writes to it again, so it must stay valid until then.
bool BundleLoadList::AddBundleWithHeader(const char* name, uint32_t headerWord0, uint32_t headerWord1,
                                         uint32_t table, uint32_t* completion, const char* headerName,
                                         uint32_t flags)
{
    if (name == nullptr)
        return false;
    char* nameCopy = CopyText(name);
    char* headerCopy = headerName != nullptr ? CopyText(headerName) : nullptr;
    BundleLoadEntry* entry = nameCopy != nullptr && (headerName == nullptr || headerCopy != nullptr)
                                 ? NewEntry()
                                 : nullptr;
    if (entry == nullptr)
    {
        ArenaFree(nameCopy);
        ArenaFree(headerCopy);
        return false;
    }
    entry->name = nameCopy;
    entry->headerWords[0] = headerWord0;
    entry->headerWords[1] = headerWord1;
    entry->flags = flags;
    entry->tableCount = 1;
    entry->table[0] = table;
    entry->completion = completion;
    entry->headerName = headerCopy;
    SetPending(completion);
    return true;
}

bool BundleLoadList::AddBundle(const char* name, uint32_t table, uint32_t* completion, uint32_t flags)
{
    return AddBundleWithHeader(name, 0, 0, table, completion, nullptr, flags);
}

bool BundleLoadList::AddHeaderBundle(const char* name, uint32_t headerWord0, uint32_t headerWord1,
                                     uint32_t table, uint32_t* completion, const char* headerName,
                                     uint32_t flags)
{
    return AddBundleWithHeader(name, headerWord0, headerWord1, table, completion, headerName,
                               flags | FlagHeaderBundle);
}

bool BundleLoadList::AddBundleInFolder(const char* folder, const char* name, uint32_t table,
                                       uint32_t* completion, uint32_t flags)
{
    // A stack buffer is enough because CopyText takes its own copy. A null part counts as empty
    // text: folder en and name menu give en/menu, a null folder gives /menu.
    char path[FolderNameCapacity];
    FormatToBuffer(path, sizeof path, "%s/%s", folder != nullptr ? folder : "", name != nullptr ? name : "");
    return AddBundle(path, table, completion, flags);
}

bool BundleLoadList::ResetAndAddBundle(const char* name, uint32_t table, uint32_t* completion, uint32_t flags)
{
    Reset();
    return AddBundle(name, table, completion, flags);
}

// Compares the MD5 of the data with a digest of exactly 32 hex digits, upper-case letters folded
// to lower case. A shorter digest fails at its terminator, which differs from any hex digit, so
// the loop stops before reading past it; a longer one fails the last check.
bool BundleLoadList::DigestMatches(const void* data, uint32_t size, const char* digest)
{
    if (data == nullptr || digest == nullptr)
        return false;
    Md5Context context;
    Md5Init(&context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Md5Update takes its length as an int, so the data goes in pieces of at most 1 GiB; 2.5 GiB
    // is fed as 1, 1 and 0.5.
    constexpr uint32_t Chunk = 1u << 30;
    for (uint32_t done = 0; done < size;)
    {
        const uint32_t n = size - done < Chunk ? size - done : Chunk;
        Md5Update(&context, bytes + done, int(n));
        done += n;
    }
    char hex[33];
    Md5Final(&context, hex, sizeof hex);
    for (uint32_t i = 0; i < 32; ++i)
    {
        char c = digest[i];
        if (c >= 'A' && c <= 'F')
            c = char(c - 'A' + 'a');
        if (c != hex[i])
            return false;
    }
    return digest[32] == 0;
}

// Queues a bundle whose bytes are already in memory, once its digest has matched. The checks run
// left to right, so the data is hashed only after the cheap tests, and an entry is added only
// after the hash. Unlike AddBundle, a refusal writes the failed status to the completion word.
bool BundleLoadList::AddBundleFromMemory(const char* name, const void* data, uint32_t size, uint32_t table,
                                         uint32_t* completion, const char* digest, uint32_t flags)
{
    const bool accepted = name != nullptr && data != nullptr && size != 0 && (flags & FlagMemoryDelta) == 0 &&
                          DigestMatches(data, size, digest) &&
                          AddBundleWithHeader(name, 0, 0, table, completion, nullptr, flags & ~FlagMemoryDelta);
    if (!accepted)
    {
        if (completion != nullptr)
            *completion = LoadStatusFailed;
        return false;
    }
    // The successful add made this entry the tail. The pointer is stored, not the bytes, so the
    // data must stay in place at least until Submit has passed it on.
    tail->data = data;
    tail->dataSize = size;
    return true;
}

namespace
{
// With onlyWhenAbsent set, a table already present counts as success, even in a full array. Given
// tables 5 and 9, adding 9 then leaves two; without the flag it becomes the third if there is
// room. A table that would need a new place in a full array is refused.
bool AppendTable(uint32_t* tables, uint32_t& count, uint32_t capacity, uint32_t table, bool onlyWhenAbsent)
{
    if (onlyWhenAbsent)
        for (uint32_t i = 0; i < count && i < capacity; ++i)
            if (tables[i] == table)
                return true;
    if (count >= capacity)
        return false;
    tables[count++] = table;
    return true;
}
} // namespace

// Works on the entry added last, so it must follow that entry's Add and come before the next one;
// with an empty list it returns false.
bool BundleLoadList::AddTableToLast(uint32_t table, bool onlyWhenAbsent)
{
    return tail != nullptr &&
           AppendTable(tail->table, tail->tableCount, uint32_t(std::size(tail->table)), table, onlyWhenAbsent);
}

// Posts the entries and leaves the rest to OnMessage. The state turns to waiting before the first
// post because OnMessage ignores answers in any other state, and an answer may arrive while the
// loop is still running.
void BundleLoadList::Submit()
{
    state = StateWaiting;
    phase = 2;
    replies = 0;
    const int32_t total = count;
    // Nothing to wait for: done at once rather than waiting for ever.
    if (total == 0 || !BuildEntries())
    {
        // The words are set before ClearChain frees the entries that point to them. The list
        // itself still ends as complete, written after ClearChain because that leaves the state
        // idle; the failure shows only in the completion words.
        for (BundleLoadEntry* e = head; e != nullptr; e = e->next)
            if (e->completion != nullptr)
                *e->completion = LoadStatusFailed;
        ClearChain(3);
        state = StateComplete;
        return;
    }
    ResourceManager* manager = GetResourceManager();
    for (int32_t i = 0; i < total; ++i)
    {
        BundleLoadEntry* e = entries[i];
        bool posted = false;
        if (manager != nullptr)
            posted = e->headerName != nullptr
                         ? manager->PostLoadWithHeader(e->name, e->headerName, e->headerWords, e->table,
                                                       e->tableCount, e->flags, this, uint32_t(i))
                         : manager->PostLoad(e->name, e->table, e->tableCount, e->flags, this, uint32_t(i),
                                             e->data, e->dataSize);
        if (!posted)
        {
            // No unit will answer it: answer it here, so the caller does not wait for ever.
            BundleFinishedMessage answer{};
            answer.type = MessageLoadFinished;
            answer.sender = SenderClient;
            answer.status = LoadStatusFailed;
            Notify(&answer, sizeof answer, SenderClient, uint32_t(i));
        }
    }
}

// Answers may come in any order, as entryIndex picks the entry, but an entry must be answered
// once: replies counts answers, not entries. With three entries, two answers leave the list
// waiting and the third frees the chain and completes it.
void BundleLoadList::OnMessage(const void* answer, uint32_t size, int32_t senderUnit, uint32_t entryIndex)
{
    (void)senderUnit;
    BundleLoadEntry* entry = EntryAt(entryIndex);
    if (entry == nullptr || state != StateWaiting)
        return;
    if (entry->completion != nullptr)
        *entry->completion = ReadStatus(answer, size, offsetof(BundleFinishedMessage, status), LoadStatusFailed);
    if (++replies == count)
    {
        phase = 3;
        FreeAll();
        count = 0;
        replies = 0;
        // Complete comes last, when the chain is gone and the counters are zero, so the list can
        // then be filled again without a Reset.
        state = StateComplete;
    }
}

// --- Bundle unload list --------------------------------------------------------------------------

void BundleUnloadList::Reset()
{
    ClearChain(0);
}

bool BundleUnloadList::Add(const char* name, uint32_t table, uint32_t* completion, uint8_t withHeader)
{
    if (name == nullptr)
        return false;
    char* nameCopy = CopyText(name);
    BundleUnloadEntry* entry = nameCopy != nullptr ? NewEntry() : nullptr;
    if (entry == nullptr)
    {
        ArenaFree(nameCopy);
        return false;
    }
    entry->name = nameCopy;
    entry->table = table;
    entry->completion = completion;
    // The first table is stored twice, but Submit posts tableList, so that is the one
    // AddTableToLast extends.
    entry->tableCount = 1;
    entry->tableList[0] = table;
    entry->withHeader = withHeader;
    SetPending(completion);
    return true;
}

bool BundleUnloadList::AddTableToLast(uint32_t table, bool onlyWhenAbsent)
{
    return tail != nullptr && AppendTable(tail->tableList, tail->tableCount, uint32_t(std::size(tail->tableList)),
                                          table, onlyWhenAbsent);
}

bool BundleUnloadList::AddBundle(const char* name, uint32_t table, uint32_t* completion)
{
    return Add(name, table, completion, 0);
}

bool BundleUnloadList::AddBundleWithHeader(const char* name, uint32_t table, uint32_t* completion)
{
    return Add(name, table, completion, 1);
}

bool BundleUnloadList::AddBundleInFolder(const char* folder, const char* name, uint32_t table,
                                         uint32_t* completion)
{
    char path[BundleLoadList::FolderNameCapacity];
    FormatToBuffer(path, sizeof path, "%s/%s", folder != nullptr ? folder : "", name != nullptr ? name : "");
    return AddBundle(path, table, completion);
}

bool BundleUnloadList::AddLocalisedBundle(const char* name, uint32_t table, uint32_t language, uint32_t* completion)
{
    return AddBundleInFolder(LanguageCodeText(language), name, table, completion);
}

bool BundleUnloadList::ResetAndAddBundle(const char* name, uint32_t table, uint32_t* completion)
{
    Reset();
    return AddBundle(name, table, completion);
}

// Works like the load list's Submit with its own phases, 1 while waiting and 2 when done. An entry
// that could not be posted is answered here with a failed status, so it still counts towards the
// replies.
void BundleUnloadList::Submit()
{
    state = StateWaiting;
    phase = 1;
    replies = 0;
    const int32_t total = count;
    if (total == 0 || !BuildEntries())
    {
        for (BundleUnloadEntry* e = head; e != nullptr; e = e->next)
            if (e->completion != nullptr)
                *e->completion = LoadStatusFailed;
        ClearChain(2);
        state = StateComplete;
        return;
    }
    ResourceManager* manager = GetResourceManager();
    for (int32_t i = 0; i < total; ++i)
    {
        BundleUnloadEntry* e = entries[i];
        const bool posted = manager != nullptr && manager->PostUnload(e->name, e->withHeader, e->tableList,
                                                                      e->tableCount, this, uint32_t(i));
        if (!posted)
        {
            BundleFinishedMessage answer{};
            answer.type = MessageUnloadFinished;
            answer.sender = SenderClient;
            answer.status = LoadStatusFailed;
            Notify(&answer, sizeof answer, SenderClient, uint32_t(i));
        }
    }
}

void BundleUnloadList::OnMessage(const void* answer, uint32_t size, int32_t senderUnit, uint32_t entryIndex)
{
    (void)senderUnit;
    BundleUnloadEntry* entry = EntryAt(entryIndex);
    if (entry == nullptr || state != StateWaiting)
        return;
    if (entry->completion != nullptr)
        *entry->completion = ReadStatus(answer, size, offsetof(BundleFinishedMessage, status), LoadStatusFailed);
    if (++replies == count)
    {
        phase = 2;
        FreeAll();
        count = 0;
        replies = 0;
        state = StateComplete;
    }
}

// --- Acquire list --------------------------------------------------------------------------------

void ResourceAcquireList::Reset()
{
    ClearChain(1);
}

// Unlike a bundle's completion word, the handle is left untouched here. It is first written by
// Submit or by the answer, so it says nothing until then.
bool ResourceAcquireList::AddResource(uint32_t idLow, uint32_t idHigh, uint32_t table,
                                      DovResource::THandle* handleOut)
{
    ResourceAcquireEntry* entry = NewEntry();
    if (entry == nullptr)
        return false;
    entry->idLow = idLow;
    entry->idHigh = idHigh;
    entry->table = table;
    entry->handleOut = handleOut;
    return true;
}

// Copies the name before adding the entry, so a failed copy leaves the chain as it was. The name
// and the id derived from it are both kept: Submit posts by name when there is one, and the id
// goes into the answer it makes up when posting fails.
bool ResourceAcquireList::AddResourceByName(const char* name, uint32_t table, DovResource::THandle* handleOut)
{
    if (name == nullptr)
        return false;
    char* nameCopy = CopyText(name);
    if (nameCopy == nullptr)
        return false;
    const ResourceId id = ResourceId::FromName(name);
    if (!AddResource(id.low, id.high, table, handleOut))
    {
        ArenaFree(nameCopy);
        return false;
    }
    tail->name = nameCopy;
    return true;
}

bool ResourceAcquireList::AddResourceByNumber(uint32_t number, uint32_t table, DovResource::THandle* handleOut,
                                              uint16_t subtype, uint8_t group)
{
    const ResourceId id = ResourceId::Numbered(number, subtype, group);
    return AddResource(id.low, id.high, table, handleOut);
}

bool ResourceAcquireList::ResetAndAddResource(uint32_t idLow, uint32_t idHigh, uint32_t table,
                                              DovResource::THandle* handleOut)
{
    Reset();
    return AddResource(idLow, idHigh, table, handleOut);
}

bool ResourceAcquireList::ResetAndAddByName(const char* name, uint32_t table, DovResource::THandle* handleOut)
{
    Reset();
    return AddResourceByName(name, table, handleOut);
}

bool ResourceAcquireList::ResetAndAddByNumber(uint32_t number, uint32_t table, DovResource::THandle* handleOut,
                                              uint16_t subtype, uint8_t group)
{
    Reset();
    return AddResourceByNumber(number, table, handleOut, subtype, group);
}

// The final state carries an outcome: an empty list is complete, while one whose index array could
// not be made reports not found and hands out empty handles.
void ResourceAcquireList::Submit()
{
    state = StateWaiting;
    phase = 3;
    replies = 0;
    const int32_t total = count;
    if (total == 0 || !BuildEntries())
    {
        const bool nothingAsked = total == 0;
        for (ResourceAcquireEntry* e = head; e != nullptr; e = e->next)
            if (e->handleOut != nullptr)
                *e->handleOut = DovResource::THandle();
        ClearChain(4);
        state = nothingAsked ? StateComplete : int32_t(AcquireStatusNotFound);
        return;
    }
    ResourceManager* manager = GetResourceManager();
    for (int32_t i = 0; i < total; ++i)
    {
        ResourceAcquireEntry* e = entries[i];
        bool posted = false;
        if (manager != nullptr)
            posted = e->name != nullptr ? manager->PostAcquireByName(e->name, e->table, this, uint32_t(i))
                                        : manager->PostAcquireById(e->idLow, e->idHigh, e->table, this, uint32_t(i));
        if (!posted)
        {
            AcquireAnswerMessage answer{};
            answer.type = MessageAcquireAnswer;
            answer.sender = SenderClient;
            answer.idLow = e->idLow;
            answer.idHigh = e->idHigh;
            answer.status = AcquireStatusNotFound;
            answer.entryIndex = uint32_t(i);
            Notify(&answer, sizeof answer, SenderClient, uint32_t(i));
        }
    }
}

void ResourceAcquireList::OnMessage(const void* answer, uint32_t size, int32_t senderUnit, uint32_t entryIndex)
{
    (void)senderUnit;
    ResourceAcquireEntry* entry = EntryAt(entryIndex);
    if (entry == nullptr || state != StateWaiting)
        return;
    // Starts as not found and is overwritten only by an answer of full size, so a null or short
    // one gives an empty handle.
    AcquireAnswerMessage reply{};
    reply.status = AcquireStatusNotFound;
    if (answer != nullptr && size >= sizeof reply)
        std::memcpy(&reply, answer, sizeof reply);
    if (entry->handleOut != nullptr)
    {
        DovResource::THandle handle;
        if (reply.status == AcquireStatusFound && reply.entry != nullptr)
        {
            handle.entry = reply.entry;
            handle.offset = reply.offset;
        }
        *entry->handleOut = handle;
    }
    if (++replies == count)
    {
        phase = 4;
        FreeAll();
        count = 0;
        replies = 0;
        // The list takes the status of the answer that came last; how the other entries fared is
        // seen in their handles.
        state = int32_t(reply.status);
    }
}

// --- Bundle and resource request -----------------------------------------------------------------

namespace
{
MemoryHeap* RequestArena()
{
    ResourceManager* manager = GetResourceManager();
    return manager != nullptr ? &manager->GetRequestArena() : nullptr;
}
} // namespace

BundleResourceRequest::~BundleResourceRequest()
{
    FreeEntries();
}

// Makes the request the listener of its two lists, so their progress comes back to its OnMessage.
// They store this address, so the object must stay where it is. The links are dropped without
// freeing, which fits only a request that holds no entries.
void BundleResourceRequest::Construct()
{
    loadList.listener = this;
    acquireList.listener = this;
    state = StateIdle;
    arenaAllocs = 0;
    phase = 1;
    count = 0;
    hasAcquire = 0;
    m_head = m_tail = nullptr;
}

// Entries were built with placement new and go back without a destructor call, so their members
// must not depend on one. With no manager the links are dropped and the memory is left alone.
void BundleResourceRequest::FreeEntries()
{
    MemoryHeap* arena = RequestArena();
    BundleResourceEntry* e = m_head;
    while (e != nullptr)
    {
        BundleResourceEntry* next = e->next;
        if (arena != nullptr)
        {
            arena->Free(e);
            --arenaAllocs;
        }
        e = next;
    }
    m_head = m_tail = nullptr;
}

// Entries and lists are cleared together: the lists hold pointers to the status and handle inside
// these entries, which would dangle if the lists kept theirs.
void BundleResourceRequest::Reset()
{
    FreeEntries();
    loadList.Reset();
    acquireList.Reset();
    state = StateIdle;
    phase = 1;
    count = 0;
    hasAcquire = 0;
}

// Adds a bundle load and, when either id word is not 0, an acquire to follow it; with both at 0
// the bundle is loaded alone. The lists write to the status and handle inside the arena entry, and
// Update copies them to the caller at the end, when both are known.
bool BundleResourceRequest::Add(const char* bundleName, uint32_t table, uint32_t idLow, uint32_t idHigh,
                                uint32_t acquireTable, uint32_t* completionOut, DovResource::THandle* handleOut,
                                uint32_t flags)
{
    MemoryHeap* arena = RequestArena();
    auto* entry = arena != nullptr
                      ? static_cast<BundleResourceEntry*>(arena->Allocate(sizeof(BundleResourceEntry), ArenaAlignment))
                      : nullptr;
    if (entry == nullptr)
        return false;
    ++arenaAllocs;
    entry = new (entry) BundleResourceEntry{};
    entry->status = Pending;
    entry->completionOut = completionOut;
    entry->handleOut = handleOut;
    const bool acquire = idLow != 0 || idHigh != 0;
    bool added = loadList.AddBundle(bundleName, table, &entry->status, flags);
    if (added && acquire)
    {
        added = acquireList.AddResource(idLow, idHigh, acquireTable, &entry->handle);
        // Keep the two lists in step: the load just added goes again.
        if (!added)
            loadList.Reset();
    }
    if (!added)
    {
        arena->Free(entry);
        --arenaAllocs;
        return false;
    }
    if (acquire)
        hasAcquire = 1;
    if (m_tail != nullptr)
        m_tail->next = entry;
    else
        m_head = entry;
    m_tail = entry;
    ++count;
    SetPending(completionOut);
    return true;
}

bool BundleResourceRequest::AddByNumber(const char* bundleName, uint32_t table, uint32_t number, uint16_t subtype,
                                        uint8_t group, uint32_t acquireTable, uint32_t* completionOut,
                                        DovResource::THandle* handleOut, uint32_t flags)
{
    const ResourceId id = ResourceId::Numbered(number, subtype, group);
    return Add(bundleName, table, id.low, id.high, acquireTable, completionOut, handleOut, flags);
}

// Passes on the id alone, so the resource is acquired by id here, unlike with
// ResourceAcquireList::AddResourceByName.
bool BundleResourceRequest::AddByName(const char* bundleName, uint32_t table, const char* resourceName,
                                      uint32_t acquireTable, uint32_t* completionOut,
                                      DovResource::THandle* handleOut, uint32_t flags)
{
    const ResourceId id = ResourceId::FromName(resourceName);
    return Add(bundleName, table, id.low, id.high, acquireTable, completionOut, handleOut, flags);
}

bool BundleResourceRequest::AddInFolder(const char* folder, const char* bundleName, uint32_t table,
                                        uint32_t idLow, uint32_t idHigh, uint32_t acquireTable,
                                        uint32_t* completionOut, DovResource::THandle* handleOut, uint32_t flags)
{
    char path[BundleLoadList::FolderNameCapacity];
    FormatToBuffer(path, sizeof path, "%s/%s", folder != nullptr ? folder : "",
                   bundleName != nullptr ? bundleName : "");
    return Add(path, table, idLow, idHigh, acquireTable, completionOut, handleOut, flags);
}

bool BundleResourceRequest::AddLocalised(const char* bundleName, uint32_t table, uint32_t number,
                                         uint32_t acquireTable, uint32_t* completionOut,
                                         DovResource::THandle* handleOut, uint32_t language, uint32_t flags,
                                         uint16_t subtype, uint8_t group)
{
    char path[BundleLoadList::FolderNameCapacity];
    FormatToBuffer(path, sizeof path, "%s/%s", LanguageCodeText(language), bundleName != nullptr ? bundleName : "");
    return AddByNumber(path, table, number, subtype, group, acquireTable, completionOut, handleOut, flags);
}

bool BundleResourceRequest::ResetAndAdd(const char* bundleName, uint32_t table, uint32_t idLow, uint32_t idHigh,
                                        uint32_t acquireTable, uint32_t* completionOut,
                                        DovResource::THandle* handleOut, uint32_t flags)
{
    Reset();
    return Add(bundleName, table, idLow, idHigh, acquireTable, completionOut, handleOut, flags);
}

bool BundleResourceRequest::ResetAndAddByName(const char* bundleName, uint32_t table, const char* resourceName,
                                              uint32_t acquireTable, uint32_t* completionOut,
                                              DovResource::THandle* handleOut, uint32_t flags)
{
    Reset();
    return AddByName(bundleName, table, resourceName, acquireTable, completionOut, handleOut, flags);
}

bool BundleResourceRequest::ResetAndAddByNumber(const char* bundleName, uint32_t table, uint32_t number,
                                                uint16_t subtype, uint8_t group, uint32_t acquireTable,
                                                uint32_t* completionOut, DovResource::THandle* handleOut,
                                                uint32_t flags)
{
    Reset();
    return AddByNumber(bundleName, table, number, subtype, group, acquireTable, completionOut, handleOut, flags);
}

// Adds one more resource to the bundle added last, without a second load. Resources added in a row
// refer to the bundle's own entry: after bundle A and resource r, the next one finds r at the tail
// and takes its bundleEntry, which is A. An id of 0 in both words is refused, as is a call while
// the request is empty.
bool BundleResourceRequest::AddResourceToLast(uint32_t idLow, uint32_t idHigh, uint32_t acquireTable,
                                              DovResource::THandle* handleOut)
{
    if (m_tail == nullptr || (idLow == 0 && idHigh == 0))
        return false;
    BundleResourceEntry* bundle = m_tail->bundleEntry != nullptr ? m_tail->bundleEntry : m_tail;
    MemoryHeap* arena = RequestArena();
    auto* entry = arena != nullptr
                      ? static_cast<BundleResourceEntry*>(arena->Allocate(sizeof(BundleResourceEntry), ArenaAlignment))
                      : nullptr;
    if (entry == nullptr)
        return false;
    ++arenaAllocs;
    entry = new (entry) BundleResourceEntry{};
    // Stays pending, since no load writes to it; Update takes the bundle's status instead.
    entry->status = Pending;
    entry->handleOut = handleOut;
    entry->bundleEntry = bundle;
    if (!acquireList.AddResource(idLow, idHigh, acquireTable, &entry->handle))
    {
        arena->Free(entry);
        --arenaAllocs;
        return false;
    }
    hasAcquire = 1;
    m_tail->next = entry;
    m_tail = entry;
    ++count;
    return true;
}

void BundleResourceRequest::Submit()
{
    state = StateWaiting;
    // Set before the load list goes: an answer given at once already runs the phases.
    phase = 2;
    loadList.Submit();
    // A load list that finished inside its submit may not have reported.
    Update();
}

// Both lists report here. The answer itself is not needed: Update looks at the lists' states, and
// the results lie in the entries.
void BundleResourceRequest::OnMessage(const void* answer, uint32_t size, int32_t senderUnit, uint32_t entryIndex)
{
    (void)answer;
    (void)size;
    (void)senderUnit;
    (void)entryIndex;
    Update();
}

// Steps through phases 2 (loading), 3 (start the acquires), 4 (acquiring), 5 (hand out results)
// and 6 (done), falling from one into the next as far as it can. Extra calls change nothing:
// outside the waiting state it returns at once, and a list still pending ends the call.
void BundleResourceRequest::Update()
{
    if (state != StateWaiting)
        return;
    if (phase == 2)
    {
        if (IsPending(loadList.state))
            return;
        phase = 3;
    }
    if (phase == 3)
    {
        // Moved on before the submit, because answers given inside it call Update again; a phase
        // still at 3 would submit the acquire list a second time.
        phase = 4;
        if (hasAcquire != 0)
        {
            // Its answers (even one given at once) come back through here.
            acquireList.Submit();
            // Finished inside (its answers ran these phases), or its answers are to come.
            if (state != StateWaiting || phase != 4)
                return;
        }
    }
    if (phase == 4)
    {
        if (hasAcquire != 0 && IsPending(acquireList.state))
            return;
        phase = 5;
    }
    if (phase == 5)
    {
        for (BundleResourceEntry* e = m_head; e != nullptr; e = e->next)
        {
            if (e->completionOut != nullptr)
                *e->completionOut = e->status;
            // A handle is given out only if its bundle loaded: if bundle A failed, a resource
            // found for it is still replaced by an empty handle. Entries added to A read its
            // status here, so nothing may be freed until the loop has ended.
            const uint32_t status = e->bundleEntry != nullptr ? e->bundleEntry->status : e->status;
            if (e->handleOut != nullptr)
                *e->handleOut = status == LoadStatusDone ? e->handle : DovResource::THandle();
        }
        FreeEntries();
        count = 0;
        phase = 6;
    }
    if (phase == 6)
        state = StateComplete;
}

// --- Memory resource lists ----------------------------------------------------------------------

void MemoryResourceAcquireList::Reset()
{
    ClearChain(1);
}

bool MemoryResourceAcquireList::Add(uint32_t table, const ko::core::MemoryRequirements& requirements, void** out)
{
    MemoryResourceAcquireEntry* entry = NewEntry();
    if (entry == nullptr)
        return false;
    entry->table = table;
    entry->requirements = requirements;
    entry->out = out;
    return true;
}

// Serves the entries in the order added. A failed one does not stop those after it, and without a
// manager an entry counts as failed; an empty list ends as complete.
void MemoryResourceAcquireList::Submit()
{
    ResourceManager* manager = GetResourceManager();
    bool complete = true;
    for (MemoryResourceAcquireEntry* e = head; e != nullptr; e = e->next)
        if (manager == nullptr ||
            !manager->AcquireNow(e->table, ResourceManager::KindLinearAllocator, e->requirements, e->out))
            complete = false;
    ClearChain(1);
    state = complete ? StateComplete : int32_t(LoadStatusFailed);
}

// Submit posts nothing that could be answered later, so there is nothing to do here.
void MemoryResourceAcquireList::OnMessage(const void* answer, uint32_t size, int32_t senderUnit,
                                          uint32_t entryIndex)
{
    (void)answer;
    (void)size;
    (void)senderUnit;
    (void)entryIndex;
}

void MemoryResourceReleaseList::Reset()
{
    ClearChain(1);
}

// The kind comes from the caller, whereas the acquire list has it fixed to KindLinearAllocator.
bool MemoryResourceReleaseList::Add(uint32_t table, uint32_t kind, void** out)
{
    MemoryResourceReleaseEntry* entry = NewEntry();
    if (entry == nullptr)
        return false;
    entry->table = table;
    entry->kind = kind;
    entry->out = out;
    return true;
}

void MemoryResourceReleaseList::Submit()
{
    ResourceManager* manager = GetResourceManager();
    bool complete = true;
    // Goes on after a failure, so one refused entry does not keep the others from being released.
    for (MemoryResourceReleaseEntry* e = head; e != nullptr; e = e->next)
        if (manager == nullptr || !manager->ReleaseNow(e->table, e->kind, e->out))
            complete = false;
    ClearChain(1);
    state = complete ? StateComplete : int32_t(LoadStatusFailed);
}

void MemoryResourceReleaseList::OnMessage(const void* answer, uint32_t size, int32_t senderUnit,
                                          uint32_t entryIndex)
{
    (void)answer;
    (void)size;
    (void)senderUnit;
    (void)entryIndex;
}

// The template's bodies stand in this source file, so other sources can link against them only for
// the entry types named here. A new entry type needs a line of its own below the bodies, and the
// members name and next that FreeAll uses.
template class RequestList<BundleLoadEntry>;
template class RequestList<BundleUnloadEntry>;
template class RequestList<ResourceAcquireEntry>;
template class RequestList<MemoryResourceAcquireEntry>;
template class RequestList<MemoryResourceReleaseEntry>;
