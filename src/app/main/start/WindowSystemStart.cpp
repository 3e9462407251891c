#include "app/main/start/WindowSystemStart.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "core/system/SystemUtils.h"

namespace qm {

namespace {

// The watching object; Qt's message handler is a plain function.
std::atomic<TWindowSystemStart*> gWatching{nullptr};

// The line printed for a failed start: aFatal is Qt's fatal message, aReasons
// the platform's messages before it, aDisplay and aWaylandDisplay the
// environment's values.
QString FailureLine(const QString& aFatal, const std::vector<QString>& aReasons,
                    const QString& aDisplay, const QString& aWaylandDisplay) {
    const QString program = TSystemUtils::AppName();
    if (aDisplay.isEmpty() && aWaylandDisplay.isEmpty())
        return QStringLiteral(
                   "%1: cannot start without a display (DISPLAY is not set); start it "
                   "in a desktop session.")
            .arg(program);
    // The window system's own reason comes before Qt's general fatal text.
    QString reason = aReasons.empty() ? aFatal.section(u'\n', 0, 0) : aReasons.front();
    reason = reason.simplified();
    const QString display = aDisplay.isEmpty() ? aWaylandDisplay : aDisplay;
    return QStringLiteral("%1: cannot start: the display \"%2\" could not be opened (%3).")
        .arg(program, display, reason);
}

}  // namespace

TWindowSystemStart::TWindowSystemStart() {
    TWindowSystemStart* none = nullptr;
    if (!gWatching.compare_exchange_strong(none, this)) return;
    fWatching = true;
    fPrevious = qInstallMessageHandler(&TWindowSystemStart::Handle);
}

TWindowSystemStart::~TWindowSystemStart() {
    Succeeded();
}

void TWindowSystemStart::Succeeded() {
    std::vector<THeldMessage> held;
    {
        std::lock_guard lock(fLock);
        if (!fWatching) return;
        fWatching = false;
        held.swap(fHeld);
    }
    qInstallMessageHandler(fPrevious);
    gWatching = nullptr;
    for (const THeldMessage& message : held) {
        const QByteArray category = message.Category.toUtf8();
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        if (fPrevious != nullptr) fPrevious(message.Type, context, message.Text);
    }
}

void TWindowSystemStart::Handle(QtMsgType aType, const QMessageLogContext& aContext,
                                const QString& aMessage) {
    TWindowSystemStart* self = gWatching;
    if (self == nullptr) return;
    if (aType == QtFatalMsg) self->Fail(aMessage);
    std::lock_guard lock(self->fLock);
    self->fHeld.push_back({aType, QString::fromUtf8(aContext.category), aMessage});
}

void TWindowSystemStart::Fail(const QString& aFatal) {
    std::vector<QString> reasons;
    {
        std::lock_guard lock(fLock);
        // The platform's own messages (qt.qpa.*): what failed to connect.
        for (const THeldMessage& message : fHeld)
            if (message.Type != QtDebugMsg && message.Type != QtInfoMsg &&
                message.Category.startsWith(QLatin1String("qt.qpa")))
                reasons.push_back(message.Text);
    }
    const QString line = FailureLine(aFatal, reasons, qEnvironmentVariable("DISPLAY"),
                                     qEnvironmentVariable("WAYLAND_DISPLAY")) +
                         u'\n';
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // Nothing of the half-made application may run at exit.
    std::_Exit(kNoWindowSystemExitCode);
}

}  // namespace qm
