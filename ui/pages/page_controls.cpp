/*
 * Builds the input controls of a page from its JSON definition and runs them each update.
 * PageControlSet makes a control for each definition object, in two steps: InitCommon supplies the
 * heap and shared settings, then the type's own Init reads the rest and adds the input mappings.
 * Update matches those mappings against the controller record and calls the handlers, whose
 * answers start a cooldown. Bindings reach a control by the hash of its name, and session slots
 * carry its state from one visit of a page to another. Lua controls forward the same events to
 * functions in their script's table, through one protected call path.
 */
#include "ui/pages/page_controls.h"

#include <cstring>
#include <new>

#include <lua.hpp>

#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "app/platform/platform_window.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "core/text/string_crc_constant.h"
#include "player/peripherals/peripherals_module.h"
#include "player/save/json_document.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/pages/page_keys.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/ui_action_table.h"

namespace
{
using DovUI::PageKeys::kIsSelected;
using DovUI::PageKeys::kItems;
using DovUI::PageKeys::kSelected;
using DovUI::PageKeys::kSelectedItem;
// Compared with the first component of a data source when the selected item is resolved.
constexpr uint32_t kVantix = DovCore::StringCrc32Constant("Vantix");
// A controller record whose first word is this has no input.
constexpr uint32_t kNoInputRecord = 1;

// Null stands for a missing object, a missing member and a member that is not a string alike, so
// callers handle all three as absent.
const char* TextMember(const JsonObject* object, const char* name)
{
    const JsonValue* value = object != nullptr ? object->FindMemberByName(name) : nullptr;
    return value != nullptr && value->kind == kJsonString ? static_cast<const JsonString*>(value)->text : nullptr;
}

// A text member under one of the definition keys, found by the key's name hash.
const char* TextMember(const JsonObject* object, uint32_t key)
{
    const JsonValue* value = object != nullptr ? object->FindMember(key) : nullptr;
    return value != nullptr && value->kind == kJsonString ? static_cast<const JsonString*>(value)->text : nullptr;
}

const JsonArray* ArrayMember(const JsonObject* object, const char* name)
{
    JsonValue* value = object != nullptr ? object->FindMemberByName(name) : nullptr;
    return JsonValue::AsArray(value);
}

// Cuts text that is too long and always terminates it: with capacity 8, a text of 10 characters is
// stored as its first 7 plus the zero at out[7]. The capacity must be at least 1.
void CopyControlText(char* out, uint32_t capacity, const char* text)
{
    const size_t length = text != nullptr ? strnlen(text, capacity - 1) : 0;
    if (length != 0)
        std::memcpy(out, text, length);
    out[length] = 0;
}

// Alignment is raised to at least 16. The object is built in place in heap memory, so it must end
// through DestroyControl and never through delete.
template <class T> T* MakeControl(MemoryHeap* heap)
{
    void* block = heap != nullptr ? heap->Allocate(uint32_t(sizeof(T)), alignof(T) < 16 ? 16 : alignof(T)) : nullptr;
    return block != nullptr ? new (block) T() : nullptr;
}

// Takes the heap as a parameter because Release, which callers run first, has already cleared the
// control's own allocator pointer.
void DestroyControl(PageControl* control, MemoryHeap* heap)
{
    if (control == nullptr)
        return;
    control->~PageControl();
    if (heap != nullptr)
        heap->Free(control);
}

// Arguments of the script callbacks.
int PushNothing(lua_State*, const void*)
{
    // The returned count goes to lua_pcall as the number of arguments, so each of these functions
    // must return exactly what it pushed.
    return 0;
}
// The script sees the slot as light userdata: a bare address that Lua neither owns nor collects.
int PushSlot(lua_State* L, const void* slot)
{
    lua_pushlightuserdata(L, const_cast<void*>(slot));
    return 1;
}
// The pointer must lead to an int32_t. It may be a caller's local, since the value is pushed
// before the call returns.
int PushInteger(lua_State* L, const void* value)
{
    lua_pushinteger(L, *static_cast<const int32_t*>(value));
    return 1;
}
int PushFloat(lua_State* L, const void* value)
{
    lua_pushnumber(L, double(*static_cast<const float*>(value)));
    return 1;
}
struct ArgumentAndValue
{
    int32_t argument;
    float value;
};
// The integer argument becomes the script function's first parameter and the input value its
// second.
int PushArgumentAndValue(lua_State* L, const void* pair)
{
    const auto* p = static_cast<const ArgumentAndValue*>(pair);
    lua_pushinteger(L, p->argument);
    lua_pushnumber(L, double(p->value));
    return 2;
}
struct ConfigurationItem
{
    const char* name;
    const JsonValue* value;
};
int PushConfigurationItem(lua_State* L, const void* item)
{
    const auto* c = static_cast<const ConfigurationItem*>(item);
    lua_pushstring(L, c->name);
    switch (c->value->kind)
    {
    case kJsonString:
        lua_pushstring(L, static_cast<const JsonString*>(c->value)->text);
        break;
    case kJsonInteger:
        lua_pushinteger(L, lua_Integer(int32_t(static_cast<const JsonInteger*>(c->value)->value)));
        break;
    case kJsonBool:
        lua_pushboolean(L, static_cast<const JsonBool*>(c->value)->value != 0);
        break;
    // LuaControl::Init passes on only strings, integers, booleans and doubles, so what is left
    // here is a double.
    default:
        lua_pushnumber(L, static_cast<const JsonDouble*>(c->value)->value);
        break;
    }
    return 2;
}

// The object under the scope (a dotted path of nested objects), made when asked; null when a
// component names something that is not an object, or when it cannot be made.
JsonObject* WalkScope(JsonObject* root, const char* scope, bool create, MemoryHeap* heap)
{
    // An empty scope means the root itself.
    if (root == nullptr || scope == nullptr || scope[0] == 0)
        return root;
    // The limit on the whole scope also bounds each component, which is what makes the copy into
    // name below fit.
    if (strnlen(scope, LuaControl::kScopeChars + 1) > LuaControl::kScopeChars)
        return nullptr;
    JsonObject* node = root;
    const char* at = scope;
    while (node != nullptr)
    {
        const char* dot = std::strchr(at, '.');
        // For the scope "a.b" the first round takes "a" up to the dot, and the second takes "b" up
        // to the end and leaves the loop.
        const size_t length = dot != nullptr ? size_t(dot - at) : std::strlen(at);
        char name[LuaControl::kScopeChars + 1];
        std::memcpy(name, at, length);
        name[length] = 0;
        JsonValue* member = node->FindMemberByName(name);
        if (member == nullptr)
        {
            if (!create)
                return nullptr;
            JsonObject* made = JsonObject::Create(heap);
            if (made == nullptr)
                return nullptr;
            if (!node->SetMember(name, made, heap))
            {
                // The new object is not part of the tree when SetMember fails, so it is destroyed
                // here. Objects made for earlier components stay in the tree.
                JsonValue::Destroy(made, heap);
                return nullptr;
            }
            member = made;
        }
        // An existing value of another kind is never replaced to make room for a scope.
        if (member->kind != kJsonObject)
            return nullptr;
        node = static_cast<JsonObject*>(member);
        if (dot == nullptr)
            break;
        at = dot + 1;
    }
    return node;
}
} // namespace

