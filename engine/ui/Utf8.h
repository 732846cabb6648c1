#pragma once
// The UTF-8 helpers live in the core; texts and text fields use them from here too.
#include "engine/core/Utf8.h"
