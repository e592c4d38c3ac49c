#pragma once

#include "app/Window1.h"
#include "model/ControlModel.h"
#include "protocol/Levels.h"

// The scale and the range the level fields are read in, as the window's model holds them.
inline ValueScale CurrentScale(const Window1 &w) {
    return w.model()->scale();
}

inline HdmiRange CurrentRange(const Window1 &w) {
    return w.model()->range();
}
