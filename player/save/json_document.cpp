/*
 * Turns JSON text into a tree of heap-allocated values, edits and frees that tree, and answers
 * binding paths against it. JsonParser pulls tokens from JsonTokenizer one ahead: a value reader
 * starts on the first token of its value and, on success, leaves the token after it as the current
 * one. Ownership runs downwards: a string passes from the tokenizer to the parser to its record,
 * names and values belong to the object or array that holds them, and Destroy on the root releases
 * the whole tree. Members carry a hash of their name, and the path functions walk the tree by
 * those hashes.
 */
#include "player/save/json_document.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "core/math/vector.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "core/text/utf8.h"
#include "render/text/utf8_text.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_reader.h"

namespace
{
// The records carry a table pointer, so none is placed below the machine's alignment for it.
template <class T> constexpr uint32_t RecordAlignment(uint32_t stated)
{
    return alignof(T) > stated ? uint32_t(alignof(T)) : stated;
}

// Null when there is no heap or the heap gives nothing; every Create below passes that on. The
// arguments are taken by value and go to the record's constructor.
template <class T, class... Args> T* NewRecord(MemoryHeap* allocator, uint32_t stated, Args... args)
{
    if (allocator == nullptr)
        return nullptr;
    void* memory = allocator->Allocate(uint32_t(sizeof(T)), RecordAlignment<T>(stated));
    return memory != nullptr ? new (memory) T(args...) : nullptr;
}

// Room for count + n entries, raised by half again when one is added; false, with the table as
// it was, when the heap cannot give it.
template <class Entry>
bool GrowTable(MemoryHeap* allocator, Entry** table, uint32_t* capacity, uint32_t count, uint32_t n)
{
    // Counted in 64 bits, so that a count near the 32-bit end cannot wrap and seem to fit.
    if (uint64_t(count) + n <= *capacity)
        return true;
    if (allocator == nullptr)
        return false;
    uint64_t wanted = uint64_t(count) + n;
    // Growing one by one, the capacity goes 1, 3, 6, 10: for count 3, 4 are needed and 2 are
    // added. A request for several entries gets exactly what it asks for.
    if (n == 1)
        wanted += wanted / 2;
    // Keeps the byte count within what the 32-bit cast below can hold.
    if (wanted * sizeof(Entry) > 0x7FFFFFFFu)
        return false;
    const uint32_t bytes = uint32_t(wanted * sizeof(Entry));
    void* grown = *table == nullptr ? allocator->Allocate(bytes, alignof(Entry)) : allocator->Reallocate(*table, bytes);
    if (grown == nullptr)
        return false;
    *table = static_cast<Entry*>(grown);
    *capacity = uint32_t(wanted);
    return true;
}

// 0 stands for a member without a name.
uint32_t NameHash(const char* name)
{
    return name != nullptr ? StringCrc32(name) : 0;
}

bool IsHexDigit(char c)
{
    // The character functions of the C library take an unsigned char value; a negative char, as in
    // any non-ASCII byte, would be out of their range.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Only for a character that IsHexDigit accepted: whatever is neither a digit nor lower case is
// taken for A to F, so 'F' gives 15.
uint32_t HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return uint32_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return uint32_t(c - 'a' + 10);
    return uint32_t(c - 'A' + 10);
}

// Says which characters belong to a number token, not whether they form a number in that order.
bool IsNumberCharacter(char c)
{
    return c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E' ||
           std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Base 10 as far as it goes: one sign, then digits until the first character that is none;
// a value past the 64-bit range stays at its end.
int64_t ParseInteger(const char* text)
{
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    uint64_t magnitude = 0;
    // The negative side reaches one further, to 9223372036854775808.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const uint32_t digit = uint32_t(*p - '0');
        // Tests before multiplying, so nothing overflows. With 922337203685477580 read so far, a
        // digit 7 still fits and gives INT64_MAX; for an 8 the bound drops to 922337203685477579
        // and the value stops at the limit.
        if (magnitude > (limit - digit) / 10)
        {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // Negated while unsigned, because 9223372036854775808 has no positive int64_t; the result is
    // INT64_MIN.
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

// The longest leading part that reads as a real, with no locale; 0 when none does. A value past
// the range becomes infinite or zero, as the C library gives it.
double ParseReal(const char* text, uint32_t length)
{
    const char* p = text;
    const char* last = text + length;
    // from_chars does not accept a leading plus.
    if (p < last && *p == '+')
        ++p;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(p, last, value, std::chars_format::general);
    if (result.ec == std::errc())
        return value;
    // No number at all, as opposed to one that does not fit.
    if (result.ec != std::errc::result_out_of_range)
        return 0.0;
    // from_chars leaves the value alone when it is out of range and does not say at which end. A
    // wider type may still hold it, and narrowing that gives the infinity or the zero.
    long double wide = 0.0L;
    const std::from_chars_result again = std::from_chars(p, last, wide, std::chars_format::general);
    if (again.ec == std::errc())
        return double(wide);
    // Past even the wide range: the exponent's sign says which end.
    const char* e = static_cast<const char*>(std::memchr(p, 'e', size_t(last - p)));
    if (e == nullptr)
        e = static_cast<const char*>(std::memchr(p, 'E', size_t(last - p)));
    // 1e-400 ends as 0 and 1e400 as infinity, each with the sign of the text.
    const bool tiny = e != nullptr && e + 1 < last && e[1] == '-';
    const double magnitude = tiny ? 0.0 : HUGE_VAL;
    return *p == '-' ? -magnitude : magnitude;
}
} // namespace

// ---- values ---------------------------------------------------------------------------------

void JsonValue::ReleaseContents(MemoryHeap*) {}

// Contents go first, then the record. No destructor runs, so a kind that owns memory has to give
// it back in ReleaseContents. Without a heap the record itself is left alone.
void JsonValue::Destroy(JsonValue* value, MemoryHeap* allocator)
{
    if (value == nullptr)
        return;
    value->ReleaseContents(allocator);
    if (allocator != nullptr)
        allocator->Free(value);
}

// The kind decides, and null gives null, so a caller can test the result alone. The numeric casts
// do not convert: an integer is not returned by AsDouble.
JsonArray* JsonValue::AsArray(JsonValue* value)
{
    return value != nullptr && value->kind == kJsonArray ? static_cast<JsonArray*>(value) : nullptr;
}

JsonInteger* JsonValue::AsInteger(JsonValue* value)
{
    return value != nullptr && value->kind == kJsonInteger ? static_cast<JsonInteger*>(value) : nullptr;
}

JsonDouble* JsonValue::AsDouble(JsonValue* value)
{
    return value != nullptr && value->kind == kJsonDouble ? static_cast<JsonDouble*>(value) : nullptr;
}

JsonObject* JsonObject::Create(MemoryHeap* allocator)
{
    // The heap is passed twice: once to make the record, once to its constructor. The table is
    // grown and freed through the record's tableAllocator, the names and values through the heap
    // each call is given.
    return NewRecord<JsonObject>(allocator, 4, allocator);
}

void JsonObject::ReleaseContents(MemoryHeap* allocator)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (allocator != nullptr)
            allocator->Free(members[i].name);
        Destroy(members[i].value, allocator);
    }
    if (members != nullptr && tableAllocator != nullptr)
        tableAllocator->Free(members);
    // Leaves an empty object behind. With tableAllocator gone AddMember fails, until SetMember
    // brings a heap again.
    count = 0;
    capacity = 0;
    members = nullptr;
    tableAllocator = nullptr;
}

// On success the object owns both name and value; on false they stay with the caller. The name is
// not looked up, so a second member of the same name is possible, and the searches return the
// first.
bool JsonObject::AddMember(char* name, JsonValue* value)
{
    if (!GrowTable(tableAllocator, &members, &capacity, count, 1))
        return false;
    members[count++] = {name, NameHash(name), value};
    return true;
}

// Replaces the value of an existing member or appends a new one under a copy of the name. On true
// the object owns the value; on each path that returns false it still belongs to the caller.
bool JsonObject::SetMember(const char* name, JsonValue* value, MemoryHeap* allocator)
{
    if (name == nullptr)
        return false;
    if (JsonMember* entry = FindEntryByName(name))
    {
        // Setting the value a member already holds must not free it first.
        if (entry->value != value)
            Destroy(entry->value, allocator);
        entry->value = value;
        return true;
    }
    if (allocator == nullptr)
        return false;
    char* copy = allocator->StrDup(name);
    if (copy == nullptr)
        return false;
    // An object whose contents were released has no heap for its table and takes this one.
    if (tableAllocator == nullptr)
        tableAllocator = allocator;
    // The copy belongs to no member yet, so it has to be freed here when the table cannot grow.
    if (!AddMember(copy, value))
    {
        allocator->Free(copy);
        return false;
    }
    return true;
}

bool JsonObject::RemoveMember(const char* name, MemoryHeap* allocator)
{
    JsonMember* entry = FindEntryByName(name);
    if (entry == nullptr)
        return false;
    if (allocator != nullptr)
        allocator->Free(entry->name);
    Destroy(entry->value, allocator);
    // The entries behind move down by one, which keeps the order: removing index 1 of 4 moves 2
    // entries. Pointers to entries obtained earlier no longer name the same member, and the
    // capacity stays.
    const uint32_t at = uint32_t(entry - members);
    std::memmove(members + at, members + at + 1, (count - at - 1) * sizeof(JsonMember));
    --count;
    return true;
}

JsonMember* JsonObject::FindEntryByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
        if (members[i].name != nullptr && std::strcmp(members[i].name, name) == 0)
            return &members[i];
    return nullptr;
}

