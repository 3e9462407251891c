/*
 * Lets a test act while a modal dialog's own event loop holds its thread. Answers are queued
 * beforehand; an event filter on the application pairs each modal window shown with the oldest one
 * and posts it to that window. The progress listener posts its click in the same way, while
 * message boxes are replaced by a hook that records and returns. The rest waits on conditions by
 * serving events and measures screenshots.
 */
#include "AppTestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <deque>

#include "app/dialogs/ProgressDialog.h"
#include "app/main/document/QuillmarkDocument.h"
#include "core/desktop/ShellHooks.h"
#include "fontdata/GlobalFontData.h"
#include "fontdata/ProgramFontData.h"
#include "fontdata/ProgramResources.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

namespace qm::test {

// The library takes over the pointer, so aTemplate is empty afterwards. The index is worked out
// after Add: with two templates before, Count() is 3 and index 2 gets selected.
void UseTemplate(TQuillmarkDocument& aDocument, std::unique_ptr<TFontTemplate> aTemplate) {
    aDocument.Templates().Add(aTemplate.release());
    aDocument.SelectTemplate(int(aDocument.Templates().Count() - 1));
}

TProgramFontDataScope::TProgramFontDataScope() : fData(std::make_unique<TProgramFontData>()) {}

// Defaulted here because the header only forward-declares TProgramFontData, and unique_ptr needs
// the complete type to delete it.
TProgramFontDataScope::~TProgramFontDataScope() = default;

Tdm& TProgramFontDataScope::dm() const {
    return fData->dm();
}

TCloseProgressOnError::TCloseProgressOnError() {
    ApplicationProgress()->AddListener(this);
}

TCloseProgressOnError::~TCloseProgressOnError() {
    ApplicationProgress()->RemoveListener(this);
}

void TCloseProgressOnError::ProgressChanged(TApplicationProgress*, const QString& aAction,
                                            int32_t) {
    Last = aAction;
}

// Counts at once but clicks later through the queue. The lambda captures nothing of this object,
// so it may still run after the listener is gone; hidden progress dialogs are left alone.
void TCloseProgressOnError::ProgressStateChanged(TApplicationProgress*,
                                                 TApplicationProgressState aState) {
    if (aState != apsError) return;
    ++Errors;
    // Once the dialog's loop serves events again.
    QMetaObject::invokeMethod(
        qApp,
        [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<TProgressDialog*>(widget);
                    dialog && dialog->isVisible())
                    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        },
        Qt::QueuedConnection);
}

// The hook holds this, so the destructor has to take it out again. Answer is read at each call, so
// a test may change it between two messages.
TRecordedMessages::TRecordedMessages() : Answer(mrOk) {
    SetLocalizedMessageDlg([this](const QString& aMsg, TMsgDlgType, const TMsgDlgButtons&, int) {
        Texts.append(aMsg);
        return Answer;
    });
}

TRecordedMessages::~TRecordedMessages() {
    SetLocalizedMessageDlg(nullptr);
}

namespace {

bool gX11Available = false;

// Watches for modal windows being shown and hands each to the oldest answer.
class TModalAnswerer : public QObject {
public:
    std::deque<std::function<void(QWidget*)>> Answers;

    // Sees the events of the whole application. A window that is not modal uses up no answer, and
    // false lets the Show go on to its window.
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aEvent->type() != QEvent::Show || Answers.empty()) return false;
        auto* window = qobject_cast<QWidget*>(aWatched);
        if (!window || !window->isWindow() || !window->isModal()) return false;
        // Taken off the queue before it runs, so an answer that opens a second dialog leaves the
        // next answer to that one.
        std::function<void(QWidget*)> answer = std::move(Answers.front());
        Answers.pop_front();
        // Runs once the window's own loop serves events.
        QMetaObject::invokeMethod(
            window, [window, answer = std::move(answer)] { answer(window); }, Qt::QueuedConnection);
        return false;
    }
};

TModalAnswerer& Answerer() {
    // Built on first use, which must come after the QApplication exists; the filter is installed
    // once and stays for the rest of the process.
    static TModalAnswerer* answerer = [] {
        auto* result = new TModalAnswerer;
        qApp->installEventFilter(result);
        return result;
    }();
    return *answerer;
}

}  // namespace

void AnswerNextModalDialog(std::function<void(QWidget* aDialog)> aAnswer) {
    Answerer().Answers.push_back(std::move(aAnswer));
}

void PressKeyOnNextModalDialog(Qt::Key aKey) {
    AnswerNextModalDialog([aKey](QWidget* aDialog) { QTest::keyClick(aDialog, aKey); });
}

int PendingModalAnswers() {
    return int(Answerer().Answers.size());
}

// The condition is tested before the deadline, so one that already holds gives true even with a
// deadline of 0.
bool WaitFor(const std::function<bool()>& aCondition, int aDeadlineMs) {
    QDeadlineTimer deadline(aDeadlineMs);
    while (!aCondition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

QString ArtifactPath(const QString& aFileName) {
    const QString folder = QStringLiteral(QM_TEST_ARTIFACTS_DIR);
    QDir().mkpath(folder);
    return folder + u'/' + aFileName;
}

// Falls back to rendering the widget itself when the screen yields no pixmap. RGB32 has no alpha,
// so ColorShare compares plain colours.
QImage GrabWindow(QWidget* aWindow, const QString& aName) {
    QScreen* screen = aWindow->screen();
    const QPixmap pixmap = screen ? screen->grabWindow(aWindow->winId()) : QPixmap();
    QImage image = pixmap.isNull() ? aWindow->grab().toImage() : pixmap.toImage();
    image = image.convertToFormat(QImage::Format_RGB32);
    image.save(ArtifactPath(aName + QStringLiteral(".png")));
    return image;
}

// The share is of the part of aRect inside the image: if 40 of 100 pixels lie inside and 10 match,
// it is 0.25. An empty overlap gives 0 and avoids dividing by zero.
double ColorShare(const QImage& aImage, const QRect& aRect, QRgb aColor, int aTolerance) {
    const QRect area = aRect.intersected(aImage.rect());
    if (area.isEmpty()) return 0;
    qint64 matching = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = aImage.pixel(x, y);
            if (std::abs(qRed(pixel) - qRed(aColor)) <= aTolerance &&
                std::abs(qGreen(pixel) - qGreen(aColor)) <= aTolerance &&
                std::abs(qBlue(pixel) - qBlue(aColor)) <= aTolerance)
                ++matching;
        }
    return double(matching) / double(area.width() * area.height());
}

bool X11Available() {
    return gX11Available;
}

void SetX11Available(bool aValue) {
    gX11Available = aValue;
}

}  // namespace qm::test
