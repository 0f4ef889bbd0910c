/*
 * Downloads page bundles into blocks of a compacting region and lends the finished copies to a
 * loader. Request only queues a page; Update then moves each queued entry from size query to
 * reserved block to GET, and drops it once it is ready or failed. The arrays slots and blocks run
 * in parallel, and a null block marks a free slot. A slot's busy flag guards a block that is being
 * written or read, so Reserve neither evicts nor moves it. Start must supply the runner and region
 * before anything can be queued.
 */
#include "ui/pages/screen_bundle_cache.h"

#include <cstring>

#include "player/save/json_document.h"
#include "ui/pages/page_keys.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/ui_compacting_arena.h"
#include "network/network_module.h"
#include "network/service_url.h"

namespace
{
constexpr const char kHttps[] = "https://";
// sizeof counts the closing null, so 9 - 1 gives the 8 characters to compare and skip.
constexpr uint32_t kHttpsChars = sizeof(kHttps) - 1;

// The characters of the URL's host part: from after the scheme up to the first '/', '?' or '#'.
uint32_t AuthorityLength(const char* afterScheme)
{
    // A port or user part is counted as well: "svc.test:8443" gives 13, so a port takes part in
    // the host comparison.
    uint32_t n = 0;
    while (afterScheme[n] != 0 && afterScheme[n] != '/' && afterScheme[n] != '?' && afterScheme[n] != '#')
        ++n;
    return n;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// A segment of ".." or "." anywhere after the host (query included), also when written with %2e.
bool StepsOut(const char* path)
{
    const char* segment = path;
    for (const char* c = path;; ++c)
    {
        // A '?' ends a segment like a slash does, so in "b?x=/../y" the segments are "b", "x=",
        // ".." and "y", and the third one is caught.
        if (*c == '/' || *c == 0 || *c == '?')
        {
            // The segment lowered, each %2e read as the dot it stands for (a dot made so never
            // forms another %2e, so one pass decodes them all).
            std::string text;
            for (const char* p = segment; p < c; ++p)
            {
                // The distance to c keeps the look-ahead inside the segment, so a cut-off "%2" at
                // its end is taken as plain characters.
                if (c - p >= 3 && p[0] == '%' && p[1] == '2' && Lower(p[2]) == 'e')
                {
                    text.push_back('.');
                    p += 2;
                }
                else
                    text.push_back(Lower(*p));
            }
            // Only a whole segment counts: "..b" is an ordinary name and passes.
            if (text == ".." || text == ".")
                return true;
            if (*c == 0)
                return false;
            segment = c + 1;
        }
    }
}
} // namespace

bool ScreenBundleCache::IsAllowedUrl(const char* url, const char* serviceUrl)
{
    if (url == nullptr || serviceUrl == nullptr)
        return false;
    // The scan is bounded, and a text that fills the capacity is refused, which leaves room for
    // the closing null when Request copies the URL.
    const size_t length = strnlen(url, kRequestUrlCapacity);
    if (length >= kRequestUrlCapacity)
        return false;
    // The casts keep bytes from 0x80 up from being negative where char is signed; they would
    // otherwise compare as below 0x20.
    for (size_t i = 0; i < length; ++i)
        if (uint8_t(url[i]) <= 0x20 || uint8_t(url[i]) == 0x7f || url[i] == '\\' || url[i] == '#')
            return false;
    // The scheme must be in lower case on both sides, unlike the host, which is compared without
    // regard to case.
    if (std::strncmp(url, kHttps, kHttpsChars) != 0 || std::strncmp(serviceUrl, kHttps, kHttpsChars) != 0)
        return false;
    const char* host = url + kHttpsChars;
    const char* serviceHost = serviceUrl + kHttpsChars;
    const uint32_t hostChars = AuthorityLength(host);
    const uint32_t serviceChars = AuthorityLength(serviceHost);
    // Equal lengths rule out a longer host that merely begins with the service's host.
    if (hostChars == 0 || hostChars != serviceChars || std::memchr(host, '@', hostChars) != nullptr)
        return false;
    for (uint32_t i = 0; i < hostChars; ++i)
        if (Lower(host[i]) != Lower(serviceHost[i]))
            return false;
    const char* path = host + hostChars;
    // A URL that ends after the host, or goes straight on to a query, names no file and is
    // refused.
    if (*path != '/')
        return false;
    return !StepsOut(path + 1);
}

void ScreenBundleCache::Start(PageRunner* owner, MemoryHeap* heap, UICompactingArena* bundleRegion)
{
    runner = owner;
    allocator = heap;
    region = bundleRegion;
    // Old blocks are forgotten here, not given back to a region, so a cache that still holds
    // copies needs Release first.
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        slots[i] = Slot{};
        blocks[i] = nullptr;
    }
    requestCount = 0;
    started = 1;
}

