/*
 * Checks the template model and its XML form: page and cell arithmetic, name clean-up, unit
 * conversion, writing and reading documents, and the built-in templates. The helpers wrap, load
 * and save documents through memory streams, so the tests need no files on disk. Most expected
 * numbers rest on a new template's table of 10 columns by 11 rows, 110 cells a page, and on a
 * signature that takes a run of cells at the end of one page. Each test makes its own templates;
 * the global format settings are the one shared state changed here, and they are put back.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "fontdata/CharacterSelection.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

using namespace qm;

namespace {

// The elements go in unescaped, so a test can pass broken or unknown content such as an undeclared
// entity and have the reader meet it as it stands.
QByteArray Document(const QString& aElements) {
    return (QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATA>\r\n  <Template>\r\n") +
            aElements + QStringLiteral("\r\n  </Template>\r\n</DATA>\r\n"))
        .toUtf8();
}

// Whatever LoadFromStream throws passes through to the caller, which the test of refused documents
// depends on.
void Load(TFontTemplate& aTemplate, const QByteArray& aBytes) {
    TMemoryStream stream(aBytes);
    aTemplate.LoadFromStream(stream);
}

QByteArray Save(TFontTemplate& aTemplate) {
    TMemoryStream stream;
    aTemplate.SaveToStream(stream);
    return stream.Bytes();
}

// n consecutive code points from 0x100 up (none of them the signature "^").
void FillCharacters(TFontTemplate& aTemplate, int aCount) {
    // Clearing first makes the count exact whatever the template held before. The character at
    // index i is 0x100 + i, so the expected code points below can be read as list positions.
    aTemplate.Characters().Clear();
    for (int i = 0; i < aCount; ++i)
        aTemplate.Characters().Add(0x100 + i);
}

}  // namespace

TEST(FontTemplate, NewTemplateDefaults) {
    TFontTemplate t;
    t.SetName(QStringLiteral("Mine"));
    EXPECT_EQ(t.TableColumns, 10);
    EXPECT_EQ(t.TableRows, 11);
    EXPECT_EQ(t.NumPages(), 1);
    EXPECT_FALSE(t.Signature());
    // The title joins name, columns, rows and page count; the word is singular for one page and
    // plural for two, as the end of the next test checks.
    EXPECT_EQ(t.Title(), QStringLiteral("Mine (10x11) 1 page"));
    EXPECT_DOUBLE_EQ(t.PageHeader(), 0.0625);
    // The caption's 20 % lies above the letters, and the remaining 80 % is shared by weight, 56 of
    // 80 of it above the baseline: 0.2 + 0.56 = 0.76 of the cell height.
    EXPECT_DOUBLE_EQ(t.HeightBaseline(), 0.2 + 0.8 * 56.0 / 80.0);
    EXPECT_DOUBLE_EQ(t.CellRatioCaptionTop(), 20.0);
}

TEST(FontTemplate, PagesAndSignature) {
    struct Case {
        int characters;
        int64_t signature;
        int span;
        int pages;
        bool hasSignature;
    };
    // A signature adds its span to the cells needed, unless its code point is not positive or is
    // already in the list; then 110 characters still fit one page. 221 characters need a third
    // page because two hold 220, and an empty list still counts as one page.
    const Case cases[] = {
        {110, 94, 4, 2, true},      // 114 cells on a 110-cell page
        {106, 94, 4, 1, true},      // exactly one page
        {110, 0, 4, 1, false},      // no signature
        {110, -5, 4, 1, false},     // negative code point
        {110, 0x100, 4, 1, false},  // the signature is one of the characters
        {0, 0, 4, 1, false},        // empty list
        {221, 0, 4, 3, false},
    };
    for (const Case& c : cases) {
        TFontTemplate t;
        FillCharacters(t, c.characters);
        t.SignatureCodepoint = c.signature;
        t.FSignatureColSpan = c.span;
        EXPECT_EQ(t.NumPages(), c.pages) << c.characters << " " << c.signature;
        EXPECT_EQ(t.Signature(), c.hasSignature) << c.characters << " " << c.signature;
        // Column 9 of row 10 is the last cell of the page, where a signature would end, so it is
        // the cell to show that none is laid out.
        if (!c.hasSignature) {
            EXPECT_EQ(t.PartOfSignature(1, 9, 10), -1);
        }
    }
    TFontTemplate t;
    t.SetName(QStringLiteral("Two"));
    FillCharacters(t, 110);
    t.SignatureCodepoint = 94;
    EXPECT_EQ(t.Title(), QStringLiteral("Two (10x11) 2 pages"));
}

TEST(FontTemplate, SignatureSpanIsClamped) {
    // The span is held between 1 and the table's 10 columns when it is read: 0 gives 1, 99 gives
    // 10.
    const std::pair<int, int> cases[] = {{0, 1}, {-3, 1}, {4, 4}, {10, 10}, {99, 10}};
    for (auto [stored, used] : cases) {
        TFontTemplate t;
        t.FSignatureColSpan = stored;
        EXPECT_EQ(t.SignatureColSpan(), used) << stored;
    }
}

TEST(FontTemplate, SignatureCellsAndCellCodepoints) {
    TFontTemplate t;
    FillCharacters(t, 110);
    t.SignatureCodepoint = 94;
    struct Case {
        // Pages count from 1, columns and rows from 0. A part of -1 means the cell is not in the
        // signature; a codepoint of -2 means the code point is not checked.
        int page, column, row, part, codepoint;
    };
    // The signature takes columns 6 to 9 of row 10 on page 1, leaving 106 cells for characters.
    // Column 5 of row 10 therefore holds index 10 * 10 + 5 = 105, and page 2 starts at index 106.
    // Its column 3 holds the last character, index 109, and the cells after that give -1.
    const Case cases[] = {
        {1, 0, 0, -1, 0x100},       {1, 5, 10, -1, 0x100 + 105}, {1, 6, 10, 0, -2},
        {1, 9, 10, 3, -2},          {1, 9, 9, -1, 0x100 + 99},   {2, 0, 0, -1, 0x100 + 106},
        {2, 3, 0, -1, 0x100 + 109}, {2, 4, 0, -1, -1},           {2, 9, 10, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.PartOfSignature(c.page, c.column, c.row), c.part)
            << c.page << "/" << c.column << "/" << c.row;
        if (c.codepoint != -2) {
            EXPECT_EQ(TemplateCellCodepoint(t, c.page, c.column, c.row), c.codepoint)
                << c.page << "/" << c.column << "/" << c.row;
        }
    }
    // On the last page instead.
    t.SignatureOnFirstPage = false;
    // Page 1 now gives all 110 of its cells to characters, and the same four cells are taken on
    // page 2 instead.
    EXPECT_EQ(t.PartOfSignature(1, 6, 10), -1);
    EXPECT_EQ(t.PartOfSignature(2, 6, 10), 0);
    EXPECT_EQ(TemplateCellCodepoint(t, 2, 0, 0), -1);  // no shift: 110 is beyond the list
}

TEST(FontTemplate, RatiosWithoutWeights) {
    TFontTemplate t;
    t.PageRatioTopHeader = 0;
    t.PageRatioHeaderBottom = 0;
    // With every weight at zero the total reads 1, so a share taken as weight over total comes to
    // 0 and not to a division by zero.
    EXPECT_EQ(t.PageRatioTotal(), 1);
    EXPECT_DOUBLE_EQ(t.PageHeader(), 0.0);
    t.CellRatioHeaderAscender = t.CellRatioAscenderxHeight = t.CellRatioxHeightBaseline =
        t.CellRatioBaselineDescender = t.CellRatioDescenderBottom = 0;
    t.CellCaptionPosition = 4;
    EXPECT_EQ(t.CellRatioTotal(), 1);
    EXPECT_DOUBLE_EQ(t.HeightCap(), 0.0);
    EXPECT_DOUBLE_EQ(t.HeightDescent(), 0.0);
    t.CellCaptionPosition = 2;
    t.CellRatioxHeightBaseline = 10;
    // The only weight left lies above the baseline, so it takes all of the 80 % beside the
    // caption; at position 2 the caption adds no room above it, unlike the default.
    EXPECT_DOUBLE_EQ(t.HeightBaseline(), 0.8);
}

TEST(FontTemplate, NameIsCutAndTrimmed) {
    const QString pair = QString::fromUtf8("\xF0\x9D\x90\x80");  // U+1D400, two units
    struct Case {
        QString input, stored;
    };
    // The limit is 32 UTF-16 units, and the cut comes before the trimming: 20 spaces and 20
    // letters are cut to 20 spaces and 12 letters, then trimmed to 12. A cut that would leave half
    // a surrogate pair drops the whole pair, giving 31 units.
    const Case cases[] = {
        {QString(40, u'a'), QString(32, u'a')},
        {QStringLiteral("  Name\t\r\n"), QStringLiteral("Name")},
        {QString(31, u'b') + pair, QString(31, u'b')},  // the pair would be split
        {QString(30, u'c') + pair + u'd', QString(30, u'c') + pair},
        {QString(20, u' ') + QString(20, u'e'), QString(12, u'e')},
    };
    for (const Case& c : cases) {
        TFontTemplate t;
        t.SetName(c.input);
        EXPECT_EQ(t.Name(), c.stored);
    }
}

TEST(FontTemplate, MeasurementUnits) {
    // The arguments are the unit converted from, the unit converted to and the value, with 0 for
    // inches, 1 for centimetres and 2 for millimetres. An unknown unit such as 7 leaves the value
    // unchanged and is named "?".
    EXPECT_DOUBLE_EQ(ConvertMeasurement(2, 0, 25.4), 1.0);
    EXPECT_DOUBLE_EQ(ConvertMeasurement(0, 1, 1.0), 2.54);
    EXPECT_DOUBLE_EQ(ConvertMeasurement(1, 2, 1.5), 15.0);
    EXPECT_DOUBLE_EQ(ConvertMeasurement(7, 0, 3.0), 3.0);
    EXPECT_EQ(MeasurementUnitName(7), QStringLiteral("?"));
    EXPECT_EQ(MeasurementUnitName(1), QStringLiteral("cm"));
    EXPECT_DOUBLE_EQ(MeasurementUnitIncrement(2), 1.0);
    EXPECT_DOUBLE_EQ(MeasurementUnitIncrement(0), 0.1);
    EXPECT_EQ(MeasurementUnitDecimals(2), 1);
    EXPECT_EQ(MeasurementUnitDecimals(1), 2);
}

TEST(FontTemplateDocument, WrittenForm) {
    std::unique_ptr<TFontTemplate> basic(TFontTemplates::CreateBasicCharacterSet());
    basic->SetName(QStringLiteral("A&B <x> 'q' \"z\""));
    basic->CellRatioCaption = 7.5;
    const TFormatSettings saved = FormatSettings();
    // A decimal comma must not reach the document, where 7.5 is still written with a point. The
    // settings are global, so they are restored straight after saving, before any check runs.
    FormatSettings().DecimalSeparator = u',';
    const QByteArray bytes = Save(*basic);
    FormatSettings() = saved;
    EXPECT_TRUE(bytes.startsWith(
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATA>\r\n  <Template>\r\n"));
    EXPECT_TRUE(bytes.endsWith("  </Template>\r\n</DATA>\r\n"));
    EXPECT_TRUE(bytes.contains("      <Version>2</Version>\r\n"));
    EXPECT_TRUE(bytes.contains("<Name>A&amp;B &lt;x&gt; &apos;q&apos; &quot;z&quot;</Name>"));
    EXPECT_TRUE(bytes.contains("<SignatureCodepoint>$5e</SignatureCodepoint>"));
    EXPECT_TRUE(bytes.contains("<SignatureColSpan>4</SignatureColSpan>"));
    EXPECT_TRUE(bytes.contains("<CellRatioCaption>7.50000</CellRatioCaption>"));
    EXPECT_FALSE(bytes.contains("UnicodeRange"));
    EXPECT_FALSE(bytes.contains("ReadOnly"));
    EXPECT_EQ(basic->Version, 2);

    TFontTemplate back;
    Load(back, bytes);
    EXPECT_EQ(back.Name(), basic->Name());
    EXPECT_TRUE(back.Characters().Matches(basic->Characters()));
    EXPECT_EQ(back.SignatureCodepoint, 94);
    EXPECT_DOUBLE_EQ(back.CellRatioCaption, 7.5);
    // The built-in template is read-only, but that flag is not written, so a template loaded from
    // its document can be edited.
    EXPECT_FALSE(back.ReadOnly);

    // The euro sign is one of the basic characters: on a template without it.
    TFontTemplate other;
    other.SignatureCodepoint = 8364;
    other.AutoCalcUnicodeRanges = false;
    // The highest bit is set, so the value would turn negative if it went through a signed 32-bit
    // integer on its way to the text.
    other.ulUnicodeRange1 = 0x80000003;
    const QByteArray second = Save(other);
    EXPECT_TRUE(second.contains("<SignatureCodepoint>$20ac</SignatureCodepoint>"));
    EXPECT_TRUE(second.contains("<UnicodeRange1>$80000003</UnicodeRange1>"));
}

TEST(FontTemplateDocument, AssignCopiesThroughTheDocument) {
    std::unique_ptr<TFontTemplate> source(TFontTemplates::CreateSignatures());
    TFontTemplate copy;
    copy.Assign(*source);
    // The source is a read-only built-in; the copy must not take that over.
    EXPECT_FALSE(copy.ReadOnly);
    EXPECT_EQ(copy.Version, 2);
    EXPECT_EQ(copy.TableColumns, 2);
    EXPECT_EQ(copy.CellCaptionPosition, 1);
    EXPECT_DOUBLE_EQ(copy.CellRatioCaption, 7.0);
    EXPECT_EQ(copy.CellRatioxHeightBaseline, 50);
}

TEST(FontTemplateDocument, ReadingRules) {
    // Version 1 without a caption ratio: converted from the older header band.
    {
        TFontTemplate t;
        Load(t, Document(QStringLiteral("<CellRatioTopHeader>20</CellRatioTopHeader>"
                                        "<PageHeader>3</PageHeader><Columns>$0A</Columns>")));
        // A document without a Version element is read as version 1. The dollar sign marks
        // hexadecimal, so $0A is 10 columns.
        EXPECT_EQ(t.Version, 1);
        EXPECT_DOUBLE_EQ(t.CellRatioCaption, 20.0);
        EXPECT_EQ(t.TableColumns, 10);
    }
    // Case of names ignored, later elements win, line feeds become CR LF.
    {
        TFontTemplate t;
        Load(t, Document(QStringLiteral("<version>2</version><ROWS>3</ROWS><Rows>4</Rows>"
                                        "<issymbol>true</issymbol><Name>a&#10;b</Name>"
                                        "<UnicodeRange2>$FFFFFFFF</UnicodeRange2>")));
        EXPECT_EQ(t.TableRows, 4);
        EXPECT_TRUE(t.IsSymbol);
        // All 32 bits set lies beyond the signed 32-bit range and must still be read whole.
        EXPECT_EQ(t.ulUnicodeRange2, 0xFFFFFFFFu);
        EXPECT_EQ(t.Name(), QStringLiteral("a\r\nb"));
    }
}

TEST(FontTemplateDocument, RefusedDocuments) {
    struct Case {
        QByteArray bytes;
        QString message;  // empty: any message
    };
    // Minus 10 columns by minus 11 rows multiply to a plausible 110 cells, so each dimension has
    // to be checked by itself. The document type case nests one entity in another, ten times ten
    // characters here, a growth that multiplies with each level; it is refused for the declaration
    // itself.
    const Case cases[] = {
        {Document(QStringLiteral("<Colour>red</Colour>")),
         QStringLiteral("EFontTemplateException: Unknown attribute <Colour>.")},
        {Document(QStringLiteral("<Columns>ten</Columns>")),
         QStringLiteral("EConvertError: 'ten' is not a valid integer value")},
        {Document(QStringLiteral("<Columns>0</Columns>")), {}},
        {Document(QStringLiteral("<Columns>-10</Columns><Rows>-11</Rows>")), {}},
        {Document(QStringLiteral("<Rows>100000</Rows>")), {}},
        {Document(QStringLiteral("<CellRatioCaption>nan</CellRatioCaption>")), {}},
        {Document(QStringLiteral("<Name>&unknown;</Name>")), {}},
        {QByteArray("<?xml version=\"1.0\"?><!DOCTYPE DATA [<!ENTITY a \"aaaaaaaaaa\">"
                    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                    "<DATA><Template><Name>&b;</Name></Template></DATA>"),
         QStringLiteral(
             "EFontTemplateException: Document type declarations are not allowed in a template.")},
        {QByteArray("<DATA><Template><Name>x</Template>"), {}},
    };
    for (const Case& c : cases) {
        TFontTemplate t;
        // MessageOf gives the exception's class and text, or "no exception" when loading went
        // through, so a case with an empty message still demands a refusal.
        const QString message = test::MessageOf([&] { Load(t, c.bytes); });
        EXPECT_NE(message, QStringLiteral("no exception")) << c.bytes.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_EQ(message, c.message);
        }
    }
}

TEST(FontTemplates, BuiltIns) {
    std::unique_ptr<TFontTemplate> basic(TFontTemplates::CreateBasicCharacterSet());
    std::unique_ptr<TFontTemplate> extended(TFontTemplates::CreateBasicAndExtendedCharacters());
    std::unique_ptr<TFontTemplate> signatures(TFontTemplates::CreateSignatures());
    EXPECT_EQ(basic->Characters().Count(), 106);
    EXPECT_EQ(extended->Characters().Count(), 216);
    EXPECT_EQ(signatures->Characters().Count(), 18);
    EXPECT_EQ(basic->NumPages(), 1);
    EXPECT_EQ(extended->NumPages(), 2);
    EXPECT_EQ(signatures->NumPages(), 1);
    EXPECT_TRUE(basic->Signature());
    EXPECT_FALSE(signatures->Signature());
    // The extended set starts with the whole basic set in the same order, so both templates give
    // the shared characters the same list positions.
    for (qsizetype i = 0; i < 106; ++i)
        EXPECT_EQ(basic->Characters().Items(i), extended->Characters().Items(i)) << i;
    EXPECT_TRUE(basic->ReadOnly && extended->ReadOnly && signatures->ReadOnly);
    EXPECT_EQ(extended->ulUnicodeRange1, 0x80000007u);
}
