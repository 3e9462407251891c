/*
 * Checks the font name table in both directions: how its strings are written to bytes, how bytes
 * from elsewhere are read, and how names are looked up, merged and reused. Tables are flattened to
 * plain records for comparison, and written bytes are also taken apart by an independent small
 * parser, so an error shared by writer and reader still shows. Input that the writer would not
 * produce, such as wrong offsets, repeated records or cut data, is put together by hand. At the
 * end a font is built around a written table, and fontTools and ots-sanitize have to accept it
 * with its records unchanged.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <tuple>
#include <vector>

#include "fontdata/FontException.h"
#include "fontdata/NameDataTypes.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontdata/tables/TableBase.h"
#include "fontdata/tables/TableName.h"
#include "rtl/Streams.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

struct Record {
    int Platform;
    int Encoding;
    int Language;
    int NameID;
    QString Text;
    // Comparing every field lets whole vectors of records be checked with one EXPECT_EQ.
    bool operator==(const Record&) const = default;
};

// googletest finds this function through the namespace of Record, so it has to stay beside the
// type. Without it, a failure would show raw bytes in place of the fields.
void PrintTo(const Record& r, std::ostream* os) {
    *os << "(" << r.Platform << "," << r.Encoding << "," << r.Language << "," << r.NameID << ",\""
        << r.Text.toStdString() << "\")";
}

QByteArray Save(TTableName& aTable) {
    TMemoryStream stream;
    aTable.SaveToStream(stream);
    return stream.Bytes();
}

// The records come in the order of the nested lists, which need not be the order in a file.
// Compare with Sorted when one side has been through a save and a load.
std::vector<Record> Records(const TTableName& aTable) {
    std::vector<Record> result;
    for (const TNamePlatformList* platform : aTable.NameList().NamePlatformList)
        for (const TNameLanguageList* language : platform->NameLanguageList)
            for (const TNameField* field : language->NameLanguageList)
                result.push_back({platform->PlatformID, platform->PlatformSpecificEncodingID,
                                  language->LanguageID, field->NameID, field->NameString});
    return result;
}

// The key is the order in which the format keeps its records. The text is no part of it, so
// records with four equal numbers would come out in no fixed order.
std::vector<Record> Sorted(std::vector<Record> aRecords) {
    std::sort(aRecords.begin(), aRecords.end(), [](const Record& a, const Record& b) {
        return std::tie(a.Platform, a.Encoding, a.Language, a.NameID) <
               std::tie(b.Platform, b.Encoding, b.Language, b.NameID);
    });
    return aRecords;
}

// The casts to uint8_t matter where char is signed: a byte such as 0x8E would otherwise turn
// negative and spill ones into the upper byte.
uint16_t Be16At(const QByteArray& aBytes, qsizetype aOffset) {
    return uint16_t((uint8_t(aBytes[aOffset]) << 8) | uint8_t(aBytes[aOffset + 1]));
}

// The raw header and records of a written table.
struct RawRecord {
    // Length counts bytes, not characters, and Offset counts from the start of the string storage,
    // not of the table.
    uint16_t Platform, Encoding, Language, NameID, Length, Offset;
};
std::vector<RawRecord> RawRecords(const QByteArray& aTable) {
    std::vector<RawRecord> result;
    const uint16_t count = Be16At(aTable, 2);
    for (uint16_t i = 0; i < count; ++i) {
        // The header takes 6 bytes and each record 12, so record 2 begins at byte 30.
        const qsizetype p = 6 + 12 * i;
        result.push_back({Be16At(aTable, p), Be16At(aTable, p + 2), Be16At(aTable, p + 4),
                          Be16At(aTable, p + 6), Be16At(aTable, p + 8), Be16At(aTable, p + 10)});
    }
    return result;
}

// A table written by hand: format, then records with their strings as raw bytes.
struct HandRecord {
    uint16_t Platform, Encoding, Language, NameID;
    QByteArray Bytes;
    // -1 stands for the true place of the string in the storage. Any other value is written as it
    // is, which lets a record point outside the table.
    int OffsetOverride = -1;
};
// Strings are stored one after the other without sharing, so this layout differs from what the
// table's own writer produces. The storage offset is worked out first, as the header comes before
// the records.
QByteArray HandTable(uint16_t aFormat, const std::vector<HandRecord>& aRecords) {
    TMemoryStream stream;
    WriteUInt16BE(stream, aFormat);
    WriteUInt16BE(stream, uint16_t(aRecords.size()));
    WriteUInt16BE(stream, uint16_t(6 + 12 * aRecords.size()));
    QByteArray storage;
    for (const HandRecord& r : aRecords) {
        for (uint16_t v : {r.Platform, r.Encoding, r.Language, r.NameID, uint16_t(r.Bytes.size())})
            WriteUInt16BE(stream, v);
        // At this point the storage holds the strings of the earlier records, so its size is the
        // offset of the current one.
        WriteUInt16BE(stream, uint16_t(r.OffsetOverride >= 0 ? r.OffsetOverride : storage.size()));
        storage += r.Bytes;
    }
    stream.WriteBytes(storage);
    return stream.Bytes();
}

// Works unit by unit, so a character outside the basic plane goes in as its two surrogates, which
// is what UTF-16 asks for.
QByteArray Utf16Be(const QString& aText) {
    QByteArray bytes;
    for (const QChar c : aText)
        bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    return bytes;
}

// Uses a fresh table for each call, so nothing from an earlier load can show up in the result.
// With aLight the reduced reading is used.
std::vector<Record> Load(const QByteArray& aBytes, bool aLight = false) {
    TTableName table;
    TBytesStream stream(aBytes);
    if (aLight)
        table.LoadFromStreamLight(stream);
    else
        table.LoadFromStream(stream);
    return Records(table);
}

// --- writing -------------------------------------------------------------------

TEST(TableName, SharedStringsAreStoredOnceWithinEachWidth) {
    TTableName table;
    table.SetNameString(3, 1, QStringLiteral("Regular"), 2, 1033);
    table.SetNameString(3, 1, QStringLiteral("Example Regular"), 4, 1033);
    const QByteArray windowsOnly = Save(table);
    auto raw = RawRecords(windowsOnly);
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0].NameID, 2);
    EXPECT_EQ(raw[0].Length, 14);
    // "Example Regular" is stored once, and "Regular" points into it: it starts at character 8,
    // which is byte 16 at two bytes a character. The storage is therefore just the 30 bytes of the
    // longer string.
    EXPECT_EQ(raw[0].Offset, 16);
    EXPECT_EQ(raw[1].NameID, 4);
    EXPECT_EQ(raw[1].Length, 30);
    EXPECT_EQ(raw[1].Offset, 0);
    EXPECT_EQ(windowsOnly.size(), 6 + 2 * 12 + 30);
    EXPECT_EQ(windowsOnly.count(Utf16Be(QStringLiteral("Regular"))), 1);

    // The same strings on the Mac platform are bytes and are stored apart.
    table.SetNameString(1, 0, QStringLiteral("Regular"), 2, 0);
    table.SetNameString(1, 0, QStringLiteral("Example Regular"), 4, 0);
    const QByteArray both = Save(table);
    raw = RawRecords(both);
    ASSERT_EQ(raw.size(), 4u);
    EXPECT_EQ(raw[0].Platform, 1);
    EXPECT_EQ(raw[0].NameID, 2);
    // Mac strings have one byte a character, so "Regular" begins at byte 8 here.
    EXPECT_EQ(raw[0].Offset, 8);
    EXPECT_EQ(raw[1].NameID, 4);
    EXPECT_EQ(raw[1].Offset, 0);
    EXPECT_EQ(raw[1].Length, 15);
    // The 15 Mac bytes come first in the storage, so the Windows string starts at 15 and its tail
    // at 15 + 16 = 31. Odd offsets are allowed for two-byte strings.
    EXPECT_EQ(raw[2].Offset, 15 + 16);
    EXPECT_EQ(raw[3].Offset, 15);
    // Two strings are stored for four records: 15 bytes for the Mac platform and 30 for Windows.
    EXPECT_EQ(both.size(), 6 + 4 * 12 + 15 + 30);
    EXPECT_EQ(Load(both), Sorted(Records(table)));
}

TEST(TableName, RecordsAreWrittenSortedAndReadBack) {
    TTableName table;
    // The names are set out of order on purpose: the file must be sorted by platform, encoding,
    // language and name ID, so 1031 comes before 1033 although its name ID is higher.
    table.SetNameString(3, 1, QStringLiteral("Zed"), 1, 1033);
    table.SetNameString(3, 1, QStringLiteral("Fett"), 2, 1031);
    table.SetNameString(1, 0, QStringLiteral("Zed"), 1, 0);
    table.SetNameString(0, 3, QStringLiteral("Uni"), 1, 0);
    table.SetNameString(3, 1, QString(), 7, 1033);
    const QByteArray bytes = Save(table);
    const auto raw = RawRecords(bytes);
    ASSERT_EQ(raw.size(), 5u);
    EXPECT_EQ(std::make_tuple(raw[0].Platform, raw[1].Platform, raw[2].Platform),
              std::make_tuple(0, 1, 3));
    EXPECT_EQ(raw[2].Language, 1031);
    EXPECT_EQ(raw[3].NameID, 1);
    EXPECT_EQ(raw[4].NameID, 7);
    // An empty name is not dropped; it keeps its record with length 0 and is read back as an empty
    // text.
    EXPECT_EQ(raw[4].Length, 0);
    EXPECT_EQ(Load(bytes), Sorted(Records(table)));
}

TEST(TableName, StreamEndsAfterTheStorageAtTheTablesPosition) {
    TTableName table;
    table.SetNameString(3, 1, QStringLiteral("A"), 1, 1033);
    TMemoryStream stream;
    // The table does not begin at byte 0 of the stream, so this fails if the header's storage
    // offset is counted from the stream's start instead of the table's.
    stream.WriteBytes(QByteArray(4, 'x'));
    table.SaveToStream(stream);
    // After the four foreign bytes follow 6 bytes of header, 12 for the record and 2 for the "A".
    // The position must be at the end, where a following table could be written.
    EXPECT_EQ(stream.Position(), 4 + 6 + 12 + 2);
    EXPECT_EQ(stream.Size(), 4 + 6 + 12 + 2);
    stream.SetPosition(4);
    TTableName back;
    back.LoadFromStream(stream);
    EXPECT_EQ(Records(back), Records(table));
}

TEST(TableName, TooLargeNamingRaisesBeforeWriting) {
    const QString kTooLarge = QStringLiteral(
        "One or more naming fields too large. Check fields in Font Properties dialog.");
    // Expects the plain Exception class with the exact message. FontException is caught first
    // because the second handler would take it too, and the empty stream shows that the sizes are
    // checked before the first byte goes out.
    auto expectTooLarge = [&](TTableName& aTable) {
        TMemoryStream stream;
        try {
            aTable.SaveToStream(stream);
            ADD_FAILURE() << "no exception";
        } catch (const FontException&) {
            ADD_FAILURE() << "raised as a font exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), kTooLarge);
            EXPECT_EQ(e.ClassName(), QStringLiteral("Exception"));
        }
        EXPECT_EQ(stream.Size(), 0);
    };

    // 5460 records still fit the 16-bit storage offset of the header; one more does not.
    TTableName many;
    // 6 + 12 * 5460 is 65526 and fits 16 bits; one more record gives 65538 and does not.
    for (int id = 0; id < 5460; ++id)
        many.SetNameString(3, 1, QStringLiteral("x"), uint16_t(id), 1033);
    const QByteArray fits = Save(many);
    EXPECT_EQ(Be16At(fits, 4), 6 + 12 * 5460);
    // All names have the same text, so the whole storage is the two bytes of a single "x".
    EXPECT_EQ(fits.size(), 6 + 12 * 5460 + 2);
    many.SetNameString(3, 1, QStringLiteral("x"), 5460, 1033);
    expectTooLarge(many);

    TTableName longString;
    // 32768 characters take 65536 bytes, one more than the 16-bit length field can hold.
    longString.SetNameString(3, 1, QString(32768, u'a'), 1, 1033);
    expectTooLarge(longString);

    TTableName farOffset;
    // Each string fits by itself with 60000 bytes, but behind both long ones the third would begin
    // at 120000, beyond a 16-bit offset.
    farOffset.SetNameString(3, 1, QString(30000, u'a'), 1, 1033);
    farOffset.SetNameString(3, 1, QString(30000, u'b'), 2, 1033);
    farOffset.SetNameString(3, 1, QString(10, u'c'), 3, 1033);
    expectTooLarge(farOffset);
}

TEST(TableName, DoubleByteEncodingsRoundTrip) {
    TTableName table;
    table.SetNameString(3, 3, QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87 A"), 1, 2052);
    table.SetNameString(3, 4, QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87"), 1, 1028);
    table.SetNameString(3, 5, QString::fromUtf8("\xED\x95\x9C\xEA\xB8\x80"), 1, 1042);
    const QByteArray bytes = Save(table);
    // Each byte of the code page is one 16-bit unit: "中文 A" is D6 D0 CE C4 20 41 in GBK.
    const auto raw = RawRecords(bytes);
    // Encoding 3 sorts before 4 and 5, so the first record is the one whose bytes are checked
    // below.
    ASSERT_EQ(raw[0].Encoding, 3);
    // The place of a string is the storage offset from the header plus the offset in its record.
    EXPECT_EQ(bytes.mid(Be16At(bytes, 4) + raw[0].Offset, raw[0].Length),
              QByteArray::fromHex("00D600D000CE00C400200041"));
    EXPECT_EQ(Load(bytes), Sorted(Records(table)));
}

// --- reading ---------------------------------------------------------------------

TEST(TableName, ReadingFollowsTheRecords) {
    const QString regular = QStringLiteral("Regular");
    // The later of two equal records wins; a string ends at a character of code 0.
    EXPECT_EQ(Load(HandTable(0, {{3, 1, 1033, 1, Utf16Be(QStringLiteral("One"))},
                                 {3, 1, 1033, 1, Utf16Be(QStringLiteral("Two"))},
                                 {3, 1, 1033, 2,
                                  Utf16Be(QStringLiteral("Ab")) + QByteArray(2, 0) +
                                      Utf16Be(QStringLiteral("cd"))}})),
              (std::vector<Record>{{3, 1, 1033, 1, QStringLiteral("Two")},
                                   {3, 1, 1033, 2, QStringLiteral("Ab")}}));

    // A record whose string lies beyond the end is skipped.
    EXPECT_EQ(Load(HandTable(
                  0, {{3, 1, 1033, 1, Utf16Be(regular), 200}, {1, 0, 0, 2, regular.toLatin1()}})),
              (std::vector<Record>{{1, 0, 0, 2, regular}}));

    // Mac Roman on platform 1, the 8-bit ANSI code page on others.
    EXPECT_EQ(Load(HandTable(0, {{1, 0, 0, 1, QByteArray("Caf\x8E")},
                                 {2, 0, 0, 1, QByteArray("Caf\xE9\x80")}})),
              (std::vector<Record>{{1, 0, 0, 1, QString::fromUtf8("Caf\xC3\xA9")},
                                   {2, 0, 0, 1, QString::fromUtf8("Caf\xC3\xA9\xE2\x82\xAC")}}));

    // Packed double-byte units: a unit above 255 is a lead and a trail byte.
    QByteArray packed = QByteArray::fromHex("D6D0CEC4");
    // Two characters fit in two units here: D6D0 is split into D6 and D0. The writer would use
    // four units, one for each byte.
    EXPECT_EQ(
        Load(HandTable(0, {{3, 3, 2052, 1, packed}})),
        (std::vector<Record>{{3, 3, 2052, 1, QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87")}}));
}

TEST(TableName, DoubleByteUnitsDecodeOneByOneWhateverTheFirstUnit) {
    QM_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        int Encoding;
        const char* Codec;
        const char* Units;  // 16-bit units as stored, in hex
        const char* Bytes;  // the code-page bytes they stand for
    };
    // The cases mix single bytes and packed pairs within a string, so the form of the first unit
    // must not decide how the others are read.
    const Case cases[] = {
        {3, "gbk", "0041B0A1", "41B0A1"},              // ASCII first, then a packed pair
        {3, "gbk", "00B000A10041", "B0A141"},          // one byte per unit
        {3, "gbk", "D6D0004100CE00C4", "D6D041CEC4"},  // packed and unpacked mixed
        {4, "cp950", "0041A4A4", "41A4A4"},
        {5, "cp949", "0020B0A1", "20B0A1"},
    };
    for (const Case& c : cases) {
        // Python's own codecs supply the expected text, so the result does not rest on the decoder
        // under test.
        const test::ProcessResult expected = test::RunPython(
            QStringLiteral("import sys\nsys.stdout.buffer.write(bytes.fromhex('%1').decode('%2')"
                           ".encode('utf-8'))\n")
                .arg(QLatin1String(c.Bytes), QLatin1String(c.Codec)));
        ASSERT_EQ(expected.ExitCode, 0) << expected.StdErr.constData();
        const QString text = QString::fromUtf8(expected.StdOut);
        // An empty expectation would say nothing about the decoding, so it stops the test.
        ASSERT_FALSE(text.isEmpty());
        // The language stays 2052 for all three encodings, so the code page must follow from the
        // encoding alone.
        EXPECT_EQ(
            Load(HandTable(0, {{3, uint16_t(c.Encoding), 2052, 1, QByteArray::fromHex(c.Units)}})),
            (std::vector<Record>{{3, c.Encoding, 2052, 1, text}}))
            << c.Units;
    }
}

TEST(TableName, UndecodableDoubleByteTextIsKeptAsStored) {
    // D6 is a lead byte without its trail byte: the units stay as stored.
    EXPECT_EQ(Load(HandTable(0, {{3, 3, 2052, 1, QByteArray::fromHex("004100D6")}})),
              (std::vector<Record>{{3, 3, 2052, 1, QStringLiteral("A\u00D6")}}));
}

TEST(TableName, AFullTableOfDistinctRecordsLoadsWhole) {
    // 65,535 records, each its own platform list, language and name: a load that
    // searched the lists for every record would take minutes. The 16-bit storage
    // offset cannot reach past so many records, so every string is the first
    // record's platform ID, the unit 0003.
    TMemoryStream stream;
    const int count = 0xFFFF;
    WriteUInt16BE(stream, 0);
    WriteUInt16BE(stream, uint16_t(count));
    // A storage offset of 6 points right behind the header, onto the first record. Offset 0 and
    // length 2 then give its platform ID as the string.
    WriteUInt16BE(stream, 6);
    for (int i = 0; i < count; ++i) {
        // The encoding is i, so no platform list repeats. XOR with a constant gives each record a
        // different language as well, and the name IDs run from 1 to 7.
        for (uint16_t v : {uint16_t(3), uint16_t(i), uint16_t(i ^ 0x5555), uint16_t(i % 7 + 1),
                           uint16_t(2), uint16_t(0)})
            WriteUInt16BE(stream, v);
    }
    // Name IDs 1, 2, 4 and 6 are among those a light read keeps.
    qsizetype listed = 0;
    // Of the 65535 records, 9363 have ID 1 and 9362 each have the IDs 2, 4 and 6, so a light read
    // keeps 37449.
    for (int i = 0; i < count; ++i)
        listed += (i % 7 + 1) == 1 || (i % 7 + 1) == 2 || (i % 7 + 1) == 4 || (i % 7 + 1) == 6;
    for (const bool light : {false, true}) {
        TTableName table;
        stream.SetPosition(0);
        if (light)
            table.LoadFromStreamLight(stream);
        else
            table.LoadFromStream(stream);
        qsizetype records = 0;
        for (const TNamePlatformList* platform : table.NameList().NamePlatformList)
            for (const TNameLanguageList* language : platform->NameLanguageList)
                records += language->Count();
        EXPECT_EQ(records, light ? listed : count) << "light " << light;
        // Every platform list holds one record, so the number of lists equals the number of
        // records.
        EXPECT_EQ(table.PlatformCount(), records);
        // 0xFFFE is the encoding of the last record. Its name ID is 65534 % 7 + 1 = 1, which a
        // light read keeps, so the same check serves both rounds.
        const TNamePlatformList* last = table.GetPlatform(3, 0xFFFE);
        ASSERT_NE(last, nullptr);
        QString text;
        EXPECT_TRUE(last->GetNameStringEx(0xFFFE ^ 0x5555, 0xFFFE % 7 + 1, text));
        EXPECT_EQ(text, QString(QChar(3)));
    }
}

TEST(TableName, CountBeyondTheTableAndLaterFormats) {
    QByteArray truncated = HandTable(0, {{3, 1, 1033, 1, Utf16Be(QStringLiteral("A"))}});
    // Byte 3 is the low byte of the record count. Reading has to stop at the end of the data and
    // keep the one complete record.
    truncated[3] = 100;  // 100 records announced, one there
    EXPECT_EQ(Load(truncated), (std::vector<Record>{{3, 1, 1033, 1, QStringLiteral("A")}}));

    // Format 1: records that cannot be name records end the reading.
    const QByteArray format1 = HandTable(1, {{3, 1, 1033, 1, Utf16Be(QStringLiteral("A"))},
                                             {9, 11, 0, 21, QByteArray("zz")},
                                             {3, 1, 1033, 2, Utf16Be(QStringLiteral("B"))}});
    // The valid third record is lost too: reading ends at the impossible one and does not step
    // over it.
    EXPECT_EQ(Load(format1), (std::vector<Record>{{3, 1, 1033, 1, QStringLiteral("A")}}));

    // An empty stream gives a table without names and raises nothing.
    EXPECT_EQ(Load(QByteArray()), std::vector<Record>());
}

// Every cut of a table reads the records it holds whole whose strings it holds
// whole. The bytes sit in memory of their exact size, so a read past the cut
// is a sanitizer report.
TEST(TableName, EveryCutReadsOnlyTheRecordsAndStringsItHolds) {
    const QByteArray whole = HandTable(0, {{3, 1, 1033, 1, Utf16Be(QStringLiteral("Sans"))},
                                           {1, 0, 0, 2, QByteArray("Bold")},
                                           {0, 3, 0, 4, Utf16Be(QStringLiteral("Sans Bold"))},
                                           // An odd last byte is no unit.
                                           {3, 1, 1033, 5, Utf16Be(QStringLiteral("1.0")) + '\x01'},
                                           {3, 1, 1033, 6, QByteArray()}});
    const std::vector<RawRecord> raw = RawRecords(whole);
    const std::vector<Record> all = Load(whole);
    ASSERT_EQ(all.size(), raw.size());
    // Five records put the storage at 6 + 60 = 66, so cuts below that lose records and cuts above
    // it lose strings.
    const qsizetype storage = Be16At(whole, 4);
    for (qsizetype size = 0; size <= whole.size(); ++size) {
        std::vector<Record> expected;
        for (size_t i = 0; i < raw.size(); ++i) {
            // A record counts when its 12 bytes and the end of its string lie within the cut. The
            // empty last string has offset 37, so even that record needs 66 + 37 = 103 bytes, the
            // full size.
            if (qsizetype(6 + 12 * (i + 1)) > size ||
                storage + raw[i].Offset + raw[i].Length > size)
                continue;
            // The name IDs in this table are all different, so the ID alone is enough to find the
            // decoded record.
            for (const Record& r : all)
                if (r.NameID == raw[i].NameID) expected.push_back(r);
        }
        const test::TExactBytes cut(whole.left(size));
        EXPECT_EQ(Sorted(Load(cut.Bytes())), Sorted(expected)) << size;
    }
}

TEST(TableName, LightReadingKeepsOnlyListingNames) {
    std::vector<HandRecord> records;
    for (uint16_t id = 0; id <= 18; ++id)
        records.push_back({3, 1, 1033, id, Utf16Be(QString::number(id))});
    std::vector<int> ids;
    // IDs 0 to 18 are offered, and just family, style, full name, PostScript name and the
    // typographic family and style remain.
    for (const Record& r : Load(HandTable(0, records), true))
        ids.push_back(r.NameID);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 4, 6, 16, 17}));
}

// --- the name list ---------------------------------------------------------------

TEST(TableName, SingleNameListsGoToWindowsAndMac) {
    TTableName table;
    // Platform 0 is there to show that it receives none of the names below.
    table.AddPlatform(1, 0);
    table.AddPlatform(3, 1);
    table.AddPlatform(0, 3);
    TSingleNameList names;
    // ForceName sets the default name, which appears under Windows language 1033, beside the
    // German one.
    names.AddName(1031, QStringLiteral("Fett"));
    names.ForceName(QStringLiteral("Bold"));
    table.FromSingleNameList(names, 2);
    // ID 18 is a name for the Mac, so it goes to platform 1 and leaves Windows alone.
    table.FromSingleNameList(names, 18);
    TSingleNameList german;
    german.AddName(1031, QStringLiteral("Nur Deutsch"));
    // This list has no default name, so the Mac platform, which takes just the default, gets no ID
    // 7.
    table.FromSingleNameList(german, 7);
    EXPECT_EQ(Records(table), (std::vector<Record>{{1, 0, 0, 2, QStringLiteral("Bold")},
                                                   {1, 0, 0, 18, QStringLiteral("Bold")},
                                                   {3, 1, 1031, 2, QStringLiteral("Fett")},
                                                   {3, 1, 1031, 7, QStringLiteral("Nur Deutsch")},
                                                   {3, 1, 1033, 2, QStringLiteral("Bold")}}));
}

TEST(TableName, BestNameStringAndFilling) {
    TTableName table;
    table.SetNameString(1, 0, QStringLiteral("MacFull"), 18, 0);
    table.SetNameString(1, 0, QStringLiteral("MacFrench"), 20, 2);
    table.SetNameString(3, 1, QStringLiteral("Deutsch"), 1, 1031);
    table.SetNameString(3, 1, QStringLiteral("English"), 1, 1033);
    table.SetNameString(2, 0, QStringLiteral("Iso"), 3, 0);
    table.SetNameString(1, 0, QStringLiteral("Other"), 20, 0);
    // Removes the one ID 20 with language 0, so that the remaining ID 20 exists in another Mac
    // language and must not be found below.
    table.DeleteNameString(1, 0, 20, 0);

    QString text;
    // Two languages have ID 1; the English one is preferred although the German one was set first.
    EXPECT_TRUE(table.GetBestNameString(false, 1, text));
    EXPECT_EQ(text, QStringLiteral("English"));
    EXPECT_TRUE(table.GetBestNameString(false, 18, text));
    EXPECT_EQ(text, QStringLiteral("MacFull"));
    // IDs 18 and 20 look at no other Mac language.
    EXPECT_FALSE(table.GetBestNameString(false, 20, text));
    // ID 3 exists on platform 2 alone, so the search goes on to it when Windows and Mac have
    // nothing.
    EXPECT_TRUE(table.GetBestNameString(false, 3, text));
    EXPECT_EQ(text, QStringLiteral("Iso"));
    EXPECT_FALSE(table.GetBestNameString(false, 9, text));
    // A failed search also clears the text, which still held "Iso" from the search before the last
    // two.
    EXPECT_TRUE(text.isEmpty());

    TSingleNameList family;
    table.FillSingleNameList(family, 1, false);
    ASSERT_EQ(family.Count(), 2);
    EXPECT_EQ(family.NameByLanguage(1031), QStringLiteral("Deutsch"));
    EXPECT_EQ(family.DefaultName(), QStringLiteral("English"));
    TSingleNameList compatible;
    // ID 18 exists on the Mac platform alone, and its text becomes the default name of the list.
    table.FillSingleNameList(compatible, 18, false);
    EXPECT_EQ(compatible.DefaultName(), QStringLiteral("MacFull"));

    try {
        // A missing name ID raises, and so does a platform that is not in the table at all.
        table.DeleteNameString(3, 1, 99, 1033);
        ADD_FAILURE() << "no exception";
    } catch (const FontException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Name string not found!"));
    }
    EXPECT_THROW(table.DeleteNameString(3, 7, 1, 1033), FontException);
}

TEST(TableName, FontSpecificNameIds) {
    TTableName table;
    table.AddPlatform(3, 1);
    table.SetNameString(3, 1, QStringLiteral("a"), 256, 1033);
    table.SetNameString(3, 1, QStringLiteral("b"), 258, 1033);
    // 256 and 258 are taken, so the gap at 257 is used and not the number after the highest.
    EXPECT_EQ(table.NameList().GetNextAvailableFontSpecificNameId(), 257);

    TSingleNameList family;
    family.ForceName(QStringLiteral("Sans"));
    table.SetNameString(3, 1, QStringLiteral("Sans"), 1, 1033);
    // Only font-specific IDs may be reused under 1, so the family's ID 1 is not.
    EXPECT_EQ(table.NameList().ForceNameString(family, 1), 257);
    // The second call finds the text it stored before and returns the same ID, so repeated calls
    // do not pile up copies.
    EXPECT_EQ(table.NameList().ForceNameString(family, 1), 257);
    // With 0 in place of 1, ordinary IDs may be reused as well, and the search finds the family
    // name under ID 1.
    EXPECT_EQ(table.NameList().ForceNameString(family, 0), 1);

    TSingleNameList twoLanguages;
    twoLanguages.ForceName(QStringLiteral("b"));
    twoLanguages.AddName(1036, QStringLiteral("b"));
    // ID 258 has the text "b" in one language only, so it is no match for a list with two. A new
    // ID is taken, and the call after it finds that one.
    EXPECT_EQ(table.NameList().ForceNameString(twoLanguages, 1), 259);
    EXPECT_EQ(table.NameList().ForceNameString(twoLanguages, 1), 259);
}

TEST(TableName, FontSummaryAndAdditionalNames) {
    TTableName table;
    table.SetNameString(3, 1, QStringLiteral("Example"), 1, 1033);
    table.SetNameString(3, 1, QStringLiteral("Bold"), 2, 1033);
    table.SetNameString(3, 1, QStringLiteral("Example-Bold"), 6, 1033);
    table.SetNameString(3, 1, QStringLiteral("Examples"), 16, 1033);
    table.SetNameString(3, 1, QStringLiteral("(c) Someone"), 0, 1033);
    table.SetNameString(1, 0, QStringLiteral("Example Bold Mac"), 4, 0);

    TGeneralFontInfoItem item;
    // -1 for platform and encoding asks for no particular platform.
    table.AddFontNameInfo(item, -1, -1);
    // Windows has no name 4 here, so this text is put together from family and style; the Mac full
    // name would read differently.
    EXPECT_EQ(item.FullFontName(), QStringLiteral("Example Bold"));
    // The known full name comes from the first name record 4 found: here the Mac one.
    EXPECT_EQ(item.FullFontNameKnownByWindows(), QStringLiteral("Example Bold Mac"));
    EXPECT_EQ(item.FontFamilyName(), QStringLiteral("Example"));
    EXPECT_EQ(item.FontStyle(), QStringLiteral("Bold"));
    EXPECT_EQ(item.PreferredFontFamilyName(), QStringLiteral("Examples"));

    TGeneralFontInfoItem cff;
    cff.FVFontType = fdtOpenTypeCFF;
    table.AddFontNameInfo(cff, -1, -1);
    // For a font with CFF outlines the known name comes from name 6, the PostScript name, and not
    // from name 4.
    EXPECT_EQ(cff.FullFontNameKnownByWindows(), QStringLiteral("Example-Bold"));

    TGeneralFontInfoItem mac;
    table.AddFontNameInfo(mac, 1, 0);
    EXPECT_EQ(mac.FullFontName(), QStringLiteral("Example Bold Mac"));
    // The Mac platform was asked for but has no name 1, so the family falls back to the Windows
    // record.
    EXPECT_EQ(mac.FontFamilyName(), QStringLiteral("Example"));

    TAdditionalFontNameInfo info;
    table.GetAdditionalFontNameInfoEx(-1, -1, info);
    EXPECT_EQ(info.PreferredFamily, QStringLiteral("Examples"));
    EXPECT_EQ(info.Copyright, QStringLiteral("(c) Someone"));
    // A name that is not in the table leaves its field empty.
    EXPECT_TRUE(info.Trademark.isEmpty());
}

TEST(TableName, PlatformListsAndTags) {
    TTableName table;
    EXPECT_EQ(table.TableTag(), TTag("name"));
    // The language list stays without names, so that there is something for the cleanup below to
    // remove.
    table.AddPlatform(3, 1)->AddLanguage(1033);
    table.AddPlatform(3, 10);
    table.ChangePlatform(3, 10, 0);
    EXPECT_NE(table.GetPlatform(3, 0), nullptr);
    // -1 is no wildcard in this lookup, unlike in the font summary.
    EXPECT_EQ(table.GetPlatform(3, -1), nullptr);
    EXPECT_EQ(table.PlatformCount(), 2);
    table.RemoveEmptyLanguageLists();
    // The cleanup removes the empty language list but keeps the platform, which is still there to
    // be deleted next.
    EXPECT_EQ(table.GetPlatform(3, 1)->Count(), 0);
    table.DeletePlatform(3, 1);
    EXPECT_EQ(table.PlatformCount(), 1);

    // The three tags are too short, in the wrong case and of another table; the constructor
    // refuses each and names it in the message.
    for (const char* tag : {"nam", "NAME", "head"}) {
        try {
            TTableName wrong{TTag(tag)};
            ADD_FAILURE() << "no exception for " << tag;
        } catch (const FontException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Creating Fonttable TTableName with tag ") +
                                       QString::fromLatin1(tag));
        }
    }

    TTableName copy;
    table.SetNameString(3, 1, QStringLiteral("x"), 1, 1033);
    copy.Assign(table);
    EXPECT_TRUE(copy.Equals(&table));
    copy.SetNameString(3, 1, QStringLiteral("y"), 1, 1033);
    // Changing the copy makes the two differ, so an assignment must duplicate the names and not
    // share them.
    EXPECT_FALSE(copy.Equals(&table));
}

// --- outside checks --------------------------------------------------------------

// Builds a minimal TrueType font around the given name table; the name table
// goes in as the bytes we wrote.
const char* const kFontScript = R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable

name_path, font_path = sys.argv[1], sys.argv[2]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "A"])
fb.setupCharacterMap({0x41: "A"})
pen = TTGlyphPen(None)
pen.moveTo((50, 0)); pen.lineTo((50, 700)); pen.lineTo((450, 700)); pen.lineTo((450, 0))
pen.closePath()
glyph = pen.glyph()
fb.setupGlyf({".notdef": glyph, "A": glyph})
fb.setupHorizontalMetrics({".notdef": (500, 50), "A": (500, 50)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Placeholder", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()
raw = DefaultTable("name")
raw.data = open(name_path, "rb").read()
fb.font["name"] = raw
fb.save(font_path)
assert TTFont(font_path).reader["name"] == raw.data, "name table changed on the way"
)PY";

// Every name record of a font as fontTools decodes it, as JSON.
const char* const kDumpScript = R"PY(
import json, sys
from fontTools.ttLib import TTFont
print(json.dumps([[r.platformID, r.platEncID, r.langID, r.nameID, r.toUnicode()]
                  for r in TTFont(sys.argv[1])["name"].names]))
)PY";

// A failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. The result is then likely empty, so the caller's comparison fails as well.
std::vector<Record> FontToolsRecords(const QString& aFontPath) {
    const auto python = test::RunPython(QString::fromLatin1(kDumpScript), {aFontPath});
    EXPECT_EQ(python.ExitCode, 0) << python.StdErr.toStdString();
    std::vector<Record> result;
    // The script prints an array of five-element arrays, with the fields in the order of Record.
    for (const QJsonValue& value : QJsonDocument::fromJson(python.StdOut).array()) {
        const QJsonArray r = value.toArray();
        result.push_back({r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt(), r[4].toString()});
    }
    return result;
}

TEST(TableName, FontToolsAndTheSanitizerAcceptOurTables) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("ots-sanitize");

    TTableName table;
    table.AddPlatform(1, 0);
    table.AddPlatform(3, 1);
    TSingleNameList family, style, full, version, copyright, sample;
    family.ForceName(QStringLiteral("Example"));
    style.ForceName(QStringLiteral("Regular"));
    style.AddName(1031, QStringLiteral("Standard"));
    style.AddName(1036, QString::fromUtf8("R\xC3\xA9gulier"));
    full.ForceName(QStringLiteral("Example Regular"));
    version.ForceName(QStringLiteral("Version 1.000"));
    copyright.ForceName(QString::fromUtf8("\xC2\xA9 2024 Caf\xC3\xA9 Fonts"));
    // The emoji lies outside the basic plane and needs a surrogate pair in the Windows string,
    // while Mac Roman has no code for it. The other characters add Chinese and Greek.
    sample.ForceName(QString::fromUtf8("\xF0\x9F\x98\x80 \xE4\xB8\xAD\xE6\x96\x87 \xCE\xB1"));
    table.FromSingleNameList(copyright, 0);
    table.FromSingleNameList(family, 1);
    table.FromSingleNameList(style, 2);
    table.FromSingleNameList(full, 4);
    table.FromSingleNameList(version, 5);
    table.FromSingleNameList(full, 18);
    table.FromSingleNameList(sample, 19);
    // The PostScript name is set directly for each platform, with language 1033 for Windows and 0
    // for the Mac.
    table.SetNameString(3, 1, QStringLiteral("Example-Regular"), 6, 1033);
    table.SetNameString(1, 0, QStringLiteral("Example-Regular"), 6, 0);
    const QByteArray bytes = Save(table);

    const QString dir = test::TempDir();
    const QString namePath = dir + QStringLiteral("/name.bin");
    const QString fontPath = dir + QStringLiteral("/font.ttf");
    {
        // The file lives in a block of its own, so it is closed and written out before the Python
        // process opens it.
        QFile file(namePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const auto python = test::RunPython(QString::fromLatin1(kFontScript), {namePath, fontPath});
    ASSERT_EQ(python.ExitCode, 0) << python.StdErr.toStdString();

    // The Mac strings are what Mac OS Roman can hold of them.
    std::vector<Record> expected = Sorted(Records(table));
    // Characters without a Mac Roman code are lost when written, so the expected Mac texts take
    // the same way there and back. Windows texts must come through unchanged.
    for (Record& r : expected)
        if (r.Platform == 1) r.Text = MacRomanToUnicodeString(UnicodeToMacRomanString(r.Text));
    // Makes sure that the conversion above keeps what Mac Roman does have. Were © or é lost in it,
    // both sides of the next comparison could agree on a damaged text.
    EXPECT_EQ(expected[0].Text, QString::fromUtf8("\xC2\xA9 2024 Caf\xC3\xA9 Fonts"));
    EXPECT_EQ(FontToolsRecords(fontPath), expected);

    // The sanitizer drops records it does not like without failing, so its
    // output must still hold every record, and it must have nothing to warn about.
    const QString sanitized = dir + QStringLiteral("/sanitized.ttf");
    const auto ots = test::RunProcess(QStringLiteral("ots-sanitize"), {fontPath, sanitized});
    EXPECT_EQ(ots.ExitCode, 0) << ots.StdOut.toStdString() << ots.StdErr.toStdString();
    EXPECT_FALSE(ots.StdOut.contains("WARNING") || ots.StdErr.contains("WARNING"))
        << ots.StdOut.toStdString() << ots.StdErr.toStdString();
    EXPECT_EQ(FontToolsRecords(sanitized), expected);
}

}  // namespace
}  // namespace qm