// ---- PageControl ----

void PageControl::Release()
{
    // The allocator pointer is needed to free the mappings, so it is cleared last.
    if (mappings != nullptr && allocator != nullptr)
        allocator->Free(mappings);
    mappings = nullptr;
    mappingCount = mappingCapacity = 0;
    hasPredicate = 0;
    allocator = nullptr;
}

// Drops earlier mappings and fixes the new capacity; AddMapping does not grow the array. With no
// heap, a count of 0 or a failed allocation the capacity stays 0, and AddMapping then refuses
// every name.
void PageControl::ReserveMappings(uint32_t n)
{
    if (mappings != nullptr && allocator != nullptr)
        allocator->Free(mappings);
    mappings = nullptr;
    mappingCount = mappingCapacity = 0;
    if (n == 0 || allocator == nullptr)
        return;
    mappings = static_cast<UiInputMapping*>(allocator->AllocateZeroed(n, sizeof(UiInputMapping)));
    if (mappings != nullptr)
        mappingCapacity = n;
}

bool PageControl::AddMapping(const char* inputName, int8_t argument, bool continuous, bool repeat)
{
    if (mappings == nullptr || mappingCount >= mappingCapacity)
        return false;
    const uint32_t code = ControlInputTable::CodeFromName(inputName);
    // An unknown input name uses up no entry and does not set the page error; only the return
    // value tells.
    if (code == ControlInputTable::kNoInput)
        return false;
    mappings[mappingCount++] = UiInputMapping{uint8_t(code), argument, uint8_t(continuous ? 1 : 0), uint8_t(repeat ? 1 : 0)};
    return true;
}

