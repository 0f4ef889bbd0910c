#pragma once
// The items of the event screens' game-mode carousels: one record per game mode with its
// headline, texts, stats and choice texts, bound to the UI as "Browser::CarouselItemViewModel"
// with the element type "Browser::CarouselStatViewModel". The screen view models own the arrays
// and fill them from the game-mode definitions; this is the record, its reset and its bindings.
#include <cstdint>

#include "resource/loader/resource_handle.h"

namespace DovBinding
{
class BindingManager;
}

namespace Browser
{
struct CarouselStatViewModel
{
    uint32_t Name = 0;
    uint32_t Value = 0;
};

struct CarouselItemViewModel
{
    static constexpr uint32_t kStats = 16;
    // The headline of an item that is not unlocked in either career.
    static constexpr uint32_t kLockedHeadline = 251241;

    // Every field zero, texts empty, both handles null and every stat {0, 0}.
    void Reset();

    CarouselStatViewModel stats[kStats];
    // The game-mode definition the item shows, and a second handle its filler keeps.
    DovResource::THandle definition;
    DovResource::THandle secondHandle;
    uint32_t eventId = 0;
    uint32_t headline = 0;
    uint32_t recordTitle = 0;
    uint32_t description = 0;
    uint32_t tierInstance = 0;
    int32_t number = 0;
    int32_t nodeText = 0;
    char eventType[32] = {};
    char speedwallType[32] = {};
    char playIt[64] = {};
    char joinIt[64] = {};
    char createIt[64] = {};
    uint8_t lobbyMode = 0;
    uint8_t onlineMode = 0;
    // 0 the racer career, 1 the cop career.
    uint8_t careerSide = 0;
};

// What the getters ask of game logic, which sits above the pages and installs these when the
// screen view models register: the unlock state of an asset in either career, a medal of an
// event in one career (cop true), and a game-mode definition's destination text for a career.
// A link left unset answers "locked", "no medal" and "no destination".
struct CarouselLinks
{
    void* context = nullptr;
    bool (*isUnlocked)(void* context, uint32_t asset) = nullptr;
    bool (*hasEventMedal)(void* context, uint32_t event, bool cop) = nullptr;
    const char* (*destination)(void* context, const DovResource::THandle& definition, bool cop) = nullptr;
};
void SetCarouselLinks(const CarouselLinks& links);
const CarouselLinks& GetCarouselLinks();

// The getters' answers, as the bindings give them.
uint32_t GetHeadline(const CarouselItemViewModel& item);
bool IsLocked(const CarouselItemViewModel& item);
bool IsNew(const CarouselItemViewModel& item);
// Null without a definition or a destination.
const char* GetDestination(const CarouselItemViewModel& item);

// Registers the stat type with its two fields, then the item type with its fields and getters.
// False when the manager refused any of them.
bool RegisterCarouselViewModels(DovBinding::BindingManager& bindings);
} // namespace Browser
