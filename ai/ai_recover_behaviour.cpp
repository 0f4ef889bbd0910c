/*
 * Drives a car back to the road with full gas and full brake in turn, then returns control once it
 * points at the road and moves. Enter resets the timer, gas sign and contact latch that Update
 * carries between frames. Each Update picks a direction, tests whether to leave, flips the gas
 * sign if due and writes the controls last, so a frame that leaves writes none.
 */
#include <cmath>

#include "ai/ai_module.h"
#include "resource/ai_data.h"

void AIRecoverBehaviour::Enter(AIController& controller)
{
    AIPathFollowingBehaviour::Enter(controller);
    timer = 0.0f;
    gasSign = 1.0f;
    bounced = 0;
}

void AIRecoverBehaviour::Update(AIModule& module, float dt, AIFrameContext& context)
{
    (void)context;
    AIController& c = *owner;
    const AICarSnapshot* car = module.GetSnapshot(c.competitor);
    if (!module.ControllerHasSimulatedCar(c.slotIndex, true) || car == nullptr)
    {
        c.ReturnToPreviousBehaviour();
        return;
    }

    // Towards the road: the nearest node, or the path's second point once there is a path.
    float towardsX = 0.0f, towardsZ = 0.0f;
    if (c.path.count < 2)
    {
        const AIData* data = module.GetAIData();
        const uint16_t node = data != nullptr ? data->FindNearestNode(nullptr, car->position.x, car->position.y,
                                                                      car->position.z, nullptr, true, false, nullptr)
                                              : AINoNode;
        if (const AIRoadNode* n = node != AINoNode ? data->Node(node) : nullptr)
        {
            towardsX = n->x - car->position.x;
            towardsZ = n->z - car->position.z;
        }
    }
    else
    {
        towardsX = c.path.points[1].x - car->position.x;
        towardsZ = c.path.points[1].z - car->position.z;
    }
    const float length = std::sqrt(towardsX * towardsX + towardsZ * towardsZ);
    // A car exactly on its aim point would divide by zero, so the direction stays zero and side
    // below falls to -1.
    const float dirX = length > 0.0f ? towardsX / length : 0.0f;
    const float dirZ = length > 0.0f ? towardsZ / length : 0.0f;

    const float hx = car->flatHeading[0], hz = car->flatHeading[1];
    const KoMathVPU::Vector4& v = car->velocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float angle = VectorAngle2D({hx, hz}, {dirX, dirZ});
    if (angle < kAlignedAngle && speed > kMovingSpeed)
    {
        c.SetBehaviour(c.previous != nullptr ? c.previous : &c.idle);
        return;
    }

    timer += dt;
    const float side = hx * dirZ - hz * dirX > 0.0f ? 1.0f : -1.0f;
    if (timer > kFlipTime)
    {
        gasSign = -gasSign;
        timer = 0.0f;
    }
    if (timer > kBounceTime)
        bounced = 0;
    // The latch keeps a lasting contact from flipping the gas each frame. With 0.25 s frames and a
    // one-second bounce time, the timer may reach 1.0 with the latch held; the next frame clears
    // it and flips again.
    if ((car->flags & AICarSnapshot::kInContact) != 0 && bounced == 0)
    {
        gasSign = -gasSign;
        timer = 0.0f;
        bounced = 1;
    }
    const KoMathVPU::Vector4& f = car->forward;
    // Rolling backwards swings the nose the other way, so steering is mirrored; a standstill
    // counts as forward.
    const float along = v.x * f.x + v.y * f.y + v.z * f.z >= 0.0f ? 1.0f : -1.0f;

    AIControls controls = {};
    controls.gas = gasSign >= 0.0f ? gasSign : 0.0f;
    controls.brake = gasSign >= 0.0f ? 0.0f : -gasSign;
    controls.steering = side * along;
    c.SetControls(controls);
}