// Has to run before the type's own Init, which needs the allocator for its mappings or variables.
// The definition must not be null.
void PageControl::InitCommon(const JsonObject* definition, MemoryHeap* heap, const DovBinding::BindingManager* manager)
{
    allocator = heap;
    valid = true;
    mappings = nullptr;
    mappingCount = mappingCapacity = 0;
    cooldown = 0.0f;
    const JsonValue* saves = definition->FindMember(DovUI::PageKeys::kSavesToSession);
    // Without a boolean member the control keeps the default it was constructed with.
    if (saves != nullptr && saves->kind == kJsonBool)
        savesToSession = static_cast<const JsonBool*>(saves)->value != 0;
    if (const char* text = TextMember(definition, DovUI::PageKeys::kAdapterPredicate))
    {
        predicate.Parse(text, manager);
        // A predicate text that yields no components counts as no predicate, so Update does not
        // try to read it.
        hasPredicate = predicate.componentCount >= 1 ? 1 : 0;
    }
}

// ---- ButtonPressControl ----

bool ButtonPressControl::Init(PageRunner* owner, const JsonObject* definition)
{
    runner = owner;
    action.runner = owner;
    // Cleared until everything has been read, so that an early return leaves a control which the
    // set will discard.
    valid = false;
    const char* kind = TextMember(definition, DovUI::PageKeys::kAction);
    if (kind == nullptr)
        return false;
    action.kind = ControlAction::KindFromText(kind);
    if (action.kind == ControlAction::kUnknown)
        return false;
    const JsonArray* input = ArrayMember(definition, "input");
    if (input == nullptr || input->count == 0)
        return false;
    ReserveMappings(input->count);
    for (uint32_t i = 0; i < input->count; ++i)
    {
        const JsonValue* element = input->GetElement(i);
        if (element == nullptr || element->kind != kJsonString)
        {
            // A wrong element marks the page as faulty, but the remaining names are still taken.
            if (runner != nullptr)
                runner->pageError = 1;
            continue;
        }
        AddMapping(static_cast<const JsonString*>(element)->text, 0, false, false);
    }
    if (!action.ReadParameters(definition))
        return false;
    // A button that no recognised input can press is useless, so at least one mapping is required.
    valid = mappingCount != 0;
    return valid;
}

bool ButtonPressControl::HandleInputPressed(int32_t)
{
    action.Run();
    // Always counts as handled, so each press starts the cooldown.
    return true;
}

// ---- SelectionGroupControl ----

