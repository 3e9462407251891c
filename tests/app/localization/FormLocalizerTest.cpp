// Windows follow every language switch: their nested children, actions, menus,
// frames and modeless dialogs; subscribers after them; destroyed windows never.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <new>

#include <gtest/gtest.h>

#include "app/components/RadioGroup.h"
#include "app/forms/OVBaseForm.h"
#include "app/forms/OVBaseFrame.h"
#include "app/localization/FormLocalizer.h"
#include "core/language/LanguageManager.h"

namespace qm {

// A frame's texts are looked up under Frames and its class name without the T, here
// Frames.TestFrame, and not under the window that holds it.
class TTestFrame final : public TOVBaseFrame {
    Q_OBJECT
public:
    explicit TTestFrame(QWidget* aParent) : TOVBaseFrame(aParent) {
        lblInFrame = new QLabel(QStringLiteral("In the frame"), this);
        lblInFrame->setObjectName(QStringLiteral("lblInFrame"));
        // Comes last, when the label exists and has its name. The same holds for the windows
        // below: objects are matched to language entries by object name.
        AfterConstruction();
    }
    QLabel* lblInFrame;
};

// A window whose named controls Qt nests in group boxes, unnamed containers,
// layouts, a tab widget and one of its own parts.
class TTestForm final : public TOVBaseForm {
    Q_OBJECT
public:
    // Whatever the nesting, every named control here is addressed directly under the window:
    // lblName sits in an unnamed container in a group box, yet its key is Forms.TestForm.lblName.
    explicit TTestForm(QWidget* aParent = nullptr) : TOVBaseForm(aParent) {
        setWindowTitle(QStringLiteral("Test window"));
        auto* layout = new QVBoxLayout(this);
        gbOptions = Named(new QGroupBox(QStringLiteral("Options"), this), "gbOptions");
        layout->addWidget(gbOptions);
        auto* row = new QHBoxLayout(gbOptions);
        // Has no name on purpose: the search must go through it to reach the controls inside.
        auto* container = new QWidget(gbOptions);  // unnamed
        row->addWidget(container);
        auto* inner = new QVBoxLayout(container);
        lblName = Named(new QLabel(QStringLiteral("Name"), container), "lblName");
        btnGo = Named(new QPushButton(QStringLiteral("Go"), container), "btnGo");
        edName = Named(new QLineEdit(container), "edName");
        edName->setPlaceholderText(QStringLiteral("Your name"));
        cbKind = Named(new QComboBox(container), "cbKind");
        // Three items, while the German file gives two lines and the Portuguese one three. The
        // combo box tests rest on this difference.
        cbKind->addItems({"One", "Two", "Three"});
        rgMode = Named(new TRadioGroup(container), "rgMode");
        rgMode->setTitle(QStringLiteral("Mode"));
        rgMode->SetItems({"Fast", "Thorough"});
        // The casts give the list one element type; from five different pointer types the compiler
        // could not deduce one.
        for (QWidget* widget : {(QWidget*)lblName, (QWidget*)btnGo, (QWidget*)edName,
                                (QWidget*)cbKind, (QWidget*)rgMode})
            inner->addWidget(widget);
        // Qt's own parts are not texts, but what is named inside them is.
        auto* qtPart = Named(new QWidget(this), "qt_part");
        lblDeep = Named(new QLabel(QStringLiteral("Deep"), qtPart), "lblDeep");
        // The tab widget itself has no name. A tab's caption is found by the name of its page,
        // tsFirst.
        tabs = new QTabWidget(this);
        tsFirst = Named(new QWidget, "tsFirst");
        tabs->addTab(tsFirst, QStringLiteral("First page"));
        layout->addWidget(tabs);
        tvList = Named(new QTreeWidget(this), "tvList");
        tvList->setHeaderLabels({"Column A", "Column B"});
        new QTreeWidgetItem(tvList, QStringList{"Item 1"});
        new QTreeWidgetItem(tvList, QStringList{"Item 2"});
        // An action is no widget, so a search through widgets alone would miss it. The menu below
        // shows the same action.
        actRun = Named(new QAction(QStringLiteral("Run"), this), "actRun");
        mnuTools = Named(new QMenu(QStringLiteral("Tools"), this), "mnuTools");
        mnuTools->addAction(actRun);
        frame = new TTestFrame(this);
        layout->addWidget(frame);
        AfterConstruction();
    }

