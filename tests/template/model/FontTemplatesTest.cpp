/*
 * Checks how TFontTemplates reads and writes its library file: built-ins first, then the file's
 * documents, and for a damaged file whatever can be read plus a report of the rest. The tests
 * build library bytes by hand with Document and Library, put them at the paths the class itself
 * names, load, then compare the names, the returned read result and the bytes on disk. Those paths
 * are shared by the file tests, so the fixture empties them before and after each one. The last
 * test works in memory only.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

using namespace qm;

namespace {

// Name and extra go in unescaped, so they must already be valid XML. The extra lands inside
// Template, beside Name, which lets a case add an unknown element or a zero column count to an
// otherwise good document.
QByteArray Document(const QString& aName, const QString& aExtra = QString()) {
    return QByteArray("\xEF\xBB\xBF") +
           (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATA><Template>"
                           "<Version>2</Version><Name>") +
            aName + QStringLiteral("</Name><Characters>65-70</Characters>") + aExtra +
            QStringLiteral("</Template></DATA>\r\n"))
               .toUtf8();
}

// Big-endian layout: version, count, then a four-byte length before each document. INT32_MIN
// stands for the true count; any other value is written as given, so a count may contradict the
// documents, as -5 with one document does.
QByteArray Library(const QList<QByteArray>& aDocuments, int32_t aCount = INT32_MIN,
                   uint32_t aVersion = 0x00010000) {
    TMemoryStream stream;
    WriteUInt32BE(stream, aVersion);
    WriteInt32BE(stream, aCount == INT32_MIN ? int32_t(aDocuments.size()) : aCount);
    for (const QByteArray& d : aDocuments) {
        WriteInt32BE(stream, int32_t(d.size()));
        stream.WriteBytes(d);
    }
    return stream.Bytes();
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray ReadFile(const QString& aPath) {
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns from this helper alone, which is why it must return void; the calling test
// carries on after the failure.
void WriteFile(const QString& aPath, const QByteArray& aBytes) {
    QDir().mkpath(QFileInfo(aPath).path());
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(aBytes);
}

QStringList Names(const TFontTemplates& aList) {
    QStringList names;
    for (qsizetype i = 0; i < aList.Count(); ++i)
        names << aList.Items(i)->Name();
    return names;
}

// The copies kept of libraries that were not read whole, by name.
QStringList KeptCopies() {
    return QDir(QFileInfo(TFontTemplates::LibraryFileName()).path())
        .entryList({QStringLiteral("templates.unreadable*")}, QDir::Files, QDir::Name);
}

class FontTemplatesFile : public ::testing::Test {
protected:
    // Results of the removals are ignored because the files are often absent. Copies have to go
    // too: a leftover one would change the name given to the next.
    void SetUp() override {
        QFile::remove(TFontTemplates::LibraryFileName());
        QFile::remove(TFontTemplates::OlderLibraryFileName());
        const QDir folder(QFileInfo(TFontTemplates::LibraryFileName()).path());
        for (const QString& copy : KeptCopies())
            QFile::remove(folder.filePath(copy));
    }
    void TearDown() override { SetUp(); }
};

// The order counts, since it is compared as a list, and the three entries make index 3 the first
// user template.
const QStringList kBuiltIns = {QStringLiteral("Basic Character Set"),
                               QStringLiteral("Basic and Extended Characters"),
                               QStringLiteral("Signatures")};

}  // namespace

TEST_F(FontTemplatesFile, NoFileGivesBuiltInsAndAnEightByteFile) {
    TFontTemplates list;
    list.LoadFromFile();
    EXPECT_EQ(Names(list), kBuiltIns);
    // Loading alone wrote this file: version 00010000 followed by a count of 0.
    EXPECT_EQ(ReadFile(TFontTemplates::LibraryFileName()), QByteArray::fromHex("0001000000000000"));
}

TEST_F(FontTemplatesFile, UserTemplatesFollowTheBuiltIns) {
    WriteFile(TFontTemplates::LibraryFileName(),
              Library({Document(QStringLiteral("One")), Document(QStringLiteral("Two"))}));
    TFontTemplates list;
    list.LoadFromFile();
    const QStringList expected =
        kBuiltIns + QStringList{QStringLiteral("One"), QStringLiteral("Two")};
    EXPECT_EQ(Names(list), expected);
    EXPECT_FALSE(list.Items(3)->ReadOnly);

    // Written back: count 2, the built-ins left out, and read back the same.
    list.SaveToFile();
    const QByteArray bytes = ReadFile(TFontTemplates::LibraryFileName());
    EXPECT_EQ(bytes.left(8), QByteArray::fromHex("0001000000000002"));
    // A fresh list, so the names can only come from the file just saved.
    TFontTemplates again;
    again.LoadFromFile();
    EXPECT_EQ(Names(again), Names(list));
}

TEST_F(FontTemplatesFile, OlderLibraryIsReadAndSavedUnderTheNewName) {
    WriteFile(TFontTemplates::OlderLibraryFileName(), Library({Document(QStringLiteral("Old"))}));
    TFontTemplates list;
    list.LoadFromFile();
    EXPECT_EQ(Names(list).last(), QStringLiteral("Old"));
    // Reading the older library does not create the new one; only the save below does. With
    // neither file present, loading writes an empty library at once.
    EXPECT_FALSE(QFileInfo::exists(TFontTemplates::LibraryFileName()));
    list.SaveToFile();
    EXPECT_TRUE(QFileInfo::exists(TFontTemplates::LibraryFileName()));
}

TEST_F(FontTemplatesFile, DamagedLibrariesKeepWhatCanBeReadAndStayUntouched) {
    const QByteArray good1 = Document(QStringLiteral("First"));
    const QByteArray good2 = Document(QStringLiteral("Third"));
    struct Case {
        const char* what;
        QByteArray file;
        QStringList kept;
        // The unread documents as "number:name", and the number from which on
        // nothing was read (0: the end was reached).
        QStringList unread;
        int32_t unreadFrom;
    };
    QByteArray truncated = Library({good1, good2});
    // The second document's length field still states the full size, so it now points 10 bytes
    // past the end.
    truncated.chop(10);
    QByteArray hugeLength = Library({good1}, 2);
    // A length of 2147483632 with nothing after it. It is positive but so near the 32-bit limit
    // that adding a small offset to it in 32 bits would overflow.
    hugeLength.append(QByteArray::fromHex("7FFFFFF0"));
    const QStringList firstAndThird = {QStringLiteral("First"), QStringLiteral("Third")};
    // Damage inside a document with a correct length costs only that document: number 2 is
    // reported and number 3 is still read. Where a length or the count leads past the end, the
    // next start is unknown, so reading stops there and unreadFrom is 2. A bad header gives 1, as
    // no document was reached.
    const Case cases[] = {
        {"unknown element in the middle",
         Library(
             {good1, Document(QStringLiteral("Bad"), QStringLiteral("<Colour>1</Colour>")), good2}),
         firstAndThird,
         {QStringLiteral("2:Bad")},
         0},
        {"not XML in the middle",
         Library({good1, QByteArray("<DATA><Template>"), good2}),
         firstAndThird,
         {QStringLiteral("2:")},
         0},
        {"zero columns",
         Library({good1, Document(QStringLiteral("Zero"), QStringLiteral("<Columns>0</Columns>")),
                  good2}),
         firstAndThird,
         {QStringLiteral("2:Zero")},
         0},
        {"last document cut short", truncated, {QStringLiteral("First")}, {}, 2},
        {"length beyond the end", hugeLength, {QStringLiteral("First")}, {}, 2},
        {"count beyond the documents", Library({good1}, 1000000), {QStringLiteral("First")}, {}, 2},
        {"empty file", QByteArray(), {}, {}, 1},
        {"four bytes only", QByteArray::fromHex("00010000"), {}, {}, 1},
        {"version 2", Library({good1}, 1, 0x00020000), {}, {}, 1},
        {"negative count", Library({good1}, -5), {}, {}, 1},
    };
    for (const Case& c : cases) {
        // Clears the previous case's copy; otherwise this one would get a numbered name and the
        // check for the plain name would fail.
        SetUp();
        WriteFile(TFontTemplates::LibraryFileName(), c.file);
        TFontTemplates list;
        const TTemplateLibraryRead read = list.LoadFromFile();
        EXPECT_EQ(Names(list), kBuiltIns + c.kept) << c.what;
        EXPECT_FALSE(read.Whole()) << c.what;
        QStringList unread;
        for (const TUnreadTemplate& u : read.Unread)
            unread << QStringLiteral("%1:%2").arg(u.Number).arg(u.Name);
        EXPECT_EQ(unread, c.unread) << c.what;
        EXPECT_EQ(read.UnreadFrom, c.unreadFrom) << c.what;
        // The library keeps every byte, and so does the copy kept of it.
        EXPECT_EQ(ReadFile(TFontTemplates::LibraryFileName()), c.file) << c.what;
        EXPECT_TRUE(read.KeptCopy.endsWith(QStringLiteral("/templates.unreadable.dat")))
            << c.what << ": " << read.KeptCopy.toStdString();
        EXPECT_EQ(ReadFile(read.KeptCopy), c.file) << c.what;

        // A save (the template editor's OK) replaces the library; the copy stays.
        list.SaveToFile();
        EXPECT_NE(ReadFile(TFontTemplates::LibraryFileName()), c.file) << c.what;
        EXPECT_EQ(ReadFile(read.KeptCopy), c.file) << c.what;
    }
}

TEST_F(FontTemplatesFile, WholeLibrariesKeepNoCopy) {
    // The second library states a count of 0 though a document follows: bytes after the counted
    // documents are not damage.
    for (const QByteArray& file : {Library({Document(QStringLiteral("One"))}),
                                   Library({Document(QStringLiteral("One"))}, 0), Library({})}) {
        WriteFile(TFontTemplates::LibraryFileName(), file);
        TFontTemplates list;
        const TTemplateLibraryRead read = list.LoadFromFile();
        EXPECT_TRUE(read.Whole()) << read.Reason.toStdString();
        EXPECT_TRUE(read.KeptCopy.isEmpty());
    }
    TFontTemplates list;
    // A missing library counts as whole too. The check for copies after it covers the loads in the
    // loop as well, since nothing is cleared in between.
    QFile::remove(TFontTemplates::LibraryFileName());
    EXPECT_TRUE(list.LoadFromFile().Whole());
    EXPECT_TRUE(KeptCopies().isEmpty());
}

// The same damaged library read at every start is kept once; another one
// gets a name of its own beside it.
TEST_F(FontTemplatesFile, EachDamagedLibraryIsKeptOnce) {
    // Version 3 makes both unreadable from the header on. They differ in one letter and have equal
    // length, so size alone cannot tell them apart.
    const QByteArray first = Library({Document(QStringLiteral("A"))}, 1, 0x00030000);
    const QByteArray second = Library({Document(QStringLiteral("B"))}, 1, 0x00030000);
    // The repeats must find their existing copy, and the final return to the first must find it
    // even though the second was kept later.
    for (const QByteArray& file : {first, first, second, second, first}) {
        WriteFile(TFontTemplates::LibraryFileName(), file);
        TFontTemplates list;
        const TTemplateLibraryRead read = list.LoadFromFile();
        EXPECT_EQ(ReadFile(read.KeptCopy), file);
    }
    // Sorted by name, the hyphen comes before the dot, so the numbered copy is listed first.
    EXPECT_EQ(KeptCopies(), QStringList({QStringLiteral("templates.unreadable-2.dat"),
                                         QStringLiteral("templates.unreadable.dat")}));
}

// A damaged library of the older name is kept in the settings folder, where
// the next save writes the new library, also before that folder exists.
TEST_F(FontTemplatesFile, ADamagedOlderLibraryIsKeptInTheSettingsFolder) {
    const QByteArray file = Library({Document(QStringLiteral("Old"))}, 2);
    WriteFile(TFontTemplates::OlderLibraryFileName(), file);
    const QString settingsFolder = QFileInfo(TFontTemplates::LibraryFileName()).path();
    // Done after the older library is written, which therefore has to lie outside this folder to
    // be read below.
    ASSERT_TRUE(QDir(settingsFolder).removeRecursively());
    TFontTemplates list;
    const TTemplateLibraryRead read = list.LoadFromFile();
    EXPECT_EQ(Names(list).last(), QStringLiteral("Old"));
    EXPECT_EQ(read.UnreadFrom, 2);
    EXPECT_EQ(QFileInfo(read.KeptCopy).path(), settingsFolder);
    EXPECT_EQ(ReadFile(read.KeptCopy), file);
    EXPECT_EQ(ReadFile(TFontTemplates::OlderLibraryFileName()), file);
}

// Where no file can be read there is nothing to keep, and nothing is replaced.
TEST_F(FontTemplatesFile, AFolderInPlaceOfTheLibraryIsLeftAlone) {
    const QString path = TFontTemplates::LibraryFileName();
    // A folder under the library's own name exists but cannot be opened as a file.
    ASSERT_TRUE(QDir().mkpath(path));
    TFontTemplates list;
    const TTemplateLibraryRead read = list.LoadFromFile();
    // The fixture's QFile::remove does not delete folders, so the test has to do it, or later
    // tests could not write their library.
    QDir(path).removeRecursively();
    EXPECT_EQ(Names(list), kBuiltIns);
    EXPECT_FALSE(read.Whole());
    EXPECT_EQ(read.UnreadFrom, 1);
    EXPECT_TRUE(read.KeptCopy.isEmpty());
    EXPECT_TRUE(KeptCopies().isEmpty());
}

TEST(FontTemplates, AssignKeepsReadOnlyByIndex) {
    TFontTemplates source;
    source.AddBuiltIns();
    auto* mine = new TFontTemplate;
    mine->SetName(QStringLiteral("Mine"));
    source.Add(mine);
    TFontTemplates copy;
    copy.Assign(source);
    // Three built-ins and one own template; indexes 0 and 3 check the flag on either side of that
    // border.
    ASSERT_EQ(copy.Count(), 4);
    EXPECT_TRUE(copy.Items(0)->ReadOnly);
    EXPECT_FALSE(copy.Items(3)->ReadOnly);
    EXPECT_EQ(copy.Items(3)->Name(), QStringLiteral("Mine"));
    // Remove returns the index the template had.
    EXPECT_EQ(copy.Remove(copy.Items(3)), 3);
    EXPECT_EQ(copy.Count(), 3);
}
