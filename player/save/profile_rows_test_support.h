#pragma once
// Writing a profile row the way the game's writers do: one update with its key columns and the
// values set, create-if-missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "player/save/profile_database.h"

namespace profile_rows_test
{
using Columns = std::initializer_list<std::pair<const char*, uint64_t>>;

inline void PutProfileRow(SaveGameInterface& save, const char* table, Columns keys, Columns values)
{
    ProfileQuery q(table);
    for (const auto& k : keys)
        q.AddKey(k.first, 0, k.second);
    for (const auto& v : values)
        q.AddUpdate(v.first, 0, v.second, kProfileSet);
    ASSERT_TRUE(save.RunUpdate(q)) << table;
}
} // namespace profile_rows_test
