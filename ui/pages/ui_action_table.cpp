/*
 * Implements the UI actions that page scripts call from Lua, and the table that maps their names
 * to handlers. RegisterUiActions hands the rows to a PageScriptHost; a handler then reads its
 * arguments by stack position, works on the current runner or control, and returns the number of
 * results it left on the stack. The current runner, control and slot are file-level pointers set
 * by Scope and SlotScope, and handlers check them for null before use. Handlers that clear the
 * stack copy or finish with their text arguments first, because Lua owns that text.
 */
#include "ui/pages/ui_action_table.h"

#include <cmath>
#include <cstring>

#include <lua.hpp>

#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "app/platform/platform_window.h"
#include "core/text/fixed_wide_string.h"
#include "core/text/unique_id.h"
#include "core/text/utf8.h"
#include "core/time/game_clock.h"
#include "network/network_module.h"
#include "player/save/json_document.h"
#include "player/system_module.h"
#include "render/text/utf8_text.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/text_binding_readers.h"
#include "resource/binding/typed_binding_readers.h"
#include "resource/binding/ui_binding_readers.h"
#include "ui/pages/page_controls.h"
#include "ui/pages/page_keys.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/page_script_host.h"
#include "ui/pages/route_command_action.h"
#include "ui/pages/ui_action_arguments.h"
#include "ui/pages/ui_game_actions.h"

