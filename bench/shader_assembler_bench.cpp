// Assembling the programs the game carries (the fourteen full-screen slots and the text, colour
// and debug sets) from their text, as each first use does: microseconds per program.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "graphics/render_target_table.h"
#include "platform/shader_assembler.h"
#include "render/device/embedded_programs.h"
#include "render/text/shader_sets.h"

namespace
{
std::vector<std::string> EmbeddedSources()
{
    std::vector<std::string> sources;
    for (uint32_t slot = 1; slot <= kFullScreenProgramSlots; ++slot)
        sources.push_back(std::string(FullScreenProgram(slot).source) + "\n.variant 1\n");
    uint32_t count = 0;
    const EmbeddedProgramSource* sets = ShaderSetProgramSources(&count);
    for (uint32_t i = 0; i < count; ++i)
        sources.push_back(std::string(sets[i].source) + "\n.variant 1\n");
    return sources;
}

void BM_AssembleEmbeddedPrograms(benchmark::State& state)
{
    const std::vector<std::string> sources = EmbeddedSources();
    std::vector<uint32_t> words;
    platform::shader::AssemblyError error;
    for (auto _ : state)
        for (const std::string& source : sources)
        {
            if (!platform::shader::AssembleShader(source, &words, &error))
                state.SkipWithError("an embedded program does not assemble");
            benchmark::DoNotOptimize(words.data());
        }
    // Seconds per program, which the report prints with its unit prefix (u for microseconds).
    state.counters["per_program"] = benchmark::Counter(double(state.iterations() * sources.size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(state.iterations() * sources.size()));
}
} // namespace

BENCHMARK(BM_AssembleEmbeddedPrograms)->Unit(benchmark::kMicrosecond);
