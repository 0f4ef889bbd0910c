/*
 * Turns constant view-model tables into registrations on a binding manager, and holds the shared
 * steps of routed commands and named sources. A command passes the routing-id test first, then the
 * entry lookup, and its argument is parsed only for the entry that matches. No state is kept here:
 * what changes is the manager, the command's target or the caller's out values.
 */
#include "ui/viewmodels/view_model_binding.h"

#include <climits>
#include <cstdlib>

#include "core/text/crc.h"
#include "resource/binding/binding_path.h"

namespace DovViewModels
{
bool RegisterViewModelType(DovBinding::BindingManager& manager, const ViewModelTypeTable& table, void* root)
{
    for (uint32_t i = 0; i < table.elementTypeCount; ++i)
        table.elementTypes[i](manager);
    bool ok = manager.RegisterType(table.typeName, table.size, table.description);
    // The call stands left of && so that the root is registered even when the type was refused.
    if (root != nullptr && table.rootName != nullptr)
        ok = manager.RegisterObject(table.rootName, table.typeName, root, table.rootDescription) && ok;
    for (uint32_t i = 0; i < table.rowCount; ++i)
    {
        const ViewModelPropertyRow& r = table.rows[i];
        const bool added = r.getter == nullptr
                               ? manager.RegisterField(table.typeName, r.name, r.elementType, r.offset, r.count, r.code,
                                                       r.arity, r.description)
                               : manager.RegisterMethod(table.typeName, r.name, r.elementType, r.getter, r.count, r.code,
                                                        r.arity, r.description);
        // A refused row clears ok for good but does not end the loop, so later rows are still
        // registered.
        ok = added && ok;
    }
    return ok;
}

int32_t RoutedCommandArgument(const char* text)
{
    if (text == nullptr)
        return 0;
    const long value = std::strtol(text, nullptr, 10);
    // Where long has 64 bits these tests do the clamping; where it has 32, strtol has already
    // saturated at the same limits.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

bool HandleRoutedCommand(uint32_t ownRoutingHash, const RoutedCommandEntry* entries, uint32_t entryCount,
                         void* target, const char* routingId, const char* command, const char* argument)
{
    if (routingId == nullptr || StringCrc32(routingId) != ownRoutingHash)
        return false;
    const uint32_t commandHash = command != nullptr ? StringCrc32(command) : 0;
    for (uint32_t i = 0; i < entryCount; ++i)
        if (entries[i].nameHash == commandHash)
        {
            entries[i].act(target, RoutedCommandArgument(argument));
            break;
        }
    return true;
}

bool NamedSourceComponent(const DovBinding::BindingPath& path, uint32_t position, uint32_t* hash, uint32_t* index)
{
    // The sign is tested before the cast: a count of -1 would become 4294967295 and let every
    // smaller position through.
    if (path.componentCount < 0 || position >= uint32_t(path.componentCount) ||
        position >= uint32_t(DovBinding::BindingPath::kMaxComponents))
        return false;
    *hash = path.componentHashes[position];
    if (index != nullptr)
        *index = path.componentIndexes[position];
    return true;
}
} // namespace DovViewModels
