#pragma once

#include <QString>
#include <QtGlobal>
#include <mutex>
#include <vector>

namespace qm {

// Watches the application object connect to the window system. Qt ends a
// process whose platform cannot start (no display, a display that cannot be
// reached) with an abort, which the crash handling would take for a crash and
// report with a stack. While watching, that failure instead ends the program
// with one line on standard error and kNoWindowSystemExitCode. Qt's other
// messages of the start are held and handed on when the start succeeded.
//
//   TWindowSystemStart windowSystem;
//   TApplication application(argc, argv);
//   windowSystem.Succeeded();
class TWindowSystemStart {
public:
    static constexpr int kNoWindowSystemExitCode = 2;

    TWindowSystemStart();
    ~TWindowSystemStart();
    TWindowSystemStart(const TWindowSystemStart&) = delete;
    TWindowSystemStart& operator=(const TWindowSystemStart&) = delete;

    // Stops watching; the held messages go to the handler that was in place.
    void Succeeded();

private:
    struct THeldMessage {
        QtMsgType Type;
        QString Category;
        QString Text;
    };

    static void Handle(QtMsgType aType, const QMessageLogContext& aContext,
                       const QString& aMessage);
    [[noreturn]] void Fail(const QString& aFatal);

    QtMessageHandler fPrevious = nullptr;
    bool fWatching = false;
    std::mutex fLock;
    std::vector<THeldMessage> fHeld;
};

}  // namespace qm