JsonValue* JsonObject::FindMemberByName(const char* name) const
{
    const JsonMember* entry = FindEntryByName(name);
    return entry != nullptr ? entry->value : nullptr;
}

// Compares hashes alone, not names, and returns the first match; both path functions descend
// through it. Null can mean no such member or a member whose value is null.
JsonValue* JsonObject::FindMember(uint32_t hash) const
{
    for (uint32_t i = 0; i < count; ++i)
        if (members[i].hash == hash)
            return members[i].value;
    return nullptr;
}

// Reports each member by name and kind without going into nested objects. Elements of an array are
// numbered from 1, as in binding paths, and 0 marks a member that is no array: {"a":5,"b":[7,8]}
// gives a 0, b 1, b 2. An empty array gives no call.
void JsonObject::EnumerateMembers(MemberCallback callback, void* context, void* user) const
{
    if (callback == nullptr || kind != kJsonObject)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const JsonMember& member = members[i];
        if (const JsonArray* array = AsArray(member.value))
        {
            for (uint32_t e = 0; e < array->count; ++e)
            {
                const JsonValue* element = array->elements[e];
                callback(context, member.name, e + 1, element != nullptr ? element->kind : kJsonNull, user);
            }
            continue;
        }
        callback(context, member.name, 0, member.value != nullptr ? member.value->kind : kJsonNull, user);
    }
}

