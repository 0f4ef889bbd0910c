#pragma once
// Tests and harnesses only: runs the socket layer for as long as the object lives (when it was
// not running already), as the game's start-up does for its connections.
#include "netsdk/base/socket_layer.h"

class SocketLayerScope
{
public:
    SocketLayerScope() : m_started(SocketCreate(0) == 0) {}
    ~SocketLayerScope()
    {
        if (m_started)
            SocketDestroy(0);
    }
    SocketLayerScope(const SocketLayerScope&) = delete;
    SocketLayerScope& operator=(const SocketLayerScope&) = delete;

private:
    bool m_started;
};
