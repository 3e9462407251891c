// The template editor on a working copy of the library: showing, storing,
// checks, the list commands, import and export, and templates from fonts.
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "WarningAnswers.h"
#include "app/desktop/DialogSeams.h"
#include "app/dialogs/GuidelineRatioForm.h"
#include "app/dialogs/TemplateEditorForm.h"
#include "core/desktop/ShellHooks.h"
#include "core/settings/AppSettings.h"
#include "fontdata/CharacterSelection.h"
#include "rtl/Streams.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "template/pages/TemplatePainter.h"

namespace qm {
namespace {

// The fixture puts a recorder in place of the message boxes, so no test waits on a real box: each
// text lands in fMessages and the caller gets fAnswer back. SetUp makes the form with no templates
// added. A test calls OpenLibrary itself, since it chooses the row to start on.
class TemplateEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the form is made, so a message from its construction would be recorded
        // too. The handler captures this fixture, so it must not stay installed once the fixture
        // is gone.
        SetLocalizedMessageDlg(
            [this](const QString& aMsg, TMsgDlgType, const TMsgDlgButtons&, int) {
                fMessages.append(aMsg);
                return fAnswer;
            });
        fForm = std::make_unique<TTemplateEditorForm>(fSettings, nullptr);
    }
    void TearDown() override {
        // The form goes first, while the recorder is still in place. Then the hooks are cleared,
        // as the message handler points into this fixture and the next test has another one.
        fForm.reset();
        SetLocalizedMessageDlg(nullptr);
        SetOpenDialogProc(nullptr);
        SetSaveDialogProc(nullptr);
    }
    // The built-ins and one template of the user's.
    void OpenLibrary(int aActive) {
        // The library is the form's own working copy. The built-ins take rows 0 to 2 and the
        // user's template lands behind them, which is why the tests address it as row 3. Adding
        // them in another order would break those indexes.
        TFontTemplates& library = fForm->Templates();
        library.AddBuiltIns();
        auto* own = new TFontTemplate;
        own->SetName(QStringLiteral("Mine"));
        // A range in hexadecimal: $41-$43 gives the three characters A, B and C.
        own->Characters().AssignCharactersEx(QStringLiteral("$41-$43"));
        // 0x5E is 94, outside $41-$43, so the template passes the signature check until a test
        // changes it.
        own->SignatureCodepoint = 0x5E;
        library.Add(own);
        // Loads the given row into the controls, so the library must be filled by now. Tests that
        // change a template directly call Initialize again, as the controls would otherwise still
        // show, and store back, the old values.
        fForm->Initialize(aActive);
    }
    template <typename T>
    T* Child(const char* aName) {
        // Finds a control by its object name, so renaming one in the form breaks the tests at run
        // time, not at compile time. EXPECT is used because ASSERT cannot stand in a function that
        // returns a value.
        T* child = fForm->findChild<T*>(QString::fromLatin1(aName));
        EXPECT_NE(child, nullptr) << aName;
        return child;
    }

    // Declared before fForm, so it is built first and destroyed last: the form is given these
    // settings when it is made.
    TAppSettings fSettings;
    std::unique_ptr<TTemplateEditorForm> fForm;
    // Grows over a whole test. Clear it before the step whose messages are to be counted.
    QStringList fMessages;
    // What the recorder answers. With mrYes a delete goes ahead; AddCloneDelete sets mrNo to see
    // it refused.
    int fAnswer = mrYes;
};