JsonArray* JsonArray::Create(MemoryHeap* allocator)
{
    return NewRecord<JsonArray>(allocator, 4, allocator);
}

void JsonArray::ReleaseContents(MemoryHeap* allocator)
{
    for (uint32_t i = 0; i < count; ++i)
        Destroy(elements[i], allocator);
    if (elements != nullptr && tableAllocator != nullptr)
        tableAllocator->Free(elements);
    count = 0;
    capacity = 0;
    elements = nullptr;
    tableAllocator = nullptr;
}

// Takes ownership of the value on success; on false it stays with the caller.
bool JsonArray::Append(JsonValue* value)
{
    if (!GrowTable(tableAllocator, &elements, &capacity, count, 1))
        return false;
    elements[count++] = value;
    return true;
}

// The text becomes the record's when one is made. On null it is still the caller's to free, as
// ParseScalar does.
JsonString* JsonString::Create(MemoryHeap* allocator, char* ownedText)
{
    return NewRecord<JsonString>(allocator, 4, ownedText);
}

void JsonString::ReleaseContents(MemoryHeap* allocator)
{
    if (text != nullptr && allocator != nullptr)
        allocator->Free(text);
    text = nullptr;
}

JsonInteger* JsonInteger::Create(MemoryHeap* allocator, int64_t value)
{
    return NewRecord<JsonInteger>(allocator, 8, value);
}

JsonDouble* JsonDouble::Create(MemoryHeap* allocator, double value)
{
    return NewRecord<JsonDouble>(allocator, 8, value);
}

JsonBool* JsonBool::Create(MemoryHeap* allocator, bool value)
{
    return NewRecord<JsonBool>(allocator, 4, value);
}

JsonNull* JsonNull::Create(MemoryHeap* allocator)
{
    return NewRecord<JsonNull>(allocator, 4);
}

JsonTextId* JsonTextId::Create(MemoryHeap* allocator, uint32_t textId)
{
    return NewRecord<JsonTextId>(allocator, 4, textId);
}

