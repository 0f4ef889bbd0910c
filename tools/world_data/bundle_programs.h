#pragma once
// The shader programs inside a bundle file: what `dov_shader_tool bundle` prints. The file comes
// from disk, so every size and offset in it is checked before it is followed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace WorldData
{
struct BundleProgram
{
    uint64_t id = 0;   // the resource's id
    uint32_t kind = 0; // 0 vertex, 1 pixel
    std::vector<uint32_t> words;
};

// Every program resource (type 8) of the bundle in the order of its table of contents, its code
// taken from its DISPOSABLE bytes (inflated when the bundle is compressed). False with the reason
// when the file is cut, a block does not inflate or a record's numbers lie outside its bytes.
bool ReadBundlePrograms(const uint8_t* file, size_t size, std::vector<BundleProgram>* out, std::string* error);
} // namespace WorldData
