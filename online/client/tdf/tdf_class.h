/*
 * Turns a table of members into a complete message class. The class macros hand small per-member
 * macros to the table, which expands them for each entry into fields, initialisers, visit calls
 * and accessors, while TdfMemberTraits supplies what differs by member type. A struct visits its
 * whole table in order; a union visits the member m_active names, and builds or destroys members
 * in place as that index changes. Clones come from cloneTdf, which constructs an object in the
 * group and lets Tdf::copyInto fill it. Entry order is checked at compile time, by tag for structs
 * and by index for unions.
 */
#pragma once
#include <cstdint>
#include <initializer_list>

#include "online/client/tdf/tdf_member.h"

// The pattern every generated message class follows, written once: a class is its member
// table. Each entry of a struct's table is
//
//     M(tag, Type, Name, visit arguments...)
//
// in ascending tag order (checked at compile time). The visit arguments are the member's
// default for numbers, enums and time values (also its initial value), and the default text
// and maximum length for strings; other kinds take none. Each entry gives a member mName with
// getName() and setName(...). For example:
//
//     #define CENSUS_DATA_MEMBERS(M) M(0xC27B8000u, uint32_t, CensusValue1, 0u) M(0xC29C2E00u, TdfString, Label, "", 33)
//     class CensusData : public Fenra::Tdf
//     {
//         FENRA_TDF_CLASS(CensusData, "Fenra::Example::CensusData", CENSUS_DATA_MEMBERS)
//         FENRA_TDF_REGISTERED(CensusData, 0xEB344310u)
//     };
//
// A union's table has an index in front, M(index, tag, Type, Name, visit arguments...), and
// its class is written with FENRA_TDF_UNION.
namespace Fenra
{
// The comparison is strict, so equal neighbours fail too: {0x10, 0x20} passes and {0x10, 0x10}
// does not. An empty or one-element list passes because the loop starts at the second element,
// which allows a class with an empty table. Union classes pass their indexes here, not their tags.
constexpr bool tdfTagsAscending(std::initializer_list<uint32_t> tags)
{
    for (size_t i = 1; i < tags.size(); ++i)
        if (tags.begin()[i - 1] >= tags.begin()[i])
            return false;
    return true;
}

// The clone of every generated class: made in the group, then copied into.
template <class T> T* cloneTdf(const T& source, MemoryGroup group)
{
    // The group form of operator new gives null when the group refuses, and the constructor is
    // then skipped. For a T derived from TdfUnion, overload resolution picks the union form of
    // copyInto, which chooses the active member before it copies.
    T* copy = new (group) T(group);
    if (copy != nullptr && !Tdf::copyInto(*copy, source))
    {
        // A failed copy has its numbers but empty strings, so the caller gets null instead of a
        // partial object. The delete goes through Tdf's destroying operator, which returns the
        // memory to the copy's own group.
        delete copy;
        return nullptr;
    }
    return copy;
}

// Deducing T lets the union macros destroy a member without spelling its storage type. When T is a
// number or an enum the call is a pseudo-destructor and does nothing. For a class it runs the
// destructor but does not free the object's own storage, which lies inside the union.
template <class T> void destroyTdfMember(T& member)
{
    member.~T();
}
} // namespace Fenra

// The comma after the last entry is allowed in a braced list, and an empty table leaves {}, an
// empty list.
#define FENRA_TDF_MEMBER_TAG(tag, ...) tag,
// Fields are declared in table order, the order in which FENRA_TDF_MEMBER_INIT lists them, so they
// are constructed as written and destroyed in reverse. The preprocessor splits an entry at its
// commas, so a Type with a comma outside parentheses, such as a template with two arguments, needs
// an alias.
#define FENRA_TDF_MEMBER_DECLARE(tag, Type, Name, ...) ::Fenra::TdfStorageOf<Type> m##Name;
// The leading comma continues the initialiser list after the Tdf base, so an empty table leaves
// just the base. __VA_OPT__ adds the second comma when there are visit arguments: an int32_t entry
// ending in -3 calls make(group, -3), and an entry without arguments calls make(group). The name
// group is the parameter of the constructor in FENRA_TDF_CLASS_STARTING, so the two must change
// together.
#define FENRA_TDF_MEMBER_INIT(tag, Type, Name, ...)                                                              \
    , m##Name(::Fenra::TdfMemberTraits<Type>::make(group __VA_OPT__(, ) __VA_ARGS__))
