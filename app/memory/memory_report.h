#pragma once

class IOutputListener;

// The state of the default allocator and the arena wrappers as XML-like text, one line per
// write. A diagnostic: nothing calls it during normal running.
void WriteMemoryReport(IOutputListener* output);
