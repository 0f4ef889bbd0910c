#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/joints.h"
#include "platform/ptr32.h"

class RigidBody;
struct PhysicsShape;

// A class of the physics object family is told by the address of its token word, which holds a
// pointer to the class's name.
using PhysicsTypeToken = const char* const;

// A model as its loaded data holds it (32-bit fields): parts, each with its local matrix and five
// shape lists, the attachment list first.
struct PhysicsModelShapeList
{
    Ptr32<uint8_t> entries;
    uint32_t count;
};

struct alignas(16) PhysicsModelAttachment
{
    KoMathVPU::Matrix44 local;
};

struct alignas(16) PhysicsModelPart
{
    KoMathVPU::Matrix44 local;
    // The attachment list, then the second to fifth lists.
    PhysicsModelShapeList lists[5];

    const PhysicsModelAttachment* GetAttachment(uint32_t j) const
    {
        return reinterpret_cast<const PhysicsModelAttachment*>(lists[0].entries.Get()) + j;
    }
};

struct PhysicsModelRecord
{
    Ptr32<PhysicsModelPart> parts;
    uint32_t partCount;
    int32_t wheelPartIds[4];
    // Word 17 of this record is the chassis part index.
    Ptr32<uint32_t> chassisInfo;
};

// The model handle: the resource whose word 10 holds the model record table, and the record's
// byte offset in it.
struct PhysicsModelHandle
{
    static constexpr uint32_t kRecordTableWord = 10;

    const uint8_t* resource = nullptr;
    uint32_t offset = 0;

    const PhysicsModelRecord* Get() const;
};

struct CollisionWorld;

// The root of every object the vehicle world simulates: its small virtual interface, in slot
// order, through which the physics world steps it, and the body set of bodies, joints and
// shapes that every object holds. Never made on its own. Main thread only, between physics
// steps.
class PhysicsObject
{
public:
    static PhysicsTypeToken kTypeToken;
    static constexpr int32_t kMaxBodies = 5;
    static constexpr int32_t kMaxJoints = 50;
    static constexpr int32_t kMaxShapes = 8;
    static constexpr int32_t kMaxExtraJoints = 10;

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
    // 4: the end of a step that was not empty: the bounding sphere follows the object.
    virtual void EndStep(const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& dtArgument, void* world)
    {
        (void)dt;
        (void)dtArgument;
        (void)world;
        UpdateBoundingSphere();
    }
    // 5: has no effect on any state.
    virtual void RefreshShapes(void* argument) { (void)argument; }
    // 6: the body of a model part: the part index itself.
    virtual int32_t GetBodyForPart(int32_t part) const { return part; }
    // 7: the index in `shapes` of a part's n-th shape, counted through the model's shape lists.
    virtual int32_t GetElementIndex(int32_t part, int32_t n) const;

