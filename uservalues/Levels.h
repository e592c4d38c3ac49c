#pragma once

// The level rules moved to the protocol layer; kept for existing includers.
#include "protocol/Levels.h"