// ---- tokenizer ------------------------------------------------------------------------------

const char* JsonTokenKindName(uint32_t kind)
{
    switch (kind)
    {
    case kJsonTokenInvalid:
        return "INVALID";
    case kJsonTokenEof:
        return "EOF";
    case kJsonTokenString:
        return "STRING";
    case kJsonTokenInt:
        return "INT";
    case kJsonTokenDouble:
        return "DOUBLE";
    case kJsonTokenBool:
        return "BOOL";
    case kJsonTokenNull:
        return "NULL";
    case kJsonTokenComma:
        return "COMMA";
    case kJsonTokenColon:
        return "COLON";
    case kJsonTokenOpenBracket:
        return "OPEN_BRACKET";
    case kJsonTokenCloseBracket:
        return "CLOSE_BRACKET";
    case kJsonTokenOpenBrace:
        return "OPEN_BRACE";
    case kJsonTokenCloseBrace:
        return "CLOSE_BRACE";
    default:
        return "<unknown token>";
    }
}

// The text is not copied, so it has to stay in place until the last token is read. A null text
// leaves the cursor null, and NextToken then reports the end.
void JsonTokenizer::Init(MemoryHeap* heap, const char* text, uint32_t length)
{
    // First, while the old heap is still known, so that a string left over from an earlier text
    // goes back to where it came from.
    Clear();
    allocator = heap;
    start = text;
    cursor = text;
    end = text != nullptr ? text + length : nullptr;
    line = 1;
}

// The string member counts only while the current token is a string; for other kinds the value
// holds something else and must not be freed.
void JsonTokenizer::FreeUntakenString()
{
    if (kind == kJsonTokenString && value.string != nullptr && allocator != nullptr)
        allocator->Free(value.string);
    if (kind == kJsonTokenString)
        value.string = nullptr;
}

// Hands the text over to the caller, who frees it. The kind stays a string, so a second call gives
// null.
char* JsonTokenizer::TakeString()
{
    if (kind != kJsonTokenString)
        return nullptr;
    char* text = value.string;
    value.string = nullptr;
    return text;
}

void JsonTokenizer::Clear()
{
    // Needs the kind and the heap, both of which are reset below.
    FreeUntakenString();
    allocator = nullptr;
    start = cursor = end = nullptr;
    kind = kJsonTokenInvalid;
    value.integer = 0;
    line = 1;
}

// The first letter is already consumed, so the rest alone is compared. The cursor moves when all
// of it matches and stays otherwise.
bool JsonTokenizer::MatchWord(const char* rest, uint32_t length)
{
    if (uint64_t(end - cursor) < length || std::memcmp(cursor, rest, length) != 0)
        return false;
    cursor += length;
    return true;
}

// Advances to the next token and frees the string of the current one, so a caller who wants it
// must call TakeString before. Lines are counted here between tokens and in ReadString inside
// strings.
uint32_t JsonTokenizer::NextToken()
{
    FreeUntakenString();
    value.integer = 0;
    if (cursor == nullptr || cursor >= end)
        return kind = kJsonTokenEof;
    char c = *cursor++;
    while (std::isspace(static_cast<unsigned char>(c)) != 0 && cursor < end)
    {
        if (c == '\n')
            ++line;
        c = *cursor++;
    }
    switch (c)
    {
    case '"':
        return kind = ReadString();
    case ',':
    case ':':
    case '[':
    case ']':
    case '{':
    case '}':
        // Punctuation is its own token kind: the parser compares these with kJsonTokenComma and
        // the others, so those constants have to equal the characters.
        return kind = uint32_t(static_cast<unsigned char>(c));
    case 't':
        if (MatchWord("rue", 3))
        {
            value.boolean = 1;
            return kind = kJsonTokenBool;
        }
        return kind = kJsonTokenInvalid;
    case 'f':
        if (MatchWord("alse", 4))
        {
            value.boolean = 0;
            return kind = kJsonTokenBool;
        }
        return kind = kJsonTokenInvalid;
    case 'n':
        if (MatchWord("ull", 3))
            return kind = kJsonTokenNull;
        return kind = kJsonTokenInvalid;
    default:
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c)) != 0)
        {
            // The first character is part of the number, so ReadNumber starts on it again.
            --cursor;
            return kind = ReadNumber();
        }
        // The cursor stays on the character that starts no token.
        --cursor;
        return kind = kJsonTokenInvalid;
    }
}

