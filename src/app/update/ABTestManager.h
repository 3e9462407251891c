#pragma once

#include <QString>
#include <memory>

namespace qm {

// An experiment the program may run: its id, whether it is active and the
// variant this user sees.
class TAbstractABTest {
public:
    virtual ~TAbstractABTest() = default;
    virtual QString TestId() const = 0;
    bool Active() const { return fActive; }
    // Records the new state in the crash-report information.
    void SetActive(bool aValue);
    virtual QChar Variant() const { return u'A'; }

protected:
    // What a concrete test does when it is switched; nothing here.
    virtual void ActiveChanged() {}

private:
    bool fActive = false;
};

// The slot for at most one running experiment. Its id, state and variant go
// into crash reports. The program installs none; the slot is emptied when the
// process ends.
class TABTestManager {
public:
    // Frees the previous test; records "ab.id", "ab.active" and "ab.variant"
    // of a new one.
    void SetActiveTest(std::unique_ptr<TAbstractABTest> aTest);
    TAbstractABTest* ActiveTest() const { return fTest.get(); }
    // The variant of the test; a blank without one.
    QChar CurrentVariant() const;

private:
    std::unique_ptr<TAbstractABTest> fTest;
};

// The process's slot (main thread).
TABTestManager& ABTestManager();

}  // namespace qm
