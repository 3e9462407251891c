/*
 * Exercises a string list and the text encodings beneath it: quoted and delimited text, line
 * splitting, sorted and unsorted search, name and value pairs, and loading and saving as bytes.
 * Many tests are tables of input and expected result, and several feed the output of one list into
 * a fresh one, so that writer and reader are checked against each other as well as against fixed
 * text. Errors are compared by their full message through ErrorOf. Two encoding tests take their
 * expected values from Python at run time, and the file tests work in a temporary folder.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstring>

#include <gtest/gtest.h>

#include "rtl/Encoding.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TestSupport.h"

using namespace qm;

namespace {

TStringList Make(const QStringList& aItems) {
    return TStringList(aItems);
}

// Stops at the first zero unit, so text holding U+0000 has to be built with an explicit length
// instead. A character above U+FFFF becomes two QChars.
QString U(const char16_t* aText) {
    return QString::fromUtf16(aText);
}

// Turns an expected exception into text that EXPECT_EQ can show. When nothing is thrown the fixed
// text at the end matches no expected message, so a missing error fails the comparison. Exceptions
// of other types pass through and fail the test.
template <typename F>
QString ErrorOf(F&& aAction) {
    try {
        aAction();
    } catch (const EListError& e) {
        return e.Message();
    }
    return QStringLiteral("no EListError");
}

}  // namespace

// Each pair is checked both ways, so the text must be the exact form written, not just one that
// parses. A single empty item is written as two quotes because empty text already means no items.
// With two or more items the commas alone show the empty ones, as in "a,,b". Blanks, control
// characters, commas and quotes force quoting; the no-break space U+00A0 does not.
TEST(StringListCommaText, RoundTrips) {
    const struct {
        QStringList items;
        QString text;
    } cases[] = {
        {{}, ""},
        {{""}, R"("")"},
        {{"", ""}, ","},
        {{"", "a"}, ",a"},
        {{"a", ""}, "a,"},
        {{"a", "", "b"}, "a,,b"},
        {{"a"}, "a"},
        {{"a b"}, R"("a b")"},
        {{" "}, R"(" ")"},
        {{" lead", "trail "}, R"(" lead","trail ")"},
        {{"a,b"}, R"("a,b")"},
        {{R"(say "hi")"}, R"("say ""hi""")"},
        {{R"(")"}, R"("""")"},
        {{R"(a"b)"}, R"("a""b")"},
        {{"tab\there", "cr\r\nlf"}, "\"tab\there\",\"cr\r\nlf\""},
        {{"x=1", "y=2"}, "x=1,y=2"},
        {{U(u"\u00E9"), U(u"\u20AC\u00A0")}, U(u"\u00E9,\u20AC\u00A0")},
    };
    for (const auto& c : cases) {
        const TStringList list = Make(c.items);
        EXPECT_EQ(list.CommaText(), c.text) << c.items.join('|').toStdString();
        TStringList back;
        back.SetCommaText(c.text);
        EXPECT_EQ(back.ToQStringList(), c.items) << c.text.toStdString();
    }
}

// These texts are read only, since CommaText would write the same items differently. A blank
// separates like a comma, so "a b,c" gives three items, and a closing quote ends its item, so the
// b after "a" starts the next. A quote inside an item that did not start with one is plain text,
// while a missing closing quote makes the item run to the end, commas included.
TEST(StringListCommaText, ParsingSkipsBlanksAndSplitsOnThem) {
    const struct {
        QString text;
        QStringList items;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {" a , b ", {"a", "b"}},
        {"a b,c", {"a", "b", "c"}},
        {"a,\t,b", {"a", "", "b"}},
        // A delimiter followed by blanks at the end adds no empty item.
        {"a, ", {"a"}},
        {R"("a"b,c)", {"a", "b", "c"}},
        {R"("unterminated, text)", {"unterminated, text"}},
        {R"(a""b)", {R"(a""b)"}},
        {R"("a""")", {R"(a")"}},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetCommaText(c.text);
        EXPECT_EQ(list.ToQStringList(), c.items) << c.text.toStdString();
    }
}

TEST(StringListDelimitedText, StrictDelimiterAndOwnQuote) {
    // One item for each rule: outer blanks and an inner blank stay bare in strict mode, "d;e" is
    // quoted for its delimiter, "it's" is quoted and its quote doubled, and the last, empty item
    // shows only as the final semicolon.
    TStringList list = Make({" a ", "b c", "d;e", "it's", ""});
    list.SetDelimiter(u';');
    list.SetQuoteChar(u'\'');
    list.SetStrictDelimiter(true);
    EXPECT_EQ(list.DelimitedText(), " a ;b c;'d;e';'it''s';");
    // The reader needs the same three settings, made before the text is parsed, or it would split
    // and unquote by other rules.
    TStringList back;
    back.SetDelimiter(u';');
    back.SetQuoteChar(u'\'');
    back.SetStrictDelimiter(true);
    back.SetDelimitedText(list.DelimitedText());
    EXPECT_EQ(back.ToQStringList(), list.ToQStringList());

    // CommaText keeps its own rules whatever the delimiter settings are.
    EXPECT_EQ(list.CommaText(), R"(" a ","b c",d;e,it's,)");
    // Without strict mode a blank would split an item on reading, so the two items with blanks now
    // need quotes as well.
    list.SetStrictDelimiter(false);
    EXPECT_EQ(list.DelimitedText(), "' a ';'b c';'d;e';'it''s';");
}

// CR LF is one break, but LF CR is two, which leaves an empty line between "a" and "b". In
// "\r\r\n" the first CR stands alone and the CR LF follows, giving two empty lines. A break at the
// end closes the last line and does not open another. The zero character is ordinary text, and its
// case passes a length of 3 because the literal would otherwise end at it.
TEST(StringListText, SplitsAtEveryLineBreakForm) {
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\r", {""}},
        {"\n\n", {"", ""}},
        {"\r\r\n", {"", ""}},
        {QString::fromLatin1("a\0b", 3), {QString::fromLatin1("a\0b", 3)}},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetText(c.text);
        EXPECT_EQ(list.ToQStringList(), c.lines) << c.text.toStdString();
    }
}

TEST(StringListText, JoinsWithLineBreak) {
    // The empty middle string appears as two breaks in a row. The trailing setting affects just
    // the break after the last string, not those between strings.
    TStringList list = Make({"a", "", "b"});
    EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
    list.SetTrailingLineBreak(false);
    EXPECT_EQ(list.Text(), "a\r\n\r\nb");
    list.SetLineBreak("\n");
    EXPECT_EQ(list.Text(), "a\n\nb");
    EXPECT_EQ(TStringList().Text(), "");

    // Another line break splits at itself only.
    TStringList custom;
    // With "||" as the break, CR LF stays inside the second string. The final "||" adds no empty
    // string, as with the default breaks.
    custom.SetLineBreak("||");
    custom.SetText("a||b\r\nc||");
    EXPECT_EQ(custom.ToQStringList(), QStringList({"a", "b\r\nc"}));
}

TEST(StringListSorted, DuplicatesPolicies) {
    TStringList ignore;
    ignore.SetSorted(true);
    for (const char* s : {"b", "A", "c"})
        ignore.Add(s);
    // Add returns the index of the string already there, here the "A" at 0, and keeps its
    // spelling.
    EXPECT_EQ(ignore.Add("a"), 0) << "an equal string (case ignored) is not added";
    EXPECT_EQ(ignore.ToQStringList(), QStringList({"A", "b", "c"}));

    TStringList error;
    error.SetSorted(true);
    error.SetDuplicates(dupError);
    error.Add("x");
    // "X" equals "x" because case is ignored by default. The count below shows that the refused
    // string was not stored.
    EXPECT_EQ(ErrorOf([&] { error.Add("X"); }), "String list does not allow duplicates");
    EXPECT_EQ(error.Count(), 1);

    TStringList accept;
    accept.SetSorted(true);
    accept.SetDuplicates(dupAccept);
    for (const char* s : {"b", "a", "B", "b"})
        accept.Add(s);
    // A new string goes after those equal to it: "b", then "a" before it, then "B" after the first
    // "b", then the second "b" after "B". Equal strings so keep the order in which they were
    // added.
    EXPECT_EQ(accept.ToQStringList(), QStringList({"a", "b", "B", "b"}));
    int index = -1;
    // Equality ignores case here, so the answer is the "b" at 1 and not the exact match at 2.
    EXPECT_TRUE(accept.Find("B", index));
    EXPECT_EQ(index, 1) << "Find gives the first of equal strings";

    // Duplicates only matter for sorted lists.
    TStringList unsorted;
    unsorted.SetDuplicates(dupError);
    unsorted.Add("a");
    EXPECT_EQ(unsorted.Add("a"), 1);
}

TEST(StringListSorted, CaseSensitivityAndFind) {
    TStringList list = Make({"b", "B", "a", "A"});
    list.SetCaseSensitive(true);
    // Turning sorting on orders the strings already present. With case significant, capitals come
    // before small letters.
    list.SetSorted(true);
    EXPECT_EQ(list.ToQStringList(), QStringList({"A", "B", "a", "b"}));
    int index = -1;
    // A failed search still sets the index, to the place where the string would go: "C" belongs
    // after "B" at 1 and before "a" at 2.
    EXPECT_FALSE(list.Find("C", index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(list.IndexOf("a"), 2);
    // Changing the comparison makes the old order invalid, so a sorted list has to sort again at
    // once, or a later search would go wrong. "A" stood before "a" and "B" before "b", and equal
    // strings keep that order.
    list.SetCaseSensitive(false);
    EXPECT_EQ(list.ToQStringList(), QStringList({"A", "a", "B", "b"})) << "re-sorted stably";
    EXPECT_TRUE(list.Find("aa", index) == false && index == 2);

    // A position chosen by the caller could break the order that Find relies on, so both calls are
    // refused until sorting is turned off.
    EXPECT_EQ(ErrorOf([&] { list.Insert(0, "z"); }), "Operation not allowed on sorted list");
    EXPECT_EQ(ErrorOf([&] { list.SetStrings(0, "z"); }), "Operation not allowed on sorted list");
    list.SetSorted(false);
    list.Insert(0, "z");
    EXPECT_EQ(list[0], "z");
}

TEST(StringList, UnsortedSearchIgnoresCaseAndSortIsStable) {
    TStringList list = Make({"Alpha", "beta", "B", "a", "b", "A"});
    EXPECT_EQ(list.IndexOf("BETA"), 1);
    EXPECT_EQ(list.IndexOf("gamma"), -1);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("BETA"), -1);
    list.SetCaseSensitive(false);
    // Sorts once and leaves the list unsorted, as the Sorted check below confirms. "a" stood at 3
    // and "A" at 5, so "a" stays first; "B" at 2 likewise stays before "b" at 4.
    list.Sort();
    EXPECT_EQ(list.ToQStringList(), QStringList({"a", "A", "Alpha", "B", "b", "beta"}));
    EXPECT_FALSE(list.Sorted());

    // The comparison gets the list and two indexes, not the strings, and answers by sign. Here it
    // orders by length: four strings of length 1 keep their order, then "beta" with 4 and "Alpha"
    // with 5.
    list.CustomSort(
        [](const TStringList& l, int i, int j) { return int(l[i].size()) - int(l[j].size()); });
    EXPECT_EQ(list.ToQStringList(), QStringList({"a", "A", "B", "b", "beta", "Alpha"}));
}

TEST(StringList, IndexErrorsAndObjects) {
    TStringList list;
    // The objects are local variables, so the list may point to them but must not free them.
    int one = 1, two = 2;
    list.AddObject("b", &two);
    list.AddObject("a", &one);
    list.Add("c");
    // With three strings the last readable index is 2. Insert is probed with 4 because 3 is the
    // place of an append. The message gives the offending index.
    EXPECT_EQ(ErrorOf([&] { (void)list.Strings(3); }), "List index out of bounds (3)");
    EXPECT_EQ(ErrorOf([&] { list.Delete(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(ErrorOf([&] { list.Insert(4, "x"); }), "List index out of bounds (4)");
    // Sorting moves "a" with its object to 0 and "b" with its own to 1, while "c", added without
    // an object, keeps a null one.
    list.SetSorted(true);
    EXPECT_EQ(list.Objects(0), &one) << "objects travel with their strings";
    EXPECT_EQ(list.Objects(2), nullptr);
    EXPECT_EQ(list.IndexOfObject(&two), 1);
    list.Delete(0);
    EXPECT_EQ(list.ToQStringList(), QStringList({"b", "c"}));
    // The list is source and target at once, so adding must cope with its own strings. Here each
    // one is a duplicate and nothing grows.
    list.AddStrings(list);
    EXPECT_EQ(list.Count(), 2) << "sorted, duplicates ignored";
}

TEST(StringListValues, NamesAndValues) {
    // A string splits at its first separator, so "d==3" has the value "=3". "plain" has no
    // separator and "=x" nothing before it, so both have an empty name, yet only the second has a
    // value.
    TStringList list = Make({"a=1", "B=2", "plain", "=x", "d==3"});
    EXPECT_EQ(list.Names(0), "a");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.Names(3), "");
    EXPECT_EQ(list.Values("b"), "2");
    EXPECT_EQ(list.Values("d"), "=3");
    EXPECT_EQ(list.Values("plain"), "");
    EXPECT_EQ(list.Values("zz"), "");
    EXPECT_EQ(list.ValueFromIndex(2), "");
    EXPECT_EQ(list.ValueFromIndex(3), "x");
    EXPECT_EQ(list.IndexOfName("D"), 4);

    // The name is found whatever its case, and the whole string is rewritten with the spelling
    // passed in, so "a=1" becomes "A=9".
    list.SetValues("A", "9");
    EXPECT_EQ(list[0], "A=9") << "replaced in place";
    list.SetValues("e", "5");
    EXPECT_EQ(list[5], "e=5");
    // Setting an empty value deletes the string. "B=2" at 1 goes, and "plain" moves from 2 to 1,
    // where the next call finds it.
    list.SetValues("b", "");
    EXPECT_EQ(list.IndexOfName("b"), -1);
    list.SetValueFromIndex(1, "v");
    EXPECT_EQ(list[1], "=v") << "a string without a name gets an empty one";
    // By index, too, an empty value deletes the string, which leaves "=x" at 1.
    list.SetValueFromIndex(1, "");
    EXPECT_EQ(list.ToQStringList(), QStringList({"A=9", "=x", "d==3", "e=5"}));

    TStringList colon = Make({"key: value"});
    // Only the separator is cut out, so the blank after the colon belongs to the value.
    colon.SetNameValueSeparator(u':');
    EXPECT_EQ(colon.Values("KEY"), " value");

    TStringList sorted = Make({"b=2", "c=3"});
    sorted.SetSorted(true);
    // A new pair goes to its sorted place, unlike Insert, which a sorted list refuses. Existing
    // pairs can be changed by name or by index.
    sorted.SetValues("a", "1");
    sorted.SetValues("c", "0");
    EXPECT_EQ(sorted.ToQStringList(), QStringList({"a=1", "b=2", "c=0"}));
    sorted.SetValueFromIndex(0, "z");
    EXPECT_EQ(sorted.ToQStringList(), QStringList({"a=z", "b=2", "c=0"}));
}

TEST(StringListLoad, ByteOrderMarksAndFallback) {
    // Cases with zero bytes pass their length, since QByteArray would stop at the first zero. Some
    // literals are split after "\xFE" because the following "a" would be read as another hex
    // digit. A UTF-16 text with an odd last byte ends in U+FFFD.
    const struct {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {QByteArray("\xEF\xBB\xBF\xC3\xA9\r\nx"), {U(u"\u00E9"), "x"}},
        {QByteArray("\xFF\xFE"
                    "a\0\n\0\xE9\0",
                    8),
         {"a", U(u"\u00E9")}},
        {QByteArray("\xFE\xFF\0a\0\r\x20\xAC", 8), {"a", U(u"\u20AC")}},
        {QByteArray("\xFF\xFE"
                    "a\0b",
                    5),
         {U(u"a\uFFFD")}},
        // Without a mark: valid UTF-8 ...
        {QByteArray("\xC3\xA9\n\xF0\x9F\x98\x80"), {U(u"\u00E9"), U(u"\U0001F600")}},
        // ... else Windows-1252, the undefined bytes kept as their code points.
        {QByteArray("\x80\xE9\x81\n\x9F"), {U(u"\u20AC\u00E9\u0081"), U(u"\u0178")}},
        {QByteArray("\xC0\xAF"), {U(u"\u00C0\u00AF")}},            // overlong
        {QByteArray("\xED\xA0\x80"), {U(u"\u00ED\u00A0\u20AC")}},  // surrogate
        {QByteArray("ab\xC3"), {U(u"ab\u00C3")}},                  // cut short
        {QByteArray(), {}},
    };
    for (const auto& c : cases) {
        TMemoryStream stream(c.bytes);
        TStringList list;
        // Loading must replace what was there, even when the stream is empty.
        list.Add("old");
        list.LoadFromStream(stream);
        EXPECT_EQ(list.ToQStringList(), c.lines) << c.bytes.toHex().toStdString();
    }
}

TEST(StringListLoad, ExplicitEncodingYieldsToAMark) {
    TStringList list;
    TMemoryStream utf8(QByteArray("\xEF\xBB\xBF\xC3\xA9"));
    // The mark wins over the encoding passed in: the bytes C3 A9 are read as one character, not as
    // two Windows-1252 ones.
    list.LoadFromStream(utf8, TTextEncoding::Windows1252);
    EXPECT_EQ(list[0], U(u"\u00E9"));
    TMemoryStream invalid(QByteArray("a\x80"));
    // Naming UTF-8 turns off the fallback, so the stray byte becomes U+FFFD. Without a named
    // encoding the same bytes would be read as Windows-1252.
    list.LoadFromStream(invalid, TTextEncoding::UTF8);
    EXPECT_EQ(list[0], U(u"a\uFFFD"));
    TMemoryStream partial(QByteArray("skip\xC3\xA9"));
    // Skips the four bytes of "skip". The rest is valid UTF-8, so getting two characters proves
    // that the default encoding was used instead of detection.
    partial.SetPosition(4);
    list.SetDefaultEncoding(TTextEncoding::Windows1252);
    list.LoadFromStream(partial);
    EXPECT_EQ(list[0], U(u"\u00C3\u00A9")) << "reads from the position, in the default encoding";
}

TEST(StringListSave, EncodingsAndMarks) {
    TStringList list = Make({U(u"\u00E9\u20AC"), U(u"\u017E\u2713")});
    TMemoryStream plain;
    // With no encoding given the bytes are UTF-8 without a mark, and a CR LF follows the last
    // string too.
    list.SaveToStream(plain);
    EXPECT_EQ(plain.Bytes(), QByteArray("\xC3\xA9\xE2\x82\xAC\r\n\xC5\xBE\xE2\x9C\x93\r\n"));

    TMemoryStream cp1252;
    // U+2713 has no Windows-1252 code and becomes a question mark; the save does not fail.
    list.SaveToStream(cp1252, TTextEncoding::Windows1252);
    EXPECT_EQ(cp1252.Bytes(), QByteArray("\xE9\x80\r\n\x9E?\r\n"));

    list.SetWriteBOM(true);
    list.SetTrailingLineBreak(false);
    TMemoryStream utf16;
    // The mark is written in the byte order of the text: 2 bytes for it, 4 for each string and 4
    // for the break between them make 14.
    list.SaveToStream(utf16, TTextEncoding::UTF16BE);
    EXPECT_EQ(utf16.Bytes(), QByteArray("\xFE\xFF\0\xE9\x20\xAC\0\r\0\n\x01\x7E\x27\x13", 14));

    const QString file = test::TempDir() + "/lines.txt";
    // The mark setting is still on, which is how LoadFromFile can recognise UTF-16 without being
    // told.
    list.SaveToFile(file, TTextEncoding::UTF16LE);
    TStringList back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.ToQStringList(), list.ToQStringList());

    EXPECT_THROW(back.LoadFromFile(test::TempDir() + "/missing.txt"), EFOpenError);
    EXPECT_THROW(list.SaveToFile(test::TempDir() + "/no/such/folder/x.txt"), EFCreateError);
}

// A disk that takes only part of the list, here the file size limit standing
// in for a full one: the save fails with the system's reason and the old file
// stays whole. The list is small enough to sit in the file's buffer until the
// commit, whose own flush fails without stopping the rename.
TEST(StringListSave, DiskThatTakesPartOfTheListKeepsTheOldFile) {
    const QString file = test::TempDir() + "/lines.txt";
    Make({QStringLiteral("old")}).SaveToFile(file);
    // Reads the raw file without the list, so the comparison does not depend on decoding. A file
    // that cannot be opened gives no bytes.
    const auto bytes = [&file] {
        QFile read(file);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    // Two empty results would compare equal at the end and prove nothing.
    ASSERT_FALSE(before.isEmpty());
    // Each string takes 8 characters and a CR LF, so the list comes to 1000 bytes.
    const TStringList list = Make(QStringList(100, QStringLiteral("new line")));
    QString message;
    {
        // Held by its own block, so the limit is gone before the file is read again and results
        // are reported.
        const test::TScopedFileSizeLimit limit(100);
        ASSERT_TRUE(limit.Ok());
        try {
            list.SaveToFile(file);
        } catch (const EFCreateError& e) {
            message = e.Message();
        }
    }
    // A write beyond a file size limit fails with EFBIG, where a full disk would give ENOSPC. If
    // nothing was thrown the message is still empty and this fails.
    EXPECT_EQ(message, QStringLiteral("Cannot create file \"%1\". %2")
                           .arg(file, QString::fromLocal8Bit(std::strerror(EFBIG))));
    EXPECT_EQ(bytes(), before);
}

TEST(StringListSave, TextStartingWithAByteOrderMarkCharacterKeepsIt) {
    // In each encoding U+FEFF has the very bytes of the mark. A loader drops a leading mark, so
    // the text's own character must still be there after that.
    const QString text = QString(QChar(0xFEFF)) + QStringLiteral("first");
    for (const TTextEncoding encoding : {TTextEncoding::Auto, TTextEncoding::UTF8,
                                         TTextEncoding::UTF16LE, TTextEncoding::UTF16BE}) {
        TStringList list = Make({text, QStringLiteral("second")});
        TMemoryStream stream;
        list.SaveToStream(stream, encoding);
        // Saving leaves the position at the end, and loading starts from the position.
        stream.SetPosition(0);
        TStringList back;
        back.LoadFromStream(stream);
        EXPECT_EQ(back.ToQStringList(), list.ToQStringList()) << int(encoding);
    }
}

TEST(Encoding, Windows1252MatchesPython) {
    // Python leaves a few bytes of this code page undefined and raises an error for them. The
    // script reports those as -1.
    const test::ProcessResult r = test::RunPython(
        "import json\n"
        "out = []\n"
        "for b in range(256):\n"
        "    try: out.append(ord(bytes([b]).decode('cp1252')))\n"
        "    except UnicodeDecodeError: out.append(-1)\n"
        "print(json.dumps(out))\n");
    ASSERT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(r.StdOut).array();
    ASSERT_EQ(expected.size(), 256);
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    // Each byte gives one character, so the character at b belongs to byte b. Encoding the whole
    // string back to the same bytes shows that no two bytes share a character.
    const QString decoded = DecodeWindows1252(all);
    for (int b = 0; b < 256; ++b) {
        // For a byte Python does not define, the expected character is the one with the same
        // number, so 0x81 gives U+0081.
        const int want = expected[b].toInt() < 0 ? b : expected[b].toInt();
        EXPECT_EQ(decoded[b].unicode(), want) << "byte " << b;
    }
    EXPECT_EQ(EncodeWindows1252(decoded), all);
}

// The one-character forms serve the font code; code points beyond one byte or
// outside Unicode have no code.
TEST(Encoding, Windows1252SingleCharacters) {
    EXPECT_EQ(Windows1252ToUnicode(0x9F), u'\u0178');
    EXPECT_EQ(Windows1252ToUnicode(0x8D), u'\u008D');
    // Code points with their byte, or -1 for none. U+0080 has none because byte 0x80 is the euro
    // sign, whereas U+0081 keeps its own number.
    const std::pair<int32_t, int32_t> cases[] = {
        {0x20AC, 0x80}, {0x81, 0x81}, {0xFF, 0xFF}, {0x41, 0x41},  {0x80, -1},
        {0x9F, -1},     {0x100, -1},  {-1, -1},     {0x1F600, -1}, {0x110000, -1},
    };
    for (const auto& [codepoint, code] : cases)
        EXPECT_EQ(UnicodeToWindows1252(codepoint), code) << "U+" << std::hex << codepoint;
}

TEST(Encoding, Utf8ValidityMatchesPython) {
    // Many samples sit in pairs on either side of a limit: C2 80 is the lowest two-byte form and
    // C1 BF is overlong; ED 9F BF is the last character before the surrogates and ED A0 80 the
    // first surrogate; F4 8F BF BF is U+10FFFF and F4 90 80 80 lies beyond it.
    const QList<QByteArray> samples{"",
                                    "plain",
                                    "\xC3\xA9",
                                    "\xC2\x80",
                                    "\xC1\xBF",
                                    "\xC0\x80",
                                    "\xE0\xA0\x80",
                                    "\xE0\x9F\xBF",
                                    "\xED\x9F\xBF",
                                    "\xED\xA0\x80",
                                    "\xEE\x80\x80",
                                    "\xEF\xBF\xBF",
                                    "\xF0\x90\x80\x80",
                                    "\xF0\x8F\xBF\xBF",
                                    "\xF4\x8F\xBF\xBF",
                                    "\xF4\x90\x80\x80",
                                    "\xF5\x80\x80\x80",
                                    "\xFF",
                                    "\x80",
                                    "a\xC3",
                                    "\xE2\x82",
                                    "\xE2\x28\xA1",
                                    "\xF0\x9F\x98\x80z",
                                    "\xC3\xA9\xC3"};
    // Invalid UTF-8 could not pass through the QString arguments unchanged, so the samples travel
    // as hex.
    QStringList hex;
    for (const QByteArray& s : samples)
        hex << QString::fromLatin1(s.toHex());
    const test::ProcessResult r = test::RunPython(
        "import sys\n"
        "for h in sys.argv[1:]:\n"
        "    try: bytes.fromhex(h).decode('utf-8'); print(1)\n"
        "    except UnicodeDecodeError: print(0)\n",
        hex);
    ASSERT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    // The script prints one line per argument in the same order. Trimming first keeps the final
    // newline from adding an extra entry, and the size check guards the indexing below.
    const QList<QByteArray> verdicts = r.StdOut.trimmed().split('\n');
    ASSERT_EQ(verdicts.size(), samples.size());
    for (qsizetype i = 0; i < samples.size(); ++i)
        EXPECT_EQ(IsValidUtf8(samples[i]), verdicts[i].trimmed() == "1") << hex[i].toStdString();
}
