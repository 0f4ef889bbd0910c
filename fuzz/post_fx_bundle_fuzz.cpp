// The post-processing bundle's records come from a file: the root's array of definition handles,
// each definition's texts, shaping and colour-cube records, and the settings resources with their
// four records, their record words as the bundle stores them (offsets from the resource's start)
// or as addresses. Whatever they hold, the state takes at most twelve entries, every record it
// reads lies whole inside the resource, and the weights stay in [0, 1]. The input: a loaded
// resource (see LoadedResource) holding the root at 0 and everything it names, then the update's
// time steps.
#include "effects/postfx/post_fx_state.h"
#include "fuzz/fuzz_harness.h"
#include "resource/loader/contract.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr size_t kCapacity = 1u << 13;

bool InRange(float v)
{
    return !(v < 0.0f) && !(v > 1.0f);
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LoadedResource resource(kCapacity);
    dovfuzz::LoaderAnswers answers;
    dovfuzz::Input in(data, size);
    if (!resource.LoadSized(in))
        return;
    static PostFxState state;
    state.Initialise();
    state.bundleRoot = resource.Handle(0);
    state.loadState = 2;
    state.loadRequest.state = Contract::StateComplete;
    DOV_FUZZ_CHECK(state.LoadBundle());
    DOV_FUZZ_CHECK(state.entryCount <= kPostFxMaxEntries && state.bundleEntryCount == state.entryCount);
    PostFxUpdateInputs inputs;
    for (uint32_t step = 0; step < 2; ++step)
    {
        state.Tick(in.Float(), true, inputs);
        for (uint32_t i = 0; i < state.entryCount; ++i)
            DOV_FUZZ_CHECK(InRange(state.entries[i].weight));
        for (float w : state.outputs.colourCubeWeights)
            DOV_FUZZ_CHECK(InRange(w));
    }
    (void)state.GetDefaultColourCube();
}

void Put32(std::string& s, uint32_t at, uint32_t v)
{
    std::memcpy(&s[at], &v, 4);
}

void PutFloat(std::string& s, uint32_t at, float v)
{
    std::memcpy(&s[at], &v, 4);
}

std::vector<std::string> Seeds()
{
    // The data tool's neutral bundle laid out in one resource: the root at 0 with its array at 48,
    // the definition at 64 (texts at 64 + 208, shaping record at 64 + 120, colour-cube record at
    // 64 + 160), the settings at 320 with its four records after it. The handles (the root's array
    // entry and the definition's primary settings) name the resource itself at their offsets.
    constexpr uint32_t kDefinition = 64, kSettings = 320;
    std::string bytes(kSettings + 400, '\0');
    Put32(bytes, 32, 48);
    Put32(bytes, 36, 1);
    Put32(bytes, 52, kDefinition); // the handle's offset word
    for (const uint32_t text : {32u, 56u, 64u})
        Put32(bytes, kDefinition + text, 208 - text);
    for (const uint32_t shaping : {72u, 80u, 92u, 96u, 108u})
        Put32(bytes, kDefinition + shaping, kDefinition + 120);
    Put32(bytes, kDefinition + 84, kDefinition + 160);
    Put32(bytes, kDefinition + 88, kDefinition + 160);
    Put32(bytes, kDefinition + 44, kSettings); // the primary handle's offset word
    PutFloat(bytes, kDefinition + 104, 1.0f);
    for (uint32_t k = 0; k < 4; ++k)
        bytes[kDefinition + 112 + k] = 1;
    const uint32_t records[4] = {kSettings + 64, kSettings + 160, kSettings + 208, kSettings + 272};
    const uint32_t slots[4] = {32, 36, 40, 48};
    for (uint32_t r = 0; r < 4; ++r)
        Put32(bytes, kSettings + slots[r], records[r]);
    for (uint32_t at = 48; at < 88; at += 4)
        PutFloat(bytes, kSettings + 272 + at, 1.0f);
    std::vector<std::string> seeds;
    std::string s = dovfuzz::SizedResourceSeed({}, {48, kDefinition + 40}, bytes);
    dovfuzz::PutRaw(s, 0.5f);
    dovfuzz::PutRaw(s, 0.25f);
    seeds.push_back(s);
    // The same with a weight target and a smoothing that run the weight's approach.
    std::string moving = bytes;
    const char target[] = "Fx.Target";
    std::memcpy(&moving[kDefinition + 208 + 1], target, sizeof target);
    Put32(moving, kDefinition + 64, 209 - 64);
    Put32(moving, kDefinition + 76, 2);
    PutFloat(moving, kDefinition + 100, 3.0f);
    std::string m = dovfuzz::SizedResourceSeed({}, {48, kDefinition + 40}, moving);
    dovfuzz::PutRaw(m, 1.0f);
    dovfuzz::PutRaw(m, 0.0f);
    seeds.push_back(m);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(post_fx_bundle, Run, Seeds)
