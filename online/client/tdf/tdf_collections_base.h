#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_wire_type.h"

// The interfaces through which visitors and the codec drive list and map members: size the
// collection, name the wire types of its elements and visit every element.
namespace Fenra
{
class Tdf;
class TdfVisitor;

class TdfListBase
{
public:
    virtual ~TdfListBase() = default;
    // Makes the list hold exactly count new elements; false when not all could be made.
    virtual bool initVector(uint32_t count) = 0;
    // Destroys every element and releases the storage.
    virtual void clearVector() = 0;
    // Element i against element i of reference, which holds at least as many (the list itself,
    // or one this list was just sized to).
    virtual void visitMembers(TdfVisitor& visitor, Tdf& root, Tdf& parent, uint32_t tag,
                              const TdfListBase& reference) = 0;
    virtual uint32_t vectorSize() const = 0;
    virtual TdfWireType getElementWireType() const = 0;
};

class TdfMapBase
{
public:
    virtual ~TdfMapBase() = default;
    // Makes the map hold exactly count new entries; false when not all could be made.
    virtual bool initMap(uint32_t count) = 0;
    virtual void clearMap() = 0;
    virtual uint32_t mapSize() const = 0;
    virtual TdfWireType getKeyWireType() const = 0;
    virtual TdfWireType getValueWireType() const = 0;
    // Key then value of each entry in the map's order, against the entry at the same position of
    // reference.
    virtual void visitMembers(TdfVisitor& visitor, Tdf& root, Tdf& parent, uint32_t tag,
                              const TdfMapBase& reference) = 0;
};
} // namespace Fenra