bool SelectionGroupControl::Init(PageRunner* owner, const JsonObject* definition,
                                 const DovBinding::BindingManager* manager)
{
    runner = owner;
    count = 0;
    selected = 0;
    dataSource = DovBinding::BindingPath{};
    valid = false;
    if (const char* source = TextMember(definition, "dataSource"))
        dataSource.Parse(source, manager);
    const JsonValue* elements = definition->FindMemberByName("numElements");
    if (elements == nullptr || elements->kind != kJsonInteger)
        return false;
    const int64_t n = static_cast<const JsonInteger*>(elements)->value;
    // The JSON integer has 64 bits; values that do not fit the 32-bit count are refused instead of
    // being cut.
    if (n < INT32_MIN || n > INT32_MAX)
        return false;
    count = int32_t(n);
    // Starts in the middle, and left of it for an even count: 5 elements give 2 - 0 = 2, and 4
    // elements give 2 - 1 = 1, counted from 0.
    selected = count / 2 - (count % 2 == 0 ? 1 : 0);
    const JsonValue* inputValue = definition->FindMemberByName("input");
    if (inputValue == nullptr || inputValue->kind != kJsonObject)
        return false;
    const auto* input = static_cast<const JsonObject*>(inputValue);
    const JsonArray* inc = ArrayMember(input, "inc");
    const JsonArray* dec = ArrayMember(input, "dec");
    // Either list may be missing, but not both; the sum is also the exact capacity the mappings
    // can need.
    const uint32_t total = (inc != nullptr ? inc->count : 0) + (dec != nullptr ? dec->count : 0);
    if (total == 0)
        return false;
    ReserveMappings(total);
    const JsonArray* lists[2] = {inc, dec};
    // The sign is the step that HandleInputPressed adds to the selection. Repeat is on for both
    // directions, so a held input keeps stepping.
    const int8_t arguments[2] = {1, -1};
    for (uint32_t l = 0; l < 2; ++l)
    {
        if (lists[l] == nullptr)
            continue;
        for (uint32_t i = 0; i < lists[l]->count; ++i)
        {
            const JsonValue* element = lists[l]->GetElement(i);
            if (element == nullptr || element->kind != kJsonString)
            {
                if (runner != nullptr)
                    runner->pageError = 1;
                continue;
            }
            AddMapping(static_cast<const JsonString*>(element)->text, arguments[l], false, true);
        }
    }
    // Unlike a button, the group stays valid even if no input name was recognised; its selection
    // can still be read through bindings.
    valid = true;
    return true;
}

bool SelectionGroupControl::HandleInputPressed(int32_t argument)
{
    // The sum is made in 64 bits so it cannot overflow. With 5 elements and 4 selected, a step of
    // +1 gives 5 and is held at 4. The lower limit comes second, so a count of 0 ends at 0 and not
    // at -1.
    int64_t next = int64_t(selected) + argument;
    if (next > int64_t(count) - 1)
        next = int64_t(count) - 1;
    if (next < 0)
        next = 0;
    selected = int32_t(next);
    return true;
}

void SelectionGroupControl::WriteToSession(uint32_t* slot)
{
    if (slot != nullptr)
        *slot = uint32_t(selected);
}

void SelectionGroupControl::ReadFromSession(uint32_t* slot)
{
    if (slot != nullptr)
        selected = int32_t(*slot);
}

bool SelectionGroupControl::ResolveBinding(const DovBinding::BindingPath& path, uint32_t i,
                                           DovBinding::BindingReader& reader)
{
    if (int32_t(i) >= path.componentCount)
        return false;
    const uint32_t key = path.componentHashes[i];
    // Bindings count from 1 while the selection counts from 0, so selection 2 is read as 3.
    if (key == kSelectedItem)
    {
        reader.OnUInt32(uint32_t(selected + 1));
        return true;
    }
    if (key == kItems)
    {
        // An item on its own has no value; a further component must say what is wanted of it.
        if (int32_t(i + 1) >= path.componentCount)
            return false;
        const uint32_t k = path.componentIndexes[i];
        // Valid item numbers run from 1 to count. One outside is reported to the reader and still
        // counts as resolved, hence true.
        if (k < 1 || int64_t(k) > int64_t(count))
        {
            reader.OnIndexOutOfRange(k);
            return true;
        }
        if (path.componentHashes[i + 1] != kIsSelected)
            return false;
        // With selection 1, item 2 answers true and the others false.
        reader.OnBool(int64_t(selected) == int64_t(k) - 1 ? 1 : 0);
        return true;
    }
    if (key == kSelected)
    {
        // The selected item's own data can be reached only through a data source, so asking for it
        // without one marks the page as faulty.
        if (dataSource.componentCount < 1)
        {
            if (runner != nullptr)
                runner->pageError = 1;
            return false;
        }
        DovBinding::BindingPath combined;
        DovBinding::BindingPath::Copy(combined, dataSource);
        // Turns the data source into the path of one element: with source A.B, selection 2 and a
        // remaining component C, the runner evaluates A.B[3].C. The copy leaves dataSource itself
        // unchanged for the next read.
        combined.componentIndexes[combined.componentCount - 1] = uint32_t(selected + 1);
        for (int32_t c = int32_t(i) + 1; c < path.componentCount; ++c)
            combined.AppendComponent(path.componentIndexes[c], path.componentHashes[c]);
        if (runner == nullptr)
            return false;
        const uint32_t one = combined.componentHashes[0] == kVantix ? 1 : 0;
        return runner->Evaluate(combined, one, reader);
    }
    return false;
}

