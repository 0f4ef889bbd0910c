#pragma once
// The page runner as the save-game block holds it: the runner, what it is built with (the game
// logic's binding manager and the heap its session variables live in) and the block's five calls
// on it. Game logic keeps one and installs it in its save-game block before the block's Init.
#include "player/save/save_game_block.h"
#include "ui/pages/page_runner.h"

class PageRunnerHost final : public SaveGamePageRunner
{
public:
    bool Init() override { return runner.Init(bindings, sessionHeap); }
    void Start() override { runner.Start(); }
    void Update(float frameSeconds) override { runner.Update(frameSeconds); }
    void Stop() override { runner.Stop(); }
    void Reset() override { runner.Reset(); }

    // A named value of the pages: the global session text of that name, taken as it stands (a
    // value from the game is never a binding template). Nothing without a name.
    bool SetPageValue(const char* name, const char* value)
    {
        return name != nullptr && name[0] != 0 && runner.session.SetString(name, value != nullptr ? value : "", "");
    }

    PageRunner runner;
    DovBinding::BindingManager* bindings = nullptr;
    MemoryHeap* sessionHeap = nullptr;
};
