#pragma once
#include <cstdint>
#include <type_traits>

#include "online/client/tdf/tdf_collections_base.h"
#include "online/client/tdf/tdf_member.h"

// The list and map members of message objects. A list of structs keeps its elements in one
// block sized when the list is sized (a decoded list of n structs costs one block and one
// pointer array); lists of numbers and strings and the maps are generated per element type.
namespace Fenra
{
// A growable array of pointers whose storage comes from a memory group.
class TdfPointerArray
{
public:
    explicit TdfPointerArray(MemoryGroup group) : m_group(group) {}
    ~TdfPointerArray() { freeInMemoryGroup(m_group, m_items); }
    TdfPointerArray(const TdfPointerArray&) = delete;
    TdfPointerArray& operator=(const TdfPointerArray&) = delete;

    uint32_t size() const { return m_size; }
    void* at(uint32_t index) const { return m_items[index]; }
    void set(uint32_t index, void* pointer) { m_items[index] = pointer; }
    // Room for count pointers; false when the group refuses (the array is then unchanged).
    bool reserve(uint32_t count);
    bool push(void* pointer);
    bool insertAt(uint32_t index, void* pointer);
    // Empties the array; its storage stays.
    void clear() { m_size = 0; }
    // Directly when both groups allocate alike, otherwise through a copy in each group; false
    // (nothing exchanged) when a copy cannot be allocated.
    bool swap(TdfPointerArray& other);

private:
    void** m_items = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    MemoryGroup m_group;
};

// Room for up to 65,535 elements of one size in one allocation.
class TdfElementBlock
{
public:
    TdfElementBlock(MemoryGroup group, uint16_t elementSize) : m_elementSize(elementSize), m_group(group) {}
    ~TdfElementBlock() { release(); }
    TdfElementBlock(const TdfElementBlock&) = delete;
    TdfElementBlock& operator=(const TdfElementBlock&) = delete;

    // With no slot in use: a block of at least count slots (a refused allocation leaves none).
    void reserve(uint16_t count);
    // The next free slot, or null when the block is full.
    void* nextSlot();
    // Returns the slot nextSlot gave last (its element could not be kept).
    void giveBackLast();
    void* slotAt(uint16_t index) const { return m_block + size_t(m_elementSize) * index; }
    bool contains(const void* pointer) const;
    // Forgets the slots in use (their elements are destroyed by the owner).
    void resetUsed() { m_used = 0; }
    void release();
    void swap(TdfElementBlock& other);

    uint16_t getUsed() const { return m_used; }
    uint16_t getCapacity() const { return m_capacity; }

private:
    uint8_t* m_block = nullptr;
    uint16_t m_elementSize;
    uint16_t m_used = 0;
    uint16_t m_capacity = 0;
    // The group the block came from, which may differ from its owner's after a swap.
    MemoryGroup m_group;
};

// A list of message objects of one class. Elements the block has room for are made in it;
// the others are allocated one by one in the vector's group.
class TdfStructVector : public TdfListBase
{
public:
    using ElementFunction = void (*)(TdfStructVector& vector, Tdf& element, void* argument);

    TdfStructVector(MemoryGroup group, uint16_t elementSize);
    ~TdfStructVector() override;
    TdfStructVector(const TdfStructVector&) = delete;
    TdfStructVector& operator=(const TdfStructVector&) = delete;

    bool initVector(uint32_t count) override;
    void clearVector() override;
    uint32_t vectorSize() const override { return m_pointers.size(); }
    TdfWireType getElementWireType() const override { return kTdfWireStruct; }

    virtual void forEachElement(ElementFunction function, void* argument) = 0;
    // An element made in memory with the vector's group; null memory gives null.
    virtual Tdf* constructElementAt(void* memory) = 0;
    // An element allocated in the vector's group; null when the group refuses.
    virtual Tdf* allocateElement() = 0;

    // Destroys every element, then makes room for count of them (the block for count taken in
    // 16 bits, the pointers for all).
    bool reserve(uint32_t count);
    // A new element appended; null when it cannot be made.
    Tdf* pullBack();
    // Destroys every element; the block and the pointer storage stay.
    void releaseElements();
    // Exchanges the elements, the block and the pointer arrays; false when nothing changed.
    bool swap(TdfStructVector& other);

