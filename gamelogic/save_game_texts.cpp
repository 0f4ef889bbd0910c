/*
 * Goes from the UI block through its language to its strings, checking both pointers first.
 */
#include "gamelogic/save_game_texts.h"

#include "player/players/language_manager.h"
#include "ui/managers/ui_managers.h"

DovBinding::ILocalisedTextSource* GetUILanguageTexts(UIManagers* block)
{
    if (block == nullptr || block->language == nullptr)
        return nullptr;
    return block->language->GetStrings();
}