    // Keeps the languages in the order they arrive, so a test can see a notification that is
    // missing, doubled or out of order.
    void LanguageChanged(const QString& aLang) override { Changes.append(aLang); }

    template <typename T>
    static T* Named(T* aObject, const char* aName) {
        // Returns the object with its own type, so a control can be made, named and assigned in
        // one expression. The other windows use it too.
        aObject->setObjectName(QString::fromLatin1(aName));
        return aObject;
    }

    QGroupBox* gbOptions;
    QLabel* lblName;
    QLabel* lblDeep;
    QPushButton* btnGo;
    QLineEdit* edName;
    QComboBox* cbKind;
    TRadioGroup* rgMode;
    QTabWidget* tabs;
    QWidget* tsFirst;
    QTreeWidget* tvList;
    QAction* actRun;
    QMenu* mnuTools;
    TTestFrame* frame;
    QStringList Changes;
};

class TModelessForm final : public TOVBaseForm {
    Q_OBJECT
public:
    explicit TModelessForm(QWidget* aParent) : TOVBaseForm(aParent) {
        lblText = new QLabel(QStringLiteral("Text"), this);
        lblText->setObjectName(QStringLiteral("lblText"));
        AfterConstruction();
    }
    QLabel* lblText;
};

// A window the English file has no entries for: its texts are its own.
class TOwnTextsForm final : public TOVBaseForm {
    Q_OBJECT
public:
    // The title is a parameter so that two windows made one after the other at the same address
    // can be told apart.
    explicit TOwnTextsForm(const QString& aTitle) {
        setWindowTitle(aTitle);
        lblInfo = TTestForm::Named(new QLabel(QStringLiteral("Info"), this), "lblInfo");
        btnApply = TTestForm::Named(new QPushButton(QStringLiteral("Apply"), this), "btnApply");
        AfterConstruction();
    }
    QLabel* lblInfo;
    QPushButton* btnApply;
};

// Gathers the cases where a text is given but must not simply be applied: a hidden header, too few
// and too many column lines, and a button too narrow for a caption.
class TViewsForm final : public TOVBaseForm {
    Q_OBJECT
public:
    TViewsForm() {
        tvHidden = TTestForm::Named(new QTreeWidget(this), "tvHidden");
        tvHidden->setHeaderLabels({"Column A", "Column B"});
        tvHidden->setHeaderHidden(true);
        new QTreeWidgetItem(tvHidden, QStringList{"Item 1"});
        new QTreeWidgetItem(tvHidden, QStringList{"Item 2"});
        // Four columns in both views, against two German lines for tvFour and five for tvFive.
        auto* model = new QStandardItemModel(0, 4, this);
        model->setHorizontalHeaderLabels({"A", "B", "C", "D"});
        tvFour = TTestForm::Named(new QTreeView(this), "tvFour");
        tvFour->setModel(model);
        // A model of its own, as the captions live in the model: with a shared one, those set for
        // tvFour would show in tvFive.
        auto* model2 = new QStandardItemModel(0, 4, this);
        model2->setHorizontalHeaderLabels({"A", "B", "C", "D"});
        tvFive = TTestForm::Named(new QTreeView(this), "tvFive");
        tvFive->setModel(model2);
        btnTiny = TTestForm::Named(new QPushButton(QStringLiteral("T"), this), "btnTiny");
        btnTiny->setToolTip(QStringLiteral("Tiny button"));
        // Narrow enough that its caption is not offered for translation, unlike that of the button
        // 80 wide.
        btnTiny->setFixedWidth(20);
        btnWide = TTestForm::Named(new QPushButton(QStringLiteral("Wide"), this), "btnWide");
        btnWide->setFixedWidth(80);
        AfterConstruction();
    }
    QString Header(QTreeView* aView, int aColumn) const {
        // Asks the model, so it reads the caption of a tree widget and of a plain view in the same
        // way.
        return aView->model()->headerData(aColumn, Qt::Horizontal).toString();
    }
    QTreeWidget* tvHidden;
    QTreeView* tvFour;
    QTreeView* tvFive;
    QPushButton* btnTiny;
    QPushButton* btnWide;
};

namespace {

// Leaves out the group box, the combo box, the lists and all of OwnTextsForm. In English these
// show what their constructors gave them.
const char kEnglish[] = R"LANG(_meta.locale = "en";
_meta.language = "English";
Forms.TestForm = "Test window";
Forms.TestForm.lblName = "Name";
Forms.TestForm.btnGo = "Go";
Forms.TestForm.btnGo.Hint = "Start it";
Forms.TestForm.actRun = "Run";
Forms.TestForm.mnuTools = "Tools";
Forms.TestForm.lblDeep = "Deep";
Frames.TestFrame.lblInFrame = "In the frame";
Forms.ModelessForm.lblText = "Text";
Snippets.GlobalMsgDlgYes = "&Yes";
)LANG";

// Gives the most entries and some that do not fit: two items for the combo box of three, and two
// and five captions for the views of four columns.
const char kGerman[] = R"LANG(_meta.locale = "de";
_meta.language = "Deutsch";
Forms.TestForm = "Testfenster";
Forms.TestForm.lblName = "Name (de)";
Forms.TestForm.lblDeep = "Tief";
Forms.TestForm.btnGo = "Los";
Forms.TestForm.btnGo.Hint = "Starten";
Forms.TestForm.edName.TextPrompt = "Ihr Name";
Forms.TestForm.cbKind.TextPrompt = "Art";
Forms.TestForm.cbKind.Hint = "Die Art";
Forms.TestForm.cbKind.Items[0] = "Eins";
Forms.TestForm.cbKind.Items[1] = "Zwei";
Forms.TestForm.rgMode = "Modus";
Forms.TestForm.rgMode.Items[0] = "Schnell";
Forms.TestForm.rgMode.Items[1] = "Gründlich";
Forms.TestForm.actRun = "Ausführen";
Forms.TestForm.actRun.Hint = "Führt es aus";
Forms.TestForm.mnuTools = "Werkzeuge";
Forms.TestForm.gbOptions = "Optionen";
Forms.TestForm.tsFirst = "Erste Seite";
Forms.TestForm.tvList.Columns[0] = "Spalte A";
Forms.TestForm.tvList.Columns[1] = "Spalte B";
Forms.TestForm.tvList.Items[0] = "Eintrag 1";
Forms.TestForm.tvList.Items[1] = "Eintrag 2";
Frames.TestFrame.lblInFrame = "Im Rahmen";
Forms.ModelessForm.lblText = "Text (de)";
Forms.OwnTextsForm = "Eigene Texte";
Forms.OwnTextsForm.lblInfo = "Hinweis";
Forms.OwnTextsForm.btnApply = "Anwenden";
Forms.OwnTextsForm.btnApply.Hint = "Wendet an";
Forms.ViewsForm.tvHidden.Columns[0] = "Spalte A";
Forms.ViewsForm.tvHidden.Columns[1] = "Spalte B";
Forms.ViewsForm.tvHidden.Items[0] = "Eintrag 1";
Forms.ViewsForm.tvHidden.Items[1] = "Eintrag 2";
Forms.ViewsForm.tvFour.Columns[0] = "Eins";
Forms.ViewsForm.tvFour.Columns[1] = "Zwei";
Forms.ViewsForm.tvFive.Columns[0] = "1";
Forms.ViewsForm.tvFive.Columns[1] = "2";
Forms.ViewsForm.tvFive.Columns[2] = "3";
Forms.ViewsForm.tvFive.Columns[3] = "4";
Forms.ViewsForm.tvFive.Columns[4] = "5";
Snippets.GlobalMsgDlgYes = "&Ja";
Snippets.GlobalMsgDlgNo = "&Nein";
)LANG";

