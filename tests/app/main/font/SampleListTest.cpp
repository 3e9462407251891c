/*
 * Checks a list of text samples through its public calls: the length limit of a text, the
 * selection, the default samples and the stored form. Each test builds its own list, so no state
 * passes between them. Stored writes the bytes by hand, which tests reading apart from Serialize;
 * the round trip then checks the two directions against each other.
 */
#include <gtest/gtest.h>

#include "app/main/font/SampleList.h"
#include "core/streams/BinarySerializer.h"

namespace qm {
namespace {

// The stored form written token by token, as another copy of the program would.
QByteArray Stored(int32_t aVersion, const QStringList& aPairs, int32_t aIndex, const QString& aText,
                  const QString& aTitle) {
    TBinarySerializer writer;
    writer.Write(aVersion);
    writer.Write(int32_t(0));
    // The flat list holds two strings per sample, so four strings are stored as a count of 2. An
    // odd number of strings would put one more into the stream than the count covers.
    writer.Write(int32_t(aPairs.size() / 2));
    for (const QString& text : aPairs)
        writer.Write(text);
    writer.Write(aIndex);
    writer.Write(aText);
    writer.Write(aTitle);
    return writer.GetBytes();
}

TEST(SampleList, TextsAreCutAt2048UnitsWithoutSplittingAPair) {
    TTextSample sample;
    sample.SetText(QString(3000, u'x'));
    EXPECT_EQ(sample.Text().size(), 2048);
    // A pair at units 2047 and 2048 would be split: the cut goes before it.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    // The character takes two UTF-16 units. After 2047 letters only its first half would fit under
    // 2048, so the result is one unit shorter than the limit.
    sample.SetText(QString(2047, u'a') + pair + QStringLiteral("tail"));
    EXPECT_EQ(sample.Text(), QString(2047, u'a'));
    // A pair ending at unit 2048 fits whole.
    sample.SetText(QString(2046, u'a') + pair + QStringLiteral("tail"));
    EXPECT_EQ(sample.Text(), QString(2046, u'a') + pair);
}

TEST(SampleList, ItemIndexOutsideTheListIsMinusOne) {
    TSampleList list(atQuillmark);
    list.RestoreDefaults();
    ASSERT_EQ(list.Count(), 4);
    list.SetItemIndex(1);
    // With four samples the valid indexes are 0 to 3, so 4 is the first one past the end. Losing
    // the selection keeps the current title, which is why it still reads as sample 1.
    for (int value : {-2, 4, 99}) {
        list.SetItemIndex(value);
        EXPECT_EQ(list.ItemIndex(), -1);
        EXPECT_EQ(list.CurrentTitle(), QStringLiteral("Lorem Ipsum"));
    }
}

TEST(SampleList, DefaultsOfThisProgram) {
    TSampleList list(atQuillmark);
    list.RestoreDefaults();
    EXPECT_EQ(list.ItemIndex(), 0);
    EXPECT_EQ(list.CurrentTitle(), QStringLiteral("Default"));
    // Lines are separated by CR LF, so six lines mean five breaks.
    const QStringList lines = list.GetTextSample(0)->Text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[2], QStringLiteral("0123456789"));
    EXPECT_EQ(list.GetTextSample(1)->Text().size(), 446);
    EXPECT_TRUE(list.GetTextSample(1)->Text().endsWith(QStringLiteral("id est laborum.")));
    EXPECT_EQ(list.GetTextSample(2)->Text().size(), 261);
    EXPECT_TRUE(list.GetTextSample(2)->Text().startsWith(QStringLiteral("Once upon a time")));
    EXPECT_EQ(list.GetTextSample(3)->Text(), QStringLiteral("<TemplateCharacterSet>"));
}

TEST(SampleList, StoredForms) {
    struct TCase {
        const char* Name;
        QByteArray Data;
        int Count;
        int ItemIndex;
        QString CurrentTitle;
    };
    const QStringList two = {"A", "a text", "B", "b text"};
    QByteArray truncated = Stored(2, two, 1, "x", "y");
    // Damage at the tail is enough to discard everything: the case below expects the four
    // defaults, not the two samples stored earlier in the data.
    truncated.chop(5);
    const TCase cases[] = {
        {"version 2", Stored(2, two, 1, "edited", "B"), 2, 1, "B"},
        {"index 5 of two: -1, current texts kept", Stored(2, two, 5, "kept", "Kept"), 2, -1,
         "Kept"},
        {"version 3: nothing read", Stored(3, two, 0, "x", "y"), 0, -1, ""},
        {"empty: the defaults", QByteArray(), 4, 0, "Default"},
        {"truncated: the defaults", truncated, 4, 0, "Default"},
        {"not a token stream: the defaults", QByteArray("garbage"), 4, 0, "Default"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh list per case keeps one case's samples from passing for the next one's result.
        TSampleList list(atQuillmark);
        list.DeSerialize2(c.Data);
        EXPECT_EQ(list.Count(), c.Count);
        EXPECT_EQ(list.ItemIndex(), c.ItemIndex);
        EXPECT_EQ(list.CurrentTitle(), c.CurrentTitle);
    }
}

TEST(SampleList, RoundTrip) {
    TSampleList list(atQuillmark);
    list.RestoreDefaults();
    list.Add(
        std::make_unique<TTextSample>(QStringLiteral("Mine"), QStringLiteral("line 1\r\nline 2")));
    // The four defaults take 0 to 3, so the added sample is 4. Editing the current text afterwards
    // leaves that index in place.
    list.SetItemIndex(4);
    list.SetCurrentText(QStringLiteral("edited"));
    TSampleList back(atQuillmark);
    back.DeSerialize(list.Serialize());
    ASSERT_EQ(back.Count(), list.Count());
    for (qsizetype i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(back.GetTextSample(int(i))->Title(), list.GetTextSample(int(i))->Title());
        EXPECT_EQ(back.GetTextSample(int(i))->Text(), list.GetTextSample(int(i))->Text());
    }
    EXPECT_EQ(back.ItemIndex(), 4);
    EXPECT_EQ(back.CurrentTitle(), QStringLiteral("Mine"));
    EXPECT_EQ(back.CurrentText(), QStringLiteral("edited"));
    // Equal bytes also cover stored values that the getters above don't compare.
    EXPECT_EQ(back.Serialize(), list.Serialize());
}

TEST(SampleList, MovingTheSelectedItemMovesTheSelection) {
    TSampleList list(atQuillmark);
    list.RestoreDefaults();
    list.SetItemIndex(1);
    // The selected sample goes from 1 to 3 and the index follows it.
    list.MoveEx(1, 3);
    EXPECT_EQ(list.ItemIndex(), 3);
    EXPECT_EQ(list.GetTextSample(3)->Title(), QStringLiteral("Lorem Ipsum"));
    // Both positions lie before 3, so the selection stays put.
    list.MoveEx(0, 1);
    EXPECT_EQ(list.ItemIndex(), 3);
}

TEST(SampleList, TheOtherProductsSamples) {
    TSampleList list(atFontvault);
    list.RestoreDefaults();
    ASSERT_EQ(list.Count(), 7);
    // 0x180 - 0x100 is 128 units; the next size works out as 1 + 75 - 3 = 73.
    EXPECT_EQ(list.GetTextSample(2)->Text().size(), 0x180 - 0x100);
    // U+0384..U+03CE without three unassigned code points, after ";".
    EXPECT_EQ(list.GetTextSample(3)->Text().size(), 1 + (0x3CE - 0x384 + 1) - 3);
    // The double space belongs to the expected text.
    EXPECT_TRUE(list.GetTextSample(5)->Text().contains(QStringLiteral("Klutzy  Libations")));
}

}  // namespace
}  // namespace qm
