#pragma once
// The careers' event groups as the gameplay bundle holds them: a game-data table whose records
// are data-definition records, each keyed by its fifth word (the group's id), with two fields
// found by the hash of their names: the career it belongs to (one byte, 1 for the police) and the
// ids of its events (a list of 32-bit words). The world data tool writes them by these names and
// game logic reads them by them; no library is needed to include this.
#include <cstdint>

namespace EventGroupRecord
{
// The resources the event group index acquires, both game-data tables.
constexpr uint32_t kGroupsNumber = 729112;
constexpr uint32_t kSecondDataNumber = 251740;
constexpr uint32_t kTableType = 13;
// A record's head: its definition and data (12 bytes), then its id at byte 16, the key.
constexpr uint32_t kKeyByte = 16;
constexpr uint32_t kHeadBytes = 20;
constexpr char kCopField[] = "Cop";
constexpr char kEventsField[] = "Events";
} // namespace EventGroupRecord
