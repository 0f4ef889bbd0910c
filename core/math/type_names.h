#pragma once
// The names under which the data-definition registry knows the maths types: the type code, the
// short name data files use, the C type name and the text form of a value. The registry itself
// registers them; this is only the shared table.
#include <cstdint>

namespace KoMathVPU
{
struct MathTypeName
{
    uint32_t typeCode;
    const char* shortName;
    const char* typeName;
    const char* textForm;
};

inline constexpr MathTypeName kMathTypeNames[] = {
    {10, "KoVector2", "KoMathVPU::Vector2", "%f,%f"},
    {11, "KoVector3", "KoMathVPU::Vector3", "%f,%f,%f"},
    {12, "KoVector4", "KoMathVPU::Vector4", "%f,%f,%f,%f"},
    {13, "KoMatrix44", "KoMathVPU::Matrix44", "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f"},
    {14, "KoMatrix44Affine", "KoMathVPU::Matrix44Affine", "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f"},
};
} // namespace KoMathVPU
