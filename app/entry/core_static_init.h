#pragma once

// What the core units set up before the process entry runs, made explicit so that nothing hangs
// on the order in which units are linked: the job managers exist, the online message classes of
// the start-up registrations are in the registry. Safe to call more than once. The well-known
// identifiers and the vector constants need nothing here: the compiler computes them.
void RunCoreStaticInitializers();
