/*
 * Keeps a tree of JSON objects in one heap and reaches its values by a dotted scope and a name.
 * The typed setters build a JSON value and pass it to Set, which resolves the scope with creation
 * allowed and owns the value from then on; reads and deletes never create a namespace. Paths are
 * first copied and cut to kPathChars, so the walks need only fixed stack buffers. Init comes
 * before any write, and Release must run while the heap exists, because no destructor frees the
 * tree.
 */
#include "ui/pages/session_store.h"

#include <cstring>

#include "core/memory/memory_heap.h"
#include "player/save/json_document.h"
#include "ui/pages/page_json.h"

namespace
{
// The next component of a dotted path at *cursor into out (cut to kPathChars); the cursor moves
// past its dot. False at the end of the path.
bool NextComponent(const char*& cursor, char* out)
{
    if (cursor == nullptr)
        return false;
    uint32_t length = 0;
    while (*cursor != 0 && *cursor != '.')
    {
        if (length < SessionStore::kPathChars)
            out[length++] = *cursor;
        // Moves on even when the character was dropped, so a long component is still consumed up
        // to its dot.
        ++cursor;
    }
    out[length] = 0;
    // A null cursor marks the end. A trailing dot leaves it on an empty rest instead, so "race."
    // gives "race" and then an empty component.
    if (*cursor == '.')
        ++cursor;
    else
        cursor = nullptr;
    return true;
}

// The path cut to kPathChars characters.
void CopyPath(const char* path, char* out)
{
    const size_t length = path != nullptr ? strnlen(path, SessionStore::kPathChars) : 0;
    if (length != 0)
        std::memcpy(out, path, length);
    // The length is at most 127, so the zero fits a buffer of kPathChars + 1.
    out[length] = 0;
}

} // namespace

using PageJson::AsObject;

bool SessionStore::Init(MemoryHeap* heap)
{
    allocator = heap;
    root = heap != nullptr ? JsonObject::Create(heap) : nullptr;
    return root != nullptr;
}

void SessionStore::Release()
{
    JsonValue::Destroy(root, allocator);
    root = nullptr;
}

void SessionStore::Clear()
{
    if (root != nullptr)
        root->ReleaseContents(allocator);
}

JsonObject* SessionStore::FindOrCreateNamespace(const char* path, bool create)
{
    char text[kPathChars + 1];
    char name[kPathChars + 1];
    CopyPath(path, text);
    const char* cursor = text;
    // Null until one component has matched, while the search itself starts at the root. An empty
    // path therefore yields null and "race..x" yields race.
    JsonObject* current = nullptr;
    JsonObject* next = root;
    while (NextComponent(cursor, name))
    {
        if (name[0] == 0 || next == nullptr)
            return current;
        JsonValue* member = next->FindMemberByName(name);
        if (member == nullptr)
        {
            if (!create)
                return nullptr;
            JsonObject* made = JsonObject::Create(allocator);
            if (made == nullptr)
                return nullptr;
            if (!next->SetMember(name, made, allocator))
            {
                // The tree did not take the new object, so it is still owned here.
                JsonValue::Destroy(made, allocator);
                return nullptr;
            }
            member = made;
        }
        current = AsObject(member);
        if (current == nullptr)
            return nullptr;
        next = current;
    }
    return current;
}

JsonObject* SessionStore::Target(const char* scope, bool create)
{
    if (scope == nullptr || scope[0] == 0)
        return root;
    return FindOrCreateNamespace(scope, create);
}

bool SessionStore::Set(const char* name, JsonValue* value, const char* scope)
{
    // The value is tested before Target runs, so a failed Create does not leave new namespaces
    // behind.
    JsonObject* target = value != nullptr && name != nullptr ? Target(scope, true) : nullptr;
    if (target == nullptr || !target->SetMember(name, value, allocator))
    {
        // Set consumes the value on failure too; callers must not free it afterwards.
        JsonValue::Destroy(value, allocator);
        return false;
    }
    return true;
}

bool SessionStore::SetString(const char* name, const char* value, const char* scope)
{
    // A root exists only if Init got a heap, so this test also covers the allocator used below.
    if (root == nullptr || value == nullptr)
        return false;
    const size_t length = std::strlen(value);
    // Copied before the scope is resolved: if the text does not fit, no namespace is made for it.
    char* copy = static_cast<char*>(allocator->Allocate(uint32_t(length + 1), 4));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, value, length + 1);
    JsonString* text = JsonString::Create(allocator, copy);
    if (text == nullptr)
    {
        // No JsonString took the copy, so it has to be freed by hand.
        allocator->Free(copy);
        return false;
    }
    return Set(name, text, scope);
}

bool SessionStore::SetInt(const char* name, int64_t value, const char* scope)
{
    return root != nullptr && Set(name, JsonInteger::Create(allocator, value), scope);
}

bool SessionStore::SetBool(const char* name, bool value, const char* scope)
{
    return root != nullptr && Set(name, JsonBool::Create(allocator, value), scope);
}

bool SessionStore::SetDouble(const char* name, double value, const char* scope)
{
    return root != nullptr && Set(name, JsonDouble::Create(allocator, value), scope);
}

bool SessionStore::DeleteVariable(const char* name, const char* scope)
{
    JsonObject* target = name != nullptr ? Target(scope, false) : nullptr;
    return target != nullptr && target->RemoveMember(name, allocator);
}

bool SessionStore::DeleteNamespace(const char* path)
{
    char text[kPathChars + 1];
    char name[kPathChars + 1];
    CopyPath(path, text);
    const char* cursor = text;
    JsonObject* current = root;
    while (current != nullptr && NextComponent(cursor, name))
    {
        if (name[0] == 0)
            return false;
        // The cursor turns null with the last component, so this is the member to remove. For
        // "race.last.score" the walk passes race and last, then removes score whatever its kind.
        if (cursor == nullptr)
            return current->RemoveMember(name, allocator);
        current = AsObject(current->FindMemberByName(name));
    }
    return false;
}

JsonValue* SessionStore::FindValue(const char* name, const char* scope) const
{
    if (name == nullptr || root == nullptr)
        return nullptr;
    // The cast is sound because a walk with create false changes nothing.
    JsonObject* target = const_cast<SessionStore*>(this)->Target(scope, false);
    return target != nullptr ? target->FindMemberByName(name) : nullptr;
}

bool SessionStore::ReadInt(const char* name, uint32_t* out, const char* scope) const
{
    JsonValue* value = FindValue(name, scope);
    if (value == nullptr || out == nullptr)
        return false;
    // No conversion from a bool or a double. The result keeps the low 32 bits, so a stored -9
    // reads as 4294967287.
    if (value->kind != kJsonInteger)
        return false;
    *out = uint32_t(uint64_t(static_cast<JsonInteger*>(value)->value));
    return true;
}

const char* SessionStore::ReadString(const char* name, const char* scope) const
{
    // The result is the member's own text, not a copy; it must not be used once the variable is
    // replaced or deleted.
    JsonValue* value = FindValue(name, scope);
    return value != nullptr && value->kind == kJsonString ? static_cast<JsonString*>(value)->text : nullptr;
}

bool SessionStore::ReadBool(const char* name, bool* out, const char* scope) const
{
    JsonValue* value = FindValue(name, scope);
    if (value == nullptr || out == nullptr || value->kind != kJsonBool)
        return false;
    *out = static_cast<JsonBool*>(value)->value != 0;
    return true;
}
