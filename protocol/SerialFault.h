#pragma once

// How a port error is to be treated; the port backend classifies, the reply rules decide.
enum class SerialFault {
    DeviceLost, // adapter unplugged or device node gone
    Other,      // any other I/O error
};
