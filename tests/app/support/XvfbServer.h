#pragma once

#include <sys/types.h>
#include <QString>

namespace qm::test {

// A private X server for one test program: "Xvfb -displayfd", so parallel test
// programs never share a screen. The server ends with the object.
class TXvfbServer {
public:
    TXvfbServer() = default;
    ~TXvfbServer();
    TXvfbServer(const TXvfbServer&) = delete;
    TXvfbServer& operator=(const TXvfbServer&) = delete;

    // Starts the server with one screen of that size; false when Xvfb is missing
    // or does not come up. The display is then ":<n>".
    bool Start(int aWidth, int aHeight);
    QString Display() const { return fDisplay; }

private:
    pid_t fPid = -1;
    QString fDisplay;
};

}  // namespace qm::test
