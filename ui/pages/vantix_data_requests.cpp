/*
 * Turns a page's request objects into named JSON data sets and answers bindings from them.
 * AddRequest copies the request's texts, then either builds the answer locally at once or queues a
 * finished address. Update sends the first slot of the queue; Poll later parses the reply in the
 * one response buffer and hands the object to AddDataSet. One request runs at a time and its slot
 * stays at index 0 until it ends, so code that removes slots must leave that one in place. Start
 * comes before any request, and Stop gives back the buffers and the sets.
 */
#include "ui/pages/vantix_data_requests.h"

#include <cstring>
#include <new>

#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "network/network_module.h"
#include "player/save/json_document.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_reader.h"
#include "ui/pages/page_json.h"
#include "ui/pages/page_keys.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/vantix_image_cache.h"

namespace
{
// The kind of receiver that asks for an image.
constexpr uint32_t kImageReaderKind = 3;

const char* TextOf(const JsonValue* value)
{
    return PageJson::IsKind(value, kJsonString) ? static_cast<const JsonString*>(value)->text : nullptr;
}
} // namespace

// Empties the fields without freeing anything, so it must not run while sets or buffers are held.
// The services pointer is left as it is.
void VantixDataRequests::Init()
{
    started = 0;
    usesOnlineData = 0;
    pageLoading = 0;
    heap = nullptr;
    imageCache = nullptr;
    runner = nullptr;
    for (VantixDataSet& set : dataSets)
        set = VantixDataSet{};
    dataSetCount = 0;
    queue = nullptr;
    queueCount = 0;
    state = kIdle;
    response = nullptr;
    request.Reset();
}

void VantixDataRequests::Start(MemoryHeap* allocator, VantixImageCache* images, PageRunner* owner)
{
    if (started != 0)
        return;
    heap = allocator;
    imageCache = images;
    runner = owner;
    queueCount = 0;
    queue = nullptr;
    response = nullptr;
    // A failed allocation does not stop the start: AddRequest tests the queue before it takes a
    // slot, and local answers need neither buffer.
    if (heap != nullptr)
    {
        void* slots = heap->Allocate(uint32_t(sizeof(VantixRequestSlot) * kQueueSlots), 8);
        if (slots != nullptr)
            queue = new (slots) VantixRequestSlot[kQueueSlots];
        response = static_cast<char*>(heap->Allocate(kResponseBytes, 16));
    }
    request.Reset();
    state = kIdle;
    started = 1;
}

void VantixDataRequests::Stop()
{
    if (started == 0)
        return;
    // The network module writes into the response buffer until the request has ended: it is
    // cancelled before the buffer goes.
    if (request.state == NetworkRequest::kPending)
        request.Cancel();
    request.Reset();
    if (response != nullptr)
        heap->Free(response);
    response = nullptr;
    // Needs the heap and the image cache still in place, because each set drops its image
    // references and frees its memory. A sent slot survives ClearAll and goes with the queue's
    // memory below.
    ClearAll();
    if (queue != nullptr)
        heap->Free(queue);
    queue = nullptr;
    queueCount = 0;
    state = kStopped;
    started = 0;
}

void VantixDataRequests::RaisePageError()
{
    if (runner != nullptr)
        runner->pageError = 1;
}

// Compares the CRC alone and takes the first match. Mode kAdd does not look for an older set of
// the name, so of two such sets the one earlier in the array answers. The pointer holds only until
// a set is removed, since removal moves entries.
VantixDataSet* VantixDataRequests::FindDataSet(uint32_t nameCrc)
{
    for (uint32_t i = 0; i < dataSetCount; ++i)
        if (dataSets[i].nameCrc == nameCrc)
            return &dataSets[i];
    return nullptr;
}

// Visits the whole tree and counts each image text where it stands, so a name used twice gets two
// references. Adding and dropping must see the same tree, or the counts no longer balance: a
// stored set's image texts must not change.
void VantixDataRequests::WalkImages(JsonValue* value, bool add)
{
    if (value == nullptr || imageCache == nullptr)
        return;
    switch (value->kind)
    {
    case kJsonObject:
    {
        auto* object = static_cast<JsonObject*>(value);
        for (uint32_t i = 0; i < object->count; ++i)
            WalkImages(object->members[i].value, add);
        break;
    }
    case kJsonArray:
    {
        auto* array = static_cast<JsonArray*>(value);
        for (uint32_t i = 0; i < array->count; ++i)
            WalkImages(array->elements[i], add);
        break;
    }
    case kJsonString:
    {
        uint32_t kind = 0;
        const char* name = nullptr;
        if (VantixImageCache::ParseImageText(static_cast<JsonString*>(value)->text, &kind, &name))
        {
            if (add)
                imageCache->AddReference(name, kind);
            else
                imageCache->DropReference(name);
        }
        break;
    }
    default:
        break;
    }
}

