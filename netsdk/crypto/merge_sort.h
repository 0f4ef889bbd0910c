#pragma once
// A stable sort of fixed-size records in place: a natural merge sort over record pointers, then
// one permutation of the records, so each record moves at most twice however many passes ran.
#include <cstdint>

// 1 or more: a must come after b.
using MergeSortCompareT = int32_t (*)(void* context, const void* a, const void* b);

void MergeSortRecords(void* context, void* base, int32_t count, int32_t recordSize, MergeSortCompareT compare);
