/*
 * Makes memory use and visitor walks observable to tests. ScopedMemoryGroups puts a
 * CountingAllocator into the group slots; that serves requests from malloc and keeps the live
 * blocks in a map, so leaks and foreign frees can be counted. MemberRecorder turns a walk into
 * lines of text to compare, and the Heat2 helpers take a message to bytes and back. The allocator
 * has to be declared before the ScopedMemoryGroups that uses it, so that the slots are cleared
 * first.
 */
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/raw_buffer.h"
#include "online/client/tdf/tdf_collections_base.h"
#include "online/client/tdf/tdf_string.h"
#include "online/client/tdf/tdf_value_types.h"
#include "online/client/tdf/tdf_visitor.h"

// What the message runtime's tests share: an allocator for the memory groups that counts what it
// is asked, records each request, can be told to refuse and checks every free is of its own;
// and a visitor that records the members a walk meets.
namespace Fenra::Testing
{
class CountingAllocator : public IAllocator
{
public:
    struct Request
    {
        uint32_t size;
        const char* tag;
        uint32_t flags;
    };

    using IAllocator::Allocate;
    // Drops the last two arguments and goes through the shorter form, so a request is counted once
    // whichever form is called.
    void* Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t, uint32_t) override
    {
        return Allocate(size, tag, flags);
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override
    {
        // Recorded before the refusal check: a refused request is listed here but not counted in
        // allocations.
        requests.push_back({size, tag, flags});
        // refuseAfter is held against the served count, so 0 refuses from the first request on.
        // Refusals do not raise that count, so they go on until a field is reset.
        if (refuse || (refuseAfter >= 0 && allocations >= uint32_t(refuseAfter)))
            return nullptr;
        ++allocations;
        // malloc(0) may return null, which would look like a refusal; an empty request gets 1 byte
        // and is still recorded as size 0.
        void* pointer = std::malloc(size != 0 ? size : 1);
        live[pointer] = size;
        return pointer;
    }
    void Free(void* pointer, uint32_t) override
    {
        // Counts foreign pointers too: frees less foreignFrees is the number of blocks really
        // given back.
        ++frees;
        auto found = live.find(pointer);
        if (found == live.end())
        {
            ++foreignFrees; // not ours: never handed to free()
            return;
        }
        // Read before the erase, which invalidates the iterator.
        freedSizes.push_back(found->second);
        live.erase(found);
        std::free(pointer);
    }
    // Gives back the raw memory of what a test left behind, without running destructors; such a
    // leak shows only through liveCount.
    ~CountingAllocator() override
    {
        for (auto& [pointer, size] : live)
            std::free(pointer);
    }

    uint32_t liveCount() const { return uint32_t(live.size()); }
    uint32_t countOfSize(uint32_t size) const
    {
        uint32_t count = 0;
        // Looks at requests, so refused ones and blocks freed since are included.
        for (const Request& r : requests)
            count += r.size == size ? 1u : 0u;
        return count;
    }
    // Starts the counts afresh in the middle of a test. live stays, because those blocks are still
    // to be freed, and so do refuse and refuseAfter, the latter now counting from 0 again.
    void forget()
    {
        requests.clear();
        freedSizes.clear();
        allocations = frees = foreignFrees = 0;
    }

    bool refuse = false;
    // Refuses every request once this many have been served (-1: never).
    int32_t refuseAfter = -1;
    uint32_t allocations = 0;
    uint32_t frees = 0;
    uint32_t foreignFrees = 0;
    std::vector<Request> requests;
    std::vector<uint32_t> freedSizes;
    std::map<void*, uint32_t> live;
};

// Gives every memory group slot one allocator for the life of a test and empties the table after.
class ScopedMemoryGroups
{
public:
    explicit ScopedMemoryGroups(IAllocator* allocator)
    {
        for (uint32_t slot = 0; slot < kMemoryGroupSlots; ++slot)
            FenraHub::setAllocator(MemoryGroup(slot), allocator);
    }
    // Sets null rather than the earlier allocators, so an inner instance would leave an outer one
    // with empty slots.
    ~ScopedMemoryGroups()
    {
        for (uint32_t slot = 0; slot < kMemoryGroupSlots; ++slot)
            FenraHub::setAllocator(MemoryGroup(slot), nullptr);
    }
    // A copy would clear the slots when it dies, while the original is still in use.
    ScopedMemoryGroups(const ScopedMemoryGroups&) = delete;
    ScopedMemoryGroups& operator=(const ScopedMemoryGroups&) = delete;
};
// Records "kind tag" of every member in walk order (descending into structs and collections).
class MemberRecorder : public TdfDescendingVisitor
{
public:
    using TdfDescendingVisitor::visit;