// ---- LuaControl ----

bool LuaControl::Init(PageRunner* owner, const JsonObject* definition)
{
    runner = owner;
    thread = nullptr;
    scriptName[0] = 0;
    valid = false;
    // Made first and from the control's heap. A later failure in Init needs no clean-up here,
    // since the set calls Release on a control that did not become valid.
    variables = JsonObject::Create(allocator);
    if (variables == nullptr)
        return false;
    const char* script = TextMember(definition, DovUI::PageKeys::kScript);
    if (script == nullptr || runner == nullptr)
        return false;
    thread = runner->scriptHost.TakeScript(script, nullptr, 0);
    if (thread == nullptr)
        return false;
    CopyControlText(scriptName, sizeof(scriptName), script);
    if (scriptName[0] != 0)
    {
        // Construct comes before the configuration items, so the script can set its defaults and
        // have them replaced by the definition.
        CallScript("Construct", PushNothing, nullptr);
        // Hands over every plain value of the definition, including the members that name the type
        // and the script. Arrays, objects and nulls are skipped.
        for (uint32_t m = 0; m < definition->count; ++m)
        {
            const JsonMember& member = definition->members[m];
            const uint32_t kind = member.value != nullptr ? member.value->kind : kJsonNull;
            if (kind != kJsonString && kind != kJsonInteger && kind != kJsonBool && kind != kJsonDouble)
                continue;
            const ConfigurationItem item{member.name, member.value};
            CallScript("SetConfigurationItem", PushConfigurationItem, &item);
        }
    }
    valid = true;
    return true;
}

void LuaControl::Release()
{
    // Destruct is skipped once the window has been asked to close, but the thread is still given
    // back below.
    if (thread != nullptr && !PlatformWindow::IsCloseRequested())
        CallScript("Destruct", PushNothing, nullptr);
    if (thread != nullptr && runner != nullptr)
        runner->scriptHost.ReleaseScript(thread);
    thread = nullptr;
    // Destroyed after Destruct, so the script still has its variables then, and before the base
    // Release, which clears the allocator needed here.
    if (variables != nullptr)
        JsonValue::Destroy(variables, allocator);
    variables = nullptr;
    PageControl::Release();
}

namespace
{
// One script function call, made protected (lua_cpcall) on the control's thread: the look-up of
// the script's table and function can run a script's metamethods, which may raise.
struct ScriptCall
{
    // Name of the global table in which the function is looked up.
    const char* scriptName;
    const char* function;
    int (*push)(lua_State*, const void*);
    const void* arguments;
    // Starts as false and is set only after a call that succeeded, so a missing function and a
    // raised error both read as not handled.
    bool answer;
};

// A raise may leave this function by a long jump, so it keeps no local object that would need a
// destructor.
int CallProtected(lua_State* L)
{
    auto* call = static_cast<ScriptCall*>(lua_touserdata(L, 1));
    // Clearing the stack is harmless to call, which is a C++ local of CallScript and not memory
    // owned by Lua.
    lua_settop(L, 0);
    lua_getglobal(L, call->scriptName);
    if (!lua_istable(L, -1))
        return 0;
    lua_getfield(L, -1, call->function);
    if (!lua_isfunction(L, -1))
        return 0;
    // Removing the table leaves the function at index 1, so after the call the first result is at
    // index 1 as well.
    lua_remove(L, 1);
    const int count = call->push(L, call->arguments);
    // Only a boolean first result can say no: returning false gives false, while returning
    // nothing, nil or 0 gives true.
    if (lua_pcall(L, count, LUA_MULTRET, 0) == 0)
        call->answer = lua_gettop(L) >= 1 && lua_type(L, 1) == LUA_TBOOLEAN ? lua_toboolean(L, 1) != 0 : true;
    lua_settop(L, 0);
    return 0;
}
} // namespace

