#pragma once
// Markup for tests written by a real XML tool: a Python body using xml.etree.ElementTree as ET
// writes the file named by sys.argv[1], and xmllint checks it, so the markup reader is never
// tested only against text of our own.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace xml_test
{
// The text of the file the body wrote; empty when python3 or xmllint fails.
inline std::string WriteWithRealWriter(const std::string& body, const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string stem = "dov_xml_" + std::to_string(::getpid()) + "_" + name;
    const std::filesystem::path script = dir / (stem + ".py");
    const std::filesystem::path xml = dir / (stem + ".xml");
    {
        std::ofstream out(script);
        out << "import sys\nimport xml.etree.ElementTree as ET\n" << body << "\n";
    }
    const std::string command =
        "python3 '" + script.string() + "' '" + xml.string() + "' && xmllint --noout '" + xml.string() + "'";
    std::string text;
    if (std::system(command.c_str()) == 0)
    {
        std::ifstream in(xml, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(script);
    std::filesystem::remove(xml);
    return text;
}
} // namespace xml_test