// Two things protect a built-in: its controls are disabled, and leaving its row stores nothing
// even when a control holds another text.
TEST_F(TemplateEditorTest, ReadOnlyTemplatesCannotBeChanged) {
    OpenLibrary(0);
    const TFontTemplate* builtIn = fForm->Templates().Items(0);
    ASSERT_TRUE(builtIn->ReadOnly);
    EXPECT_TRUE(fForm->TemplateList()->item(0)->text().endsWith(" [read only]"));
    for (const char* name :
         {"btnDelete", "edTemplateTitle", "edTemplateColumns", "edTemplateRows",
          "rbCharacterSetUnicode", "rbCharacterSetSymbol", "cbIncludeSignature", "mmCodepoints",
          "mmCharacters", "btnValidateCharacters", "btnValidateCodepoints"}) {
        // QWidget as the type matches line edits, buttons and memos alike, because findChild also
        // accepts derived classes. The trace names the control that failed.
        SCOPED_TRACE(name);
        EXPECT_FALSE(Child<QWidget>(name)->isEnabled());
    }
    const QString name = builtIn->Name();
    // setText works on a disabled field, so this gets past the first protection. Selecting another
    // row is the moment when edits are stored, and the built-in must keep its name through it.
    Child<QLineEdit>("edTemplateTitle")->setText(QStringLiteral("Changed"));
    fForm->SelectTemplate(3);
    EXPECT_EQ(builtIn->Name(), name);
    EXPECT_EQ(fForm->ActiveTemplate(), fForm->Templates().Items(3));
    EXPECT_TRUE(Child<QWidget>("btnDelete")->isEnabled());
    // The form must be shown before the widths below are measured, as the layout gives the list
    // and the buttons their final sizes only then.
    fForm->show();
    fForm->grab().save(test::ArtifactPath(QStringLiteral("template-editor.png")));
    // Every title shows whole, read-only mark included, and the Validate
    // buttons say what they do.
    QListWidget* list = fForm->TemplateList();
    for (int i = 0; i < list->count(); ++i)
        EXPECT_LE(list->visualItemRect(list->item(i)).right(), list->viewport()->width())
            << list->item(i)->text().toStdString();
    for (const char* name : {"btnValidateCharacters", "btnValidateCodepoints"}) {
        auto* button = Child<QPushButton>(name);
        EXPECT_EQ(button->text(), QStringLiteral("Validate")) << name;
        // The advance is the bare width of the text without the button's padding, so this is the
        // least a button needs to show its caption uncut.
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text())) << name;
    }
}

