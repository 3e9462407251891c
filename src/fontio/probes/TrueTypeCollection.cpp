/*
 * Recognises font collections, lists the names and kind of each member, and writes selected
 * members out as separate font files. The member offsets are read anew from the header for each
 * task, while the info list outlives the call that filled it: saving takes the Selected flags and
 * the names for its messages from there. Extraction must therefore come before saving, and on the
 * same collection, since both go by member index.
 */
#include "fontio/probes/TrueTypeCollection.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "core/threading/ProgressThread.h"
#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/tables/TableBase.h"
#include "fontdata/tables/TableName.h"
#include "fontio/probes/OpenTypeLight.h"
#include "fontio/probes/SfntTags.h"
#include "fontio/probes/TrueTypeCollectionFont.h"
#include "fontio/tables/TableOS2.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

constexpr int64_t kMinimumCollectionSize = 200;
constexpr int64_t kMemberHeaderSize = 12;
constexpr uint32_t kCollectionVersion1 = 0x00010000;
constexpr uint32_t kCollectionVersion2 = 0x00020000;

// The tag, version and member count of a collection header.
constexpr int64_t kCollectionHeaderSize = 12;

// The tag and version of a collection header; the member count follows.
bool ReadCollectionHeader(TByteReader& aHeader) {
    if (aHeader.U32() != SfntTag("ttcf")) return false;
    const uint32_t version = aHeader.U32();
    return version == kCollectionVersion1 || version == kCollectionVersion2;
}

}  // namespace

TTrueTypeCollection::TTrueTypeCollection()
    : TheGeneralFontInfoList(std::make_unique<TGeneralFontInfoList>()) {}

TTrueTypeCollection::~TTrueTypeCollection() = default;

// Returns the offsets in header order, counted from the start of the stream. Data that is not a
// collection gives an empty vector, while a count too large for the stream raises.
std::vector<int64_t> TTrueTypeCollection::ReadMemberOffsets(TStream& aFont) {
    const QByteArray headerBytes =
        ReadFontBytesAt(aFont, 0, std::clamp<int64_t>(aFont.Size(), 0, kCollectionHeaderSize));
    TByteReader header(headerBytes);
    if (!ReadCollectionHeader(header)) return {};
    // A count cut short reads as no members.
    const int64_t count = header.U32();
    // 100 members need 400 bytes behind the 12 of the header, so a stream shorter than 412 bytes
    // raises. Testing this first keeps a false count from asking for a huge buffer below.
    if (count * 4 > aFont.Size() - kCollectionHeaderSize) RaiseNotAValidFontFile();
    const QByteArray offsetBytes = ReadFontBytesAt(aFont, kCollectionHeaderSize, count * 4);
    TByteReader reader(offsetBytes);
    std::vector<int64_t> offsets;
    offsets.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i)
        offsets.push_back(reader.U32());
    return offsets;
}