// The name is copied, so the caller's may go. A full table, a null name or a failed copy destroys
// the object and raises the page error.
bool VantixDataRequests::AddDataSet(const char* name, JsonObject* object)
{
    char* copy = name != nullptr && heap != nullptr ? heap->StrDup(name) : nullptr;
    if (dataSetCount >= kMaxDataSets || copy == nullptr)
    {
        if (copy != nullptr)
            heap->Free(copy);
        JsonValue::Destroy(object, heap);
        RaisePageError();
        return false;
    }
    VantixDataSet& set = dataSets[dataSetCount++];
    set.name = copy;
    set.nameCrc = StringCrc32(name);
    set.object = object;
    // References are taken only after the set has its place, so a refused set has none to give
    // back.
    WalkImages(object, true);
    return true;
}

// The images are walked first because their names are read from the object that is destroyed next.
// The last set then fills the gap: with 16 sets, removing index 3 moves index 15 there.
void VantixDataRequests::RemoveDataSetAt(uint32_t index)
{
    VantixDataSet& set = dataSets[index];
    WalkImages(set.object, false);
    heap->Free(set.name);
    JsonValue::Destroy(set.object, heap);
    --dataSetCount;
    if (index != dataSetCount)
        set = dataSets[dataSetCount];
    // Clears the entry that was moved or removed, so no two entries hold the same name and object
    // pointers.
    dataSets[dataSetCount] = VantixDataSet{};
}

bool VantixDataRequests::RemoveDataSet(const char* name)
{
    if (name == nullptr)
        return false;
    const uint32_t crc = StringCrc32(name);
    for (uint32_t i = 0; i < dataSetCount; ++i)
        if (dataSets[i].nameCrc == crc)
        {
            RemoveDataSetAt(i);
            return true;
        }
    return false;
}

// With keepOrder the later slots move down one; without it the last slot jumps into the gap.
// Removing index 1 of A, B, C, D leaves A, C, D or A, D, C.
void VantixDataRequests::RemoveSlot(uint32_t index, bool keepOrder)
{
    if (index >= queueCount)
        return;
    --queueCount;
    if (keepOrder)
        for (uint32_t i = index; i < queueCount; ++i)
            queue[i] = queue[i + 1];
    else if (index != queueCount)
        queue[index] = queue[queueCount];
    queue[queueCount] = VantixRequestSlot{};
}

void VantixDataRequests::ClearAll()
{
    // Taken from the end, so no set has to be moved into a gap.
    while (dataSetCount != 0)
        RemoveDataSetAt(dataSetCount - 1);
    uint32_t i = 0;
    while (i < queueCount)
    {
        // The reply to a sent slot is still to come and Poll matches it with index 0, so the slot
        // stays and only the storing of its answer is switched off.
        if (queue[i].sent != 0)
        {
            queue[i].parseResponse = 0;
            ++i;
        }
        else
            RemoveSlot(i, true);
    }
}

