/*
 * Reads a bound property through one shared template, with the type of the output argument
 * choosing the binding reader. SetPath caches the resolved node, and each read refreshes that
 * cache when the path pointer has changed or no node was found yet.
 */
#include "ui/runtime/animation/bound_value.h"

#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"

namespace DovUIAnimation
{
namespace
{
template <class Reader, class Value>
bool ReadThrough(CachedBoundValue& bound, const DovBinding::BindingManager* context, Value* out)
{
    if (bound.path == nullptr || (bound.path->componentCount < 1 && bound.node == nullptr))
        return false;
    // A path that was unresolved is looked up again on each read, so a node that appears later is
    // picked up.
    if (bound.cachedPath != bound.path || bound.node == nullptr)
        bound.SetPath(bound.path);
    Reader reader(bound.path, context);
    if (bound.node != nullptr)
        reader.SetNode(bound.node);
    // The reader works on a copy, so a failed read leaves the caller's value as it was.
    Value value = *out;
    reader.Read(&value);
    if (reader.HasFailed())
        return false;
    *out = value;
    return true;
}
} // namespace

void CachedBoundValue::SetPath(DovBinding::BindingPath* newPath)
{
    path = newPath;
    // Cleared before the early return, so an empty path cannot keep the node of the one before.
    node = nullptr;
    cachedPath = nullptr;
    if (newPath == nullptr || newPath->componentCount < 1)
        return;
    node = newPath->resolvedNode;
    lastIndex = newPath->LastIndex();
    hasModifiers = newPath->modifierCount > 0 ? 1 : 0;
    cachedPath = newPath;
}

bool CachedBoundValue::Read(const DovBinding::BindingManager* context, int32_t& out)
{
    return ReadThrough<DovBinding::IntBindingReader>(*this, context, &out);
}

bool CachedBoundValue::Read(const DovBinding::BindingManager* context, uint8_t& out)
{
    return ReadThrough<DovBinding::BoolBindingReader>(*this, context, &out);
}

bool CachedBoundValue::Read(const DovBinding::BindingManager* context, KoMathVPU::Vector4& out)
{
    return ReadThrough<DovBinding::Vector4BindingReader>(*this, context, &out);
}

bool CachedBoundValue::Read(const DovBinding::BindingManager* context, float& out)
{
    return ReadThrough<DovBinding::FloatBindingReader>(*this, context, &out);
}

// Differs from the int32_t overload only in signedness, so the caller's variable type decides
// which reader runs.
bool CachedBoundValue::Read(const DovBinding::BindingManager* context, uint32_t& out)
{
    return ReadThrough<DovBinding::UIntBindingReader>(*this, context, &out);
}
} // namespace DovUIAnimation
