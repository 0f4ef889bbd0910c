// A page document comes from a screen bundle, which may be a downloaded copy: its byte count is
// checked against the resource's size, and whatever document it holds, its adapters and control
// entries are read without faults, with every adapter freed again.
#include "core/memory/memory_heap.h"
#include "fuzz/fuzz_harness.h"
#include "player/save/json_document.h"
#include "ui/pages/control_action.h"
#include "ui/pages/page_document_loader.h"
#include "ui/pages/page_runner.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Parses one input as a page resource, feeds the result to the adapters, control actions and view
// models in turn, then tears it all down and compares the heap with its empty state. The heaps and
// the runner are static and carry over between inputs, so each pass has to undo what it did or the
// next one starts from a different state.
void Run(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> block(4u << 20);
    static MemoryHeap heap;
    static bool ready = heap.Init(block.data(), uint32_t(block.size()));
    // Measured once, while the heap is still empty; the check at the end of each input compares
    // against this value, so it must follow the heap's Init.
    static uint32_t freeAtStart = heap.GetLargestFreeBlock(1);
    static std::vector<uint8_t> sessionBlock(1u << 20);
    static MemoryHeap sessionHeap;
    static bool sessionReady = sessionHeap.Init(sessionBlock.data(), uint32_t(sessionBlock.size()));
    if (!ready || !sessionReady || size > (1u << 18))
        return;
    // The resource exactly as large as the input, so a read past it is reported.
    std::unique_ptr<uint8_t[]> resource(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0)
        std::memcpy(resource.get(), data, size);
    JsonObject* document = PageDocumentLoader::ParseResource(resource.get(), uint32_t(size), &heap);
    uint32_t count = 0;
    if (size >= 4)
        std::memcpy(&count, data, 4);
    // The size test comes first because size - 4 would wrap around for shorter inputs. With 13
    // bytes and a claimed count of 400, 400 > 9, so the parser has to return null.
    if (size < 4 || count > size - 4)
        DOV_FUZZ_CHECK(document == nullptr);
    if (document != nullptr)
    {
        // The runner is initialised once on the session heap, a separate block, so what it keeps
        // there between inputs does not count against the page heap's baseline.
        static PageRunner runner;
        static bool runnerReady = runner.Init(nullptr, &sessionHeap);
        DOV_FUZZ_CHECK(runnerReady);
        runner.adapters.Start(&runner, &heap, nullptr);
        // The kind is tested before the cast, since static_cast does not verify that the value
        // really is an object.
        if (JsonValue* adapters = document->FindMemberByName("adapters"); adapters && adapters->kind == kJsonObject)
            runner.adapters.Create(static_cast<JsonObject*>(adapters));
        for (const AdapterSet::Entry& entry : runner.adapters.entries)
        {
            DOV_FUZZ_CHECK(entry.head != nullptr && entry.head->valid == 1);
            (void)entry.head->TotalLength();
        }
        runner.adapters.Release();
        if (JsonValue* controls = document->FindMemberByName("controls"); controls && controls->kind == kJsonObject)
        {
            auto* list = static_cast<JsonObject*>(controls);
            for (uint32_t i = 0; i < list->count; ++i)
            {
                if (list->members[i].value == nullptr || list->members[i].value->kind != kJsonObject)
                    continue;
                auto* entry = static_cast<JsonObject*>(list->members[i].value);
                static ControlAction action;
                // The action object is static, so it is reset for each entry; otherwise text or
                // limits read from the previous control would remain.
                action = ControlAction{};
                action.runner = &runner;
                JsonValue* kind = entry->FindMemberByName("action");
                // A missing or non-string "action" becomes kUnknown, and ReadParameters still runs
                // on it.
                action.kind = kind != nullptr && kind->kind == kJsonString
                                  ? ControlAction::KindFromText(static_cast<JsonString*>(kind)->text)
                                  : ControlAction::kUnknown;
                if (action.ReadParameters(entry))
                {
                    // Strictly less than the capacity, which leaves room for the terminator.
                    DOV_FUZZ_CHECK(std::strlen(action.text) < ControlAction::kTextChars);
                    DOV_FUZZ_CHECK(action.kind != ControlAction::kTextEntry || int32_t(action.maxChars) <= 512);
                }
            }
        }
        // The page's view models, answered inside the game, and every deferred one by its name:
        // whatever they hold, at most 16 data sets, and every one freed again.
        VantixImageCache& cache = runner.imageCache;
        VantixDataRequests& requests = runner.dataRequests;
        cache.Init();
        cache.Start(&runner, nullptr, &heap, nullptr, nullptr);
        requests.Init();
        // The requests take the cache's address, so the cache is started before them and released
        // after they stop.
        requests.Start(&heap, &cache, &runner);
        runner.offline = 1;
        runner.document.document = document;
        for (const char* name : {"viewmodels", "localViewmodels"})
        {
            JsonValue* models = document->FindMemberByName(name);
            for (uint32_t i = 0; models != nullptr && models->kind == kJsonObject &&
                                 i < static_cast<JsonObject*>(models)->count;
                 ++i)
            {
                const JsonMember& member = static_cast<JsonObject*>(models)->members[i];
                // The index varies the last two arguments: members 0 to 5 give 0/true, 1/false,
                // 2/true, 0/false, 1/true and 2/false, which is every combination.
                if (member.value != nullptr && member.value->kind == kJsonObject)
                    requests.AddRequest(member.name, static_cast<JsonObject*>(member.value), i % 3, i % 2 == 0);
            }
        }
        // Members are passed on by name without a kind test, so an entry such as "no": [1] also
        // reaches the runner.
        if (JsonValue* deferred = document->FindMemberByName("deferredViewmodels");
            deferred != nullptr && deferred->kind == kJsonObject)
            for (uint32_t i = 0; i < static_cast<JsonObject*>(deferred)->count; ++i)
                runner.UpdateDeferredViewModel(static_cast<JsonObject*>(deferred)->members[i].name);
        DOV_FUZZ_CHECK(requests.dataSetCount <= VantixDataRequests::kMaxDataSets);
        // Offline: nothing goes to the service.
        DOV_FUZZ_CHECK(requests.queueCount == 0);
        // The runner outlives this input, so its pointer is cleared before the document is
        // destroyed below.
        runner.document.document = nullptr;
        requests.Stop();
        cache.Release();
        runner.pageError = 0;
        JsonValue::Destroy(document, &heap);
    }
    // The largest free block returns to its starting size only if nothing is left allocated in a
    // way that splits the heap, whether or not a document was parsed.
    DOV_FUZZ_CHECK(heap.GetLargestFreeBlock(1) == freeAtStart);
}

