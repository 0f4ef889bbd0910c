#pragma once
#include "camera/camera_context.h"

// What the camera collision reads of the traffic, which sits above the cameras: the traffic
// system's active set, and one vehicle's world matrix and its model's box half extents. Without
// a traffic module the set is null and no vehicle is found.
void InstallCameraTrafficLinks(CameraVehicleLinks& links);
