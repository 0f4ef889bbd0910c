// A plane-set record as data delivers it, in either form: the first byte picks the form, the rest
// is the record. The load check must refuse anything the queries cannot read safely; a record it
// accepts is then swept and measured the way the collision queries do.
#include "collision/hulls/plane_set_shape.h"
#include "collision/primitives/plane_set.h"
#include "fuzz/fuzz_harness.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace ko::collision;

// Runs the plane-set queries over a record that has passed ValidatePlaneSetRecord, so a read
// outside the record means the check and the queries disagree. Run passes one non-null pointer,
// and that decides whether the long or the compact queries are called. Results are added to a
// volatile sum so that the compiler cannot drop the work.
void MeasureAccepted(const PlaneSetRecord* set, const PlaneSetCompactRecord* compact)
{
    Matrix44Affine identity;
    Matrix44AffineIdentity(identity);
    // For the seed cube of half-size 0.5 these are its centre, a point outside and exactly a
    // corner.
    const Vector4 points[] = {{0, 0, 0, 0}, {3, -2, 1, 0}, {0.5f, 0.5f, 0.5f, 0}};
    // Both are unit length (0.36 + 0.64 = 1). The second is parallel to the planes facing x, which
    // gives a zero dot product with their normals.
    const Vector4 dirs[] = {{1, 0, 0, 0}, {0, 0.6f, 0.8f, 0}};
    const Vector4 radii[] = {{0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}};
    const Vector4 length = {5, 5, 5, 5};
    volatile float sink = 0;
    for (const Vector4& p : points)
    {
        Vector4 a, b, c, d;
        if (set)
        {
            // Writes a and b, which the mask query below takes as inputs, so the order matters.
            PlaneSetMaxDistancePlane(a, b, *set, p);
            PlaneSetWithinDistanceMask(c, *set, a, p, b);
            PlaneSetProjectionInsideMask(d, *set, p);
            sink = sink + a.x + c.x + d.x;
        }
        if (compact)
        {
            PlaneSetMaxDistanceCompact(a, *compact, p);
            sink = sink + a.x;
        }
        for (const Vector4& v : dirs)
            for (const Vector4& r : radii)
            {
                if (set)
                {
                    PlaneSetSweepSphere(a, b, c, d, *set, p, v, length, r);
                    sink = sink + c.x;
                    Vector4 end;
                    // This sweep takes an end point instead of a direction and length, so it
                    // covers one unit, not five: (3, -2, 1) ends at (3, -1.4, 1.8).
                    Simd::Store(end, _mm_add_ps(Simd::Load(p), Simd::Load(v)));
                    PlaneSetShapeSweep(a, b, c, *set, identity, r, p, end);
                    sink = sink + c.x;
                }
                if (compact)
                {
                    PlaneSetSweepSphereFaces(a, b, c, d, *compact, p, v, length, r);
                    PlaneSetSweepEntryCompact(a, b, c, *compact, p, v, r);
                    sink = sink + a.x;
                }
            }
    }
    (void)sink;
}

void Run(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    // Only the low bit counts: 0 and 2 give the long form, 1 and 3 the compact one.
    const PlaneSetForm form = (data[0] & 1) ? PlaneSetForm::Compact : PlaneSetForm::Long;
    ++data;
    --size;
    // Loaded data is 16-aligned; the copy is exactly as long as the input so reads past it trap.
    void* record = nullptr;
    // An input of just the form byte leaves size 0; asking for one byte then avoids a zero-sized
    // request, whose result may be null.
    if (posix_memalign(&record, 16, size == 0 ? 1 : size) != 0)
        return;
    std::memcpy(record, data, size);
    if (ValidatePlaneSetRecord(record, size, form) == PlaneSetStatus::Valid)
    {
        if (form == PlaneSetForm::Long)
            MeasureAccepted(static_cast<const PlaneSetRecord*>(record), nullptr);
        else
            MeasureAccepted(nullptr, static_cast<const PlaneSetCompactRecord*>(record));
    }
    std::free(record);
}

// A cube of half-size h, planes from byte 32 and its twelve edges after them.
std::string PlaneSetSeed(bool compact, float h, bool withEdges)
{
    std::vector<Vector4> planes = {{1, 0, 0, h},  {-1, 0, 0, h}, {0, 1, 0, h},
                                   {0, -1, 0, h}, {0, 0, 1, h},  {0, 0, -1, h}};
    std::vector<Vector4> starts, ends;
    if (withEdges)
        for (int axis = 0; axis < 3; ++axis)
            for (int s = 0; s < 4; ++s)
            {
                // The three index expressions cover each component once, so nothing stays unset.
                // For axis 0 and s = 1 the edge runs along x from -h to h at y = h, z = -h.
                float a[3], b[3];
                a[axis] = -h;
                b[axis] = h;
                a[(axis + 1) % 3] = b[(axis + 1) % 3] = s & 1 ? h : -h;
                a[(axis + 2) % 3] = b[(axis + 2) % 3] = s & 2 ? h : -h;
                starts.push_back({a[0], a[1], a[2], 0});
                ends.push_back({b[0], b[1], b[2], 0});
            }
    // With edges the planes start at 32, the edge starts at 32 + 96 = 128 and the edge ends at 128
    // + 192 = 320, for 512 bytes in all. Without edges both edge offsets are 128, which is also
    // the total.
    const uint32_t planesAt = 32, startsAt = planesAt + 16 * uint32_t(planes.size());
    const uint32_t endsAt = startsAt + 16 * uint32_t(starts.size());
    std::string bytes(endsAt + 16 * ends.size(), '\0');
    uint32_t words[7] = {planesAt, startsAt, endsAt, 0, uint32_t(planes.size()), 0, uint32_t(starts.size())};
    if (compact)
    {
        // The compact header is three words, plane offset, zero and plane count, so only 12 of the
        // 28 bytes are copied.
        words[1] = 0;
        words[2] = uint32_t(planes.size());
    }
    std::memcpy(bytes.data(), words, compact ? 12 : 28);
    std::memcpy(bytes.data() + planesAt, planes.data(), 16 * planes.size());
    if (!compact && !starts.empty())
    {
        std::memcpy(bytes.data() + startsAt, starts.data(), 16 * starts.size());
        std::memcpy(bytes.data() + endsAt, ends.data(), 16 * ends.size());
    }
    return std::string(1, compact ? '\x01' : '\x00') + bytes;
}

std::vector<std::string> Seeds()
{
    // The last two are bare headers behind their form byte: 28 zero bytes for the long form, and
    // 12 bytes of 0xFF for the compact one, where offset and count are at their maximum and sums
    // would wrap.
    return {PlaneSetSeed(false, 0.5f, true), PlaneSetSeed(false, 2, false), PlaneSetSeed(true, 0.5f, false),
            std::string(29, '\0'), std::string(1, '\x01') + std::string(12, '\xFF')};
}
} // namespace

DOV_FUZZ_HARNESS(plane_set_record, Run, Seeds)
