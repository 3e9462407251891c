#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/SampleList.h"
#include "app/main/font/SamplePreview.h"
#include "core/settings/AppSettings.h"
#include "fontdata/CharacterSelection.h"
#include "template/model/FontTemplate.h"

namespace qm {
namespace {

// A template of the given characters (the text form of the template editor).
std::unique_ptr<TFontTemplate> TemplateOf(const QString& aCharacters, int64_t aSignature = 0,
                                          bool aSymbol = false) {
    auto result = std::make_unique<TFontTemplate>();
    result->Characters().AssignCharactersEx(aCharacters);
    result->SignatureCodepoint = aSignature;
    result->IsSymbol = aSymbol;
    return result;
}

TEST(SamplePreview, TemplateCharactersFillLinesOfTwentyUnits) {
    const struct {
        const char* Name;
        QString Characters;
        int64_t Signature;
        bool Symbol;
        QStringList Lines;
    } cases[] = {
        {"45 one-unit characters",
         QStringLiteral("$21-$4D"),
         0,
         false,
         {QStringLiteral("!\"#$%&'()*+,-./01234"), QStringLiteral("56789:;<=>?@ABCDEFGH"),
          QStringLiteral("IJKLM")}},
        {"exactly two lines leave no empty third",
         QStringLiteral("$41-$50, $61-$78"),
         0,
         false,
         {QStringLiteral("ABCDEFGHIJKLMNOPabcd"), QStringLiteral("efghijklmnopqrstuvwx")}},
        // Two units each: a line is full after ten of them.
        {"pairs count two units",
         QStringLiteral("$1F600-$1F60A"),
         0,
         false,
         {QString::fromUcs4(U"\U0001F600\U0001F601\U0001F602\U0001F603\U0001F604\U0001F605"
                            U"\U0001F606\U0001F607\U0001F608\U0001F609"),
          QString::fromUcs4(U"\U0001F60A")}},
        // A line may pass 20 units when a pair ends it.
        {"a pair may end a line past 20",
         QStringLiteral("$61-$73, $1F600, $74"),
         0,
         false,
         {QStringLiteral("abcdefghijklmnopqrs") + QString::fromUcs4(U"\U0001F600"),
          QStringLiteral("t")}},
        {"the signature on a line of its own",
         QStringLiteral("$41-$43"),
         0x2665,
         false,
         {QStringLiteral("ABC"), QStringLiteral("\u2665")}},
        {"a signature among the characters is none",
         QStringLiteral("$41-$43"),
         0x42,
         false,
         {QStringLiteral("ABC")}},
        {"a symbol template shows the ASCII characters",
         QStringLiteral("$F041-$F043"),
         0,
         true,
         {QStringLiteral("ABC")}},
        {"no characters", QString(), 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto t = TemplateOf(c.Characters, c.Signature, c.Symbol);
        EXPECT_EQ(TemplateCharacterText(*t), c.Lines.join(u'\n'));
    }
}

class SamplePreviewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        fSamples.RestoreDefaults();
        fCombo = new QComboBox(&fWindow);
        fMemo = new QPlainTextEdit(&fWindow);
        fSize = new QSpinBox(&fWindow);
        fSize->setRange(4, 512);
        fSize->setValue(30);
        fMemo->setGeometry(0, 40, 400, 200);
        test::UseTemplate(fDocument, TemplateOf(QStringLiteral("$41-$5A, $61-$7A"), 0x2665));
        fPreview = new TSamplePreview([this] { return &fSamples; }, fCombo, fMemo, fSize, fDocument,
                                      &fWindow);
        fPreview->FillSampleTextList();
    }

    // The keys with Ctrl leave the application's modifier state with Ctrl down
    // (Qt keeps the last one it saw), and a main window made after this test
    // would then offer to reset its placement as if Ctrl were held at start.
    void TearDown() override {
        QTest::keyRelease(fMemo, Qt::Key_Control);
        EXPECT_FALSE(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
    }

    // The focus, for the wheel, needs the active window.
    void FocusMemo() {
        fWindow.show();
        fWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fWindow));
        fMemo->setFocus();
        ASSERT_TRUE(fMemo->hasFocus());
    }

    void Wheel(QWidget* aTarget, int aDelta, Qt::KeyboardModifiers aModifiers) {
        QWheelEvent wheel(QPointF(10, 10), fMemo->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, aDelta), Qt::NoButton, aModifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(aTarget, &wheel);
    }

    TSampleList fSamples{atQuillmark};
    TAppSettings fSettings;
    TQuillmarkDocument fDocument{fSettings};
    QWidget fWindow;
    QComboBox* fCombo;
    QPlainTextEdit* fMemo;
    QSpinBox* fSize;
    TSamplePreview* fPreview;
};

