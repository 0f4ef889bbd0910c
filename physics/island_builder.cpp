/*
 * Sorts a frame's bodies into islands and packs what the solver reads for each island into one
 * shared index array. Bodies, contact sets and constraints are recorded first; either build then
 * turns the per-body constraint counts into an adjacency table and hands out island numbers, by
 * flood fill or by owning object. Assigning a body adds to its island's counts, which start from
 * the zeros left by Reset. LayOut comes last and once per build, because it replaces those counts
 * with the final list lengths.
 */
#include "physics/island_builder.h"

#include <cassert>
#include <cstring>
#include <initializer_list>

#include "physics/physics_object.h"
#include "physics/rigid_body.h"

void IslandBuilder::Reset()
{
    for (IslandBody& b : m_bodies)
        b = IslandBody{IslandBody::kNone, IslandBody::kNone, 0, IslandBody::kNone, IslandBody::kNoFamily, 0};
    std::memset(m_islands, 0, sizeof m_islands);
    // The reference array is not cleared; a count of 0 puts old entries out of reach of the loops,
    // which stop at the count.
    m_referenceCount = 0;
    m_islandCount = 0;
}

void IslandBuilder::MarkPresent(uint32_t body)
{
    if (body < kIslandBodyCapacity)
        m_bodies[body].present = 1;
}

void IslandBuilder::SetContactSet(uint32_t body, uint8_t family, uint16_t set)
{
    if (body >= kIslandBodyCapacity || family >= kContactSetFamilies)
        return;
    m_bodies[body].family = family;
    m_bodies[body].contactSet = set;
}

void IslandBuilder::AddContactSet(uint32_t body, uint8_t family, uint16_t set)
{
    if (body >= kIslandBodyCapacity || family >= kContactSetFamilies)
        return;
    SetContactSet(body, family, set);
    const uint16_t island = m_bodies[body].island;
    // Before a build m_islandCount is 0, so nothing is counted here and AssignBody counts the set
    // instead. After one, the count must grow before LayOut, which sizes the family list from it.
    if (island < m_islandCount)
        ++m_islands[island].familyCounts[family];
}

bool IslandBuilder::AddConstraint(uint8_t kind, uint16_t number, uint16_t bodyA, uint16_t bodyB)
{
    if (m_referenceCount >= kIslandReferenceCapacity || kind >= kIslandConstraintKinds)
        return false;
    // 0xFF means no island yet; real numbers end at 191, so they fit in 8 bits. A body number out
    // of range is stored but not counted.
    m_references[m_referenceCount++] = ConstraintRef{0xFF, kind, number, bodyA, bodyB};
    for (const uint16_t b : {bodyA, bodyB})
        if (b < kIslandBodyCapacity)
            ++m_bodies[b].constraintCount;
    return true;
}

void IslandBuilder::BuildAdjacency()
{
    // 1: offsets from the running sum of the counts, which then count again.
    uint32_t offset = 0;
    // With counts 2, 0, 1 the offsets come out as 0, 2, 2. Each count restarts at 0 as the write
    // position for the second pass and ends at its old value.
    for (IslandBody& b : m_bodies)
    {
        b.firstAdjacency = uint16_t(offset);
        offset += b.constraintCount;
        b.constraintCount = 0;
        b.island = IslandBody::kNone;
    }
    // 2: each reference in the adjacency of both its bodies.
    for (uint32_t r = 0; r < m_referenceCount; ++r)
        for (const uint16_t b : {m_references[r].bodyA, m_references[r].bodyB})
            if (b < kIslandBodyCapacity)
            {
                IslandBody& body = m_bodies[b];
                m_adjacency[body.firstAdjacency + body.constraintCount++] = uint16_t(r);
            }
}

void IslandBuilder::AssignBody(uint32_t body, uint32_t island)
{
    IslandBody& b = m_bodies[body];
    IslandRecord& record = m_islands[island];
    b.island = uint16_t(island);
    ++record.bodyCount;
    if (b.family < kContactSetFamilies)
        ++record.familyCounts[b.family];
    for (uint32_t e = 0; e < b.constraintCount; ++e)
    {
        // A reference between two bodies of one island passes here twice and adds 2 to the count.
        // Where the bodies lie in different islands, each island gets 1 and the reference keeps
        // the island assigned last.
        ConstraintRef& r = m_references[m_adjacency[b.firstAdjacency + e]];
        r.island = uint8_t(island);
        ++record.constraintCounts[r.kind];
    }
}