    // --- Body set ---
    // Empty arrays, unit bounds, no model, identity matrices, the sphere (0, 0, 0, 5), the step
    // parameters (1.5, 2, 1.5, 1.5), no chassis shape, no main body.
    void InitBase();
    void SetModel(const uint8_t* resource, uint32_t offset)
    {
        model.resource = resource;
        model.offset = offset;
    }
    // Bodies 1 to 4 for wheels 1 to 4, null for any other number.
    RigidBody* GetWheelBody(int32_t wheel) const;
    // Which of the object's shapes other objects collide with: the part shapes (shapes 4 on) or the
    // chassis shape take the marked or the unmarked objects; the wheel shapes (0 to 3) can be left
    // out of both.
    void UseChassisShapeForMarked(CollisionWorld& world);
    void UsePartShapesForMarked(CollisionWorld& world);
    void UseChassisShapeForUnmarked(CollisionWorld& world);
    void UsePartShapesForUnmarked(CollisionWorld& world);
    void ExcludeWheelShapes(CollisionWorld& world);
    // Places every part's body, then its attachments' shapes, then the chassis shape; a part or
    // attachment whose body or shape index falls outside the arrays is skipped.
    void SetPose(const KoMathVPU::Matrix44& world);
    // The shapes of every part's attachments, and the chassis shape, placed again on their
    // bodies' current poses; the bodies stay where they are. After the bodies moved on their own
    // (a velocity set with wheel spin, a set-up or a placement), the shapes catch up.
    void RefreshAttachments();
    void SetLinearVelocity(const KoMathVPU::Vector4& v);
    void SetAngularVelocity(const KoMathVPU::Vector4& w);
    // Strict per-lane tests of the main body's linear velocity and every body's angular velocity;
    // w lanes ignored. False without a main body.
    bool IsAtRest(const KoMathVPU::Vector4& linearLimit, const KoMathVPU::Vector4& angularLimit) const;
    void UpdateBoundingSphere();
    void Deactivate();
    void Activate();
    void SyncActivation();
    // Appends to the four arrays; false, and nothing stored, past the capacity.
    bool AddBody(RigidBody* body);
    bool AddJoint(Joint* joint);
    bool AddShape(PhysicsShape* shape);
    bool AddExtraJoint(Joint* joint);
    // The main body, or null.
    RigidBody* GetMainBody() const;
    // offsetMatrix times the main body's pose; identity-free objects without a main body give
    // the offset matrix alone.
    KoMathVPU::Matrix44 GetWorldMatrix() const;
    // The position of the main body; zero when that body carries the hidden flag (bit 1).
    KoMathVPU::Vector4 GetPosition() const;
    // The local box, and the bounding radius: the length of the box's largest reach per axis
    // plus the radius margin.
    void SetBounds(const KoMathVPU::Vector4& minimum, const KoMathVPU::Vector4& maximum);
    KoMathVPU::Vector4 GetRadiusMarginSplat() const { return KoMathVPU::Vector4Splat(radiusMargin); }
    void SetStepParameterX(const KoMathVPU::Vector4& v) { stepParameters.x = v.x; }
    void SetStepParameterY(const KoMathVPU::Vector4& v) { stepParameters.y = v.y; }

    // --- Record ---
    RigidBody* bodies[kMaxBodies] = {};
    Joint* joints[kMaxJoints] = {};
    PhysicsShape* shapes[kMaxShapes] = {};
    Joint* extraJoints[kMaxExtraJoints] = {};
    KoMathVPU::Vector4 localBoundsMin = {};
    KoMathVPU::Vector4 localBoundsMax = {};
    PhysicsModelHandle model;
    KoMathVPU::Matrix44 offsetMatrix = {};
    KoMathVPU::Matrix44 chassisShapeOffset = {};
    KoMathVPU::Vector4 boundingSphere = {};
    KoMathVPU::Vector4 stepParameters = {};
    uint32_t stepWord = 0;
    PhysicsShape* chassisShape = nullptr;
    // The triangle mesh of the world near the object (its triangle cache), null for none.
    PhysicsShape* meshShape = nullptr;
    int32_t reservedIndex = -1;
    int32_t bodyCount = 0;
    int32_t jointCount = 0;
    int32_t shapeCount = 0;
    int32_t extraJointCount = 0;
    int32_t mainBodyIndex = -1;
    float radiusMargin = 0.0f;
    // The object's entry in its pool, -1 for none.
    int32_t entryIndex = -1;

protected:
    PhysicsObject() = default;
    ~PhysicsObject() = default;

private:
    template <class F> void ForEachJoint(F&& f);
    // The body a part of the model moves, or null when its index falls outside the set.
    RigidBody* BodyOfPart(uint32_t part) const;
    // The part's attachment shapes at (attachment local) x pose.
    void PlaceAttachments(uint32_t part, const PhysicsModelPart& record,
                          const KoMathVPU::Matrix44& pose);
    void PlaceChassisShape();
};
