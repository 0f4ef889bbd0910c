#pragma once
// Kind checks the page runner's readers of JSON documents share.
#include <cstdint>

#include "player/save/json_document.h"

namespace PageJson
{
inline bool IsKind(const JsonValue* value, uint32_t kind)
{
    return value != nullptr && value->kind == kind;
}
inline JsonObject* AsObject(JsonValue* value)
{
    return IsKind(value, kJsonObject) ? static_cast<JsonObject*>(value) : nullptr;
}
} // namespace PageJson
