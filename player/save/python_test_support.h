#pragma once
// Runs a Python 3 script for a test (the real JSON writer, for one) and returns what it printed;
// empty when python3 is missing. The script goes through a file of its own in the tests'
// temporary folder (named by the process and a count: ctest runs tests side by side).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace python_test
{
inline std::string RunPython(const std::string& script, const char* fileName = "test_script.py")
{
    static int calls = 0;
    const std::string path =
        testing::TempDir() + std::to_string(getpid()) + "_" + std::to_string(++calls) + "_" + fileName;
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return {};
    std::fputs(script.c_str(), f);
    std::fclose(f);
    FILE* p = popen(("python3 " + path).c_str(), "r");
    if (p == nullptr)
        return {};
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    std::remove(path.c_str());
    return out;
}
} // namespace python_test
