#include "app/dialogs/RichViewDialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "app/components/RichUBBParser.h"
#include "app/forms/ResourceModule.h"
#include "core/system/SystemUtils.h"

static void InitShellResource() {
    Q_INIT_RESOURCE(shell);
}

namespace qm {

namespace {

constexpr int kHeaderHeight = 120;
constexpr int kDialogWidth = 560;
constexpr int kMinimumHeight = 300;
constexpr int kStep = 10;

}  // namespace

TRichViewDialog::TRichViewDialog(QWidget* aParent) : TOVBaseForm(aParent) {
    InitShellResource();
    ApplySystemFontAndColor(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    imgHeader = new QLabel(this);
    imgHeader->setObjectName(QStringLiteral("imgHeader"));
    imgHeader->setFixedHeight(kHeaderHeight);
    imgHeader->setScaledContents(true);
    imgHeader->setPixmap(
        QIcon(QStringLiteral(":/shell/header.svg")).pixmap(kDialogWidth, kHeaderHeight));
    layout->addWidget(imgHeader);
    pnlBackground = new QWidget(this);
    pnlBackground->setObjectName(QStringLiteral("pnlBackground"));
    pnlBackground->setAutoFillBackground(true);
    pnlBackground->setBackgroundRole(QPalette::Base);
    layout->addWidget(pnlBackground, 1);
    fBodyLayout = new QVBoxLayout(pnlBackground);
    rvContent = new QTextBrowser(pnlBackground);
    rvContent->setObjectName(QStringLiteral("rvContent"));
    rvContent->setFrameShape(QFrame::NoFrame);
    rvContent->setOpenLinks(false);
    rvContent->setOpenExternalLinks(false);
    rvContent->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    rvContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rvContent->document()->setDocumentMargin(10);
    fBodyLayout->addWidget(rvContent, 1);
    connect(rvContent, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& aUrl) { ClickLink(TRichUBBParser::LinkNumber(aUrl.toString())); });
    resize(kDialogWidth, 400);
}

TRichViewDialog::~TRichViewDialog() = default;

void TRichViewDialog::Rebuild() {
    fURLs.clear();
    TRichUBBParser parser(rvContent);
    parser.SetOnRegisterURL([this](int aNumber, const QString& aURL) {
        // Numbers run from 0 in every parse, so each one is the next index.
        fURLs.insert(std::min<qsizetype>(aNumber, fURLs.size()), aURL);
    });
    parser.LoadFromString(GetContent());
    parser.Parse();
    FitHeight();
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &TRichViewDialog::Rebuild,
                Qt::UniqueConnection);
}

void TRichViewDialog::FitHeight() {
    // A hidden dialog's layouts have not placed their children yet (each waits
    // for its widget's resize event): place them now, outer ones first.
    if (layout()) layout()->activate();
    for (QWidget* widget : QList<QWidget*>{this} + findChildren<QWidget*>())
        if (widget->layout()) widget->layout()->setGeometry(widget->rect());
    // What the dialog needs beside the view's text area stays the same while
    // the height changes; the text's height at the view's width does too. (A
    // hidden view's viewport learns its size only when shown: the view's own
    // rectangle is read instead; it has no frame and no vertical scroll bar.)
    const QRect area = rvContent->contentsRect();
    const int extra = height() - area.height();
    rvContent->document()->setTextWidth(area.width());
    const int needed = int(rvContent->document()->size().height());
    const auto fits = [&](int aHeight) { return needed <= aHeight - extra; };
    // In logical pixels: Qt scales the window for its screen itself.
    const int minimum = kMinimumHeight;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int maximum = screen ? screen->geometry().height() - 100 : 10000;
    int h = height();
    while (fits(h) && h > minimum)
        h -= kStep;
    while (!fits(h) && h + kStep < maximum)
        h += kStep;
    resize(width(), h + 2 * kStep);
}

void TRichViewDialog::ClickLink(int aNumber) {
    if (aNumber < 0 || aNumber >= fURLs.size()) return;
    const QString& target = fURLs[aNumber];
    if (target.isEmpty()) return;
    if (target.startsWith(u'$'))
        ExecuteJump(target.mid(1));
    else
        OpenLink(target);
}

void TRichViewDialog::OpenLink(const QString& aURL) {
    const QString scheme = QUrl(aURL).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("mailto"))
        return;
    TSystemUtils::LaunchFile(aURL);
}

void TRichViewDialog::ExecuteJump(const QString&) {}

QString TRichViewDialog::GetContent() const {
    return QString();
}

void TRichViewDialog::LanguageChanged(const QString&) {
    Rebuild();
}

}  // namespace qm
