#pragma once

// Keeps the error and warning lines the program logs while it lives, from any
// thread, instead of writing them to standard error. One capture at a time.

#include <QString>
#include <QStringList>
#include <mutex>

#include "core/crash/LogCollector.h"

namespace qm::test {

class TLogCapture {
public:
    TLogCapture() {
        Clear();
        fPrevious = TLogCollector::SetLogWriter(&Write);
    }
    ~TLogCapture() { TLogCollector::SetLogWriter(fPrevious); }
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    // "error: <text>" or "warning: <text>", in the order they were logged.
    static QStringList Lines() {
        std::lock_guard<std::mutex> lock(Mutex());
        return Store();
    }
    static void Clear() {
        std::lock_guard<std::mutex> lock(Mutex());
        Store().clear();
    }
    // Whether a line holds aText.
    static bool Has(const QString& aText) { return !Lines().filter(aText).isEmpty(); }

private:
    static void Write(int32_t aTag, const QString& aMessage) {
        std::lock_guard<std::mutex> lock(Mutex());
        Store().append(
            (aTag == cLogTagError ? QStringLiteral("error: ") : QStringLiteral("warning: ")) +
            aMessage);
    }
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static QStringList& Store() {
        static QStringList lines;
        return lines;
    }

    TLogWriter fPrevious = nullptr;
};

}  // namespace qm::test