// Each case types a bad signature into row 3 and then tries to leave for row 0. The checks run on
// that move and must refuse it with exactly one message.
TEST_F(TemplateEditorTest, SignatureChecks) {
    OpenLibrary(3);
    auto* code = fForm->SignatureCodepointEdit();
    EXPECT_EQ(code->text(), QStringLiteral("$5E"));
    struct TCase {
        const char* Text;
        const char* Message;
    };
    // abc is no number, and $0 is one but zero is refused. $42 and 66 are the same character, B,
    // written in hexadecimal and in decimal; it lies in the set $41-$43. The message quotes the
    // code as typed, not as converted.
    const TCase cases[] = {
        {"abc", "Signature code point [abc] is not valid."},
        {"$0", "Signature code point [$0] is not valid."},
        {"$42", "Signature code point [$42] is also assigned to the character set."},
        {"66", "Signature code point [66] is also assigned to the character set."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // Messages of the case before would spoil the count of one.
        fMessages.clear();
        code->setText(QString::fromLatin1(c.Text));
        fForm->SelectTemplate(0);
        ASSERT_EQ(fMessages.size(), 1);
        EXPECT_EQ(fMessages[0], QString::fromLatin1(c.Message));
        // The list stays on the template shown.
        EXPECT_EQ(fForm->TemplateList()->currentRow(), 3);
        // The row in the list and the template being edited are separate states; a refused move
        // has to leave both at 3.
        EXPECT_EQ(fForm->ActiveTemplate(), fForm->Templates().Items(3));
    }
    // Without the signature nothing is checked and the code point goes.
    Child<QCheckBox>("cbIncludeSignature")->setChecked(false);
    // The field was last given 66, which clashes with the set, so silence here comes from the
    // cleared box and not from a good code.
    fMessages.clear();
    fForm->SelectTemplate(0);
    EXPECT_TRUE(fMessages.isEmpty());
    // Zero is what the template holds when it has no signature; the old 0x5E must not linger.
    EXPECT_EQ(fForm->Templates().Items(3)->SignatureCodepoint, 0);
}

// With its dollar sign 0x1F600 takes six characters, one more than can be typed. Showing and
// storing such a code must not cut it.
TEST_F(TemplateEditorTest, SignatureAboveTheBasicPlaneSurvives) {
    OpenLibrary(3);
    TFontTemplate* own = fForm->Templates().Items(3);
    own->SignatureCodepoint = 0x1F600;
    // The template was changed behind the form's back, so it is loaded into the controls again.
    fForm->Initialize(3);
    auto* code = fForm->SignatureCodepointEdit();
    EXPECT_EQ(code->text(), QStringLiteral("$1F600"));
    // Typing stops at five characters.
    code->setText(QStringLiteral("$1F6"));
    code->setFocus();
    code->end(false);
    // Real key events, because the limit applies to typing. Four characters are there already, so
    // only the first of the three zeros fits.
    QTest::keyClicks(code, "000");
    EXPECT_EQ(code->text(), QStringLiteral("$1F60"));
    code->setText(QStringLiteral("$1F600"));
    // Set from code, all six characters stay. Had the text been cut to five, 0x1F60 would be
    // stored here instead.
    fForm->Finalize();
    EXPECT_EQ(own->SignatureCodepoint, 0x1F600);
}

// A signature wider than the grid is shown, and stored back, as wide as the
// grid.
TEST_F(TemplateEditorTest, SignatureColumnsStayWithinTheGrid) {
    OpenLibrary(3);
    TFontTemplate* own = fForm->Templates().Items(3);
    // Written straight into the template, past the controls. On loading, the span of 12 is held to
    // the 8 columns of the grid, and Finalize then stores the 8 that is shown.
    own->TableColumns = 8;
    own->FSignatureColSpan = 12;
    fForm->Initialize(3);
    EXPECT_EQ(Child<QSpinBox>("edSigColumns")->value(), 8);
    fForm->Finalize();
    EXPECT_EQ(own->FSignatureColSpan, 8);
}

// Positioning draws a caption band at the side as wide as it prints with the
// columns typed in the editor, before the template holds them: at 25 columns
// a band of 20 % prints far wider (the code's number must fit across the
// narrow cell).
TEST_F(TemplateEditorTest, PositioningDrawsTheSideBandForTheColumnsTyped) {
    OpenLibrary(3);
    TFontTemplate* own = fForm->Templates().Items(3);
    own->CellCaptionPosition = 1;  // left
    own->CellRatioCaption = 20;
    // The test says something only if the stored column count differs from the one typed;
    // otherwise a preview drawn from the stored template would pass as well.
    ASSERT_NE(own->TableColumns, 25);
    fForm->Initialize(3);
    fForm->show();
    QSpinBox* columns = Child<QSpinBox>("edTemplateColumns");
    // Selected first, so the digits replace the old number instead of being added to it.
    columns->selectAll();
    QTest::keyClicks(columns, QStringLiteral("25"));
    ASSERT_EQ(columns->value(), 25);
    ASSERT_NE(own->TableColumns, 25);  // not stored yet

    // The expected share comes from the page painter itself, run on a copy that has 25 columns.
    // The template in the editor stays as it is, since the dialog must take the count from the
    // control.
    TFontTemplate printedTemplate;
    printedTemplate.Assign(*own);
    printedTemplate.TableColumns = 25;
    QImage paper(255, 330, QImage::Format_RGB32);  // Letter at 30 dpi
    QPainter pagePainter(&paper);
    // The painter works in hundredths of a millimetre, 2540 to the inch. Letter is 21590 units
    // wide, and 21590 * 30 / 2540 gives the 255 pixels of the image.
    pagePainter.scale(30 / 2540.0, 30 / 2540.0);
    const TPaintedCell printed =
        PaintTemplatePage(pagePainter, printedTemplate, 1, tpkTemplatePage, 1, TTemplatePageSetup())
            .Cells.at(0);
    const double printedShare = printed.Band.width() / printed.Cell.width();
    // Guards the comparison: were the printed band near its nominal 20 %, a preview that ignores
    // the columns could match it too.
    ASSERT_GT(printedShare, 0.3);

    // Stays 0 when the dialog is another one or its lines are not found, so the comparison at the
    // end fails rather than passing by chance.
    double drawnShare = 0;
    QString lines;
    // The click below does not return until the modal dialog closes, so the answer has to be
    // queued before it. It runs inside that click, which keeps the captured locals alive.
    test::AnswerNextModalDialog([&](QWidget* aDialog) {
        auto* positioning = qobject_cast<TGuidelineRatioForm*>(aDialog);
        if (positioning != nullptr) {
            positioning->grab().save(
                test::ArtifactPath(QStringLiteral("positioning-from-editor.png")));
            const QImage preview = positioning->CellPreview()->grab().toImage();
            // Along a row just inside the frame's top: its sides and the band's line.
            std::vector<int> found;
            for (int x = 0; x < preview.width(); ++x)
                if (qGray(preview.pixel(x, 7)) < 100) found.push_back(x);
            for (int x : found)
                lines += QString::number(x) + u' ';
            if (found.size() == 3)
                drawnShare = double(found[1] - found[0]) / (preview.width() - 12);
        }
        // Closed whatever it is, otherwise the click would never return.
        aDialog->close();
    });
    Child<QPushButton>("btnAdvanced")->click();
    // Zero left over proves that a dialog did open; without one the queued answer would still be
    // waiting.
    EXPECT_EQ(test::PendingModalAnswers(), 0);
    // The tolerance allows for lines that fall on whole pixels. On failure the dark columns found
    // are printed.
    EXPECT_NEAR(drawnShare, printedShare, 0.02) << lines.toStdString();
}

TEST_F(TemplateEditorTest, EmptyCellsNote) {
    OpenLibrary(3);
    Child<QSpinBox>("edTemplateColumns")->setValue(10);
    Child<QSpinBox>("edTemplateRows")->setValue(11);
    Child<QSpinBox>("edSigColumns")->setValue(4);
    struct TCase {
        bool Signature;
        int Characters;
        const char* Note;
    };
    // The grid has 10 * 11 = 110 cells and the signature takes 4 of them, leaving 106. So 106
    // characters fill the page with the signature and leave 4 cells without it. 111 characters
    // need a second page: 220 - 111 = 109. One character beside the signature leaves 106 - 1 =
    // 105.
    const TCase cases[] = {
        {true, 106, ""},
        {false, 106, "There are 4 empty cells left on the last page of this template. "},
        {false, 110, ""},
        {false, 111, "There are 109 empty cells left on the last page of this template. "},
        {true, 1, "There are 105 empty cells left on the last page of this template. "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Characters);
        Child<QCheckBox>("cbIncludeSignature")->setChecked(c.Signature);
        EXPECT_EQ(fForm->EmptyCellsNote(c.Characters), QString::fromLatin1(c.Note));
    }
    // Validation reports the note, the count and removed duplicates.
    Child<QCheckBox>("cbIncludeSignature")->setChecked(false);
    // 65 is $41 in decimal, so two of the four entries repeat the first. Two characters stay in a
    // grid of 110 cells, now without a signature, which makes the 108 in the message.
    fForm->CodepointsMemo()->setPlainText(QStringLiteral("$41, $42, $41, 65"));
    fMessages.clear();
    fForm->ValidateCodepoints();
    // Validation also writes the list back in its normal form: duplicates dropped, the first of
    // each kept, in the order typed.
    EXPECT_EQ(fForm->CodepointsMemo()->toPlainText(), QStringLiteral("$41, $42"));
    ASSERT_EQ(fMessages.size(), 1);
    EXPECT_EQ(fMessages[0],
              QStringLiteral("Removed 2 duplicates. There are 108 empty cells left on the last "
                             "page of this template. Number of characters: 2"));
}

TEST_F(TemplateEditorTest, CharactersAndCodepointsTabs) {
    OpenLibrary(3);
    EXPECT_EQ(fForm->CharactersMemo()->toPlainText(), QStringLiteral("A B C"));
    // Characters typed on the first tab become code points on the second.
    fForm->CharactersMemo()->setPlainText(QString::fromUtf8("x y \xF0\x9F\x98\x80"));
    // The tab change is what converts the text; setting the memo alone leaves the code points as
    // they were.
    fForm->CharacterTabs()->setCurrentIndex(1);
    // The spaces only separate and do not become $20. The four UTF-8 bytes are one character and
    // must come out as one code point, not as two surrogates.
    EXPECT_EQ(fForm->CodepointsMemo()->toPlainText(), QStringLiteral("$78, $79, $1F600"));
    // Bad code points disable the characters and stop storing.
    fForm->CodepointsMemo()->setPlainText(QStringLiteral("$41, zz"));
    fForm->CharacterTabs()->setCurrentIndex(0);
    EXPECT_FALSE(fForm->CharactersMemo()->isEnabled());
    // The memo now holds an explanation instead of characters. It is disabled, so that text cannot
    // be edited as if it were the character set.
    EXPECT_TRUE(fForm->CharactersMemo()->toPlainText().startsWith("Character code point data"));
    fMessages.clear();
    // Refusing to store also brings the code point tab to the front, where the bad entry can be
    // corrected.
    EXPECT_FALSE(fForm->CheckAndStore());
    EXPECT_EQ(fForm->CharacterTabs()->currentIndex(), 1);
    ASSERT_EQ(fMessages.size(), 1);
    // A symbol set has no characters to show.
    fForm->CodepointsMemo()->setPlainText(QStringLiteral("$F041"));
    // The list was made valid first, so the note that follows is due to the symbol set alone. Its
    // wording differs from the one for bad code points.
    Child<QRadioButton>("rbCharacterSetSymbol")->setChecked(true);
    fForm->CharacterTabs()->setCurrentIndex(0);
    EXPECT_FALSE(fForm->CharactersMemo()->isEnabled());
    EXPECT_TRUE(fForm->CharactersMemo()->toPlainText().startsWith("Character information"));
}

TEST_F(TemplateEditorTest, AddCloneDelete) {
    OpenLibrary(0);
    // Everything but the user's template, and so also the row of that template: with three
    // built-ins it sits at row 3.
    const qsizetype builtIns = fForm->Templates().Count() - 1;
    fForm->CloneTemplate();
    TFontTemplate* clone = fForm->ActiveTemplate();
    // The source is read only, but its copy must be open to changes, or cloning a built-in would
    // be of no use.
    EXPECT_FALSE(clone->ReadOnly);
    EXPECT_EQ(clone->Name(), QStringLiteral("Basic Character Set - copy"));
    EXPECT_EQ(clone->Characters().Count(), fForm->Templates().Items(0)->Characters().Count());
    EXPECT_TRUE(Child<QWidget>("edTemplateTitle")->isEnabled());

    fForm->AddTemplate();
    TFontTemplate* added = fForm->ActiveTemplate();
    EXPECT_EQ(added->Name(), QStringLiteral("New template"));
    EXPECT_EQ(added->SignatureCodepoint, 94);
    // The list does not show this template's name as it stands: New template is listed as New.
    EXPECT_EQ(fForm->TemplateList()->currentItem()->text(), QStringLiteral("New"));
    EXPECT_EQ(fForm->Templates().Count(), builtIns + 3);

    // Deleting the last selects the one before; No keeps it.
    fAnswer = mrNo;
    // The recorder answers No, so the count stays at the built-ins plus Mine, the clone and the
    // new one.
    fForm->DeleteTemplate();
    EXPECT_EQ(fForm->Templates().Count(), builtIns + 3);
    fAnswer = mrYes;
    fForm->DeleteTemplate();
    EXPECT_EQ(fForm->Templates().Count(), builtIns + 2);
    EXPECT_EQ(fForm->ActiveTemplate(), clone);
    // The clone follows Mine, so it is the last row once the new template is gone. The list and
    // the library must shrink together, which the next check compares.
    EXPECT_EQ(fForm->TemplateList()->currentRow(), int(builtIns + 1));
    EXPECT_EQ(fForm->TemplateList()->count(), int(fForm->Templates().Count()));
    // Deleting in the middle selects the same position.
    fForm->SelectTemplate(int(builtIns));
    // Removes Mine. The clone moves up into its row, so keeping the position means selecting the
    // clone.
    fForm->DeleteTemplate();
    EXPECT_EQ(fForm->ActiveTemplate(), clone);
    // A name is cut to 32 characters on store.
    Child<QLineEdit>("edTemplateTitle")->setText(QString(40, u'n'));
    fForm->Finalize();
    EXPECT_EQ(clone->Name().size(), 32);
}

TEST_F(TemplateEditorTest, ExportThenImportGivesTheSameTemplate) {
    OpenLibrary(3);
    TFontTemplate* own = fForm->Templates().Items(3);
    // Values unlike those OpenLibrary sets up, so a field lost on the way through the file shows
    // in the comparison below. The code point also tests a character above the basic plane.
    own->SignatureCodepoint = 0x1F600;
    own->CellCaptionPosition = 2;
    own->PageRatioTopHeader = 3;
    fForm->Initialize(3);
    // Left in the control and not stored by the test. The export has to store it first, or the
    // imported template would not have 7 columns.
    Child<QSpinBox>("edTemplateColumns")->setValue(7);
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("mine.xml"));
    ASSERT_TRUE(fForm->ExportTemplate(file));
    fForm->ImportTemplate(file);
    TFontTemplate* imported = fForm->ActiveTemplate();
    ASSERT_NE(imported, own);
    // Comparing the saved streams covers every field the template writes, without naming them one
    // by one.
    TMemoryStream a, b;
    own->SaveToStream(a);
    imported->SaveToStream(b);
    EXPECT_EQ(a.Bytes(), b.Bytes());
    EXPECT_EQ(imported->TableColumns, 7);
    EXPECT_EQ(fForm->TemplateList()->currentItem()->text(), imported->Title());

    // A failing write keeps the file that was there.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray before = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Some accounts, root above all, may write in spite of the permissions. The export would then
    // succeed, so the check is left out for them.
    if (!QFileInfo(folder.path()).isWritable()) {
        EXPECT_THROW(fForm->ExportTemplate(file), Exception);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
    // Needed again for the damaged file below and for the temporary folder to be removed at the
    // end.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A damaged file keeps what was read before the error.
    const QString damaged = folder.filePath(QStringLiteral("damaged.xml"));
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Half of a good file: it starts as a proper template and breaks off before the closing tags.
    out.write(before.left(before.size() / 2));
    out.close();
    const qsizetype count = fForm->Templates().Count();
    EXPECT_THROW(fForm->ImportTemplate(damaged), Exception);
    // The import throws and still leaves one more template behind, so a caller that catches the
    // error must not assume the library is unchanged.
    EXPECT_EQ(fForm->Templates().Count(), count + 1);
}

// The code points a font maps above the space, sorted, as fontTools reads them.
QList<int64_t> FontToolsCodepoints(const QString& aFile, QString& aFullName) {
    // The script prints two lines: the full name, which is name record 4, and the codes separated
    // by spaces. The parsing below depends on that order.
    const test::ProcessResult result = test::RunPython(
        QStringLiteral("import sys\nfrom fontTools.ttLib import TTFont\n"
                       "f = TTFont(sys.argv[1])\n"
                       "print(f['name'].getDebugName(4))\n"
                       "print(' '.join(str(c) for c in sorted(f.getBestCmap()) if c > 32))\n"),
        {aFile});
    const QStringList lines = QString::fromUtf8(result.StdOut).split(u'\n');
    QList<int64_t> codepoints;
    // An empty list stands for any failure of the script, and aFullName is then left untouched.
    // FontBasedTemplates therefore asserts that the list is not empty before using it.
    if (result.ExitCode != 0 || lines.size() < 2) return codepoints;
    aFullName = lines[0];
    for (const QString& value : lines[1].split(u' ', Qt::SkipEmptyParts))
        codepoints.append(value.toLongLong());
    return codepoints;
}

// Runs the same comparison over four files, two installed fonts, a WOFF and a font tagged true,
// with fontTools as the independent reader.
TEST_F(TemplateEditorTest, FontBasedTemplates) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const QString liberation =
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    QM_REQUIRE_FILE(dejaVu);
    QM_REQUIRE_FILE(liberation);
    const QTemporaryDir folder;
    const QString woff = folder.filePath(QStringLiteral("DejaVuSans.woff"));
    // Setting the flavor only changes the container: the same font is saved again as WOFF.
    ASSERT_EQ(test::RunPython(QStringLiteral("import sys\nfrom fontTools.ttLib import TTFont\n"
                                             "f = TTFont(sys.argv[1])\nf.flavor = 'woff'\n"
                                             "f.save(sys.argv[2])\n"),
                              {dejaVu, woff})
                  .ExitCode,
              0);
    // A font of the sfnt version 'true', named on the Macintosh platform alone.
    const QString trueTag = folder.filePath(QStringLiteral("true.ttf"));
    ASSERT_EQ(test::RunProcess(test::PythonPath(),
                               {QStringLiteral(QM_SOURCE_DIR "/tools/make_true_font.py"), trueTag})
                  .ExitCode,
              0);
    OpenLibrary(3);
    for (const QString& file : {dejaVu, liberation, woff, trueTag}) {
        SCOPED_TRACE(file.toStdString());
        QString fullName;
        const QList<int64_t> expected = FontToolsCodepoints(file, fullName);
        ASSERT_FALSE(expected.isEmpty());
        fForm->FontBasedTemplate(file);
        const TFontTemplate* t = fForm->ActiveTemplate();
        // The prefix takes 14 of the 32 characters, which leaves 18 for the font's name. Trimming
        // removes a space left at the end by the cut or by an empty name.
        EXPECT_EQ(t->Name(), (QStringLiteral("Template from ") + fullName).left(32).trimmed());
        QList<int64_t> codepoints;
        for (qsizetype i = 0; i < t->Characters().Count(); ++i)
            codepoints.append(t->Characters().Items(i));
        // Compares the order too: the template must hold the codes ascending, without the space
        // and the controls below it.
        EXPECT_EQ(codepoints, expected);
        EXPECT_EQ(fForm->TemplateList()->currentItem()->text(), t->Name());
    }
}

