#pragma once
// A playlist list laid out in low memory as the loaded gameplay data holds it (32-bit pointers,
// fixed up): the list record, whose data is the record itself, lists its entries' addresses at
// byte 32 (their count at 36); each entry is a record of its own with its id at byte 16 and then
// its data: "MaxPlayers", "Name" and the list of event ids "Events".
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/text/crc.h"
#include "gamelogic/modes/mode_test_data.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_handle.h"
#include "resource/vastrel_definition.h"

namespace playlist_test
{
struct Playlist
{
    uint32_t id = 0;
    uint32_t maxPlayers = 0;
    uint32_t name = 0;
    std::vector<uint32_t> events;
    // Bytes between two event ids in the list (4 for a list of words).
    uint32_t eventStride = 4;
};

class PlaylistData
{
public:
    static constexpr uint32_t kEntryHead = 20;

    PlaylistData()
    {
        std::memset(m_memory.Base(), 0, m_memory.Size());
        const VastrelFieldRecord list[] = {{StringCrc32("Playlists"), kVastrelListFlag | 8, 1, 32, 4}};
        const VastrelFieldRecord entry[] = {{VastrelFieldHash::MaxPlayers, 0, 1, 0, 4},
                                            {StringCrc32("Name"), 0, 1, 4, 4},
                                            {VastrelFieldHash::Events, kVastrelListFlag, 1, 8, 4}};
        m_listDefinition = Definition(0, list, 1);
        m_entryDefinition = Definition(1, entry, 3);
    }

    // The list record of the playlists in that order, as the handle the mode manager acquires.
    DovResource::THandle Build(const std::vector<Playlist>& playlists)
    {
        uint8_t* root = Take(48);
        auto* record = reinterpret_cast<VastrelInstance*>(root);
        record->definition = {m_listDefinition, 0};
        record->data = root;
        auto* table = reinterpret_cast<uint32_t*>(Take(4 * (playlists.size() + 1)));
        for (size_t i = 0; i < playlists.size(); ++i)
            table[i] = uint32_t(reinterpret_cast<uintptr_t>(Entry(playlists[i])));
        const VastrelListHeader header{reinterpret_cast<const uint8_t*>(table), uint32_t(playlists.size()), 4};
        std::memcpy(root + 32, &header, sizeof header);
        const uint32_t bytes = uint32_t(m_used - uint32_t(root - m_memory.Base()));
        return {ResourceFor(root, bytes), 0};
    }

    // A record too short to hold the list's words 8 and 9.
    DovResource::THandle Short()
    {
        uint8_t* root = Take(48);
        auto* record = reinterpret_cast<VastrelInstance*>(root);
        record->definition = {m_listDefinition, 0};
        record->data = root;
        return {ResourceFor(root, 36), 0};
    }

private:
    uint8_t* Take(size_t bytes)
    {
        uint8_t* at = m_memory.Base() + kRecords + m_used;
        m_used += uint32_t((bytes + 15) & ~size_t(15));
        return at;
    }

    uint8_t* Entry(const Playlist& p)
    {
        uint8_t* entry = Take(kEntryHead + 20);
        uint8_t* events = Take(p.eventStride * (p.events.size() + 1));
        for (size_t i = 0; i < p.events.size(); ++i)
            std::memcpy(events + p.eventStride * i, &p.events[i], 4);
        auto* record = reinterpret_cast<VastrelInstance*>(entry);
        record->definition = {m_entryDefinition, 0};
        record->data = entry + kEntryHead;
        std::memcpy(entry + 16, &p.id, 4);
        std::memcpy(entry + kEntryHead, &p.maxPlayers, 4);
        std::memcpy(entry + kEntryHead + 4, &p.name, 4);
        const VastrelListHeader header{events, uint32_t(p.events.size()), p.eventStride};
        std::memcpy(entry + kEntryHead + 8, &header, sizeof header);
        return entry;
    }

    ResourceEntry* Definition(uint32_t slot, const VastrelFieldRecord* fields, size_t count)
    {
        uint8_t* at = m_memory.Base() + kDefinitions + 0x200 * slot;
        return ResourceFor(at, mode_test::PlaceDefinition(at, fields, count));
    }

    ResourceEntry* ResourceFor(const uint8_t* data, uint32_t bytes)
    {
        return mode_test::PlaceEntry(m_memory.Base() + kEntries, m_entries++, data, bytes);
    }

    static constexpr size_t kEntries = 0x100;
    static constexpr size_t kDefinitions = 0x1000;
    static constexpr size_t kRecords = 0x2000;

    loader_test::LowBlock m_memory{0x10000};
    ResourceEntry* m_listDefinition = nullptr;
    ResourceEntry* m_entryDefinition = nullptr;
    uint32_t m_entries = 0;
    uint32_t m_used = 0;
};
} // namespace playlist_test
