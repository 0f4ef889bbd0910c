#pragma once
#include <cstdint>

// The name table of one enumeration of the online messages. Built at compile time and never
// changed. Values outside the table are legal; they simply have no name.
namespace Fenra
{
class TdfEnumMap
{
public:
    struct Entry
    {
        const char* name;
        int32_t value;
    };

    constexpr TdfEnumMap(const Entry* entries, uint32_t count) : m_entries(entries), m_count(count) {}

    // The first pair with the value; name (when given) gets its name, or "UNKNOWN" and false.
    bool findByValue(int32_t value, const char** name) const;
    // The first pair whose name equals the text ignoring ASCII letter case; false for null.
    bool findByName(const char* name, int32_t* value) const;
    bool exists(int32_t value) const;

    const Entry* getEntries() const { return m_entries; }
    uint32_t getCount() const { return m_count; }

private:
    const Entry* m_entries;
    uint32_t m_count;
};
} // namespace Fenra

// Defines tdfEnumMapOf(Enum) over the pairs given, in their order: FENRA_TDF_ENUM_MAP_OF(Mood,
// {"CALM", 0}, {"ANGRY", 1}).
#define FENRA_TDF_ENUM_MAP_OF(Enum, ...)                                                                         \
    const ::Fenra::TdfEnumMap& tdfEnumMapOf(Enum)                                                                \
    {                                                                                                            \
        static constexpr ::Fenra::TdfEnumMap::Entry kEntries[] = {__VA_ARGS__};                                  \
        static constexpr ::Fenra::TdfEnumMap kMap(kEntries, uint32_t(sizeof(kEntries) / sizeof(kEntries[0])));  \
        return kMap;                                                                                             \
    }
