#pragma once
// What the weapons read of the rest of the game: the world's ready state, the game flow's
// gameplay-assets flag, the audio module's helicopter sound bank and world sound context, the
// active camera's listener context and the unlocks. Each goes through one link that reads the
// real modules by default; tests put their own in its place.
#include <cstdint>

struct GameLogicModuleData;

namespace WeaponsWorld
{
struct Links
{
    bool (*isWorldReady)() = nullptr;
    // The game flow allows the gameplay assets to load: by default once it has set its load-all
    // flag.
    bool (*mayLoadGameplayAssets)() = nullptr;
    // The resource number of the helicopter sound bank the audio data names; 0 none.
    uint32_t (*helicopterSoundBankNumber)() = nullptr;
    // Two words each: the listener context of the active camera (the local competitor's weapons)
    // and the audio module's world context (everyone else's).
    void (*listenerContext)(uint32_t out[2]) = nullptr;
    void (*worldSoundContext)(uint32_t out[2]) = nullptr;
    bool (*isUnlocked)(const GameLogicModuleData* module, uint32_t asset) = nullptr;
};
Links& GetLinks();
Links DefaultLinks();
void ResetLinks();
} // namespace WeaponsWorld
