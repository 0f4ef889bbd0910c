// Shader bytecode from a bundle: the embedded constant table is read with every offset bounded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/shader_constant_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    const uint32_t bytes = uint32_t(size);
    platform::ShaderBytecodeSize(copy.data(), bytes);
    platform::ShaderConstantTable* table = nullptr;
    platform::ReadShaderConstantTable(copy.data(), bytes, platform::kConstantTableLargeAddressAware, &table);
    for (uint32_t i = 0; i < table->ConstantCount(); ++i)
    {
        platform::ShaderConstantInfo info{};
        uint32_t n = 1;
        table->GetConstantDesc(table->GetConstant(0, i), &info, &n);
    }
    table->Release();
    return 0;
}