// The common way into the script for all callbacks. It runs synchronously, which lets callers pass
// the address of a parameter or local as the arguments.
bool LuaControl::CallScript(const char* function, int (*push)(lua_State*, const void*), const void* arguments)
{
    if (thread == nullptr)
    {
        // Without a thread there is nothing to call; the page is marked as faulty and the event
        // counts as not handled.
        if (runner != nullptr)
            runner->pageError = 1;
        return false;
    }
    lua_State* L = thread;
    lua_settop(L, 0);
    ScriptCall call{scriptName, function, push, arguments, false};
    {
        // Errors stop at lua_cpcall, so the scope's destructor runs even after a script raised.
        UiActionContext::Scope scope(runner, this);
        lua_cpcall(L, CallProtected, &call);
    }
    lua_settop(L, 0);
    return call.answer;
}

bool LuaControl::ResolveBinding(const DovBinding::BindingPath& path, uint32_t i, DovBinding::BindingReader& reader)
{
    // Reads the variables directly and does not run the script.
    return variables != nullptr && JsonDocument::ReadPath(variables, path, i, reader);
}

void LuaControl::WriteToSession(uint32_t* slot)
{
    // Held exactly for the length of the script call.
    UiActionContext::SlotScope held(slot);
    CallScript("WriteToSession", PushSlot, slot);
}

void LuaControl::ReadFromSession(uint32_t* slot)
{
    UiActionContext::SlotScope held(slot);
    CallScript("ReadFromSession", PushSlot, slot);
}

void LuaControl::OnPageLoaded()
{
    CallScript("OnPageLoaded", PushNothing, nullptr);
}

void LuaControl::OnPageUnloading()
{
    CallScript("OnPageUnloading", PushNothing, nullptr);
}

void LuaControl::PreInputUpdate(float frameSeconds)
{
    CallScript("PreInputUpdate", PushFloat, &frameSeconds);
}

bool LuaControl::HandleInputPressed(int32_t argument)
{
    // The script's answer decides whether Update starts the cooldown; a script without this
    // function never starts it.
    return CallScript("HandleInputPressed", PushInteger, &argument);
}

bool LuaControl::HandleInputDown(int32_t argument)
{
    return CallScript("HandleInputDown", PushInteger, &argument);
}

bool LuaControl::HandleInputReleased(int32_t argument)
{
    return CallScript("HandleInputReleased", PushInteger, &argument);
}

bool LuaControl::HandleInputValue(int32_t argument, float value)
{
    const ArgumentAndValue pair{argument, value};
    return CallScript("HandleInputValue", PushArgumentAndValue, &pair);
}

// Takes ownership of the value in every case: stored in the tree on success, destroyed on failure.
// The caller must not use it again after false.
bool LuaControl::SetVariable(const char* name, JsonValue* value, const char* scope)
{
    JsonObject* node = name != nullptr ? WalkScope(variables, scope, true, allocator) : nullptr;
    if (node == nullptr || value == nullptr || !node->SetMember(name, value, allocator))
    {
        JsonValue::Destroy(value, allocator);
        return false;
    }
    return true;
}

void LuaControl::DeleteVariable(const char* name, const char* scope)
{
    // Walks without creating, so deleting from an unknown scope leaves no empty objects behind.
    JsonObject* node = name != nullptr ? WalkScope(variables, scope, false, allocator) : nullptr;
    if (node != nullptr)
        node->RemoveMember(name, allocator);
}

// ---- PageControlSet ----

void PageControlSet::Init(PageRunner* owner, const int32_t* controller, DovBinding::BindingManager* manager)
{
    // Only connects the pointers. Build does nothing until Start has supplied a heap.
    started = 0;
    runner = owner;
    count = 0;
    allocator = nullptr;
    localController = controller;
    bindingManager = manager;
}