// Starts behind the opening quote. Two passes allow a single allocation of sufficient size, and
// the checks of the first let the second run without looking at the end of the text.
uint32_t JsonTokenizer::ReadString()
{
    // First pass: the output's size, and whether the string ends inside the text at all.
    uint64_t bytes = 0;
    const char* p = cursor;
    for (;;)
    {
        if (p >= end)
            return kJsonTokenInvalid;
        if (*p == '"')
            break;
        if (*p == '\\')
        {
            if (p + 1 >= end)
                return kJsonTokenInvalid;
            if (p[1] == 'u')
            {
                // Four hex digits must follow inside the text.
                if (end - (p + 2) < 4 || !IsHexDigit(p[2]) || !IsHexDigit(p[3]) || !IsHexDigit(p[4]) ||
                    !IsHexDigit(p[5]))
                    return kJsonTokenInvalid;
                p += 6;
                bytes += 4;
                continue;
            }
            // Steps over both characters, so that an escaped quote does not end the string. Which
            // escape it is gets checked in the second pass.
            p += 2;
            bytes += 1;
            continue;
        }
        ++p;
        ++bytes;
    }
    if (allocator == nullptr || bytes + 1 > 0x7FFFFFFFu)
        return kJsonTokenInvalid;
    char* text = static_cast<char*>(allocator->Allocate(uint32_t(bytes + 1), 4));
    if (text == nullptr)
        return kJsonTokenInvalid;

    // Second pass: the copy, escapes decoded.
    char* out = text;
    // The closing quote is known to be there, and escapes are consumed whole below, so the first
    // quote met here is the one the first pass found.
    while (*cursor != '"')
    {
        const char c = *cursor++;
        if (c == '\n')
            ++line;
        if (c != '\\')
        {
            *out++ = c;
            continue;
        }
        const char escape = *cursor++;
        switch (escape)
        {
        case '"':
        case '/':
        case '\\':
            *out++ = escape;
            break;
        case 'b':
            *out++ = 8;
            break;
        case 'f':
            *out++ = 12;
            break;
        case 'n':
            *out++ = 10;
            break;
        case 'r':
            *out++ = 13;
            break;
        case 't':
            *out++ = 9;
            break;
        case 'u':
        {
            uint32_t unit = 0;
            // The first pass has verified these four digits. Each shifts the earlier ones up by
            // four bits: 0041 gives 0x41, the letter A.
            for (int i = 0; i < 4; ++i)
                unit = (unit << 4) | HexValue(*cursor++);
            char encoded[4];
            const uint32_t n = EncodeUtf8Unit(char16_t(unit & 0xFFFFu), encoded);
            std::memcpy(out, encoded, n);
            out += n;
            break;
        }
        default:
            // value.string is not set yet, so nothing else would free the text.
            allocator->Free(text);
            return kJsonTokenInvalid;
        }
    }
    *out = 0;
    ++cursor;
    value.string = text;
    return kJsonTokenString;
}

uint32_t JsonTokenizer::ReadNumber()
{
    char text[kNumberCapacity];
    uint32_t length = 0;
    bool real = false;
    while (cursor < end && IsNumberCharacter(*cursor))
    {
        // Leaves room for the terminating 0, which ParseInteger relies on to stop.
        if (length + 1 >= kNumberCapacity)
            return kJsonTokenInvalid;
        const char c = *cursor++;
        // A point or an exponent makes it a real, whatever the value: 1000 is an integer, 1e3 and
        // 1000.0 are doubles.
        real = real || c == '.' || c == 'e' || c == 'E';
        text[length++] = c;
    }
    text[length] = 0;
    if (!real)
    {
        value.integer = ParseInteger(text);
        return kJsonTokenInt;
    }
    value.real = ParseReal(text, length);
    return kJsonTokenDouble;
}

// ---- parser ---------------------------------------------------------------------------------

JsonValue* JsonParser::Parse(const char* text, uint32_t length)
{
    error = 0;
    tokenizer.Init(allocator, text, length);
    tokenizer.NextToken();
    // Every reader frees what it built before it reports an error, so a failure is null.
    JsonValue* root = ParseValue(1);
    // A string read ahead that nobody took goes with the tokenizer.
    tokenizer.Clear();
    return root;
}