namespace
{
// Set and cleared by Scope, never owned here. These are plain globals without locking, so scopes
// and the handlers that run inside them must stay on one thread.
PageRunner* g_runner = nullptr;
LuaControl* g_control = nullptr;
// Set by SlotScope, apart from the other two, because a slot scope can nest and restores the
// previous value.
uint32_t* g_slot = nullptr;

// Includes the terminator, so at most 1023 bytes of an argument survive the cut.
constexpr uint32_t kTextArgumentBytes = 1024;
// Leaves out the terminator, unlike kTextArgumentBytes; the buffers sized by it add 1.
constexpr uint32_t kBindingTextChars = 1023;
constexpr uint32_t kWideUnits = 1024;

using namespace UiActionArgs;

DovBinding::BindingManager* Bindings()
{
    return g_runner != nullptr ? g_runner->bindingManager : nullptr;
}

// Parses argument 1 into the path and tells whether it can be read. The text is cut to the
// capacity of a BindingPath, and a missing argument is parsed as "<invalid>". A missing binding
// manager counts as failure too, so after a true result a caller can hand Bindings() to a reader
// without checking it again.
bool ParseArgumentPath(lua_State* L, DovBinding::BindingPath& path)
{
    char text[DovBinding::BindingPath::kTextCapacity];
    CutText(text, sizeof text, ArgText(L, 1));
    path.Parse(text, Bindings());
    return path.IsValid() && Bindings() != nullptr;
}

// Takes whatever arguments come and returns no result, for table names that stay callable but have
// no effect. Used in a Lua expression, such a call yields nil.
int Discard(lua_State*)
{
    return 0;
}

// ---- Pages and navigation ----

int DoChangePage(lua_State* L)
{
    const char* page = ArgText(L, 1);
    if (g_runner != nullptr)
        g_runner->ChangePage(page);
    return 0;
}

int DoAdvancePage(lua_State* L)
{
    const char* page = ArgText(L, 1);
    if (g_runner != nullptr)
        g_runner->AdvancePage(page);
    return 0;
}

// Replaces the destination with the given name, cut to kPageNameChars bytes. A call without an
// argument sets the name "<invalid>".
int DoSetTransitionDestination(lua_State* L)
{
    const char* page = ArgText(L, 1);
    if (g_runner == nullptr)
        return 0;
    // One byte more than the name, for the terminator that CutText writes.
    char cut[PageRunner::kPageNameChars + 1];
    CutText(cut, sizeof cut, page);
    // Emptied first, because Append would add to the old name.
    g_runner->transitionDestination.Truncate(0);
    g_runner->transitionDestination.Append(cut);
    return 0;
}

// Takes the name from the runner's previous page instead of an argument. When there is none, the
// destination set earlier stays in force.
int DoSetBackwardTransitionDestination(lua_State*)
{
    if (g_runner == nullptr)
        return 0;
    const char* previous = g_runner->GetPreviousPageName();
    if (previous == nullptr)
        return 0;
    char cut[PageRunner::kPageNameChars + 1];
    CutText(cut, sizeof cut, previous);
    g_runner->transitionDestination.Truncate(0);
    g_runner->transitionDestination.Append(cut);
    return 0;
}

int DoOverrideDefaultPageForContext(lua_State* L)
{
    const char* context = ArgText(L, 1);
    const char* page = ArgText(L, 2);
    if (g_runner != nullptr && g_runner->screen != nullptr)
        g_runner->screen->SetDefaultPageOverride(context, page);
    return 0;
}

// The runner receives the id made from the text, not the text itself. A missing argument therefore
// still sets an exit point, the id of "<invalid>".
int DoExitContextViaHsmPoint(lua_State* L)
{
    const char* point = ArgText(L, 1);
    if (g_runner != nullptr)
        g_runner->SetContextExitPoint(DovCore::UniqueId::FromString(point).Value());
    return 0;
}

int DoSendCommandLink(lua_State* L)
{
    const char* command = ArgText(L, 1);
    if (g_runner != nullptr)
        g_runner->SetCommandLink(command);
    return 0;
}

int DoSwitchLayoutSet(lua_State* L)
{
    // Read before lua_settop, which drops the arguments.
    const int32_t set = ArgInt(L, 1);
    lua_settop(L, 0);
    if (g_runner != nullptr && g_runner->screen != nullptr)
        g_runner->screen->SetRequestedScreen(uint32_t(set));
    return 0;
}

// Selects colour cube number 0. DoReEnablePostFx is the counterpart that goes back to the number
// given by the page document.
int DoDisablePostFx(lua_State*)
{
    if (g_runner != nullptr && g_runner->screen != nullptr)
        g_runner->screen->SetColourCubeNumber(0);
    return 0;
}

int DoReEnablePostFx(lua_State*)
{
    // Only an integer "postfx" of the page document changes the number.
    const JsonObject* document = g_runner != nullptr ? g_runner->document.GetDocument() : nullptr;
    const JsonInteger* postFx =
        document != nullptr ? JsonValue::AsInteger(document->FindMember(DovUI::PageKeys::kPostfx)) : nullptr;
    if (postFx != nullptr && g_runner->screen != nullptr)
        g_runner->screen->SetColourCubeNumber(uint32_t(postFx->value));
    return 0;
}

// ---- Bindings ----

int DoGetElementCount(lua_State* L)
{
    DovBinding::BindingPath path;
    const bool parsed = g_runner != nullptr && ParseArgumentPath(L, path);
    lua_settop(L, 0);
    uint32_t value = 0;
    if (parsed)
    {
        // Asks for the _length component below the given path, so the count comes from the binding
        // itself and no elements are walked here. It is 0 when the path does not parse.
        path.AppendComponent("_length", 0);
        DovBinding::UIntBindingReader reader(&path, Bindings());
        reader.Read(&value);
    }
    lua_pushnumber(L, lua_Number(value));
    return 1;
}

// Sets the pattern for the Resolve handlers: parse while the argument is still on the stack, clear
// the stack, read, push one value. A bad path or a failed read gives 0, which a script cannot tell
// from a real 0.
int DoResolveIntBinding(lua_State* L)
{
    DovBinding::BindingPath path;
    const bool parsed = g_runner != nullptr && ParseArgumentPath(L, path);
    lua_settop(L, 0);
    uint32_t value = 0;
    if (parsed)
    {
        DovBinding::UIntBindingReader reader(&path, Bindings());
        reader.Read(&value);
        if (reader.HasFailed())
            value = 0;
    }
    // Read as unsigned but pushed as signed, so a stored 4294967295 reaches the script as -1.
    lua_pushnumber(L, lua_Number(int32_t(value)));
    return 1;
}

// Has three outcomes: the text itself, an empty string when the path or the read fails, and nil
// when the text is not valid UTF-8.
int DoResolveStringBinding(lua_State* L)
{
    DovBinding::BindingPath path;
    const bool parsed = g_runner != nullptr && ParseArgumentPath(L, path);
    lua_settop(L, 0);
    FixedStringN<kBindingTextChars + 1> text;
    if (parsed)
    {
        DovBinding::ValueTextBindingReader reader(&path, Bindings());
        reader.Read(text);
        // Drops whatever a failed read left in the buffer.
        if (reader.HasFailed())
            text.Truncate(0);
    }
    if (!IsValidUtf8(text.GetText()))
    {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, text.GetText());
    return 1;
}

int DoResolveBoolBinding(lua_State* L)
{
    DovBinding::BindingPath path;
    const bool parsed = g_runner != nullptr && ParseArgumentPath(L, path);
    lua_settop(L, 0);
    uint8_t value = 0;
    if (parsed)
    {
        DovBinding::BoolBindingReader reader(&path, Bindings());
        reader.Read(&value);
        if (reader.HasFailed())
            value = 0;
    }
    // Pushed as a real boolean, because in Lua the number 0 counts as true in a condition.
    lua_pushboolean(L, value != 0);
    return 1;
}

// Works like DoResolveIntBinding but pushes the value as a double, so fractions are kept.
int DoResolveDoubleBinding(lua_State* L)
{
    DovBinding::BindingPath path;
    const bool parsed = g_runner != nullptr && ParseArgumentPath(L, path);
    lua_settop(L, 0);
    double value = 0.0;
    if (parsed)
    {
        DovBinding::DoubleBindingReader reader(&path, Bindings());
        reader.Read(&value);
        if (reader.HasFailed())
            value = 0.0;
    }
    lua_pushnumber(L, value);
    return 1;
}

// Unlike the other Resolve handlers, this one returns no value at all when the path does not
// parse. Otherwise the reader formats into UTF-16, with the screen's text source or null when
// there is no screen, and the result is converted to UTF-8 for Lua.
int DoResolveWideStringBinding(lua_State* L)
{
    DovBinding::BindingPath path;
    const bool parsed = g_runner != nullptr && ParseArgumentPath(L, path);
    lua_settop(L, 0);
    if (!parsed)
        return 0;
    FixedWideStringN<kWideUnits> wide;
    DovBinding::FormattedTextBindingReader reader(
        &path, Bindings(), g_runner->screen != nullptr ? g_runner->screen->GetTextSource() : nullptr);
    reader.Read(wide, 0);
    // The limit counts bytes, not characters. A euro sign takes one UTF-16 unit but three UTF-8
    // bytes, so 341 of them fill the 1023 usable bytes.
    char text[kBindingTextChars + 1];
    Utf16ToUtf8(wide.GetText(), text, sizeof text);
    lua_pushstring(L, text);
    return 1;
}

// ---- Page data and images ----

int DoUpdateDeferredViewModel(lua_State* L)
{
    char name[kTextArgumentBytes];
    // Copied because lua_settop removes the string from the stack, after which Lua may collect it.
    CutText(name, sizeof name, ArgText(L, 1));
    lua_settop(L, 0);
    if (g_runner != nullptr)
        g_runner->UpdateDeferredViewModel(name);
    return 0;
}

// Uses Lua's text without a copy, which holds only because the argument stays on the stack until
// the call returns. Clearing the stack first would need a copy, as in DoUpdateDeferredViewModel.
int DoClearViewModel(lua_State* L)
{
    const char* name = ArgText(L, 1);
    if (g_runner != nullptr)
        g_runner->dataRequests.RemoveDataSet(name);
    return 0;
}

// Pushes the image cache's answer, or false without a runner. The name is copied for the same
// reason as in DoUpdateDeferredViewModel.
int DoRefreshImage(lua_State* L)
{
    char name[kTextArgumentBytes];
    CutText(name, sizeof name, ArgText(L, 1));
    lua_settop(L, 0);
    lua_pushboolean(L, g_runner != nullptr && g_runner->imageCache.Refresh(name) ? 1 : 0);
    return 1;
}

int DoClearAllVantixImages(lua_State* L)
{
    lua_settop(L, 0);
    if (g_runner != nullptr)
        g_runner->imageCache.ReleaseAll();
    return 0;
}

// ---- Text entry ----

int DoReleaseInputMappings(lua_State*)
{
    // Releasing is done by reserving 0 mappings on the current control.
    if (g_control != nullptr)
        g_control->ReserveMappings(0);
    return 0;
}

int DoStartTextEntry(lua_State* L)
{
    const char* title = ArgText(L, 1);
    const char* description = ArgText(L, 2);
    const char* initial = ArgText(L, 3);
    const int32_t maxChars = ArgInt(L, 4);
    uint8_t flags = 0;
    // The fifth argument is a bit position and is read only when exactly five are passed; with
    // four or six the flags stay 0. Position 3 gives 8, while 8 to 31 fall outside the byte and
    // give 0. The % 32 keeps the shift below the width of the 32-bit value.
    if (ArgumentCount(L) == 5)
        flags = uint8_t(1u << (uint32_t(ArgInt(L, 5)) % 32));
    if (g_runner != nullptr)
        g_runner->textEntry.Open(title, description, initial, uint32_t(maxChars), flags);
    return 0;
}

// Pushes the entry's result code as a number, not a boolean. Lua treats every number as true, so a
// script has to compare the code. Without a runner the code is kNeverUsed.
int DoIsTextEntryFinished(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushnumber(L, lua_Number(g_runner != nullptr ? g_runner->textEntry.result : TextEntry::kNeverUsed));
    return 1;
}

int DoGetEnteredText(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushstring(L, g_runner != nullptr ? g_runner->textEntry.filteredText : "");
    return 1;
}

// ---- Navigation, platform and the game window ----

int DoGoBackAPage(lua_State*)
{
    if (g_runner != nullptr)
        g_runner->GoBackAPage();
    return 0;
}

// Only raises a flag on the loader; no movie is stopped by this handler itself.
int DoForceStopMovieOnUnload(lua_State*)
{
    if (g_runner != nullptr)
        g_runner->loader.forceStopMovieOnUnload = 1;
    return 0;
}

// Answers false both for a client and when there is no network state.
int DoGetIsHost(lua_State* L)
{
    lua_settop(L, 0);
    const NetworkModuleState* network = PageRunner::NetworkState();
    lua_pushboolean(L, network != nullptr && network->IsHost() ? 1 : 0);
    return 1;
}

// Gives a fixed answer for names such as IsInParty. Unlike Discard it leaves a real boolean, so a
// script that compares the result with false gets a match, which nil would not give.
int ReturnFalse(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    return 1;
}

int DoGetPlatformName(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushstring(L, "PC");
    return 1;
}

int DoQuitGame(lua_State*)
{
    // Answers false, posting nothing, while there is no game window.
    PlatformWindow::RequestQuit();
    return 0;
}

// ---- The current control ----

int DoReserveInputMappings(lua_State* L)
{
    const int32_t count = ArgInt(L, 1);
    // Negative counts become 0 before the cast; otherwise -1 would ask for 4294967295 mappings.
    if (g_control != nullptr)
        g_control->ReserveMappings(count > 0 ? uint32_t(count) : 0);
    return 0;
}

int DoAddMappedInput(lua_State* L)
{
    const char* input = ArgText(L, 1);
    // Narrowed to a signed byte: 127 passes unchanged, 200 becomes -56.
    const int8_t argument = int8_t(ArgInt(L, 2));
    const bool continuous = ArgBool(L, 3);
    const bool repeat = ArgBool(L, 4);
    if (g_control != nullptr)
        g_control->AddMapping(input, argument, continuous, repeat);
    return 0;
}

// Shared body of the handlers that set a control variable. The make function builds the JSON value
// and runs only once a control with an allocator is known, so no value is built that has nowhere
// to go. The scope follows the value on the stack: scopeIndex is 3 after a single value and 5
// after the three numbers of a vector. An absent scope reads as empty text.
template <class Make> int SetVariable(lua_State* L, int scopeIndex, Make make)
{
    const char* name = ArgText(L, 1);
    const char* scope = ArgScope(L, scopeIndex);
    if (g_control == nullptr || g_control->allocator == nullptr)
        return 0;
    // The value is built in the control's own heap, and JSON values are destroyed with the heap
    // they came from, so another heap must not be used here.
    g_control->SetVariable(name, make(g_control->allocator), scope);
    return 0;
}

// Reads the value up front and lets the lambda capture it; SetVariable itself deals only with the
// name and the scope.
int DoSetBoolVariable(lua_State* L)
{
    const bool value = ArgBool(L, 2);
    return SetVariable(L, 3, [&](MemoryHeap* heap) -> JsonValue* { return JsonBool::Create(heap, value); });
}

// Uses ArgId64, since ArgInt would keep only the low 32 bits. The number still passes through a
// double, so above 9007199254740992 neighbouring whole numbers can merge.
int DoSetIntVariable(lua_State* L)
{
    const int64_t value = ArgId64(L, 2);
    return SetVariable(L, 3, [&](MemoryHeap* heap) -> JsonValue* { return JsonInteger::Create(heap, value); });
}

int DoSetDoubleVariable(lua_State* L)
{
    const double value = ArgNumber(L, 2);
    return SetVariable(L, 3, [&](MemoryHeap* heap) -> JsonValue* { return JsonDouble::Create(heap, value); });
}

int DoSetStringVariable(lua_State* L)
{
    const char* value = ArgText(L, 2);
    return SetVariable(L, 3, [&](MemoryHeap* heap) -> JsonValue* {
        // Lua may collect the argument after the call, so the JSON string needs a copy in the
        // control's heap. A string that was made takes the copy over; only when Create fails must
        // it be freed here.
        char* copy = heap->StrDup(value);
        JsonString* made = copy != nullptr ? JsonString::Create(heap, copy) : nullptr;
        if (made == nullptr && copy != nullptr)
            heap->Free(copy);
        return made;
    });
}

int DoSetVector3Variable(lua_State* L)
{
    // Going through float leaves single precision in the stored double: 0.1 is kept as about
    // 0.100000001.
    const double x = double(float(ArgNumber(L, 2)));
    const double y = double(float(ArgNumber(L, 3)));
    const double z = double(float(ArgNumber(L, 4)));
    return SetVariable(L, 5, [&](MemoryHeap* heap) -> JsonValue* {
        JsonArray* array = JsonArray::Create(heap);
        if (array == nullptr)
            return nullptr;
        for (const double v : {x, y, z})
        {
            JsonDouble* element = JsonDouble::Create(heap, v);
            // An element belongs to the array only after Append succeeds, so a refused one is
            // destroyed separately. The array goes as well, and no vector with fewer than three
            // numbers is handed on.
            if (element == nullptr || !array->Append(element))
            {
                JsonValue::Destroy(element, heap);
                JsonValue::Destroy(array, heap);
                return nullptr;
            }
        }
        return array;
    });
}

int DoSetUniqueIdVariable(lua_State* L)
{
    const int32_t id = ArgInt(L, 2);
    // -1 is stored as 0, and other ids keep their 32 bits. 4294967295 ends up as 0 too, because
    // ArgInt has already narrowed it to -1.
    const uint32_t stored = id == -1 ? 0u : uint32_t(id);
    return SetVariable(L, 3, [&](MemoryHeap* heap) -> JsonValue* { return JsonTextId::Create(heap, stored); });
}

int DoDeleteVariable(lua_State* L)
{
    const char* name = ArgText(L, 1);
    // The scope is argument 2 here, as no value stands between it and the name.
    const char* scope = ArgScope(L, 2);
    if (g_control != nullptr)
        g_control->DeleteVariable(name, scope);
    return 0;
}

// The slot argument must be the one the running callback was handed.
uint32_t* SessionSlot(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TLIGHTUSERDATA)
        return nullptr;
    auto* slot = static_cast<uint32_t*>(lua_touserdata(L, 1));
    // Light userdata is a bare pointer that a script may have kept from an earlier callback, so it
    // is compared with the current slot before anything is read or written through it. Outside a
    // SlotScope g_slot is null and nothing matches.
    return slot != nullptr && slot == g_slot ? slot : nullptr;
}