// Resets the count without releasing any entries, so a set that holds controls must go through
// Stop first.
void PageControlSet::Start(MemoryHeap* heap)
{
    allocator = heap;
    count = 0;
    started = 1;
}

void PageControlSet::Stop()
{
    if (started == 0)
        return;
    // The entries are released while the allocator is still set, because their names are freed to
    // it.
    ReleaseAll();
    allocator = nullptr;
    started = 0;
}

void PageControlSet::Error()
{
    if (runner != nullptr)
        runner->pageError = 1;
}

// Returns a control that is ready for use, or null with nothing left allocated. An unknown type
// ends in null as well.
PageControl* PageControlSet::Create(const JsonObject* definition)
{
    const char* type = TextMember(definition, "type");
    if (type == nullptr)
        return nullptr;
    PageControl* control = nullptr;
    bool ok = false;
    if (std::strcmp(type, "buttonPress") == 0)
    {
        auto* made = MakeControl<ButtonPressControl>(allocator);
        if (made != nullptr)
        {
            made->InitCommon(definition, allocator, bindingManager);
            ok = made->Init(runner, definition);
        }
        control = made;
    }
    else if (std::strcmp(type, "selectionGroup") == 0)
    {
        auto* made = MakeControl<SelectionGroupControl>(allocator);
        if (made != nullptr)
        {
            made->InitCommon(definition, allocator, bindingManager);
            ok = made->Init(runner, definition, bindingManager);
        }
        control = made;
    }
    else if (std::strcmp(type, "lua") == 0)
    {
        auto* made = MakeControl<LuaControl>(allocator);
        if (made != nullptr)
        {
            made->InitCommon(definition, allocator, bindingManager);
            ok = made->Init(runner, definition);
        }
        control = made;
    }
    if (control == nullptr)
        return nullptr;
    if (!ok || !control->valid)
    {
        // An Init that failed half way may already hold mappings, variables or a script thread, so
        // Release runs before the memory is freed.
        control->Release();
        DestroyControl(control, allocator);
        return nullptr;
    }
    return control;
}

void PageControlSet::Build(const JsonObject* controls)
{
    if (controls == nullptr || allocator == nullptr)
        return;
    for (uint32_t m = 0; m < controls->count; ++m)
    {
        // When the set is full the rest of the definition is dropped and the page marked; the
        // controls built so far stay.
        if (count >= kMaxControls)
        {
            Error();
            return;
        }
        const JsonMember& member = controls->members[m];
        if (member.value == nullptr || member.value->kind != kJsonObject)
        {
            Error();
            continue;
        }
        PageControl* control = Create(static_cast<const JsonObject*>(member.value));
        // The name is copied to the set's heap, so the entry does not depend on the definition
        // staying alive.
        char* name = control != nullptr ? allocator->StrDup(member.name != nullptr ? member.name : "") : nullptr;
        if (control == nullptr || name == nullptr)
        {
            if (control != nullptr)
            {
                control->Release();
                DestroyControl(control, allocator);
            }
            // One bad control does not stop the page: it is left out and the others are still
            // built.
            Error();
            continue;
        }
        entries[count++] = Entry{name, StringCrc32(name), control};
    }
}

void PageControlSet::ReleaseAll()
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (allocator != nullptr)
            allocator->Free(entries[i].name);
        // The heap has to be read before Release, which sets the control's allocator to null.
        MemoryHeap* heap = entries[i].control->allocator != nullptr ? entries[i].control->allocator : allocator;
        entries[i].control->Release();
        DestroyControl(entries[i].control, heap);
        entries[i] = Entry{};
    }
    count = 0;
}

void PageControlSet::OnPageLoaded()
{
    for (uint32_t i = 0; i < count; ++i)
        entries[i].control->OnPageLoaded();
}

void PageControlSet::OnPageUnloading()
{
    for (uint32_t i = 0; i < count; ++i)
        entries[i].control->OnPageUnloading();
}

// All saving controls are given the same slot in entry order, so when several write plain values
// the last one stays.
void PageControlSet::WriteToSession(uint32_t* slot)
{
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i].control->savesToSession)
            entries[i].control->WriteToSession(slot);
}