// Makes room for one more entry in the working list of an object or an array; both share it
// through the entry size. The room goes 8, 16, 32 and so on up to kMaxEntries, where it refuses.
// On false the list is unchanged and still the caller's.
bool JsonParser::GrowList(void** list, uint32_t* capacity, uint32_t count, uint32_t entrySize)
{
    if (count < *capacity)
        return true;
    if (count >= kMaxEntries)
        return false;
    uint32_t wanted = *capacity == 0 ? 8 : *capacity * 2;
    if (wanted > kMaxEntries)
        wanted = kMaxEntries;
    void* grown = *list == nullptr ? allocator->Allocate(wanted * entrySize, 8)
                                   : allocator->Reallocate(*list, wanted * entrySize);
    if (grown == nullptr)
        return false;
    *list = grown;
    *capacity = wanted;
    return true;
}

// Expects the first token of the value to be current. Depth grows by one for each enclosing object
// or array, starting at 1 for the root; a scalar is accepted at whatever depth it stands.
JsonValue* JsonParser::ParseValue(uint32_t depth)
{
    switch (tokenizer.kind)
    {
    case kJsonTokenOpenBrace:
        return ParseObject(depth);
    case kJsonTokenOpenBracket:
        return ParseArray(depth);
    case kJsonTokenString:
    case kJsonTokenInt:
    case kJsonTokenDouble:
    case kJsonTokenBool:
    case kJsonTokenNull:
        return ParseScalar();
    default:
        error = 1;
        return nullptr;
    }
}

JsonValue* JsonParser::ParseScalar()
{
    JsonValue* value = nullptr;
    switch (tokenizer.kind)
    {
    case kJsonTokenString:
    {
        // Taken before the next token is read, since NextToken frees a string that nobody took.
        char* text = tokenizer.TakeString();
        if (text == nullptr || !IsValidUtf8(text))
        {
            allocator->Free(text);
            error = 1;
            return nullptr;
        }
        value = JsonString::Create(allocator, text);
        if (value == nullptr)
            allocator->Free(text);
        break;
    }
    case kJsonTokenInt:
        value = JsonInteger::Create(allocator, tokenizer.value.integer);
        break;
    case kJsonTokenDouble:
        value = JsonDouble::Create(allocator, tokenizer.value.real);
        break;
    case kJsonTokenBool:
        value = JsonBool::Create(allocator, tokenizer.value.boolean != 0);
        break;
    default:
        value = JsonNull::Create(allocator);
        break;
    }
    if (value == nullptr)
    {
        error = 1;
        return nullptr;
    }
    // Moves on after the record holds the number or flag, because NextToken resets the tokenizer's
    // value.
    tokenizer.NextToken();
    return value;
}

// Collects the members in a list that grows, then copies them into a table of exact size. Until
// that copy the list owns the names and values, so a single cleanup at the end serves every
// failure.
JsonValue* JsonParser::ParseObject(uint32_t depth)
{
    // Bounds the recursion, and with it the stack that nested text can use.
    if (depth > kMaxDepth)
    {
        error = 1;
        return nullptr;
    }
    JsonObject* object = JsonObject::Create(allocator);
    if (object == nullptr)
    {
        error = 1;
        return nullptr;
    }
    JsonMember* list = nullptr;
    uint32_t listCapacity = 0;
    uint32_t count = 0;
    bool ok = true;
    tokenizer.NextToken();
    // An empty object skips the loop, as its first token is already the closing brace.
    while (ok && tokenizer.kind == kJsonTokenString)
    {
        char* name = tokenizer.TakeString();
        if (name == nullptr || !IsValidUtf8(name))
        {
            allocator->Free(name);
            ok = false;
            break;
        }
        // The same hash AddMember stores, so FindMember works on parsed and on added members
        // alike.
        const uint32_t hash = NameHash(name);
        if (tokenizer.NextToken() != kJsonTokenColon)
        {
            allocator->Free(name);
            ok = false;
            break;
        }
        tokenizer.NextToken();
        JsonValue* value = ParseValue(depth + 1);
        // The name and value are not in the list yet, so the cleanup below would miss them.
        // ParseValue comes first in the test: after its failure the list is not grown.
        if (value == nullptr ||
            !GrowList(reinterpret_cast<void**>(&list), &listCapacity, count, uint32_t(sizeof(JsonMember))))
        {
            allocator->Free(name);
            JsonValue::Destroy(value, allocator);
            ok = false;
            break;
        }
        list[count++] = {name, hash, value};
        if (tokenizer.kind == kJsonTokenComma)
            tokenizer.NextToken();
    }
    if (ok && tokenizer.kind != kJsonTokenCloseBrace)
        ok = false;
    if (ok && count > 0)
    {
        object->members = static_cast<JsonMember*>(allocator->Allocate(count * uint32_t(sizeof(JsonMember)), 8));
        if (object->members == nullptr)
            ok = false;
        else
        {
            // The entries are copied bytewise and their names and values change owner with them.
            // From here on the list's block alone is freed, not what it points to.
            std::memcpy(object->members, list, count * sizeof(JsonMember));
            object->count = count;
            object->capacity = count;
        }
    }
    if (!ok)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            allocator->Free(list[i].name);
            JsonValue::Destroy(list[i].value, allocator);
        }
        allocator->Free(list);
        // The record is freed directly, without ReleaseContents: on every failing path its table
        // was never filled.
        allocator->Free(object);
        error = 1;
        return nullptr;
    }
    allocator->Free(list);
    // Past the closing brace, so that the caller finds the token behind this value.
    tokenizer.NextToken();
    return object;
}

