#pragma once
#include <cstdint>

#include "core/math/vector.h"

// A class of the physics object family is told by the address of its token word, which holds a
// pointer to the class's name.
using PhysicsTypeToken = const char* const;

// The root of every object the vehicle world simulates: its small virtual interface, in slot
// order, through which the physics world steps it. Never made on its own.
class PhysicsObject
{
public:
    static PhysicsTypeToken kTypeToken;

    // 0: true for this class's token and its ancestors'.
    virtual bool IsA(const void* token) const { return token == &kTypeToken; }
    // 1: the class name.
    virtual const char* GetTypeToken() const { return kTypeToken; }
    // 2: the object's motion for one step.
    virtual void Update(const KoMathVPU::Vector4& dt, uint32_t stepArgument, void* world)
    {
        (void)dt;
        (void)stepArgument;
        (void)world;
    }
    // 3: after the physics step.
    virtual void PostStep(void* world, const KoMathVPU::Vector4& dt)
    {
        (void)world;
        (void)dt;
    }
    // 4: the end of a step that was not empty.
    virtual void EndStep(const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& dtArgument, void* world)
    {
        (void)dt;
        (void)dtArgument;
        (void)world;
    }
    // 5: has no effect on any state.
    virtual void RefreshShapes(void* argument) { (void)argument; }
    // 6: the body of a model part.
    virtual int32_t GetBodyForPart(int32_t part) const { return part; }
    // 7: the shape index of a part's n-th shape.
    virtual int32_t GetElementIndex(int32_t part, int32_t n) const
    {
        (void)part;
        return n;
    }

    // The object's entry in its pool, -1 for none.
    int32_t entryIndex = -1;

protected:
    PhysicsObject() = default;
    ~PhysicsObject() = default;
};
