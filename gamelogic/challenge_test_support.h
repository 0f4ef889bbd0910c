#pragma once
// Challenge definitions for tests, written by Python's xml.etree and checked by xmllint, so the
// reader is never tested only against text of our own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace challenge_test
{
// The body builds `root` with ET (xml.etree.ElementTree); the file it writes comes back as text,
// empty when python3 or xmllint fails.
inline std::string WriteDefinition(const std::string& body, const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string stem = "dov_challenge_" + std::to_string(::getpid()) + "_" + name;
    const std::filesystem::path script = dir / (stem + ".py");
    const std::filesystem::path xml = dir / (stem + ".xml");
    {
        std::ofstream out(script);
        out << "import sys\nimport xml.etree.ElementTree as ET\n"
            << body << "\nET.ElementTree(root).write(sys.argv[1], encoding='utf-8', xml_declaration=True)\n";
    }
    const std::string command = "python3 '" + script.string() + "' '" + xml.string() + "' && xmllint --noout '" +
                                xml.string() + "'";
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

// Parts 0 (timed: StartTimer), 1 (as_team, in_order: Reach, Wait), 2 (timeout, all_teams) with
// its child 3 (an element other than "Primitive": Hidden), in depth-first order.
inline const char* kTreeDefinition = R"(
root = ET.Element('Challenge')
p0 = ET.SubElement(root, 'Part', timed='true', as_team='false')
ET.SubElement(p0, 'Primitive', type='StartTimer')
a = ET.SubElement(p0, 'Part', as_team='true', in_order='true')
ET.SubElement(a, 'Primitive', type='Reach', checkpoint='12', score_target='3', label='')
ET.SubElement(a, 'Primitive', type='Wait', time='2.5', note='a<b & "c"')
b = ET.SubElement(p0, 'Part', timeout='true', all_teams='true')
c = ET.SubElement(b, 'Part')
ET.SubElement(c, 'Objective', type='Hidden')
)";
} // namespace challenge_test
