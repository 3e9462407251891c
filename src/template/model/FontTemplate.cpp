/*
 * Keeps the settings of a character table template: grid size, chosen characters, an optional
 * signature cell block and the proportions of page and cell. It reads and writes them as XML.
 * Loading first resets the settings through Clear, then overwrites them element by element and
 * checks the grid last, so the defaults stand in for elements a document omits. Copying one
 * template to another takes the same save and load path. Page count, cell contents and line
 * heights are worked out from the fields on each call, so nothing needs refreshing after a change.
 * The unit conversions at the end stand on their own.
 */
#include "template/model/FontTemplate.h"

#include <QDir>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <cmath>

#include "core/language/LanguageManager.h"
#include "core/language/Snippets.h"
#include "fontdata/CharacterSelection.h"
#include "rtl/Format.h"
#include "rtl/SaveFileCommit.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

const TSnippetRec SPage{QStringLiteral("FontTemplate.Page"), QStringLiteral("page")};
const TSnippetRec SPages{QStringLiteral("FontTemplate.Pages"), QStringLiteral("pages")};

const QString STemplateElement = QStringLiteral("Template");

// The signature's code point arrives in the "$" hexadecimal form that SaveToStream writes, so the
// conversion has to take that prefix as well as plain decimals.
int32_t ReadInteger(const QString& aText) {
    return StrToInt(Trim(aText));
}

// Whatever does not match TRUE counts as false, an empty element included; no text is an error
// here.
bool ReadBoolean(const QString& aText) {
    return SameText(Trim(aText), QStringLiteral("TRUE"));
}

double ReadFloat(const QString& aText) {
    bool ok = false;
    // QString::toDouble reads the C locale: "." whatever the user's locale.
    const double value = Trim(aText).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw EConvertError(
            Format(QStringLiteral("'%s' is not a valid floating point value"), {Trim(aText)}));
    return value;
}

// The text of the current element, with line feeds as CR LF. The reader
// resolves the five predefined entities and character references; anything
// else (an undeclared entity) is a damaged document.
QString ReadElementValue(QXmlStreamReader& aReader) {
    QString value;
    // The reader has just passed the start tag, so one element is already open. The loop ends
    // after consuming the matching end tag. Text of nested elements is joined in: a<b>c</b> gives
    // "ac".
    int depth = 1;
    while (depth > 0) {
        switch (aReader.readNext()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            case QXmlStreamReader::Characters:
                value += aReader.text();
                break;
            case QXmlStreamReader::EntityReference:
                value += aReader.name();
                break;
            // A document that breaks off inside the element also arrives here, which is what keeps
            // the loop from running on at the end of the data.
            case QXmlStreamReader::Invalid:
                throw EFontTemplateException(aReader.errorString());
            default:
                break;
        }
    }
    // Existing CR LF pairs are reduced to LF first; otherwise the next step would turn them into
    // CR CR LF.
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    value.replace(u'\n', QStringLiteral("\r\n"));
    return value;
}

// Consumes everything up to and including the matching end tag. The caller's loop never sees that
// end tag and has to correct its own depth count.
void SkipElement(QXmlStreamReader& aReader) {
    aReader.skipCurrentElement();
    if (aReader.hasError()) throw EFontTemplateException(aReader.errorString());
}

}  // namespace

// Clear leaves the grid size alone, so the default of 10 by 11 cells is set here.
TFontTemplate::TFontTemplate() : fCharacters(std::make_unique<TCharacterSelection>()) {
    TableColumns = 10;
    TableRows = 11;
    Clear();
}

TFontTemplate::~TFontTemplate() = default;

