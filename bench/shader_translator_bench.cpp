// Translating the programs the game carries (the fourteen full-screen slots and the text, colour
// and debug sets) from their tokens into GLSL, as the OpenGL backend does when each is made:
// microseconds per program.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "graphics/render_target_table.h"
#include "platform/gl/shader_translator.h"
#include "platform/shader_assembler.h"
#include "render/device/embedded_programs.h"
#include "render/text/shader_sets.h"

namespace
{
std::vector<std::vector<uint32_t>> EmbeddedTokens()
{
    std::vector<const char*> sources;
    for (uint32_t slot = 1; slot <= kFullScreenProgramSlots; ++slot)
        sources.push_back(FullScreenProgram(slot).source);
    uint32_t count = 0;
    const EmbeddedProgramSource* sets = ShaderSetProgramSources(&count);
    for (uint32_t i = 0; i < count; ++i)
        sources.push_back(sets[i].source);
    std::vector<std::vector<uint32_t>> tokens;
    for (const char* source : sources)
    {
        std::vector<uint32_t> words;
        platform::shader::AssemblyError error;
        if (platform::shader::AssembleShader(source, &words, &error))
            tokens.push_back(std::move(words));
    }
    return tokens;
}

void BM_TranslateEmbeddedPrograms(benchmark::State& state)
{
    const std::vector<std::vector<uint32_t>> programs = EmbeddedTokens();
    for (auto _ : state)
        for (const std::vector<uint32_t>& words : programs)
        {
            const platform::gl::TranslatedShader t =
                platform::gl::TranslateShader(words.data(), uint32_t(words.size() * 4));
            if (!t.ok)
                state.SkipWithError("an embedded program does not translate");
            benchmark::DoNotOptimize(t.glsl.data());
        }
    // Seconds per program, which the report prints with its unit prefix (u for microseconds).
    state.counters["per_program"] = benchmark::Counter(double(state.iterations() * programs.size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(state.iterations() * programs.size()));
}
} // namespace

BENCHMARK(BM_TranslateEmbeddedPrograms)->Unit(benchmark::kMicrosecond);
