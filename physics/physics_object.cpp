#include "physics/physics_object.h"

PhysicsTypeToken PhysicsObject::kTypeToken = "PhysicsObject";