    Tdf* elementAt(uint32_t index) const { return static_cast<Tdf*>(m_pointers.at(index)); }
    MemoryGroup getMemoryGroup() const { return m_group; }
    uint16_t getBlockCapacity() const { return m_block.getCapacity(); }
    uint16_t getBlockUsed() const { return m_block.getUsed(); }

private:
    TdfPointerArray m_pointers;
    TdfElementBlock m_block;
    MemoryGroup m_group;
};

// The generated operations of a struct vector of class T.
template <class T> class TdfStructVectorOf final : public TdfStructVector
{
    static_assert(std::is_base_of_v<Tdf, T>);
    static_assert(sizeof(T) <= UINT16_MAX, "element sizes are 16-bit");

public:
    explicit TdfStructVectorOf(MemoryGroup group) : TdfStructVector(group, uint16_t(sizeof(T))) {}
    ~TdfStructVectorOf() override = default;

    TdfWireType getElementWireType() const override { return TdfMemberTraits<T>::wireType(); }

    void visitMembers(TdfVisitor& visitor, Tdf& root, Tdf& parent, uint32_t tag,
                      const TdfListBase& reference) override
    {
        const auto& other = static_cast<const TdfStructVectorOf&>(reference);
        for (uint32_t i = 0; i < vectorSize(); ++i)
        {
            T& element = *at(i);
            TdfMemberTraits<T>::visit(visitor, root, parent, tag, element,
                                      i < other.vectorSize() ? *other.at(i) : element);
        }
    }

    void forEachElement(ElementFunction function, void* argument) override
    {
        for (uint32_t i = 0; i < vectorSize(); ++i)
            function(*this, *elementAt(i), argument);
    }
    Tdf* constructElementAt(void* memory) override
    {
        return memory != nullptr ? new (memory) T(getMemoryGroup()) : nullptr;
    }
    Tdf* allocateElement() override { return new (getMemoryGroup()) T(getMemoryGroup()); }

    T* at(uint32_t index) const { return static_cast<T*>(elementAt(index)); }
    T* pullBack() { return static_cast<T*>(TdfStructVector::pullBack()); }

    // Equal copies of every element of other; false when one could not be made or copied.
    bool copyFrom(const TdfStructVectorOf& other)
    {
        if (&other == this)
            return true;
        if (!reserve(other.vectorSize()))
            return false;
        for (uint32_t i = 0; i < other.vectorSize(); ++i)
        {
            T* element = pullBack();
            if (element == nullptr || !Tdf::copyInto(*element, *other.at(i)))
                return false;
        }
        return true;
    }
};

// The block of a collection that keeps its element pointers itself. Elements that do not fit
// the block are allocated by themselves and belong to the caller.
class TdfElementPool
{
public:
    TdfElementPool(MemoryGroup group, uint16_t elementSize) : m_block(group, elementSize), m_group(group) {}
    virtual ~TdfElementPool() = default;
    TdfElementPool(const TdfElementPool&) = delete;
    TdfElementPool& operator=(const TdfElementPool&) = delete;

    virtual Tdf* constructElementAt(void* memory) = 0;
    virtual Tdf* allocateElement() = 0;

    // Destroys the elements of the block, then grows it to count.
    void reserve(uint16_t count);
    // The next slot of the block made into an element, or a separately allocated one.
    Tdf* nextElement();
    bool isInBlock(const Tdf* element) const { return m_block.contains(element); }
    // Destroys the elements of the block and releases it.
    void release();

