#pragma once
// For tests: a network state registered with a binding manager of its own, as the game registers
// it, and its getters read back through that manager.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "network/network_module.h"
#include "network/network_module_bindings.h"
#include "resource/binding/binding_manager.h"

namespace online_test
{
class BoundNetworkState
{
public:
    static constexpr uint32_t kHeapBytes = 64 * 1024;

    explicit BoundNetworkState(NetworkModuleState& state) : m_state(state)
    {
        EXPECT_TRUE(m_heap.Init(m_block.data(), kHeapBytes));
        m_manager = std::make_unique<DovBinding::BindingManager>("Game Logic Module", &m_heap);
        registered = RegisterNetworkModuleState(*m_manager, &m_state);
    }
    BoundNetworkState(const BoundNetworkState&) = delete;
    BoundNetworkState& operator=(const BoundNetworkState&) = delete;

    DovBinding::BindingManager& Manager() const { return *m_manager; }
    const DovBinding::BindingPropertyRecord* Property(const char* name) const
    {
        return DovBinding::BindingManager::FindProperty(m_manager->FindType(StringCrc32("NetworkModuleState")),
                                                        StringCrc32(name));
    }
    // The getter's answer through the manager, at an element index counted from 1.
    template <class Value> bool Read(const char* name, Value& out, uint32_t element = 1) const
    {
        const DovBinding::BindingPropertyRecord* p = Property(name);
        return p != nullptr && m_manager->CallGetter(&m_state, &out, p->arity, p->location, element);
    }
    // A bool getter's byte; 0xEE when the getter failed or is missing.
    uint8_t Flag(const char* name) const
    {
        uint8_t flag = 0xEE;
        return Read(name, flag) ? flag : 0xEE;
    }

    bool registered = false;

private:
    NetworkModuleState& m_state;
    CallerBlock m_block{kHeapBytes};
    MemoryHeap m_heap;
    std::unique_ptr<DovBinding::BindingManager> m_manager;
};
} // namespace online_test