// Leaves out entries the German file has, such as lblDeep and the hints. Switching from German to
// Portuguese therefore shows whether a replaced text is taken back.
const char kPortuguese[] = R"LANG(_meta.locale = "pt";
_meta.language = "Português";
Forms.TestForm = "Janela de teste";
Forms.TestForm.lblName = "Nome";
Forms.TestForm.btnGo = "Ir";
Forms.TestForm.cbKind.Items[0] = "Um";
Forms.TestForm.cbKind.Items[1] = "Dois";
Forms.TestForm.cbKind.Items[2] = "Três";
Forms.TestForm.actRun = "Executar";
Forms.TestForm.mnuTools = "Ferramentas";
Frames.TestFrame.lblInFrame = "No quadro";
Forms.ModelessForm.lblText = "Texto";
Forms.OwnTextsForm.btnApply = "Aplicar";
)LANG";

// Holds no texts at all. Under this locale the windows show their own texts in brackets, as the
// expected values in WindowsFollowEverySwitch have it.
const char kBrackets[] = R"LANG(_meta.locale = "[--]";
_meta.language = "Brackets";
)LANG";

// Swaps the program's language files for the four small ones above. The language manager is shared
// by the whole program, so each test starts in English and TearDown puts the program's own files
// back.
class FormLocalizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fFolder.isValid());
        Write("lang.en", kEnglish);
        Write("lang.de", kGerman);
        Write("lang.pt", kPortuguese);
        Write("lang.brackets", kBrackets);
        // The files have to be written by now, as the languages on offer come from this folder.
        LanguageManager().Load(fFolder.path());
        LanguageManager().TrySetLang(QStringLiteral("en"), false);
    }
    void TearDown() override {
        // Without this, later tests in the same run would go on with the texts of a folder that is
        // about to be deleted.
        LanguageManager().Load(ProgramLanguageFolders());
        LanguageManager().TrySetLang(QStringLiteral("en"), false);
    }
    void Write(const char* aName, const char* aText) {
        QFile file(fFolder.filePath(QString::fromLatin1(aName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed, and its text written out, when the function returns. So it is
        // complete before the languages are loaded.
        file.write(aText);
    }
    // Takes UTF-8. Whatever a switch changes is done when it returns: the tests check at once,
    // without running an event loop.
    static void Switch(const char* aLang) {
        LanguageManager().TrySetLang(QString::fromUtf8(aLang), false);
    }

    QTemporaryDir fFolder;
};

TEST_F(FormLocalizerTest, WindowsFollowEverySwitch) {
    TTestForm form;
    // Owned by its parent, so it is destroyed with the form and needs no delete here.
    auto* modeless = new TModelessForm(&form);
    modeless->show();
    struct TCase {
        const char* Lang;
        const char* Title;
        const char* Name;
        const char* Deep;
        const char* Go;
        const char* Run;
        const char* Tools;
        const char* InFrame;
        const char* Modeless;
    };
    // Portuguese has no entry for the deep label, so it must go back to Deep and not stay at the
    // German Tief. The brackets go around the window's own texts, not around the Portuguese ones
    // shown before.
    const TCase cases[] = {
        {"de", "Testfenster", "Name (de)", "Tief", "Los", "Ausführen", "Werkzeuge", "Im Rahmen",
         "Text (de)"},
        {"pt", "Janela de teste", "Nome", "Deep", "Ir", "Executar", "Ferramentas", "No quadro",
         "Texto"},
        {"[--]", "[Test window]", "[Name]", "[Deep]", "[Go]", "[Run]", "[Tools]", "[In the frame]",
         "[Text]"},
        {"en", "Test window", "Name", "Deep", "Go", "Run", "Tools", "In the frame", "Text"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Lang);
        Switch(c.Lang);
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.Title));
        EXPECT_EQ(form.lblName->text(), QString::fromUtf8(c.Name));
        EXPECT_EQ(form.lblDeep->text(), QString::fromUtf8(c.Deep));
        EXPECT_EQ(form.btnGo->text(), QString::fromUtf8(c.Go));
        EXPECT_EQ(form.actRun->text(), QString::fromUtf8(c.Run));
        EXPECT_EQ(form.mnuTools->title(), QString::fromUtf8(c.Tools));
        EXPECT_EQ(form.frame->lblInFrame->text(), QString::fromUtf8(c.InFrame));
        EXPECT_EQ(modeless->lblText->text(), QString::fromUtf8(c.Modeless));
    }
    // Only German names these.
    Switch("de");
    EXPECT_EQ(form.gbOptions->title(), QStringLiteral("Optionen"));
    // The caption of a tab is set through its page's entry, tsFirst, as the page has no text
    // itself.
    EXPECT_EQ(form.tabs->tabText(0), QStringLiteral("Erste Seite"));
    EXPECT_EQ(form.edName->placeholderText(), QStringLiteral("Ihr Name"));
    EXPECT_EQ(form.btnGo->toolTip(), QStringLiteral("Starten"));
    EXPECT_EQ(form.actRun->toolTip(), QStringLiteral("Führt es aus"));
    EXPECT_EQ(form.rgMode->title(), QStringLiteral("Modus"));
    EXPECT_EQ(form.rgMode->Items(), QStringList({"Schnell", "Gründlich"}));
    EXPECT_EQ(form.tvList->headerItem()->text(1), QStringLiteral("Spalte B"));
    EXPECT_EQ(form.tvList->topLevelItem(1)->text(0), QStringLiteral("Eintrag 2"));
    // One entry for each of the five switches. Making the window while English was current added
    // none.
    EXPECT_EQ(form.Changes, QStringList({"de", "pt", "[--]", "en", "de"}));
}