// These defaults are also part of the file format: SaveToStream leaves out the signature, IsSymbol
// and the range elements in certain states, and a load then relies on the values set here.
// Changing one changes what existing documents mean.
void TFontTemplate::Clear() {
    // A document without a Version element is taken as version 1, so its caption height goes
    // through the conversion at the end of LoadFromStream.
    Version = 1;
    fCharacters->Clear();
    ReadOnly = false;
    SignatureCodepoint = 0;
    SignatureOnFirstPage = true;
    FSignatureColSpan = 4;
    ulUnicodeRange1 = ulUnicodeRange2 = ulUnicodeRange3 = ulUnicodeRange4 = 0;
    ulCodePageRange1 = 1;
    ulCodePageRange2 = 0;
    AutoCalcUnicodeRanges = true;
    AutoCalcCodePageRanges = true;
    IsSymbol = false;
    PageRatioTopHeader = 1;
    PageRatioHeaderBottom = 15;
    CellCaptionPosition = 0;
    CellRatioCaption = 20.0;
    CellRatioHeaderAscender = 24;
    CellRatioAscenderxHeight = 12;
    CellRatioxHeightBaseline = 20;
    CellRatioBaselineDescender = 14;
    CellRatioDescenderBottom = 10;
}

// Copies by writing the source and reading it back, so only what SaveToStream writes is carried
// over; ReadOnly, for one, comes out false. The cast is needed because saving sets the source's
// Version to 2. An invalid grid in the source makes the load throw.
void TFontTemplate::Assign(const TFontTemplate& aSource) {
    TMemoryStream stream;
    const_cast<TFontTemplate&>(aSource).SaveToStream(stream);
    stream.SetPosition(0);
    LoadFromStream(stream);
}

void TFontTemplate::SetName(const QString& aValue) {
    // The limit counts UTF-16 units and is applied before trimming, so leading spaces use up part
    // of it.
    qsizetype length = std::min(aValue.size(), MaxTemplateNameLength);
    // A cut between the two halves of a surrogate pair would leave half a
    // character: cut before the pair.
    if (length > 0 && length < aValue.size() && aValue.at(length - 1).isHighSurrogate() &&
        aValue.at(length).isLowSurrogate())
        --length;
    FName = Trim(aValue.left(length));
}

bool TFontTemplate::ValidDimensions() const {
    return TableColumns >= 1 && TableColumns <= MaxTemplateColumns && TableRows >= 1 &&
           TableRows <= MaxTemplateRows;
}

void TFontTemplate::CheckDimensions() const {
    if (!ValidDimensions())
        throw EFontTemplateException(Format(
            QStringLiteral("Invalid template grid of %d x %d cells."), {TableColumns, TableRows}));
}

// Brings the stored span into the range 1 to TableColumns: a stored 4 in a grid of 3 columns gives
// 3. The stored value itself stays, so widening the grid brings the 4 back. The result is at least
// 1 even when the column count is zero or negative.
int32_t TFontTemplate::SignatureColSpan() const {
    if (FSignatureColSpan >= TableColumns) return std::max(TableColumns, 1);
    if (FSignatureColSpan <= 0) return 1;
    return FSignatureColSpan;
}

// A signature exists only while its code point is positive and not among the chosen characters;
// adding that character to the selection makes the signature disappear. Values above INT32_MAX are
// answered before the cast, which could not hold them.
bool TFontTemplate::Signature() const {
    if (SignatureCodepoint <= 0) return false;
    if (SignatureCodepoint > INT32_MAX) return true;
    return fCharacters->IndexOf(int32_t(SignatureCodepoint)) < 0;
}

// Rounds characters plus signature cells up to whole pages. With 110 cells and a span of 4, 106
// characters fill one page exactly (109 / 110 + 1 = 1) and 107 need two (110 / 110 + 1 = 2).
int32_t TFontTemplate::NumPages() const {
    const int64_t cells = int64_t(TableColumns) * TableRows;
    // The grid fields may hold unchecked values, so an empty grid must not reach the division
    // below.
    if (cells <= 0) return 1;
    int64_t n = fCharacters->Count();
    if (Signature()) n += SignatureColSpan();
    const int64_t pages = (n - 1) / cells + 1;
    // With no characters and a grid of one cell the formula gives -1 / 1 + 1 = 0; an empty
    // template still has one page.
    return int32_t(std::max<int64_t>(pages, 1));
}

QString TFontTemplate::Title() const {
    const int32_t pages = NumPages();
    return Format(
        QStringLiteral("%s (%dx%d) %d %s"),
        {FName, TableColumns, TableRows, pages, GetSnippetText(pages == 1 ? SPage : SPages)});
}

