#include "platform/video_capture.h"

#include <deque>
#include <map>
#include <mutex>

namespace platform::capture
{
namespace
{
struct Device
{
    DeviceDescription description;
    bool present = true;
    int32_t formatSet = -1;
};

struct Filter
{
    uint32_t device = 0; // index into the table
};

struct Graph
{
    FrameSink* sink = nullptr;
    FilterId filter = 0;
    bool rendered = false;
    bool running = false;
    std::deque<GraphEvent> events;
};

struct State
{
    std::recursive_mutex lock;
    std::vector<Device> devices;
    std::map<FilterId, Filter> filters;
    std::map<GraphId, Graph> graphs;
    uintptr_t nextId = 0x1000;
    bool enumeratorsFail = false;
    bool graphCreationFails = false;
    WindowHandle window = nullptr;
    Counters counters;
};

State& S()
{
    static State state;
    return state;
}

using Hold = std::lock_guard<std::recursive_mutex>;

// The table index of the n-th present device; -1 past the last.
int32_t PresentDevice(State& s, uint32_t n)
{
    for (uint32_t i = 0; i < s.devices.size(); ++i)
        if (s.devices[i].present && n-- == 0)
            return int32_t(i);
    return -1;
}

Device* DeviceOf(State& s, FilterId filter)
{
    auto f = s.filters.find(filter);
    if (f == s.filters.end() || f->second.device >= s.devices.size())
        return nullptr;
    Device& d = s.devices[f->second.device];
    return d.present ? &d : nullptr;
}

Graph* GraphOf(State& s, GraphId graph)
{
    auto g = s.graphs.find(graph);
    return g != s.graphs.end() ? &g->second : nullptr;
}

// The headers the device-change messages point to; they live as long as the program.
const DeviceChangeHeader kInterfaceHeader = {sizeof(DeviceChangeHeader), kDeviceTypeInterface, 0};

void Notify(State& s, uintptr_t event)
{
    if (s.window != nullptr)
        PostWindowMessage(s.window, kDeviceChangeMessage, event, reinterpret_cast<intptr_t>(&kInterfaceHeader));
}
} // namespace

void BeginThreadUse()
{
    State& s = S();
    Hold hold(s.lock);
    ++s.counters.threadUses;
}

void EndThreadUse()
{
    State& s = S();
    Hold hold(s.lock);
    if (s.counters.threadUses > 0)
        --s.counters.threadUses;
}

bool CanCreateEnumerators()
{
    State& s = S();
    Hold hold(s.lock);
    return !s.enumeratorsFail;
}

uint32_t GetDeviceCount()
{
    State& s = S();
    Hold hold(s.lock);
    if (s.enumeratorsFail)
        return 0;
    uint32_t n = 0;
    for (const Device& d : s.devices)
        n += d.present ? 1 : 0;
    return n;
}

bool GetDevice(uint32_t index, DeviceDescription& out)
{
    State& s = S();
    Hold hold(s.lock);
    const int32_t i = s.enumeratorsFail ? -1 : PresentDevice(s, index);
    if (i < 0)
        return false;
    out = s.devices[uint32_t(i)].description;
    return true;
}

FilterId BindDevice(uint32_t index)
{
    State& s = S();
    Hold hold(s.lock);
    const int32_t i = s.enumeratorsFail ? -1 : PresentDevice(s, index);
    if (i < 0 || !s.devices[uint32_t(i)].description.binds)
        return 0;
    const FilterId id = s.nextId;
    s.nextId += 0x10;
    s.filters[id] = Filter{uint32_t(i)};
    ++s.counters.filtersAlive;
    return id;
}

void ReleaseFilter(FilterId filter)
{
    State& s = S();
    Hold hold(s.lock);
    if (s.filters.erase(filter) != 0)
        --s.counters.filtersAlive;
}

uint32_t GetCapsBytes(FilterId filter)
{
    State& s = S();
    Hold hold(s.lock);
    const Device* d = DeviceOf(s, filter);
    return d != nullptr ? d->description.capsBytes : 0;
}

uint32_t GetFormatCount(FilterId filter)
{
    State& s = S();
    Hold hold(s.lock);
    const Device* d = DeviceOf(s, filter);
    return d != nullptr ? uint32_t(d->description.formats.size()) : 0;
}

bool GetFormat(FilterId filter, uint32_t index, MediaType& out)
{
    State& s = S();
    Hold hold(s.lock);
    const Device* d = DeviceOf(s, filter);
    if (d == nullptr || index >= d->description.formats.size())
        return false;
    out = d->description.formats[index];
    return true;
}

bool SetFormat(FilterId filter, uint32_t index)
{
    State& s = S();
    Hold hold(s.lock);
    Device* d = DeviceOf(s, filter);
    if (d == nullptr || index >= d->description.formats.size() || d->description.setFormatFails)
        return false;
    d->formatSet = int32_t(index);
    return true;
}

GraphId CreateGraph()
{
    State& s = S();
    Hold hold(s.lock);
    if (s.graphCreationFails)
        return 0;
    const GraphId id = s.nextId;
    s.nextId += 0x10;
    s.graphs[id] = Graph();
    ++s.counters.graphsAlive;
    return id;
}

bool AddSink(GraphId graph, FrameSink* sink)
{
    State& s = S();
    Hold hold(s.lock);
    Graph* g = GraphOf(s, graph);
    if (g == nullptr || sink == nullptr)
        return false;
    g->sink = sink;
    return true;
}

bool AddFilter(GraphId graph, FilterId filter)
{
    State& s = S();
    Hold hold(s.lock);
    Graph* g = GraphOf(s, graph);
    if (g == nullptr || DeviceOf(s, filter) == nullptr)
        return false;
    g->filter = filter;
    return true;
}

bool RenderPreview(GraphId graph, FilterId filter)
{
    State& s = S();
    Hold hold(s.lock);
    Graph* g = GraphOf(s, graph);
    Device* d = DeviceOf(s, filter);
    if (g == nullptr || d == nullptr || g->sink == nullptr || g->filter != filter || d->description.renderFails ||
        d->description.formats.empty())
        return false;
    const uint32_t chosen = d->formatSet >= 0 ? uint32_t(d->formatSet) : 0;
    const MediaType& type = d->description.formats[chosen];
    if (g->sink->CheckMediaType(&type) != kOk || g->sink->SetMediaType(type) != kOk)
        return false;
    g->rendered = true;
    return true;
}

bool Run(GraphId graph)
{
    State& s = S();
    Hold hold(s.lock);
    Graph* g = GraphOf(s, graph);
    const Device* d = g != nullptr ? DeviceOf(s, g->filter) : nullptr;
    if (g == nullptr || !g->rendered || d == nullptr || d->description.runFails)
        return false;
    g->running = true;
    ++s.counters.runs;
    return true;
}

void StopWhenReady(GraphId graph)
{
    State& s = S();
    Hold hold(s.lock);
    if (Graph* g = GraphOf(s, graph))
    {
        g->running = false;
        ++s.counters.stopRequests;
    }
}

bool NextEvent(GraphId graph, GraphEvent& out)
{
    State& s = S();
    Hold hold(s.lock);
    Graph* g = GraphOf(s, graph);
    if (g == nullptr || g->events.empty())
        return false;
    out = g->events.front();
    g->events.pop_front();
    return true;
}

void FreeEventParams(const GraphEvent&)
{
    State& s = S();
    Hold hold(s.lock);
    ++s.counters.eventsFreed;
}

void ReleaseGraph(GraphId graph)
{
    State& s = S();
    Hold hold(s.lock);
    if (s.graphs.erase(graph) != 0)
        --s.counters.graphsAlive;
}

void SetNotificationWindow(WindowHandle window)
{
    State& s = S();
    Hold hold(s.lock);
    s.window = window;
}

void ResetForTests()
{
    State& s = S();
    Hold hold(s.lock);
    s.devices.clear();
    s.filters.clear();
    s.graphs.clear();
    s.enumeratorsFail = false;
    s.graphCreationFails = false;
    s.window = nullptr;
    s.counters = Counters();
}

uint32_t AddDevice(const DeviceDescription& device)
{
    State& s = S();
    Hold hold(s.lock);
    s.devices.push_back(Device{device, true, -1});
    return uint32_t(s.devices.size() - 1);
}

void UnplugDevice(uint32_t index)
{
    State& s = S();
    Hold hold(s.lock);
    if (index >= s.devices.size() || !s.devices[index].present)
        return;
    for (auto& [id, g] : s.graphs)
    {
        auto f = s.filters.find(g.filter);
        if (f == s.filters.end() || f->second.device != index || !g.rendered)
            continue;
        g.running = false;
        g.events.push_back(GraphEvent{kEventDeviceLost, intptr_t(g.filter), 0});
    }
    s.devices[index].present = false;
    Notify(s, kDeviceRemoveComplete);
}

void PlugDevice(uint32_t index)
{
    State& s = S();
    Hold hold(s.lock);
    if (index >= s.devices.size() || s.devices[index].present)
        return;
    s.devices[index].present = true;
    s.devices[index].formatSet = -1;
    Notify(s, kDeviceArrival);
}

void SetEnumeratorsFail(bool fail)
{
    State& s = S();
    Hold hold(s.lock);
    s.enumeratorsFail = fail;
}

void SetGraphCreationFails(bool fail)
{
    State& s = S();
    Hold hold(s.lock);
    s.graphCreationFails = fail;
}

uint32_t DeliverFrame(const uint8_t* data, uint32_t bytes)
{
    State& s = S();
    Hold hold(s.lock);
    uint32_t taken = 0;
    for (auto& [id, g] : s.graphs)
        if (g.running && g.sink != nullptr && g.sink->DoRenderSample(data, bytes) == kOk)
            ++taken;
    return taken;
}

Counters GetCounters()
{
    State& s = S();
    Hold hold(s.lock);
    Counters c = s.counters;
    c.formatSet.clear();
    for (const Device& d : s.devices)
        c.formatSet.push_back(d.formatSet);
    return c;
}
} // namespace platform::capture
