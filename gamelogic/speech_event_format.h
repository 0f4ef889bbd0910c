#pragma once
// The authored speech events of a language, as the speech-event bundle holds them: one plain
// record named "SpeechEvents" (no pointers inside, so it needs no fix-up), read into the event
// records the speech-event manager plays from. The record, all numbers little-endian:
//
//   header (16 bytes)
//     0   u32  magic "SPEV" (0x56455053)
//     4   u32  version, 1
//     8   u32  event count, at most 96
//     12  u32  line entry count, the entries of all lists together
//   events (312 bytes each), in table order
//     0   u32  event id (no two events share one)
//     4   u32  condition: 0 none, 1 the local competitor is a cop or a police car runs, 2 a
//              police car runs
//     8   f32  delay before speaking, seconds
//     12  f32  latest challenge time, minutes
//     16  f32  earliest challenge time, minutes (not above the latest)
//     20  i32  priority, lower is more important
//     24  i32  most plays, 0 unlimited
//     28  f32  least minutes since the event last ended
//     32  u8   local-only flag; 33 u8 sequence flag (each 0 or 1); 34 two zero bytes
//     36  the intro, main and outro lists, 92 bytes each:
//         0   64 bytes  name, ended by the first 0 byte (all 64 may be used)
//         64  f32  delay, seconds
//         68  f32  chance, 0 to 1
//         72  u32  first entry (index into the entries)
//         76  u32  entry count (0: the list is empty)
//         80  i32  variant: -1 plain, 0 per character, 1 per vehicle, 2 per car colour
//         84  u8   positional flag (0 or 1), three zero bytes
//         88  i32  radio count (above 0: through the radio effect)
//   entries (16 bytes each)
//     0   u32  voice id; 4 u32 line count, at most 16; 8 u64 the speech bank's resource id
//
// The record is exactly that long. Times are finite and not negative (the latest may be any
// finite time at or above the earliest). Anything else is refused whole, with the reason.
#include <cstdint>

namespace SpeechEventFormat
{
constexpr uint32_t kMagic = 0x56455053; // "SPEV"
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxEvents = 96;
constexpr uint32_t kHeaderBytes = 16;
// An event's fixed fields, then its three lists.
constexpr uint32_t kEventHeadBytes = 36;
constexpr uint32_t kListBytes = 92;
constexpr uint32_t kEventBytes = kEventHeadBytes + 3 * kListBytes;
constexpr uint32_t kEntryBytes = 16;
constexpr uint32_t kNameBytes = 64;
constexpr uint32_t kMaxLinesPerVoice = 16;
// The record's name in the bundle.
constexpr const char* kResourceName = "SpeechEvents";
} // namespace SpeechEventFormat