    // Noted before descending, so a struct's line precedes those of its members. The object of a
    // VariableTdf arrives here too, through the base's overload. The root gets no line, because
    // the walk starts directly at its members.
    void visit(Tdf& root, Tdf& parent, uint32_t tag, Tdf& value, const Tdf& reference) override
    {
        note("struct", tag);
        TdfDescendingVisitor::visit(root, parent, tag, value, reference);
    }
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfUnion& value, const TdfUnion& reference) override
    {
        note("union", tag);
        TdfDescendingVisitor::visit(root, parent, tag, value, reference);
    }
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfListBase& value, const TdfListBase& reference) override
    {
        note("list", tag);
        TdfDescendingVisitor::visit(root, parent, tag, value, reference);
    }
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfMapBase& value, const TdfMapBase& reference) override
    {
        note("map", tag);
        TdfDescendingVisitor::visit(root, parent, tag, value, reference);
    }
    void visit(Tdf&, Tdf&, uint32_t tag, int32_t&, int32_t, const TdfEnumMap&, int32_t defaultValue) override
    {
        note("enum", tag, defaultValue);
    }
    void visit(Tdf&, Tdf&, uint32_t tag, TdfString&, const TdfString&, const char* d, uint32_t max) override
    {
        note("string", tag, max, d);
    }
    void visit(Tdf&, Tdf&, uint32_t tag, TdfBlob&, const TdfBlob&) override { note("blob", tag); }
    // There is no default to note for a bitfield, so the number is its present bits.
    void visit(Tdf&, Tdf&, uint32_t tag, TdfBitfield& v, const TdfBitfield&) override
    {
        note("bitfield", tag, int64_t(v.getBits()));
    }
    // Widened to int64_t by note, so a default above 2147483647 is not printed as negative.
    void visit(Tdf&, Tdf&, uint32_t tag, uint32_t&, uint32_t, uint32_t d) override { note("uint32", tag, d); }
    void visit(Tdf&, Tdf&, uint32_t tag, int32_t&, int32_t, int32_t d) override { note("int32", tag, d); }
    void visit(Tdf&, Tdf&, uint32_t tag, uint8_t&, uint8_t, uint8_t d) override { note("uint8", tag, d); }
    void visit(Tdf&, Tdf&, uint32_t tag, int64_t&, int64_t, int64_t d) override { note("int64", tag, d); }
    void visit(Tdf&, Tdf&, uint32_t tag, bool&, bool, bool d) override { note("bool", tag, d); }

    std::vector<std::string> seen;

private:
    void note(const char* kind, uint32_t tag, int64_t defaultValue = 0, const char* text = nullptr)
    {
        char line[96];
        // A long default text is cut to fit the 96 bytes, terminator included.
        snprintf(line, sizeof(line), "%s %08X %lld%s%s", kind, tag, static_cast<long long>(defaultValue),
                 text != nullptr ? " " : "", text != nullptr ? text : "");
        seen.emplace_back(line);
    }
};

// A message's Heat2 bytes, and bytes decoded into a message (copying its strings): the decoder's
// result, 0 when it read them all.
inline std::vector<uint8_t> EncodeHeat2(Tdf& message)
{
    RawBuffer buffer(0u);
    Heat2Encoder encoder;
    encoder.setBuffer(&buffer);
    encoder.visit(message, message);
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}
// Takes the bytes by value, so the buffer works on a private, writable copy that lives until
// decoding is over.
inline uint32_t DecodeHeat2(std::vector<uint8_t> bytes, Tdf& into)
{
    RawBuffer buffer(bytes.data(), uint32_t(bytes.size()));
    // Marks the bytes as filled by moving the tail over them, so the decoder has something to
    // read.
    buffer.put(uint32_t(bytes.size()));
    Heat2Decoder decoder(false);
    return decoder.decode(buffer, into);
}
} // namespace Fenra::Testing
