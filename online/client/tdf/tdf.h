#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "online/client/core/memory_groups.h"

// The base of every message class of the online services and of every structured value inside a
// message. A class knows its members only through visit: encoding, printing, copying and
// cloning are visitors, a class never serialises itself.
namespace Fenra
{
class TdfVisitor;
class TdfUnion;

// The optional table of member names that printers may show instead of tags. Three words a
// member; the third is not read by the runtime.
struct TdfMemberInfo
{
    struct Entry
    {
        uint32_t tag;
        const char* name;
        uintptr_t unused;
    };
    const Entry* entries;
    uint32_t count;
};

// The entry of a tag, or of a member name compared without ASCII letter case; null when absent.
const TdfMemberInfo::Entry* findMemberInfoByTag(const TdfMemberInfo* info, uint32_t tag);
const TdfMemberInfo::Entry* findMemberInfoByName(const TdfMemberInfo* info, const char* name);

class Tdf
{
public:
    explicit Tdf(MemoryGroup group) : m_memory((uintptr_t(group) << 8) | kNoBlock) {}
    // Releases the member block.
    virtual ~Tdf();
    Tdf(const Tdf&) = delete;
    Tdf& operator=(const Tdf&) = delete;

    // Hands each member, in ascending tag order, to the visitor with the same member of
    // reference (an object of the same class; the object itself for most walks).
    virtual void visit(TdfVisitor& visitor, Tdf& root, const Tdf& reference) = 0;
    // A copy of this object made in the group, or null when the group cannot serve it.
    virtual Tdf* clone(MemoryGroup group) const = 0;
    virtual const TdfMemberInfo* getMemberInfo() const { return nullptr; }
    virtual const char* getClassName() const { return ""; }
    virtual const char* getFullClassName() const { return ""; }
    virtual uint32_t getTdfId() const { return 0; }
    virtual bool isRegisteredTdf() const { return false; }

    MemoryGroup getMemoryGroup() const;
    // Payload bytes of the member block; 0 without one.
    uint32_t getMemberBlockSize() const;
    // Frees the member block there is, then allocates one of size payload bytes in the object's
    // group. Size 0, or an allocator that refuses, gives null and leaves the object blockless.
    void* allocateMemory(uint32_t size);

    // Copies every member of source into destination, an object of the same class: one block
    // for all strings and blobs of the tree, then the copy walk. False when that block cannot
    // be allocated; the destination's strings are then empty and its numbers copied.
    static bool copyInto(Tdf& destination, const Tdf& source);
    // The union form: the destination takes the source's active member first.
    static bool copyInto(TdfUnion& destination, const TdfUnion& source);

    // Objects live in memory groups: new (group) T(group) is null when the group refuses, and
    // delete gives the memory back to the object's own group.
    static void* operator new(std::size_t size, MemoryGroup group) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* pointer, MemoryGroup group) noexcept;
    static void operator delete(void*, void*) noexcept {}
    static void operator delete(Tdf* object, std::destroying_delete_t) noexcept;

private:
    friend class TdfRelocatingVisitor;
    static constexpr uintptr_t kNoBlock = 1;

    struct MemberBlockHeader
    {
        uint32_t payloadSize;
        MemoryGroup group;
    };
    static constexpr size_t kHeaderBytes = (sizeof(MemberBlockHeader) + 7) & ~size_t(7);

    void releaseMemberBlock();
    const MemberBlockHeader* block() const;
    // A new block while the strings still read the old one: the old block is handed to the
    // caller, who frees it with freeDetachedBlock once the walk is done.
    void* replaceMemory(uint32_t size, void** previous);
    static void freeDetachedBlock(void* previous);

    // (group << 8) | 1 without a block, else the block's address (bit 0 clear).
    uintptr_t m_memory;
};

// A message object whose visit visits its active member only. Index 127 means none is set.
class TdfUnion : public Tdf
{
public:
    static constexpr uint32_t kUnset = 0x7F;

    explicit TdfUnion(MemoryGroup group) : Tdf(group), m_memberGroup(group) {}

    virtual void switchActiveMember(uint32_t index) { (void)index; }
    virtual uint32_t getActiveMemberIndex() const = 0;

protected:
    // The group the union's member objects are made in.
    MemoryGroup getMemberMemoryGroup() const { return m_memberGroup; }

private:
    MemoryGroup m_memberGroup;
};

// A member that holds at most one object of any registered class.
class VariableTdf
{
public:
    // Empty: object group 0, copies made for it cloned into group 1.
    VariableTdf() = default;
    ~VariableTdf() { releaseObject(); }
    VariableTdf(const VariableTdf&) = delete;
    VariableTdf& operator=(const VariableTdf&) = delete;

    Tdf* get() const { return m_object; }
    bool isOwned() const { return m_owned; }
    MemoryGroup getObjectMemoryGroup() const { return m_objectGroup; }
    MemoryGroup getCloneMemoryGroup() const { return m_cloneGroup; }

    // Destroys and frees an owned object first, then holds this one.
    void set(Tdf* object, bool owned, MemoryGroup group);
    // For a non-zero id: a registered class gets a new object made in the object memory group
    // (an owned one held before is destroyed), and the owned flag takes the given value even
    // when the id is unknown. Id 0 changes nothing.
    void create(uint32_t tdfId, bool owned);

private:
    void releaseObject();

    Tdf* m_object = nullptr;
    MemoryGroup m_objectGroup = 0;
    MemoryGroup m_cloneGroup = kDefaultMemoryGroup;
    bool m_owned = false;
};

using TdfCreateFunction = Tdf* (*)(MemoryGroup group);
} // namespace Fenra
