#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "rtl/Exceptions.h"
#include "rtl/Format.h"

namespace qm {

// The exception of the font engine: table readers and writers, CFF, variation
// and layout code raise their errors as FontException.
QM_DECLARE_EXCEPTION(FontException, Exception);

[[noreturn]] void RaiseFontException(const QString& aMessage);
// Formats with Format's directives (%d, %s, ...). A format that does not fit
// its arguments still raises a FontException, with the formatting error as its
// text, so callers see one exception class whatever went wrong.
[[noreturn]] void RaiseFontExceptionFmt(const QString& aFormat, const TVarRecs& aArgs);

// Diagnostics of the CFF reader; deliberately ignored.
void FontWarningFmt(const QString& aFormat, const TVarRecs& aArgs);

// Asked before a code point is mapped or written; no code point is excluded.
bool IsExcludedCodepoint(int32_t aCodepoint);

// Soft problems found while reading font files. A warning never stops or
// changes a load, and the process-wide list keeps none, so it stays empty;
// readers on several threads may report at the same time. A run's own
// warnings reach its caller through a TWarningScope.
class TWarningCollector {
public:
    static void Add(const QString& aMessage);
    // Never raises: a format that does not fit its arguments gives the error text.
    static void AddFmt(const QString& aFormat, const TVarRecs& aArgs);
    static void Clear();
    static const QStringList& Warnings();

    // Tests watch the warnings of a load through a hook that sees every
    // warning's text; nullptr removes it. Set it only while no reader runs.
    using TWarningHook = void (*)(const QString& aMessage);
    static void SetHook(TWarningHook aHook);
};

// The warnings of one run (an import, an export) for its caller: while a scope
// lives, every warning its thread reports is appended to the scope's list, and
// to the lists of the scopes it was opened inside.
class TWarningScope {
public:
    explicit TWarningScope(QStringList& aList);
    ~TWarningScope();
    TWarningScope(const TWarningScope&) = delete;
    TWarningScope& operator=(const TWarningScope&) = delete;

    // False when a TWarningCapture kept the warning back.
    static bool Report(const QString& aMessage);

protected:
    TWarningScope(QStringList& aList, bool aCaptures);

private:
    QStringList& fList;
    TWarningScope* fOuter;
    bool fCaptures = false;
};

// The warnings of one task of a run that does its tasks side by side. While a
// capture lives, its thread's warnings go to its list alone: neither the
// scopes it was opened inside nor the hook see them. The run replays the
// lists on its own thread in the order of its tasks, so its warnings come in
// the order a run doing one task after the other gives, whichever thread did
// which task.
class TWarningCapture : public TWarningScope {
public:
    explicit TWarningCapture(QStringList& aList) : TWarningScope(aList, true) {}

    // Reports every warning of aList on the calling thread, as it was found.
    static void Replay(const QStringList& aList);
};

}  // namespace qm