TEST_F(SamplePreviewWindow, ChoosingASampleFillsTheMemo) {
    ASSERT_EQ(fCombo->count(), fSamples.Count() + 1);
    EXPECT_EQ(fCombo->itemText(fCombo->count() - 1), QStringLiteral("Custom Sample Text"));
    EXPECT_EQ(fCombo->currentIndex(), 0);

    fCombo->setCurrentIndex(1);
    EXPECT_EQ(fSamples.ItemIndex(), 1);
    EXPECT_EQ(fMemo->toPlainText(), fSamples.GetTextSample(1)->Text());
    EXPECT_EQ(fMemo->textCursor().position(), 0);

    // The placeholder sample shows the active template's characters.
    const int placeholder = fCombo->findText(QStringLiteral("Template Character Set"));
    ASSERT_GE(placeholder, 0);
    fCombo->setCurrentIndex(placeholder);
    EXPECT_EQ(fMemo->toPlainText(),
              QStringLiteral("ABCDEFGHIJKLMNOPQRST\nUVWXYZabcdefghijklmn\nopqrstuvwxyz\n\u2665"));
    EXPECT_EQ(fSamples.ItemIndex(), placeholder) << "filling the memo is no edit";
    EXPECT_EQ(fMemo->textCursor().position(), 0);

    // Without an active template it shows nothing.
    fDocument.SelectTemplate(-1);
    fCombo->setCurrentIndex(0);
    fCombo->setCurrentIndex(placeholder);
    EXPECT_EQ(fMemo->toPlainText(), QString());

    // The entry past the list changes nothing.
    fCombo->setCurrentIndex(0);
    const QString shown = fMemo->toPlainText();
    fCombo->setCurrentIndex(fCombo->count() - 1);
    EXPECT_EQ(fSamples.ItemIndex(), 0);
    EXPECT_EQ(fMemo->toPlainText(), shown);
}

TEST_F(SamplePreviewWindow, AnEditedSampleBecomesTheCustomText) {
    fCombo->setCurrentIndex(1);
    const QString title = fSamples.GetTextSample(1)->Title();
    const QString text = fSamples.GetTextSample(1)->Text();
    fMemo->moveCursor(QTextCursor::End);
    fMemo->insertPlainText(QStringLiteral("!"));
    EXPECT_EQ(fSamples.ItemIndex(), -1);
    EXPECT_EQ(fSamples.CurrentTitle(), title + QStringLiteral(" *"));
    EXPECT_EQ(fSamples.CurrentText(), text + QStringLiteral("!"));
    EXPECT_EQ(fCombo->currentIndex(), fCombo->count() - 1);
    // The sample itself keeps its text.
    EXPECT_EQ(fSamples.GetTextSample(1)->Text(), text);

    // Further edits of the custom text follow the memo.
    fMemo->insertPlainText(QStringLiteral("?"));
    EXPECT_EQ(fSamples.CurrentText(), text + QStringLiteral("!?"));
    EXPECT_EQ(fSamples.CurrentTitle(), title + QStringLiteral(" *"));

    // A sample of several lines shown unchanged is not an edit.
    fCombo->setCurrentIndex(0);
    ASSERT_TRUE(fSamples.GetTextSample(0)->Text().contains(QStringLiteral("\r\n")));
    fMemo->setPlainText(fMemo->toPlainText());
    EXPECT_EQ(fSamples.ItemIndex(), 0);
}

TEST_F(SamplePreviewWindow, CtrlKeysAndTheWheelSetTheSize) {
    FocusMemo();
    // A window shortcut on the same keys must not take them.
    int shortcuts = 0;
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_0), QKeySequence(Qt::CTRL | Qt::Key_Minus)}) {
        auto* shortcut = new QShortcut(keys, &fWindow);
        QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcuts; });
    }
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int Size;
    } keys[] = {
        {Qt::Key_0, Qt::ControlModifier, 18},
        {Qt::Key_Equal, Qt::ControlModifier, 20},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 22},
        {Qt::Key_Minus, Qt::ControlModifier, 20},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 18},
        {Qt::Key_Plus, Qt::ControlModifier, 20},
        {Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier, 18},
        // Without Ctrl the keys are text.
        {Qt::Key_0, Qt::NoModifier, 18},
    };
    const QFont font = fMemo->font();
    for (const auto& k : keys) {
        SCOPED_TRACE(k.Key);
        QTest::keyClick(fMemo, k.Key, k.Modifiers);
        EXPECT_EQ(fSize->value(), k.Size);
    }
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(fMemo->font(), font) << "the memo's own zoom stays off";

    QTest::keyClick(fMemo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(fMemo->textCursor().selectedText().size(), fMemo->toPlainText().size());

    // The wheel over the memo with Ctrl: 2 a notch; without Ctrl it scrolls.
    Wheel(fMemo->viewport(), 120, Qt::ControlModifier);
    EXPECT_EQ(fSize->value(), 20);
    Wheel(fMemo->viewport(), -120, Qt::ControlModifier);
    Wheel(fMemo->viewport(), -120, Qt::ControlModifier);
    EXPECT_EQ(fSize->value(), 16);
    Wheel(fMemo->viewport(), 120, Qt::NoModifier);
    EXPECT_EQ(fSize->value(), 16);
    EXPECT_EQ(fMemo->font(), font);

    // Without the focus the wheel leaves the size and the memo's font alone.
    fCombo->setFocus();
    Wheel(fMemo->viewport(), 120, Qt::ControlModifier);
    EXPECT_EQ(fSize->value(), 16);
    EXPECT_EQ(fMemo->font(), font);
}

}  // namespace
}  // namespace qm
