#pragma once

#include <QtPlugin>

class VirtualHxt;

// A port whose generator runs in this process: its picture can be looked at directly instead of
// being inferred from the words it acknowledged.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    // The generator behind the open port; nullptr while none is open.
    virtual const VirtualHxt *screen() const = 0;
};
#define ScreenSource_iid "hxt2416.ScreenSource"
Q_DECLARE_INTERFACE(ScreenSource, ScreenSource_iid)
