/*
 * Shows the program's name, version, credits and free memory in a modal dialog. The constructor
 * builds the widgets and their layout once. Fonts and the credits picture wait for showEvent,
 * which calls LayoutDialog and through it DrawCredits, and they are redone when the window moves
 * to another screen. The credits are painted into an image that a scroll area shows, so a change
 * of font, colour or text appears only after another DrawCredits.
 */
#include "app/dialogs/AboutDialog.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "app/forms/ResourceModule.h"
#include "core/crash/ByteSizeText.h"
#include "core/crash/ExceptionHandler.h"
#include "core/crash/MemoryInfo.h"
#include "core/desktop/WebPages.h"
#include "core/system/SystemUtils.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "qm_version.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/MathUtils.h"

// Q_INIT_RESOURCE declares a function of the global namespace, so it can't be used inside qm; this
// wrapper stands outside for that reason. The constructor calls it before loading the header
// picture.
static void InitShellResource() {
    Q_INIT_RESOURCE(shell);
}

namespace qm {

namespace {

// What the program is built from, with the licences it carries them under.
const char kProgramCredits[] =
    "Quillmark is built on free software:\n"
    "Qt 6 (Core, Gui, Widgets, Svg, Xml, Network, D-Bus, Print Support), GNU LGPL 3\n"
    "zlib, zlib License\n"
    "Brotli, MIT License\n"
    "fontconfig, MIT-style licence\n"
    "SANE (scanners), GNU GPL 2 with the SANE exception\n"
    "libbacktrace (crash reports' call stacks), BSD licence\n"
    "libjpeg-turbo and libtiff through Qt's image plug-ins, BSD-style licences\n"
    "The Unicode Character Database, Unicode License v3\n"
    "Accent marks from Noto Sans, SIL Open Font License 1.1\n"
    "Adobe Glyph List and Adobe Glyph List For New Fonts (glyph names), BSD 3-Clause "
    "License (below)\n"
    "ttfautohint (run as a separate program), FreeType License\n";

// The pointer size the program was built with, not the machine's: a 32-bit build on a 64-bit
// system says "32-bit".
QString WordSize() {
    return QStringLiteral("%1-bit").arg(QSysInfo::WordSize);
}

// If the memory can't be read, the label stays empty and the dialog opens all the same.
QString AvailableMemory() {
    try {
        TSysInfoMemory memory;
        memory.Update();
        return FormatWithPrefix(1, 2, memory.Physical.Free) + u'B';
    } catch (const Exception&) {
        return QString();
    }
}

}  // namespace

TAboutDialog::TAboutDialog(const QString& aCredits, QWidget* aParent)
    : TOVBaseForm(aParent), fCredits(aCredits) {
    InitShellResource();
    ApplySystemFontAndColor(this);
    const QString product = TSystemUtils::AppName();
    setWindowTitle(QStringLiteral("About ") + product);
    // Makes a centred label that the dialog owns and frees, findable by its object name.
    const auto label = [this](const char* aName, const QString& aText) {
        auto* result = new QLabel(aText, this);
        result->setObjectName(QString::fromLatin1(aName));
        result->setAlignment(Qt::AlignHCenter);
        return result;
    };
    lblAppName = label("lblAppName", product);
    lblVersion =
        label("lblVersion",
              Format(QStringLiteral("Version %d.%d.%d.%d (%s)"),
                     {QM_VERSION_MAJOR, QM_VERSION_MINOR, QM_VERSION_PATCH, 0, WordSize()}));
    lblCopyright = label("lblCopyright", QStringLiteral("Copyright \u00A9 Orvanta"));
    const QString site = WebPageAddress(0, false);
    // The link shows just the host but carries the full address.
    llblDomainName = label("llblDomainName",
                           QStringLiteral("<a href=\"%1\">%2</a>").arg(site, QUrl(site).host()));
    // A QLabel doesn't open links by itself unless told to; it only emits this signal.
    connect(llblDomainName, &QLabel::linkActivated, this,
            [](const QString& aLink) { TSystemUtils::LaunchFile(aLink); });
    sbCredits = new QScrollArea(this);
    sbCredits->setObjectName(QStringLiteral("sbCredits"));
    // DrawCredits sizes the label to its picture; a resizable widget would have that size
    // overruled by the scroll area.
    sbCredits->setWidgetResizable(false);
    sbCredits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget takes ownership.
    imgCredits = new QLabel;
    imgCredits->setObjectName(QStringLiteral("imgCredits"));
    sbCredits->setWidget(imgCredits);
    lblWinVersion = label("lblWinVersion", QSysInfo::prettyProductName());
    lblMemoryCaption = label("lblMemoryCaption", QStringLiteral("Physical memory available:"));
    lblMemory = label("lblMemory", AvailableMemory());
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Enter closes the dialog.
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    sbCrash = new QPushButton(QStringLiteral("Crash"), this);
    sbCrash->setObjectName(QStringLiteral("sbCrash"));
    // For testing the crash reports of a build: shown on request only.
    sbCrash->setVisible(qEnvironmentVariableIntValue("QM_CRASH_BUTTON") == 1);
    // The road of an error no handler caught: a crash report and the error box.
    // (Raised through Qt's own frames it would skip their clean-up.)
    connect(sbCrash, &QPushButton::clicked, this, [] {
        TExceptionHandler::HandleApplicationException(std::make_exception_ptr(
            Exception(QStringLiteral("We hope you enjoyed clicking this crash button"))));
    });

    auto* layout = new QVBoxLayout(this);
    imgHeader = new QLabel(this);
    imgHeader->setObjectName(QStringLiteral("imgHeader"));
    imgHeader->setFixedHeight(120);
    imgHeader->setScaledContents(true);
    // Rendered at 560 x 120, then stretched to the label, whose height is fixed while its width
    // follows the dialog.
    imgHeader->setPixmap(QIcon(QStringLiteral(":/shell/header.svg")).pixmap(560, 120));
    layout->addWidget(imgHeader);
    for (QWidget* widget : {(QWidget*)lblAppName, (QWidget*)lblVersion, (QWidget*)lblCopyright,
                            (QWidget*)llblDomainName})
        layout->addWidget(widget);
    // The stretch of 1 gives the credits the extra height when the dialog grows.
    layout->addWidget(sbCredits, 1);
    auto* system = new QGridLayout;
    system->addWidget(lblWinVersion, 0, 0, 1, 2);
    system->addWidget(lblMemoryCaption, 1, 0, Qt::AlignRight);
    system->addWidget(lblMemory, 1, 1, Qt::AlignLeft);
    layout->addLayout(system);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sbCrash);
    // Equal stretches on both sides centre Close in the space beside the crash button.
    buttons->addStretch();
    buttons->addWidget(btnClose);
    buttons->addStretch();
    layout->addLayout(buttons);
    resize(520, 560);
    // Comes last, when the widgets and the layout are in place.
    AfterConstruction();
}

