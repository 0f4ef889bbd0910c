// A profile image comes from the player's save file: restoring must refuse any image whose
// links, tables, columns or pages could lead a query outside the arena or round a loop, and
// whatever it accepts must take queries, inserts and a save again. The input is the payload's
// size word and image, the image bytes after the first 117,248 taken from a fresh profile so the
// fuzzer spends its time on the root, the directory and the first pages.
#include "core/memory/linear_arena.h"
#include "fuzz/fuzz_harness.h"
#include "player/save/profile_database.h"

#include <cstring>
#include <vector>

namespace
{
struct Rig
{
    Rig() : fresh(ProfileDatabase::kArenaBytes), live(ProfileDatabase::kArenaBytes)
    {
        arena.Init(fresh.Zeros(ProfileDatabase::kArenaBytes), ProfileDatabase::kArenaBytes);
        ProfileDatabase* db = ProfileDatabase::Create(arena, &imageSize);
        SaveGameInterface save;
        save.Attach(db);
        payload.resize(imageSize + 4);
        save.Serialise(payload.data(), uint32_t(payload.size()), imageSize);
        restoreArena.Init(live.Zeros(ProfileDatabase::kArenaBytes), ProfileDatabase::kArenaBytes);
    }
    dovfuzz::LowBlock fresh;
    dovfuzz::LowBlock live;
    LinearArena arena;
    LinearArena restoreArena;
    uint32_t imageSize = 0;
    std::vector<uint8_t> payload;
};

void Run(const uint8_t* data, size_t size)
{
    static Rig rig;
    std::vector<uint8_t> payload = rig.payload;
    const size_t n = size < payload.size() ? size : payload.size();
    std::memcpy(payload.data(), data, n);
    // The first bytes say how much of the payload was read.
    const uint32_t readBytes = n >= 4 ? uint32_t(payload.size()) : uint32_t(n);
    ProfileDatabase* db = ProfileDatabase::Restore(rig.restoreArena, payload.data(), readBytes, nullptr);
    if (db == nullptr)
        return;
    SaveGameInterface save;
    if (!save.Attach(db))
        return;
    for (uint32_t t = 0; t < db->directory->count; ++t)
    {
        const ProfileTable& table = db->directory->tables[t];
        uint8_t rows[1024];
        ProfileResultSet result(rows, sizeof rows);
        ProfileQuery all(table.name);
        (void)db->Select(all, result);
        DOV_FUZZ_CHECK(result.used <= sizeof rows);
        if (table.columnCount > 0)
        {
            ProfileQuery insert(table.name);
            insert.AddKey(table.columns[0].name, 0, 12345);
            if (table.columnCount > 1)
                insert.AddUpdate(table.columns[table.columnCount - 1].name, 0, 7, kProfileAdd);
            (void)save.RunUpdate(insert);
        }
    }
    static std::vector<uint8_t> out(ProfileDatabase::kMaxImageBytes + 4);
    uint32_t imageSize;
    std::memcpy(&imageSize, payload.data(), 4);
    DOV_FUZZ_CHECK(save.Serialise(out.data(), uint32_t(out.size()), imageSize) == imageSize + 4);
    DOV_FUZZ_CHECK(ProfileDatabase::IsSoundImage(out.data() + 4, imageSize));
}

std::vector<std::string> Seeds()
{
    static Rig rig;
    return {std::string(reinterpret_cast<const char*>(rig.payload.data()), 117248 + 4 + 256 * 20)};
}
} // namespace

DOV_FUZZ_HARNESS(profile_image, Run, Seeds)
