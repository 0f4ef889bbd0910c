#pragma once
#include <cstdint>

class MemoryHeap;

// A per-user cache of resolved paths: nodes are shared by (name hash, element index) and
// reference counted by the paths that pass through them, and leaf values are copied once per
// update, however many readers use them.
namespace DovBinding
{
class BindingManager;
class BindingPath;
struct BindingObjectRecord;
struct BindingPropertyRecord;
struct BindingNode;

struct BindingNodeList
{
    uint32_t count = 0;
    uint32_t capacity = 0;
    BindingNode** items = nullptr;
};

struct BindingNode
{
    const BindingObjectRecord* object;     // root nodes
    const BindingPropertyRecord* property; // other nodes; null when the name is unknown
    void* value;      // root: the published object; else the object reached or holding the value
    void* valueCache; // heap copy of the value as read at the last update, or null
    BindingNodeList children;
    uint32_t index;
    uint32_t nameHash;
    uint16_t referenceCount;
};

class BindingTree
{
public:
    explicit BindingTree(const BindingManager* manager) : m_manager(manager) {}
    BindingTree(const BindingTree&) = delete;
    BindingTree& operator=(const BindingTree&) = delete;

    // Sets the heap once; later calls change nothing.
    void Init(MemoryHeap* heap);
    void AddBinding(BindingPath& path);
    // Nodes whose count drops to 0 are freed by the next Update.
    void RemoveBinding(BindingPath& path);
    void Update();
    void Clear();

    uint32_t GetLiveAllocations() const { return m_liveAllocations; }
    uint32_t GetRootCount() const { return m_roots.count; }
    const BindingNode* GetRoot(uint32_t i) const { return i < m_roots.count ? m_roots.items[i] : nullptr; }

private:
    BindingNode* NewNode();
    bool Push(BindingNodeList& list, BindingNode* node);
    void FreeNode(BindingNode* node);
    void ComputeValue(BindingNode& child, const BindingNode& parent) const;
    void RefreshCache(BindingNode& node);
    void FreeCache(BindingNode& node);
    void UpdateChildren(BindingNode& node);
    static BindingNode* FindChild(const BindingNodeList& list, uint32_t hash, uint32_t index);

    MemoryHeap* m_heap = nullptr;
    uint32_t m_liveAllocations = 0;
    const BindingManager* m_manager;
    BindingNodeList m_roots;
};
} // namespace DovBinding
