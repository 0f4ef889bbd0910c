#pragma once
// The UI managers block as the game-logic module drives it: built in the module's own bytes at
// the module's construction and initialised with the module's binding manager, prepared every
// frame of the load with the memory map's UI allocators, compacted and rebuilt early in every
// frame and updated at its end with what it reads of the other modules, stepped down and
// released with the module. The block's own header stays out of the module's sources: the
// module reaches it through these calls. Main thread only.
#include <cstdint>

namespace DovBinding
{
class BindingManager;
}
class UIManagers;

// What the block is built with: the module's bytes for it (16-aligned) and their size, the
// module (the block's game logic), its binding manager and the UI options' metric byte.
struct UIBlockOwner
{
    void* bytes = nullptr;
    uint32_t size = 0;
    void* gameLogic = nullptr;
    DovBinding::BindingManager* bindings = nullptr;
    const uint8_t* metricUnits = nullptr;
};

// Builds the block and what it keeps beside it (its language and memory) in the bytes and
// initialises it; returns the block. destroy is what takes it down again. Bytes too few for the
// block (UIBlockBytes) end the program: no build of the game runs without its UI.
UIManagers* ConstructUIBlock(const UIBlockOwner& owner, void (**destroy)(void* bytes));
// The block's prepare with its memory (taken once from the memory map's UI allocators, else
// memory of its own); false while it is not ready.
bool PrepareUIBlock(UIManagers* block, uint32_t gameLogicState);
void CompactUIBlock(UIManagers* block);
// The frame's update with what the block reads of the system, graphics, UI, audio and
// peripherals modules.
void UpdateUIBlock(UIManagers* block, uint32_t gameLogicState);
bool ShutdownUIBlockStep(UIManagers* block);
void ReleaseUIBlock(UIManagers* block);
// The block's lifecycle word (1 built or shut down, 3 ready, 10 updated, 0 released).
uint32_t GetUIBlockState(const UIManagers* block);
// The bytes the block and its language and memory records take.
uint32_t UIBlockBytes();
