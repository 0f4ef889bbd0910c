#pragma once
// Files of the command-line JPEG encoder (cjpeg, from libjpeg-turbo-progs, which scripts/deps
// installs), for the decoders' tests: the picture written as a PPM, compressed with the given
// arguments, and read back.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

// Empty when the tool is missing or fails. A scan script, when given, goes to cjpeg's -scans.
inline std::vector<uint8_t> CjpegEncode(const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h,
                                        const std::string& args, const std::string& scanScript = "")
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string stem = "dov_cjpeg_" + std::to_string(::getpid()) + "_" + std::to_string(w) + "x" +
                             std::to_string(h);
    const std::filesystem::path ppm = dir / (stem + ".ppm");
    const std::filesystem::path jpg = dir / (stem + ".jpg");
    const std::filesystem::path scans = dir / (stem + ".scans");
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
    std::string scanArgument;
    if (!scanScript.empty())
    {
        std::ofstream(scans) << scanScript << "\n";
        scanArgument = " -scans '" + scans.string() + "'";
    }
    const std::string command =
        "cjpeg " + args + scanArgument + " -outfile '" + jpg.string() + "' '" + ppm.string() + "' 2>/dev/null";
    std::vector<uint8_t> file;
    if (std::system(command.c_str()) == 0)
    {
        std::ifstream in(jpg, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(ppm);
    std::filesystem::remove(jpg);
    std::filesystem::remove(scans);
    return file;
}

// The number of start-of-scan markers in the file.
inline size_t CountScans(const std::vector<uint8_t>& file)
{
    size_t n = 0;
    for (size_t i = 2; i + 1 < file.size(); ++i)
        n += file[i] == 0xFF && file[i + 1] == 0xDA;
    return n;
}
