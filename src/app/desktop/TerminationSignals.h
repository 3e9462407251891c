#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace qm {

// Turns SIGTERM, SIGHUP and SIGINT (the session ending, the terminal closing,
// CTRL+C) into a call on the main thread's event loop, so the program ends
// through its normal end sequence (settings saved, temporary page files removed)
// instead of being cut off. One instance at a time; the previous handlers come
// back when it is destroyed.
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(std::function<void(int aSignal)> aOnSignal,
                                 QObject* aParent = nullptr);
    ~TTerminationSignals() override;

private:
    void Receive();

    std::function<void(int aSignal)> fOnSignal;
    QSocketNotifier* fNotifier = nullptr;
};

}  // namespace qm
