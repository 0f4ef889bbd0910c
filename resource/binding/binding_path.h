#pragma once
#include <cstdint>

// A binding path names one bound value: a root object published in the binding manager, then
// property names, each with an optional element index, and value modifiers in parentheses:
//   Camera.Sequence[2].Time(ADD:1, MULT:2)   Lists.GetItem["MAIN"].Name   A.B(EQUALS:{C.D})
namespace DovBinding
{
class BindingManager;
struct BindingNode;

// One argument written NAME:VALUE (or NAME alone), upper-cased before hashing.
struct BindingModifier
{
    uint32_t nameHash;
    uint32_t valueHash;
    float number; // VALUE read as a decimal number, 0 when it is not one
};

class BindingPath
{
public:
    static constexpr int32_t kMaxComponents = 6;
    static constexpr uint32_t kMaxModifiers = 5;
    static constexpr uint32_t kTextCapacity = 128;     // 127 characters are read
    static constexpr uint32_t kArgumentCapacity = 24;  // 23 characters per argument
    static constexpr uint32_t kIndexCapacity = 33;     // 32 characters of a bracketed index
    static constexpr uint32_t kMaxExpansionPasses = 8; // embedded paths expanded per argument

    // Fills the record from the text. The manager is needed only to expand embedded paths in the
    // arguments. A text outside the format leaves the count at -1.
    void Parse(const char* text, const BindingManager* manager);
    // Appends one component while the count is below 6.
    void AppendComponent(uint32_t index, uint32_t nameHash);
    // Hashes the name, appends it and returns the hash.
    uint32_t AppendComponent(const char* name, uint32_t index);

    bool IsValid() const { return componentCount >= 1; }
    // The same component and modifier counts, components (hash and index) and modifiers (both
    // words and the number); where either path resolved to does not matter.
    bool Equals(const BindingPath& other) const;
    // Components, indexes and modifiers of the source; the copy has resolved nowhere and was added
    // to no tree, so removing it never takes counts from the source's nodes.
    static void Copy(BindingPath& out, const BindingPath& in);
    // Appends in's modifiers behind out's while out has room (five at most).
    static void AppendModifiers(BindingPath& out, const BindingPath& in);
    // Out's modifiers become in's.
    static void SetModifiers(BindingPath& out, const BindingPath& in);
    uint32_t LastIndex() const { return componentCount >= 1 ? componentIndexes[componentCount - 1] : 0; }

    BindingModifier modifiers[kMaxModifiers] = {};
    uint32_t modifierCount = 0;
    uint32_t componentHashes[kMaxComponents] = {};
    uint32_t componentIndexes[kMaxComponents] = {};
    BindingNode* resolvedNode = nullptr;
    // Adds to a binding tree that incremented the nodes and are not yet removed; a removal
    // without a matching add must not take counts from other paths' nodes.
    uint16_t treeAdds = 0;
    int8_t componentCount = -1;

private:
    bool ParseComponent(const char* begin, const char* end, const BindingManager* manager);
    bool ParseArguments(const char* begin, const char* end, const BindingManager* manager);
};
} // namespace DovBinding
