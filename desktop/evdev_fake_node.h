/*
 * Replaces the joystick path lookup and the open, close, ioctl and write calls with lambdas that
 * act on one FakeNode. A test points g_node at its node and installs kFakeCalls before using the
 * wheel code, then reads back what was opened, uploaded, written, removed and closed. The bool
 * fields and the path choose which answers the calls give.
 */
#pragma once
// Tests only: a wheel's event device in the kernel's place, keeping what the force-feedback
// calls did to it.
#include "desktop/evdev_square_wave.h"

#include <cstring>
#include <string>
#include <vector>

namespace evdev_fake
{
struct FakeNode
{
    std::string path = "/dev/input/event7";
    bool square = true;
    bool refuseUpload = false;
    int opens = 0, closes = 0;
    int openFlags = 0;
    std::vector<ff_effect> uploads; // every upload and update, in turn
    std::vector<input_event> writes;
    std::vector<int> removed;
    // Starts above 0, so an id the fake gave differs from both a zeroed field and the -1 of a new
    // effect.
    int16_t nextId = 4;
};
// The table holds plain function pointers, which carry no context, so the lambdas find their node
// here. They dereference it unchecked.
inline FakeNode* g_node = nullptr;
constexpr int kFd = 41;

inline const desktop::EvdevCalls kFakeCalls = {
    [](SDL_Joystick*) -> const char* { return g_node->path.empty() ? nullptr : g_node->path.c_str(); },
    [](const char* path, int flags) {
        if (g_node->path != path)
            return -1;
        ++g_node->opens;
        g_node->openFlags = flags;
        return kFd;
    },
    [](int fd) {
        if (fd == kFd)
            ++g_node->closes;
        return 0;
    },
    [](int fd, unsigned long request, void* argument) {
        if (fd != kFd)
            return -1;
        // The request number encodes the buffer size, so this matches only a caller whose buffer
        // has the same (FF_MAX + 8) / 8 bytes.
        if (request == EVIOCGBIT(EV_FF, (FF_MAX + 8) / 8))
        {
            auto* bits = static_cast<uint8_t*>(argument);
            std::memset(bits, 0, (FF_MAX + 8) / 8);
            for (int bit : {FF_PERIODIC, FF_SINE, FF_CONSTANT, FF_SPRING, FF_GAIN})
                bits[bit / 8] = uint8_t(bits[bit / 8] | (1u << (bit % 8)));
            if (g_node->square)
                bits[FF_SQUARE / 8] = uint8_t(bits[FF_SQUARE / 8] | (1u << (FF_SQUARE % 8)));
            return 0;
        }
        if (request == EVIOCSFF)
        {
            if (g_node->refuseUpload)
                return -1;
            auto* effect = static_cast<ff_effect*>(argument);
            // The new id goes back through the caller's record, which is how the caller's next
            // upload becomes an update. An id already given is kept.
            if (effect->id < 0)
                effect->id = g_node->nextId++;
            g_node->uploads.push_back(*effect);
            return 0;
        }
        if (request == EVIOCRMFF)
        {
            // The argument is the id itself, not a pointer to one.
            g_node->removed.push_back(int(reinterpret_cast<intptr_t>(argument)));
            return 0;
        }
        return -1;
    },
    [](int fd, const void* data, size_t size) -> ssize_t {
        if (fd != kFd || size != sizeof(input_event))
            return -1;
        input_event event;
        std::memcpy(&event, data, size);
        g_node->writes.push_back(event);
        return ssize_t(size);
    },
};
} // namespace evdev_fake
