#pragma once
// Sets up one game link between two clients: builds the comm endpoint through the caller's
// constructor, makes it listen or connect on an address text and hands it over once it is
// connected. It can also let the two sides find each other on the local network, and announces
// and lists games there.
#include "netsdk/game/comm_ref.h"

#include <cstdint>

struct GmUtil;

using GmUtilConstructT = CommRef* (*)(int32_t maxWidth, int32_t inputDepth, int32_t outputDepth);

// Modes of GmUtilConnect.
constexpr uint32_t kGmUtilListen = 1;
constexpr uint32_t kGmUtilConnect = 2;
constexpr uint32_t kGmUtilFind = 3; // both sides announce; the higher address listens

GmUtil* GmUtilCreate();
void GmUtilDestroy(GmUtil* ref);
void GmUtilReset(GmUtil* ref);
int32_t GmUtilControl(GmUtil* ref, int32_t selector, int32_t value);
// The endpoint's listen or connect result (0 when it could not be built); -1 for a mode without
// bit 1 or 2 or without constructor.
int32_t GmUtilConnect(GmUtil* ref, uint32_t mode, const char* address, GmUtilConstructT constructor);
// The endpoint once it is connected (the utility keeps it), else null.
CommRef* GmUtilComplete(GmUtil* ref);
int32_t GmUtilStatus(GmUtil* ref, int32_t selector, void* buffer, int32_t size);
void GmUtilAdvertise(GmUtil* ref, const char* kind, const char* name, const char* note);
void GmUtilCancel(GmUtil* ref, const char* kind, const char* name);
uint32_t GmUtilLocate(GmUtil* ref, const char* kind, const char* name, uint32_t* localAddress);
// The number of lines written (name, note and service of each game of the kind), -1 when size is
// below 5.
int32_t GmUtilList(GmUtil* ref, const char* kind, char* buffer, int32_t size);
