#pragma once
// The JSON document: a small tree of typed values built in code (the page runner's session
// variables) or parsed from the JSON text of web-service replies, and read by binding path.
// There is no writer. Every record, table and text of a tree comes from one module heap, which
// the caller hands to the parser and to every editing and releasing call. Not thread-safe: one
// tree is used by one thread at a time.
#include <cstdint>

class MemoryHeap;

namespace DovBinding
{
class BindingPath;
class BindingReader;
} // namespace DovBinding

enum JsonValueKind : uint32_t
{
    kJsonObject = 0,
    kJsonArray = 1,
    kJsonString = 2,
    kJsonInteger = 3,
    kJsonDouble = 4,
    kJsonBool = 5,
    kJsonNull = 6,
    // Made only by the page runner's builders, never by the parser.
    kJsonTextId = 7,
};

class JsonArray;
class JsonInteger;
class JsonDouble;

// Every value: its class identity and its kind. A value owns what hangs below it.
class JsonValue
{
public:
    // Frees what the value owns, not the record itself.
    virtual void ReleaseContents(MemoryHeap* allocator);

    // ReleaseContents, then the record goes back to the heap. Null does nothing.
    static void Destroy(JsonValue* value, MemoryHeap* allocator);

    // The value itself when it is non-null and of that kind, else null.
    static JsonArray* AsArray(JsonValue* value);
    static JsonInteger* AsInteger(JsonValue* value);
    static JsonDouble* AsDouble(JsonValue* value);

    uint32_t kind;

protected:
    explicit JsonValue(uint32_t valueKind) : kind(valueKind) {}
    ~JsonValue() = default;
};

// A member: the owned name, its text hash (0 for "") and the value.
struct JsonMember
{
    char* name;
    uint32_t hash;
    JsonValue* value;
};

class JsonObject : public JsonValue
{
public:
    // An empty object (no table) whose table will come from the allocator; null when the heap
    // is full.
    static JsonObject* Create(MemoryHeap* allocator);

    // Each member's name and value, then the table; count, capacity, table and allocator 0.
    void ReleaseContents(MemoryHeap* allocator) override;

    // Appends a member whose name the tree already owns; false (nothing taken) when the table
    // cannot grow.
    bool AddMember(char* name, JsonValue* value);
    // Replaces the value of the first member of that name (the old one is destroyed), or appends
    // a member with a copy of the name. False, with nothing changed and the value still the
    // caller's, when the copy or the table cannot be had.
    bool SetMember(const char* name, JsonValue* value, MemoryHeap* allocator);
    // Destroys the first member of that name and moves the later ones down; false when absent.
    bool RemoveMember(const char* name, MemoryHeap* allocator);

    // First match by text, by entry, or by stored hash; null when none.
    JsonValue* FindMemberByName(const char* name) const;
    JsonMember* FindEntryByName(const char* name) const;
    JsonValue* FindMember(uint32_t hash) const;

    // For each member in order: an array member calls back once per element (numbered from 1,
    // with the element's kind), any other member once with 0 and its own kind.
    using MemberCallback = void (*)(void* context, const char* name, uint32_t elementNumber, uint32_t kind,
                                    void* user);
    void EnumerateMembers(MemberCallback callback, void* context, void* user) const;

    uint32_t count = 0;
    uint32_t capacity = 0;
    JsonMember* members = nullptr;
    MemoryHeap* tableAllocator = nullptr;

    // Records are placed in the heap by Create.
    explicit JsonObject(MemoryHeap* allocator) : JsonValue(kJsonObject), tableAllocator(allocator) {}
};

class JsonArray : public JsonValue
{
public:
    static JsonArray* Create(MemoryHeap* allocator);

    void ReleaseContents(MemoryHeap* allocator) override;

    // False (the value still the caller's) when the table cannot grow.
    bool Append(JsonValue* value);
    // Null when index >= count.
    JsonValue* GetElement(uint32_t index) const { return index < count ? elements[index] : nullptr; }

    uint32_t count = 0;
    uint32_t capacity = 0;
    JsonValue** elements = nullptr;
    MemoryHeap* tableAllocator = nullptr;

    // Records are placed in the heap by Create.
    explicit JsonArray(MemoryHeap* allocator) : JsonValue(kJsonArray), tableAllocator(allocator) {}
};

class JsonString : public JsonValue
{
public:
    // Takes the text, which must come from the allocator; null (the text still the caller's)
    // when the heap is full.
    static JsonString* Create(MemoryHeap* allocator, char* ownedText);
    void ReleaseContents(MemoryHeap* allocator) override;

    char* text;

    // Records are placed in the heap by Create.
    explicit JsonString(char* ownedText) : JsonValue(kJsonString), text(ownedText) {}
};

