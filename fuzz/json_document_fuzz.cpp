// JSON text comes from web-service replies: the parser must refuse anything malformed with
// nothing left allocated, and whatever tree it builds must be walkable, editable and freed whole.
// The input is the text; a terminator is added and counted, as callers pass it.
#include "core/memory/memory_heap.h"
#include "fuzz/fuzz_harness.h"
#include "player/save/json_document.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_reader.h"

#include <cstring>
#include <vector>

namespace
{
// Asks for one kind of value and counts what is handed over, whichever callback it comes through,
// so Run can tell a single delivery from none or several.
class Receiver : public DovBinding::BindingReader
{
public:
    explicit Receiver(uint32_t kind) : BindingReader(nullptr, nullptr), m_kind(kind) {}
    uint32_t GetKind() override { return m_kind; }
    void OnUtf8Text(const char* v) override
    {
        DOV_FUZZ_CHECK(v != nullptr);
        (void)std::strlen(v);
        ++calls;
    }
    void OnInt64(int64_t) override { ++calls; }
    void OnDouble(double) override { ++calls; }
    void OnBool(uint8_t) override { ++calls; }
    void OnUInt32(uint32_t) override { ++calls; }
    void OnStringId(uint32_t) override { ++calls; }
    void OnVector4(const KoMathVPU::Vector4*) override { ++calls; }
    void OnNull() override { ++calls; }
    void OnIndexOutOfRange(uint32_t) override { ++calls; }
    void OnUnsupportedType(uint32_t) override { ++calls; }
    uint32_t calls = 0;

private:
    uint32_t m_kind;
};

// Walks the tree depth first and checks each node it meets. The collected names are pointers into
// the tree, so they hold only until it is edited or destroyed. The root is depth 0 and nodes below
// depth 80 are passed over, which bounds the recursion.
void Visit(JsonValue* value, std::vector<const char*>& names, uint32_t depth)
{
    if (value == nullptr || depth > 80)
        return;
    if (value->kind == kJsonObject)
    {
        auto* object = static_cast<JsonObject*>(value);
        DOV_FUZZ_CHECK(object->count <= JsonParser::kMaxEntries && object->capacity == object->count);
        for (uint32_t i = 0; i < object->count; ++i)
        {
            names.push_back(object->members[i].name);
            // Only some member has to be found: with a name given twice, the lookup may answer
            // with the other one.
            DOV_FUZZ_CHECK(object->FindMember(object->members[i].hash) != nullptr);
            Visit(object->members[i].value, names, depth + 1);
        }
    }
    else if (JsonArray* array = JsonValue::AsArray(value))
    {
        DOV_FUZZ_CHECK(array->count <= JsonParser::kMaxEntries && array->capacity == array->count);
        for (uint32_t i = 0; i < array->count; ++i)
            Visit(array->GetElement(i), names, depth + 1);
    }
    else if (value->kind == kJsonString)
        DOV_FUZZ_CHECK(static_cast<JsonString*>(value)->text != nullptr);
    DOV_FUZZ_CHECK(value->kind <= kJsonNull);
}

void Run(const uint8_t* data, size_t size)
{
    // Block and heap are kept between runs, so a block one input leaves behind still shows in a
    // later one. The order matters: the free size can be measured only after Init.
    static std::vector<uint8_t> block(4u << 20);
    static MemoryHeap heap;
    static bool ready = heap.Init(block.data(), uint32_t(block.size()));
    static uint32_t freeAtStart = heap.GetLargestFreeBlock(1);
    if (!ready || size > (1u << 20))
        return;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    JsonParser parser(&heap);
    JsonValue* root = parser.Parse(text.data(), uint32_t(text.size()));
    DOV_FUZZ_CHECK((root == nullptr) == (parser.error != 0));
    if (root != nullptr)
    {
        std::vector<const char*> names;
        Visit(root, names, 0);
        // Paths made of the names found, with a few indexes.
        for (size_t i = 0; i + 1 < names.size() && i < 16; ++i)
        {
            DovBinding::BindingPath path;
            // Neighbours in visiting order make a path, be they siblings or parent and child:
            // {"o": {"k": 1}} gives "o" then "k". The indexes vary with i; i = 2 gives 2 and 1.
            path.AppendComponent(names[i], uint32_t(i % 3));
            path.AppendComponent(names[i + 1], uint32_t(i % 2 + 1));
            path.AppendComponent("_length", 0);
            for (uint32_t kind : {0u, 2u, 4u})
            {
                Receiver receiver(kind);
                // A read that reports success must have delivered exactly one value; after a
                // refused one the count is not looked at.
                if (JsonDocument::ReadPath(root, path, 0, receiver))
                    DOV_FUZZ_CHECK(receiver.calls == 1);
            }
            (void)JsonDocument::ResolvePath(root, path, 0);
        }
        if (root->kind == kJsonObject)
        {
            auto* object = static_cast<JsonObject*>(root);
            uint32_t calls = 0;
            object->EnumerateMembers([](void* c, const char*, uint32_t, uint32_t, void*) { ++*static_cast<uint32_t*>(c); },
                                     &calls, nullptr);
            if (!names.empty())
            {
                const char* first = object->count > 0 ? object->members[0].name : "x";
                // The name is copied because first points into the member that the next two calls
                // replace and remove.
                std::vector<char> copy(first, first + std::strlen(first) + 1);
                (void)object->SetMember(copy.data(), JsonNull::Create(&heap), &heap);
                (void)object->RemoveMember(copy.data(), &heap);
            }
        }
        if (JsonArray* array = JsonValue::AsArray(root))
            if (!array->Append(JsonInteger::Create(&heap, 1)))
                DOV_FUZZ_CHECK(false);
        // The tree is destroyed with its edits in it, so the member set above and the integer
        // appended must be freed along with what the parser built.
        JsonValue::Destroy(root, &heap);
    }
    // Reached after a refused text as well as after a built tree, so both ways must give the heap
    // back whole.
    DOV_FUZZ_CHECK(heap.GetLargestFreeBlock(1) == freeAtStart);
}

std::vector<std::string> Seeds()
{
    // The strings are raw, so an escape such as \n reaches the parser as a backslash and a letter.
    // Missing commas, a trailing comma, an empty name and bare values at the root are among the
    // forms given.
    return {
        R"({"serverActive": true, "allow": [1, 2.5e3, "x", null, false], "o": {"k": "v\u00e9\n"},})",
        R"([[1 2] {"a": [{"b": -7}]}, "\"\\\/\b\f\r\t"])",
        R"("")",
        R"(-12.5e-3)",
        R"({"a":1 "a":2 "":[]})",
    };
}
} // namespace

DOV_FUZZ_HARNESS(json_document, Run, Seeds)
