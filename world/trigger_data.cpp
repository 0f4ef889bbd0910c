/*
 * Turns the loaded trigger records, which sit in three arrays of different record sizes, into one
 * indexed list and answers geometric questions about a record. TriggerData finds a record or a
 * grid cell by arithmetic on fixed-up addresses and returns pointers into that memory, so nothing
 * is copied. The TriggerShape methods then read the shape byte and cast the head to the full
 * record behind it, which makes them valid on heads inside real records, not on a copied head.
 */
#include "world/trigger_data.h"

#include <cmath>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// No range check here: the caller has already compared the index with the array's count.
template <class T> const T* TriggerRecordAt(uint32_t address, int32_t i)
{
    return reinterpret_cast<const T*>(uintptr_t(address)) + i;
}

void SetIdentityRotation(Matrix44* out)
{
    out->rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    out->rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    out->rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
}
} // namespace

// A record is read as its shape byte says, so one whose byte names another array's shape (a
// sphere claiming to be a 48-byte box) would be read past its end: no index names it.
const TriggerShape* TriggerData::GetTrigger(int32_t index) const
{
    const TriggerShape* found = nullptr;
    uint8_t shape = TriggerShape::kBox;
    if (index < 0)
        return nullptr;
    // The failed tests rebase the index as they go. With 3 boxes and 2 spheres, index 4 fails the
    // box test, becomes 1 and names the second sphere.
    if (index < boxCount)
        found = &TriggerRecordAt<TriggerBox>(boxes, index)->head;
    else if ((index -= boxCount) < sphereCount)
    {
        found = &TriggerRecordAt<TriggerSphere>(spheres, index)->head;
        shape = TriggerShape::kSphere;
    }
    else if ((index -= sphereCount) < pointCount)
    {
        found = &TriggerRecordAt<TriggerPoint>(points, index)->head;
        shape = TriggerShape::kPoint;
    }
    return found != nullptr && found->shape == shape ? found : nullptr;
}

const TriggerCell* TriggerData::GetCell(int32_t column, int32_t row) const
{
    if (column < 0 || row < 0 || column >= gridWidth || row >= gridHeight)
        return nullptr;
    // Cells lie row by row: with a width of 10, column 3 of row 2 is cell 23.
    return TriggerRecordAt<TriggerCell>(cells, row * gridWidth + column);
}

void TriggerShape::GetBoxMatrix(Matrix44* out) const
{
    const TriggerBox* box = reinterpret_cast<const TriggerBox*>(this);
    // Scaling each component by the square root of two folds the factor 2 into the products.
    const float s = 1.4142135f;
    // A quarter turn about y, (0, 0.7071, 0, 0.7071), scales to y = w = 1 and gives row 0 (0, 0,
    // -1) and row 2 (1, 0, 0).
    const float x = box->quaternion[0] * s;
    const float y = box->quaternion[1] * s;
    const float z = box->quaternion[2] * s;
    const float w = box->quaternion[3] * s;
    out->rows[0] = {1.0f - (y * y + z * z), x * y + w * z, x * z - w * y, 0.0f};
    out->rows[1] = {x * y - w * z, 1.0f - (x * x + z * z), y * z + w * x, 0.0f};
    out->rows[2] = {x * z + w * y, y * z - w * x, 1.0f - (x * x + y * y), 0.0f};
    out->rows[3] = GetPosition();
}

Vector4 TriggerShape::GetBoxAxis() const
{
    Matrix44 m;
    GetBoxMatrix(&m);
    return m.rows[2];
}

void TriggerShape::GetOrientation(Matrix44* out) const
{
    switch (shape)
    {
    case kBox:
        GetBoxMatrix(out);
        return;
    case kSphere:
        SetIdentityRotation(out);
        out->rows[3] = GetPosition();
        return;
    case kPoint:
    {
        const TriggerPoint* p = reinterpret_cast<const TriggerPoint*>(this);
        SetIdentityRotation(out);
        // The direction replaces row 2 alone; rows 0 and 1 keep the identity axes.
        out->rows[2] = {p->direction[0], p->direction[1], p->direction[2], 0.0f};
        out->rows[3] = GetPosition();
        return;
    }
    default:
        SetIdentityRotation(out);
        out->rows[3] = {0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
}

Vector4 TriggerShape::GetAxis() const
{
    if (shape == kBox)
        return GetBoxAxis();
    if (shape == kPoint)
    {
        const TriggerPoint* p = reinterpret_cast<const TriggerPoint*>(this);
        return {p->direction[0], p->direction[1], p->direction[2], 0.0f};
    }
    return {1.0f, 0.0f, 0.0f, 0.0f};
}

float TriggerShape::GetBoundingRadius() const
{
    if (shape == kBox)
    {
        const TriggerBox* box = reinterpret_cast<const TriggerBox*>(this);
        // Half the box's diagonal: sides 2, 4 and 4 give halves 1, 2 and 2, so a radius of 3.
        const float hx = box->extents[0] * 0.5f;
        const float hy = box->extents[1] * 0.5f;
        const float hz = box->extents[2] * 0.5f;
        return std::sqrt(hx * hx + hy * hy + hz * hz);
    }
    if (shape == kSphere)
        return reinterpret_cast<const TriggerSphere*>(this)->radius;
    return 0.0f;
}
