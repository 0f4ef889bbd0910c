#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/time/date_time.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/binding_path.h"

class FixedWideString;
struct KoRaster;

namespace DovBinding
{
struct BindingNode;

// The receiver of one evaluated value. Evaluate ends in exactly one call of a value slot or of
// one of the three failure slots. A derived reader answers the codes it supports; every value
// slot it leaves alone reports the code as unsupported.
class BindingReader
{
public:
    BindingReader(BindingPath* path, const BindingManager* manager) : m_path(path), m_manager(manager) {}

    virtual void ResetStatus() { m_failed = 0; }
    virtual uint32_t GetKind() { return 0; }
    virtual void OnInt64Pair(uint32_t low, uint32_t high);
    virtual void OnColour(uint32_t colour);
    virtual void OnTexture(const KoRaster* texture);
    virtual void OnMatrix44(const KoMathVPU::Matrix44* value);
    virtual void OnVector4(const KoMathVPU::Vector4* value);
    virtual void OnVector3(const KoMathVPU::Vector3* value);
    virtual void OnVector2(const KoMathVPU::Vector4* value);
    virtual void OnDateTime(::DateTime value);
    virtual void OnTimeMicroseconds(int64_t value);
    virtual void OnWideText(const FixedWideString* value);
    virtual void OnStringId(uint32_t value);
    virtual void OnUtf8Text(const char* value);
    virtual void OnText(const char* value);
    virtual void OnBool(uint8_t value);
    virtual void OnUInt32(uint32_t value);
    virtual void OnDouble(double value);
    virtual void OnInt64(int64_t value);
    virtual void OnInt32(int32_t value);
    virtual void OnInt16(int16_t value);
    virtual void OnFloat(float value);
    virtual void OnNull() = 0;
    virtual void OnIndexOutOfRange(uint32_t index) = 0;
    virtual void OnUnsupportedType(uint32_t valueCode) = 0;

    void Evaluate();

    // A resolved tree node: its record and value stand for the walk, its cache for the live read.
    void SetNode(const BindingNode* node) { m_node = node; }
    bool HasFailed() const { return m_failed != 0; }
    BindingPath* GetPath() const { return m_path; }
    const BindingManager* GetManager() const { return m_manager; }

protected:
    ~BindingReader() = default;

    // The path whose modifiers apply, or null when it has none.
    const BindingPath* Modifiers() const { return m_hasModifiers ? m_modifierPath : nullptr; }
    void Fail() { m_failed = 1; }
    // A read: the output is set for the evaluation only.
    void EvaluateInto(void* output)
    {
        m_output = output;
        Evaluate();
        m_output = nullptr;
    }
    // Writes one value to the output of a read in progress.
    template <class T> void StoreOutput(T value)
    {
        if (m_output != nullptr)
            *static_cast<T*>(m_output) = value;
    }

    BindingPath* m_path;
    const BindingNode* m_node = nullptr;
    uint32_t m_elementIndex = 0;
    const BindingPath* m_modifierPath = nullptr;
    uint8_t m_hasModifiers = 0;
    const BindingManager* m_manager;
    void* m_object = nullptr;
    const BindingPropertyRecord* m_property = nullptr;
    uint8_t m_failed = 0;
    void* m_output = nullptr;

private:
    // Fetches one element of size bytes from the cache, the getter or the field; false after
    // OnNull for a getter without a value.
    bool Fetch(void* out, uint32_t size);
    void Dispatch();
};
} // namespace DovBinding
