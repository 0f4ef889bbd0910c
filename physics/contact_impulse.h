#pragma once
// Impulse magnitude along a contact normal between two bodies, for four restitution values at
// once: j = -(1 + e)(v_rel . n) / (k1 + k2), k_i = inverse mass + n . ((I_i^-1 (r_i x n)) x r_i),
// r_i the contact point relative to body i's world centre of mass. Each lane is made
// non-negative.
#include "physics/rigid_body.h"

void ContactImpulse(KoMathVPU::Vector4& out, const RigidBody& body1, const RigidBody& body2,
                    const KoMathVPU::Vector4& contactPoint, const KoMathVPU::Vector4& relativeVelocity,
                    const KoMathVPU::Vector4& normal, const KoMathVPU::Vector4& restitution);

// The same, also giving each body's term k_i in all four lanes.
void ContactImpulseWithTerms(KoMathVPU::Vector4& out, const RigidBody& body1, const RigidBody& body2,
                             const KoMathVPU::Vector4& contactPoint, const KoMathVPU::Vector4& relativeVelocity,
                             const KoMathVPU::Vector4& normal, const KoMathVPU::Vector4& restitution,
                             KoMathVPU::Vector4& term1, KoMathVPU::Vector4& term2);