// A font whose reading warns: the template is made and the warnings are
// listed once it is; a font read cleanly lists nothing.
TEST_F(TemplateEditorTest, FontBasedListsTheReadersWarnings) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QTemporaryDir folder;
    const QString clean = folder.filePath(QStringLiteral("clean.ttf"));
    const QString odd = folder.filePath(QStringLiteral("odd.ttf"));
    // The same small font twice, the second with the version tag "true",
    // which a font with glyf outlines does not carry.
    const test::ProcessResult made = test::RunPython(QStringLiteral(R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
for path, version in ((sys.argv[1], "\0\1\0\0"), (sys.argv[2], "true")):
    fb = FontBuilder(1000, isTTF=True)
    names = [".notdef", "A", "B"]
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    glyphs = {}
    for name in names:
        pen = TTGlyphPen(None)
        pen.moveTo((100, 0)); pen.lineTo((500, 700)); pen.lineTo((900, 0)); pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (1000, 100) for name in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Warn Test", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.font.sfntVersion = version
    fb.font["glyf"].padding = 4  # glyph records on 4-byte boundaries, as the reader expects
    fb.save(path)
)"),
                                                     {clean, odd});
    ASSERT_EQ(made.ExitCode, 0) << made.StdErr.toStdString();
    OpenLibrary(3);
    // Collects the warning lists for the rest of the test, so it has to exist before the first
    // font is read.
    test::TWarningLists lists;
    fForm->FontBasedTemplate(clean);
    EXPECT_TRUE(lists.Lists.isEmpty()) << lists.Lists.value(0).join(u'|').toStdString();
    const TFontTemplate* fromClean = fForm->ActiveTemplate();
    fForm->FontBasedTemplate(odd);
    // A new template (the font has no full name record, so the template is
    // named "Template from" alone, as the clean font's is).
    EXPECT_NE(fForm->ActiveTemplate(), fromClean);
    EXPECT_TRUE(fForm->ActiveTemplate()->Name().startsWith(QStringLiteral("Template from")));
    // Only A and B have codes; the third glyph, .notdef, is in no character map.
    EXPECT_EQ(fForm->ActiveTemplate()->Characters().Count(), 2);
    // Both fonts were read under the same collector, so a single list means that only the second
    // one warned.
    ASSERT_EQ(lists.Lists.size(), 1);
    EXPECT_EQ(
        lists.Intros[0],
        QStringLiteral("The font was read, but not everything in it could be kept as it is:"));
    // The four letters of the tag read as two 16-bit numbers: t and r are 0x7472 = 29810, u and e
    // are 0x7565 = 30053.
    EXPECT_TRUE(lists.Lists[0].contains(
        QStringLiteral("Unknown font format (version number 29810.30053).")))
        << lists.Lists[0].join(u'|').toStdString();
    // Warnings go to the list alone and must not also come up as message boxes.
    EXPECT_TRUE(fMessages.isEmpty());
}

