#pragma once
// The two item tables of the gameplay bundle: entries by id (each record's fourth word), looked up
// in the first table, then the second. Loaded with the module once the gameplay bundle is in.
// Main thread only.
#include <cstdint>

#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

struct GameLogicModuleData;

class ItemTables
{
public:
    static constexpr uint32_t kFirstTable = 559315;
    static constexpr uint32_t kSecondTable = 559290;
    static constexpr uint32_t kTableType = 13;
    static constexpr uint32_t kLoaded = 3;
    // An entry's id is its fourth word, its value its fifteenth.
    static constexpr uint32_t kIdByte = 12;
    static constexpr uint32_t kValueByte = 56;
    static constexpr uint32_t kEntryBytes = 60;
    static constexpr const char* kElementsField = "Elements";

    ItemTables() = default;
    ItemTables(const ItemTables&) = delete;
    ItemTables& operator=(const ItemTables&) = delete;

    void Construct(GameLogicModuleData* owner = nullptr);
    // The load step: 0/1 wait for the gameplay bundle, 2 request both tables, 3 ready once the
    // list has answered.
    bool IsReady();
    void Update() {}
    // The module's shutdown step, done at once: the tables are forgotten.
    bool Shutdown();
    void Release();

    // The entry of the id in the first table, else in the second; the null handle when neither
    // holds it.
    DovResource::THandle FindEntry(uint32_t id) const;
    bool Contains(uint32_t id) const { return !FindEntry(id).IsNull(); }
    // The entry's fifteenth word; 0 without the entry.
    uint32_t GetEntryValue(uint32_t id) const;
    // The first entry of the side's table (0 the first, 1 the second) whose element list (the
    // entry's "Elements", a list of ids) holds the id; the null handle when none does.
    DovResource::THandle FindOwner(uint32_t elementId, uint32_t side) const;

    uint32_t loadState = 0;
    uint32_t shutdownState = 0;
    ResourceAcquireList acquireList;
    DovResource::THandle tables[2] = {};
    GameLogicModuleData* module = nullptr;
};
