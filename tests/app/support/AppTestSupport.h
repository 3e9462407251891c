#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <memory>

#include "core/desktop/ApplicationProgress.h"

class QWidget;

namespace qm {
class Tdm;
class TFontTemplate;
class TProgramFontData;
class TQuillmarkDocument;
}  // namespace qm

namespace qm::test {

// The font data the program brings up at start (TProgramFontData: the Unicode
// data, the accent marks), which the test mains leave out: for the tests whose
// commands read it, as kerning and spacing do, for as long as it lives.
class TProgramFontDataScope {
public:
    TProgramFontDataScope();
    ~TProgramFontDataScope();
    Tdm& dm() const;

private:
    std::unique_ptr<TProgramFontData> fData;
};

// aTemplate joins aDocument's library and becomes its active template.
void UseTemplate(TQuillmarkDocument& aDocument, std::unique_ptr<TFontTemplate> aTemplate);

// Answers the next modal window that is shown: aAnswer runs inside that
// window's own event loop, once the window is up. One answer per call; calls
// queue up in order.
void AnswerNextModalDialog(std::function<void(QWidget* aDialog)> aAnswer);
// The answer of a key pressed on the window (Enter, Escape).
void PressKeyOnNextModalDialog(Qt::Key aKey);
// Answers still waiting for their window; tests check it is empty at the end.
int PendingModalAnswers();

// Serves events until aCondition holds; false when aDeadlineMs pass first. For
// what another process or the window system delivers: the deadline only ends a
// test that would otherwise wait for ever.
bool WaitFor(const std::function<bool()>& aCondition, int aDeadlineMs = 60000);

// Where screenshots of a test run are kept (the build's "test-artifacts").
QString ArtifactPath(const QString& aFileName);
// The window as the screen shows it (QScreen::grabWindow), saved as a PNG
// artefact under aName.
QImage GrabWindow(QWidget* aWindow, const QString& aName);
// Share of the pixels of aRect in aImage within aTolerance of aColor per channel.
double ColorShare(const QImage& aImage, const QRect& aRect, QRgb aColor, int aTolerance = 24);

// Presses Close on the progress dialog once it shows an error, for as long as
// it lives; counts the errors and keeps the last progress text (the error's).
class TCloseProgressOnError final : public IApplicationProcessListener {
public:
    TCloseProgressOnError();
    ~TCloseProgressOnError() override;
    void ProgressBegin(TApplicationProgress*) override {}
    void ProgressEnd(TApplicationProgress*) override {}
    void ProgressChanged(TApplicationProgress*, const QString& aAction, int32_t) override;
    void ProgressStateChanged(TApplicationProgress*, TApplicationProgressState aState) override;
    int Errors = 0;
    QString Last;
};

// Records the texts of the message boxes shown while it lives and answers each
// with Answer.
class TRecordedMessages {
public:
    TRecordedMessages();
    ~TRecordedMessages();
    QStringList Texts;
    int Answer;
};

// Set by the X11 test program's main when its private X server is running.
bool X11Available();
void SetX11Available(bool aValue);

}  // namespace qm::test

// Ends a test that needs the private X server when it is missing: a failure
// under QM_REQUIRE_TOOLS=1, a skip otherwise.
#define QM_REQUIRE_X11() \
    QM_REQUIRE_AVAILABLE(qm::test::X11Available(), "tool", QStringLiteral("Xvfb"))
