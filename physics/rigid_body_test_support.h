#pragma once
#include "core/math/vector.h"
#include "physics/rigid_body.h"

// A reset body of the mass at the position, identity axes, the inertia of a unit sphere-like
// body (1 / mass on every axis).
inline void MakeTestBody(RigidBody& body, float mass, const KoMathVPU::Vector4& position)
{
    body.Reset();
    body.SetMass(KoMathVPU::Vector4Splat(mass));
    body.position = position;
    body.SetLocalInverseInertiaAndUpdate(KoMathVPU::Vector4{1.0f / mass, 1.0f / mass, 1.0f / mass, 0.0f});
}
