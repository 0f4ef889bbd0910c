#pragma once
// What the page runner of the game logic's save-game block reaches of the game: the game records
// behind its scripts' game actions, the screen around its pages (layouts, loading screens, the
// background movie, the "Transition" queue) and what its training sequences play on. The UI
// managers block, the view models and the game logic sit above the pages' library, so the
// application installs these objects once it has built the game logic; installing with no
// module takes them away again.
class GameLogicModule;

void InstallPageGameLinks(GameLogicModule* module);