// At least 1, so that PageHeader can divide by it whatever was loaded. The sum is taken in 64 bits
// and capped, as two large ratios could overflow 32. The defaults give 1 + 15 = 16 and a header at
// 1/16 of the page.
int32_t TFontTemplate::PageRatioTotal() const {
    const int64_t total = int64_t(PageRatioTopHeader) + PageRatioHeaderBottom;
    return total <= 0 ? 1 : int32_t(std::min<int64_t>(total, INT32_MAX));
}

double TFontTemplate::PageHeader() const {
    return double(PageRatioTopHeader) / PageRatioTotal();
}

int32_t TFontTemplate::CellRatioTotal() const {
    const int64_t total = int64_t(CellRatioHeaderAscender) + CellRatioAscenderxHeight +
                          CellRatioxHeightBaseline + CellRatioBaselineDescender +
                          CellRatioDescenderBottom;
    return total <= 0 ? 1 : int32_t(std::min<int64_t>(total, INT32_MAX));
}

// A percentage of the cell height, unlike the fractions the height methods return; zero unless the
// caption is at the top.
double TFontTemplate::CellRatioCaptionTop() const {
    return CellCaptionPosition == 0 ? CellRatioCaption : 0.0;
}

double TFontTemplate::ApplyCaption(double aValue) const {
    const double k = CellRatioCaption / 100.0;
    if (CellCaptionPosition == 0) return (1.0 - k) * aValue + k;
    if (CellCaptionPosition == 2) return (1.0 - k) * aValue;
    return aValue;
}

// Heights run from the top of the cell downwards, each method adding one more ratio to the sum.
// With the defaults the total is 80, so this one is 24 / 80 = 0.3, or 0.44 with the caption on
// top.
double TFontTemplate::HeightCap() const {
    return ApplyCaption(double(CellRatioHeaderAscender) / CellRatioTotal());
}

// With the defaults (24 + 12) / 80 = 0.45, which the caption turns into 0.56. The first operand is
// widened so that the whole sum is taken in 64 bits.
double TFontTemplate::Heightx() const {
    return ApplyCaption(double(int64_t(CellRatioHeaderAscender) + CellRatioAscenderxHeight) /
                        CellRatioTotal());
}

double TFontTemplate::HeightBaseline() const {
    return ApplyCaption(double(int64_t(CellRatioHeaderAscender) + CellRatioAscenderxHeight +
                               CellRatioxHeightBaseline) /
                        CellRatioTotal());
}

double TFontTemplate::HeightDescent() const {
    return ApplyCaption(double(int64_t(CellRatioHeaderAscender) + CellRatioAscenderxHeight +
                               CellRatioxHeightBaseline + CellRatioBaselineDescender) /
                        CellRatioTotal());
}

// Gives the position of a cell within the signature, from 0, or -1 for a cell outside it. Pages
// count from 1, columns and rows from 0. The signature sits at the right end of the last row: with
// 10 columns and a span of 4, columns 6 to 9 give 0 to 3.
int32_t TFontTemplate::PartOfSignature(int32_t aPageIndex, int32_t aXCount, int32_t aYCount) const {
    if (!Signature()) return -1;
    // NumPages already counts the signature's cells, so the last page has room for it after the
    // characters.
    const int32_t signaturePage = SignatureOnFirstPage ? 1 : NumPages();
    if (aPageIndex != signaturePage) return -1;
    if (aYCount != TableRows - 1) return -1;
    const int32_t p = aXCount - (TableColumns - SignatureColSpan());
    return p < 0 ? -1 : p;
}

// Finds the character for a cell, filling row by row and page by page, or -1 for a cell with none.
// Cells under a first page signature are not singled out here; ask PartOfSignature for them first.
int32_t TemplateCellCodepoint(const TFontTemplate& aTemplate, int32_t aPage, int32_t aColumn,
                              int32_t aRow) {
    const int64_t columns = aTemplate.TableColumns;
    int64_t index =
        aColumn + columns * aRow + columns * int64_t(aTemplate.TableRows) * (int64_t(aPage) - 1);
    // A first page signature takes cells away from page 1, so later pages start that much earlier
    // in the selection. With 110 cells and a span of 4, the first cell of page 2 is character 110
    // - 4 = 106, not 110.
    if (aTemplate.Signature() && aTemplate.SignatureOnFirstPage && aPage > 1)
        index -= aTemplate.SignatureColSpan();
    if (index < 0 || index >= aTemplate.Characters().Count()) return -1;
    return aTemplate.Characters().Items(qsizetype(index));
}

