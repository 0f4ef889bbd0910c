// A render record as a bundle delivers it, with its main and disposable blocks. The check before
// resolution must refuse anything the resolve, fix-up, move and release cannot walk safely; what
// it accepts is then taken through all of them.
#include "fuzz/fuzz_harness.h"
#include "platform/virtual_memory.h"
#include "render/resources/render_records.h"
#include "render/resources/render_resources.h"

#include <cstring>

namespace
{
constexpr uint32_t kTypes[] = {
    kTypeRaster,       kTypeMaterial,      kTypeVertexDescriptor, kTypeVertexProgramState,
    kTypeRenderable,   kTypeMaterialState, kTypeSamplerState,     kTypeShaderProgramBuffer,
    kTypeInstanceList, kTypeModel,         kTypeColourCube,       kTypeShader};
void Run(const uint8_t* data, size_t size)
{
    // Each block ends at an inaccessible page, so a read past the data the input gave traps.
    static dovfuzz::GuardedBlock mainBlock, secondMain, disposableBlock;
    dovfuzz::Input in(data, size);
    const uint32_t type = kTypes[in.U8() % 12];
    const uint32_t mainSize = in.U16() % 8192 + 16;
    const uint32_t disposableSize = in.U16() % 8192;
    uint8_t* main = mainBlock.Place(mainSize);
    uint8_t* disposable = disposableBlock.Place(disposableSize);
    std::memset(main, 0, mainSize);
    std::memset(disposable, 0, disposableSize);
    for (uint32_t i = 0; i < mainSize && !in.Empty(); ++i)
        main[i] = in.U8();
    for (uint32_t i = 0; i < disposableSize && !in.Empty(); ++i)
        disposable[i] = in.U8();
    const int32_t bases[4] = {int32_t(uintptr_t(main)), int32_t(uintptr_t(disposable)), 0, 0};
    const uint32_t sizes[4] = {mainSize, disposableSize, 0, 0};
    if (!CheckAndResolveRenderRecord(type, main, bases, sizes))
    {
        DOV_FUZZ_CHECK(!FixUpRenderRecord(type, main));
        return;
    }
    (void)FixUpRenderRecord(type, main);
    // A defragmentation: the block moves and the record follows it.
    uint8_t* moved = secondMain.Place(mainSize);
    std::memcpy(moved, main, mainSize);
    const int32_t deltas[4] = {int32_t(uintptr_t(moved)) - int32_t(uintptr_t(main)), 0, 0, 0};
    RelocateRenderRecord(type, moved, deltas);
    ReleaseRenderRecord(type, moved);
    ForgetRenderRecord(moved);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (uint8_t t = 0; t < 12; ++t)
    {
        std::string s(600, '\0');
        s[0] = char(t);
        s[1] = char(0);
        s[2] = char(2); // 512 + 16 main bytes
        s[3] = char(0);
        s[4] = char(1); // 256 disposable bytes
        seeds.push_back(s);
    }
    // A renderable of one primitive with one stream.
    std::string r(5 + 208 + 64, '\0');
    r[0] = 4;
    r[1] = char(192);
    r[3] = 64;
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&r[5 + at], &v, 4); };
    put(16, 1u << 16); // one primitive
    put(20, 32);
    put(32, 48);
    r[5 + 48 + 45] = 1;
    put(48 + 48, 112);
    put(48 + 52, 128);
    put(112, 8); // 8 indices at disposable 0
    put(128, 16);
    put(136, 32); // 32 vertex bytes
    seeds.push_back(r);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(render_records, Run, Seeds)
