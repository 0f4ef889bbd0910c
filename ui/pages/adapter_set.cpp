/*
 * Turns JSON definitions into chains of virtual lists and answers binding reads on them.
 * AdapterSet::Create builds a chain of Adapter objects for each well-formed definition, and
 * AdapterSet::Resolve finds a chain by name hash and passes the element number to its head.
 * Adapter::Resolve picks a source, hands numbers past its limit to the next link, turns the others
 * into an index in the source's path and reads that into the receiver, by way of an operator or
 * the mapped sources where they are set. Start has to come before Create, since it supplies the
 * heap the adapters live in.
 */
#include "ui/pages/adapter_set.h"

#include <cstring>
#include <new>

#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "player/save/json_document.h"
#include "resource/binding/text_binding_readers.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/pages/page_json.h"
#include "ui/pages/page_runner.h"

using DovBinding::BindingPath;
using DovBinding::BindingReader;

using PageJson::IsKind;

namespace
{
const uint32_t kLengthHash = StringCrc32("_length");

const JsonValue* Member(const JsonObject* object, const char* name)
{
    return object != nullptr ? object->FindMemberByName(name) : nullptr;
}

const char* Text(const JsonValue* value)
{
    return static_cast<const JsonString*>(value)->text;
}

int32_t Integer(const JsonValue* value)
{
    return int32_t(static_cast<const JsonInteger*>(value)->value);
}

bool ParsePath(const JsonValue* text, BindingPath& out, const DovBinding::BindingManager* manager)
{
    out = BindingPath{};
    out.Parse(Text(text), manager);
    return out.IsValid();
}

// A copy of a path for one read: no tree bookkeeping comes with it.
BindingPath Copy(const BindingPath& path)
{
    BindingPath copy = path;
    copy.resolvedNode = nullptr;
    copy.treeAdds = 0;
    return copy;
}

// Index and hash travel together as one component. Starting at p drops what was already used: with
// components a, b, c and p = 2 only c is added, and a p at or past the count adds nothing.
void AppendRemaining(BindingPath& to, const BindingPath& from, uint32_t p)
{
    for (int32_t i = int32_t(p); i < from.componentCount; ++i)
        to.AppendComponent(from.componentIndexes[i], from.componentHashes[i]);
}

bool ReadInt(const BindingPath& path, const DovBinding::BindingManager* manager, int32_t* out)
{
    BindingPath copy = Copy(path);
    DovBinding::IntBindingReader reader(&copy, manager);
    reader.Read(out);
    return !reader.HasFailed();
}

// A failed read and a stored false look the same here, so AND and OR in Resolve give a bool even
// when an operand is missing.
bool ReadBool(const BindingPath& path, const DovBinding::BindingManager* manager)
{
    BindingPath copy = Copy(path);
    DovBinding::BoolBindingReader reader(&copy, manager);
    uint8_t value = 0;
    reader.Read(&value);
    return !reader.HasFailed() && value != 0;
}

// Hands the values of its path on to the receiver; with `quiet`, a failure only marks this reader,
// so a receiver that collects text sees nothing of a read that a mapped source replaces.
class ElementReader : public DovBinding::ForwardingBindingReader
{
public:
    ElementReader(BindingPath* path, const DovBinding::BindingManager* manager, bool quiet)
        : ForwardingBindingReader(path, manager), m_quiet(quiet)
    {
    }
    void OnNull() override
    {
        if (m_quiet)
            Fail();
        else
            ForwardingBindingReader::OnNull();
    }
    void OnIndexOutOfRange(uint32_t index) override
    {
        if (m_quiet)
            Fail();
        else
            ForwardingBindingReader::OnIndexOutOfRange(index);
    }
    void OnUnsupportedType(uint32_t code) override
    {
        if (m_quiet)
            Fail();
        else
            ForwardingBindingReader::OnUnsupportedType(code);
    }

private:
    bool m_quiet;
};

// Reads the path into the receiver; true when it gave a value.
bool ReadInto(BindingPath& path, const DovBinding::BindingManager* manager, BindingReader& receiver, bool quiet)
{
    ElementReader forward(&path, manager, quiet);
    forward.Read(&receiver);
    return !forward.HasFailed();
}
} // namespace

