#pragma once
// The record that holds the game's view models, owned by the GameLogic module. For now it holds
// the routed-command targets; the view models join it as they are built.
#include <cstdint>

#include "ui/viewmodels/view_model_binding.h"

struct lua_State;

namespace DovViewModels
{
class ViewModelSet
{
public:
    static constexpr uint32_t kMaxCommandTargets = 5;

    // The position the target took, or -1 when the list is full.
    int32_t AddCommandTarget(RoutedCommandTarget* target);
    // Tries the targets in the order they were added and stops at the first that consumes it.
    void DispatchRoutedCommand(const char* routingId, const char* command, const char* argument);

    uint32_t CommandTargetCount() const { return m_commandTargetCount; }

private:
    RoutedCommandTarget* m_commandTargets[kMaxCommandTargets] = {};
    uint32_t m_commandTargetCount = 0;
};

// The script entry "RouteCommand" (routing id, command, argument): each argument read as text, a
// number in its text form, anything else or nothing as "<invalid>"; it returns nothing. The set
// travels as the function's upvalue.
int RouteCommand(lua_State* state);
// Publishes "RouteCommand" as a global of the state, dispatching to the set.
void RegisterRouteCommand(lua_State* state, ViewModelSet* set);
} // namespace DovViewModels
