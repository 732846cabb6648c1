#pragma once
// Transform lives with the object model; include this or Object.h.
#include "engine/core/Object.h"
