/*
 * Writes a block's default values in place without reading the old ones, so an uninitialised block
 * can be passed. Reset clears the enable bytes and the loose words itself and leaves groups A to E
 * to their own functions, which can also be called alone. Padding between fields is not assigned,
 * so two reset blocks need not match under memcmp.
 */
#include "player/graphics_parameter_block.h"

#include <cstring>

using KoMathVPU::Vector4;

void GraphicsParameterBlock::ResetGroupA(GraphicsParameterBlock& block)
{
    block.a[0] = 0.98f;
    block.a[1] = 0.77f;
    block.aColour = Vector4{0.2627f, 0.298f, 1.0f, 1.0f};
}

void GraphicsParameterBlock::ResetGroupB(GraphicsParameterBlock& block)
{
    block.b[0] = 0.0f;
    block.b[1] = 0.33f;
    block.bColours[0] = Vector4{0.5f, 0.6f, 0.5f, 0.5f};
    block.bColours[1] = Vector4{0.5f, 0.7f, 0.5f, 0.5f};
    block.bColours[2] = Vector4{0.9765f, 0.9882f, 1.0f, 0.0f};
    block.bColours[3] = Vector4{0.0549f, 0.2078f, 0.3765f, 1.0f};
}

void GraphicsParameterBlock::ResetGroupC(GraphicsParameterBlock& block)
{
    block.c[0] = block.c[1] = block.c[2] = block.c[3] = 0.0f;
    block.c[4] = 1.0f;
}

void GraphicsParameterBlock::ResetGroupD(GraphicsParameterBlock& block)
{
    std::memset(block.dWords, 0, sizeof block.dWords);
    for (Vector4& v : block.dVectors)
        v = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

void GraphicsParameterBlock::ResetGroupE(GraphicsParameterBlock& block)
{
    block.e = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

void GraphicsParameterBlock::Reset(GraphicsParameterBlock& block)
{
    // The switches go to zero although groups A, B and C receive non-zero values below.
    std::memset(block.enables, 0, sizeof block.enables);
    std::memset(block.words, 0, sizeof block.words);
    ResetGroupA(block);
    ResetGroupB(block);
    ResetGroupC(block);
    ResetGroupD(block);
    // This word belongs to no group, so no group function clears it.
    block.word = 0;
    ResetGroupE(block);
}

bool GraphicsParameterBlock::ResetAll(GraphicsParameterBlock& block)
{
    Reset(block);
    return true;
}