void IslandBuilder::FloodFrom(uint32_t start, uint32_t island)
{
    uint32_t depth = 0;
    // The island is set before the push, and that mark is what ends the walk on cycles.
    AssignBody(start, island);
    m_stack[depth++] = StackEntry{uint16_t(start), 0};
    while (depth > 0)
    {
        StackEntry& top = m_stack[depth - 1];
        const IslandBody& b = m_bodies[top.body];
        if (top.nextEdge >= b.constraintCount)
        {
            --depth;
            continue;
        }
        // nextEdge advances before the push, so when the other body is finished this one resumes
        // at its following edge.
        const ConstraintRef& r = m_references[m_adjacency[b.firstAdjacency + top.nextEdge++]];
        const uint16_t other = r.bodyA == top.body ? r.bodyB : r.bodyA;
        // An absent or out-of-range body is not crossed, so two bodies that both touch it stay in
        // separate islands unless something else links them.
        if (other >= kIslandBodyCapacity || !m_bodies[other].present ||
            m_bodies[other].island != IslandBody::kNone)
            continue;
        AssignBody(other, island);
        // Each body is entered once, so the stack never holds more than every body.
        m_stack[depth++] = StackEntry{other, 0};
    }
}

void IslandBuilder::Build()
{
    BuildAdjacency();
    uint32_t k = 0;
    for (uint32_t body = 0; body < kIslandBodyCapacity; ++body)
    {
        if (!m_bodies[body].present || m_bodies[body].island != IslandBody::kNone)
            continue;
        assert(k < kIslandCapacity);
        FloodFrom(body, k);
        ++k;
    }
    m_islandCount = k;
}

void IslandBuilder::BuildPerObject(PhysicsObject* const* objects, uint32_t count)
{
    BuildAdjacency();
    if (count > kIslandCapacity)
        count = kIslandCapacity;
    for (uint32_t i = 0; i < count; ++i)
    {
        // A null object still uses up its number and leaves an empty island, so island i keeps
        // matching object i.
        const PhysicsObject* object = objects != nullptr ? objects[i] : nullptr;
        for (int32_t j = 0; object != nullptr && j < object->bodyCount && j < PhysicsObject::kMaxBodies; ++j)
        {
            const RigidBody* body = object->bodies[j];
            if (body != nullptr && body->GetIndex() < kIslandBodyCapacity &&
                m_bodies[body->GetIndex()].island == IslandBody::kNone)
                AssignBody(body->GetIndex(), i);
        }
    }
    m_islandCount = count;
}

