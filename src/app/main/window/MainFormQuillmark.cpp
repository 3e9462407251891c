/*
 * Builds the main window around three steps, empty template, completed template and font, and ties
 * their views to one TQuillmarkDocument. Commands go to the views or the document; the document's
 * signals come back to TemplateChanged and UpdateGUI, which set captions and enabled states from
 * the document anew. Start-up has stages: construction with fCreating set, FormShow when the
 * window is shown, and ApplicationIdle after the first paint, which shows the welcome dialog and
 * the start problems. Closing, signals and logouts share one question about an unsaved font, and
 * FormDestroy saves the settings.
 */
#include "app/main/window/MainFormQuillmark.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include "app/components/ClipboardViewer.h"
#include "app/components/OrvPanel.h"
#include "app/desktop/HelpFiles.h"
#include "app/desktop/UserAccount.h"
#include "app/desktop/VersionInfo.h"
#include "app/desktop/WindowPlacement.h"
#include "app/dialogs/AboutDialog.h"
#include "app/dialogs/WelcomeForm.h"
#include "app/dialogs/WideWarningForm.h"
#include "app/forms/ResourceModule.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/FontView.h"
#include "app/main/font/SampleList.h"
#include "app/main/font/SamplePreview.h"
#include "app/main/start/StartupTrace.h"
#include "app/main/templates/CompletedTemplateView.h"
#include "app/main/templates/EmptyTemplateView.h"
#include "app/main/templates/PreviewFrame.h"
#include "app/main/templates/ScanCommand.h"
#include "app/main/window/StepButton.h"
#include "app/update/UpdateForm.h"
#include "core/ValueFormat.h"
#include "core/crash/LogCollector.h"
#include "core/desktop/WebPages.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "core/system/SystemUtils.h"
#include "fontdata/types/DrawingOptions.h"
#include "glyph/container/FontContainer.h"
#include "rtl/Format.h"
#include "rtl/MathUtils.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "template/pages/MPPages.h"

// Q_INIT_RESOURCE declares a function of the global namespace and cannot be used inside another
// one, so this wrapper stands outside qm.
static void InitShellResource() {
    Q_INIT_RESOURCE(shell);
}