// The source stays the caller's and may be destroyed after the call. For an online request true
// means that it is queued, not that an answer exists.
bool VantixDataRequests::AddRequest(const char* name, const JsonObject* source, uint32_t mode, bool forceLocal)
{
    if (started == 0 || heap == nullptr || name == nullptr || source == nullptr)
    {
        RaisePageError();
        return false;
    }
    // 1 and 2.
    if (mode == kReplaceAtOnce)
        RemoveDataSet(name);
    // A newer request replaces one of its name that still waits. The index stands still after a
    // removal because the last slot has moved there and must be checked too. A sent slot stays,
    // and Poll drops its answer when it finds the newer one.
    for (uint32_t i = 0; i < queueCount;)
    {
        if (queue[i].sent == 0 && std::strncmp(queue[i].name, name, sizeof(queue[i].name) - 1) == 0 &&
            std::strlen(name) == std::strlen(queue[i].name))
            RemoveSlot(i, false);
        else
            ++i;
    }
    // 3: the request's texts, templates expanded.
    JsonObject* copy = JsonObject::Create(heap);
    if (copy == nullptr)
    {
        RaisePageError();
        return false;
    }
    for (uint32_t i = 0; i < source->count; ++i)
    {
        const JsonMember& member = source->members[i];
        const char* text = TextOf(member.value);
        // A member that is no text costs the page error but not the request; the rest is still
        // sent.
        if (text == nullptr)
        {
            RaisePageError();
            continue;
        }
        char expanded[kExpansionBytes];
        // A template that cannot be expanded, or expands to an empty text, leaves its member out
        // of the request.
        if (text[0] == '{')
        {
            if (runner == nullptr || !runner->ExpandBindingText(expanded, sizeof expanded, text) || expanded[0] == 0)
                continue;
            text = expanded;
        }
        JsonValue* value = VantixLocalComponents::MakeText(heap, text);
        if (value == nullptr || !copy->SetMember(member.name, value, heap))
        {
            // The copy did not take this value, so it is destroyed on its own.
            JsonValue::Destroy(value, heap);
            JsonValue::Destroy(copy, heap);
            RaisePageError();
            return false;
        }
    }
    // 4: the local answer.
    if ((runner != nullptr && runner->offline != 0) || forceLocal)
    {
        JsonObject* answer = BuildLocal(copy, heap);
        // The copy goes before the answer is stored, so a local answer may keep no pointer into
        // it.
        JsonValue::Destroy(copy, heap);
        if (answer == nullptr)
        {
            RaisePageError();
            return false;
        }
        // The old set goes only once the new answer is built, so a failed build leaves it visible.
        if (mode == kReplaceOnArrival)
            RemoveDataSet(name);
        AddDataSet(name, answer);
        return true;
    }
    // 5: a request to the service.
    usesOnlineData = 1;
    // The address is complete before the request waits its turn, so a later change of player,
    // language or session key does not reach it.
    ServiceUrl url;
    const bool built = BuildServiceUrl(url, copy);
    JsonValue::Destroy(copy, heap);
    if (!built || queue == nullptr || queueCount >= kQueueSlots)
    {
        RaisePageError();
        return false;
    }
    VantixRequestSlot& slot = queue[queueCount++];
    slot = VantixRequestSlot{};
    // Copies at most 16 characters into the cleared 17, so a longer name is cut and still ends in
    // a zero.
    std::strncpy(slot.name, name, sizeof(slot.name) - 1);
    slot.url = url;
    slot.sent = 0;
    slot.parseResponse = 1;
    slot.mode = mode;
    return true;
}

// Fails when the service is unavailable, when there is no local player, or when a part is refused.
// The chain stops at the first refusal and may leave the address half built, so use it only on
// true.
bool VantixDataRequests::BuildBaseUrl(ServiceUrl& url)
{
    if (runner == nullptr || !runner->IsOnlineAvailable() || services == nullptr)
        return false;
    const char16_t* player = services->GetLocalPlayerName();
    if (player == nullptr)
        return false;
    const NetworkModuleState* network = PageRunner::NetworkState();
    const char* key = network != nullptr ? network->GetSessionKey() : "";
    const char* language = services->GetLanguageName();
    char name[kPlayerNameChars + 1];
    uint32_t n = 0;
    // Narrows UTF-16 to ASCII: each unit above 127 becomes one '?', so a surrogate pair becomes
    // two. The count stops at 255, which leaves the last byte for the zero.
    for (; player[n] != 0 && n < kPlayerNameChars; ++n)
        name[n] = player[n] > 127 ? '?' : char(player[n]);
    name[n] = 0;
    // The session key travels only in an address that goes over TLS.
    return url.Build(kServiceKind) && url.AppendSessionKey("?session=", key) &&
           url.AddParameter("platform", "PC") && url.AddParameter("language", language != nullptr ? language : "") &&
           url.AddParameter("version", "052") && url.AddParameter("pName", name);
}

// Appends the texts in member order after the base parameters. A null source gives the base
// address alone.
bool VantixDataRequests::BuildServiceUrl(ServiceUrl& url, const JsonObject* source)
{
    if (!BuildBaseUrl(url))
        return false;
    for (uint32_t i = 0; source != nullptr && i < source->count; ++i)
    {
        const char* text = TextOf(source->members[i].value);
        if (text == nullptr)
        {
            RaisePageError();
            continue;
        }
        if (!url.AddParameter(source->members[i].name, text))
            return false;
    }
    return true;
}

