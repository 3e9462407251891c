#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/localization/LocalizedWindow.h"
#include "template/ProgramServices.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QStackedWidget;
class QToolBar;

namespace qm {

class TAppSettings;
class TCompletedTemplateView;
class TEmptyTemplateView;
class TFontView;
class TQuillmarkDocument;
class TSampleList;
class TSamplePreview;
class TStepButton;
class TorvClipboardViewer;

// What the main window asks of the desktop, replaceable in tests.
struct TMainFormSeams {
    // Whether CTRL is held at start; the keyboard's state when empty.
    std::function<bool()> IsCtrlKeyDown;
    // The generation dialog's pause after each cell, in milliseconds; the
    // program's when empty. Tests pass 0.
    std::optional<uint32_t> CellPause;
};

// The program's main window: three step buttons on the left switch between the
// empty template, the completed template (one page or several) and the font;
// menus; a status bar. It shows the open document and keeps the settings
// object of the run (both owned by the process start), saves the view state,
// the placement and the settings when it is destroyed, and shows the welcome
// dialog at its first idle moment.
class TMainFormQuillmark : public QMainWindow, public TLocalizedWindow {
    Q_OBJECT
public:
    // The pages of the view stack, in order.
    enum TPage { pgEmptyTemplate, pgCompletedSingle, pgCompletedMulti, pgFont };

    // The window loads the template library into aDocument and chooses the
    // template last used.
    TMainFormQuillmark(TAppSettings& aSettings, TQuillmarkDocument& aDocument,
                       TMainFormSeams aSeams = {}, QWidget* aParent = nullptr);
    ~TMainFormQuillmark() override;

    void ShowEmptyTemplateView();
    void ShowCompletedTemplateView();
    void ShowFontView();
    // Derives the state of every command from the document and the views.
    void UpdateGUI();
    void UpdateGUIAdvanced();
    // Picture and icon sizes for the pixel density of the window's screen.
    void UpdateImagesForDpi();
    void LanguageChanged(const QString& aLang) override;

    // Ends the run without the question about an unsaved font: every open
    // dialog is closed, then the window.
    void CloseWithoutQuestion();
    // The session manager asks to save before the session ends (logout): with
    // leave to ask (aMayAsk), a font not saved is offered for saving as closing
    // the window offers it, and False (Cancel, or a save that did not happen)
    // asks the session manager to cancel the end; the answer holds only for
    // the end that follows (the session manager's order to quit), which asks
    // no more: a logout cancelled afterwards, or a font changed since, leaves
    // every later close, signal and logout asking again. Without leave to ask
    // nothing is decided here: the end that follows asks as closing does.
    bool QueryEndSession(bool aMayAsk);
    // SIGTERM, SIGHUP or SIGINT: a font not saved is offered for saving first,
    // as closing the window does, and Cancel keeps the program; then every open
    // dialog is closed, then the window.
    void CloseOnSignal(int aSignal);

    // The steps of the start that failed: told in one message at the first
    // idle moment (at once when that has passed), after the welcome dialog.
    void ReportStartProblems(const std::vector<TStartProblem>& aProblems);

    TPage CurrentPage() const;
    TStepButton* StepButton(int aIndex) const;
    bool ShowStepHints() const { return fShowStepHints; }
    bool FactoryDefaults() const { return fFactoryDefaults; }
    TSampleList& Samples() const { return *fSamples; }

    // Applies the name box's choice: after the question about a font not
    // saved and the warning when a completed page would be lost, the
    // template, its page count and its page list.
    void SelectTemplate();
    void ShowTemplateInfo();
    TQuillmarkDocument& Document() const { return fDocument; }
    TEmptyTemplateView* EmptyTemplateView() const { return fEmptyView; }
    TFontView* FontView() const { return fFontView; }
    TCompletedTemplateView* CompletedTemplateView() const { return fCompletedView; }
    QString StatusText() const;
    // The display's scale in percent on the window's screen (100 at 96 dpi).
    int ScalePercentage() const;

signals:
    // The first idle moment has passed (the welcome dialog is open when asked).
    void FirstIdleDone();

protected:
    void closeEvent(QCloseEvent* aEvent) override;
    // Watches the application for the session manager's order to quit.
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
    void showEvent(QShowEvent* aEvent) override;
    void paintEvent(QPaintEvent* aEvent) override;

private:
    void FormCreate();
    void CreateActions();
    void CreateMenus();
    void CreateStepBar();
    void CreatePages();
    QWidget* CreatePage(const QString& aName, const QString& aHeaderName, const QString& aHeader);
    void InitializeMainWindow();
    void LoadStartupState();
    void LoadSampleTexts();
    void FillSampleTextList();
    void FormShow();
    void ApplicationIdle();
    void ShowStartProblems();
    void SaveViewSettings();
    void FormDestroy();
    void SelectPage(TPage aPage, int aStep);
    void ShowWelcomeDialog();
    void ShowAbout();
    void HelpContents();
    // The Tools menu's commands (MainFormQuillmarkToolsCommands.cpp).
    void TemplateEditorCommand();
    void OptionsCommand();
    // The process-wide code-point style from the caption-format setting:
    // hexadecimal unless it is 0.
    void ApplyCaptionFormat();
    bool AskForFactoryDefaults();
    // Another template is active: the views show it.
    void TemplateChanged();

    TAppSettings& fSettings;
    TQuillmarkDocument& fDocument;
    TMainFormSeams fSeams;

    // State of the window.
    std::unique_ptr<TSampleList> fSamples;
    TSamplePreview* fSamplePreview = nullptr;
    bool AlreadyInOnIdle = false;
    bool IsFirstTime = true;
    bool fShowStepHints = false;
    bool fFactoryDefaults = false;
    bool fCreating = true;
    bool fCloseWithoutQuestion = false;
    // The question of a logout was answered: the session's order to quit
    // that follows may end the run without asking again.
    bool fSessionEndAnswered = false;
    // A signal's question about the unsaved font is on the screen.
    bool fSignalQuestionOpen = false;
    bool fFirstPaintTraced = false;
    std::vector<TStartProblem> fStartProblems;

    // Controls.
    QStackedWidget* pcMain = nullptr;
    QToolBar* fStepBar = nullptr;
    TStepButton* fStepButtons[3] = {};
    QAction* actFileExit = nullptr;
    QAction* actFilePrint = nullptr;
    QAction* actFilePrintGuidelines = nullptr;
    QAction* actFilePrintInstructions = nullptr;
    TEmptyTemplateView* fEmptyView = nullptr;
    TCompletedTemplateView* fCompletedView = nullptr;
    QAction* actViewEmptyTemplate = nullptr;
    QAction* actViewCompletedTemplate = nullptr;
    QAction* actViewFont = nullptr;
    QAction* actToolsTemplateEditor = nullptr;
    QAction* actToolsOptions = nullptr;
    QAction* actHelpContents = nullptr;
    QAction* actHelpUserManual = nullptr;
    QAction* actHelpWebSite = nullptr;
    QAction* actHelpSupport = nullptr;
    QAction* actHelpAbout = nullptr;
    QSpinBox* seFontSize = nullptr;
    QComboBox* cbSampleText = nullptr;
    QGroupBox* gbFontPreview = nullptr;
    QPlainTextEdit* memoPreview = nullptr;
    QLabel* lblNoFont = nullptr;
    TFontView* fFontView = nullptr;
    QLabel* lblStatus = nullptr;
    TorvClipboardViewer* fClipboardViewer = nullptr;
};

}  // namespace qm
