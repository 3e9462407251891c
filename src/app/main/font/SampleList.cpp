/*
 * Keeps a list of titled sample texts together with the selected index and a separate copy of the
 * current title and text. RestoreDefaults fills the list with one of two built-in sets, chosen by
 * the target. Serialize and DeSerialize store and reload the whole state in one fixed field order,
 * and reading falls back to the defaults when the data is empty or a read throws. Sample texts go
 * through TTextSample::SetText, which limits their length.
 */
#include "app/main/font/SampleList.h"

#include <QStringList>

#include "core/streams/BinarySerializer.h"

namespace qm {

namespace {

// Written first and compared for equality on reading. The samples are read only when it matches,
// so a changed field layout needs a new number here.
constexpr int32_t kFormatVersion = 2;

const QString kCrLf = QStringLiteral("\r\n");

const QString kLoremIpsum = QStringLiteral(
    "Lorem ipsum dolor sit amet, consectetur adipisicing elit, sed do eiusmod tempor incididunt "
    "ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation "
    "ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure dolor in "
    "reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur. Excepteur "
    "sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt mollit anim id est "
    "laborum.");

// Every character from aFirst to aLast, leaving out those of aSkip.
QString CharacterRun(char16_t aFirst, char16_t aLast, std::initializer_list<char16_t> aSkip = {}) {
    // Both ends are included, and a first character above the last gives an empty text. aLast must
    // be below 0xFFFF, because the 16-bit counter would wrap there and the loop would not end.
    QString text;
    for (char16_t c = aFirst; c <= aLast; ++c)
        if (std::find(aSkip.begin(), aSkip.end(), c) == aSkip.end()) text += QChar(c);
    return text;
}

void AddQuillmarkSamples(TSampleList& aList) {
    const QString defaults =
        QStringList{
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
            QStringLiteral("abcdefghijklmnopqrstuvwxyz"),
            QStringLiteral("0123456789"),
            QStringLiteral("!\"%&':;.,?+-~=\u00B1#"),
            QStringLiteral("$\u20AC\u00A3\u00A2[](){}<>\\*/"),
            QStringLiteral("\u2122@\u00A9\u00AE_|\u2022\u00A4\u00A7\u00B0\u00B6\u2020\u2021^")}
            .join(kCrLf);
    aList.Add(std::make_unique<TTextSample>(QStringLiteral("Default"), defaults));
    aList.Add(std::make_unique<TTextSample>(QStringLiteral("Lorem Ipsum"), kLoremIpsum));
    aList.Add(std::make_unique<TTextSample>(
        QStringLiteral("Snow White"),
        QStringLiteral("Once upon a time, in the middle of winter, when snowflakes fell like "
                       "feathers from the sky, a queen sat sewing at a window framed in black "
                       "ebony. As she looked out at the snow, she pricked her finger, and three "
                       "drops of red blood fell onto the white snow below.")));
    // The text is added as this literal marker; nothing here replaces it with characters.
    aList.Add(std::make_unique<TTextSample>(QStringLiteral("Template Character Set"),
                                            QStringLiteral("<TemplateCharacterSet>")));
}

void AddFontvaultSamples(TSampleList& aList) {
    const QString pangrams =
        QStringList{QStringLiteral("The quick brown fox jumps over the lazy dog."),
                    QStringLiteral("Jackdaws love my big sphinx of quartz."),
                    QStringLiteral("Cozy lummox gives smart squid who asks for job pen."),
                    QStringLiteral("How razorback-jumping frogs can level six piqued gymnasts!"),
                    QStringLiteral("Pack my box with five dozen liquor jugs.")}
            .join(kCrLf);
    // Four lines of 15, 17, 32 and 30 characters, together the 94 printable ASCII characters
    // without the space.
    const QString ascii = QStringList{CharacterRun(0x21, 0x2F), CharacterRun(0x30, 0x40),
                                      CharacterRun(0x41, 0x60), CharacterRun(0x61, 0x7E)}
                              .join(kCrLf);
    aList.Add(std::make_unique<TTextSample>(QStringLiteral("Pangrams"), pangrams));
    aList.Add(std::make_unique<TTextSample>(QStringLiteral("ASCII Character Set"), ascii));
    aList.Add(std::make_unique<TTextSample>(QStringLiteral("Latin Extended A"),
                                            CharacterRun(0x100, 0x17F)));
    // The three skipped code points are unassigned in Unicode. The run spans 75 code points, so 72
    // remain, plus the leading semicolon.
    aList.Add(std::make_unique<TTextSample>(
        QStringLiteral("Greek"), u';' + CharacterRun(0x384, 0x3CE, {0x38B, 0x38D, 0x3A2})));
    aList.Add(std::make_unique<TTextSample>(QStringLiteral("Geometric Shapes"),
                                            CharacterRun(0x25A0, 0x25E6)));
    aList.Add(std::make_unique<TTextSample>(
        QStringLiteral("From Any to Zanily"),
        QStringLiteral("Any Bloke Can Define Eternity Formally Given a Humongous Identity "
                       "Juxtaposed with Klutzy  Libations Meritoriously Notarized Openly in "
                       "Portentous yet Quizzically Rambunctious Stupefying Tantrums Undulating "
                       "Visually While Xylophones Yammer Zanily.")));
    aList.Add(std::make_unique<TTextSample>(QStringLiteral("Lorem Ipsum"), kLoremIpsum));
}

}  // namespace

// Goes through SetText so that a text given at construction, including one read from stored data,
// obeys the length limit too.
TTextSample::TTextSample(const QString& aTitle, const QString& aText) : fTitle(aTitle) {
    SetText(aText);
}

void TTextSample::SetText(const QString& aValue) {
    if (aValue.size() <= kMaxTextLength) {
        fText = aValue;
        return;
    }
    // The limit counts UTF-16 units. If the last unit kept would be the first half of a surrogate
    // pair, the cut moves one unit back, so the text ends up at kMaxTextLength - 1 units instead
    // of ending in half a character.
    int length = kMaxTextLength;
    if (aValue[length - 1].isHighSurrogate()) --length;
    fText = aValue.left(length);
}

void TTextSample::Assign(const TTextSample& aSource) {
    fTitle = aSource.fTitle;
    SetText(aSource.fText);
}

TSampleList::TSampleList(TAppTarget aTarget) : fTarget(aTarget) {}

// Selects a sample and copies its title and text as the current ones. Any index out of range
// becomes -1, meaning no selection, and the current title and text then stay as they were. With
// four samples, 3 selects the last one, while 4 and -2 both give -1.
void TSampleList::SetItemIndex(int aValue) {
    if (aValue < -1 || aValue >= Count()) {
        FItemIndex = -1;
        return;
    }
    FItemIndex = aValue;
    if (aValue >= 0) {
        FCurrentTitle = Items(aValue)->Title();
        FCurrentText = Items(aValue)->Text();
    }
}

void TSampleList::MoveEx(int aCurIndex, int aNewIndex) {
    const bool selected = aCurIndex == FItemIndex;
    Move(aCurIndex, aNewIndex);
    // The selection follows a selected sample to its new place, and its title and text are copied
    // again.
    if (selected) SetItemIndex(aNewIndex);
}

void TSampleList::Assign(const TSampleList& aSource) {
    Clear();
    // The three selection fields are copied directly, since SetItemIndex would check the index
    // against samples that are not added yet. fTarget is not copied, so a later RestoreDefaults
    // still uses this list's own set.
    FItemIndex = aSource.FItemIndex;
    FCurrentTitle = aSource.FCurrentTitle;
    FCurrentText = aSource.FCurrentText;
    for (qsizetype i = 0; i < aSource.Count(); ++i) {
        // Each sample is copied into a new object, so the two lists share none and can be edited
        // apart.
        auto sample = std::make_unique<TTextSample>();
        sample->Assign(*aSource.Items(i));
        Add(std::move(sample));
    }
}

void TSampleList::RestoreDefaults() {
    Clear();
    // Every target other than atQuillmark gets the second set.
    if (fTarget == atQuillmark)
        AddQuillmarkSamples(*this);
    else
        AddFontvaultSamples(*this);
    // Must follow the adding: in an empty list index 0 is out of range and would become -1.
    SetItemIndex(0);
}

// The order of the writes is the format, and DeSerialize has to read the same fields in the same
// order. The casts fix the integers at 32 bits whatever the size of Count().
QByteArray TSampleList::Serialize() const {
    TBinarySerializer writer;
    writer.Write(kFormatVersion);
    writer.Write(int32_t(0));
    writer.Write(int32_t(Count()));
    for (qsizetype i = 0; i < Count(); ++i) {
        writer.Write(Items(i)->Title());
        writer.Write(Items(i)->Text());
    }
    writer.Write(int32_t(FItemIndex));
    // Text before title here, the reverse of the order used for each sample above.
    writer.Write(FCurrentText);
    writer.Write(FCurrentTitle);
    return writer.GetBytes();
}

void TSampleList::DeSerialize(const QByteArray& aData) {
    Clear();
    if (aData.isEmpty()) {
        RestoreDefaults();
        return;
    }
    try {
        TBinaryDeSerializer reader(aData);
        int32_t version = 0;
        reader.Read(version);
        if (version == kFormatVersion) {
            int32_t ignored = 0, count = 0;
            // Takes up the zero that Serialize writes after the version, so that the next read
            // lands on the count.
            reader.Read(ignored);
            reader.Read(count);
            for (int32_t i = 0; i < count; ++i) {
                QString title, text;
                reader.Read(title);
                reader.Read(text);
                Add(std::make_unique<TTextSample>(title, text));
            }
            int32_t index = -1;
            reader.Read(index);
            // Set without SetItemIndex, because the current text and title come from the data and
            // may differ from the selected sample's.
            FItemIndex = index;
            reader.Read(FCurrentText);
            reader.Read(FCurrentTitle);
        }
        // An index past the end drops the selection but keeps the current title and text: with
        // three samples, a stored 3 becomes -1.
        if (FItemIndex >= Count()) SetItemIndex(-1);
    } catch (const Exception&) {
        // Data that breaks off midway may already have added samples; RestoreDefaults clears the
        // list before filling it, so none of them remain.
        RestoreDefaults();
    }
}

}  // namespace qm
