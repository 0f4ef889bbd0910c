#pragma once
// The HUD view models' registration helpers: a type registered into a binding manager the first
// time only, its properties written in order with their codes and descriptions, and the getters'
// typed writes of one answer.
#include <cstdint>
#include <cstring>

#include "core/text/crc.h"

#include "resource/binding/binding_manager.h"

namespace HudBindings
{
using Code = DovBinding::EBindingValueType;
// A keyed property takes any name: the getter is handed the name's hash minus one.
constexpr int32_t kKeyed = -1;

// True when the type was not yet in the manager and is now: its properties follow. A manager
// that already holds it (a second reporter, a second list) keeps its first registration.
inline bool BeginType(DovBinding::BindingManager& m, const char* name, uint32_t size, const char* description);

class TypeWriter
{
public:
    TypeWriter(DovBinding::BindingManager& manager, const char* type) : m_manager(manager), m_type(type) {}
    // A field of count elements (1: single-valued).
    void Field(const char* name, uint32_t offset, Code code, const char* description, int32_t count = 1,
               const char* referencedType = nullptr)
    {
        m_ok = m_manager.RegisterField(m_type, name, referencedType, offset, count, code, 0, description) && m_ok;
    }
    // A getter: count 1 is single-valued, more (or keyed) is handed the element index.
    void Method(const char* name, DovBinding::BindingGetter getter, int32_t count, Code code, const char* description,
                const char* referencedType = nullptr)
    {
        m_ok = m_manager.RegisterMethod(m_type, name, referencedType, getter, count, code, count == 1 ? 1 : 2,
                                        description) &&
               m_ok;
    }
    bool Ok() const { return m_ok; }

private:
    DovBinding::BindingManager& m_manager;
    const char* m_type;
    bool m_ok = true;
};

template <class T> bool Write(void* out, const T& value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}

inline bool BeginType(DovBinding::BindingManager& m, const char* name, uint32_t size, const char* description)
{
    if (m.FindType(StringCrc32(name)) != nullptr)
        return false;
    return m.RegisterType(name, size, description);
}
} // namespace HudBindings
