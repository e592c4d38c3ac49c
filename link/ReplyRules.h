#pragma once

// The reply rules moved to the protocol layer; kept for existing includers.
#include "protocol/ReplyRules.h"
