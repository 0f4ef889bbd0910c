/*
 * Reads a bound float or matrix with a reader built for that one call; no tree node is handed
 * over, and an invalid path returns before anything is written.
 */
#include "resource/binding/bound_paths.h"

#include "resource/binding/typed_binding_readers.h"

namespace DovBinding
{
void BoundFloatPath::Read(const BindingManager& manager)
{
    if (path == nullptr || !path->IsValid())
        return;
    FloatBindingReader reader(path, &manager);
    reader.Read(&value);
}

void BoundMatrixPath::Read(const BindingManager& manager, KoMathVPU::Matrix44& out) const
{
    if (path == nullptr || !path->IsValid())
        return;
    Matrix44BindingReader reader(path, &manager);
    reader.Read(&out);
}
} // namespace DovBinding