namespace qm {

namespace {

// The spaces around the word are part of the caption: UpdateGUI appends "- " and the font's name
// directly to it.
const TSnippetRec kPreview{QStringLiteral("MainText.Preview"), QStringLiteral(" Preview ")};
const TSnippetRec kNoFontGenerate{QStringLiteral("MainText.NoFontGenerate"),
                                  QStringLiteral("No font generated. Click Generate button.")};
const TSnippetRec kNoFontAdd{QStringLiteral("MainText.NoFontAdd"),
                             QStringLiteral("No font generated. First add a completed template.")};
const TSnippetRec kConfirmEmptyTemplate{QStringLiteral("MainText.ConfirmEmptyTemplate"),
                                        QStringLiteral("Confirm empty template")};
const TSnippetRec kConfirmEmptyTemplateText{
    QStringLiteral("MainText.ConfirmEmptyTemplateText"),
    QStringLiteral("You are about to select %s and as a result your current completed template "
                   "will be lost. Do you want to continue?")};
const TNumberSnippetRec kPages{QStringLiteral("MainText.TemplatePages"), QStringLiteral("%d page"),
                               QStringLiteral("%d pages")};
const TSnippetRec kColumns{QStringLiteral("MainText.Columns"), QStringLiteral("columns")};
const TSnippetRec kRows{QStringLiteral("MainText.Rows"), QStringLiteral("rows")};
const TSnippetRec kCharacters{QStringLiteral("MainText.Characters"), QStringLiteral("characters")};
const TSnippetRec kWebSiteTitle{QStringLiteral("MainText.WebSiteTitle"),
                                QStringLiteral("the Orvanta web site")};
const TSnippetRec kSupportTitle{QStringLiteral("MainText.SupportTitle"),
                                QStringLiteral("the Orvanta support page")};
const TSnippetRec kSignatureIncluded{QStringLiteral("MainText.SignatureIncluded"),
                                     QStringLiteral(", signature included")};
const TSnippetRec kStartProblems{QStringLiteral("MainText.StartProblems"),
                                 QStringLiteral("Quillmark did not start completely:\r\n\r\n%s")};
const TSnippetRec kSettingsNotSaved{
    QStringLiteral("MainText.SettingsNotSaved"),
    QStringLiteral("Your settings could not be saved, so the changes of this session are lost. "
                   "The settings saved before are kept.\r\n\r\n%s")};
const TSnippetRec kResetSettings{
    QStringLiteral("MainText.ResetSettings"),
    QStringLiteral("Holding down the CTRL key on starting Quillmark allows you to put the main "
                   "window back to its default position and size.\r\n\r\nDo you want to put it "
                   "back?")};

// From this start on the step buttons carry no hints.
constexpr int kLastRunWithStepHints = 10;
// The step pictures' side in logical pixels. They are vector artwork: Qt draws
// them at the screen's density, so above 150 % they are the large pictures of
// the same size on the screen.
constexpr int kStepImageSize = 48;

// Runs one step of start-up or shut-down; a failing step must not stop the rest.
template <typename TStep>
void Guarded(TStep aStep) {
    // The exception is dropped without a message. A step whose failure the user should learn of
    // has to record it itself, as the reading of the template library does in fStartProblems.
    try {
        aStep();
    } catch (const std::exception&) {
    }
}

}  // namespace

TMainFormQuillmark::TMainFormQuillmark(TAppSettings& aSettings, TQuillmarkDocument& aDocument,
                                       TMainFormSeams aSeams, QWidget* aParent)
    : QMainWindow(aParent),
      TLocalizedWindow(this, lkForm),
      fSettings(aSettings),
      fDocument(aDocument),
      fSeams(std::move(aSeams)) {
    InitShellResource();
    setMinimumSize(700, 560);
    // The order matters: the menus list the actions, and CreatePages connects the print actions to
    // the empty-template view. FormCreate comes after all of them and after lblStatus, because
    // choosing the first template already writes to the views and the status line.
    CreateActions();
    CreateMenus();
    CreateStepBar();
    CreatePages();
    fClipboardViewer = new TorvClipboardViewer(this);
    fClipboardViewer->SetOnClipboardChanged([this](TorvClipboardViewer*) {
        // UpdateGUI needs the finished window, so changes of the clipboard during construction are
        // passed over.
        if (!fCreating) UpdateGUI();
    });
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setToolTip(QStringLiteral("Character name"));
    statusBar()->addWidget(lblStatus, 1);
    FormCreate();
    AfterConstruction();
    // After a Yes to the Ctrl question the saved placement is not read at all. The default one
    // then replaces it in the settings when SaveViewSettings runs at the end.
    if (fFactoryDefaults)
        DefaultWindowPlacement(this);
    else
        RestoreWindowPlacement(this, kMainWindowPlacementKey, true);
    fCreating = false;
    StartupTrace("main-window-created");
}

TMainFormQuillmark::~TMainFormQuillmark() {
    // Called from the destructor's body, while the child widgets and fSamples still exist:
    // SaveViewSettings reads its values from them. Qt deletes the children only later, in the base
    // class's destructor.
    FormDestroy();
}

// --- Building the window ---

void TMainFormQuillmark::CreateActions() {
    const auto action = [this](QAction*& aAction, const char* aName, const QString& aText,
                               QKeySequence aShortcut = {}) {
        aAction = new QAction(aText, this);
        aAction->setObjectName(QString::fromLatin1(aName));
        aAction->setShortcut(aShortcut);
        // Added to the window itself, so a shortcut does not depend on a menu that holds the
        // action.
        addAction(aAction);
    };
    action(actFileExit, "actFileExit", QStringLiteral("E&xit"));
    action(actFilePrint, "actFilePrint", QStringLiteral("&Print..."), QKeySequence::Print);
    action(actFilePrintGuidelines, "actFilePrintGuidelines",
           QStringLiteral("Print &Guideline Underlay..."));
    action(actFilePrintInstructions, "actFilePrintInstructions",
           QStringLiteral("Print &Instruction Page..."));
    action(actViewEmptyTemplate, "actViewEmptyTemplate", QStringLiteral("&Empty Template"),
           Qt::Key_F5);
    action(actViewCompletedTemplate, "actViewCompletedTemplate",
           QStringLiteral("&Completed Template"), Qt::Key_F6);
    action(actViewFont, "actViewFont", QStringLiteral("&Font"), Qt::Key_F7);
    action(actToolsTemplateEditor, "actToolsTemplateEditor", QStringLiteral("&Template Editor..."),
           QKeySequence(Qt::CTRL | Qt::Key_T));
    actToolsTemplateEditor->setToolTip(QStringLiteral("Opens the template editor"));
    action(actToolsOptions, "actToolsOptions", QStringLiteral("&Options..."));
    actToolsOptions->setToolTip(QStringLiteral("Quillmark options"));
    action(actHelpContents, "actHelpContents", QStringLiteral("&Contents and Index"), Qt::Key_F1);
    action(actHelpUserManual, "actHelpUserManual", QStringLiteral("&User Manual"));
    action(actHelpWebSite, "actHelpWebSite", QStringLiteral("&Orvanta Web Site"));
    actHelpWebSite->setToolTip(QStringLiteral("Visit our web site"));
    action(actHelpSupport, "actHelpSupport", QStringLiteral("Online &Support"));
    actHelpSupport->setToolTip(QStringLiteral("Go to our online forum for support"));
    action(actHelpAbout, "actHelpAbout", QStringLiteral("&About"));

    // The three print actions are not connected here, because the view that receives them is
    // created only in CreatePages.
    connect(actFileExit, &QAction::triggered, this, &QWidget::close);
    connect(actViewEmptyTemplate, &QAction::triggered, this,
            &TMainFormQuillmark::ShowEmptyTemplateView);
    connect(actViewCompletedTemplate, &QAction::triggered, this,
            &TMainFormQuillmark::ShowCompletedTemplateView);
    connect(actViewFont, &QAction::triggered, this, &TMainFormQuillmark::ShowFontView);
    connect(actToolsTemplateEditor, &QAction::triggered, this,
            &TMainFormQuillmark::TemplateEditorCommand);
    connect(actToolsOptions, &QAction::triggered, this, &TMainFormQuillmark::OptionsCommand);
    connect(actHelpContents, &QAction::triggered, this, &TMainFormQuillmark::HelpContents);
    connect(actHelpUserManual, &QAction::triggered, this,
            [] { TSystemUtils::OpenUserManualPDF(); });
    connect(actHelpWebSite, &QAction::triggered, this,
            [] { ShowWebPage(0, true, GetSnippetText(kWebSiteTitle)); });
    connect(actHelpSupport, &QAction::triggered, this,
            [] { ShowWebPage(1, true, GetSnippetText(kSupportTitle)); });
    connect(actHelpAbout, &QAction::triggered, this, &TMainFormQuillmark::ShowAbout);
}

void TMainFormQuillmark::CreateMenus() {
    const auto menu = [this](const char* aName, const QString& aTitle) {
        QMenu* result = menuBar()->addMenu(aTitle);
        result->setObjectName(QString::fromLatin1(aName));
        return result;
    };
    QMenu* file = menu("mnuFile", QStringLiteral("&File"));
    file->addActions({actFilePrint, actFilePrintGuidelines, actFilePrintInstructions});
    file->addSeparator();
    file->addAction(actFileExit);
    QMenu* view = menu("mnuView", QStringLiteral("&View"));
    view->addActions({actViewEmptyTemplate, actViewCompletedTemplate, actViewFont});
    QMenu* tools = menu("mnuTools", QStringLiteral("&Tools"));
    tools->addAction(actToolsTemplateEditor);
    tools->addSeparator();
    tools->addAction(actToolsOptions);
    QMenu* help = menu("mnuHelp", QStringLiteral("&Help"));
    help->addActions({actHelpContents, actHelpUserManual});
    help->addSeparator();
    help->addActions({actHelpWebSite, actHelpSupport});
    help->addSeparator();
    help->addAction(actHelpAbout);
    AddCheckForUpdatesCommand(help, actHelpWebSite, fSettings, this);
}

void TMainFormQuillmark::CreateStepBar() {
    auto* bar = new QToolBar(this);
    fStepBar = bar;
    bar->setObjectName(QStringLiteral("tbSteps"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setOrientation(Qt::Vertical);
    addToolBar(Qt::LeftToolBarArea, bar);
    const char* names[] = {"btnStepEmptyTemplate", "btnStepCompletedTemplate", "btnStepFont"};
    const QString captions[] = {QStringLiteral("Empty Template"),
                                QStringLiteral("Completed Template"), QStringLiteral("Font")};
    const QString pictures[] = {QStringLiteral(":/shell/steps/empty-template.svg"),
                                QStringLiteral(":/shell/steps/completed-template.svg"),
                                QStringLiteral(":/shell/steps/font.svg")};
    for (int i = 0; i < 3; ++i) {
        // The button gets the step's number, 1 to 3, while fStepButtons and SelectPage count from
        // 0.
        auto* button = new TStepButton(i + 1, bar);
        button->setObjectName(QString::fromLatin1(names[i]));
        button->setText(captions[i]);
        button->setIcon(QIcon(pictures[i]));
        bar->addWidget(button);
        fStepButtons[i] = button;
    }
    fStepButtons[0]->setChecked(true);
    // The signal is clicked, not toggled: SelectPage checks a button with setChecked, which emits
    // no clicked and so does not call the view's method a second time.
    connect(fStepButtons[0], &QAbstractButton::clicked, this,
            &TMainFormQuillmark::ShowEmptyTemplateView);
    connect(fStepButtons[1], &QAbstractButton::clicked, this,
            &TMainFormQuillmark::ShowCompletedTemplateView);
    connect(fStepButtons[2], &QAbstractButton::clicked, this, &TMainFormQuillmark::ShowFontView);
}

QWidget* TMainFormQuillmark::CreatePage(const QString& aName, const QString& aHeaderName,
                                        const QString& aHeader) {
    auto* page = new QWidget(pcMain);
    page->setObjectName(aName);
    auto* layout = new QVBoxLayout(page);
    auto* header = new QLabel(aHeader, page);
    header->setObjectName(aHeaderName);
    QFont headerFont(QStringLiteral("Tahoma"));
    headerFont.setPointSizeF(font().pointSizeF() * 2);
    header->setFont(headerFont);
    layout->addWidget(header);
    // The order of the CreatePage calls fixes each page's index. SelectPage and CurrentPage use
    // TPage values as these indexes, so the calls must keep the order of that enumeration: empty
    // template, single page, multi page, font.
    pcMain->addWidget(page);
    return page;
}

void TMainFormQuillmark::CreatePages() {
    pcMain = new QStackedWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    setCentralWidget(pcMain);
    QWidget* emptyPage =
        CreatePage(QStringLiteral("tsEmptyTemplate"), QStringLiteral("lblHeaderEmptyTemplate"),
                   QStringLiteral("Empty Template"));
    fEmptyView = new TEmptyTemplateView(fSettings, emptyPage);
    // The cast holds because CreatePage gives its page a QVBoxLayout. The stretch of 1 lets the
    // view take the height that the header leaves.
    static_cast<QVBoxLayout*>(emptyPage->layout())->addWidget(fEmptyView, 1);
    connect(fEmptyView, &TEmptyTemplateView::TemplateChosen, this, [this] { SelectTemplate(); });
    connect(fEmptyView, &TEmptyTemplateView::StateChanged, this, [this] {
        // UpdateGUI uses fFontView and the font page's controls without a test, and those are
        // created further down. fCreating keeps reports that come early away from it.
        if (!fCreating) UpdateGUI();
    });
    connect(actFilePrint, &QAction::triggered, fEmptyView, &TEmptyTemplateView::PrintTemplate);
    connect(actFilePrintGuidelines, &QAction::triggered, fEmptyView,
            &TEmptyTemplateView::PrintGuidelineUnderlay);
    connect(actFilePrintInstructions, &QAction::triggered, fEmptyView,
            &TEmptyTemplateView::PrintInstructionPage);
    QWidget* singlePage =
        CreatePage(QStringLiteral("tsCompletedSingle"), QStringLiteral("lblHeaderCompletedSingle"),
                   QStringLiteral("Completed Template - Single Page"));
    QWidget* multiPage =
        CreatePage(QStringLiteral("tsCompletedMulti"), QStringLiteral("lblHeaderCompletedMulti"),
                   QStringLiteral("Completed Template - Multi Page"));
    // The font view comes later: the question reaches it when a page changes.
    fCompletedView =
        new TCompletedTemplateView(fSettings, fDocument, this, singlePage, multiPage,
                                   {[this] {
                                        if (!fCreating) UpdateGUI();
                                    },
                                    [this] { ShowCompletedTemplateView(); },
                                    [this] { return fFontView->SaveCommand().QuerySaveFont(); }});
    // Needs no member to hold it: the command makes its owner its QObject parent and goes with the
    // window. It must come after fCompletedView, whose Scan buttons its constructor connects.
    new TScanCommand(fSettings, *fCompletedView, this);

    QWidget* fontPage = CreatePage(QStringLiteral("tsFont"), QStringLiteral("lblHeaderFont"),
                                   QStringLiteral("Font"));
    auto* tools = new QHBoxLayout;
    auto* fontCommands = new QHBoxLayout;
    // The row joins the layout while still empty, which puts the commands above the size and
    // sample controls. It is filled below, since fFontView needs the preview memo and the size box
    // first.
    static_cast<QVBoxLayout*>(fontPage->layout())->addLayout(fontCommands);
    seFontSize = new QSpinBox(fontPage);
    seFontSize->setObjectName(QStringLiteral("seFontSize"));
    seFontSize->setToolTip(QStringLiteral("Font Size"));
    seFontSize->setRange(6, 400);
    cbSampleText = new QComboBox(fontPage);
    cbSampleText->setObjectName(QStringLiteral("cbSampleText"));
    tools->addWidget(seFontSize);
    tools->addWidget(cbSampleText, 1);
    static_cast<QVBoxLayout*>(fontPage->layout())->addLayout(tools);
    gbFontPreview = new QGroupBox(fontPage);
    gbFontPreview->setObjectName(QStringLiteral("gbFontPreview"));
    auto* previewLayout = new QVBoxLayout(gbFontPreview);
    auto* pnlFontPreview = new TOrvPanel(gbFontPreview);
    pnlFontPreview->setObjectName(QStringLiteral("pnlFontPreview"));
    pnlFontPreview->SetPaintThePanel(true);
    auto* panelLayout = new QVBoxLayout(pnlFontPreview);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    memoPreview = new QPlainTextEdit(pnlFontPreview);
    memoPreview->setObjectName(QStringLiteral("memoPreview"));
    // Replaced by the chosen sample text once the samples are loaded.
    memoPreview->setPlainText(QStringLiteral(
        "This is a preview of your font.\n\nJust type your text to see how it looks!"));
    // Shares the panel with memoPreview; UpdateGUI shows one of the two, depending on whether a
    // font exists.
    lblNoFont = new QLabel(pnlFontPreview);
    lblNoFont->setObjectName(QStringLiteral("lblNoFont"));
    lblNoFont->setAlignment(Qt::AlignCenter);
    panelLayout->addWidget(memoPreview);
    panelLayout->addWidget(lblNoFont);
    previewLayout->addWidget(pnlFontPreview);
    fontPage->layout()->addWidget(gbFontPreview);
    static_cast<QVBoxLayout*>(fontPage->layout())->setStretchFactor(gbFontPreview, 1);
    fFontView = new TFontView(fDocument, {.Settings = &fSettings, .CellPause = fSeams.CellPause},
                              memoPreview, seFontSize, fontPage);
    fontCommands->addWidget(fFontView);

    // The samples are passed as a function, not as a pointer: FormCreate creates the list later,
    // and until then the function returns null.
    fSamplePreview = new TSamplePreview([this] { return fSamples.get(); }, cbSampleText,
                                        memoPreview, seFontSize, fDocument, this);

    // A new template goes to TemplateChanged, which refills the views before it calls UpdateGUI.
    // The signals below leave the template as it is and need only UpdateGUI.
    connect(&fDocument, &TQuillmarkDocument::TemplateChanged, this,
            &TMainFormQuillmark::TemplateChanged);
    for (auto signal : {&TQuillmarkDocument::TemplateImageChanged, &TQuillmarkDocument::FontChanged,
                        &TQuillmarkDocument::FontContentChanged})
        connect(&fDocument, signal, this, &TMainFormQuillmark::UpdateGUI);
    // A logout's answer covered the font as it was then.
    for (auto signal : {&TQuillmarkDocument::FontChanged, &TQuillmarkDocument::FontContentChanged})
        connect(&fDocument, signal, this, [this] { fSessionEndAnswered = false; });
    // The session manager's order to quit reaches the application, not the window.
    qApp->installEventFilter(this);
}

// --- Start ---

void TMainFormQuillmark::FormCreate() {
    fFactoryDefaults = false;
    // Asks the system for the keys held now. The modifiers Qt remembers come from events already
    // handled, and at this point of the start the window has received none.
    const bool ctrlDown =
        fSeams.IsCtrlKeyDown
            ? fSeams.IsCtrlKeyDown()
            : QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    if (ctrlDown) fFactoryDefaults = AskForFactoryDefaults();
    pcMain->setCurrentIndex(pgEmptyTemplate);
    ApplySystemFontAndColor(this);
    // Must exist before InitializeMainWindow, because LoadSampleTexts uses the list without a
    // test.
    fSamples = std::make_unique<TSampleList>(atQuillmark);
    // The steps inside are guarded one by one as well, so a template library that cannot be read
    // does not keep LoadStartupState from running. This outer guard covers what stands between
    // them.
    Guarded([this] { InitializeMainWindow(); });
    fDocument.SetUserName(GetWindowsUserName());
    TVersionInfo version;
    // The title joins product name and file version with a space. When the version data cannot be
    // read, or names no product, the application's name stands alone.
    setWindowTitle(ReadVersionInfo(TSystemUtils::AppFileName(), version) &&
                           !version.ProductName.isEmpty()
                       ? version.ProductName + u' ' + version.FileVersion
                       : TSystemUtils::AppName());
    UpdateImagesForDpi();
}

bool TMainFormQuillmark::AskForFactoryDefaults() {
    raise();
    // Any answer but Yes, closing the box included, keeps the saved placement.
    return LocalizedMessageDlg(GetSnippetText(kResetSettings), mtWarning, {mbYes, mbNo}, 0) ==
           mrYes;
}

void TMainFormQuillmark::InitializeMainWindow() {
    fSettings.RecordStart(Now());
    // Stays set until the first idle moment. While it is set, showing the window runs FormShow,
    // and start problems are collected instead of shown.
    IsFirstTime = true;
    Guarded([this] {
        const TTemplateLibraryRead library = fDocument.Templates().LoadFromFile();
        // A library read only in part is still used. The problem waits in fStartProblems until the
        // window is on the screen.
        if (!library.Whole()) fStartProblems.push_back(TemplateLibraryProblem(library));
    });
    // The number style of the captions before the first template page is
    // painted, which LoadStartupState does.
    Guarded([this] { ApplyCaptionFormat(); });
    Guarded([this] { LoadStartupState(); });
    SetDefaultGlyphOutlineMode(gomFMX_Winding);
    AlreadyInOnIdle = false;
}

void TMainFormQuillmark::LoadStartupState() {
    // A RunCounter of 10 still gives hints; 11 is the first value without them.
    fShowStepHints = fSettings.RunCounter <= kLastRunWithStepHints;
    for (TStepButton* button : fStepButtons)
        button->SetShowStepHint(fShowStepHints);
    // The spin box keeps the value within its range of 6 to 400, so a stored 500 appears as 400.
    seFontSize->setValue(fSettings.PreviewFontSize);
    LoadSampleTexts();
    // A fit is restored as a fit and not as its percentage, because that percentage depends on the
    // size the window has now. The stored percentage counts only for a zoom of its own.
    if (fSettings.PreviewTemplateEmptyZoomState != TEmptyTemplateView::zsZoomOther)
        fEmptyView->SetZoomState(fSettings.PreviewTemplateEmptyZoomState);
    else
        fEmptyView->SetZoom(fSettings.PreviewTemplateEmptyZoom);
    const TFontTemplates& templates = fDocument.Templates();
    int last = fSettings.LastTemplateUsed;
    // The library can have shrunk since the last run: with 4 templates a stored 7 becomes 0, the
    // first one. An empty library gives -1, no choice.
    if (last < 0 || last >= templates.Count()) last = templates.Count() > 0 ? 0 : -1;
    fEmptyView->FillTemplateNames(templates, last);
    SelectTemplate();
}

void TMainFormQuillmark::LoadSampleTexts() {
    // The setting holds the serialized samples as Base64 text, the form SaveViewSettings writes.
    // An empty setting, or one that yields no samples, leads to the default list, so the box does
    // not start empty.
    const QByteArray bytes = QByteArray::fromBase64(fSettings.SampleText.toLatin1());
    if (!bytes.isEmpty()) fSamples->DeSerialize2(bytes);
    if (fSamples->Count() == 0) fSamples->RestoreDefaults();
    FillSampleTextList();
}

void TMainFormQuillmark::FillSampleTextList() {
    fSamplePreview->FillSampleTextList();
}

void TMainFormQuillmark::showEvent(QShowEvent* aEvent) {
    QMainWindow::showEvent(aEvent);
    if (IsFirstTime) FormShow();
}

void TMainFormQuillmark::paintEvent(QPaintEvent* aEvent) {
    QMainWindow::paintEvent(aEvent);
    // Paint events keep coming; only the first one is traced and starts the idle timer.
    if (fFirstPaintTraced) return;
    fFirstPaintTraced = true;
    StartupTrace("first-paint");
    // The first idle moment: once the window is on the screen and the events
    // queued meanwhile are served.
    QTimer::singleShot(0, this, &TMainFormQuillmark::ApplicationIdle);
}

void TMainFormQuillmark::FormShow() {
    UpdateImagesForDpi();
    ShowEmptyTemplateView();
    // The native window exists only once the window is shown. FormShow can run again when the
    // window is hidden and shown before the first idle moment, and the unique connection keeps a
    // change of screen from being handled twice.
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &TMainFormQuillmark::UpdateImagesForDpi,
                Qt::UniqueConnection);
    UpdateGUI();
}

void TMainFormQuillmark::ApplicationIdle() {
    // The dialogs opened below run their own event loops, in which this method could be entered
    // again; the flag turns such a call away.
    if (fCreating || AlreadyInOnIdle) return;
    AlreadyInOnIdle = true;
    if (IsFirstTime) {
        // Cleared before the dialogs open. A problem reported while the welcome dialog is up is
        // then shown at once instead of waiting for an idle moment that has already come.
        IsFirstTime = false;
        // Started ahead of the welcome dialog, which holds this method until the user closes it.
        StartBackgroundUpdateCheck(this, fSettings);
        if (fSettings.OptionsOnStartupShowWelcome) ShowWelcomeDialog();
        ShowStartProblems();
        StartupTrace("first-idle");
        emit FirstIdleDone();
    }
    AlreadyInOnIdle = false;
}

void TMainFormQuillmark::ReportStartProblems(const std::vector<TStartProblem>& aProblems) {
    // The services' problems come first: they started before the window read
    // the template library.
    fStartProblems.insert(fStartProblems.begin(), aProblems.begin(), aProblems.end());
    // Before the first idle moment the problems are only collected, and ApplicationIdle shows them
    // together in one message.
    if (!IsFirstTime) ShowStartProblems();
}

void TMainFormQuillmark::ShowStartProblems() {
    if (fStartProblems.empty()) return;
    QStringList texts;
    for (const TStartProblem& problem : fStartProblems)
        texts << StartProblemText(problem);
    // Emptied before the message opens: its event loop can bring further reports, and a list still
    // full would show the same problems again.
    fStartProblems.clear();
    LocalizedMessageDlg(FormatSnippet(kStartProblems, {texts.join(QStringLiteral("\r\n\r\n"))}),
                        mtWarning, {mbOK}, 0);
}

void TMainFormQuillmark::ShowWelcomeDialog() {
    // The qualification is needed: inside the class the plain name finds this method, which takes
    // no arguments, and hides the free function.
    qm::ShowWelcomeDialog(fSettings, this);
}

void TMainFormQuillmark::ShowAbout() {
    TAboutDialog::ShowModalEx(QString(), this);
}

void TMainFormQuillmark::HelpContents() {
    ShowHelpContents();
}

// --- Views and command states ---

void TMainFormQuillmark::SelectPage(TPage aPage, int aStep) {
    // The stack has four pages but the bar three buttons: the single-page and the multi-page view
    // both belong to step 1. Setting button and page together here keeps them matched, also when
    // the call comes from a menu or from code.
    fStepButtons[aStep]->setChecked(true);
    pcMain->setCurrentIndex(aPage);
}

void TMainFormQuillmark::ShowEmptyTemplateView() {
    SelectPage(pgEmptyTemplate, 0);
}

void TMainFormQuillmark::ShowCompletedTemplateView() {
    // Exactly one logical page leads to the single-page view; any other count, 0 included, leads
    // to the multi-page view.
    const bool onePage = fDocument.LogicalTotalPages() == 1;
    // The frame is placed for the page about to appear before the switch, so the visibility test
    // below sees it where it will stay.
    fCompletedView->PlaceFrame(!onePage);
    SelectPage(onePage ? pgCompletedSingle : pgCompletedMulti, 1);
    // The keys that scroll and zoom the page work at once, without a click
    // into it first; without a page the preview is hidden and keeps none.
    QWidget* preview = fCompletedView->Frame()->Preview();
    if (preview->isVisible()) preview->setFocus(Qt::OtherFocusReason);
}

void TMainFormQuillmark::ShowFontView() {
    SelectPage(pgFont, 2);
}

TMainFormQuillmark::TPage TMainFormQuillmark::CurrentPage() const {
    return TPage(pcMain->currentIndex());
}

TStepButton* TMainFormQuillmark::StepButton(int aIndex) const {
    // The index must be 0 to 2; it is not checked.
    return fStepButtons[aIndex];
}

// --- Choosing the template ---

void TMainFormQuillmark::SelectTemplate() {
    const int index = fEmptyView->TemplateIndex();
    const TFontTemplates& templates = fDocument.Templates();
    // Null when nothing is chosen or the index lies outside the library. Such a change skips the
    // font question below, but the warning about completed pages still applies.
    const TFontTemplate* chosen =
        index >= 0 && index < templates.Count() ? templates.Items(index) : nullptr;
    const TFontTemplate* active = fDocument.ActiveTemplate();
    // A template chosen, even the active one again, lets the font go: a font
    // not saved is asked about first, whatever the warning below says, and
    // Cancel keeps font, pages and template. With no active template (at
    // start, or after the template editor, which asked before it replaced the
    // library) nothing is asked here.
    if (chosen != nullptr && active != nullptr && !fFontView->SaveCommand().QuerySaveFont()) {
        // The view already shows the new choice, so a refusal has to set it back to the template
        // that is still active.
        fEmptyView->SetTemplateIndex(fDocument.ActiveTemplateIndex());
        return;
    }
    // Asks only when something would be lost: the template really changes, a completed page is
    // present and the warning is still switched on. Choosing the active template again passes
    // without this question.
    if (chosen != active && active != nullptr && fDocument.AnyPagePresent() &&
        fSettings.WarnBeforeEmptyTemplateChange) {
        TWideWarningResult answer;
        ShowWideWarning(
            this, GetSnippetText(kConfirmEmptyTemplate),
            FormatSnippet(kConfirmEmptyTemplateText, {chosen ? chosen->Name() : QString()}), answer,
            true);
        if (answer.ModalResult != mrYes) {
            fEmptyView->SetTemplateIndex(fDocument.ActiveTemplateIndex());
            return;
        }
        // Stored only after a Yes. Someone who declines sees the warning again next time, whatever
        // the box for showing it says.
        fSettings.WarnBeforeEmptyTemplateChange = answer.ShowAgain;
    }
    // Remembered only after the questions are passed, so a refused choice does not become the
    // template of the next start.
    fSettings.LastTemplateUsed = index;
    // The views are not refilled from here; they follow through the document's TemplateChanged
    // signal.
    fDocument.SelectTemplate(index);
}

void TMainFormQuillmark::TemplateChanged() {
    TFontTemplate* active = fDocument.ActiveTemplate();
    if (active != nullptr) {
        // With a template both views are told about it. Without one the empty-template view is
        // cleared, and the completed view is only refreshed through UpdateGUI.
        fEmptyView->SetTemplate(active, fDocument.LogicalTotalPages());
        fCompletedView->TemplateChanged();
    } else {
        fEmptyView->SetTemplate(nullptr, 0);
    }
    ShowTemplateInfo();
    UpdateGUI();
}

void TMainFormQuillmark::ShowTemplateInfo() {
    const TFontTemplate* t = fDocument.ActiveTemplate();
    if (t == nullptr) {
        lblStatus->clear();
        return;
    }
    const int32_t pages = t->NumPages();
    // A template "Basic" with 2 pages, 8 columns, 6 rows, 90 characters and a signature gives
    // "Basic - 2 pages, 8 columns, 6 rows, 90 characters, signature included". The page part is
    // formatted first, because its wording depends on the number; the last %s is empty without a
    // signature.
    lblStatus->setText(
        Format(QStringLiteral("%s - %s, %d %s, %d %s, %d %s%s"),
               {t->Name(), Format(LanguageManager().GetNumberSnippet(kPages, pages), {pages}),
                t->TableColumns, GetSnippetText(kColumns), t->TableRows, GetSnippetText(kRows),
                int32_t(t->Characters().Count()), GetSnippetText(kCharacters),
                t->Signature() ? GetSnippetText(kSignatureIncluded) : QString()}));
}

QString TMainFormQuillmark::StatusText() const {
    return lblStatus->text();
}

// Works the states out from the document on each call and remembers nothing, so it can run after a
// change of any kind and repeating it does no harm. It needs the font page, which is why callbacks
// during construction test fCreating first.
void TMainFormQuillmark::UpdateGUI() {
    const bool generationPossible = fDocument.GenerationPossible();
    const bool fontExists = fDocument.Font() != nullptr;
    fFontView->UpdateButtons();
    seFontSize->setEnabled(fontExists);
    cbSampleText->setEnabled(fontExists);
    memoPreview->setEnabled(fontExists);
    memoPreview->setVisible(fontExists);
    // Without a font the label names the next step: Generate when the document has what it needs,
    // otherwise adding a completed template.
    lblNoFont->setText(GetSnippetText(generationPossible ? kNoFontGenerate : kNoFontAdd));
    lblNoFont->setVisible(!fontExists);
    const QString preview = GetSnippetText(kPreview);
    // For a font named MyFont the English caption becomes " Preview - MyFont "; the space before
    // the dash comes from the snippet.
    gbFontPreview->setTitle(
        fontExists ? Format(QStringLiteral("%s- %s "), {preview, fDocument.FullFontName()})
                   : preview);
    if (fCompletedView) fCompletedView->UpdateGUI();
    UpdateGUIAdvanced();
}

void TMainFormQuillmark::UpdateGUIAdvanced() {
    const bool hasTemplate = fDocument.ActiveTemplate() != nullptr;
    fEmptyView->PrintButton()->setEnabled(hasTemplate);
    fEmptyView->SaveAsButton()->setEnabled(hasTemplate);
    actFilePrint->setEnabled(hasTemplate && CurrentPage() == pgEmptyTemplate);
    // The instruction page's action is not switched here: PaintInstructionPage takes no template.
    actFilePrintGuidelines->setEnabled(hasTemplate);
}

int TMainFormQuillmark::ScalePercentage() const {
    // Qt lays windows out in logical pixels: the display's scale is the
    // screen's pixel ratio (and any font DPI beyond 96 on top).
    const QScreen* screen = this->screen();
    if (!screen) return 100;
    // A pixel ratio of 1.5 at 96 DPI gives 150; a ratio of 1 at 120 DPI gives 125. Without a
    // screen the answer is 100.
    return int(Round(100.0 * screen->devicePixelRatio() * screen->logicalDotsPerInch() / 96.0));
}

void TMainFormQuillmark::UpdateImagesForDpi() {
    // The tool bar gives its buttons its own picture size.
    fStepBar->setIconSize(QSize(kStepImageSize, kStepImageSize));
    int width = 0;
    for (TStepButton* button : fStepButtons) {
        // The earlier common width is dropped first, so the buttons can also become narrower after
        // a change of screen. Hints of 90, 120 and 60 give 120, which the second loop sets on all
        // three, as the largest is known only after the first.
        button->setMinimumWidth(0);
        width = std::max(width, button->sizeHint().width());
    }
    for (TStepButton* button : fStepButtons)
        button->setMinimumWidth(width);
}

void TMainFormQuillmark::LanguageChanged(const QString&) {
    // UpdateGUI looks its snippets up anew on each call, so running it again renews the captions
    // it sets.
    UpdateGUI();
}

// --- End ---

void TMainFormQuillmark::CloseWithoutQuestion() {
    // Set before the dialogs are rejected. From here on closeEvent lets the window go without a
    // question, and FormDestroy only logs settings it could not save.
    fCloseWithoutQuestion = true;
    // Dialogs running their own event loop end first; the window closes once
    // control is back in the main loop.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialog->reject();
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

bool TMainFormQuillmark::QueryEndSession(bool aMayAsk) {
    // An answer to an earlier logout does not carry over to this one.
    fSessionEndAnswered = false;
    // When asking is not allowed the logout gets its yes, but fSessionEndAnswered stays false:
    // nobody has decided about the font.
    if (!aMayAsk || fCloseWithoutQuestion) return true;
    if (!fFontView->SaveCommand().QuerySaveFont()) return false;
    // Saved, or the user let it go: the session's order to quit that follows
    // asks nothing. The session manager may still cancel the logout, and
    // then nothing is decided for any later end.
    fSessionEndAnswered = true;
    return true;
}

bool TMainFormQuillmark::eventFilter(QObject* aWatched, QEvent* aEvent) {
    // A filter on the application object also sees the events of other objects, hence the test of
    // aWatched. The event itself is passed on; only the flag is set, so that the closeEvent that
    // follows does not repeat the question.
    if (aWatched == qApp && aEvent->type() == QEvent::Quit && fSessionEndAnswered)
        fCloseWithoutQuestion = true;
    return QMainWindow::eventFilter(aWatched, aEvent);
}

void TMainFormQuillmark::CloseOnSignal(int) {
    // From the main loop, over whatever dialog runs now; a signal that comes
    // while the question is open adds no second one.
    if (fSignalQuestionOpen) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Skipped when the window is already set to close without a question. After a Yes the
            // call below sets that flag, so closeEvent does not ask a second time.
            if (!fCloseWithoutQuestion) {
                fSignalQuestionOpen = true;
                const bool mayEnd = fFontView->SaveCommand().QuerySaveFont();
                fSignalQuestionOpen = false;
                // The program goes on, and since the flag is down again a later signal may ask
                // anew.
                if (!mayEnd) return;
            }
            // Dialogs that run their own loop (the welcome dialog) end too.
            CloseWithoutQuestion();
        },
        Qt::QueuedConnection);
}

void TMainFormQuillmark::closeEvent(QCloseEvent* aEvent) {
    // A new font not yet saved is offered for saving; Cancel, or a save that
    // did not happen, keeps the window open.
    if (!fCloseWithoutQuestion && !fFontView->SaveCommand().QuerySaveFont()) {
        // An ignored event leaves the window open. The Exit command takes this way too, as it is
        // connected to close.
        aEvent->ignore();
        return;
    }
    aEvent->accept();
}

// The counterpart of LoadStartupState and LoadSampleTexts: a value added here has to be read back
// there. It only fills the settings in memory; FormDestroy writes them to the file afterwards.
void TMainFormQuillmark::SaveViewSettings() {
    SaveWindowPlacement(this, kMainWindowPlacementKey, true);
    TAppSettings::TViewState state;
    state.PreviewFontSize = seFontSize->value();
    state.EmptyZoom = fEmptyView->Zoom();
    state.EmptyZoomState = fEmptyView->ZoomState();
    state.CompletedZoom = fCompletedView->Frame()->Zoom();
    state.CompletedZoomState = fCompletedView->Frame()->ZoomState();
    state.SampleText = QString::fromLatin1(fSamples->Serialize().toBase64());
    fSettings.StoreViewState(state);
}

void TMainFormQuillmark::FormDestroy() {
    // Dialogs this window owns go first: they write their state into the
    // settings, which are saved below.
    for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        delete dialog;
    // Guarded so that a failure while collecting the view's state does not stop the other settings
    // from being saved.
    Guarded([this] { SaveViewSettings(); });
    QString reason;
    if (fSettings.SaveToFile(&reason)) return;
    const QString fileName = QDir::toNativeSeparators(TAppSettings::SettingsFileName());
    // Logged in each case, since the message below is left out when the window closes without a
    // question.
    TLogCollector::LogError(
        QStringLiteral("The settings could not be saved to %1: %2").arg(fileName, reason));
    // At the end of a session nobody may be there to answer.
    if (!fCloseWithoutQuestion)
        LocalizedMessageDlg(
            FormatSnippet(kSettingsNotSaved, {fileName + QStringLiteral("\r\n") + reason}), mtError,
            {mbOK}, 0);
}

}  // namespace qm
