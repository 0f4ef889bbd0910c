#pragma once
#include "core/jobs/job_pool.h"

#include <cstdint>

namespace Ot::Jobs
{
struct ContinuationNode;

// Called once when a node fires: (the node's context, the node, its argument word).
using ContinuationFunction = void (*)(void* context, ContinuationNode* node, uintptr_t argument);

// A value that travels in lists and through fences. Kind 0 does nothing, 1 stores a 32-bit
// value, 3 stores a pointer-sized word (a = value, b = destination), 2 calls a (with b), and
// JobTokenReleaseHold drops one hold of the job in a. With a shared counter the token acts only
// at the firing that brings the counter to 0.
struct Token
{
    uint32_t kind = 0;
    uint32_t* counter = nullptr;
    uintptr_t a = 0;
    uintptr_t b = 0;
    uint64_t key = 0;
};
constexpr uint32_t JobTokenNothing = 0;
constexpr uint32_t JobTokenStore32 = 1;
constexpr uint32_t JobTokenCall = 2;
constexpr uint32_t JobTokenStoreWord = 3;
constexpr uint32_t JobTokenReleaseHold = 0x80000001u;

using TokenFunction = void (*)(uintptr_t argument);
Token MakeCallToken(TokenFunction function, uintptr_t argument, uint32_t* counter = nullptr);
Token MakeStore32Token(uint32_t* destination, uint32_t value, uint32_t* counter = nullptr);
Token MakeStoreWordToken(uintptr_t* destination, uintptr_t value, uint32_t* counter = nullptr);

// Bits of a node's sequence (the high half of its word).
constexpr uint32_t NodeFiredBit = 1;
constexpr uint32_t NodeCancelledBit = 2;

// A piece of work hung on a list, fired at most once. Nodes come from a scheduler's node pool
// and go back to it after firing.
struct ContinuationNode
{
    Detail::PoolElement element;
    alignas(8) uint64_t word; // {next node index, sequence}; a fresh node's sequence is a multiple of 4
    ContinuationFunction function;
    void* context;
    uintptr_t argument;
    Detail::FixedPool* pool; // where it returns after firing; null when its owner keeps it
    uint64_t jobKey;
    Token token;
};

// Sets up a node taken from a pool (or owned by its caller, pool null): clears its link and gives
// it a fresh sequence, so that a late fire of its previous life cannot fire it.
void PrepareContinuationNode(ContinuationNode* node, Detail::FixedPool* pool, ContinuationFunction function,
                             void* context, uintptr_t argument);
// Fires the node unless it fired already (decided by compare-and-swap on its sequence bit); a
// cancelled node goes back to its pool without its function being called.
void FireContinuationNode(ContinuationNode* node);
// Marks a node that has not fired as cancelled; false when it fired first.
bool CancelContinuationNode(ContinuationNode* node, uint32_t sequence);
inline uint32_t ContinuationNodeSequence(const ContinuationNode* node)
{
    return Detail::WordHigh(__atomic_load_n(&node->word, __ATOMIC_SEQ_CST));
}

// A lock-free list of nodes in one 64-bit word {head node index, sequence}. Firing the list moves
// its sequence on, so a node hung for an earlier sequence fires at once.
struct ContinuationList
{
    alignas(8) uint64_t word = 0;

    uint32_t Sequence() const { return Detail::WordHigh(__atomic_load_n(&word, __ATOMIC_SEQ_CST)); }
    bool HasNodes() const { return Detail::WordLow(__atomic_load_n(&word, __ATOMIC_SEQ_CST)) != 0; }
    // Links the node in front, whatever the sequence.
    void Push(ContinuationNode* node);
    // Links the node while the sequence is still the expected one; else fires it at once.
    // True when the node was hung.
    bool HangConditional(ContinuationNode* node, uint32_t expectedSequence);
    // Takes the chain, moves the sequence on by one and fires every node of the chain in order.
    void Fire();
};

// Anything a job can wait for: hang the node so that it fires when the object is done, or fire
// it at once when it already is.
class IWaitable
{
public:
    virtual void AddContinuationNode(ContinuationNode* node) = 0;

protected:
    ~IWaitable() = default;
};

// A flag and a list: once signalled, nodes added fire at once.
class SignalWaitable : public IWaitable
{
public:
    void AddContinuationNode(ContinuationNode* node) override;
    void Signal();
    bool IsSignalled() const { return m_list.Sequence() != m_resetSequence; }
    // Only while no node is hung.
    void Reset() { m_resetSequence = m_list.Sequence(); }

private:
    ContinuationList m_list;
    uint32_t m_resetSequence = 0;
};
} // namespace Ot::Jobs

// Fires a token: see Ot::Jobs::Token.
void FireToken(const Ot::Jobs::Token& token);
