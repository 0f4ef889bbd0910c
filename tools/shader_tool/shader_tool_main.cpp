// dov_shader_tool: the shader programs as text and as tokens.
//   list                    names the programs the game carries
//   asm INPUT OUTPUT        assembles a text file (or an embedded program by name) to tokens
//   disasm INPUT [OUTPUT]   prints a token file (or an embedded program by name) as text
//   bundle FILE             prints every program of a bundle file as text, each after a line
//                           naming its resource id and kind
// Pixel programs are taken in the variant the desktop device uses (1), vertex programs in 0.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/render_target_table.h"
#include "platform/shader_assembler.h"
#include "render/device/embedded_programs.h"
#include "render/text/shader_sets.h"
#include "tools/world_data/bundle_programs.h"

#include <cinttypes>

namespace
{
// A program paired with the name it is looked up by. The name is the struct's own copy, while the
// source is a borrowed pointer to the embedded text, which must outlive the struct.
struct NamedProgram
{
    std::string name;
    const char* source;
};

// Full-screen programs come first, then the shader sets. FindProgram takes the first match, so
// this order decides which program wins if two share a name.
std::vector<NamedProgram> EmbeddedPrograms()
{
    std::vector<NamedProgram> programs;
    // Slots count from 1, so the upper bound is inclusive.
    for (uint32_t slot = 1; slot <= kFullScreenProgramSlots; ++slot)
    {
        char name[32];
        // Slots below ten are padded to two digits: slot 7 becomes fullscreen_07 and slot 12
        // becomes fullscreen_12.
        std::snprintf(name, sizeof name, "fullscreen_%02u", slot);
        programs.push_back({name, FullScreenProgram(slot).source});
    }
    uint32_t count = 0;
    const EmbeddedProgramSource* sets = ShaderSetProgramSources(&count);
    for (uint32_t i = 0; i < count; ++i)
        programs.push_back({sets[i].name, sets[i].source});
    return programs;
}

// The result points into the caller's vector and holds while that vector is neither changed nor
// destroyed; nullptr means no exact match.
const NamedProgram* FindProgram(const std::vector<NamedProgram>& programs, const std::string& name)
{
    for (const NamedProgram& p : programs)
        if (p.name == name)
            return &p;
    return nullptr;
}

// False means the file could not be opened, and `out` is then untouched. An empty file still gives
// true, with an empty string.
bool ReadFile(const std::string& path, std::string* out)
{
    // Binary mode keeps token bytes as they are; text mode may translate line endings on some
    // platforms.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    *out = bytes.str();
    return true;
}

bool WriteFile(const std::string& path, const void* data, size_t size)
{
    // A failed open leaves the stream in a failed state, so the write does nothing and the test at
    // the end returns false.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

// The embedded program's tokens in the variant the desktop device picks.
std::vector<uint32_t> EmbeddedTokens(const NamedProgram& p)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // source starting "ps_3_0" gets variant 1; one starting with anything else, even a space
    // before "ps_", gets 0.
    const bool pixel = std::string(p.source).rfind("ps_", 0) == 0;
    return BuildEmbeddedProgram(p.source, pixel ? 1 : 0);
}

int Usage()
{
    std::fprintf(stderr, "usage: dov_shader_tool list\n"
                         "       dov_shader_tool asm INPUT OUTPUT\n"
                         "       dov_shader_tool disasm INPUT [OUTPUT]\n"
                         "       dov_shader_tool bundle FILE\n"
                         "INPUT is a file, or the name of an embedded program (see list).\n");
    // Bad usage exits with 2, apart from the 1 that a failed command returns.
    return 2;
}

int Assemble(const std::vector<NamedProgram>& programs, const std::string& input, const std::string& output)
{
    std::vector<uint32_t> words;
    std::string text;
    // Files are tried first, so a file called fullscreen_01 in the working directory hides the
    // embedded program of that name.
    if (ReadFile(input, &text))
    {
        platform::shader::AssemblyError error;
        if (!platform::shader::AssembleShader(text, &words, &error))
        {
            std::fprintf(stderr, "%s: %s\n", input.c_str(), platform::shader::FormatAssemblyError(error).c_str());
            return 1;
        }
    }
    else if (const NamedProgram* p = FindProgram(programs, input))
        words = EmbeddedTokens(*p);
    else
    {
        std::fprintf(stderr, "%s: no such file or embedded program\n", input.c_str());
        return 1;
    }
    // The empty check comes first, so a program without tokens fails before WriteFile can truncate
    // an existing output. Tokens are stored as four bytes each, in the host's byte order.
    if (words.empty() || !WriteFile(output, words.data(), words.size() * 4))
    {
        std::fprintf(stderr, "%s: could not be written\n", output.c_str());
        return 1;
    }
    return 0;
}

int Disassemble(const std::vector<NamedProgram>& programs, const std::string& input, const char* output)
{
    std::string bytes;
    if (!ReadFile(input, &bytes))
    {
        const NamedProgram* p = FindProgram(programs, input);
        if (p == nullptr)
        {
            std::fprintf(stderr, "%s: no such file or embedded program\n", input.c_str());
            return 1;
        }
        const std::vector<uint32_t> words = EmbeddedTokens(*p);
        // The tokens are copied into the same byte string a file would fill, so both kinds of
        // input share the path below.
        bytes.assign(reinterpret_cast<const char*>(words.data()), words.size() * 4);
    }
    std::string text, reason;
    // The size is checked before the cast, which would otherwise wrap: a file of 4 GiB plus 8
    // bytes would be passed as 8 bytes long.
    if (bytes.size() > UINT32_MAX ||
        !platform::shader::DisassembleShader(bytes.data(), uint32_t(bytes.size()), &text, &reason))
    {
        std::fprintf(stderr, "%s: %s\n", input.c_str(), reason.c_str());
        return 1;
    }
    if (output == nullptr)
    {
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (!WriteFile(output, text.data(), text.size()))
    {
        std::fprintf(stderr, "%s: could not be written\n", output);
        return 1;
    }
    return 0;
}
int PrintBundle(const std::string& input)
{
    std::string bytes, reason;
    if (!ReadFile(input, &bytes))
    {
        std::fprintf(stderr, "%s: no such file\n", input.c_str());
        return 1;
    }
    std::vector<WorldData::BundleProgram> programs;
    if (!WorldData::ReadBundlePrograms(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &programs,
                                       &reason))
    {
        std::fprintf(stderr, "%s: %s\n", input.c_str(), reason.c_str());
        return 1;
    }
    // Programs are printed as they are decoded, so those before a failing one have already reached
    // stdout when 1 is returned.
    for (const WorldData::BundleProgram& p : programs)
    {
        std::string text;
        if (!platform::shader::DisassembleShader(p.words.data(), uint32_t(4 * p.words.size()), &text, &reason))
        {
            std::fprintf(stderr, "%s: program %016" PRIx64 ": %s\n", input.c_str(), p.id, reason.c_str());
            return 1;
        }
        std::printf("; program %016" PRIx64 " (%s)\n%s", p.id, p.kind == 0 ? "vertex" : "pixel", text.c_str());
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // FindProgram's pointers lead into this list, which lives until main returns.
    const std::vector<NamedProgram> programs = EmbeddedPrograms();
    // The count is tested before args[0] is read, so a call without arguments falls through to the
    // usage text.
    if (args.size() == 1 && args[0] == "list")
    {
        for (const NamedProgram& p : programs)
            std::printf("%s\n", p.name.c_str());
        return 0;
    }
    if (args.size() == 3 && args[0] == "asm")
        return Assemble(programs, args[1], args[2]);
    if ((args.size() == 2 || args.size() == 3) && args[0] == "disasm")
        return Disassemble(programs, args[1], args.size() == 3 ? args[2].c_str() : nullptr);
    if (args.size() == 2 && args[0] == "bundle")
        return PrintBundle(args[1]);
    return Usage();
}