void PageControlSet::ReadFromSession(uint32_t* slot)
{
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i].control->savesToSession)
            entries[i].control->ReadFromSession(slot);
}

// Compares hashes only. Should two entries share a hash, the first one built is found, as in
// Resolve.
PageControl* PageControlSet::Find(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const uint32_t hash = StringCrc32(name);
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i].nameHash == hash)
            return entries[i].control;
    return nullptr;
}

bool PageControlSet::Resolve(const DovBinding::BindingPath& path, uint32_t i, DovBinding::BindingReader& reader)
{
    if (int32_t(i) >= path.componentCount)
        return false;
    for (uint32_t e = 0; e < count; ++e)
        if (entries[e].nameHash == path.componentHashes[i])
            return entries[e].control->ResolveBinding(path, i + 1, reader);
    return false;
}

const ControllerState* PageControlSet::InputRecord() const
{
    // Read anew for every update, so a change of the local controller takes effect at once. A
    // negative or missing number falls back to controller 0.
    int32_t controller = localController != nullptr ? *localController : -1;
    if (controller < 0)
        controller = 0;
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Peripherals);
    const auto* peripherals = handle != nullptr ? handle->Module<PeripheralsModule>() : nullptr;
    const ControllerState* record = peripherals != nullptr ? peripherals->GetControllerState(uint32_t(controller)) : nullptr;
    if (record == nullptr || record->playerIndex == kNoInputRecord)
        return nullptr;
    return record;
}

void PageControlSet::Update(float frameSeconds, bool navigationOnly)
{
    ++updates;
    lastNavigationOnly = navigationOnly ? 1 : 0;
    const ControllerState* input = InputRecord();
    for (uint32_t e = 0; e < count; ++e)
    {
        PageControl* control = entries[e].control;
        // Runs for every control, even when there is no input or the predicate is false.
        control->PreInputUpdate(frameSeconds);
        if (input == nullptr)
            continue;
        // Counts down ahead of the predicate check, so a control that is switched off still
        // finishes its cooldown. Without an input record the time stands still.
        if (control->cooldown > 0.0f)
            control->cooldown -= frameSeconds;
        if (control->hasPredicate != 0)
        {
            DovBinding::BindingPath path;
            DovBinding::BindingPath::Copy(path, control->predicate);
            DovBinding::BoolBindingReader reader(&path, bindingManager);
            uint8_t value = 1;
            reader.Read(&value);
            // Only a predicate that was read and is false blocks the control; a failed read leaves
            // it enabled.
            if (!reader.HasFailed() && value == 0)
                continue;
        }
        for (uint32_t m = 0; m < control->mappingCount; ++m)
        {
            const UiInputMapping mapping = control->mappings[m];
            // The code indexes the action and repeat arrays, so one beyond them is skipped.
            if (mapping.code >= kActionCount)
                continue;
            if (navigationOnly && !ControlInputTable::IsNavigationInput(mapping.code))
                continue;
            const ActionValue& action = input->actions[mapping.code];
            if (mapping.continuous != 0)
            {
                // Continuous mappings get the raw value on each update and take no part in the
                // cooldown.
                control->HandleInputValue(mapping.argument, action.value);
                continue;
            }
            const uint32_t s = action.state;
            const bool tick = input->repeatFired[mapping.code];
            // State 2 is a press; a repeat mapping also fires on a tick, whatever the state. The
            // cooldown belongs to the control and not to the mapping, so a handled press holds
            // back its other mappings too, even later in this same loop.
            if (control->cooldown <= 0.0f && (s == 2 || (mapping.repeat != 0 && tick)))
            {
                if (control->HandleInputPressed(mapping.argument))
                    control->cooldown = PageControl::kCooldownSeconds;
            }
            // Ignores the cooldown. In state 2 this follows the press handler within the same
            // update.
            if (s == 1 || s == 2)
                control->HandleInputDown(mapping.argument);
            // A release that arrives during the cooldown is not delivered later; the handler
            // simply does not see it.
            if (control->cooldown <= 0.0f && s == 3)
            {
                if (control->HandleInputReleased(mapping.argument))
                    control->cooldown = PageControl::kCooldownSeconds;
            }
        }
    }
}
