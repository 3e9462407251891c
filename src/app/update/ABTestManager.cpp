/*
 * Keeps one optional experiment and mirrors its id, state and variant into the crash information.
 * SetActiveTest stores all three; a later SetActive on the test updates only the state.
 */
#include "app/update/ABTestManager.h"

#include "core/crash/ExceptionHandler.h"

namespace qm {

namespace {

QString BoolText(bool aValue) {
    return aValue ? QStringLiteral("True") : QStringLiteral("False");
}

}  // namespace

void TAbstractABTest::SetActive(bool aValue) {
    fActive = aValue;
    // Runs after the field is set, so an override sees the new state through Active().
    ActiveChanged();
    TExceptionHandler::StoreInfo(QStringLiteral("ab.active"), BoolText(aValue));
}

void TABTestManager::SetActiveTest(std::unique_ptr<TAbstractABTest> aTest) {
    fTest = std::move(aTest);
    if (!fTest) return;
    TExceptionHandler::StoreInfo(QStringLiteral("ab.id"), fTest->TestId());
    TExceptionHandler::StoreInfo(QStringLiteral("ab.active"), BoolText(fTest->Active()));
    TExceptionHandler::StoreInfo(QStringLiteral("ab.variant"), QString(fTest->Variant()));
}

QChar TABTestManager::CurrentVariant() const {
    return fTest ? fTest->Variant() : QChar(u' ');
}

TABTestManager& ABTestManager() {
    static TABTestManager manager;
    return manager;
}

}  // namespace qm
