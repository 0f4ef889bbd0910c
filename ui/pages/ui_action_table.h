#pragma once
// The UI actions: the named functions every page script calls as plain globals. RegisterUiActions
// fills the script host's table once, in its fixed order; the host registers the table into each
// Lua state it makes. Handlers read their arguments by position with Lua's own conversions (a
// missing text reads "<invalid>", a number 0, a bool false), never raise, and do nothing while
// no page control's script call is running (a script's top-level code).
#include <cstdint>

class LuaControl;
class PageRunner;
class PageScriptHost;

// Registers every action in the table's order.
void RegisterUiActions(PageScriptHost& host);

// The number of names RegisterUiActions adds.
uint32_t UiActionCount();
// The name at a place of the table's order; null past the end.
const char* UiActionName(uint32_t index);

// The two process-wide pointers an action works through: the page runner and the control whose
// script function is running. Both are null at every other moment. The session slot is the one
// handed to the running WriteToSession or ReadFromSession callback, the only one the session
// actions accept.
namespace UiActionContext
{
PageRunner* CurrentRunner();
LuaControl* CurrentControl();
uint32_t* CurrentSlot();

class Scope
{
public:
    Scope(PageRunner* runner, LuaControl* control);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

class SlotScope
{
public:
    explicit SlotScope(uint32_t* slot);
    ~SlotScope();
    SlotScope(const SlotScope&) = delete;
    SlotScope& operator=(const SlotScope&) = delete;

private:
    uint32_t* m_previous;
};
} // namespace UiActionContext
