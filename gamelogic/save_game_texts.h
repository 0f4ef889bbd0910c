#pragma once
// The UI block's language as a text source, for the game-logic parts that show texts outside
// the UI (the damaged-profile box). Kept apart so the module's sources need not see the block.
class UIManagers;
namespace DovBinding
{
class ILocalisedTextSource;
}

// Null without a block or a language.
DovBinding::ILocalisedTextSource* GetUILanguageTexts(UIManagers* block);
