#pragma once

// The join benchmark (bench/join_bench.cpp) includes the dialogs double by this name.
#include "support/scripteddialogs.h"
