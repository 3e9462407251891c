#pragma once

#include <QApplication>

namespace qm {

// The program's application object: an exception that escapes an event handler
// is written to a crash report and shown, and the loop goes on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& aArgc, char** aArgv);

    bool notify(QObject* aReceiver, QEvent* aEvent) override;
};

}  // namespace qm
