/*
 * Keeps the list of templates and stores it as one framed block: a version and a count, both
 * 32-bit big-endian, then each document behind its own byte length. A load empties the list, puts
 * the built-ins in front and appends the documents it can parse. A save leaves out ReadOnly
 * templates, so the built-ins come from code at each load and not from the file. LoadFromFile
 * picks the path, hands the bytes to LoadFromStream and has a library with unread parts kept aside
 * before a later save can replace it. Assign copies through the same stream form.
 */
#include "template/model/FontTemplates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/system/SystemUtils.h"
#include "core/system/UnreadableFile.h"
#include "fontdata/CharacterSelection.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/SaveFileCommit.h"
#include "rtl/Streams.h"
#include "template/model/FontTemplate.h"

namespace qm {

namespace {

// Loading compares the upper 16 bits only, so a file marked 0x00010005 would still be read, as
// 0x00010005 >> 16 is 1.
constexpr uint32_t LibraryVersion = 0x00010000;  // 1.0 as a 16.16 fixed number

// Plain numbers are decimal and those after $ hexadecimal: 65-90 here is the same range as $41-$5A
// in the next list.
const char* const BasicCharacters =
    "65-90,63,33,37,38,97-122,58,59,46,44,48-57,43,45,126,61,177,35,36,$20AC,163,162,91,93,40,41,"
    "123,125,60,62,92,47,39,34,42,$2122,64,169,174,95,124,$2022,$A4,$A7,$B0,$B6,$2020,$2021";

const char* const ExtendedCharacters =
    "$41-$5A,$3F,$21,$25-$26,$61-$7A,$3A-$3B,$2E,$2C,$30-$39,$2B,$2D,$7E,$3D,$B1,$23-$24,$20AC,$A3,"
    "$A2,$5B,$5D,$28-$29,$7B,$7D,$3C,$3E,$5C,$2F,$27,$22,$2A,$2122,$40,$A9,$AE,$5F,$7C,$2022,$A4,"
    "$A7,$B0,$B6,$2020-$2021,$C0-$C5,$0104,$C7,$0106,$0108,$C8-$CB,$0114,$011C,$0124,$CC-$CF,$0134,"
    "$0141,$0143,$D1-$D6,$0150,$D8,$015A,$015C,$0160,$D9-$DC,$016C,$0170,$DD,$0178-$0179,$017B,"
    "$017D,$E0-$E5,$0105,$E7,$0107,$0109,$E8-$EB,$0119,$0192,$011D,$0125,$0131,$EC-$EF,$0135,$0142,"
    "$0144,$F1-$F6,$0151,$F8,$015B,$015D,$0161,$F9-$FC,$016D,$0171,$FD,$FF,$017A,$017C,$017E,$C6,"
    "$0152,$D0,$DE-$DF,$E6,$0153,$F0,$FE,$B5,$BF,$A1,$AB,$BB,$AC,$B2";

// Eighteen code points, as many as the 2 x 9 grid of CreateSignatures has cells.
const char* const SignatureCharacters =
    "$53, $73, $49, $69, $47, $67, $4E, $6E, $41, $61, $54, $74, $55, $75, $52, $72, $45, $65";

// Whatever a creator does not set afterwards keeps the default of TFontTemplate, such as the 10 x
// 11 grid. ReadOnly is what keeps the result out of SaveToStream.
std::unique_ptr<TFontTemplate> MakeTemplate(const char* aName, const char* aCharacters) {
    auto result = std::make_unique<TFontTemplate>();
    result->SetName(QString::fromLatin1(aName));
    result->Characters().AssignCharactersEx(QString::fromLatin1(aCharacters));
    result->ReadOnly = true;
    return result;
}

}  // namespace

TFontTemplates::TFontTemplates() = default;
TFontTemplates::~TFontTemplates() = default;

// The list takes ownership: the caller must neither delete the template afterwards nor add the
// same pointer twice.
void TFontTemplates::Add(TFontTemplate* aTemplate) {
    TheTemplates.Add(std::unique_ptr<TFontTemplate>(aTemplate));
}

qsizetype TFontTemplates::Remove(TFontTemplate* aTemplate) {
    return TheTemplates.Remove(aTemplate);
}

void TFontTemplates::Clear() {
    TheTemplates.Clear();
}

// The caller owns the released pointer, here and in the two creators below; AddBuiltIns passes it
// straight to Add.
TFontTemplate* TFontTemplates::CreateBasicCharacterSet() {
    auto result = MakeTemplate("Basic Character Set", BasicCharacters);
    // 94 is the circumflex, which the character list leaves out.
    result->SignatureCodepoint = 94;
    result->FSignatureColSpan = 4;
    // Bits of the OS/2 table: 0 and 1 for Basic Latin and Latin-1, 31 for general punctuation; in
    // the second word, currency and letterlike symbols.
    result->ulUnicodeRange1 = 0x80000003;
    result->ulUnicodeRange2 = 0x0000000A;
    result->ulCodePageRange1 = 1;
    return result.release();
}

TFontTemplate* TFontTemplates::CreateBasicAndExtendedCharacters() {
    auto result = MakeTemplate("Basic and Extended Characters", ExtendedCharacters);
    result->SignatureCodepoint = 94;
    result->FSignatureColSpan = 4;
    // Bit 2, Latin Extended-A, is added to the basic set's ranges for letters such as $0104.
    result->ulUnicodeRange1 = 0x80000007;
    result->ulUnicodeRange2 = 0x0000000A;
    result->ulCodePageRange1 = 1;
    return result.release();
}

TFontTemplate* TFontTemplates::CreateSignatures() {
    auto result = MakeTemplate("Signatures", SignatureCharacters);
    result->TableColumns = 2;
    result->TableRows = 9;
    result->CellCaptionPosition = 1;
    result->CellRatioCaption = 7.0;
    result->CellRatioHeaderAscender = 0;
    result->CellRatioAscenderxHeight = 0;
    result->CellRatioxHeightBaseline = 50;
    result->CellRatioBaselineDescender = 18;
    result->CellRatioDescenderBottom = 0;
    return result.release();
}

// Nothing looks for built-ins already present, so the callers clear the list first; a second call
// alone would give six.
void TFontTemplates::AddBuiltIns() {
    Add(CreateBasicCharacterSet());
    Add(CreateBasicAndExtendedCharacters());
    Add(CreateSignatures());
}

QString TFontTemplates::LibraryFileName() {
    return QDir(TSystemUtils::GetSettingsFolder()).filePath(QStringLiteral("templates.dat"));
}

// Saving does not write to this path. Once SaveToFile has created the newer file, LoadFromFile no
// longer looks here.
QString TFontTemplates::OlderLibraryFileName() {
    return QDir(TSystemUtils::GetUserAppDataFolder())
        .filePath(QStringLiteral("Quillmark/templates3.dat"));
}

TTemplateLibraryRead TFontTemplates::LoadFromStream(TStream& aStream) {
    Clear();
    AddBuiltIns();
    TTemplateLibraryRead result;
    const auto addReason = [&result](const QString& aReason) {
        result.Reason += (result.Reason.isEmpty() ? QString() : QStringLiteral("; ")) + aReason;
    };
    // Returns a copy of the result, so every early exit is one statement and still carries the
    // damaged documents noted before it.
    const auto cutAt = [&](int32_t aNumber, const QString& aReason) {
        result.UnreadFrom = aNumber;
        addReason(aReason);
        return result;
    };
    // Four bytes of version and four of count, measured from the current position and not from the
    // start of the stream.
    if (aStream.Size() - aStream.Position() < 8)
        return cutAt(1, QStringLiteral("the file is too short for its header"));
    const uint32_t version = ReadUInt32BE(aStream);
    const int32_t count = ReadInt32BE(aStream);
    if ((version >> 16) != 1)
        return cutAt(1, QStringLiteral("its version is %1, which this program does not read")
                            .arg(version >> 16));
    if (count < 0)
        return cutAt(1, QStringLiteral("its count of templates is negative (%1)").arg(count));
    // The count is not checked against the size beforehand. With a count of 5 and three documents
    // present, the fourth pass finds no length and UnreadFrom becomes 4.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t number = i + 1;
        // The framing of the rest cannot be trusted once a length runs past the
        // end: what was read so far stays.
        if (aStream.Size() - aStream.Position() < 4)
            return cutAt(number, QStringLiteral("it ends before template %1").arg(number));
        // The length is signed, so one with its top bit set arrives negative and is refused. Zero
        // passes and leaves an empty document to the parser.
        const int32_t length = ReadInt32BE(aStream);
        if (length < 0 || length > aStream.Size() - aStream.Position())
            return cutAt(number, QStringLiteral("template %1 runs past the end").arg(number));
        // Allocated only after the bounds check, so a damaged length cannot ask for more memory
        // than the stream has bytes.
        QByteArray bytes(length, Qt::Uninitialized);
        aStream.ReadBuffer(bytes.data(), length);
        // The parser gets a stream of its own: wherever it stops, aStream already stands at the
        // next length and the loop can go on.
        TMemoryStream document(bytes);
        auto item = std::make_unique<TFontTemplate>();
        try {
            // The item is moved into the list only after a complete load, so the handler can still
            // ask it for its name, and a failed one is freed.
            item->LoadFromStream(document);
            TheTemplates.Add(std::move(item));
        } catch (const Exception& e) {
            // One damaged document costs that template only.
            result.Unread.push_back({number, item->Name()});
            addReason(
                QStringLiteral("template %1 cannot be read: %2").arg(number).arg(e.Message()));
        }
    }
    return result;
}

