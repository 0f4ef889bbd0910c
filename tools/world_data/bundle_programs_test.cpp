#include "tools/world_data/bundle_programs.h"

#include "tools/world_data/render_data.h"
#include "tools/world_data/world_data.h"

#include "platform/shader_assembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace bundle_programs_test
{
// The text's lines without comments, blank lines and the spaces round them.
std::vector<std::string> Statements(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        for (const char* mark : {"//", ";"})
            if (const size_t at = line.find(mark); at != std::string::npos)
                line.erase(at);
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        out.push_back(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
    }
    return out;
}

const WorldData::Resource* ProgramNamed(const WorldData::Bundle& b, uint64_t id)
{
    for (const WorldData::Resource& r : b.resources)
        if (r.typeId == 8 && WorldData::ResourceIdOf(r) == id)
            return &r;
    return nullptr;
}

// Every program of each written shader bundle comes back out of the file in the order of its
// table of contents, and reads as the text it was assembled from but for the comments.
TEST(BundlePrograms, EveryProgramOfAShaderBundleReadsAsItsSource)
{
    for (const WorldData::Bundle& b : WorldData::BuildShaderDataSet())
    {
        SCOPED_TRACE(b.path);
        const std::vector<uint8_t> file = WorldData::WriteBundle(b);
        std::vector<WorldData::BundleProgram> programs;
        std::string error;
        ASSERT_TRUE(WorldData::ReadBundlePrograms(file.data(), file.size(), &programs, &error)) << error;
        uint32_t listed = 0;
        for (const WorldData::Resource& r : b.resources)
            listed += r.typeId == 8;
        ASSERT_EQ(programs.size(), listed);
        ASSERT_GE(listed, 4u);
        for (const WorldData::BundleProgram& p : programs)
        {
            const WorldData::Resource* r = ProgramNamed(b, p.id);
            ASSERT_NE(r, nullptr);
            // The program's source: the file the tool assembled into the record.
            std::string text;
            ASSERT_TRUE(platform::shader::DisassembleShader(p.words.data(), uint32_t(4 * p.words.size()), &text,
                                                            &error))
                << r->name << ": " << error;
            bool matched = false;
            for (const WorldData::ShaderSourceFile& source : WorldData::ShaderSourceFiles())
            {
                std::vector<uint32_t> words;
                ASSERT_TRUE(WorldData::AssembleShaderFile(source.file, &words, &error)) << error;
                if (words != p.words)
                    continue;
                matched = true;
                EXPECT_EQ(Statements(text), Statements(source.text)) << source.file;
                EXPECT_EQ(p.kind, std::string(source.file).back() == 'a' && source.file[std::strlen(source.file) - 3] == 'v' ? 0u : 1u)
                    << source.file;
            }
            EXPECT_TRUE(matched) << r->name << " is none of the sources";
        }
    }
}

// A spoiled file is refused with its reason, whatever is spoiled: its header or table cut, a
// block that does not inflate, a resource's bytes past the end.
TEST(BundlePrograms, ASpoiledBundleIsRefusedWithItsReason)
{
    const WorldData::Bundle shaders = WorldData::BuildShaderDataSet().at(1);
    WorldData::Bundle plain = shaders;
    plain.compressed = false;
    const std::vector<uint8_t> whole = WorldData::WriteBundle(plain);
    std::vector<uint8_t> cut(whole.begin(), whole.end() - 40);
    // The first program's code stream spoiled inside the compressed file.
    std::vector<uint8_t> spoiled = WorldData::WriteBundle(shaders);
    const auto word = [&spoiled](size_t at)
    {
        uint32_t v;
        std::memcpy(&v, spoiled.data() + at, 4);
        return v;
    };
    for (uint32_t i = 0; i < word(16); ++i)
    {
        const size_t entry = word(20) + 80 * size_t(i);
        if (word(entry + 68) != 8)
            continue;
        const size_t at = word(28) + word(entry + 52), bytes = word(entry + 36) & 0x0FFFFFFF;
        for (size_t k = 2; k + 4 < bytes; ++k)
            spoiled[at + k] ^= 0x5A;
        break;
    }
    const struct
    {
        const char* what;
        std::vector<uint8_t> file;
        const char* reason;
    } cases[] = {
        {"header", std::vector<uint8_t>(whole.begin(), whole.begin() + 40), "the file is shorter than a bundle's header"},
        {"table", WorldData::WriteBundle(shaders, WorldData::Fault::CutTableOfContents),
         "the table of contents lies past the file's end"},
        {"deflate", spoiled, "a resource's bytes do not inflate"},
        {"end", cut, "a resource's bytes lie past the file's end"},
    };
    for (const auto& c : cases)
    {
        std::vector<WorldData::BundleProgram> programs{WorldData::BundleProgram{}};
        std::string error;
        EXPECT_FALSE(WorldData::ReadBundlePrograms(c.file.data(), c.file.size(), &programs, &error)) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
    }
    // The plain file reads as the compressed one does.
    std::vector<WorldData::BundleProgram> a, b;
    std::string error;
    const std::vector<uint8_t> packed = WorldData::WriteBundle(shaders);
    ASSERT_TRUE(WorldData::ReadBundlePrograms(whole.data(), whole.size(), &a, &error)) << error;
    ASSERT_TRUE(WorldData::ReadBundlePrograms(packed.data(), packed.size(), &b, &error)) << error;
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].words, b[i].words);
    }
}
} // namespace bundle_programs_test
