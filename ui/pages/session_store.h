#pragma once
// The page runner's session variables: one JSON object tree that lives as long as the runner.
// Pages, scripts and bindings reach its values by dotted namespace paths ("race.last"): a
// namespace is an object member, a variable a member holding a text, an integer, a double or a
// bool. Main thread only.
#include <cstdint>

class MemoryHeap;
class JsonObject;
class JsonValue;

class SessionStore
{
public:
    // Longest namespace path, and longest component of one.
    static constexpr uint32_t kPathChars = 127;

    // Creates the empty root in the heap; false when the heap is full.
    bool Init(MemoryHeap* heap);
    // Destroys the root and everything under it.
    void Release();
    // Every member of the root destroyed; the root stays.
    void Clear();

    // The namespace the dotted path names. An empty component ends the walk there (an empty
    // path names none); a component that names a value other than an object fails, and so does
    // a missing one unless `create` makes it.
    JsonObject* FindOrCreateNamespace(const char* path, bool create);

    // Sets the variable in the scope's namespace (the root for an empty scope), replacing the
    // value of an existing member. False, with nothing written, when the scope yields no
    // namespace or the heap is full.
    bool SetString(const char* name, const char* value, const char* scope);
    bool SetInt(const char* name, int64_t value, const char* scope);
    bool SetBool(const char* name, bool value, const char* scope);
    bool SetDouble(const char* name, double value, const char* scope);

    // Removes the member (of any kind) from an existing scope; false when there is none.
    bool DeleteVariable(const char* name, const char* scope);
    // Removes the last component of the path from the namespace the earlier ones name; every
    // earlier one must exist. An empty component removes nothing.
    bool DeleteNamespace(const char* path);

    // The low 32 bits of an integer member; the value of a bool member. False, and the out value
    // kept, when the scope or the member is missing or the member holds another kind.
    bool ReadInt(const char* name, uint32_t* out, const char* scope) const;
    bool ReadBool(const char* name, bool* out, const char* scope) const;
    // The text of a text member; null when the scope or the member is missing or it holds
    // another kind.
    const char* ReadString(const char* name, const char* scope) const;

    JsonObject* GetRoot() const { return root; }
    MemoryHeap* GetAllocator() const { return allocator; }

    MemoryHeap* allocator = nullptr;
    JsonObject* root = nullptr;

private:
    JsonObject* Target(const char* scope, bool create);
    JsonValue* FindValue(const char* name, const char* scope) const;
    bool Set(const char* name, JsonValue* value, const char* scope);
};
