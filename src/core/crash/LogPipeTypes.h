#pragma once

#include <QString>
#include <cstdint>

namespace qm {

enum TMessageType : uint16_t {
    mtCommand,
    mtInfo,
    mtWatch,
    mtCounterTouch,
    mtCounterRelease,
    mtSystem,
    mtAlert
};

// One log entry as it travels to the log server.
struct TNamedPipeObject {
    uint32_t ConnectID = 0;
    uint32_t ThreadID = 0;
    double Time = 0;  // date-time: days since 1899-12-30
    TMessageType MessageType = mtInfo;
    int32_t Tag = 0;
    QString LogMessage;
};

}  // namespace qm
