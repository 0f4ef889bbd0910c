#pragma once
// The compacting arena lives beside the page runner now, below the UI module that also keeps one.
#include "ui/pages/ui_compacting_arena.h"