void ScreenBundleCache::Release()
{
    // Pending requests are cancelled before the slots are freed, because a GET has been handed its
    // block as the place for the bytes.
    for (uint32_t i = 0; i < requestCount; ++i)
        if (requests[i].request.state == NetworkRequest::kPending)
            requests[i].request.Cancel();
    requestCount = 0;
    for (uint32_t i = 0; i < kSlots; ++i)
        FreeSlot(i);
    started = 0;
}

void ScreenBundleCache::Reset()
{
    // Copies and queued entries stay as they are, but with no runner Request refuses every page
    // until the next Start.
    failed = 0;
    runner = nullptr;
}

int32_t ScreenBundleCache::FindSlot(const char* pageName) const
{
    // At most 31 characters are compared, so names that agree that far count as the same page. A
    // slot still being downloaded is found too, which Update relies on.
    for (uint32_t i = 0; pageName != nullptr && i < kSlots; ++i)
        if (blocks[i] != nullptr && slots[i].name.GetLength() != 0 && std::strncmp(slots[i].name.GetText(), pageName, 31) == 0)
            return int32_t(i);
    return -1;
}

bool ScreenBundleCache::Request(const char* pageName)
{
    if (runner == nullptr || pageName == nullptr || pageName[0] == 0 || FindSlot(pageName) >= 0)
        return false;
    for (uint32_t i = 0; i < requestCount; ++i)
        if (std::strncmp(requests[i].name.GetText(), pageName, 31) == 0)
            return false;
    const JsonObject* record =
        ServerManifest::FindBundleRecord(runner->manifest.document, runner->manifest.serverActive != 0, pageName);
    // The record must pass this check before the cast below reads its URL member, and the count
    // check keeps the new entry inside the array.
    if (!ServerManifest::IsValidBundleRecord(record) || requestCount >= kMaxRequests)
        return false;
    const char* url = static_cast<JsonString*>(record->FindMember(DovUI::PageKeys::kDownloadUrl))->text;
    ServiceUrl serviceUrl;
    if (!serviceUrl.Build(ServerManifestFetch::kServiceKind) || !IsAllowedUrl(url, serviceUrl.GetText()))
        return false;
    // Release only sets the count to zero, so an entry may still hold old values; every field is
    // set again here.
    Download& r = requests[requestCount++];
    r.request.Reset();
    r.name.Truncate(0);
    r.name.Append(pageName);
    // Clearing first supplies the closing null and leaves no rest of a longer earlier URL, since
    // the size query copies the array at full length.
    std::memset(r.url, 0, sizeof(r.url));
    std::memcpy(r.url, url, std::strlen(url));
    r.block = nullptr;
    r.size = 0;
    r.state = kAskSize;
    return true;
}

void ScreenBundleCache::SendSizeQuery(Download& r)
{
    HttpSizeQueryRequest message{};
    message.head.kind = kHttpSizeQueryRequest;
    // The id is drawn before the message goes out because the message carries it. A repeated query
    // goes through here again and gets a new one.
    r.request.Reset();
    r.request.NextId();
    message.head.requestId = r.request.requestId;
    std::memcpy(message.url, r.url, sizeof(message.url));
    r.request.Start(&message, sizeof(message), nullptr, nullptr);
}

void ScreenBundleCache::SendGet(Download& r)
{
    // The block must be reserved by now; a repeated GET uses the same block and size.
    HttpDownloadRequest message;
    OnlineHttpRequest::Init(message, r.url, r.block, r.size);
    r.request.Reset();
    r.request.NextId();
    message.head.requestId = r.request.requestId;
    r.request.Start(&message, sizeof(message), nullptr, nullptr);
}

void ScreenBundleCache::Update()
{
    uint32_t i = 0;
    // An entry takes at most one step per call: the call that learns the size does not reserve
    // yet, and the next one reserves and sends the GET.
    while (i < requestCount)
    {
        Download& r = requests[i];
        switch (r.state)
        {
        case kAskSize:
            SendSizeQuery(r);
            r.state = kWaitSize;
            break;
        case kWaitSize:
            r.request.Update();
            if (r.request.state != NetworkRequest::kDone)
                break;
            // A full request pool is no failure: the query is sent again and the state stays, so
            // the next call looks at the new request.
            if (r.request.error == NetworkRequest::kNoRoom)
                SendSizeQuery(r);
            else if (r.request.error != 0)
                r.state = kFailed;
            else
            {
                r.size = RequestReply::Word(r.request, RequestReply::kCount);
                // A copy that could never be placed fails at once instead of waiting for ever.
                // The block's header and the region's tail header come on top of the bytes.
                const bool fits = region != nullptr && r.size != 0 && r.size <= region->GetCapacity() &&
                                  uint64_t(UICompactingArena::AlignedSize(r.size)) + UICompactingArena::kHeaderBytes <=
                                      region->GetCapacity();
                r.state = fits ? kReserve : kFailed;
            }
            break;
        case kReserve:
            // On null the state is left alone, so the reservation is tried again with each Update
            // until busy copies are let go.
            if ((r.block = Reserve(r.name.GetText(), r.size)) != nullptr)
            {
                SendGet(r);
                r.state = kWaitData;
            }
            break;
        case kWaitData:
            r.request.Update();
            if (r.request.state != NetworkRequest::kDone)
                break;
            if (r.request.error == NetworkRequest::kNoRoom)
                SendGet(r);
            else if (r.request.error != 0 || RequestReply::Word(r.request, RequestReply::kCount) > r.size)
                r.state = kFailed;
            else
                r.state = kReady;
            break;
        default:
            break;
        }
        if (r.state == kReady || r.state == kFailed)
        {
            // The slot is looked up by name because the entry does not store its index. A download
            // that failed before reserving has none, and then only the flag is set.
            const int32_t slot = FindSlot(r.name.GetText());
            if (r.state == kReady && slot >= 0)
                slots[slot].busy = 0;
            else if (r.state == kFailed)
            {
                failed = 1;
                if (slot >= 0)
                    FreeSlot(uint32_t(slot));
            }
            // Later entries move down in order and i stays put, so the next one is handled in this
            // same pass. From here r refers to that next entry.
            for (uint32_t k = i; k + 1 < requestCount; ++k)
                requests[k] = requests[k + 1];
            requests[--requestCount] = Download{};
            continue;
        }
        ++i;
    }
}

