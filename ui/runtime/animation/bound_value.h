#pragma once
// A bound element property: a binding path whose resolved node is cached, read every frame as a
// vector, an integer or a bool.
#include <cstdint>

#include "core/math/vector.h"

namespace DovBinding
{
class BindingManager;
class BindingPath;
struct BindingNode;
} // namespace DovBinding

namespace DovUIAnimation
{
struct CachedBoundValue
{
    DovBinding::BindingPath* path = nullptr;
    const DovBinding::BindingNode* node = nullptr;
    uint32_t lastIndex = 0;
    const DovBinding::BindingPath* cachedPath = nullptr;
    uint8_t hasModifiers = 0;

    // Stores the path; a path with components also gives its resolved node for the cache.
    void SetPath(DovBinding::BindingPath* newPath);
    // True with the value read; false (out untouched) with no path, a path that does not parse or
    // a read that fails.
    bool Read(const DovBinding::BindingManager* context, int32_t& out);
    bool Read(const DovBinding::BindingManager* context, uint8_t& out);
    bool Read(const DovBinding::BindingManager* context, KoMathVPU::Vector4& out);
    bool Read(const DovBinding::BindingManager* context, float& out);
    // Colours: the unsigned reader.
    bool Read(const DovBinding::BindingManager* context, uint32_t& out);
};

using BoundIntReader = CachedBoundValue;
using BoundBoolReader = CachedBoundValue;
using BoundVectorReader = CachedBoundValue;
} // namespace DovUIAnimation