std::vector<std::string> Seeds()
{
    // Builds a resource as a four-byte count, the text and a terminating zero that the count
    // leaves out. A negative count means the real length: {"a": 1} is 8 characters, giving 13
    // bytes in total, while passing 400 keeps those bytes but claims far more text.
    auto resource = [](const std::string& text, int64_t count = -1) {
        std::string out;
        dovfuzz::PutU32(out, count >= 0 ? uint32_t(count) : uint32_t(text.size()));
        return out + text + std::string(1, '\0');
    };
    // In order: a page with controls and three adapter shapes, a count beyond the data, adapters
    // of the wrong kinds, and view models in all three sections with some non-object entries.
    return {
        resource(R"({"layoutgroup": 1, "layoutset": 2, "controls": {"ok": {"action": "advancePage", "destination": "p2",)"
                 R"( "input": ["accept"]}, "t": {"action": "textEntry", "destination": "d", "title": "t",)"
                 R"( "description": "d", "initText": "", "maxChars": 12}}, "viewmodels": {},)"
                 R"( "adapters": {"a": {"dataSource": "Vantix.Session.list", "dataSourceLength": 5, "offset": 2},)"
                 R"( "c": [{"dataSource": "L.a", "numElements": 3}, {"dataSource": "L.b"}],)"
                 R"( "m": {"dataSources": [{"source": "L.a"}], "mappedSources": [{"source": "L.c", "key": "id"}],)"
                 R"( "SUBTRACT": 1}}})"),
        resource(R"({"a": 1})", 400),
        resource(R"({"adapters": {"x": 5, "y": [7]}})"),
        resource(R"({"viewmodels": {"menu": {"getComponent": "main_menu"}, "cfg": {"getComponent": "config"},)"
                 R"( "bad": 4}, "localViewmodels": {"top": {"getComponent": "main_header", "action": "a"},)"
                 R"( "wall": {"getComponent": "speedwall", "x": "{Vantix.Session.a}"}},)"
                 R"( "deferredViewmodels": {"late": {"getComponent": "vantix_recommends"}, "no": [1]}})"),
    };
}
} // namespace

DOV_FUZZ_HARNESS(page_document, Run, Seeds)
