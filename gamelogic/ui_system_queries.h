#pragma once
// What the UI module reads of the UI managers, answered from the block after every update of it:
// an element description for each of the layouts' text items, the UI cameras and their field of
// view, the configuration's font records, the text styles those items name, the UI materials, the
// page's background, the overlay queues, the movie's sound and the music. The descriptions,
// their texts and the styles live here between two updates; the UI module only reads them.
#include <cstdint>
#include <memory>

#include "resource/loader/resource_handle.h"

class UIManagers;
struct GameUISystem;

class UISystemQueries
{
public:
    UISystemQueries();
    ~UISystemQueries();
    UISystemQueries(const UISystemQueries&) = delete;
    UISystemQueries& operator=(const UISystemQueries&) = delete;

    // Every field the block answers is written afresh; without a block each goes back to its empty
    // answer. Fields whose managers the block does not hold are left as they are.
    void Fill(const UIManagers* block, GameUISystem& out);

    // The word 1 of a text-style instance this source answers (word 0 is the slot plus one).
    static constexpr uint32_t kStyleInstanceTag = 0x53545931u;

    // The UI materials the table answers, by number: the generic one, its 3D form and the masked
    // text material. Each is acquired from the loaded materials and read at every fill.
    static constexpr uint32_t kUIMaterialNumbers[] = {10240, 249150, 249197};
    static constexpr uint32_t kUIMaterials = 3;
    static constexpr uint32_t kMaterialType = 17;
    // The material handles the table's acquire list fills, in the order above.
    DovResource::THandle* MaterialHandles();

private:
    struct Tables;
    std::unique_ptr<Tables> m_tables;
};