    MemoryGroup getMemoryGroup() const { return m_group; }
    uint16_t getBlockCapacity() const { return m_block.getCapacity(); }

protected:
    // Every destructor of a generated pool ends with this (the block's slots are its class).
    virtual void destroyElementAt(void* slot) = 0;
    void destroyBlockElements();

private:
    TdfElementBlock m_block;
    MemoryGroup m_group;
};

template <class T> class TdfElementPoolOf final : public TdfElementPool
{
    static_assert(std::is_base_of_v<Tdf, T>);
    static_assert(sizeof(T) <= UINT16_MAX, "element sizes are 16-bit");

public:
    explicit TdfElementPoolOf(MemoryGroup group) : TdfElementPool(group, uint16_t(sizeof(T))) {}
    ~TdfElementPoolOf() override { release(); }

    Tdf* constructElementAt(void* memory) override
    {
        return memory != nullptr ? new (memory) T(getMemoryGroup()) : nullptr;
    }
    Tdf* allocateElement() override { return new (getMemoryGroup()) T(getMemoryGroup()); }

protected:
    void destroyElementAt(void* slot) override { static_cast<T*>(slot)->~T(); }
};

// A list of numbers, strings or object ids, stored in one array of the list's group.
template <class T> class TdfCollection final : public TdfListBase
{
    static_assert(std::is_arithmetic_v<T> || std::is_same_v<T, TdfString> || std::is_same_v<T, FenraObjectId>,
                  "numbers, strings and object ids");

public:
    explicit TdfCollection(MemoryGroup group = kDefaultMemoryGroup) : m_group(group) {}
    ~TdfCollection() override { clearVector(); }
    TdfCollection(const TdfCollection&) = delete;
    TdfCollection& operator=(const TdfCollection&) = delete;

    bool initVector(uint32_t count) override
    {
        clearVector();
        return reserve(count) && grow(count);
    }
    void clearVector() override
    {
        destroy(m_items, m_size);
        freeInMemoryGroup(m_group, m_items);
        m_items = nullptr;
        m_size = m_capacity = 0;
    }
    uint32_t vectorSize() const override { return m_size; }
    TdfWireType getElementWireType() const override { return TdfMemberTraits<T>::wireType(); }
    void visitMembers(TdfVisitor& visitor, Tdf& root, Tdf& parent, uint32_t tag,
                      const TdfListBase& reference) override
    {
        const auto& other = static_cast<const TdfCollection&>(reference);
        for (uint32_t i = 0; i < m_size; ++i)
            TdfMemberTraits<T>::visit(visitor, root, parent, tag, m_items[i],
                                      i < other.m_size ? other.m_items[i] : m_items[i]);
    }

    T& operator[](uint32_t index) { return m_items[index]; }
    const T& operator[](uint32_t index) const { return m_items[index]; }
    // A new default element at the end; null when the group refuses.
    T* pullBack()
    {
        if (m_size == m_capacity && !reserve(m_capacity < 4 ? 4 : m_capacity * 2))
            return nullptr;
        return grow(m_size + 1) ? &m_items[m_size - 1] : nullptr;
    }
    bool reserve(uint32_t count)
    {
        if (count <= m_capacity)
            return true;
        if (uint64_t(count) * sizeof(T) > UINT32_MAX)
            return false;
        auto* items = static_cast<T*>(allocateInMemoryGroup(m_group, uint32_t(count * sizeof(T))));
        if (items == nullptr)
            return false;
        for (uint32_t i = 0; i < m_size; ++i)
        {
            new (&items[i]) T(TdfMemberTraits<T>::make(m_group));
            if constexpr (std::is_same_v<T, TdfString>)
                items[i].swap(m_items[i]);
            else
                items[i] = m_items[i];
        }
        destroy(m_items, m_size);
        freeInMemoryGroup(m_group, m_items);
        m_items = items;
        m_capacity = count;
        return true;
    }

private:
    bool grow(uint32_t size)
    {
        if (size > m_capacity)
            return false;
        for (; m_size < size; ++m_size)
            new (&m_items[m_size]) T(TdfMemberTraits<T>::make(m_group));
        return true;
    }
    static void destroy(T* items, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            items[i].~T();
    }

    T* m_items = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    MemoryGroup m_group;
};

template <class K> struct TdfDefaultLess
{
    bool operator()(const K& a, const K& b) const { return a < b; }
};
template <> struct TdfDefaultLess<TdfString> : TdfStringLess
{
};

struct TdfTextPair
{
    const char* key;
    const char* value;
};

// A map kept in key order. Keys are numbers or strings; values numbers, strings or message
// classes. Entries come from the map's group one by one.
template <class K, class V, class Less = TdfDefaultLess<K>> class TdfPrimitiveMap final : public TdfMapBase
{
    static_assert(std::is_arithmetic_v<K> || std::is_same_v<K, TdfString>, "number or string keys");

public:
    struct Entry
    {
        explicit Entry(MemoryGroup group)
            : key(TdfMemberTraits<K>::make(group)), value(TdfMemberTraits<V>::make(group))
        {
        }
        TdfStorageOf<K> key;
        TdfStorageOf<V> value;
    };

    explicit TdfPrimitiveMap(MemoryGroup group = kDefaultMemoryGroup) : m_entries(group), m_group(group) {}
    ~TdfPrimitiveMap() override { clearMap(); }
    TdfPrimitiveMap(const TdfPrimitiveMap&) = delete;
    TdfPrimitiveMap& operator=(const TdfPrimitiveMap&) = delete;

    bool initMap(uint32_t count) override
    {
        clearMap();
        if (!m_entries.reserve(count))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            Entry* entry = makeEntry();
            if (entry == nullptr)
                return false;
            m_entries.push(entry);
        }
        return true;
    }
    void clearMap() override
    {
        for (uint32_t i = 0; i < m_entries.size(); ++i)
            freeEntry(entryAt(i));
        m_entries.clear();
    }
    uint32_t mapSize() const override { return m_entries.size(); }
    TdfWireType getKeyWireType() const override { return TdfMemberTraits<K>::wireType(); }
    TdfWireType getValueWireType() const override { return TdfMemberTraits<V>::wireType(); }
    void visitMembers(TdfVisitor& visitor, Tdf& root, Tdf& parent, uint32_t tag,
                      const TdfMapBase& reference) override
    {
        const auto& other = static_cast<const TdfPrimitiveMap&>(reference);
        for (uint32_t i = 0; i < mapSize(); ++i)
        {
            Entry& entry = *entryAt(i);
            const Entry& against = i < other.mapSize() ? *other.entryAt(i) : entry;
            TdfMemberTraits<K>::visit(visitor, root, parent, tag, entry.key, against.key);
            TdfMemberTraits<V>::visit(visitor, root, parent, tag, entry.value, against.value);
        }
        // A walk that wrote the keys (a copy, a decode) leaves them in the map's order again.
        restoreOrder();
    }