// Where a language has no entry for an object, or its entry lacks a text an
// earlier language replaced, the object shows its own text again.
TEST_F(FormLocalizerTest, TextsALanguageDoesNotGiveReturnToTheWindowsOwn) {
    TOwnTextsForm own(QStringLiteral("Own texts"));
    TTestForm form;
    struct TCase {
        const char* Lang;
        const char* Title;
        const char* Info;
        const char* Apply;
        const char* ApplyHint;
        const char* Options;
        const char* Prompt;
        const char* KindHint;
        const char* KindItem;
        const char* RunHint;
        const char* Mode;
        const char* Column;
    };
    // German comes twice, with English between, to show that the window's own texts are kept for
    // good and not used up by the first return. The combo item stays One in German, as two lines
    // do not fit three items. In English the action's tool tip is Run: Qt gives the text when no
    // tip is set.
    const TCase cases[] = {
        {"de", "Eigene Texte", "Hinweis", "Anwenden", "Wendet an", "Optionen", "Ihr Name",
         "Die Art", "One", "Führt es aus", "Gründlich", "Spalte B"},
        {"en", "Own texts", "Info", "Apply", "", "Options", "Your name", "", "One", "Run",
         "Thorough", "Column B"},
        {"de", "Eigene Texte", "Hinweis", "Anwenden", "Wendet an", "Optionen", "Ihr Name",
         "Die Art", "One", "Führt es aus", "Gründlich", "Spalte B"},
        // Portuguese gives the button's caption and the combo's items only; the
        // action's tool tip follows its text again.
        {"pt", "Own texts", "Info", "Aplicar", "", "Options", "Your name", "", "Um", "Executar",
         "Thorough", "Column B"},
        {"en", "Own texts", "Info", "Apply", "", "Options", "Your name", "", "One", "Run",
         "Thorough", "Column B"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Lang);
        Switch(c.Lang);
        EXPECT_EQ(own.windowTitle(), QString::fromUtf8(c.Title));
        EXPECT_EQ(own.lblInfo->text(), QString::fromUtf8(c.Info));
        EXPECT_EQ(own.btnApply->text(), QString::fromUtf8(c.Apply));
        EXPECT_EQ(own.btnApply->toolTip(), QString::fromUtf8(c.ApplyHint));
        EXPECT_EQ(form.gbOptions->title(), QString::fromUtf8(c.Options));
        EXPECT_EQ(form.edName->placeholderText(), QString::fromUtf8(c.Prompt));
        EXPECT_EQ(form.cbKind->toolTip(), QString::fromUtf8(c.KindHint));
        EXPECT_EQ(form.cbKind->itemText(0), QString::fromUtf8(c.KindItem));
        EXPECT_EQ(form.actRun->toolTip(), QString::fromUtf8(c.RunHint));
        EXPECT_EQ(form.rgMode->Items().value(1), QString::fromUtf8(c.Mode));
        EXPECT_EQ(form.tvList->headerItem()->text(1), QString::fromUtf8(c.Column));
    }
    // The kept texts go with their object: a window made later at its address
    // returns to its own.
    Switch("de");
    // A buffer of our own lets the second window be built at exactly the address of the first,
    // which the heap would not promise.
    alignas(TOwnTextsForm) unsigned char storage[sizeof(TOwnTextsForm)];
    auto* first = new (storage) TOwnTextsForm(QStringLiteral("First"));
    // Objects made by placement new are ended by calling the destructor; the buffer is not heap
    // memory and must not be deleted.
    first->~TOwnTextsForm();
    auto* second = new (storage) TOwnTextsForm(QStringLiteral("Second"));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Eigene Texte"));
    Switch("en");
    // If the kept texts were still tied to the old address, First would come back here.
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Second"));
    second->~TOwnTextsForm();
}

