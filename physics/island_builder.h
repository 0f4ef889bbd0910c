#pragma once
#include <cstdint>

class PhysicsObject;

// Groups the bodies of one frame into islands (bodies joined by constraints, directly or through
// others) and lays out each island's lists of bodies, contact sets and constraints for the
// solver. Main thread only; rebuilt every frame.

constexpr uint32_t kIslandBodyCapacity = 192;
constexpr uint32_t kIslandReferenceCapacity = 804;
// Every lone body is an island of its own, so there can be as many islands as bodies.
constexpr uint32_t kIslandCapacity = kIslandBodyCapacity;
constexpr uint32_t kIslandConstraintKinds = 20;
constexpr uint32_t kContactSetFamilies = 3;

struct IslandBody
{
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint8_t kNoFamily = 255;

    uint16_t island;
    uint16_t firstAdjacency;
    uint16_t constraintCount;
    uint16_t contactSet;
    uint8_t family; // 0 one-body, 1 chassis, 2 vehicle
    uint8_t present;
};
static_assert(sizeof(IslandBody) == 10);

// One constraint between two bodies: kind 0 a pair contact set, 1..16 a joint of the first pool
// (its kind + 1), 17..19 a joint of the second pool (its kind + 17).
struct ConstraintRef
{
    uint8_t island;
    uint8_t kind;
    uint16_t number;
    uint16_t bodyA;
    uint16_t bodyB;
};
static_assert(sizeof(ConstraintRef) == 8);

// An island's lists, carved from the builder's shared index area.
struct IslandRecord
{
    uint16_t* bodies;
    int16_t bodyCount;
    uint16_t* families[kContactSetFamilies];
    int16_t familyCounts[kContactSetFamilies];
    uint16_t* constraints[kIslandConstraintKinds];
    int16_t constraintCounts[kIslandConstraintKinds];
};

class IslandBuilder
{
public:
    // Every body record empty, no references, every island's counts 0.
    void Reset();
    // A present body of the frame.
    void MarkPresent(uint32_t body);
    // The body's contact set (family 0, 1 or 2 and its number); ignored for a body out of range.
    void SetContactSet(uint32_t body, uint8_t family, uint16_t set);
    // After Build: the body's set, counted in its island's list of that family.
    void AddContactSet(uint32_t body, uint8_t family, uint16_t set);
    // A reference between the bodies, counted on both; false, and nothing added, when the
    // references are full or the kind is not one of the twenty.
    bool AddConstraint(uint8_t kind, uint16_t number, uint16_t bodyA, uint16_t bodyB);
    // Offsets, adjacency and the depth-first flood fill over the present bodies in body order.
    void Build();
    // Offsets and adjacency, then every body of object i in island i.
    void BuildPerObject(PhysicsObject* const* objects, uint32_t count);
    // After BuildPerObject: islands that a pair contact set (kind 0) links become one, keeping
    // the lower number, and the islands after it close up; objects that touch are then solved
    // together. Counts and references follow their bodies. Nothing changes without such a link.
    void JoinByPairContacts();
    // Each island's lists in order (bodies, the three contact-set families, the twenty
    // constraint kinds), filled.
    void LayOut();

    uint32_t GetIslandCount() const { return m_islandCount; }
    uint32_t GetReferenceCount() const { return m_referenceCount; }
    const IslandRecord& GetIsland(uint32_t i) const { return m_islands[i]; }
    const IslandBody& GetBody(uint32_t b) const { return m_bodies[b]; }
    const ConstraintRef& GetReference(uint32_t r) const { return m_references[r]; }

private:
    void BuildAdjacency();
    void AssignBody(uint32_t body, uint32_t island);
    void FloodFrom(uint32_t body, uint32_t island);

    struct StackEntry
    {
        uint16_t body;
        uint16_t nextEdge;
    };

    IslandBody m_bodies[kIslandBodyCapacity];
    uint16_t m_adjacency[2 * kIslandReferenceCapacity];
    StackEntry m_stack[kIslandBodyCapacity];
    ConstraintRef m_references[kIslandReferenceCapacity];
    // Room for every body in its island's body list and in one family list, and every
    // reference in one constraint list.
    uint16_t m_indexArea[2 * kIslandBodyCapacity + kIslandReferenceCapacity];
    IslandRecord m_islands[kIslandCapacity];
    uint32_t m_referenceCount = 0;
    uint32_t m_islandCount = 0;
};