void TFontTemplate::SaveToStream(TStream& aStream) {
    // The caption is written below as a percentage of the whole cell. Marking the document as
    // version 2 keeps the load from converting it again.
    Version = 2;
    const TFormatSettings invariant = TFormatSettings::Invariant();
    QStringList lines;
    // Values go in as they are; text that may hold markup characters has to be escaped by the
    // caller, as is done for the name.
    auto element = [&lines](const QString& aName, const QString& aValue) {
        lines << QStringLiteral("      <") + aName + u'>' + aValue + QStringLiteral("</") + aName +
                     u'>';
    };
    auto integer = [](int64_t aValue) { return Format(QStringLiteral("%d"), {aValue}); };
    auto hex8 = [](uint32_t aValue) { return Format(QStringLiteral("$%.8x"), {aValue}); };
    lines << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
          << QStringLiteral("<DATA>") << Format(QStringLiteral("  <%s>"), {STemplateElement});
    element(QStringLiteral("Version"), integer(Version));
    element(QStringLiteral("Name"), XmlEscaped(FName));
    element(QStringLiteral("Columns"), integer(TableColumns));
    element(QStringLiteral("Rows"), integer(TableRows));
    element(QStringLiteral("Characters"), fCharacters->ToStringEx(false));
    // A signature that is not in effect is left out altogether, and a load then falls back to the
    // defaults of Clear.
    if (Signature()) {
        // At least two hexadecimal digits up to 255 and at least four above: 65 becomes $41 and
        // 8364 becomes $20ac.
        element(
            QStringLiteral("SignatureCodepoint"),
            Format(SignatureCodepoint <= 255 ? QStringLiteral("$%.2x") : QStringLiteral("$%.4x"),
                   {SignatureCodepoint})
                .toLower());
        element(QStringLiteral("SignatureOnFirstPage"),
                SignatureOnFirstPage ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        element(QStringLiteral("SignatureColSpan"), integer(SignatureColSpan()));
    }
    if (IsSymbol) element(QStringLiteral("IsSymbol"), QStringLiteral("TRUE"));
    if (!AutoCalcUnicodeRanges) {
        element(QStringLiteral("AutoCalcUnicodeRanges"), QStringLiteral("FALSE"));
        element(QStringLiteral("UnicodeRange1"), hex8(ulUnicodeRange1));
        element(QStringLiteral("UnicodeRange2"), hex8(ulUnicodeRange2));
        element(QStringLiteral("UnicodeRange3"), hex8(ulUnicodeRange3));
        element(QStringLiteral("UnicodeRange4"), hex8(ulUnicodeRange4));
    }
    if (!AutoCalcCodePageRanges) {
        element(QStringLiteral("AutoCalcCodePageRanges"), QStringLiteral("FALSE"));
        element(QStringLiteral("CodePageRange1"), hex8(ulCodePageRange1));
        element(QStringLiteral("CodePageRange2"), hex8(ulCodePageRange2));
    }
    element(QStringLiteral("PageRatioTopHeader"), integer(PageRatioTopHeader));
    element(QStringLiteral("PageRatioHeaderBottom"), integer(PageRatioHeaderBottom));
    element(QStringLiteral("CellCaptionPosition"), integer(CellCaptionPosition));
    // The invariant settings keep the decimal separator a point, the only one ReadFloat accepts.
    // Five decimals are kept; anything finer is lost in a save.
    element(QStringLiteral("CellRatioCaption"),
            Format(QStringLiteral("%.5f"), {CellRatioCaption}, invariant));
    element(QStringLiteral("CellRatioHeaderAscender"), integer(CellRatioHeaderAscender));
    element(QStringLiteral("CellRatioAscenderxHeight"), integer(CellRatioAscenderxHeight));
    element(QStringLiteral("CellRatioxHeightBaseline"), integer(CellRatioxHeightBaseline));
    element(QStringLiteral("CellRatioBaselineDescender"), integer(CellRatioBaselineDescender));
    element(QStringLiteral("CellRatioDescenderBottom"), integer(CellRatioDescenderBottom));
    lines << Format(QStringLiteral("  </%s>"), {STemplateElement}) << QStringLiteral("</DATA>");
    // The UTF-8 byte order mark comes before the XML declaration.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    aStream.WriteBytes(bytes);
}

// Elements may come in any order, since what depends on several of them is done after the loop.
// Fields are set as their elements arrive, so an exception leaves the template reset and partly
// filled, not as it was before.
void TFontTemplate::LoadFromStream(TStream& aStream) {
    Clear();
    QXmlStreamReader reader(aStream.ReadAll());
    // Entity declarations could expand without bound; template documents never
    // carry a document type.
    int depth = 0;
    // depth counts the open elements this loop tracks: 1 inside Data, 2 inside Template. Elements
    // within Template are consumed whole by ReadElementValue and never change it.
    enum { kOutside, kData, kTemplate } level = kOutside;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            throw EFontTemplateException(
                QStringLiteral("Document type declarations are not allowed in a template."));
        if (token == QXmlStreamReader::Invalid) throw EFontTemplateException(reader.errorString());
        // Only the end tags of Data and Template reach this point; those of skipped and value
        // elements were consumed along with their content.
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (level == kTemplate && depth == 1)
                level = kData;
            else if (level == kData && depth == 0)
                level = kOutside;
            continue;
        }
        if (token != QXmlStreamReader::StartElement) continue;
        const QString name = reader.name().toString();
        // A root with another name is skipped, not refused. The count is taken back at once
        // because SkipElement has already consumed the end tag.
        if (depth == 0) {
            ++depth;
            if (SameText(name, QStringLiteral("Data")))
                level = kData;
            else
                SkipElement(reader), --depth;
            continue;
        }
        if (level == kData && depth == 1) {
            ++depth;
            if (SameText(name, STemplateElement))
                level = kTemplate;
            else
                SkipElement(reader), --depth;
            continue;
        }
        // An element of the template.
        const QString value = ReadElementValue(reader);
        auto is = [&name](const char* aName) { return SameText(name, QLatin1String(aName)); };
        // PageHeader and CellHeader are accepted and dropped. An unknown name inside Template
        // fails the load, while unknown elements outside it are skipped. The range masks are read
        // as 64-bit numbers and then narrowed, since a mask such as $ffffffff does not fit a
        // signed 32-bit integer.
        if (is("Version"))
            Version = ReadInteger(value);
        else if (is("PageHeader") || is("CellHeader")) {
        } else if (is("CellRatioTopHeader"))
            CellRatioTopHeader_Old = ReadInteger(value);
        else if (is("Name"))
            SetName(value);
        else if (is("Columns"))
            TableColumns = ReadInteger(value);
        else if (is("Rows"))
            TableRows = ReadInteger(value);
        else if (is("Characters"))
            fCharacters->AssignCharactersEx(value);
        else if (is("SignatureCodepoint"))
            SignatureCodepoint = ReadInteger(value);
        else if (is("SignatureOnFirstPage"))
            SignatureOnFirstPage = ReadBoolean(value);
        else if (is("IsSymbol"))
            IsSymbol = ReadBoolean(value);
        else if (is("AutoCalcUnicodeRanges"))
            AutoCalcUnicodeRanges = ReadBoolean(value);
        else if (is("AutoCalcCodePageRanges"))
            AutoCalcCodePageRanges = ReadBoolean(value);
        else if (is("SignatureColSpan"))
            FSignatureColSpan = ReadInteger(value);
        else if (is("UnicodeRange1"))
            ulUnicodeRange1 = uint32_t(StrToInt64(Trim(value)));
        else if (is("UnicodeRange2"))
            ulUnicodeRange2 = uint32_t(StrToInt64(Trim(value)));
        else if (is("UnicodeRange3"))
            ulUnicodeRange3 = uint32_t(StrToInt64(Trim(value)));
        else if (is("UnicodeRange4"))
            ulUnicodeRange4 = uint32_t(StrToInt64(Trim(value)));
        else if (is("CodePageRange1"))
            ulCodePageRange1 = uint32_t(StrToInt64(Trim(value)));
        else if (is("CodePageRange2"))
            ulCodePageRange2 = uint32_t(StrToInt64(Trim(value)));
        else if (is("PageRatioTopHeader"))
            PageRatioTopHeader = ReadInteger(value);
        else if (is("PageRatioHeaderBottom"))
            PageRatioHeaderBottom = ReadInteger(value);
        else if (is("CellCaptionPosition"))
            CellCaptionPosition = ReadInteger(value);
        else if (is("CellRatioCaption"))
            CellRatioCaption = ReadFloat(value);
        else if (is("CellRatioHeaderAscender"))
            CellRatioHeaderAscender = ReadInteger(value);
        else if (is("CellRatioAscenderxHeight"))
            CellRatioAscenderxHeight = ReadInteger(value);
        else if (is("CellRatioxHeightBaseline"))
            CellRatioxHeightBaseline = ReadInteger(value);
        else if (is("CellRatioBaselineDescender"))
            CellRatioBaselineDescender = ReadInteger(value);
        else if (is("CellRatioDescenderBottom"))
            CellRatioDescenderBottom = ReadInteger(value);
        else
            throw EFontTemplateException(Format(QStringLiteral("Unknown attribute <%s>."), {name}));
    }
    // Version 1 gave the caption as a ratio beside the other five; it becomes a percentage of the
    // whole cell here. An old value of 20 beside a total of 80 gives 20 / 100 * 100 = 20. This has
    // to wait for the end of the loop, when all the ratios are known.
    if (Version == 1)
        CellRatioCaption = double(CellRatioTopHeader_Old) /
                           (double(CellRatioTotal()) + CellRatioTopHeader_Old) * 100.0;
    // Zero, negative or huge grids would be divided by and multiplied out by
    // every later step.
    CheckDimensions();
}