// A wrong slot raises the runner's page error, not a Lua error, so the script runs on and nothing
// is written. Without a runner the call has no effect.
int DoWriteIntToSession(lua_State* L)
{
    const int32_t value = ArgInt(L, 3);
    if (g_runner == nullptr)
        return 0;
    uint32_t* slot = SessionSlot(L);
    if (slot == nullptr)
    {
        g_runner->pageError = 1;
        return 0;
    }
    *slot = uint32_t(value);
    return 0;
}

int DoReadIntFromSession(lua_State* L)
{
    if (g_runner == nullptr)
        return 0;
    // Looked up before lua_settop, because the slot is argument 1.
    uint32_t* slot = SessionSlot(L);
    lua_settop(L, 0);
    if (slot == nullptr)
    {
        g_runner->pageError = 1;
        return 0;
    }
    lua_pushnumber(L, lua_Number(*slot));
    return 1;
}

// ---- Session values ----

int DoWriteIntToOnlineSession(lua_State* L)
{
    // The four handlers that write a session value share this layout: name, value, optional scope.
    // They leave the stack alone, so the text pointers stay valid during the call into the runner.
    const char* name = ArgText(L, 1);
    const int64_t value = ArgId64(L, 2);
    const char* scope = ArgScope(L, 3);
    if (g_runner != nullptr)
        g_runner->WriteSessionInt(name, value, scope);
    return 0;
}