// An absent length leaves -1, which Length takes as "ask the list". A length of a wrong kind
// rejects a single dataSource, while an entry of dataSources keeps its source and falls back to
// the list's own length.
bool Adapter::ReadSource(const JsonValue* sourcePath, const JsonValue* length, bool strictLength)
{
    AdapterSource source;
    if (!ParsePath(sourcePath, source.path, bindings))
        return false;
    if (IsKind(length, kJsonString))
    {
        if (!ParsePath(length, source.lengthPath, bindings))
            return false;
        source.hasLengthPath = 1;
    }
    else if (IsKind(length, kJsonInteger))
        source.length = Integer(length);
    else if (length != nullptr && strictLength)
        return false;
    source.valid = 1;
    sources.push_back(source);
    return true;
}

// valid is cleared first and set on the last line, so each early return leaves an adapter that
// Create throws away if it is a chain's head. Optional keys of the wrong kind are passed over and
// keep their defaults, but a path that does not parse ends the build.
void Adapter::Build(const JsonObject* definition, const DovBinding::BindingManager* manager)
{
    bindings = manager;
    valid = 0;
    if (definition == nullptr)
        return;
    // Sources.
    const JsonValue* one = Member(definition, "dataSource");
    if (IsKind(one, kJsonString))
    {
        if (!ReadSource(one, Member(definition, "dataSourceLength"), true))
            return;
    }
    else
    {
        const JsonValue* many = Member(definition, "dataSources");
        if (!IsKind(many, kJsonArray) || static_cast<const JsonArray*>(many)->count == 0)
            return;
        const JsonArray* list = static_cast<const JsonArray*>(many);
        sources.reserve(list->count);
        for (uint32_t i = 0; i < list->count; ++i)
        {
            const JsonValue* element = list->GetElement(i);
            // Skipped entries leave no gap: if the first of three is no object, a dataSourceIndex
            // of 1 picks the second.
            if (!IsKind(element, kJsonObject))
                continue;
            const JsonObject* entry = static_cast<const JsonObject*>(element);
            const JsonValue* source = Member(entry, "source");
            if (IsKind(source, kJsonString) && !ReadSource(source, Member(entry, "length"), false))
                return;
        }
    }
    // The other keys.
    const JsonValue* value = Member(definition, "dataSourceIndex");
    if (IsKind(value, kJsonString))
    {
        if (!ParsePath(value, sourceIndexPath, bindings))
            return;
        hasSourceIndexPath = 1;
    }
    if (IsKind(value = Member(definition, "dataSourceOffset"), kJsonInteger))
        sourceOffset = Integer(value);
    if (IsKind(value = Member(definition, "index"), kJsonString))
    {
        if (!ParsePath(value, indexPath, bindings))
            return;
        hasIndexPath = 1;
    }
    if (IsKind(value = Member(definition, "numElements"), kJsonInteger))
        numElements = Integer(value);
    if (IsKind(value = Member(definition, "offset"), kJsonInteger))
        offset = Integer(value);
    if (IsKind(value = Member(definition, "wrap"), kJsonBool))
        wrap = static_cast<const JsonBool*>(value)->value;
    if (IsKind(value = Member(definition, "mappedSources"), kJsonArray))
    {
        const JsonArray* list = static_cast<const JsonArray*>(value);
        for (uint32_t i = 0; i < list->count; ++i)
        {
            const JsonValue* element = list->GetElement(i);
            // Unlike an entry of dataSources, one malformed mapped source fails the whole adapter.
            if (!IsKind(element, kJsonObject))
                return;
            const JsonObject* entry = static_cast<const JsonObject*>(element);
            const JsonValue* source = Member(entry, "source");
            const JsonValue* key = Member(entry, "key");
            MappedSource mapped;
            if (!IsKind(source, kJsonString) || !IsKind(key, kJsonString) ||
                !ParsePath(source, mapped.sourcePath, bindings) || !ParsePath(key, mapped.keyPath, bindings))
                return;
            const JsonValue* hash = Member(entry, "expectsHash");
            if (IsKind(hash, kJsonBool))
                mapped.expectsHash = static_cast<const JsonBool*>(hash)->value;
            mapped.valid = 1;
            mappedSources.push_back(mapped);
        }
    }
    if (IsKind(value = Member(definition, "respectLength"), kJsonBool))
        respectLength = static_cast<const JsonBool*>(value)->value;
    if (IsKind(value = Member(definition, "expectsHash"), kJsonBool))
        expectsHash = static_cast<const JsonBool*>(value)->value;
    // Only the first operator of a kind the key takes counts.
    static const char* const kOperators[4] = {"AND", "OR", "ADD", "SUBTRACT"};
    // k doubles as the Operator value, so the names above must keep the enum's order. A path suits
    // all four, a plain number only ADD and SUBTRACT: with "AND": 5 and "ADD": 2 the AND is passed
    // over and ADD is taken.
    for (uint32_t k = 0; k < 4; ++k)
    {
        value = Member(definition, kOperators[k]);
        const bool numeric = k >= kAdd;
        if (IsKind(value, kJsonString))
        {
            if (!ParsePath(value, operandPath, bindings))
                return;
            hasOperandPath = 1;
        }
        else if (numeric && IsKind(value, kJsonInteger))
            operandValue = Integer(value);
        else
            continue;
        op = k;
        break;
    }
    valid = 1;
}

