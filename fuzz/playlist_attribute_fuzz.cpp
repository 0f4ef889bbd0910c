// The online game's "playlist" attribute comes from the game's host: any text is parsed as a
// playlist id and read through the playlist source, which answers a playlist only for a plain
// decimal id it has.
#include "fuzz/fuzz_harness.h"
#include "resource/binding/binding_path.h"
#include "core/memory/memory_heap.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/viewmodels/player_list_view_model.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using PlayerScreensWorld::Playlist;

std::string g_attribute;
const Playlist kPlaylists[2] = {{7, 601, 701, nullptr, 0, 8, "c", "r"}, {4294967295u, 602, 702, nullptr, 0, 8, "c", "r"}};

void Run(const uint8_t* data, size_t size)
{
    g_attribute.assign(reinterpret_cast<const char*>(data), size);
    const std::string text = g_attribute.c_str(); // up to the first zero, as the attribute arrives
    uint32_t id = 0;
    const bool ok = DovViewModels::PlaylistDataSource::ParsePlaylistAttribute(text.c_str(), &id);
    if (ok)
    {
        DOV_FUZZ_CHECK(!text.empty()); // leading zeros may make it as long as it likes
        for (char c : text)
            DOV_FUZZ_CHECK(c >= '0' && c <= '9');
        DOV_FUZZ_CHECK(std::strtoull(text.c_str(), nullptr, 10) == id);
    }

    struct Registry
    {
        Registry() : manager("Fuzz", &heap) { heap.Init(block, sizeof(block)); }
        alignas(16) uint8_t block[64 * 1024];
        MemoryHeap heap;
        DovBinding::BindingManager manager;
    };
    static Registry registry;
    static DovViewModels::PlaylistDataSource source;
    static const bool attached = source.Attach(nullptr, registry.manager) != 0;
    DOV_FUZZ_CHECK(attached);
    PlayerScreensWorld::ResetLinks();
    auto& l = PlayerScreensWorld::GetLinks();
    l.playlistCount = [] { return 2u; };
    l.playlistAt = [](uint32_t i) -> const Playlist* { return i < 2 ? &kPlaylists[i] : nullptr; };
    l.inOnlineGame = [] { return true; };
    l.gameAttribute = [](const char*) { return g_attribute.c_str(); };
    DovBinding::BindingPath path;
    path.Parse("Playlist.SelectedPlaylist.Headline", &registry.manager);
    DovBinding::IntBindingReader reader(&path, &registry.manager);
    int32_t headline = 0;
    reader.Read(&headline);
    const bool known = ok && (id == 7 || id == 4294967295u);
    DOV_FUZZ_CHECK(headline == (known ? (id == 7 ? 601 : 602) : DovBinding::IntBindingReader::kNull));
    PlayerScreensWorld::ResetLinks();
}

std::vector<std::string> Seeds()
{
    return {"7", "4294967295", "4294967296", "007", "-7", " 7", "7x", "", std::string("7\0" "9", 3)};
}
} // namespace

DOV_FUZZ_HARNESS(playlist_attribute, Run, Seeds)