void IslandBuilder::JoinByPairContacts()
{
    // Each island's root is the lowest island it is joined to.
    uint16_t root[kIslandCapacity];
    for (uint32_t i = 0; i < m_islandCount; ++i)
        root[i] = uint16_t(i);
    // Path halving: each step points i at its grandparent and moves there, which shortens later
    // walks.
    const auto find = [&root](uint32_t i)
    {
        while (root[i] != i)
            i = root[i] = root[root[i]];
        return i;
    };
    bool joined = false;
    for (uint32_t r = 0; r < m_referenceCount; ++r)
    {
        const ConstraintRef& ref = m_references[r];
        if (ref.kind != 0 || ref.bodyA >= kIslandBodyCapacity || ref.bodyB >= kIslandBodyCapacity)
            continue;
        const uint32_t a = m_bodies[ref.bodyA].island;
        const uint32_t b = m_bodies[ref.bodyB].island;
        if (a >= m_islandCount || b >= m_islandCount)
            continue;
        const uint32_t ra = find(a), rb = find(b);
        if (ra == rb)
            continue;
        // The lower root wins, so root[i] never exceeds i; the renumbering below depends on that.
        root[ra > rb ? ra : rb] = uint16_t(ra < rb ? ra : rb);
        joined = true;
    }
    if (!joined)
        return;
    // Roots keep their order; a root's number never exceeds its old one, and every island joins
    // a root below it, so the records move down in place.
    uint16_t number[kIslandCapacity];
    uint32_t count = 0;
    // If island 2 of four joined 0, number becomes 0, 1, 0, 2 and record 3 moves into slot 2. That
    // slot is free by then, because its counts were added to record 0 on an earlier pass.
    for (uint32_t i = 0; i < m_islandCount; ++i)
    {
        const uint32_t r = find(i);
        if (r == i)
        {
            number[i] = uint16_t(count++);
            if (number[i] != i)
                m_islands[number[i]] = m_islands[i];
            continue;
        }
        number[i] = number[r];
        IslandRecord& into = m_islands[number[r]];
        const IslandRecord& from = m_islands[i];
        into.bodyCount = int16_t(into.bodyCount + from.bodyCount);
        for (uint32_t f = 0; f < kContactSetFamilies; ++f)
            into.familyCounts[f] = int16_t(into.familyCounts[f] + from.familyCounts[f]);
        for (uint32_t k = 0; k < kIslandConstraintKinds; ++k)
            into.constraintCounts[k] = int16_t(into.constraintCounts[k] + from.constraintCounts[k]);
    }
    for (uint32_t i = count; i < m_islandCount; ++i)
        std::memset(&m_islands[i], 0, sizeof m_islands[i]);
    // Unassigned bodies (0xFFFF) and references (0xFF) lie above the island count and keep their
    // marks.
    for (IslandBody& b : m_bodies)
        if (b.island < m_islandCount)
            b.island = number[b.island];
    for (uint32_t r = 0; r < m_referenceCount; ++r)
        if (m_references[r].island < m_islandCount)
            m_references[r].island = uint8_t(number[m_references[r].island]);
    m_islandCount = count;
}

void IslandBuilder::LayOut()
{
    // Carve each island's lists in order; a reference is counted from each of its bodies, so
    // its list takes half the count (a one-body reference, counted once, rounds up).
    uint32_t cursor = 0;
    constexpr uint32_t kArea = sizeof m_indexArea / sizeof m_indexArea[0];
    const auto carve = [this, &cursor](uint32_t n) -> uint16_t*
    {
        uint16_t* list = m_indexArea + (cursor < kArea ? cursor : kArea);
        cursor = cursor + n < kArea ? cursor + n : kArea;
        return list;
    };
    for (uint32_t i = 0; i < m_islandCount; ++i)
    {
        // Each count gives the size to reserve, then restarts at 0 as the write position of the
        // fill below. A reference met from both bodies has count 2 and takes (2 + 1) / 2 = 1 slot.
        IslandRecord& r = m_islands[i];
        r.bodies = carve(uint32_t(r.bodyCount));
        r.bodyCount = 0;
        for (uint32_t f = 0; f < kContactSetFamilies; ++f)
        {
            r.families[f] = carve(uint32_t(r.familyCounts[f]));
            r.familyCounts[f] = 0;
        }
        for (uint32_t k = 0; k < kIslandConstraintKinds; ++k)
        {
            r.constraints[k] = carve((uint32_t(r.constraintCounts[k]) + 1) / 2);
            r.constraintCounts[k] = 0;
        }
    }
    // Ascending, so the body lists come out sorted whatever order the flood fill took.
    for (uint32_t body = 0; body < kIslandBodyCapacity; ++body)
    {
        const IslandBody& b = m_bodies[body];
        if (b.island >= m_islandCount)
            continue;
        IslandRecord& r = m_islands[b.island];
        r.bodies[r.bodyCount++] = uint16_t(body);
        // The solver reads the sets through these lists: they name the set, not the body.
        if (b.family < kContactSetFamilies)
            r.families[b.family][r.familyCounts[b.family]++] = b.contactSet;
    }
    // Constraint lists keep the order in which the references were added.
    for (uint32_t i = 0; i < m_referenceCount; ++i)
    {
        const ConstraintRef& ref = m_references[i];
        if (ref.island >= m_islandCount)
            continue;
        IslandRecord& r = m_islands[ref.island];
        r.constraints[ref.kind][r.constraintCounts[ref.kind]++] = ref.number;
    }
}
