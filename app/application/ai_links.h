#pragma once
#include "ai/ai_links.h"

struct AIData;
struct HelicopterLinks;
struct RaceCarLinks;
class VehicleDamageManager;

// Fills in what the AI module reads of game logic, the race cars, the vehicle world and traffic,
// all found through the module directory when asked; `worldAIData` is the world controllers'
// road graph, which the module sets when it binds its data.
void InstallAILinks(AIModuleLinks& links, const AIData** worldAIData);

// The race cars' placement of an AI driver's car, from the competitor's AI controller.
void InstallDriverPoseLink(RaceCarLinks& links);
// The vehicle world's route point of a car, from its competitor's route record.
void InstallDriverRoutePointLink(VehicleDamageManager& damage);
// The helicopter's road path, seeded along the challenge route over the AI module's road graph.
void InstallHelicopterPathLink(HelicopterLinks& links);