    Entry* entryAt(uint32_t index) const { return static_cast<Entry*>(m_entries.at(index)); }

    TdfStorageOf<V>* find(const K& key) const
    {
        const uint32_t at = lowerBound(key);
        return at < mapSize() && !Less()(key, entryAt(at)->key) ? &entryAt(at)->value : nullptr;
    }
    // The value of key, inserted with its default when absent; null when the group refuses.
    TdfStorageOf<V>* insert(const K& key)
    {
        if (TdfStorageOf<V>* found = find(key))
            return found;
        Entry* entry = makeEntry();
        if (entry == nullptr)
            return nullptr;
        assignKey(entry->key, key);
        if (!m_entries.insertAt(lowerBound(key), entry))
        {
            freeEntry(entry);
            return nullptr;
        }
        return &entry->value;
    }

    // Text keys: look up by C text.
    TdfStorageOf<V>* find(const char* key) const requires std::is_same_v<K, TdfString>
    {
        TdfString probe;
        probe.setReference(key);
        return find(probe);
    }
    TdfStorageOf<V>* insert(const char* key) requires std::is_same_v<K, TdfString>
    {
        TdfString probe;
        probe.setReference(key);
        return insert(probe);
    }
    // Each key found or inserted and its value set to the pair's text; false when one failed.
    bool assign(const TdfTextPair* pairs, uint32_t count) requires(std::is_same_v<K, TdfString> &&
                                                                   std::is_same_v<V, TdfString>)
    {
        bool ok = true;
        for (uint32_t i = 0; i < count; ++i)
        {
            TdfString* value = insert(pairs[i].key);
            ok = value != nullptr && value->set(pairs[i].value) && ok;
        }
        return ok;
    }

private:
    Entry* makeEntry()
    {
        void* memory = allocateInMemoryGroup(m_group, uint32_t(sizeof(Entry)));
        return memory != nullptr ? new (memory) Entry(m_group) : nullptr;
    }
    void freeEntry(Entry* entry)
    {
        entry->~Entry();
        freeInMemoryGroup(m_group, entry);
    }
    static void assignKey(TdfStorageOf<K>& key, const K& value)
    {
        if constexpr (std::is_same_v<K, TdfString>)
            key.set(value.c_str(), value.length());
        else
            key = value;
    }
    uint32_t lowerBound(const K& key) const
    {
        uint32_t low = 0, high = mapSize();
        while (low < high)
        {
            const uint32_t middle = low + (high - low) / 2;
            if (Less()(entryAt(middle)->key, key))
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }
    // Insertion sort: linear for a map already in order, and stable.
    void restoreOrder()
    {
        for (uint32_t i = 1; i < mapSize(); ++i)
        {
            void* moving = m_entries.at(i);
            uint32_t j = i;
            for (; j > 0 && Less()(static_cast<Entry*>(moving)->key, entryAt(j - 1)->key); --j)
                m_entries.set(j, m_entries.at(j - 1));
            m_entries.set(j, moving);
        }
    }

    TdfPointerArray m_entries;
    MemoryGroup m_group;
};

// The attribute maps of the messages: text to text, keys ordered without letter case.
using TdfStringMap = TdfPrimitiveMap<TdfString, TdfString, TdfStringLessNoCase>;
} // namespace Fenra