int DoWriteBoolToOnlineSession(lua_State* L)
{
    const char* name = ArgText(L, 1);
    const bool value = ArgBool(L, 2);
    const char* scope = ArgScope(L, 3);
    if (g_runner != nullptr)
        g_runner->WriteSessionBool(name, value, scope);
    return 0;
}

int DoWriteDoubleToOnlineSession(lua_State* L)
{
    const char* name = ArgText(L, 1);
    const double value = ArgNumber(L, 2);
    const char* scope = ArgScope(L, 3);
    if (g_runner != nullptr)
        g_runner->WriteSessionDouble(name, value, scope);
    return 0;
}

// The defaults of the two readers differ: a missing value is written as "<invalid>", while a
// missing scope becomes empty text.
int DoWriteStringToOnlineSession(lua_State* L)
{
    const char* name = ArgText(L, 1);
    const char* value = ArgText(L, 2);
    const char* scope = ArgScope(L, 3);
    if (g_runner != nullptr)
        g_runner->WriteSessionString(name, value, scope);
    return 0;
}

int DoDeleteOnlineSessionVariable(lua_State* L)
{
    const char* name = ArgText(L, 1);
    const char* scope = ArgScope(L, 2);
    if (g_runner != nullptr)
        g_runner->DeleteSessionVariable(name, scope);
    return 0;
}