// The count stands before the documents, so the list is walked twice; both walks must skip the
// same templates or the framing breaks.
void TFontTemplates::SaveToStream(TStream& aStream) const {
    WriteUInt32BE(aStream, LibraryVersion);
    int32_t count = 0;
    for (TFontTemplate* item : TheTemplates)
        if (!item->ReadOnly) ++count;
    WriteInt32BE(aStream, count);
    for (TFontTemplate* item : TheTemplates) {
        if (item->ReadOnly) continue;
        // The length is written ahead of the bytes, so each document is first built in memory.
        TMemoryStream document;
        item->SaveToStream(document);
        WriteInt32BE(aStream, int32_t(document.Size()));
        aStream.WriteBytes(document.Bytes());
    }
}

QString TFontTemplates::UnreadableCopyName() {
    return UnreadableCopyName(nullptr);
}

QString TFontTemplates::UnreadableCopyName(const QByteArray& aBytes) {
    return UnreadableCopyName(&aBytes);
}

// Tries n = 1, 2, 3 and so on until a name is free or already holds these bytes. If the first name
// holds another file, the next candidate is "templates.unreadable-2.dat".
QString TFontTemplates::UnreadableCopyName(const QByteArray* aBytes) {
    const QDir folder(TSystemUtils::GetSettingsFolder());
    for (int n = 1;; ++n) {
        const QString name =
            folder.filePath(n == 1 ? QStringLiteral("templates.unreadable.dat")
                                   : QStringLiteral("templates.unreadable-%1.dat").arg(n));
        if (!QFileInfo::exists(name)) return name;
        if (aBytes == nullptr) continue;
        QFile kept(name);
        // Sizes are compared first, which spares reading a file that must differ. One that cannot
        // be opened counts as different.
        if (kept.size() == aBytes->size() && kept.open(QIODevice::ReadOnly) &&
            kept.readAll() == *aBytes)
            return name;
    }
}