JsonValue* JsonParser::ParseArray(uint32_t depth)
{
    if (depth > kMaxDepth)
    {
        error = 1;
        return nullptr;
    }
    JsonArray* array = JsonArray::Create(allocator);
    if (array == nullptr)
    {
        error = 1;
        return nullptr;
    }
    JsonValue** list = nullptr;
    uint32_t listCapacity = 0;
    uint32_t count = 0;
    bool ok = true;
    tokenizer.NextToken();
    // Text that ends inside the array does not loop forever: ParseValue fails on the end token.
    while (tokenizer.kind != kJsonTokenCloseBracket)
    {
        JsonValue* value = ParseValue(depth + 1);
        if (value == nullptr ||
            !GrowList(reinterpret_cast<void**>(&list), &listCapacity, count, uint32_t(sizeof(JsonValue*))))
        {
            // Not in the list yet, as with the members of an object.
            JsonValue::Destroy(value, allocator);
            ok = false;
            break;
        }
        list[count++] = value;
        if (tokenizer.kind == kJsonTokenComma)
            tokenizer.NextToken();
    }
    if (ok && count > 0)
    {
        // An empty array gets no table; its count stays 0.
        array->elements = static_cast<JsonValue**>(allocator->Allocate(count * uint32_t(sizeof(JsonValue*)), 8));
        if (array->elements == nullptr)
            ok = false;
        else
        {
            std::memcpy(array->elements, list, count * sizeof(JsonValue*));
            array->count = count;
            array->capacity = count;
        }
    }
    if (!ok)
    {
        for (uint32_t i = 0; i < count; ++i)
            JsonValue::Destroy(list[i], allocator);
        allocator->Free(list);
        allocator->Free(array);
        error = 1;
        return nullptr;
    }
    allocator->Free(list);
    tokenizer.NextToken();
    return array;
}

// ---- paths ----------------------------------------------------------------------------------