class JsonInteger : public JsonValue
{
public:
    static JsonInteger* Create(MemoryHeap* allocator, int64_t value);
    int64_t value;

    // Records are placed in the heap by Create.
    explicit JsonInteger(int64_t v) : JsonValue(kJsonInteger), value(v) {}
};

class JsonDouble : public JsonValue
{
public:
    static JsonDouble* Create(MemoryHeap* allocator, double value);
    double value;

    // Records are placed in the heap by Create.
    explicit JsonDouble(double v) : JsonValue(kJsonDouble), value(v) {}
};

class JsonBool : public JsonValue
{
public:
    static JsonBool* Create(MemoryHeap* allocator, bool value);
    uint8_t value;

    // Records are placed in the heap by Create.
    explicit JsonBool(bool v) : JsonValue(kJsonBool), value(v ? 1 : 0) {}
};

class JsonNull : public JsonValue
{
public:
    static JsonNull* Create(MemoryHeap* allocator);

    JsonNull() : JsonValue(kJsonNull) {}
};

// A localised text id. The page runner's builders derive their own class from it.
class JsonTextId : public JsonValue
{
public:
    static JsonTextId* Create(MemoryHeap* allocator, uint32_t textId);
    uint32_t textId;

    explicit JsonTextId(uint32_t id) : JsonValue(kJsonTextId), textId(id) {}
};

enum JsonTokenKind : uint32_t
{
    kJsonTokenInvalid = 0,
    kJsonTokenEof = 1,
    kJsonTokenString = 2,
    kJsonTokenInt = 3,
    kJsonTokenDouble = 4,
    kJsonTokenBool = 5,
    kJsonTokenNull = 6,
    kJsonTokenComma = ',',
    kJsonTokenColon = ':',
    kJsonTokenOpenBracket = '[',
    kJsonTokenCloseBracket = ']',
    kJsonTokenOpenBrace = '{',
    kJsonTokenCloseBrace = '}',
};

// "INVALID", "EOF", ... "CLOSE_BRACE"; "<unknown token>" for any other kind.
const char* JsonTokenKindName(uint32_t kind);

class JsonTokenizer
{
public:
    // Longest number text read; a longer run is an INVALID token.
    static constexpr uint32_t kNumberCapacity = 256;

    void Init(MemoryHeap* heap, const char* text, uint32_t length);
    // Reads the next token into kind and value. A STRING's text belongs to whoever takes it
    // (TakeString); one nobody took is freed by the next read and by Clear.
    uint32_t NextToken();
    char* TakeString();
    void Clear();

    MemoryHeap* allocator = nullptr;
    const char* start = nullptr;
    const char* cursor = nullptr;
    const char* end = nullptr;
    uint32_t kind = kJsonTokenInvalid;
    union
    {
        char* string;
        int64_t integer;
        double real;
        uint8_t boolean;
    } value = {};
    uint32_t line = 1;

private:
    uint32_t ReadString();
    uint32_t ReadNumber();
    bool MatchWord(const char* rest, uint32_t length);
    void FreeUntakenString();
};

class JsonParser
{
public:
    // Deepest nesting of objects and arrays, and most members or elements of one of them.
    static constexpr uint32_t kMaxDepth = 64;
    static constexpr uint32_t kMaxEntries = 256;

    explicit JsonParser(MemoryHeap* heap) : allocator(heap) {}

    // The root value of the text (of any kind), owned by the caller, or null on any error with
    // nothing left allocated. The length may count a terminating NUL; text after the root value
    // is not examined.
    JsonValue* Parse(const char* text, uint32_t length);

    MemoryHeap* allocator;
    JsonTokenizer tokenizer;
    uint8_t error = 0;

private:
    JsonValue* ParseValue(uint32_t depth);
    JsonValue* ParseObject(uint32_t depth);
    JsonValue* ParseArray(uint32_t depth);
    JsonValue* ParseScalar();
    // The list that collects a table while it is parsed grows by doubling up to kMaxEntries.
    bool GrowList(void** list, uint32_t* capacity, uint32_t count, uint32_t entrySize);
};

// The tree's connection to the binding framework.
namespace JsonDocument
{
// From an object root only: each component from `first` names a member by hash; an array
// member is indexed by the component's index - 1. The value at the last component, or null.
JsonValue* ResolvePath(JsonValue* root, const DovBinding::BindingPath& path, uint32_t first);
// Hands the value the path reaches to the receiver (true), or false when the walk fails. An
// array answers "_length" with its element count, an index past its end with index out of
// range; a receiver of kind 2 or 4 gets the numbers of an array as a four-float vector.
bool ReadPath(JsonValue* node, const DovBinding::BindingPath& path, uint32_t component,
              DovBinding::BindingReader& receiver);
} // namespace JsonDocument