int DoDeleteSessionNamespace(lua_State* L)
{
    // Read with ArgText and not ArgScope, so a call without an argument names "<invalid>" and not
    // the empty scope that the write handlers use by default.
    const char* scope = ArgText(L, 1);
    if (g_runner != nullptr)
        g_runner->DeleteSessionNamespace(scope);
    return 0;
}

// ---- Time ----

int DoGetGameTime(lua_State* L)
{
    // Either the handle or its module can be absent, and the time is then 0.
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    const SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    const uint64_t micros = system != nullptr ? system->GetGameClock()->timeUs : 0;
    // Turns microseconds into seconds with a fraction: 1500000 gives 1.5. Arguments are left on
    // the stack, but returning 1 hands back only the top value.
    lua_pushnumber(L, lua_Number(double(micros) / 1000000.0));
    return 1;
}

struct ActionEntry
{
    // UiActionName gives this pointer out, so it has to be a string literal or other text that
    // lives as long as the program.
    const char* name;
    PageScriptHost::Handler handler;
};

// Rows are registered from top to bottom and UiActionName indexes them directly, so moving a row
// changes which name an index gives. Rows with Discard or ReturnFalse keep a name callable without
// any effect. Handlers defined elsewhere can get the current runner, control and slot through
// UiActionContext, since the globals are private to this file.
const ActionEntry kActions[] = {
    {"GoBackAPage", DoGoBackAPage},
    {"ChangePage", DoChangePage},
    {"AdvancePage", DoAdvancePage},
    {"SetTransitionDestination", DoSetTransitionDestination},
    {"SetBackwardTransitionDestination", DoSetBackwardTransitionDestination},
    {"OverrideDefaultPageForContext", DoOverrideDefaultPageForContext},
    {"ExitContextViaHsmPoint", DoExitContextViaHsmPoint},
    {"ForceStopMovieOnUnload", DoForceStopMovieOnUnload},
    {"UpdateDeferredViewModel", DoUpdateDeferredViewModel},
    {"ClearViewModel", DoClearViewModel},
    {"GetElementCount", DoGetElementCount},
    {"StartTextEntry", DoStartTextEntry},
    {"IsTextEntryFinished", DoIsTextEntryFinished},
    {"GetEnteredText", DoGetEnteredText},
    {"ReserveInputMappings", DoReserveInputMappings},
    {"AddMappedInput", DoAddMappedInput},
    {"ReleaseInputMappings", DoReleaseInputMappings},
    {"SetBoolVariable", DoSetBoolVariable},
    {"SetIntVariable", DoSetIntVariable},
    {"SetDoubleVariable", DoSetDoubleVariable},
    {"SetStringVariable", DoSetStringVariable},
    {"SetVector3Variable", DoSetVector3Variable},
    {"SetUniqueIdVariable", DoSetUniqueIdVariable},
    {"DeleteVariable", DoDeleteVariable},
    {"WriteIntToSession", DoWriteIntToSession},
    {"ReadIntFromSession", DoReadIntFromSession},
    {"ResolveIntBinding", DoResolveIntBinding},
    {"ResolveStringBinding", DoResolveStringBinding},
    {"ResolveBoolBinding", DoResolveBoolBinding},
    {"ResolveDoubleBinding", DoResolveDoubleBinding},
    {"ResolveWideStringBinding", DoResolveWideStringBinding},
    {"ChangeTeam", UiGameActions::ChangeTeam},
    {"SetTeam", UiGameActions::SetTeam},
    {"GetIsHost", DoGetIsHost},
    {"GetGameVisibility", UiGameActions::GetGameVisibility},
    {"SetFriendInviteId", UiGameActions::SetFriendInviteId},
    {"SetJoinFriendId", UiGameActions::SetJoinFriendId},
    {"IsAFriend", UiGameActions::IsAFriend},
    {"ViewInvites", Discard},
    {"IsWebcamReady", UiGameActions::IsWebcamReady},
    {"TryStartWebcamStream", UiGameActions::TryStartWebcamStream},
    {"TryPauseWebcamStream", UiGameActions::TryPauseWebcamStream},
    {"CancelWebcamStream", UiGameActions::CancelWebcamStream},
    {"SetFriendsViewModelActive", UiGameActions::SetFriendsViewModelActive},
    {"SaveProfilePicToVantix", UiGameActions::SaveProfilePicToVantix},
    {"GetProfilePicUploadStatus", UiGameActions::GetProfilePicUploadStatus},
    {"RefreshImage", DoRefreshImage},
    {"RefreshLocalProfilePicture", UiGameActions::RefreshLocalProfilePicture},
    {"ClearAllVantixImages", DoClearAllVantixImages},
    {"StartUIAudio", UiGameActions::StartUIAudio},
    {"StopUIAudio", UiGameActions::StopUIAudio},
    {"ShowFeedbackMessage", UiGameActions::ShowFeedbackMessage},
    {"ShowFeedbackMessageInQueue", UiGameActions::ShowFeedbackMessageInQueue},
    {"ClearMessageQueue", UiGameActions::ClearMessageQueue},
    {"IsMessageQueueEmpty", UiGameActions::IsMessageQueueEmpty},
    {"IsNamedMessageQueueEmpty", UiGameActions::IsNamedMessageQueueEmpty},
    {"SetTransitionMessageCountdown", UiGameActions::SetTransitionMessageCountdown},
    {"ShowTransitionFeedbackMessage", UiGameActions::ShowTransitionFeedbackMessage},
    {"DisablePostFx", DoDisablePostFx},
    {"ReEnablePostFx", DoReEnablePostFx},
    {"WriteIntToOnlineSession", DoWriteIntToOnlineSession},
    {"WriteBoolToOnlineSession", DoWriteBoolToOnlineSession},
    {"WriteDoubleToOnlineSession", DoWriteDoubleToOnlineSession},
    {"WriteStringToOnlineSession", DoWriteStringToOnlineSession},
    {"DeleteOnlineSessionVariable", DoDeleteOnlineSessionVariable},
    {"DeleteSessionNamespace", DoDeleteSessionNamespace},
    {"MarkRecommendedEventAsOld", UiGameActions::MarkRecommendedEventAsOld},
    {"MutePlayer", UiGameActions::MutePlayer},
    {"UnmutePlayer", UiGameActions::UnmutePlayer},
    {"TranslateGamertagToPlayerIndex", UiGameActions::TranslateGamertagToPlayerIndex},
    {"SendCommandLink", DoSendCommandLink},
    {"StartOfflineEvent", UiGameActions::StartOfflineEvent},
    {"StartOfflineEventWithTimeToBeat", UiGameActions::StartOfflineEventWithTimeToBeat},
    {"SwitchLayoutSet", DoSwitchLayoutSet},
    {"PrintThatWorks", Discard},
    {"GetPlatformName", DoGetPlatformName},
    {"GetGameTime", DoGetGameTime},
    {"OnPhotoSharedToWall", UiGameActions::OnPhotoSharedToWall},
    {"OnWallPostOrComment", UiGameActions::OnWallPostOrComment},
    {"OnPlayerSharesPhotoContainingBmw", UiGameActions::OnPlayerSharesPhotoContainingBmw},
    {"CreateGame", UiGameActions::CreateGame},
    {"QuickJoin", UiGameActions::QuickJoin},
    {"ReportWallPost", UiGameActions::ReportWallPost},
    {"ReportLockerContent", UiGameActions::ReportLockerContent},
    {"AddMapIcon", UiGameActions::AddMapIcon},
    {"RemoveMapIcon", UiGameActions::RemoveMapIcon},
    {"UpdateMapIcon", UiGameActions::UpdateMapIcon},
    {"SetRoadColour", UiGameActions::SetRoadColour},
    {"StopCarSelect", UiGameActions::StopCarSelect},
    {"SetFocusedTier", UiGameActions::SetFocusedTier},
    {"SetFocusedVehicleId", UiGameActions::SetFocusedVehicleId},
    {"SetSelectedVehicleId", UiGameActions::SetSelectedVehicleId},
    {"SetFocusedColourId", UiGameActions::SetFocusedColourId},
    {"SetSelectedColourId", UiGameActions::SetSelectedColourId},
    {"SetCarSelectSequenceIdle", UiGameActions::SetCarSelectSequenceIdle},
    {"SetCarSelectSequenceCar", UiGameActions::SetCarSelectSequenceCar},
    {"SetFeedbackSequenceActive", UiGameActions::SetFeedbackSequenceActive},
    {"IsCarSelectSequenceComplete", UiGameActions::IsCarSelectSequenceComplete},
    {"SetCarSelectPhotomodeActive", UiGameActions::SetCarSelectPhotomodeActive},
    {"TakeCarSelectPhoto", Discard},
    {"SetupUnlocksViewModel", UiGameActions::SetupUnlocksViewModel},
    {"SetCurrentRankUnlock", UiGameActions::SetCurrentRankUnlock},
    {"SetCurrentTierUnlock", UiGameActions::SetCurrentTierUnlock},
    {"SetCurrentWeaponUnlock", UiGameActions::SetCurrentWeaponUnlock},
    {"SetCurrentVehicleUnlock", UiGameActions::SetCurrentVehicleUnlock},
    {"GetNextRankUnlock", UiGameActions::GetNextRankUnlock},
    {"GetNextWeaponUnlock", UiGameActions::GetNextWeaponUnlock},
    {"GetNextVehicleUnlock", UiGameActions::GetNextVehicleUnlock},
    {"GetUnlockBountyForAsset", UiGameActions::GetUnlockBountyForAsset},
    {"GetRankLevelForBounty", UiGameActions::GetRankLevelForBounty},
    {"GetMilestonesBountyAward", UiGameActions::GetMilestonesBountyAward},
    {"AddBonusBounty", UiGameActions::AddBonusBounty},
    {"GetMaxProgressionBounty", UiGameActions::GetMaxProgressionBounty},
    {"GetUnlocksCount", UiGameActions::GetUnlocksCount},
    {"SaveStatsToProfile", UiGameActions::SaveStatsToProfile},
    {"SaveToProfile", UiGameActions::SaveToProfile},
    {"ClearStatTracker", UiGameActions::ClearStatTracker},
    {"IsInParty", ReturnFalse},
    {"ShowPartySessionPopup", Discard},
    {"ShowPartyInvitePopup", Discard},
    {"ShowX360GamerCard", Discard},
    {"CanViewX360GamerCard", ReturnFalse},
    {"ShowX360ReviewCard", Discard},
    {"StartFriendRequest", UiGameActions::StartFriendRequest},
    {"WasFriendListActionSuccessful", UiGameActions::WasFriendListActionSuccessful},
    {"StartGameInvite", UiGameActions::StartGameInvite},
    {"RemoveFriend", UiGameActions::RemoveFriend},
    {"HandleFriendRequestDecision", UiGameActions::HandleFriendRequestDecision},
    {"HandleGameInviteDecision", UiGameActions::HandleGameInviteDecision},
    {"LookupFenraUser", UiGameActions::LookupFenraUser},
    {"HasFriendListActionFinished", UiGameActions::HasFriendListActionFinished},
    {"GetFriendListActionError", UiGameActions::GetFriendListActionError},
    {"HasInviteManagerActionFinished", UiGameActions::HasInviteManagerActionFinished},
    {"GetInviteManagerActionError", UiGameActions::GetInviteManagerActionError},
    {"QuitGame", DoQuitGame},
    {"StartSettingsScreen", UiGameActions::StartSettingsScreen},
    {"EndSettingsScreen", UiGameActions::EndSettingsScreen},
    {"StartControllerBinding", UiGameActions::StartControllerBinding},
    {"RouteCommand", RouteCommandAction::Handle},
    {"SaveControllerConfiguration", UiGameActions::SaveControllerConfiguration},
    {"CancelChangesToControllerConfiguration", UiGameActions::CancelChangesToControllerConfiguration},
    {"ResetControllerConfiguration", UiGameActions::ResetControllerConfiguration},
    {"DisconnectFromServer", UiGameActions::DisconnectFromServer},
    {"IsExtrasSequenceRunning", UiGameActions::IsExtrasSequenceRunning},
    {"StartExtrasSequence", UiGameActions::StartExtrasSequence},
    {"StopExtrasSequence", UiGameActions::StopExtrasSequence},
    {"StartFeedbackMessageSequence", UiGameActions::StartFeedbackMessageSequence},
    {"IsFeedbackMessageSequenceRunning", UiGameActions::IsFeedbackMessageSequenceRunning},
    {"StopFeedbackMessageSequence", UiGameActions::StopFeedbackMessageSequence},
    {"IsAnyFeedbackMessageSequenceRunningAndNotPaused", UiGameActions::IsAnyFeedbackMessageSequenceRunningAndNotPaused},
    {"SetLanguageFromLanguageSelectIndex", UiGameActions::SetLanguageFromLanguageSelectIndex},
    {"GetDesiredLanguageSelectIndex", UiGameActions::GetDesiredLanguageSelectIndex},
    {"print", Discard},
    {"DebugPrint", Discard},
    {"CreateTelemetryEvent", UiGameActions::CreateTelemetryEvent},
    {"AddTelemetryIntParameter", UiGameActions::AddTelemetryIntParameter},
    {"AddTelemetryStringParameter", UiGameActions::AddTelemetryStringParameter},
    {"AddTelemetryFloatParameter", UiGameActions::AddTelemetryFloatParameter},
    {"SendTelemetryEvent", UiGameActions::SendTelemetryEvent},
    {"EnableLumivistasCameraControlGroup", UiGameActions::EnableLumivistasCameraControlGroup},
    {"DisableLumivistasCameraControlGroup", UiGameActions::DisableLumivistasCameraControlGroup},
    {"ResetAllLumivistasPostFx", UiGameActions::ResetAllLumivistasPostFx},
};
// Derived from the array, so a new row needs no second edit.
constexpr uint32_t kActionTotal = uint32_t(sizeof kActions / sizeof kActions[0]);
// Stops the build when the table outgrows the host's slots, before any row could fail to fit at
// run time.
static_assert(kActionTotal <= PageScriptHost::kActionSlots);
} // namespace

