/*
 * Loads one page document at a time. Queue takes a name, and repeated Update calls turn it into a
 * resource request, wait for the list to finish and parse the bytes. The single queue entry stays
 * used until the load has ended, so it blocks a second name and still supplies the text for
 * documentName. A parsed document is owned here and freed with the heap given to Start, which must
 * come before Update has any effect.
 */
#include "ui/pages/page_document_loader.h"

#include <cstring>
#include <vector>

#include "core/memory/memory_heap.h"
#include "player/save/json_document.h"
#include "ui/pages/page_runner.h"

void PageDocumentLoader::Start(MemoryHeap* heap, PageRunner* owner)
{
    allocator = heap;
    runner = owner;
    state = kIdle;
    started = 1;
}

void PageDocumentLoader::Release()
{
    if (document != nullptr)
        JsonValue::Destroy(document, allocator);
    document = nullptr;
    documentName.Truncate(0);
}

void PageDocumentLoader::Stop()
{
    Release();
    queue[0] = QueueEntry{};
    request.state = ResourceRequest::kIdle;
    request.handle = DovResource::THandle{};
    state = kStopped;
    started = 0;
}

void PageDocumentLoader::Reset()
{
    // Reset only forgets the document and the heap, so a loaded document has to be freed through
    // Release or Stop first.
    queue[0] = QueueEntry{};
    request.state = ResourceRequest::kIdle;
    request.result = 0;
    request.data = nullptr;
    request.size = 0;
    request.name.Truncate(0);
    request.handle = DovResource::THandle{};
    document = nullptr;
    documentName.Truncate(0);
    allocator = nullptr;
    state = kStopped;
    started = 0;
}

bool PageDocumentLoader::Queue(const char* pageName)
{
    // A null name is refused the same way as a second name.
    if (queue[0].used != 0 || pageName == nullptr)
    {
        if (runner != nullptr)
            runner->pageError = 1;
        return false;
    }
    queue[0].used = 1;
    queue[0].requested = 0;
    queue[0].name.Truncate(0);
    queue[0].name.Append(pageName);
    return true;
}

JsonObject* PageDocumentLoader::ParseResource(const uint8_t* data, uint32_t size, MemoryHeap* heap)
{
    if (data == nullptr || heap == nullptr || size < 4)
        return nullptr;
    uint32_t count = 0;
    std::memcpy(&count, data, 4);
    // Subtracting from size, known to be at least 4, cannot wrap. With count + 4, a count of
    // 0xffffffff would become 3 and pass.
    if (count > size - 4)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(data + 4);
    // The parser reads the count and one byte more; a text that fills its resource to the last
    // byte is read from a terminated copy instead of past the end.
    std::vector<char> copy;
    // The size test comes first so that text[count] is read only when it lies inside the resource.
    if (count == size - 4 || text[count] != 0)
    {
        copy.assign(text, text + count);
        copy.push_back(0);
        text = copy.data();
    }
    JsonParser parser(heap);
    JsonValue* value = parser.Parse(text, count + 1);
    if (value != nullptr && value->kind == kJsonObject)
        return static_cast<JsonObject*>(value);
    // A valid text of another kind, such as an array, is freed here or it would stay in the heap.
    JsonValue::Destroy(value, heap);
    return nullptr;
}

void PageDocumentLoader::Update()
{
    if (state == kStopped)
        return;
    if (state == kIdle)
    {
        if (queue[0].used == 0)
            return;
        request.name.Truncate(0);
        request.name.Append(queue[0].name.GetText());
        request.name.Append(".json");
        request.name.Truncate(kResourceNameChars);
        request.name.MakeUpper();
        // The previous load's handle is still set, and a leftover would make a missing resource
        // count as found.
        request.handle = DovResource::THandle{};
        request.list.Reset();
        request.list.AddResourceByName(request.name.GetText(), kResourceType, &request.handle);
        request.list.Submit();
        request.state = ResourceRequest::kRequested;
        queue[0].requested = 1;
        state = kLoading;
        return;
    }
    const int32_t listState = request.list.state;
    if (listState == 2 || listState == 3)
        return;
    request.state = ResourceRequest::kFinished;
    request.result = request.handle.IsNull() ? ResourceRequest::kMissing : ResourceRequest::kFound;
    if (request.result == ResourceRequest::kFound)
    {
        request.data = request.handle.GetData();
        request.size = request.handle.GetBytes();
        JsonObject* parsed = ParseResource(request.data, request.size, allocator);
        if (parsed != nullptr)
        {
            // The old document goes only once the new one has parsed. Release also empties
            // documentName before the append.
            Release();
            document = parsed;
            documentName.Append(queue[0].name.GetText());
        }
        else if (runner != nullptr)
            runner->pageError = 1;
    }
    // A missing resource ends here too, without a page error. The name must have been copied by
    // now.
    queue[0] = QueueEntry{};
    request.state = ResourceRequest::kIdle;
    request.result = 0;
    request.data = nullptr;
    request.size = 0;
    request.list.Reset();
    state = kIdle;
}
