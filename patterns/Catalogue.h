#pragma once

// The catalogue moved to the protocol layer; kept for existing includers.
#include "protocol/Catalogue.h"
