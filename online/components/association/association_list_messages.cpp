#include "online/components/association/association_list_messages.h"

namespace Fenra::Association
{
FENRA_COMPONENT_DEFINE_ENUM(ListType, FENRA_ASSOCIATION_LIST_TYPES)
FENRA_COMPONENT_DEFINE_ENUM(ListUpdateType, FENRA_ASSOCIATION_LIST_UPDATE_TYPES)

const char* GetListTypeName(ListType value)
{
    const char* name = nullptr;
    return getListTypeEnumMap().findByValue(int32_t(value), &name) ? name : "";
}

ListType GetListTypeFromName(const char* name)
{
    if (name == nullptr)
        return LIST_TYPE_UNKNOWN;
    ListType value = LIST_TYPE_UNKNOWN;
    return parseListType(name, &value) ? value : LIST_TYPE_FIRST_CUSTOM;
}
} // namespace Fenra::Association
