#pragma once
// Test support: the world data's own programs, assembled from their files, drawn through the
// OpenGL backend on Mesa. The tests run in the OpenGL shadow runs of the program
// (DOV_TEST_GRAPHICS=gl) and are skipped in the others.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/device/gl_program_test_support.h"
#include "tools/world_data/render_data.h"

namespace gl_test
{
class WorldProgramGlTest : public GlProgramTest
{
protected:
    void SetUp() override
    {
        const char* graphics = std::getenv("DOV_TEST_GRAPHICS");
        if (graphics == nullptr || std::strcmp(graphics, "gl") != 0)
            GTEST_SKIP() << "drawn in the OpenGL shadow runs";
        GlProgramTest::SetUp();
    }

    // The program of one of the world data's shader files.
    platform::GraphicsShader* ProgramFile(const char* file)
    {
        std::vector<uint32_t> words;
        std::string error;
        EXPECT_TRUE(WorldData::AssembleShaderFile(file, &words, &error)) << error;
        return ProgramFromWords(words);
    }
};
} // namespace gl_test
