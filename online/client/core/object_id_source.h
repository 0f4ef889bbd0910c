#pragma once
#include "online/client/tdf/tdf_value_types.h"

// Anything that reports its object id: a game, a play group, a user group, an association list.
// The hub's object resolvers hand these out.
namespace Fenra::GMAPI
{
class ObjectIdSource
{
public:
    virtual ~ObjectIdSource() = default;
    virtual FenraObjectId getObjectId() const = 0;
};
} // namespace Fenra::GMAPI