bool TTrueTypeCollection::IsValidTrueTypeCollection(const QString& aFileName, uint32_t& aNumFonts) {
    // Every return before the count is read leaves 0. A later refusal can leave the count found in
    // the file, so the value means something only together with a true result.
    aNumFonts = 0;
    try {
        if (!QFileInfo(aFileName).isFile()) return false;
        TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
        const int64_t size = file.Size();
        if (size < kMinimumCollectionSize) return false;
        const QByteArray headerBytes = ReadFontBytesAt(file, 0, kCollectionHeaderSize);
        TByteReader header(headerBytes);
        if (!ReadCollectionHeader(header)) return false;
        aNumFonts = header.U32();
        // Widened before multiplying: in 32 bits, 0x40000001 * 4 would wrap to 4 and pass.
        if (int64_t(aNumFonts) * 4 > size - kCollectionHeaderSize) return false;
        const QByteArray offsetBytes =
            ReadFontBytesAt(file, kCollectionHeaderSize, int64_t(aNumFonts) * 4);
        TByteReader offsets(offsetBytes);
        // Asks only that the 12-byte header of each member fits, not its tables, so loading a
        // member can still fail later. A collection with a count of 0 passes.
        for (uint32_t i = 0; i < aNumFonts; ++i)
            if (int64_t(offsets.U32()) + kMemberHeaderSize > size) return false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TTrueTypeCollection::ExtractFontInfoFromFile(const QString& aFileName) {
    TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
    ExtractFontInfoFromStream(file);
}

void TTrueTypeCollection::ExtractFontInfoFromStream(TStream& aFont) {
    TheGeneralFontInfoList->Clear();
    FFontDataSize = aFont.Size();
    const std::vector<int64_t> offsets = ReadMemberOffsets(aFont);
    // An item joins the list only once its member is read completely. If a member raises, the list
    // holds just the whole ones before it, which TRegistryFontFileItem::ProcessFiles then uses.
    for (int64_t offset : offsets) {
        aFont.SetPosition(offset);
        TTrueTypeCollectionFont member;
        member.LoadFromStream(aFont);

        auto item = std::make_unique<TGeneralFontInfoItem>();
        item->FVFontType =
            member.TrueTypeBasedOutlines() ? fdtTrueTypeCollectionTT : fdtTrueTypeCollectionCFF;
        const QByteArray nameBytes = member.TableBytes(TTag("name"));
        if (!nameBytes.isEmpty()) {
            TMemoryStream stream(nameBytes);
            TTableName name;
            name.LoadFromStreamLight(stream);
            // The two -1 state no preferred platform or encoding, the same values TOpenTypeLight
            // has when it finds no Windows cmap record; the member's cmap is not consulted.
            name.AddFontNameInfo(*item, -1, -1);
        }
        const QByteArray os2Bytes = member.TableBytes(TTag("OS/2"));
        if (!os2Bytes.isEmpty()) {
            TMemoryStream stream(os2Bytes);
            TTableOS_2 os2;
            os2.LoadFromStream(stream);
            os2.AddGeneralFontInfo(*item);
        }
        TheGeneralFontInfoList->Add(std::move(item));
    }

    // All members get one joint registry name, which needs a second pass because the last full
    // name is known only now. Members "A" and "B" both get "A & B (TrueType)".
    QStringList fullNames;
    for (const TGeneralFontInfoItem* item : *TheGeneralFontInfoList)
        fullNames.append(item->FullFontName());
    const QString registryName =
        fullNames.join(QStringLiteral(" & ")) + QStringLiteral(" (TrueType)");
    for (TGeneralFontInfoItem* item : *TheGeneralFontInfoList)
        item->SetFontNameForRegistry(registryName);
}

void TTrueTypeCollection::SaveExtractedTrueTypeFontsToFileFromFile(
    const QString& aFileName, const QString& aDestFolder, const QString& aDestPrefixFilename) {
    TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
    SaveExtractedTrueTypeFontsToFileFromStream(file, aDestFolder, aDestPrefixFilename);
}

void TTrueTypeCollection::SaveExtractedTrueTypeFontsToFileFromStream(
    TStream& aFont, const QString& aDestFolder, const QString& aDestPrefixFilename) {
    QString folder = aDestFolder;
    if (!folder.endsWith(QDir::separator())) folder += QDir::separator();
    const std::vector<int64_t> offsets = ReadMemberOffsets(aFont);
    // The smaller count keeps the index valid in both lists. Without an earlier extraction the
    // info list is empty, and nothing is written.
    const qsizetype members =
        std::min<qsizetype>(qsizetype(offsets.size()), TheGeneralFontInfoList->Count());
    int32_t selected = 0;
    for (qsizetype i = 0; i < members; ++i)
        if (TheGeneralFontInfoList->Items(i)->Selected) ++selected;
    // Also keeps the division below from dividing by zero.
    if (selected == 0) return;

    // Each font gets an equal share of the 100 percent, reported at one and two thirds of it. With
    // 3 selected the share is 33, and the second font reports 33 / 3 + 100 / 3 = 44, then 66 / 3 +
    // 33 = 55.
    const int32_t share = 100 / selected;
    int32_t written = 0;
    for (qsizetype i = 0; i < members; ++i) {
        const TGeneralFontInfoItem* item = TheGeneralFontInfoList->Items(i);
        if (!item->Selected) continue;
        // Numbered by position in the collection, not by fonts written: selecting members 0 and 2
        // gives names ending in 0.ttf and 2.ttf.
        const QString fileName =
            folder + aDestPrefixFilename + QString::number(i) + QStringLiteral(".ttf");
        DoProgress(QStringLiteral("Extract font ") + item->FullFontName(),
                   share / 3 + 100 * written / selected);
        if (Terminated()) return;
        TTrueTypeCollectionFont member;
        aFont.SetPosition(offsets[size_t(i)]);
        member.LoadFromStream(aFont);
        DoProgress(QStringLiteral("Saving font file ") + fileName,
                   2 * share / 3 + 100 * written / selected);
        // The last point to stop before this member's file is written; files saved in earlier
        // rounds stay.
        if (Terminated()) return;
        member.SaveToFile(fileName);
        ++written;
    }
}

// Without a CallingThread the answer is false, so the saving loop then runs to its end unless an
// error is raised.
bool TTrueTypeCollection::Terminated() const {
    return CallingThread != nullptr && CallingThread->Terminated();
}

void TTrueTypeCollection::DoProgress(const QString& aMessage, int32_t aPercentage) const {
    if (FOnProgress) FOnProgress(aMessage, aPercentage);
}

}  // namespace qm
