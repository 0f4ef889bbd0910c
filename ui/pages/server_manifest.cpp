/*
 * Fetches one JSON manifest over several Update steps and answers lookups on the parsed result.
 * The kNew step allocates the receive buffer and starts the request, kRequesting waits for it and
 * parses the answer, kParse reads the switches, and kDone keeps the document for lookups until
 * Reset. Buffer and document come from the allocator saved in the first step, so that heap must
 * outlive both. A failure on the way ends in kDone with both switches zero, so a true from Update
 * means finished, not succeeded.
 */
#include "ui/pages/server_manifest.h"

#include <cstring>

#include "core/memory/memory_heap.h"
#include "network/network_module.h"
#include "player/save/json_document.h"
#include "ui/pages/page_json.h"
#include "ui/pages/page_keys.h"
#include "ui/pages/page_runner.h"

using PageJson::AsObject;
using PageJson::IsKind;

JsonObject* ServerManifest::FindBundleRecord(const JsonObject* document, bool serverActive, const char* pageName)
{
    if (!serverActive || document == nullptr || pageName == nullptr)
        return nullptr;
    JsonObject* bundles = AsObject(document->FindMemberByName(DovUI::PageKeys::kBundlesText));
    return bundles != nullptr ? AsObject(bundles->FindMemberByName(pageName)) : nullptr;
}

bool ServerManifest::IsValidBundleRecord(const JsonObject* record)
{
    return record != nullptr && IsKind(record->FindMember(DovUI::PageKeys::kDownloadUrl), kJsonString) &&
           IsKind(record->FindMember(DovUI::PageKeys::kDownloadIsDelta), kJsonBool) &&
           IsKind(record->FindMember(DovUI::PageKeys::kDownloadMd5), kJsonString);
}

void ServerManifest::ReadSwitches(const JsonObject* document, uint8_t* serverActive, uint8_t* postPhotos)
{
    if (document == nullptr)
        return;
    JsonValue* active = document->FindMemberByName("serverActive");
    // A missing or wrongly typed member leaves the output as it was, so the caller sets the
    // defaults first; kNew stores 0 in both.
    if (IsKind(active, kJsonBool))
        *serverActive = static_cast<JsonBool*>(active)->value;
    if (JsonObject* allow = AsObject(document->FindMemberByName("allow")))
    {
        JsonValue* photos = allow->FindMemberByName("postPhotos");
        if (IsKind(photos, kJsonBool))
            *postPhotos = static_cast<JsonBool*>(photos)->value;
    }
}

JsonObject* ServerManifest::ParseAnswer(char* text, uint32_t capacity, uint32_t received, MemoryHeap* heap)
{
    // Capacity 0 is refused before the subtraction, which would wrap and let nearly any length
    // through. With kBufferBytes at 30720, the longest accepted answer is 30719 bytes.
    if (text == nullptr || heap == nullptr || capacity == 0 || received > capacity - 1)
        return nullptr;
    text[received] = 0;
    JsonParser parser(heap);
    JsonValue* value = parser.Parse(text, received + 1);
    JsonObject* object = AsObject(value);
    // A root such as [1] parses but is no object; its tree is destroyed here because the caller
    // only gets null.
    if (object == nullptr)
        JsonValue::Destroy(value, heap);
    return object;
}

void ServerManifestFetch::FreeBuffer()
{
    if (buffer != nullptr && allocator != nullptr)
        allocator->Free(buffer);
    buffer = nullptr;
}

void ServerManifestFetch::FreeDocument()
{
    if (document != nullptr)
        JsonValue::Destroy(document, allocator);
    document = nullptr;
}

bool ServerManifestFetch::Update(MemoryHeap* fetchAllocator, PageRunner* owner)
{
    switch (state)
    {
    case kNew:
    {
        allocator = fetchAllocator;
        runner = owner;
        serverActive = 0;
        postPhotos = 0;
        const NetworkModuleState* network = PageRunner::NetworkState();
        if (network == nullptr || !network->IsLoggedInToServer() || allocator == nullptr)
        {
            // Giving up still returns false; the next call lands in the default case and returns
            // true.
            state = kDone;
            return false;
        }
        buffer = static_cast<char*>(allocator->Allocate(kBufferBytes, 16));
        ServiceUrl service;
        const bool built = service.Build(kServiceKind);
        const char* url = service.GetText();
        if (buffer == nullptr || !built)
        {
            FreeBuffer();
            state = kDone;
            return false;
        }
        state = kBuilding;
        HttpDownloadRequest message;
        // The last byte stays free for the terminating zero.
        OnlineHttpRequest::Init(message, url, buffer, kBufferBytes - 1);
        // Reset clears the id of an earlier request, so NextId has to follow it.
        request.Reset();
        request.NextId();
        message.head.requestId = request.requestId;
        request.Start(&message, sizeof(message), nullptr, nullptr);
        state = kRequesting;
        return false;
    }
    case kRequesting:
    {
        request.Update();
        if (request.state != NetworkRequest::kDone)
            return false;
        if (request.error != 0)
        {
            FreeBuffer();
            request.Reset();
            state = kDone;
            return false;
        }
        FreeDocument();
        document = ServerManifest::ParseAnswer(buffer, kBufferBytes, RequestReply::Word(request, RequestReply::kCount),
                                               allocator);
        // Freed only after parsing. The document stays in use afterwards, so nothing in it may
        // point into this buffer.
        FreeBuffer();
        request.Reset();
        state = kParse;
        return false;
    }
    case kParse:
        ServerManifest::ReadSwitches(document, &serverActive, &postPhotos);
        state = kDone;
        return true;
    default:
        return true;
    }
}

bool ServerManifestFetch::Reset()
{
    if (state == kRequesting)
    {
        // The network module writes into the buffer until the request is gone.
        if (request.state == NetworkRequest::kPending)
            request.Cancel();
        // Cancel must come first, since this forgets the request id.
        request.Reset();
        FreeBuffer();
    }
    if (state == kDone)
    {
        serverActive = 0;
        postPhotos = 0;
    }
    // Done in every state, so a Reset between the parse and kParse frees the document too.
    FreeDocument();
    state = kNew;
    return true;
}