// The value read from sourceIndexPath counts from 1, sourceOffset from 0: offset 0 and value 2
// give 0 + 2 - 1 = 1, the second source. An unreadable value counts as 0, which at offset 0 means
// no source. The pointer leads into the vector and holds only while sources is unchanged.
const AdapterSource* Adapter::CurrentSource() const
{
    int64_t index = sourceOffset;
    if (hasSourceIndexPath != 0)
    {
        int32_t number = 0;
        if (!ReadInt(sourceIndexPath, bindings, &number))
            number = 0;
        index = int64_t(sourceOffset) + number - 1;
    }
    if (index < 0 || index >= int64_t(sources.size()))
        return nullptr;
    return &sources[size_t(index)];
}

// With readIt false, a length that is no constant in the definition comes back as -1 without any
// read. A constant 5 with offset 2 gives 3 either way.
int32_t Adapter::Length(bool readIt) const
{
    const AdapterSource* source = CurrentSource();
    if (source == nullptr)
        return -1;
    int32_t length = source->length;
    if (length < 0)
    {
        if (!readIt)
            return -1;
        // Without a length path the list itself is asked: Vantix.Session.list becomes
        // Vantix.Session.list._length.
        BindingPath path = Copy(source->hasLengthPath != 0 ? source->lengthPath : source->path);
        if (source->hasLengthPath == 0)
            path.AppendComponent(1, kLengthHash);
        if (!ReadInt(path, bindings, &length))
            return -1;
    }
    return length - offset;
}

// One unknown part makes the whole sum unknown. numElements does not enter it: a list of 10
// limited to 3, followed by a list of 3, gives 13.
int32_t Adapter::TotalLength() const
{
    const int32_t own = Length(true);
    if (own == -1)
        return -1;
    if (next == nullptr)
        return own;
    const int32_t rest = next->TotalLength();
    return rest == -1 ? -1 : own + rest;
}

// Follows a key stored in the element into another collection; the key path is appended to the
// element's path, so refs[1] with the key path id reads refs[1].id. The final read is quiet, so
// that after a miss Resolve can still try the next mapped source.
bool Adapter::TryMapped(const MappedSource& mapped, const BindingPath& element, const BindingPath& path, uint32_t p,
                        BindingReader& receiver) const
{
    BindingPath key = Copy(element);
    AppendRemaining(key, mapped.keyPath, 0);
    BindingPath target = Copy(mapped.sourcePath);
    if (mapped.expectsHash != 0)
    {
        DovBinding::UIntBindingReader reader(&key, bindings);
        uint32_t number = 0;
        reader.Read(&number);
        if (reader.HasFailed() || target.componentCount < 1)
            return false;
        // A number becomes the index of the last component: key 2 on cars gives cars[2], and the
        // rest of the path, such as name, follows.
        target.componentIndexes[target.componentCount - 1] = number;
    }
    else
    {
        DovBinding::BufferTextBindingReader reader(&key, bindings);
        char text[64];
        reader.Read(text, sizeof(text));
        if (reader.HasFailed())
            return false;
        // A text key becomes a component of its own: beta on byName gives byName.beta.
        target.AppendComponent(text, 1);
    }
    AppendRemaining(target, path, p);
    return ReadInto(target, bindings, receiver, true);
}

