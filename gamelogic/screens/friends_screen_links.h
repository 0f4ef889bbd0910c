#pragma once
// The friends screens' table over the players module (its friend requests, game invites and
// inbox), the network module (the online friends list and the current online game), the UI's
// feedback groups and "Notifications" queue, and the profile's rivalry tables.
class GameLogicModule;
namespace DovViewModels
{
struct FriendsLinks;
}

// Fills the table over that module; the players and network modules are found as they run.
void FillFriendsScreenLinks(GameLogicModule& module, DovViewModels::FriendsLinks& links);
