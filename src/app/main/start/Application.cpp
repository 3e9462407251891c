/*
 * Wraps Qt's event delivery in a catch-all, because an exception must not pass through Qt's event
 * loop; the failed event counts as unhandled.
 */
#include "app/main/start/Application.h"

#include <exception>

#include "core/crash/ExceptionHandler.h"

namespace qm {

TApplication::TApplication(int& aArgc, char** aArgv) : QApplication(aArgc, aArgv) {}

bool TApplication::notify(QObject* aReceiver, QEvent* aEvent) {
    try {
        return QApplication::notify(aReceiver, aEvent);
    } catch (...) {
        TExceptionHandler::HandleApplicationException(std::current_exception());
    }
    return false;
}

}  // namespace qm
