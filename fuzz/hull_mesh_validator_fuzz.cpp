// A convex hull record checked by the mesh validator, as a tool hands it a record from a bundle.
// Once the layout check has placed every table inside the record, the validator must end on any
// index, link or loop the tables hold, and its text must stay within what it was given.
#include "collision/hulls/convex_hull_validation.h"
#include "collision/hulls/hull_mesh_validator.h"
#include "fuzz/fuzz_harness.h"
#include "fuzz/hull_record_seed.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace ko::collision;

void Run(const uint8_t* data, size_t size)
{
    // Loaded data is 16-aligned; the copy is exactly as long as the input so reads past it trap.
    void* record = nullptr;
    if (posix_memalign(&record, 16, size == 0 ? 1 : size) != 0)
        return;
    std::memcpy(record, data, size);
    if (CheckHullRecordLayout(record, size) == HullRecordStatus::Valid)
    {
        const ConvexHull& hull = *static_cast<const ConvexHull*>(record);
        HullMeshLimits limits, measured;
        HullValidationResult result;
        const bool ok = HullMeshValidator::Validate(measured, result, hull, limits);
        if (ok != (result.type == 0))
            dovfuzz::Fail("a failed check leaves no failure, or a passed one leaves one", __FILE__, __LINE__);
        char text[80];
        std::memset(text, 'x', sizeof text);
        HullMeshValidator::DescribeResult(text, 64, hull, result);
        if (std::memchr(text, 0, 64) == nullptr || text[64] != 'x')
            dovfuzz::Fail("the text is not ended within its capacity", __FILE__, __LINE__);
        limits.requireEdgeProperties = 0;
        limits.maxFaceVertices = 3;
        limits.maxVertexValence = 3;
        (void)HullMeshValidator::Validate(measured, result, hull, limits);
        (void)HullMeshValidator::Check(hull);
    }
    std::free(record);
}

std::vector<std::string> Seeds()
{
    using dovfuzz::HullRecordSeed;
    std::vector<Vector4> box;
    for (uint32_t i = 0; i < 8; ++i)
        box.push_back({i & 4 ? 1.0f : -1.0f, i & 2 ? 2.0f : -2.0f, i & 1 ? 3.0f : -3.0f, 0});
    std::string cube = HullRecordSeed(
        box, {{4, 6, 7, 5}, {0, 1, 3, 2}, {2, 3, 7, 6}, {0, 4, 5, 1}, {1, 5, 7, 3}, {0, 2, 6, 4}});
    // The same cube with one link sent out of range and one face loop that never closes.
    std::string broken = cube;
    // The half-edge table's offset, the first word of its field, counts from the field.
    int32_t halfEdgesOffset = 0;
    std::memcpy(&halfEdgesOffset, broken.data() + offsetof(ConvexHull, halfEdges), sizeof halfEdgesOffset);
    const size_t halfEdgesAt = offsetof(ConvexHull, halfEdges) + size_t(halfEdgesOffset);
    const uint32_t far = 0x7FFFFFFFu, self = 2;
    std::memcpy(broken.data() + halfEdgesAt + 16 * 3 + 4, &far, 4);  // next of half-edge 3
    std::memcpy(broken.data() + halfEdgesAt + 16 * 2 + 8, &self, 4); // prev of half-edge 2
    return {std::string(sizeof(ConvexHull), '\0'), std::move(cube), std::move(broken),
            HullRecordSeed({{1, 1, 1, 0}, {1, -1, -1, 0}, {-1, 1, -1, 0}, {-1, -1, 1, 0}},
                           {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}})};
}
} // namespace

DOV_FUZZ_HARNESS(hull_mesh_validator, Run, Seeds)
