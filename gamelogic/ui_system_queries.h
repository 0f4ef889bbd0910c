#pragma once
// What the UI module reads of the UI managers, answered from the block after every update of it:
// an element description for each of the layouts' text items, the UI cameras and their field of
// view, the configuration's font records, and the text styles those items name. The descriptions,
// their texts and the styles live here between two updates; the UI module only reads them.
#include <cstdint>
#include <memory>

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

private:
    struct Tables;
    std::unique_ptr<Tables> m_tables;
};
