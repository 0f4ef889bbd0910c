/*
 * Builds tokens that describe a call or a store, and runs continuations, one-shot callbacks hung
 * on a lock-free list until it fires. A node's 64-bit word holds the next node's index in its low
 * half and a sequence in its high half; a list's word holds the head index and its own sequence. A
 * node is prepared, then hung, then fired once, and a cancel only marks it, so firing still
 * retires it.
 */
#include "core/jobs/continuation.h"

#include "core/threads/atomics.h"

namespace Ot::Jobs
{
using Detail::PackWord;
using Detail::WordHigh;
using Detail::WordLow;

Token MakeCallToken(TokenFunction function, uintptr_t argument, uint32_t* counter)
{
    Token t;
    t.kind = JobTokenCall;
    t.counter = counter;
    t.a = reinterpret_cast<uintptr_t>(function);
    t.b = argument;
    return t;
}

// The value travels in a and the destination in b, whereas a call token has its function in a.
Token MakeStore32Token(uint32_t* destination, uint32_t value, uint32_t* counter)
{
    Token t;
    t.kind = JobTokenStore32;
    t.counter = counter;
    t.a = value;
    t.b = reinterpret_cast<uintptr_t>(destination);
    return t;
}

Token MakeStoreWordToken(uintptr_t* destination, uintptr_t value, uint32_t* counter)
{
    Token t;
    t.kind = JobTokenStoreWord;
    t.counter = counter;
    t.a = value;
    t.b = reinterpret_cast<uintptr_t>(destination);
    return t;
}

void PrepareContinuationNode(ContinuationNode* node, Detail::FixedPool* pool, ContinuationFunction function,
                             void* context, uintptr_t argument)
{
    // Rounds up to the next multiple of four, which clears both flag bits and starts a new life: 9
    // becomes 12. A cancel still holding a sequence from the old life then no longer matches.
    const uint32_t sequence = (ContinuationNodeSequence(node) | 3u) + 1u;
    __atomic_store_n(&node->word, PackWord(0, sequence), __ATOMIC_SEQ_CST);
    node->function = function;
    node->context = context;
    node->argument = argument;
    node->pool = pool;
    node->jobKey = 0;
    node->token = Token{};
}

void FireContinuationNode(ContinuationNode* node)
{
    uint64_t w = AtomicRead64(&node->word);
    const uint32_t life = WordHigh(w) & ~3u;
    for (;;)
    {
        const uint32_t sequence = WordHigh(w);
        if ((sequence & ~3u) != life || (sequence & NodeFiredBit) != 0)
            return; // fired by someone else, or already serving a new life
        // Whoever sets the fired bit owns the node. A cancel that slips in first makes this swap
        // fail, and the retry sees its bit.
        if (AtomicCompareAndSwap64(&node->word, w, PackWord(WordLow(w), sequence | NodeFiredBit)))
        {
            if ((sequence & NodeCancelledBit) == 0)
                node->function(node->context, node, node->argument);
            // Cancelled nodes go back to the pool here too; a node without a pool stays with its
            // owner.
            if (node->pool)
                node->pool->ReleaseCached(node);
            return;
        }
        w = AtomicRead64(&node->word);
    }
}

bool CancelContinuationNode(ContinuationNode* node, uint32_t sequence)
{
    for (;;)
    {
        const uint64_t w = AtomicRead64(&node->word);
        // An exact match is required, so a node already fired, cancelled or reused gives false.
        if (WordHigh(w) != sequence)
            return false;
        if (AtomicCompareAndSwap64(&node->word, w, PackWord(WordLow(w), sequence | NodeCancelledBit)))
            return true;
    }
}

void ContinuationList::Push(ContinuationNode* node)
{
    const uint32_t index = Detail::FixedPool::IndexOf(node);
    for (;;)
    {
        const uint64_t w = AtomicRead64(&word);
        // The node is not visible to anyone else yet, so its link is a plain store.
        __atomic_store_n(&node->word, PackWord(WordLow(w), ContinuationNodeSequence(node)), __ATOMIC_RELAXED);
        if (AtomicCompareAndSwap64(&word, w, PackWord(index, WordHigh(w))))
            return;
    }
}

bool ContinuationList::HangConditional(ContinuationNode* node, uint32_t expectedSequence)
{
    const uint32_t index = Detail::FixedPool::IndexOf(node);
    for (;;)
    {
        const uint64_t w = AtomicRead64(&word);
        if (WordHigh(w) != expectedSequence)
        {
            // The list has already fired, so the callback runs on this thread before the return,
            // and the node may be gone afterwards.
            FireContinuationNode(node);
            return false;
        }
        // The compare-and-swap checks the sequence too, so a node that gets in is always fired
        // by the Fire that moves the sequence on.
        __atomic_store_n(&node->word, PackWord(WordLow(w), ContinuationNodeSequence(node)), __ATOMIC_RELAXED);
        if (AtomicCompareAndSwap64(&word, w, PackWord(index, expectedSequence)))
            return true;
    }
}

void ContinuationList::Fire()
{
    uint64_t w = AtomicRead64(&word);
    // One swap detaches the whole chain and moves the sequence on, so late conditional hangs fire
    // themselves. Nodes run newest first.
    while (!AtomicCompareAndSwap64(&word, w, PackWord(0, WordHigh(w) + 1)))
        w = AtomicRead64(&word);
    uint32_t index = WordLow(w);
    while (index != 0)
    {
        auto* node = static_cast<ContinuationNode*>(Detail::FixedPool::FromIndex(index));
        // Read the link before firing: a fired node may be reused at once.
        index = WordLow(AtomicRead64(&node->word));
        FireContinuationNode(node);
    }
}

void SignalWaitable::AddContinuationNode(ContinuationNode* node)
{
    // A signal since the reset has moved the list's sequence past this one, so the node fires at
    // once.
    m_list.HangConditional(node, m_resetSequence);
}

void SignalWaitable::Signal()
{
    if (!IsSignalled())
        m_list.Fire();
}
} // namespace Ot::Jobs
