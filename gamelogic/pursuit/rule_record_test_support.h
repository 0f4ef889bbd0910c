#pragma once
// A pursuit rule parameter record laid out in low memory as a loaded bundle holds it: the
// definition's field records, the instance and its data, installed as the pursuit manager's
// rule parameters. The caller fills the data block it gets back.
#include <cstring>

#include "gamelogic/pursuit/pursuit_manager.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"

namespace rule_record_test
{
// The data block of the instance (0x400 into the memory), zeroed.
template <size_t N>
uint8_t* InstallRuleRecord(loader_test::LowBlock& memory, PursuitManager& pursuit, const VastrelFieldRecord (&records)[N])
{
    uint8_t* base = memory.Base();
    std::memset(base, 0, 0x3000);
    auto* definition = reinterpret_cast<VastrelDefinition*>(base + 0x1000);
    auto* placed = reinterpret_cast<VastrelFieldRecord*>(base + 0x1000 + sizeof(VastrelDefinition));
    std::memcpy(placed, records, sizeof records);
    definition->fields = placed;
    definition->fieldCount = int32_t(N);
    auto* definitionEntry = reinterpret_cast<ResourceEntry*>(base + 0x2000);
    definitionEntry->data[MAIN] = memory.Address(0x1000);
    definitionEntry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + sizeof records);
    auto* instance = reinterpret_cast<VastrelInstance*>(base + 0x100);
    instance->definition.entry = definitionEntry;
    instance->definition.offset = 0;
    uint8_t* data = base + 0x400;
    instance->data = data;
    auto* instanceEntry = reinterpret_cast<ResourceEntry*>(base + 0x2100);
    instanceEntry->data[MAIN] = memory.Address(0x100);
    instanceEntry->size[MAIN] = uint32_t(sizeof(VastrelInstance));
    pursuit.ruleParameters.entry = instanceEntry;
    pursuit.ruleParameters.offset = 0;
    return data;
}
} // namespace rule_record_test
