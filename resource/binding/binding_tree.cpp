/*
 * Keeps one node for each distinct path prefix, so that paths with a common beginning share nodes
 * and values. AddBinding walks a path from its root and counts or creates a node per component;
 * RemoveBinding walks the same way and lowers the counts without freeing. Update looks the
 * published objects up again, recomputes values from the roots down, frees nodes whose count is 0
 * and refreshes the caches. Init must supply the heap before a path can be added; Clear gives the
 * memory back and forgets the heap.
 */
#include "resource/binding/binding_tree.h"

#include <cstring>
#include <new>

#include "core/memory/memory_heap.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/binding_path.h"

namespace DovBinding
{
namespace
{
// Caches are aligned for the 16-byte vectors that readers hand on by address.
constexpr uint32_t kCacheAlignment = 16;

bool HasCache(const BindingPropertyRecord& property)
{
    // Records and references are never final values; an inline text has no fixed size.
    return property.valueCode != EBindingValueType::Record &&
           property.valueCode != EBindingValueType::ObjectReference &&
           property.valueCode != EBindingValueType::InlineText;
}
} // namespace

void BindingTree::Init(MemoryHeap* heap)
{
    if (m_heap == nullptr)
        m_heap = heap;
}

BindingNode* BindingTree::NewNode()
{
    if (m_heap == nullptr)
        return nullptr;
    void* memory = m_heap->Allocate(sizeof(BindingNode), alignof(BindingNode));
    if (memory == nullptr)
        return nullptr;
    ++m_liveAllocations;
    // The empty braces zero the pointers, index, hash and count, which have no initializers of
    // their own.
    return new (memory) BindingNode{};
}

bool BindingTree::Push(BindingNodeList& list, BindingNode* node)
{
    if (list.count == list.capacity)
    {
        // Grows by half of the needed count, so pushing one node at a time gives capacities 1, 3,
        // 6, 10. A failed allocation leaves the list as it was, and the caller still owns its
        // node.
        const uint32_t needed = list.count + 1;
        const uint32_t capacity = needed + needed / 2;
        void* grown = m_heap->Allocate(capacity * sizeof(BindingNode*), alignof(BindingNode*));
        if (grown == nullptr)
            return false;
        if (list.items != nullptr)
        {
            std::memcpy(grown, list.items, list.count * sizeof(BindingNode*));
            m_heap->Free(list.items);
        }
        list.items = static_cast<BindingNode**>(grown);
        list.capacity = capacity;
    }
    list.items[list.count++] = node;
    return true;
}

void BindingTree::FreeCache(BindingNode& node)
{
    if (node.valueCache == nullptr)
        return;
    m_heap->Free(node.valueCache);
    // RefreshCache allocates only when this is null, and a repeated FreeCache must not lower the
    // counter twice.
    node.valueCache = nullptr;
    --m_liveAllocations;
}

// Frees the whole subtree whatever its reference counts say; the caller drops the node from its
// own list. The counter covers nodes and caches but not the list arrays, so freeing an array
// leaves it alone.
void BindingTree::FreeNode(BindingNode* node)
{
    FreeCache(*node);
    for (uint32_t i = 0; i < node->children.count; ++i)
        FreeNode(node->children.items[i]);
    if (node->children.items != nullptr)
        m_heap->Free(node->children.items);
    m_heap->Free(node);
    --m_liveAllocations;
}

BindingNode* BindingTree::FindChild(const BindingNodeList& list, uint32_t hash, uint32_t index)
{
    for (uint32_t i = 0; i < list.count; ++i)
        if (list.items[i]->nameHash == hash && list.items[i]->index == index)
            return list.items[i];
    return nullptr;
}

// Element indexes start at 1: with a property count of 4, indexes 1 to 4 step in, while 0 and 5
// give null. Null passes down the tree, since a child of a null parent gets null too.
void BindingTree::ComputeValue(BindingNode& child, const BindingNode& parent) const
{
    const BindingPropertyRecord* property = child.property;
    if (property == nullptr || parent.value == nullptr || child.index == 0 || child.index > property->count)
    {
        child.value = nullptr;
        return;
    }
    child.value = m_manager->StepInto(parent.value, *property, child.index);
}

void BindingTree::RefreshCache(BindingNode& node)
{
    const BindingPropertyRecord* property = node.property;
    if (property == nullptr || node.value == nullptr || !HasCache(*property) || node.index == 0 ||
        node.index > property->count)
    {
        // The copy is dropped, not kept, so a value that can no longer be reached is not served
        // from an earlier update.
        FreeCache(node);
        return;
    }
    const uint32_t size = BindingValueSize(property->valueCode);
    // A node's property is set once, at creation, so the size cannot change and an existing block
    // is reused.
    if (node.valueCache == nullptr)
    {
        node.valueCache = m_heap->Allocate(size, kCacheAlignment);
        if (node.valueCache == nullptr)
            return;
        ++m_liveAllocations;
    }
    if (property->arity != 0)
    {
        // The getter writes here first, so a failed call leaves no half-written cache. Its value
        // has to fit into these 64 bytes.
        alignas(16) unsigned char local[64];
        if (!m_manager->CallGetter(node.value, local, property->arity, property->location, node.index))
        {
            FreeCache(node);
            return;
        }
        std::memcpy(node.valueCache, local, size);
        return;
    }
    // With 4-byte values, index 3 reads at location + 8.
    std::memcpy(node.valueCache,
                static_cast<const char*>(node.value) + property->location + size_t(node.index - 1) * size, size);
}

void BindingTree::AddBinding(BindingPath& path)
{
    if (path.componentCount < 1 || m_heap == nullptr)
        return;
    bool created = false;
    BindingNode* node = nullptr;
    for (uint32_t i = 0; i < m_roots.count; ++i)
        if (m_roots.items[i]->nameHash == path.componentHashes[0])
            node = m_roots.items[i];
    if (node == nullptr)
    {
        const BindingObjectRecord* record = m_manager->FindObject(path.componentHashes[0]);
        if (record == nullptr)
            return;
        node = NewNode();
        if (node == nullptr)
            return;
        node->object = record;
        node->value = record->object;
        node->nameHash = path.componentHashes[0];
        node->index = path.componentIndexes[0];
        node->referenceCount = 1;
        if (!Push(m_roots, node))
        {
            FreeNode(node);
            return;
        }
        created = true;
    }
    else
    {
        ++node->referenceCount;
    }
    // Counted as soon as the root holds a reference, so RemoveBinding can give the counts back
    // even if an allocation below cuts the walk short.
    ++path.treeAdds;

    const BindingTypeRecord* type = node->object->type;
    for (int32_t i = 1; i < path.componentCount; ++i)
    {
        BindingNode* child = FindChild(node->children, path.componentHashes[i], path.componentIndexes[i]);
        created = false;
        if (child != nullptr)
        {
            ++child->referenceCount;
        }
        else
        {
            child = NewNode();
            if (child == nullptr)
            {
                path.resolvedNode = nullptr;
                return;
            }
            // An unknown name still gets a node, with a null property; the null type then carries
            // on to the components after it.
            child->property = BindingManager::FindProperty(type, path.componentHashes[i]);
            child->index = path.componentIndexes[i];
            child->nameHash = path.componentHashes[i];
            child->referenceCount = 1;
            ComputeValue(*child, *node);
            if (!Push(node->children, child))
            {
                FreeNode(child);
                path.resolvedNode = nullptr;
                return;
            }
            created = true;
        }
        type = child->property != nullptr ? child->property->referencedType : nullptr;
        node = child;
    }
    // Only a last node made by this call is read at once; a shared one keeps the state it has
    // until the next Update. A root has no property, hence no cache.
    if (created && node->property != nullptr)
        RefreshCache(*node);
    path.resolvedNode = node;
}

void BindingTree::RemoveBinding(BindingPath& path)
{
    // The path must let go of the node now, because the next Update may free it.
    path.resolvedNode = nullptr;
    if (path.componentCount < 1 || path.treeAdds == 0)
        return;
    --path.treeAdds;
    BindingNode* node = nullptr;
    for (uint32_t i = 0; i < m_roots.count; ++i)
        if (m_roots.items[i]->nameHash == path.componentHashes[0])
            node = m_roots.items[i];
    for (int32_t i = 0; node != nullptr; ++i)
    {
        if (node->referenceCount > 0)
            --node->referenceCount;
        if (i + 1 >= path.componentCount)
            break;
        node = FindChild(node->children, path.componentHashes[i + 1], path.componentIndexes[i + 1]);
    }
}

void BindingTree::UpdateChildren(BindingNode& node)
{
    uint32_t i = 0;
    while (i < node.children.count)
    {
        BindingNode* child = node.children.items[i];
        ComputeValue(*child, node);
        // Comes after ComputeValue, because the grandchildren step on from the child's new value,
        // and before the leaf test below, which must see the children that are left.
        UpdateChildren(*child);
        if (child->referenceCount == 0)
        {
            FreeNode(child);
            for (uint32_t j = i; j + 1 < node.children.count; ++j)
                node.children.items[j] = node.children.items[j + 1];
            --node.children.count;
            // The next child has moved into slot i, so i must not advance.
            continue;
        }
        // A node that ends one path and lies inside another keeps its cache fresh too.
        if (child->children.count == 0 || child->valueCache != nullptr)
            RefreshCache(*child);
        ++i;
    }
}

void BindingTree::Update()
{
    uint32_t i = 0;
    while (i < m_roots.count)
    {
        BindingNode* root = m_roots.items[i];
        // Looked up again: an object that was unregistered (its view model gone) is not read.
        const BindingObjectRecord* record = m_manager->FindObject(root->nameHash);
        root->object = record != nullptr ? record : root->object;
        // A null here spreads through ComputeValue to every node below, and RefreshCache then
        // frees their caches.
        root->value = record != nullptr ? record->object : nullptr;
        UpdateChildren(*root);
        if (root->referenceCount == 0)
        {
            FreeNode(root);
            for (uint32_t j = i; j + 1 < m_roots.count; ++j)
                m_roots.items[j] = m_roots.items[j + 1];
            --m_roots.count;
            continue;
        }
        ++i;
    }
}

// Ends with a null heap, so a second call returns at once and Init can set a heap again. It does
// not touch the paths: their resolvedNode pointers must not be used afterwards.
void BindingTree::Clear()
{
    if (m_heap == nullptr)
        return;
    Update();
    for (uint32_t i = 0; i < m_roots.count; ++i)
        FreeNode(m_roots.items[i]);
    if (m_roots.items != nullptr)
        m_heap->Free(m_roots.items);
    m_roots = BindingNodeList{};
    m_heap = nullptr;
}
} // namespace DovBinding