// Adds the rows to the host in table order. No Scope is needed yet, because handlers are only
// stored here and not called.
void RegisterUiActions(PageScriptHost& host)
{
    for (const ActionEntry& entry : kActions)
        host.AddUiAction(entry.name, entry.handler);
}

uint32_t UiActionCount()
{
    return kActionTotal;
}

// Gives null for an index at or past the end, so valid indices run from 0 to UiActionCount() - 1.
const char* UiActionName(uint32_t index)
{
    return index < kActionTotal ? kActions[index].name : nullptr;
}

namespace UiActionContext
{
// Null unless a Scope with a runner is alive, so callers have to check it as the handlers above
// do.
PageRunner* CurrentRunner()
{
    return g_runner;
}
LuaControl* CurrentControl()
{
    return g_control;
}
uint32_t* CurrentSlot()
{
    return g_slot;
}

// Makes the runner and control current for as long as the object lives, so it has to enclose the
// script call. Either may be null, and the slot is not touched.
Scope::Scope(PageRunner* runner, LuaControl* control)
{
    g_runner = runner;
    g_control = control;
}

// Clears the pointers and does not restore earlier ones. When an inner Scope ends, an outer one is
// left without runner and control, so these must not be nested.
Scope::~Scope()
{
    g_runner = nullptr;
    g_control = nullptr;
}

// Remembers the slot that was current, which lets these nest: with B opened inside A, the end of B
// brings A back. They must end in reverse order, as local objects do.
SlotScope::SlotScope(uint32_t* slot) : m_previous(g_slot)
{
    g_slot = slot;
}

SlotScope::~SlotScope()
{
    g_slot = m_previous;
}
} // namespace UiActionContext