TTemplateLibraryRead TFontTemplates::LoadFromFile() {
    QString path = LibraryFileName();
    if (!QFileInfo::exists(path)) path = OlderLibraryFileName();
    if (!QFileInfo::exists(path)) {
        Clear();
        AddBuiltIns();
        try {
            // The built-ins are ReadOnly, so this writes just the 8-byte header with a count of 0.
            SaveToFile();
        } catch (const Exception&) {
            // Nothing of the user's is lost: the next save writes the file or
            // tells why it cannot.
        }
        return {};
    }
    TTemplateLibraryRead result;
    QFile file(path);
    QByteArray bytes;
    bool read = file.open(QIODevice::ReadOnly);
    if (read) {
        bytes = file.readAll();
        // readAll returns whatever it got even when it fails midway, so the error state has to be
        // asked for separately.
        read = file.error() == QFileDevice::NoError;
    }
    if (read) {
        file.close();
        TMemoryStream stream(bytes);
        result = LoadFromStream(stream);
    } else {
        // LoadFromStream did not run, so its first steps are repeated here; otherwise the list
        // would keep its former content.
        Clear();
        AddBuiltIns();
        result.Reason = file.errorString();
        result.UnreadFrom = 1;
    }
    // A single damaged document also sets Reason, so it leads to a kept copy even though
    // UnreadFrom stays 0.
    if (result.Whole()) return result;
    // The next save replaces the library with the templates that were read:
    // the file is kept aside first, whole. A file that cannot be read can
    // still be renamed.
    QDir().mkpath(TSystemUtils::GetSettingsFolder());
    result.KeptCopy = TUnreadableFile::KeepAside(
        path, read ? UnreadableCopyName(bytes) : UnreadableCopyName(),
        QStringLiteral("The template library %1 could not be read whole (%2).")
            .arg(path, result.Reason));
    return result;
}

void TFontTemplates::SaveToFile() {
    const QString path = LibraryFileName();
    QDir().mkpath(QFileInfo(path).path());
    TMemoryStream stream;
    // The whole library is built in memory before the file is opened, so a template that fails to
    // write leaves the old file untouched.
    SaveToStream(stream);
    QSaveFile file(path);
    // The tests run in order: after a failed open or a short write nothing is committed, and
    // QSaveFile drops its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(stream.Bytes()) != stream.Size() ||
        !CommitSaveFile(file))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
}

void TFontTemplates::Assign(const TFontTemplates& aSource) {
    TMemoryStream stream;
    aSource.SaveToStream(stream);
    // Writing left the position at the end; without the rewind LoadFromStream would find no
    // header.
    stream.SetPosition(0);
    LoadFromStream(stream);
    // Read-only templates were not written, so the indexes of the two lists
    // agree only as far as both reach.
    for (qsizetype i = 0; i < Count() && i < aSource.Count(); ++i)
        Items(i)->ReadOnly = aSource.Items(i)->ReadOnly;
}

}  // namespace qm
