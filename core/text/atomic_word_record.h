#pragma once
#include "core/threads/atomics.h"

#include <cstdint>

// Two words and a 64-bit word that other threads change atomically.
struct AtomicWordRecord
{
    uintptr_t a;
    uintptr_t b;
    uint64_t word;
};

// Stores a and b and clears the 64-bit word with one atomic exchange.
inline void AtomicWordRecordInit(AtomicWordRecord& record, uintptr_t a, uintptr_t b)
{
    record.a = a;
    record.b = b;
    AtomicExchange64(&record.word, 0);
}