TEST_F(FormLocalizerTest, SubscribersRunOnceInOrderAfterTheWindows) {
    TTestForm form;
    QStringList calls;
    // Only the addresses count, as the keys to subscribe and unsubscribe with. The values are
    // never read, so they are not set.
    int first, second;
    LanguageManager().Subscribe(&first, [&](const QString& aLang) {
        // Records the label's text at the moment of the call. It is already in the new language,
        // which proves that the windows were done before the subscribers.
        calls.append(QStringLiteral("first ") + aLang + u' ' + form.lblName->text());
    });
    LanguageManager().Subscribe(&second, [&](const QString& aLang) {
        calls.append(QStringLiteral("second ") + aLang + u' ' + form.lblName->text());
    });
    Switch("de");
    Switch("pt");
    // The callbacks refer to locals of this test, so they must be gone before it ends; TearDown
    // switches the language again.
    LanguageManager().Unsubscribe(&first);
    LanguageManager().Unsubscribe(&second);
    // Two switches with two subscribers give four calls. For each switch they come in the order of
    // subscribing.
    EXPECT_EQ(calls, QStringList({"first de Name (de)", "second de Name (de)", "first pt Nome",
                                  "second pt Nome"}));
}

TEST_F(FormLocalizerTest, ADestroyedWindowIsForgottenAndANewOneAtItsAddressLocalised) {
    // Switched before the window exists: a window made later must take up the current language as
    // it is built, without a further switch.
    Switch("de");
    alignas(TTestForm) unsigned char storage[sizeof(TTestForm)];
    auto* first = new (storage) TTestForm;
    EXPECT_EQ(first->lblName->text(), QStringLiteral("Name (de)"));
    first->~TTestForm();
    // Under AddressSanitizer a walk that touched the destroyed window fails.
    Switch("pt");
    // Two switches while no window lives at the address, so each of them would run into a stale
    // entry.
    Switch("de");
    auto* second = new (storage) TTestForm;
    EXPECT_EQ(second->lblName->text(), QStringLiteral("Name (de)"));
    // The new window must be registered in its own right. Once it is destroyed, the same address
    // has to count as unknown again.
    EXPECT_TRUE(TFormLocalizer::Instance().IsLocalized(second));
    second->~TTestForm();
    EXPECT_FALSE(TFormLocalizer::Instance().IsLocalized(second));
}

