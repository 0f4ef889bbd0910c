#pragma once
// How every view model publishes itself: a table of rows registered in one fixed order, the
// routed-command target that scripts talk to, and the named data sources that answer paths
// computed on demand.
#include <cstdint>

#include "resource/binding/binding_manager.h"

namespace DovViewModels
{
using DovBinding::BindingGetter;
using DovBinding::EBindingValueType;

// One bound property: a field (getter null, arity 0, at offset) or a getter (arity 1 or 2).
struct ViewModelPropertyRow
{
    const char* name;
    const char* elementType; // codes 10 and 11 only
    uint32_t offset;
    BindingGetter getter;
    int32_t count;
    EBindingValueType code;
    uint32_t arity;
    const char* description;
};

using ElementTypeRegistrar = void (*)(DovBinding::BindingManager& manager);

struct ViewModelTypeTable
{
    const char* typeName;
    uint32_t size;
    const char* description;
    // The element types the rows name, registered before the type itself.
    const ElementTypeRegistrar* elementTypes;
    uint32_t elementTypeCount;
    const ViewModelPropertyRow* rows;
    uint32_t rowCount;
    // Set for a root object: the first component of a path.
    const char* rootName;
    const char* rootDescription;
};

// Element types first, then the type, then the root when root is given, then one property per
// row in row order. False when any registration was refused.
bool RegisterViewModelType(DovBinding::BindingManager& manager, const ViewModelTypeTable& table, void* root);

// The atoi rules over a routed-command argument (white space, a sign, decimal digits; 0 when
// there are none), the value clamped to 32 bits so that a long digit run is still defined.
int32_t RoutedCommandArgument(const char* text);

// Receives commands that scripts route by id.
class RoutedCommandTarget
{
public:
    // True when the command was consumed.
    virtual bool HandleCommand(const char* routingId, const char* command, const char* argument) = 0;

protected:
    ~RoutedCommandTarget() = default;
};

// A command a target knows: the name's hash (worked out once) and what it does with the argument.
struct RoutedCommandEntry
{
    uint32_t nameHash;
    void (*act)(void* target, int32_t argument);
};

// The shared handling of the menu lists and the post-effects view model: false unless the routing
// id is present and hashes to ownRoutingHash; then the known command, if any, acts on the argument
// and the command is consumed either way.
bool HandleRoutedCommand(uint32_t ownRoutingHash, const RoutedCommandEntry* entries, uint32_t entryCount,
                         void* target, const char* routingId, const char* command, const char* argument);

// A source of computed values, found by name as the first component of a path. A source is the
// interface and the module it reads.
template <class Module> class NamedBindingSource : public DovBinding::IBindingNamedSource
{
public:
    // Every source of the screens leaves this one empty.
    virtual void Reserved(void*, void*, void*, void*, void*) {}

    // Stores the module and files the source under the hash of its name.
    uint32_t Attach(Module* owner, DovBinding::BindingManager& manager)
    {
        module = owner;
        return manager.RegisterNamedSource(this);
    }

    Module* module = nullptr;

protected:
    ~NamedBindingSource() = default;
};

// The hash of the path's component at position, false past the last one: the first test of
// every source's Evaluate.
bool NamedSourceComponent(const DovBinding::BindingPath& path, uint32_t position, uint32_t* hash, uint32_t* index);

// The least of the menu-list base: slots 2 to 4 answer nothing, the update does nothing.
class MenuListBase
{
public:
    virtual uint32_t GetItemCount() = 0;
    virtual const void* GetItemName(uint32_t index) = 0; // a wide-text holder
    virtual uint32_t GetItemSecondValue(uint32_t) { return 0; }
    virtual bool GetItemFlag(uint32_t) { return false; }
    virtual uint32_t GetItemThirdValue(uint32_t) { return 0; }
    virtual void SetSelectedIndex(int32_t index) { selectedIndex = index; }
    virtual int32_t GetSelectedIndex() { return selectedIndex; }
    virtual void Update() {}

    int32_t selectedIndex = -1;

protected:
    ~MenuListBase() = default;
};
} // namespace DovViewModels