// The caller owns the result. Null means a missing argument, no getComponent text or no memory.
JsonObject* VantixDataRequests::BuildLocal(const JsonObject* source, MemoryHeap* allocator)
{
    if (source == nullptr || allocator == nullptr)
        return nullptr;
    const char* component = TextOf(source->FindMember(DovUI::PageKeys::kGetComponent));
    if (component == nullptr)
        return nullptr;
    VantixLocalComponents::Context context;
    context.services = services;
    context.onlineDataAvailable = runner != nullptr && runner->IsOnlineAvailable();
    JsonObject* answer = VantixLocalComponents::Build(component, source, allocator, context);
    // A component that Build gives nothing for becomes an empty object, so the page gets a set
    // without members instead of an error.
    return answer != nullptr ? answer : JsonObject::Create(allocator);
}

void VantixDataRequests::Update()
{
    if (state == kStopped || started == 0)
        return;
    // Poll returns true once the reply is dealt with, and the next waiting slot is then sent in
    // this same call.
    if (state == kInFlight && !Poll())
        return;
    state = kIdle;
    if (queueCount == 0)
        return;
    SendFirst();
    state = kInFlight;
}

// The slot stays in the queue while the request runs, because Poll needs its name, mode and parse
// flag.
void VantixDataRequests::SendFirst()
{
    VantixRequestSlot& slot = queue[0];
    VantixHttpGet message{};
    message.header.kind = kHttpDownloadRequest;
    std::memcpy(message.url, slot.url.GetText(), std::strlen(slot.url.GetText()));
    message.destination = response;
    // One byte less than the buffer holds, which leaves Poll room for the closing zero.
    message.capacity = kMaxAnswerBytes;
    request.Reset();
    OnlineRequest::Send(request, message);
    slot.sent = 1;
}

// Turns online use off. While a page loads it also drops the waiting slots; otherwise they stay
// and are still sent. The sent slot is left for Poll to remove.
void VantixDataRequests::Failed()
{
    if (runner != nullptr)
        runner->DisallowOnline();
    if (pageLoading == 0)
        return;
    for (uint32_t i = 0; i < queueCount;)
    {
        if (queue[i].sent == 0)
            RemoveSlot(i, true);
        else
            ++i;
    }
}

bool VantixDataRequests::Poll()
{
    request.Update();
    if (request.state != NetworkRequest::kDone)
        return false;
    if (queueCount == 0)
    {
        request.Reset();
        return true;
    }
    VantixRequestSlot& first = queue[0];
    // A newer request for the same name waits, so this reply is dropped unread. The test comes
    // before the error check, so a failed reply that has been overtaken raises no page error.
    for (uint32_t i = 1; i < queueCount; ++i)
        if (std::strcmp(queue[i].name, first.name) == 0)
        {
            RemoveSlot(0, true);
            request.Reset();
            return true;
        }
    const uint32_t error = request.error;
    const uint32_t length = RequestReply::Word(request, RequestReply::kCount);
    // The slot keeps its place and is marked unsent, so Update sends it again at once. This is no
    // failure and online use stays allowed.
    if (error == NetworkRequest::kNoRoom)
    {
        first.sent = 0;
        request.Reset();
        return true;
    }
    if (error == 0 && length <= kMaxAnswerBytes && response != nullptr)
    {
        // The longest accepted length is 131071, which is the index of the buffer's last byte.
        response[length] = 0;
        // Comes before the parse, so the old set is gone even when the document turns out to be
        // unusable.
        if (first.mode == kReplaceOnArrival)
            RemoveDataSet(first.name);
        if (first.parseResponse != 0)
        {
            // The length passed includes the closing zero. Only an object can become a data set;
            // an array or any other root is destroyed as an error.
            JsonParser parser(heap);
            JsonValue* root = parser.Parse(response, length + 1);
            if (JsonObject* object = PageJson::AsObject(root))
                AddDataSet(first.name, object);
            else
            {
                JsonValue::Destroy(root, heap);
                RaisePageError();
                Failed();
            }
        }
    }
    else
    {
        // Any other error, and an answer longer than the buffer can terminate.
        RaisePageError();
        Failed();
    }
    // Index 0 is still the answered slot here, since Failed removes only unsent ones. Keeping the
    // order sends the rest in turn.
    RemoveSlot(0, true);
    request.Reset();
    return true;
}

