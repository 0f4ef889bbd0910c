#pragma once
#include "app/application/world_collation.h"

struct CharacterDrawArgs;

// The characters' entry of the collation's submitters: the main view's visible drivers drawn by
// the character module into the view's list, lit by the cars they drive.
void InstallCharacterSubmitter(CollationSubmitters& submitters, WorldCollationLinks& links);

// What the character module is handed for one of the collation's views; false when the view
// cannot draw characters (no module, entities or lists). `lods` receives the level per character,
// `scales` the light value at each car the view lists (1 for a car it does not).
bool CharacterViewFor(const WorldCollationLinks& links, const CollationView& view, const CollationSlots& slots,
                      CharacterDrawArgs& out, uint32_t (&lods)[8], float (&scales)[8]);