void ScreenBundleCache::FreeSlot(uint32_t index)
{
    if (index >= kSlots)
        return;
    if (blocks[index] != nullptr && region != nullptr)
        region->Free(blocks[index]);
    blocks[index] = nullptr;
    slots[index] = Slot{};
}

bool ScreenBundleCache::EvictOne()
{
    // Slots are tried by index, not by age. Copies being downloaded and copies lent by Take are
    // both busy and are passed over.
    for (uint32_t i = 0; i < kSlots; ++i)
        if (blocks[i] != nullptr && slots[i].name.GetLength() != 0 && slots[i].busy == 0)
        {
            FreeSlot(i);
            return true;
        }
    return false;
}

void* ScreenBundleCache::Reserve(const char* pageName, uint32_t size)
{
    if (region == nullptr)
        return nullptr;
    int32_t freeSlot = -1;
    for (uint32_t i = 0; i < kSlots && freeSlot < 0; ++i)
        if (blocks[i] == nullptr)
            freeSlot = int32_t(i);
    // With all 30 slots in use, one copy has to go even if the region has bytes to spare.
    if (freeSlot < 0)
    {
        if (!EvictOne())
            return nullptr;
        for (uint32_t i = 0; i < kSlots && freeSlot < 0; ++i)
            if (blocks[i] == nullptr)
                freeSlot = int32_t(i);
    }
    if (!region->CanAllocate(size))
    {
        // Copies are evicted until the free bytes would be enough once joined together. They stay
        // evicted even if the busy check below then returns null.
        while (!region->CanAllocateAfterCompaction(size))
            if (!EvictOne())
                return nullptr;
        // Compaction moves blocks, and a loader or a running GET still holds the old address, so
        // one busy slot puts it off.
        for (uint32_t i = 0; i < kSlots; ++i)
            if (blocks[i] != nullptr && slots[i].busy != 0)
                return nullptr;
        // The whole pointer array is passed because the entries of moved blocks have to follow
        // them.
        region->Compact(blocks, kSlots);
    }
    for (uint32_t i = 0; i < kSlots && (freeSlot < 0 || blocks[freeSlot] != nullptr); ++i)
        if (blocks[i] == nullptr)
            freeSlot = int32_t(i);
    void* block = region->Allocate(size, uint32_t(freeSlot));
    if (block == nullptr)
        return nullptr;
    blocks[freeSlot] = block;
    slots[freeSlot].name.Truncate(0);
    slots[freeSlot].name.Append(pageName);
    slots[freeSlot].size = size;
    // Busy from the reservation on: Update clears the flag when the GET succeeds, and until then
    // the block stays in place.
    slots[freeSlot].busy = 1;
    return block;
}

void ScreenBundleCache::Take(const char* pageName, TakeResult& out)
{
    out = TakeResult{};
    const int32_t slot = FindSlot(pageName);
    if (slot < 0)
        return;
    // The flag is not a count, so one Untake ends the loan however often the copy was taken. The
    // name and block given out are pointers into the cache, not copies.
    slots[slot].busy = 1;
    out.found = 1;
    out.name = slots[slot].name.GetText();
    out.block = blocks[slot];
    out.size = slots[slot].size;
}

void ScreenBundleCache::Untake(const char* pageName)
{
    const int32_t slot = FindSlot(pageName);
    if (slot >= 0)
        slots[slot].busy = 0;
}

void ScreenBundleCache::Drop(const char* pageName)
{
    // The busy flag is not looked at, so a block obtained from Take must no longer be used after
    // this.
    const int32_t slot = FindSlot(pageName);
    if (slot >= 0)
        FreeSlot(uint32_t(slot));
}