// The component argument is the position in the path that names the data set. True also covers an
// index out of range, which the reader is told about.
bool VantixDataRequests::ResolveBinding(const DovBinding::BindingPath& path, uint32_t component,
                                        DovBinding::BindingReader& reader)
{
    if (path.componentCount <= int32_t(component))
        return false;
    VantixDataSet* set = FindDataSet(path.componentHashes[component]);
    if (set == nullptr)
        return false;
    if (reader.GetKind() != kImageReaderKind)
        return JsonDocument::ReadPath(set->object, path, component + 1, reader);
    // c is the next component to look up, and an array takes the index of the one before it. For
    // Set.Items[2].Pic the walk finds Items at c = 1, takes element 2 - 1 = 1, then finds Pic at c
    // = 2.
    JsonValue* node = set->object;
    int32_t c = int32_t(component) + 1;
    const int32_t count = path.componentCount;
    // Each pass steps one value deeper, so the walk ends with the tree.
    while (node != nullptr)
    {
        switch (node->kind)
        {
        case kJsonObject:
            if (c >= count)
                return false;
            node = static_cast<JsonObject*>(node)->FindMember(path.componentHashes[c]);
            ++c;
            break;
        case kJsonArray:
        {
            auto* array = static_cast<JsonArray*>(node);
            // Path indexes count from 1. An index of 0 wraps to the largest uint32_t and so counts
            // as out of range.
            const uint32_t number = path.componentIndexes[c - 1] - 1;
            if (number >= array->count)
            {
                reader.OnIndexOutOfRange(number);
                return true;
            }
            // c does not move, so an array inside an array is entered with the same index: Grid[1]
            // takes the first element at both levels.
            node = array->elements[number];
            break;
        }
        case kJsonString:
        {
            uint32_t kind = 0;
            const char* name = nullptr;
            if (!VantixImageCache::ParseImageText(static_cast<JsonString*>(node)->text, &kind, &name))
                return false;
            // Without an image cache the reader gets a null texture, and the binding still counts
            // as resolved.
            reader.OnTexture(imageCache != nullptr ? imageCache->GetImage(name) : nullptr);
            return true;
        }
        default:
            return false;
        }
    }
    return false;
}

// The callback gets one call for each plain member, with number 0, and one for each array element,
// numbered from 1. It must not add or remove sets, as the loops read the live arrays.
bool VantixDataRequests::EnumerateMembers(const DovBinding::BindingPath& path, uint32_t component,
                                          MemberCallback callback, void* context)
{
    if (started == 0 || callback == nullptr)
        return false;
    const int32_t count = path.componentCount;
    // The path ends before this component, so the set names themselves are listed, with number and
    // kind 0.
    if (int32_t(component) >= count)
    {
        for (uint32_t i = 0; i < dataSetCount; ++i)
            callback(context, dataSets[i].name, 0, 0);
        return true;
    }
    VantixDataSet* set = FindDataSet(path.componentHashes[component]);
    if (set == nullptr)
        return false;
    JsonValue* node = set->object;
    int32_t c = int32_t(component) + 1;
    while (node != nullptr && c < count)
    {
        if (node->kind == kJsonObject)
        {
            node = static_cast<JsonObject*>(node)->FindMember(path.componentHashes[c]);
            ++c;
        }
        else if (node->kind == kJsonArray)
        {
            auto* array = static_cast<JsonArray*>(node);
            const uint32_t number = path.componentIndexes[c - 1] - 1;
            // A missing element ends the walk with null, which gives false below without a
            // callback.
            node = number < array->count ? array->elements[number] : nullptr;
        }
        else
            return false;
    }
    // The value the last component named may be an array: its element of that index.
    while (node != nullptr && node->kind == kJsonArray && c > int32_t(component) + 1)
    {
        auto* array = static_cast<JsonArray*>(node);
        const uint32_t number = path.componentIndexes[c - 1] - 1;
        node = number < array->count ? array->elements[number] : nullptr;
    }
    JsonObject* object = PageJson::AsObject(node);
    if (object == nullptr)
        return false;
    for (uint32_t i = 0; i < object->count; ++i)
    {
        const JsonMember& member = object->members[i];
        if (const JsonArray* array = JsonValue::AsArray(member.value))
        {
            // An empty array makes no call, so its member does not show up in the listing.
            for (uint32_t e = 0; e < array->count; ++e)
                callback(context, member.name, e + 1, array->elements[e] != nullptr ? array->elements[e]->kind : 0);
        }
        else
            callback(context, member.name, 0, member.value != nullptr ? member.value->kind : 0);
    }
    return true;
}
