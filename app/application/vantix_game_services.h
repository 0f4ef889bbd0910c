#pragma once
// What the rivalry pages read of the game around them: the local competitor, the career ranks,
// the profile's event results, the language and the local player's profile pictures. The
// online side (the signed-in player's name) answers "not signed in" until the game holds a
// signed-in player. Installed into the game logic's page runner with the page game links.
#include "ui/pages/vantix_image_cache.h"
#include "ui/pages/vantix_local_components.h"

class GameLogicModule;

class GameVantixServices final : public VantixGameServices
{
public:
    const char16_t* GetLocalPlayerName() override;
    const char* GetLanguageName() override;
    int32_t GetCareerRank(bool cop) override;
    bool IsLocalCompetitorActiveCop() override;
    const char16_t* GetLocalCompetitorName() override;
    // The game data holds no world location records yet: no location lists a speedwall.
    uint32_t GetSpeedwallEvents(int32_t locationId, int32_t* events, uint32_t capacity) override;
    bool IsCopEvent(int32_t eventId) override;
    bool ReadEventResult(int32_t eventId, int64_t* timeMicroseconds, int32_t* attempts) override;
    DovBinding::ILocalisedTextSource* GetTexts() override;

    GameLogicModule* module = nullptr;
};

// The local pictures of the profile-picture manager: big, medium and small are its full,
// preview and thumbnail slots.
class GameVantixProfilePictures final : public VantixProfilePictures
{
public:
    const KoRaster* GetLocalPicture(uint32_t size) override;

    GameLogicModule* module = nullptr;
};
