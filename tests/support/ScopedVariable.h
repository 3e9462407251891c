#pragma once

// An environment variable set for a scope and restored (or removed again) when
// the scope ends; programs started meanwhile see the value. Free of GoogleTest.

#include <QByteArray>
#include <QtGlobal>

namespace qm::test {

class TScopedVariable {
public:
    TScopedVariable(const char* aName, const QByteArray& aValue)
        : fName(aName), fOld(qgetenv(aName)), fHad(qEnvironmentVariableIsSet(aName)) {
        qputenv(aName, aValue);
    }
    ~TScopedVariable() {
        if (fHad)
            qputenv(fName, fOld);
        else
            qunsetenv(fName);
    }
    TScopedVariable(const TScopedVariable&) = delete;
    TScopedVariable& operator=(const TScopedVariable&) = delete;

private:
    const char* fName;
    QByteArray fOld;
    bool fHad;
};

}  // namespace qm::test