TEST_F(FormLocalizerTest, ComboItemsOnlyWhenTheCountsMatch) {
    TTestForm form;
    // The last item, so a selection that fell back to 0 or -1 while the items are replaced would
    // be noticed.
    form.cbKind->setCurrentIndex(2);
    // Set up after the selection above, so that change is not counted.
    QSignalSpy changes(form.cbKind, &QComboBox::currentIndexChanged);
    QSignalSpy texts(form.cbKind, &QComboBox::currentTextChanged);
    // Two item lines for three items: the English items stay; cue and hint change.
    Switch("de");
    EXPECT_EQ(form.cbKind->itemText(0), QStringLiteral("One"));
    EXPECT_EQ(form.cbKind->placeholderText(), QStringLiteral("Art"));
    EXPECT_EQ(form.cbKind->toolTip(), QStringLiteral("Die Art"));
    // Three lines: replaced, the selection kept, no change signal on the way.
    Switch("pt");
    EXPECT_EQ(form.cbKind->itemText(0), QStringLiteral("Um"));
    EXPECT_EQ(form.cbKind->itemText(2), QStringLiteral("Três"));
    EXPECT_EQ(form.cbKind->currentIndex(), 2);
    // The visible text does change, from Three to Três, but a change of language is no choice by
    // the user. Code listening to the combo box must not hear of it.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(texts.count(), 0);
}