// The names visitor, root and other belong to the visit method in which this expands. The
// arguments are the ones make received, so a member starts with the value its visit passes as the
// default, unless INIT changes it. When reference is the object itself, both field arguments name
// the same field, so writing to the first also changes what the second reads.
#define FENRA_TDF_MEMBER_VISIT(tag, Type, Name, ...)                                                             \
    ::Fenra::TdfMemberTraits<Type>::visit(visitor, root, *this, tag, m##Name,                                     \
                                          other.m##Name __VA_OPT__(, ) __VA_ARGS__);
// With decltype(auto) a trait that returns a reference gives a reference here, and one that
// returns a value gives a value. The setter passes its arguments on unchanged,
// static_cast<Arguments&&> doing the work of std::forward, and the trait decides how many and
// which types it takes. Since the setter is a template, a wrong argument fails to compile where
// the setter is called, not where the table is written.
#define FENRA_TDF_MEMBER_ACCESSORS(tag, Type, Name, ...)                                                         \
    decltype(auto) get##Name() const { return ::Fenra::TdfMemberTraits<Type>::get(m##Name); }                    \
    decltype(auto) get##Name() { return ::Fenra::TdfMemberTraits<Type>::get(m##Name); }                          \
    template <class... Arguments> decltype(auto) set##Name(Arguments&&... arguments)                             \
    {                                                                                                            \
        return ::Fenra::TdfMemberTraits<Type>::set(m##Name, static_cast<Arguments&&>(arguments)...);             \
    }

// The names, construction, visit and clone of a struct class, and its members.
#define FENRA_TDF_CLASS(Class, FullName, MEMBERS) FENRA_TDF_CLASS_STARTING(Class, FullName, MEMBERS, )

// The same for a class whose constructor gives members a value other than the default their
// visit passes (a decode without the member then leaves the default): INIT is the constructor's
// body, for example mTokenType = 1;
#define FENRA_TDF_CLASS_STARTING(Class, FullName, MEMBERS, INIT)                                                 \
public:                                                                                                          \
    explicit Class(::Fenra::MemoryGroup group) : ::Fenra::Tdf(group) MEMBERS(FENRA_TDF_MEMBER_INIT) { INIT }     \
    ~Class() override = default;                                                                                 \
    void visit(::Fenra::TdfVisitor& visitor, ::Fenra::Tdf& root, const ::Fenra::Tdf& reference) override         \
    {                                                                                                            \
        [[maybe_unused]] const Class& other = static_cast<const Class&>(reference);                              \
        (void)visitor;                                                                                           \
        (void)root;                                                                                              \
        MEMBERS(FENRA_TDF_MEMBER_VISIT)                                                                          \
    }                                                                                                            \
    Class* clone(::Fenra::MemoryGroup group) const override { return ::Fenra::cloneTdf(*this, group); }         \
    const char* getClassName() const override { return #Class; }                                                \
    const char* getFullClassName() const override { return FullName; }                                          \
    MEMBERS(FENRA_TDF_MEMBER_ACCESSORS)                                                                          \
    static_assert(::Fenra::tdfTagsAscending({MEMBERS(FENRA_TDF_MEMBER_TAG)}), "members in ascending tag order"); \
                                                                                                                 \
private:                                                                                                         \
    MEMBERS(FENRA_TDF_MEMBER_DECLARE)                                                                            \
public:

// A registered class: its TDF id and the create function the registry calls.
#define FENRA_TDF_REGISTERED(Class, TdfIdValue)                                                                  \
public:                                                                                                          \
    static constexpr uint32_t TDF_ID = TdfIdValue;                                                               \
    uint32_t getTdfId() const override { return TDF_ID; }                                                        \
    bool isRegisteredTdf() const override { return true; }                                                       \
    static ::Fenra::Tdf* createTdf(::Fenra::MemoryGroup group) { return new (group) Class(group); }

#define FENRA_TDF_UNION_TAG(index, tag, ...) tag,
// Indexes become case labels in the union's switches, so they must be constants, and the ascending
// check also rules out duplicates. Index 127 must stay out of a table because m_active uses it for
// no member: a new union already compares equal to it, so switchActiveMember(127) would return
// without building anything. With no such entry, that call clears the union.
#define FENRA_TDF_UNION_INDEX(index, ...) index,
// These fields share the storage of the union Members. Its empty constructor and destructor are
// written out because a union with non-trivial class members has no usable implicit ones; they
// neither start nor end the life of a field. That is left to the construct and destroy macros, and
// m_active is the sole record of which field is alive.
#define FENRA_TDF_UNION_DECLARE(index, tag, Type, Name, ...) ::Fenra::TdfStorageOf<Type> m##Name;
// Expands inside switchActiveMember after destroyActiveMember, when no field is alive. Placement
// new starts the member's life; an assignment would act on an object that does not exist yet.
// m_active is set last, so it names a member only once that member is built. Going from index 0 to
// 2 takes m_active through 0, 127 and 2, and an index without a case ends at 127. The new member
// starts from its default, with nothing carried over from the old one.
#define FENRA_TDF_UNION_CONSTRUCT(index, tag, Type, Name, ...)                                                   \
    case index:                                                                                                  \
        ::new (&m_members.m##Name) ::Fenra::TdfStorageOf<Type>(                                                  \
            ::Fenra::TdfMemberTraits<Type>::make(getMemberMemoryGroup() __VA_OPT__(, ) __VA_ARGS__));            \
        m_active = index;                                                                                        \
        return;
// Chosen by m_active, so just the live field is destroyed. destroyActiveMember then sets kUnset,
// which makes a second call do nothing. The class destructor relies on this too, because ~Members
// ends no field.
#define FENRA_TDF_UNION_DESTROY(index, tag, Type, Name, ...)                                                     \
    case index:                                                                                                  \
        ::Fenra::destroyTdfMember(m_members.m##Name);                                                            \
        break;
// The index of this object selects the case. When other has a different member active, its field
// of this name is not alive and must not be read, so this object's own member serves as the
// reference: with 1 active here and 0 there, the visit gets the field of index 1 from this object
// twice. Both operands are lvalues, so the conditional copies nothing. An unset union visits
// nothing, so a walk meant to fill one needs switchActiveMember first.
#define FENRA_TDF_UNION_VISIT(index, tag, Type, Name, ...)                                                       \
    case index:                                                                                                  \
        ::Fenra::TdfMemberTraits<Type>::visit(visitor, root, *this, tag, m_members.m##Name,                      \
                                              other.m_active == index ? other.m_members.m##Name                  \
                                                                      : m_members.m##Name __VA_OPT__(, )         \
                                                                            __VA_ARGS__);                        \
        break;
// The setter switches first so that the field is alive when the trait writes to it. If the index
// is already active, the switch returns early and the member is changed in place. Otherwise the
// previous member is destroyed, so a pointer taken from a getter is valid only until another
// member is chosen.
#define FENRA_TDF_UNION_ACCESSORS(index, tag, Type, Name, ...)                                                   \
    /* The member, or null while another one is active. */                                                      \
    ::Fenra::TdfStorageOf<Type>* get##Name() { return m_active == index ? &m_members.m##Name : nullptr; }        \
    const ::Fenra::TdfStorageOf<Type>* get##Name() const                                                         \
    {                                                                                                            \
        return m_active == index ? &m_members.m##Name : nullptr;                                                 \
    }                                                                                                            \
    template <class... Arguments> decltype(auto) set##Name(Arguments&&... arguments)                             \
    {                                                                                                            \
        switchActiveMember(index);                                                                               \
        return ::Fenra::TdfMemberTraits<Type>::set(m_members.m##Name, static_cast<Arguments&&>(arguments)...);   \
    }

// A union class: at most one member lives at a time, made in the union's group when it becomes
// active and destroyed when another is chosen or the union goes.
#define FENRA_TDF_UNION(Class, FullName, MEMBERS)                                                                \
public:                                                                                                          \
    explicit Class(::Fenra::MemoryGroup group) : ::Fenra::TdfUnion(group) {}                                     \
    ~Class() override { destroyActiveMember(); }                                                                 \
    void visit(::Fenra::TdfVisitor& visitor, ::Fenra::Tdf& root, const ::Fenra::Tdf& reference) override         \
    {                                                                                                            \
        [[maybe_unused]] const Class& other = static_cast<const Class&>(reference);                              \
        switch (m_active)                                                                                        \
        {                                                                                                        \
            MEMBERS(FENRA_TDF_UNION_VISIT)                                                                       \
        default:                                                                                                 \
            (void)visitor;                                                                                       \
            (void)root;                                                                                          \
            break;                                                                                               \
        }                                                                                                        \
    }                                                                                                            \
    Class* clone(::Fenra::MemoryGroup group) const override { return ::Fenra::cloneTdf(*this, group); }         \
    const char* getClassName() const override { return #Class; }                                                \
    const char* getFullClassName() const override { return FullName; }                                          \
    /* An index the union does not have leaves it unset. */                                                     \
    void switchActiveMember(uint32_t index) override                                                             \
    {                                                                                                            \
        if (index == m_active)                                                                                   \
            return;                                                                                              \
        destroyActiveMember();                                                                                   \
        switch (index)                                                                                           \
        {                                                                                                        \
            MEMBERS(FENRA_TDF_UNION_CONSTRUCT)                                                                   \
        default:                                                                                                 \
            return;                                                                                              \
        }                                                                                                        \
    }                                                                                                            \
    uint32_t getActiveMemberIndex() const override { return m_active; }                                          \
    MEMBERS(FENRA_TDF_UNION_ACCESSORS)                                                                           \
    static_assert(::Fenra::tdfTagsAscending({MEMBERS(FENRA_TDF_UNION_INDEX)}), "members by index");             \
                                                                                                                 \
private:                                                                                                         \
    void destroyActiveMember()                                                                                   \
    {                                                                                                            \
        switch (m_active)                                                                                        \
        {                                                                                                        \
            MEMBERS(FENRA_TDF_UNION_DESTROY)                                                                     \
        default:                                                                                                 \
            break;                                                                                               \
        }                                                                                                        \
        m_active = kUnset;                                                                                       \
    }                                                                                                            \
    union Members                                                                                                \
    {                                                                                                            \
        Members() {}                                                                                             \
        ~Members() {}                                                                                            \
        MEMBERS(FENRA_TDF_UNION_DECLARE)                                                                         \
    } m_members;                                                                                                 \
    uint32_t m_active = kUnset;                                                                                  \
                                                                                                                 \
public:
