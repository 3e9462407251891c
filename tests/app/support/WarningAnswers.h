#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

namespace qm::test {

// Answers every wide warning that comes up, Yes (or OK) or No, and keeps
// what each said; a warning nobody expected is answered too, never left open.
class TWarningAnswers : public QObject {
public:
    explicit TWarningAnswers(bool aYes = true);
    ~TWarningAnswers() override;
    void SetYes(bool aYes) { fYes = aYes; }
    QStringList Messages;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    bool fYes;
};

// Makes the runs' warning lists show their dialog while it lives, answers each
// with OK, and keeps what each listed: its introduction and its warnings.
class TWarningLists : public QObject {
public:
    TWarningLists();
    ~TWarningLists() override;
    QStringList Intros;
    QList<QStringList> Lists;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
};

}  // namespace qm::test
