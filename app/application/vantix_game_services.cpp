/*
 * Answers the rivalry pages from the live game logic module, with the language setting coming from
 * the system module instead. Nothing is cached: each call follows the module pointer again, so
 * answers change with the game. While that pointer is null, calls return an empty answer (null,
 * zero, false or an empty string) in place of failing.
 */
#include "app/application/vantix_game_services.h"

#include <iterator>

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "player/system_module.h"
#include "ui/managers/ui_managers.h"

const char16_t* GameVantixServices::GetLocalPlayerName()
{
    // The signed-in player's name: nobody signs in yet.
    return nullptr;
}

const char* GameVantixServices::GetLanguageName()
{
    const SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
    if (module == nullptr || module->uiManagers == nullptr || system == nullptr)
        return "";
    // A setting without a name gives an empty string, so unlike the player and competitor names
    // this result is never null.
    const char* name = module->uiManagers->config.GetLanguageName(system->GetLanguageSetting());
    return name != nullptr ? name : "";
}

int32_t GameVantixServices::GetCareerRank(bool cop)
{
    if (module == nullptr)
        return 0;
    const GameProgressionManager& progression = module->progression;
    // The same side flag picks the bounty and the scale it is ranked on, so the two calls must
    // agree on it.
    return progression.GetRankForBounty(progression.GetBounty(cop), cop);
}

bool GameVantixServices::IsLocalCompetitorActiveCop()
{
    const Competitor* local = module != nullptr ? module->competitors.GetLocalCompetitor() : nullptr;
    return local != nullptr && local->isCop != 0;
}

const char16_t* GameVantixServices::GetLocalCompetitorName()
{
    const Competitor* local = module != nullptr ? module->competitors.GetLocalCompetitor() : nullptr;
    return local != nullptr ? local->name : nullptr;
}

uint32_t GameVantixServices::GetSpeedwallEvents(int32_t, int32_t*, uint32_t)
{
    return 0;
}

bool GameVantixServices::IsCopEvent(int32_t eventId)
{
    if (module == nullptr)
        return false;
    const ChallengeInstance instance = module->challenges.GetChallengeInstance(eventId);
    // An unknown event gives an empty instance, which is ruled out before its side is asked for.
    // Only side 1 counts as a cop event.
    return !instance.IsEmpty() && module->challenges.GetEventCopSide(instance) == 1;
}

bool GameVantixServices::ReadEventResult(int32_t eventId, int64_t* timeMicroseconds, int32_t* attempts)
{
    if (module == nullptr || !module->saveGame.HasProfile())
        return false;
    const SaveGameInterface& profile = module->saveGame.profile;
    // The result is read into locals, so a failed read leaves the caller's values untouched.
    // Either output pointer may be null. Vehicle, position, busts and damage are read with the
    // rest and dropped.
    int64_t time = 0;
    int32_t vehicle = 0, position = 0, busts = 0, damage = 0;
    if (!profile.ReadEventResult(eventId, &time, &vehicle, &position, &busts, &damage))
        return false;
    if (timeMicroseconds != nullptr)
        *timeMicroseconds = time;
    if (attempts != nullptr)
        *attempts = profile.GetAttempts(eventId);
    return true;
}

DovBinding::ILocalisedTextSource* GameVantixServices::GetTexts()
{
    return module != nullptr ? module->saveGame.texts : nullptr;
}

const KoRaster* GameVantixProfilePictures::GetLocalPicture(uint32_t size)
{
    // The order is the meaning of size: 0 is full, 1 is preview, 2 is thumbnail. A size of 3 or
    // more gives null.
    static constexpr int32_t kSlotOfSize[] = {ProfilePicManager::kLocalFull, ProfilePicManager::kLocalPreview,
                                             ProfilePicManager::kLocalThumbnail};
    if (module == nullptr || size >= std::size(kSlotOfSize))
        return nullptr;
    return module->profilePictures.GetSlotTexture(kSlotOfSize[size]);
}
