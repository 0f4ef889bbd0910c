#pragma once
// Three small members of the view-model set that feed single widgets: the menu of the players in
// the current game ("PLAYERS"), the online playlists ("Playlist") and what the post-processing
// screens know of heat, busts and escapes. Main thread only.
#include <cstdint>

#include "ui/viewmodels/view_model_binding.h"

class FixedWideString;
struct GameLogicModuleData;

// What the three read of game logic, filled by the game-logic module; tests put their own world
// in its place. An empty link answers 0, false or "none".
namespace PlayerScreensWorld
{
struct Playlist
{
    uint32_t id;
    uint32_t name;
    uint32_t description;
    const uint32_t* events;
    uint32_t eventCount;
    int32_t playerLimit;
    const char* copSpeedwall;
    const char* racerSpeedwall;
};

struct Links
{
    // The competitors manager: its competitor count; slot 0 .. 7 active; the slot's name, and
    // its competitor type (2: driven by the AI).
    uint32_t (*competitorCount)() = nullptr;
    bool (*isActive)(uint32_t slot) = nullptr;
    const FixedWideString* (*name)(uint32_t slot) = nullptr;
    int32_t (*competitorType)(uint32_t slot) = nullptr;
    // The playlist definitions, 0-based.
    uint32_t (*playlistCount)() = nullptr;
    const Playlist* (*playlistAt)(uint32_t index) = nullptr;
    // The online game: whether in one, its player count and an attribute's text (null when it
    // has none).
    bool (*inOnlineGame)() = nullptr;
    int32_t (*onlinePlayerCount)() = nullptr;
    const char* (*gameAttribute)(const char* name) = nullptr;
    // The local competitor is a cop.
    bool (*localIsCop)() = nullptr;
    // The local competitor is busted or its car wrecked; the pursuit manager's pursuit flag and
    // the pursuit status table's escape flag.
    bool (*localBustedOrWrecked)() = nullptr;
    bool (*inPursuit)() = nullptr;
    bool (*escaped)() = nullptr;
    // The system clock in microseconds; false while it is not running.
    bool (*clock)(int64_t* microseconds) = nullptr;
};

Links& GetLinks();
void ResetLinks();
} // namespace PlayerScreensWorld

namespace DovViewModels
{
class PlayerMenuList final : public MenuListBase, public RoutedCommandTarget
{
public:
    static constexpr const char* kRoutingId = "PLAYERS";
    static constexpr uint32_t kSlots = 8;

    uint32_t GetItemCount() override;
    const void* GetItemName(uint32_t index) override;
    bool GetItemFlag(uint32_t index) override;
    bool HandleCommand(const char* routingId, const char* command, const char* argument) override;

    // Competitors stored, nothing selected, the type and "PlayerList" registered.
    bool Init(GameLogicModuleData* owner, DovBinding::BindingManager& manager);
    // The slot of the i-th active competitor, -1 when there are fewer.
    int32_t SlotOfItem(uint32_t index) const;

    GameLogicModuleData* competitors = nullptr;
};

class PlaylistDataSource final : public NamedBindingSource<GameLogicModuleData>
{
public:
    const char* GetName() override { return "Playlist"; }
    bool Evaluate(const DovBinding::BindingPath& path, uint32_t position, DovBinding::BindingReader& reader) override;

    // The online game's "playlist" attribute: decimal digits only, within 32 bits; false for
    // anything else (no text, empty, a sign, spaces, other characters, too large).
    static bool ParsePlaylistAttribute(const char* text, uint32_t* id);
};

struct PostFxViewModel
{
    static constexpr float kDecayRate = 0.3f;
    static constexpr float kFloorStep = 0.07f;

    // Zeroed, the type and "PostFxViewModel" registered.
    bool Init(GameLogicModuleData* owner, DovBinding::BindingManager& manager);
    // Every frame: the escape flags, then the heat from the raw value placed in heatValue.
    void Update();
    bool IsBustedOrWrecked() const;
    bool HasSomeoneJustEscaped() const;

    GameLogicModuleData* module = nullptr;
    int64_t lastUpdate = 0;
    float heatValue = 0.0f;
    float heatInput = 0.0f;
    float floor = 0.0f;
    uint8_t escapeNow = 0;
    uint8_t escapeBefore = 0;
};
} // namespace DovViewModels