// True means the request was dealt with, be it by a value, null or an index error; false leaves
// the answer to the caller. p is the first component behind the adapter's name and n counts from
// 1. The chain is tried before base and offset are applied, because those belong to this link
// alone.
bool Adapter::Resolve(const BindingPath& path, uint32_t p, uint32_t n, BindingReader& receiver) const
{
    const AdapterSource* source = CurrentSource();
    if (source == nullptr)
    {
        receiver.OnNull();
        return true;
    }
    if (int32_t(p) < path.componentCount && path.componentHashes[p] == kLengthHash)
    {
        const int32_t total = TotalLength();
        if (total == -1)
            receiver.OnNull();
        else
            receiver.OnInt32(total);
        return true;
    }
    // A length that is no constant costs a read, so it is fetched only when the chain, wrapping or
    // respectLength needs it. Otherwise it stays -1 and the range check below refuses only e < 1.
    const bool readIt = next != nullptr || wrap != 0 || respectLength != 0;
    const int32_t length = Length(readIt);
    if (length == -1 && readIt)
        return false;
    if (next != nullptr)
    {
        // Elements past the limit go to the next link, renumbered: with a limit of 3, n = 4
        // becomes n = 1 there. A negative numElements sets no limit.
        const int32_t limit = numElements >= 0 && numElements < length ? numElements : length;
        if (int64_t(n) > int64_t(limit))
            return next->Resolve(path, p, uint32_t(int64_t(n) - limit), receiver);
    }
    int64_t base = 1;
    if (hasIndexPath != 0)
    {
        int32_t value = 0;
        if (!ReadInt(indexPath, bindings, &value))
        {
            receiver.OnIndexOutOfRange(0);
            return true;
        }
        base = value;
    }
    // base and n both count from 1, hence the - 1: base 1, offset 2 and n = 1 give e = 3. A base
    // of 0 read from indexPath makes n = 1 fall on e = 0, which is out of range.
    int64_t e = base + offset + int64_t(n) - 1;
    if (expectsHash == 0 && ((length >= 0 && e > length) || e < 1))
    {
        // Wraps into 1..length; adding length keeps the remainder from being negative. With length
        // 3, e = 4 gives 1 and e = 0 gives 3. A length below 1 must not get here, as the modulo
        // would divide by zero.
        if (wrap != 0 && length >= 1)
            e = ((e - 1) % length + length) % length + 1;
        else
        {
            receiver.OnIndexOutOfRange(uint32_t(e));
            return true;
        }
    }
    BindingPath element = Copy(source->path);
    if (element.componentCount < 1)
    {
        receiver.OnIndexOutOfRange(uint32_t(e));
        return true;
    }
    // The number replaces the index of the source path's last component, so list with e = 3 is
    // read as list[3].
    element.componentIndexes[element.componentCount - 1] = uint32_t(e);
    // Kept without the rest of the page's path, because a mapped key hangs off the element: for
    // refs[1].name the key comes from refs[1].id.
    const BindingPath elementBase = element;
    AppendRemaining(element, path, p);
    if (op == kAnd || op == kOr)
    {
        const bool a = ReadBool(element, bindings);
        const bool b = hasOperandPath != 0 && ReadBool(operandPath, bindings);
        receiver.OnBool(op == kAnd ? (a && b) : (a || b));
        return true;
    }
    if (op == kAdd || op == kSubtract)
    {
        int32_t operand = operandValue;
        if (operandValue == kNoOperand && (hasOperandPath == 0 || !ReadInt(operandPath, bindings, &operand)))
        {
            receiver.OnNull();
            return true;
        }
        int32_t value = 0;
        if (!ReadInt(element, bindings, &value))
        {
            receiver.OnNull();
            return true;
        }
        // Computed in 64 bits and then cut to 32, so the addition itself cannot overflow.
        receiver.OnInt32(op == kAdd ? int32_t(int64_t(value) + operand) : int32_t(int64_t(value) - operand));
        return true;
    }
    std::memcpy(element.modifiers, path.modifiers, sizeof(element.modifiers));
    element.modifierCount = path.modifierCount;
    // With mapped sources a failure here is not final and stays quiet; without them it has already
    // been reported, so the request counts as dealt with.
    if (ReadInto(element, bindings, receiver, !mappedSources.empty()))
        return true;
    if (mappedSources.empty())
        return true;
    for (const MappedSource& mapped : mappedSources)
    {
        receiver.ResetStatus();
        if (TryMapped(mapped, elementBase, path, p, receiver))
            return true;
    }
    return false;
}

