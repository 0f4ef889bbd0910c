#pragma once
// The controls of the page on screen: the members of the page document's "controls" object, each
// of one of three kinds. A button press runs one control action, a selection group moves an index
// through a list of entries, and a Lua control hands the page's life-cycle and input callbacks to
// a page script and keeps the script's variables for bindings. The set is built when the page is
// shown, updated every frame from the local player's controller record and released with the page.
// Every allocation of a control comes from the set's heap.
#include <cstdint>

#include "resource/binding/binding_path.h"
#include "resource/binding/binding_reader.h"
#include "ui/pages/control_action.h"

struct ControllerState;
struct lua_State;
class JsonObject;
class JsonValue;
class MemoryHeap;
class PageRunner;

struct UiInputMapping
{
    uint8_t code;
    int8_t argument;
    uint8_t continuous;
    uint8_t repeat;
};

class PageControl
{
public:
    static constexpr float kCooldownSeconds = 0.15f;

    virtual ~PageControl() = default;
    virtual void Release();
    // Answers the path from component i on (the first after the control's name).
    virtual bool ResolveBinding(const DovBinding::BindingPath&, uint32_t, DovBinding::BindingReader&) { return false; }
    virtual void WriteToSession(uint32_t*) {}
    virtual void ReadFromSession(uint32_t*) {}
    virtual void OnPageLoaded() {}
    virtual void OnPageUnloading() {}
    virtual void PreInputUpdate(float) {}
    virtual bool HandleInputPressed(int32_t) { return false; }
    virtual bool HandleInputDown(int32_t) { return false; }
    virtual bool HandleInputReleased(int32_t) { return false; }
    virtual bool HandleInputValue(int32_t, float) { return false; }

    // Replaces the mappings by an empty array of n entries.
    void ReserveMappings(uint32_t n);
    // False without an array, when it is full, or for an unknown input name.
    bool AddMapping(const char* inputName, int8_t argument, bool continuous, bool repeat);

    // The part every kind shares: the allocator, "savesToSession" and "predicate".
    void InitCommon(const JsonObject* definition, MemoryHeap* heap, const DovBinding::BindingManager* manager);

    MemoryHeap* allocator = nullptr;
    bool valid = false;
    bool savesToSession = false;
    DovBinding::BindingPath predicate;
    uint8_t hasPredicate = 0;
    UiInputMapping* mappings = nullptr;
    uint32_t mappingCount = 0;
    uint32_t mappingCapacity = 0;
    float cooldown = 0.0f;
};

class ButtonPressControl : public PageControl
{
public:
    bool Init(PageRunner* owner, const JsonObject* definition);
    bool HandleInputPressed(int32_t argument) override;

    PageRunner* runner = nullptr;
    ControlAction action;
};

class SelectionGroupControl : public PageControl
{
public:
    bool Init(PageRunner* owner, const JsonObject* definition, const DovBinding::BindingManager* manager);
    bool ResolveBinding(const DovBinding::BindingPath& path, uint32_t i, DovBinding::BindingReader& reader) override;
    void WriteToSession(uint32_t* slot) override;
    void ReadFromSession(uint32_t* slot) override;
    bool HandleInputPressed(int32_t argument) override;

    PageRunner* runner = nullptr;
    int32_t count = 0;
    int32_t selected = 0;
    DovBinding::BindingPath dataSource;
};

class LuaControl : public PageControl
{
public:
    static constexpr uint32_t kScriptNameChars = 16;
    static constexpr uint32_t kScopeChars = 127;

    bool Init(PageRunner* owner, const JsonObject* definition);
    void Release() override;
    bool ResolveBinding(const DovBinding::BindingPath& path, uint32_t i, DovBinding::BindingReader& reader) override;
    void WriteToSession(uint32_t* slot) override;
    void ReadFromSession(uint32_t* slot) override;
    void OnPageLoaded() override;
    void OnPageUnloading() override;
    void PreInputUpdate(float frameSeconds) override;
    bool HandleInputPressed(int32_t argument) override;
    bool HandleInputDown(int32_t argument) override;
    bool HandleInputReleased(int32_t argument) override;
    bool HandleInputValue(int32_t argument, float value) override;

    // The value is the set's: it is destroyed when it cannot be stored.
    bool SetVariable(const char* name, JsonValue* value, const char* scope);
    void DeleteVariable(const char* name, const char* scope);

    // Calls the script's function with the arguments the pusher puts on the thread's stack.
    // False when there is no thread (page error) or no such function; else the first result
    // when it is a boolean, true otherwise.
    bool CallScript(const char* function, int (*push)(lua_State*, const void*), const void* arguments);

    PageRunner* runner = nullptr;
    lua_State* thread = nullptr;
    char scriptName[kScriptNameChars + 1] = {};
    JsonObject* variables = nullptr;
};

class PageControlSet
{
public:
    static constexpr uint32_t kMaxControls = 20;
    struct Entry
    {
        char* name;
        uint32_t nameHash;
        PageControl* control;
    };

    // Empty set. The local player's controller index is read through the pointer each frame
    // (null: no local player).
    void Init(PageRunner* owner, const int32_t* localController, DovBinding::BindingManager* manager);
    void Start(MemoryHeap* heap);
    void Stop();
    void Build(const JsonObject* controls);
    void Update(float frameSeconds, bool navigationOnly);
    void ReleaseAll();
    void OnPageLoaded();
    void OnPageUnloading();
    void WriteToSession(uint32_t* slot);
    void ReadFromSession(uint32_t* slot);
    // Under the runner's root "Controls": component i names the control.
    bool Resolve(const DovBinding::BindingPath& path, uint32_t i, DovBinding::BindingReader& reader);
    PageControl* Find(const char* name) const;

    // The controller record the controls read this frame; null when there is no input.
    const ControllerState* InputRecord() const;

    uint8_t started = 0;
    PageRunner* runner = nullptr;
    Entry entries[kMaxControls] = {};
    uint32_t count = 0;
    MemoryHeap* allocator = nullptr;
    const int32_t* localController = nullptr;
    DovBinding::BindingManager* bindingManager = nullptr;
    // Frames stepped, and whether the last one passed navigation inputs only.
    uint32_t updates = 0;
    uint8_t lastNavigationOnly = 0;

private:
    PageControl* Create(const JsonObject* definition);
    void Error();
};
