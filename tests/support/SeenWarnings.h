#pragma once

// Keeps the warnings the engine gives (TWarningCollector) while it lives, in
// place of the collector's own list. One at a time.

#include <QString>
#include <QStringList>

#include "fontdata/FontException.h"

namespace qm::test {

class TSeenWarnings {
public:
    TSeenWarnings() {
        Seen().clear();
        TWarningCollector::SetHook([](const QString& aMessage) { Seen().append(aMessage); });
    }
    ~TSeenWarnings() { TWarningCollector::SetHook(nullptr); }
    TSeenWarnings(const TSeenWarnings&) = delete;
    TSeenWarnings& operator=(const TSeenWarnings&) = delete;

    static QStringList& Seen() {
        static QStringList seen;
        return seen;
    }
    // Whether a warning holds aText.
    static bool Contains(const QString& aText) { return !Seen().filter(aText).isEmpty(); }
};

}  // namespace qm::test