void TFontTemplate::LoadFromFile(const QString& aFileName) {
    // Others may read the file meanwhile but not write to it.
    TFileStream stream(aFileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TFontTemplate::SaveToFile(const QString& aFileName) {
    // Written beside the target and renamed over it: a failing write leaves an
    // existing file as it was.
    TMemoryStream stream;
    // The document is complete in memory before the target is touched, so an exception while
    // building it leaves no trace on disk.
    SaveToStream(stream);
    QSaveFile file(aFileName);
    // The tests run in order, so the commit happens only after a full write. Without a commit
    // QSaveFile discards its temporary file when it is destroyed.
    if (!file.open(QIODevice::WriteOnly) || file.write(stream.Bytes()) != stream.Size() ||
        !CommitSaveFile(file))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(aFileName), file.errorString()));
}

// Units are 0 for inches, 1 for centimetres and 2 for millimetres, here and in the functions
// below. A millimetre is small enough to step by whole units; any other value steps by a tenth.
double MeasurementUnitIncrement(int32_t aUnit) {
    return aUnit == 2 ? 1.0 : 0.1;
}

int32_t MeasurementUnitDecimals(int32_t aUnit) {
    return aUnit == 2 ? 1 : 2;
}

QString MeasurementUnitName(int32_t aUnit) {
    switch (aUnit) {
        case 0:
            return QStringLiteral("in");
        case 1:
            return QStringLiteral("cm");
        case 2:
            return QStringLiteral("mm");
        default:
            return QStringLiteral("?");
    }
}

// Equal or unknown units fall through to the end and return the value unchanged. From inches to
// millimetres, 2 becomes 50.8.
double ConvertMeasurement(int32_t aFromUnit, int32_t aToUnit, double aValue) {
    if (aFromUnit == 0 && aToUnit == 1) return aValue * 2.54;
    if (aFromUnit == 0 && aToUnit == 2) return aValue * 25.4;
    if (aFromUnit == 1 && aToUnit == 0) return aValue / 2.54;
    if (aFromUnit == 1 && aToUnit == 2) return aValue * 10.0;
    if (aFromUnit == 2 && aToUnit == 0) return aValue / 25.4;
    if (aFromUnit == 2 && aToUnit == 1) return aValue / 10.0;
    return aValue;
}

}  // namespace qm