TEST_F(FormLocalizerTest, HeadersAndItemViews) {
    TViewsForm form;
    Switch("de");
    // A hidden header keeps its captions; the items still change.
    EXPECT_EQ(form.tvHidden->headerItem()->text(0), QStringLiteral("Column A"));
    // Hiding the header concerns its captions alone; the rows are still on view and are
    // translated.
    EXPECT_EQ(form.tvHidden->topLevelItem(0)->text(0), QStringLiteral("Eintrag 1"));
    // Two lines for four columns: the first two; five lines: nothing.
    EXPECT_EQ(form.Header(form.tvFour, 0), QStringLiteral("Eins"));
    EXPECT_EQ(form.Header(form.tvFour, 1), QStringLiteral("Zwei"));
    // No line is given for the third column, so it keeps its own caption instead of becoming
    // empty.
    EXPECT_EQ(form.Header(form.tvFour, 2), QStringLiteral("C"));
    // With more lines than columns none is used: the first column stays A, although a 1 is on
    // offer for it.
    EXPECT_EQ(form.Header(form.tvFive, 0), QStringLiteral("A"));
}

TEST_F(FormLocalizerTest, NarrowButtonsGiveNoCaptionToTranslators) {
    TViewsForm form;
    TTranslationElement element;
    const auto used = [&](const char* aName) {
        const TTranslationElementProperty* property = element.Property(QString::fromLatin1(aName));
        return property && property->Used ? property->Value : QStringLiteral("<none>");
    };
    ASSERT_TRUE(LanguageManager().Collector().TryGetElement("Forms.ViewsForm.btnTiny", element));
    // At a width of 20 the caption is held back, but the hint is still collected, so the button
    // can be translated through its tool tip.
    EXPECT_EQ(used("Text"), QStringLiteral("<none>"));
    EXPECT_EQ(used("Hint"), QStringLiteral("Tiny button"));
    ASSERT_TRUE(LanguageManager().Collector().TryGetElement("Forms.ViewsForm.btnWide", element));
    EXPECT_EQ(used("Text"), QStringLiteral("Wide"));
    // The width goes along with the text; here it is the fixed 80 from the constructor.
    EXPECT_EQ(element.Width, 80);
}

}  // namespace
}  // namespace qm

#include "FormLocalizerTest.moc"