void TAboutDialog::ShowModalEx(const QString& aCredits, QWidget* aParent) {
    TAboutDialog dialog(aCredits, aParent);
    // Blocks until the user closes the dialog, which is then destroyed with this scope.
    dialog.exec();
}

// Joins the program's own credits, the glyph lists' notice and the caller's credits, in that
// order. An empty notice drops its heading too, and empty caller's credits add no blank line.
QString TAboutDialog::CreditsText() const {
    QString text = QString::fromUtf8(kProgramCredits);
    // The glyph lists' licence asks every binary copy to reproduce its notice.
    const QString notice = CarriedGlyphListsNotice();
    if (!notice.isEmpty())
        text += QStringLiteral("\nAdobe Glyph List and Adobe Glyph List For New Fonts:\n") +
                notice + u'\n';
    if (!fCredits.isEmpty()) text += u'\n' + fCredits;
    return text;
}

void TAboutDialog::showEvent(QShowEvent* aEvent) {
    TOVBaseForm::showEvent(aEvent);
    LayoutDialog();
    // The native window exists only once the dialog is shown, so the connection can't be made in
    // the constructor. UniqueConnection keeps a second showing from connecting again; Qt supports
    // it for member functions, not for lambdas.
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &TAboutDialog::LayoutDialog,
                Qt::UniqueConnection);
}

void TAboutDialog::LayoutDialog() {
    const double base = font().pointSizeF();
    QFont headline = font();
    headline.setPointSizeF(double(Round(base * 1.5)));
    headline.setBold(true);
    lblAppName->setFont(headline);
    QFont larger = font();
    larger.setPointSizeF(double(Round(base * 1.2)));
    lblVersion->setFont(larger);
    lblCopyright->setFont(larger);
    DrawCredits();
}

void TAboutDialog::DrawCredits() {
    QFont creditsFont(QStringLiteral("Arial"));
    creditsFont.setPointSizeF(double(Round(font().pointSizeF() * 0.8)));
    creditsFont.setStyleStrategy(QFont::NoAntialias);
    // The picture takes the viewport's width, so it needs no horizontal scroll bar. The minimum of
    // 1, like the one for the height below, avoids a null image, which can't be painted on.
    const int width = std::max(1, sbCredits->viewport()->width());
    const QFontMetrics metrics(creditsFont);
    // Read once a drawing: the glyph lists' notice comes from their file.
    const QString credits = CreditsText();
    // The height of 100000 is just ample room for measuring; the picture gets the height the text
    // really needs. Font and flags must match those of drawText, or the text would be cut off or
    // leave a gap.
    const QRect needed = metrics.boundingRect(QRect(0, 0, width, 100000),
                                              Qt::AlignLeft | Qt::TextExpandTabs, credits);
    QImage picture(width, std::max(1, needed.height()), QImage::Format_RGB32);
    // The dialog's own text colours: a style's grey text on its button face
    // is too faint to read.
    picture.fill(palette().color(QPalette::Window));
    QPainter painter(&picture);
    painter.setFont(creditsFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(picture.rect(), Qt::AlignLeft | Qt::TextExpandTabs, credits);
    // Painting must be finished before the image is converted.
    painter.end();
    imgCredits->setPixmap(QPixmap::fromImage(picture));
    // The scroll area leaves the label's size alone, so its scroll range follows from this call.
    imgCredits->resize(picture.size());
}

}  // namespace qm