void AdapterSet::Start(PageRunner* owner, MemoryHeap* heap, const DovBinding::BindingManager* manager)
{
    runner = owner;
    allocator = heap;
    bindings = manager;
    started = 1;
}

namespace
{
// Placement new on heap memory means the object has to be freed through FreeChain and not by
// delete.
Adapter* NewAdapter(MemoryHeap* heap)
{
    void* place = heap != nullptr ? heap->Allocate(sizeof(Adapter), alignof(Adapter)) : nullptr;
    return place != nullptr ? new (place) Adapter() : nullptr;
}

// next is read first, as the link is gone after Free. The explicit destructor call releases the
// vectors an Adapter owns.
void FreeChain(Adapter* adapter, MemoryHeap* heap)
{
    while (adapter != nullptr)
    {
        Adapter* next = adapter->next;
        adapter->~Adapter();
        heap->Free(adapter);
        adapter = next;
    }
}
} // namespace

// Runner, heap and manager stay set, so Create can follow without another Start.
void AdapterSet::Release()
{
    for (Entry& entry : entries)
        FreeChain(entry.head, allocator);
    entries.clear();
}

// A member is one definition or an array of them, whose first element becomes the head. A bad
// member sets pageError and the loop goes on with the next.
void AdapterSet::Create(const JsonObject* adapters)
{
    if (adapters == nullptr)
        return;
    for (uint32_t m = 0; m < adapters->count; ++m)
    {
        const JsonMember& member = adapters->members[m];
        const JsonValue* value = member.value;
        const JsonArray* chain = IsKind(value, kJsonArray) ? static_cast<const JsonArray*>(value) : nullptr;
        const JsonValue* first = chain != nullptr ? chain->GetElement(0) : value;
        if (!IsKind(first, kJsonObject))
        {
            if (runner != nullptr)
                runner->pageError = 1;
            continue;
        }
        Adapter* head = NewAdapter(allocator);
        if (head == nullptr)
        {
            if (runner != nullptr)
                runner->pageError = 1;
            continue;
        }
        head->Build(static_cast<const JsonObject*>(first), bindings);
        if (head->valid == 0)
        {
            FreeChain(head, allocator);
            if (runner != nullptr)
                runner->pageError = 1;
            continue;
        }
        Entry entry;
        const char* name = member.name != nullptr ? member.name : "";
        entry.name.assign(name, name + std::strlen(name) + 1);
        entry.hash = StringCrc32(name);
        entry.head = head;
        Adapter* last = head;
        for (uint32_t i = 1; chain != nullptr && i < chain->count; ++i)
        {
            Adapter* link = NewAdapter(allocator);
            if (link == nullptr)
                break;
            const JsonValue* element = chain->GetElement(i);
            // Set here too, because an element that is no object never reaches Build. Such a link
            // has no sources, so it answers null and makes the chain's total length -1.
            link->bindings = bindings;
            if (IsKind(element, kJsonObject))
                link->Build(static_cast<const JsonObject*>(element), bindings);
            last->next = link;
            last = link;
        }
        entries.push_back(std::move(entry));
    }
}

// Compares hashes only, in order of creation, so of two adapters with the same name the first is
// found.
const Adapter* AdapterSet::Find(uint32_t nameHash) const
{
    for (const Entry& entry : entries)
        if (entry.hash == nameHash)
            return entry.head;
    return nullptr;
}

// In Adapter.chain[4].name, p stands on chain: its hash selects the adapter, its index 4 is the
// element number and p + 1 leads to name.
bool AdapterSet::Resolve(const BindingPath& path, uint32_t p, BindingReader& receiver) const
{
    if (int32_t(p) >= path.componentCount)
        return false;
    const Adapter* adapter = Find(path.componentHashes[p]);
    if (adapter == nullptr)
        return false;
    return adapter->Resolve(path, p + 1, path.componentIndexes[p], receiver);
}