// A font with a damaged layout lookup still gives its characters: the
// template is made from the character map and the hole is listed.
TEST_F(TemplateEditorTest, FontBasedTemplateOfAFontWithADamagedLookup) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QM_REQUIRE_FILE(dejaVu);
    const QTemporaryDir folder;
    const QString damaged = folder.filePath(QStringLiteral("damaged-lookup.ttf"));
    const test::ProcessResult made = test::RunProcess(
        test::PythonPath(), {QStringLiteral(QM_SOURCE_DIR "/tests/fontio/broken_fonts.py"),
                             QStringLiteral("lookup"), damaged, dejaVu});
    ASSERT_EQ(made.ExitCode, 0) << made.StdErr.toStdString();
    QString fullName;
    // Expected from the font before it was damaged: the damage lies in a layout lookup, so the
    // character map has to come out whole.
    const QList<int64_t> expected = FontToolsCodepoints(dejaVu, fullName);
    OpenLibrary(3);
    test::TWarningLists lists;
    fForm->FontBasedTemplate(damaged);
    QList<int64_t> codepoints;
    const TFontTemplate* t = fForm->ActiveTemplate();
    for (qsizetype i = 0; i < t->Characters().Count(); ++i)
        codepoints.append(t->Characters().Items(i));
    EXPECT_EQ(codepoints, expected);
    ASSERT_EQ(lists.Lists.size(), 1);
    // The warning names the table, the lookup's number and the reason, so it can be traced to the
    // place in the font.
    EXPECT_TRUE(lists.Lists[0].contains(
        QStringLiteral("GSUB lookup 39 is damaged and was left out (Offset outside the table).")))
        << lists.Lists[0].join(u'|').toStdString();
}

}  // namespace
}  // namespace qm
