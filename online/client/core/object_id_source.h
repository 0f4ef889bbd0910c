#pragma once
#include "online/client/tdf/tdf_value_types.h"

namespace Fenra::GMAPI
{
// Anything that reports its object id: a game, a user group, an association list.
class ObjectIdSource
{
public:
    virtual ~ObjectIdSource() = default;
    virtual FenraObjectId getObjectId() const = 0;
};
} // namespace Fenra::GMAPI
