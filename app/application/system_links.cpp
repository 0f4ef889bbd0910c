/*
 * Fills the link tables through which the system, players and peripherals modules read game logic,
 * audio and friend data. Most of the installed functions look their source up in the module
 * directory on each call, so installing needs no published module, and a missing one gives a
 * fallback such as 0, null or false. Two peripherals links instead keep pointers into the game
 * logic object handed in, which must outlive them.
 */
#include "app/application/system_links.h"

#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "app/input/controller_configuration.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system/system_module_links.h"

namespace
{
const GameLogicModuleState* PublishedGameLogic()
{
    // The cast checks nothing: this slot must hold a GameLogicModuleState. Null passes through,
    // and each caller tests for it.
    return static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
}

float GameLogicTimeScale()
{
    const GameLogicModuleState* state = PublishedGameLogic();
    // 1 rather than 0 as the fallback, since a scale of 0 would stop a clock that multiplies by
    // it.
    return state != nullptr ? state->GetTimeScale() : 1.0f;
}

bool GameLogicHoldsTextEntry()
{
    const GameLogicModuleState* state = PublishedGameLogic();
    return state != nullptr && state->GetStateFlag(2) != 0;
}

// The speaker setup the audio module plays to (0 stereo, 1 5.1, 2 7.1); stereo before it is
// published.
uint32_t AudioSpeakerMode()
{
    ModuleHandle* h = GetModuleDirectory().GetHandle(HandleSlot::Audio);
    const AudioModule* audio = h != nullptr ? h->Module<AudioModule>() : nullptr;
    return audio != nullptr ? audio->GetSpeakerSetup() : 0;
}

const char16_t* GameLogicDefaultPlayerName()
{
    const GameLogicModuleState* state = PublishedGameLogic();
    GameLogicModuleData* module = state != nullptr ? state->module : nullptr;
    return module != nullptr ? FindUIText(module->uiManagers, VX::Player::PlayerModule::kDefaultNameString) : nullptr;
}

// The game progression of a career; nothing before game logic is published.
const GameProgressionManager* Progression()
{
    const GameLogicModuleState* state = PublishedGameLogic();
    return state != nullptr && state->module != nullptr ? &state->module->progression : nullptr;
}

int32_t CareerHighestUnlockedRank(uint32_t career)
{
    const GameProgressionManager* p = Progression();
    // Any career other than kCop is read as the second one; no value is refused.
    return p != nullptr ? p->GetHighestUnlockedRank(career == SystemModuleLinks::kCop) : 0;
}

int32_t CareerBounty(uint32_t career)
{
    const GameProgressionManager* p = Progression();
    return p != nullptr ? p->GetBounty(career == SystemModuleLinks::kCop) : 0;
}

int64_t CareerTotalBounty(uint32_t career)
{
    const GameProgressionManager* p = Progression();
    return p != nullptr ? int64_t(p->GetTotalBounty(career == SystemModuleLinks::kCop)) : 0;
}

// The players module's two friend counts: 0 the friends its list keeps, 1 the friend requests
// it holds.
uint32_t PlayersFriendCount(uint32_t which)
{
    const VX::Player::PlayerModule* players = FindModule<VX::Player::PlayerModule>(HandleSlot::Player);
    if (players == nullptr)
        return 0;
    // Any value but 0 gives the request count.
    return which == 0 ? players->friendsList.cache.nameCount : players->friendsList.friendRequestCount;
}

bool GameLogicProfileControllerConfiguration(ControllerConfiguration& out)
{
    const GameLogicModuleState* state = PublishedGameLogic();
    return state != nullptr && state->GetProfileControllerConfiguration(out);
}
} // namespace

void InstallSystemLinks(SystemModuleLinks& links)
{
    // The reset comes first, as it would wipe links set before it; those not assigned below keep
    // their defaults.
    links = SystemModuleLinks();
    links.timeScale = GameLogicTimeScale;
    links.speakerMode = AudioSpeakerMode;
    links.localPlayerIndex = GameLogicLocalPlayerIndex;
    links.keyboardInputHeld = GameLogicHoldsTextEntry;
    links.highestUnlockedRank = CareerHighestUnlockedRank;
    links.bounty = CareerBounty;
    links.totalBounty = CareerTotalBounty;
    links.friendCount = PlayersFriendCount;
}

int32_t GameLogicLocalPlayerIndex()
{
    const GameLogicModuleState* state = PublishedGameLogic();
    return state != nullptr ? state->GetLocalPlayerIndex() : -1;
}

void InstallPlayerLinks(VX::Player::PlayerModuleLinks& links)
{
    links.localPlayerIndex = GameLogicLocalPlayerIndex;
    links.defaultPlayerName = GameLogicDefaultPlayerName;
}

void InstallPeripheralsGameLogicLinks(PeripheralsGameLogicSwitches& switches, GameLogicModule& gameLogic)
{
    // The pointer carries no length, so this makes the build fail if the array has fewer bytes
    // than there are action groups.
    static_assert(sizeof gameLogic.controlGroups.enabled >= kActionGroupCount);
    // The array's address is kept, not its contents, so a group switched later shows without
    // installing again.
    switches.groupEnables = gameLogic.controlGroups.enabled;
    switches.profileConfiguration = GameLogicProfileControllerConfiguration;
}

void InstallPeripheralsUiLinks(PeripheralsUiLinks& links, GameLogicModule& gameLogic)
{
    links = PeripheralsUiLinks();
    links.context = &gameLogic;
    // The lambda captures nothing, so it can serve as a plain function; game logic reaches it
    // through the context, which must stay a GameLogicModule. The UI managers are read on each
    // call, so a later change of that pointer is seen.
    links.lookupString = [](void* context, uint32_t stringId)
    { return FindUIText(static_cast<GameLogicModule*>(context)->uiManagers, stringId); };
}
