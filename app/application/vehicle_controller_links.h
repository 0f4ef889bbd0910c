#pragma once

// Fills in what the car controllers read of the vehicle world and game logic, and the world
// lights the car lighting reads. Calls whose
// owners keep nothing to answer yet stay empty.
void InstallVehicleControllerServices();
