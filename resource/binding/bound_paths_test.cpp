/*
 * Runs the float and the matrix binding through the same three stages: no path, a path without
 * components, and a valid path. The first two must leave the destination alone and the last must
 * fill it.
 */
#include "resource/binding/bound_paths.h"

#include <gtest/gtest.h>

#include <cstring>

#include "resource/binding/binding_test_fixture.h"

namespace
{
using namespace DovBinding;

TEST(BoundPaths, AnUnsetOrEmptyPathLeavesTheValue)
{
    BindingTest::Fixture f;
    f.sample.flt = 2.5f;
    BoundFloatPath bound;
    bound.value = -7.0f;
    bound.Read(f.manager);
    EXPECT_EQ(bound.value, -7.0f) << "no path";
    BindingPath empty;
    bound.path = &empty;
    bound.Read(f.manager);
    EXPECT_EQ(bound.value, -7.0f) << "a path with no component";
    // The modifiers apply in the order written: (2.5 + 1) * 2 = 7, whereas the reverse order would
    // give 6.
    BindingPath path = f.Path("Sample.Float(ADD:1, MULT:2)");
    bound.path = &path;
    bound.Read(f.manager);
    EXPECT_FLOAT_EQ(bound.value, 7.0f) << "read with its modifiers";

    const KoMathVPU::Matrix44 kept{{{9, 9, 9, 9}, {8, 8, 8, 8}, {7, 7, 7, 7}, {6, 6, 6, 6}}};
    KoMathVPU::Matrix44 m = kept;
    BoundMatrixPath matrix;
    matrix.Read(f.manager, m);
    matrix.path = &empty;
    matrix.Read(f.manager, m);
    // One check covers both reads above, since either would have changed m.
    EXPECT_EQ(std::memcmp(&m, &kept, sizeof m), 0);
    f.sample.m44 = KoMathVPU::Matrix44{{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 1}}};
    BindingPath m44 = f.Path("Sample.M44");
    matrix.path = &m44;
    matrix.Read(f.manager, m);
    EXPECT_EQ(std::memcmp(&m, &f.sample.m44, sizeof m), 0);
}
} // namespace