namespace JsonDocument
{
// Walks from root by the components from first on and returns the node the last one names; the
// tree keeps ownership. An index counts from 1: with {"b":[{"c":1},{"c":5}]} the path b[2].c gives
// the 5. With no component left to walk the result is null, not the root.
JsonValue* ResolvePath(JsonValue* root, const DovBinding::BindingPath& path, uint32_t first)
{
    if (root == nullptr || root->kind != kJsonObject)
        return nullptr;
    const int32_t count = path.componentCount;
    JsonValue* node = root;
    for (int32_t i = int32_t(first); i < count; ++i)
    {
        JsonValue* member = static_cast<JsonObject*>(node)->FindMember(path.componentHashes[i]);
        if (member == nullptr)
            return nullptr;
        if (const JsonArray* array = JsonValue::AsArray(member))
        {
            const uint32_t index = path.componentIndexes[i];
            // An array needs an index; 0 means the component has none. Members that are no arrays
            // ignore theirs.
            if (index == 0 || index - 1 >= array->count)
                return nullptr;
            member = array->elements[index - 1];
        }
        if (i == count - 1)
            return member;
        // Further components can only be looked up in an object.
        if (member == nullptr || member->kind != kJsonObject)
            return nullptr;
        node = member;
    }
    return nullptr;
}

// Walks from node, starting at the given component, and hands the value found to the receiver.
// True means that the receiver was called, be it with a value, a null or an index out of range;
// false means that it was not.
bool ReadPath(JsonValue* node, const DovBinding::BindingPath& path, uint32_t component,
              DovBinding::BindingReader& receiver)
{
    static const uint32_t lengthHash = StringCrc32("_length");
    const int32_t count = path.componentCount;
    int32_t i = int32_t(component);
    // Each pass steps one value deeper; a path has at most six components, and an array only
    // hands over one of its own elements, so the walk ends.
    for (uint32_t guard = 0; guard < 4 * JsonParser::kMaxDepth + 16; ++guard)
    {
        if (node == nullptr || i < 0)
            return false;
        switch (node->kind)
        {
        case kJsonObject:
        {
            // The path ends on an object, which has no value to deliver.
            if (i >= count)
                return false;
            node = static_cast<JsonObject*>(node)->FindMember(path.componentHashes[i]);
            if (node == nullptr)
                return false;
            ++i;
            continue;
        }
        case kJsonString:
            receiver.OnUtf8Text(static_cast<JsonString*>(node)->text);
            return true;
        case kJsonInteger:
            receiver.OnInt64(static_cast<JsonInteger*>(node)->value);
            return true;
        case kJsonDouble:
            receiver.OnDouble(static_cast<JsonDouble*>(node)->value);
            return true;
        case kJsonBool:
            receiver.OnBool(static_cast<JsonBool*>(node)->value);
            return true;
        case kJsonTextId:
            receiver.OnStringId(static_cast<JsonTextId*>(node)->textId);
            return true;
        case kJsonNull:
            receiver.OnNull();
            return true;
        case kJsonArray:
            break;
        default:
            return false;
        }

        JsonArray* array = static_cast<JsonArray*>(node);
        // The path list._length gives the element count. It is tested before the index, so it
        // needs none on the array.
        if (i < count && path.componentHashes[i] == lengthHash)
        {
            receiver.OnUInt32(array->count);
            return true;
        }
        // The array was named by the component before; a root array has none.
        if (i == 0 || i > count)
            return false;
        // Back to the component that named the array, since that one carries the index. For
        // list[2] on [4,5,6], i goes from 1 to 0, the number is 1 and the element is the 5. The
        // ++i on each way out restores the position for the next step.
        --i;
        // Without an index, 0 - 1 wraps to the largest 32-bit number and is reported as out of
        // range below.
        const uint32_t number = path.componentIndexes[i] - 1;
        if (number >= array->count)
        {
            receiver.OnIndexOutOfRange(number);
            return true;
        }
        JsonValue* element = array->elements[number];
        // More components follow, so the element is a station on the way and no vector to read.
        if (i != count - 1)
        {
            node = element;
            ++i;
            continue;
        }
        const uint32_t expected = receiver.GetKind();
        // Receivers of other kinds than these two get the element as an ordinary value in the next
        // pass.
        if (expected != 2 && expected != 4)
        {
            node = element;
            ++i;
            continue;
        }
        // Only an element that is itself an array is read as a vector. A number element is
        // delivered as the number it is: reading the containing array instead would hand the
        // reader the list's first four numbers whichever element the path named.
        if (element == nullptr || element->kind != kJsonArray)
        {
            node = element;
            ++i;
            continue;
        }
        const JsonArray* source = static_cast<const JsonArray*>(element);
        float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        bool numbers = true;
        // At most four numbers are read and missing ones stay 0, so [1,2] gives 1, 2, 0, 0.
        for (uint32_t k = 0; k < source->count && k < 4; ++k)
        {
            const JsonValue* lane = source->elements[k];
            if (lane != nullptr && lane->kind == kJsonInteger)
                lanes[k] = float(static_cast<const JsonInteger*>(lane)->value);
            else if (lane != nullptr && lane->kind == kJsonDouble)
                lanes[k] = float(static_cast<const JsonDouble*>(lane)->value);
            else
            {
                numbers = false;
                break;
            }
        }
        // One entry among the first four that is no number rules the vector out; the element is
        // then walked like any other value.
        if (!numbers)
        {
            node = element;
            ++i;
            continue;
        }
        const KoMathVPU::Vector4 vector = {lanes[0], lanes[1], lanes[2], lanes[3]};
        receiver.OnVector4(&vector);
        return true;
    }
    return false;
}
} // namespace JsonDocument
