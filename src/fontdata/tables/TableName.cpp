/*
 * Reads, edits, queries and writes the naming table of a font. In memory the names are Unicode
 * text in a tree: platform and encoding, then language, then name ID. Loading decodes each
 * record's bytes into that tree through a temporary index. Saving flattens the tree into records,
 * encodes the text for its platform, lets strings share storage, sorts the records and only then
 * writes. The query methods try preferred platforms first and fall back to others, so the order of
 * their steps decides which name is returned.
 */
#include "fontdata/tables/TableName.h"

#include <QSet>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/NameDataTypes.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/codepages/DoubleByteCodePages.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "rtl/Encoding.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

constexpr uint16_t kPlatformUnicode = 0;
constexpr uint16_t kPlatformMac = 1;
constexpr uint16_t kPlatformWindows = 3;
constexpr uint16_t kMacEnglish = 0;
// Three 16-bit values: format, record count and storage offset.
constexpr int64_t kHeaderSize = 6;
// Six 16-bit values: platform, encoding, language, name ID, length and offset. The limit below
// comes to 5460 records: 6 + 12 * 5460 = 65526 still fits 16 bits, while one record more gives
// 65538.
constexpr int64_t kRecordSize = 12;
// With more records the storage offset of the header no longer fits 16 bits.
constexpr qsizetype kMaxRecords = (0xFFFF - kHeaderSize) / kRecordSize;

const char* const kNameStringNotFound = "Name string not found!";
const char* const kNamingFieldsTooLarge =
    "One or more naming fields too large. Check fields in Font Properties dialog.";

// Compatible full name and PostScript CID findfont name belong to the Mac platform only.
bool IsMacOnlyNameId(uint16_t aNameID) {
    return aNameID == 18 || aNameID == 20;
}

// Platforms other than 0, 1 and 3 keep text in the system's 8-bit code page.
QString UnicodeToAnsiName(const QString& aText) {
    // Goes by code points, not UTF-16 units, so a surrogate pair is converted once as one
    // character instead of as two halves.
    QString result;
    for (const char32_t c : aText.toUcs4())
        result.append(QChar(char16_t(UnicodeToAnsiCodeBestFit(int32_t(c)))));
    return result;
}

// Keeps the text before the first null character, and the whole text when there is none. Loading
// and TNameList::SetNameString both use it, so padded and terminated strings are stored alike.
QString CutAtNull(const QString& aText) {
    const qsizetype end = aText.indexOf(QChar(0));
    return end < 0 ? aText : aText.left(end);
}

// The lists of a table being read, found by their keys rather than by a scan of
// the lists, so that a table of many records loads in linear time. The later of
// two equal records wins, as SetNameString has it.
class TRecordIndex {
public:
    // The maps start empty and know only entries made through Set, so aList must be empty too; an
    // entry already in it would not be found and would be added a second time.
    TRecordIndex(TNameList& aList, size_t aRecords) : fList(aList) {
        fPlatforms.reserve(aRecords);
        fLanguages.reserve(aRecords);
        fFields.reserve(aRecords);
    }

    // aKey: platform, encoding, language and name ID, 16 bits each from the top.
    void Set(uint64_t aKey, const QString& aText) {
        // The subscript inserts a null pointer for a new key, and the reference lets the code
        // below fill that slot. For platform 3, encoding 1, language 0x0409 and name ID 4 the key
        // is 0x0003000104090004; shifted by 16 it identifies the language list, shifted by 32 the
        // platform.
        TNameField*& field = fFields[aKey];
        if (field == nullptr) {
            TNameLanguageList*& language = fLanguages[aKey >> 16];
            if (language == nullptr) {
                // Parents are created only when a child is first needed, so platforms and
                // languages appear in the list in the order of their first accepted record.
                TNamePlatformList*& platform = fPlatforms[uint32_t(aKey >> 32)];
                if (platform == nullptr)
                    platform = fList.AddPlatform(uint16_t(aKey >> 48), uint16_t(aKey >> 32));
                language =
                    platform->NameLanguageList.AddNew<TNameLanguageList>(uint16_t(aKey >> 16));
            }
            field = language->NameLanguageList.AddNew<TNameField>();
            field->NameID = uint16_t(aKey);
        }
        // Also reached for a repeated key, where it replaces the text and leaves the field at its
        // first place.
        field->NameString = aText;
    }

private:
    // Not owned. The maps below point at objects of this list, so nothing may be deleted from it
    // while the index is in use.
    TNameList& fList;
    std::unordered_map<uint32_t, TNamePlatformList*> fPlatforms;
    std::unordered_map<uint64_t, TNameLanguageList*> fLanguages;
    std::unordered_map<uint64_t, TNameField*> fFields;
};

}  // namespace

// ---------------------------------------------------------------------------
// Double-byte name strings

QString DoubleByteNameToUnicode(const QString& aText, int aCodePage) {
    // Each unit is read on its own, so packed and one-byte-per-unit strings and
    // a mix of both decode alike.
    QByteArray bytes;
    // A unit yields at most two bytes.
    bytes.reserve(aText.size() * 2);
    for (const QChar c : aText) {
        const char16_t unit = c.unicode();
        // The unit 0x82A0 gives the bytes 82 A0, and so do the two units 0x0082 and 0x00A0. A unit
        // such as 0x0041 gives the single byte 41, without a zero in front that the code page
        // would read as a character.
        if (unit > 0xFF) bytes.append(char(unit >> 8));
        bytes.append(char(unit & 0xFF));
    }
    QString text;
    if (DoubleByteToUnicode(bytes, aCodePage, text)) return text;
    // Undecodable text stays as it was stored rather than vanish.
    TWarningCollector::AddFmt(
        QStringLiteral("(Warning level: low) A name string is not valid in code page %d and "
                       "is kept undecoded"),
        {int32_t(aCodePage)});
    return aText;
}

// Turns each encoded byte into one character of the same value. This is the one-byte-per-unit
// form; the packed form is accepted on reading but not produced here.
QString UnicodeToDoubleByteName(const QString& aText, int aCodePage) {
    return QString::fromLatin1(UnicodeToDoubleByte(aText, aCodePage));
}

// ---------------------------------------------------------------------------
// TNameLanguageList

TNameField* TNameLanguageList::GetNameField(uint16_t aNameID) const {
    // Searches from the end, so of two fields with the same ID the one added later counts.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (NameLanguageList[i]->NameID == aNameID) return NameLanguageList[i];
    return nullptr;
}

// Changes the field that GetNameField finds, or appends a new one, so repeated calls with one ID
// do not add duplicates.
void TNameLanguageList::SetNameString(uint16_t aNameID, const QString& aNameString) {
    TNameField* field = GetNameField(aNameID);
    if (field == nullptr) {
        field = NameLanguageList.AddNew<TNameField>();
        field->NameID = aNameID;
    }
    field->NameString = aNameString;
}

// The result tells a missing name from an empty one; aNameString is empty in both cases, and an
// old value in it does not survive a miss.
bool TNameLanguageList::GetNameString(uint16_t aNameID, QString& aNameString) const {
    const TNameField* field = GetNameField(aNameID);
    aNameString = field != nullptr ? field->NameString : QString();
    return field != nullptr;
}

// A missing name is an error here, not a no-op. The language list stays in its platform even when
// its last name goes; RemoveEmptyLanguageLists clears such lists away.
void TNameLanguageList::DeleteNameString(uint16_t aNameID) {
    const TNameField* field = GetNameField(aNameID);
    if (field == nullptr) RaiseFontException(QString::fromLatin1(kNameStringNotFound));
    NameLanguageList.Remove(field);
}

void TNameLanguageList::Assign(const TNameLanguageList& aSource, uint16_t aSourcePlatformID,
                               uint16_t aDestPlatformID) {
    // The platforms do not matter to the copy: the fields hold Unicode text, and encoding for a
    // platform happens only on saving.
    Q_UNUSED(aSourcePlatformID);
    Q_UNUSED(aDestPlatformID);
    // Without this test the Clear below would empty the source before it is copied.
    if (&aSource == this) return;
    Clear();
    LanguageID = aSource.LanguageID;
    for (const TNameField* source : aSource.NameLanguageList) {
        auto* field = NameLanguageList.AddNew<TNameField>();
        field->NameID = source->NameID;
        field->NameString = source->NameString;
    }
}

// ---------------------------------------------------------------------------
// TNamePlatformList

TNameLanguageList* TNamePlatformList::GetNameLanguageList(uint16_t aLanguageID) const {
    // From the end as in GetNameField, so the later of two lists for one language is found.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (NameLanguageList[i]->LanguageID == aLanguageID) return NameLanguageList[i];
    return nullptr;
}

// Reuses the list of the language when there is one. Creating lists through this method keeps each
// language single within its platform.
TNameLanguageList* TNamePlatformList::AddLanguage(uint16_t aLanguageId) {
    TNameLanguageList* list = GetNameLanguageList(aLanguageId);
    return list != nullptr ? list : NameLanguageList.AddNew<TNameLanguageList>(aLanguageId);
}

void TNamePlatformList::SetNameStringEx(uint16_t aLanguageID, uint16_t aNameID,
                                        const QString& aNameString) {
    AddLanguage(aLanguageID)->SetNameString(aNameID, aNameString);
}

bool TNamePlatformList::GetNameStringEx(uint16_t aLanguageID, uint16_t aNameID,
                                        QString& aNameString) const {
    const TNameLanguageList* list = GetNameLanguageList(aLanguageID);
    if (list == nullptr) {
        // Does what GetNameString does on a miss, so callers see an empty string whether the
        // language or only the name is absent.
        aNameString.clear();
        return false;
    }
    return list->GetNameString(aNameID, aNameString);
}

void TNamePlatformList::DeleteNameString(uint16_t aLanguageID, uint16_t aNameID) {
    TNameLanguageList* list = GetNameLanguageList(aLanguageID);
    // A missing language raises the same error as a missing name.
    if (list == nullptr) RaiseFontException(QString::fromLatin1(kNameStringNotFound));
    list->DeleteNameString(aNameID);
}

bool TNamePlatformList::ContainsNameId(uint16_t aNameId) const {
    for (const TNameLanguageList* list : NameLanguageList)
        if (list->ContainsNameId(aNameId)) return true;
    return false;
}

// Copies the languages and their names only. The platform and encoding IDs of this list stay as
// they are, so names can be copied from one platform to another.
void TNamePlatformList::Assign(const TNamePlatformList& aSource) {
    if (&aSource == this) return;
    Clear();
    for (const TNameLanguageList* source : aSource.NameLanguageList)
        NameLanguageList.AddNew<TNameLanguageList>()->Assign(*source, aSource.PlatformID,
                                                             PlatformID);
}

// ---------------------------------------------------------------------------
// TNameList

TNamePlatformList* TNameList::GetNamePlatformList(int32_t aPlatformID, int32_t aEncodingID) const {
    // A caller without a preference can pass a negative ID. The lists hold unsigned 16-bit IDs, so
    // no entry could match it.
    if (aPlatformID < 0 || aEncodingID < 0) return nullptr;
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        TNamePlatformList* list = NamePlatformList[i];
        if (list->PlatformID == aPlatformID && list->PlatformSpecificEncodingID == aEncodingID)
            return list;
    }
    return nullptr;
}

// Appends without looking for an existing pair. Callers check first, as SetNameString does,
// because a second list of the same pair would hide the first from GetNamePlatformList, which
// searches from the end.
TNamePlatformList* TNameList::AddPlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
    return NamePlatformList.AddNew<TNamePlatformList>(aPlatformID, aEncodingID);
}

// Removes the platform with all its languages and names. A pair that is not in the list is
// ignored, unlike in DeleteNameString.
void TNameList::DeletePlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
    const TNamePlatformList* list = GetNamePlatformList(aPlatformID, aEncodingID);
    if (list != nullptr) NamePlatformList.Remove(list);
}

void TNameList::SetNameString(uint16_t aPlatformID, uint16_t aEncodingID,
                              const QString& aNameString, uint16_t aNameID, uint16_t aLanguageID) {
    TNamePlatformList* list = GetNamePlatformList(aPlatformID, aEncodingID);
    if (list == nullptr) list = AddPlatform(aPlatformID, aEncodingID);
    // Cut here as on loading, so a name set by a caller equals the same name read from a font.
    list->SetNameStringEx(aLanguageID, aNameID, CutAtNull(aNameString));
}

void TNameList::DeleteNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aNameID,
                                 uint16_t aLanguageID) {
    TNamePlatformList* list = GetNamePlatformList(aPlatformID, aEncodingID);
    if (list == nullptr) RaiseFontException(QString::fromLatin1(kNameStringNotFound));
    list->DeleteNameString(aLanguageID, aNameID);
}

// Finds the lowest ID from 256 up that is unused on all platforms, not just on one, since a name
// stored under it goes to several of them. With 256, 257 and 259 in use the result is 258.
uint16_t TNameList::GetNextAvailableFontSpecificNameId() const {
    QSet<uint16_t> used;
    for (const TNamePlatformList* platform : NamePlatformList)
        for (const TNameLanguageList* language : platform->NameLanguageList)
            for (const TNameField* field : language->NameLanguageList)
                used.insert(field->NameID);
    // The counter is wider than the ID: a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (uint32_t id = 256; id <= 0xFFFF; ++id)
        if (!used.contains(uint16_t(id))) return uint16_t(id);
    RaiseFontException(QString::fromLatin1(kNamingFieldsTooLarge));
}

// Returns the ID of an existing name with exactly these languages and values, so equal names share
// one ID, and stores the names under a new ID only when there is none. Existing names are looked
// for in one Windows platform only: encoding 1, else encoding 0.
uint16_t TNameList::ForceNameString(const TSingleNameList& aNames, int32_t aValidNameIds) {
    const TNamePlatformList* windows = GetNamePlatformList(kPlatformWindows, 1);
    if (windows == nullptr) windows = GetNamePlatformList(kPlatformWindows, 0);
    if (windows != nullptr) {
        // The IDs in the order of their first appearance, each once. The first one that fits is
        // returned, so this order decides between several equal names.
        std::vector<uint16_t> ids;
        for (const TNameLanguageList* language : windows->NameLanguageList)
            for (const TNameField* field : language->NameLanguageList)
                if (std::find(ids.begin(), ids.end(), field->NameID) == ids.end())
                    ids.push_back(field->NameID);

        // Limits which existing IDs may be reused. IDs above 255 are allowed in each mode; mode 2
        // adds the style names 2 and 17, mode 3 the PostScript name 6, and a value other than 1 to
        // 3 allows any ID.
        auto isCandidate = [aValidNameIds](uint16_t aId) {
            switch (aValidNameIds) {
                case 1:
                    return aId > 255;
                case 2:
                    return aId > 255 || aId == 2 || aId == 17;
                case 3:
                    return aId > 255 || aId == 6;
                default:
                    return true;
            }
        };
        // Compares in both directions. A field whose language or value is not in aNames fails at
        // once, and the final count catches languages that the font lacks: with English and German
        // given and only English stored under the ID, fields is 1 against 2, so the ID is not
        // reused.
        auto matches = [&](uint16_t aId) {
            qsizetype fields = 0;
            for (const TNameLanguageList* language : windows->NameLanguageList)
                for (const TNameField* field : language->NameLanguageList) {
                    if (field->NameID != aId) continue;
                    const TSingleName* name = aNames.FindName(language->LanguageID);
                    if (name == nullptr || name->Value != field->NameString) return false;
                    ++fields;
                }
            return fields == aNames.Count();
        };
        for (const uint16_t id : ids)
            if (isCandidate(id) && matches(id)) return id;
    }
    // The ID is chosen before anything is stored, so an exhausted ID range raises the exception
    // with the list unchanged.
    const uint16_t id = GetNextAvailableFontSpecificNameId();
    FromSingleNameList(aNames, id);
    return id;
}

// Writes the names into the Mac and Windows platforms that already exist; it creates none and
// leaves the others, such as platform 0, alone. Nothing is deleted: a language that
// aSingleNameList does not contain keeps its old value.
void TNameList::FromSingleNameList(const TSingleNameList& aSingleNameList, uint16_t aNameID) {
    for (TNamePlatformList* platform : NamePlatformList) {
        if (platform->PlatformID == kPlatformMac) {
            // A name without an English value has nothing to say on the Mac platform.
            const QString value = aSingleNameList.DefaultName();
            // Each Mac platform receives one name under English, whatever its encoding. When the
            // value is empty, a name already stored there stays.
            if (!value.isEmpty()) platform->SetNameStringEx(kMacEnglish, aNameID, value);
        } else if (platform->PlatformID == kPlatformWindows && !IsMacOnlyNameId(aNameID)) {
            // Name IDs 18 and 20 do not get here, so they are written to Mac platforms alone.
            for (const TSingleName* name : aSingleNameList)
                platform->SetNameStringEx(uint16_t(name->Language), aNameID, name->Value);
        }
    }
}

// ---------------------------------------------------------------------------
// TExtendedNameField

void TExtendedNameField::SetNameString(const QString& aValue) {
    fNameString = aValue;
    // The length depends on both the text and the platform, so both setters recompute it and may
    // be called in either order.
    UpdateLength();
}

void TExtendedNameField::SetPlatformID(uint16_t aValue) {
    fPlatformID = aValue;
    UpdateLength();
}

void TExtendedNameField::UpdateLength() {
    // The length in bytes, not characters: "Bold" takes 8 bytes when wide and 4 otherwise. A
    // surrogate pair counts as two units, hence 4 bytes.
    StringLength = int32_t(fNameString.size()) * (IsWide() ? 2 : 1);
}

// ---------------------------------------------------------------------------
// TTableName

TTableName::TTableName(const TTag& aTableTag)
    : TFontTable(aTableTag), fNameList(std::make_unique<TNameList>()) {
    CheckTableTag(aTableTag, TTag("name"), "TTableName");
}

TTableName::~TTableName() = default;

void TTableName::LoadFromStream(TStream& aStream) {
    // Keeps all names whose strings lie within the table.
    ReadTable(aStream, false);
}

void TTableName::LoadFromStreamLight(TStream& aStream) {
    // Keeps only the family, style, full and PostScript names and the preferred family and style,
    // which are the IDs AddFontNameInfo asks for, and gives no warning about the format.
    ReadTable(aStream, true);
}

void TTableName::ReadTable(TStream& aStream, bool aLight) {
    // Needed before the index is built, as the index cannot see names left from an earlier load.
    Clear();
    TStreamTail tail(aStream);
    // A header cut short reads as zeros, as a table without records.
    TByteReader table = tail.Reader();
    const uint16_t format = table.U16();
    const uint16_t count = table.U16();
    const uint16_t storageOffset = table.U16();
    if (format != 0 && !aLight)
        TWarningCollector::AddFmt(
            QStringLiteral("(Warning level: low) FormatSelector is supposed to be zero but is %d"),
            {int32_t(format)});

    // The index is sized for the records the bytes can hold, not for the count
    // the header claims.
    const int64_t room = std::max<int64_t>(0, (table.Size() - kHeaderSize) / kRecordSize);
    // A count larger than the table holds ends the records where the bytes end,
    // so the records are one whole block.
    const int64_t recordCount = std::min<int64_t>(count, room);
    // A table of 100 bytes has room for (100 - 6) / 12 = 7 records, so a header that claims 500
    // still gives 7.
    const TByteReader records = table.At(kHeaderSize, kRecordSize * recordCount);
    TRecordIndex index(*fNameList, size_t(recordCount));
    for (int64_t i = 0; i < recordCount; ++i) {
        const qsizetype at = qsizetype(kRecordSize * i);
        // The unchecked reads rely on the block above: it spans 12 bytes for each record, and the
        // last field read, at + 10, ends exactly with its record.
        const uint16_t platformID = records.U16Unchecked(at);
        const uint16_t encodingID = records.U16Unchecked(at + 2);
        const uint16_t languageID = records.U16Unchecked(at + 4);
        const uint16_t nameID = records.U16Unchecked(at + 6);
        // Tables of later formats are read as far as their records look like records.
        if (format != 0 && platformID > 4 && encodingID > 10 && nameID > 20) break;
        const uint16_t length = records.U16Unchecked(at + 8);
        const uint16_t offset = records.U16Unchecked(at + 10);
        // A string that reaches past the table costs only its own record; the loop goes on with
        // the next one.
        if (!table.HasAt(int64_t(storageOffset) + offset, length)) continue;
        if (aLight && nameID != 1 && nameID != 2 && nameID != 4 && nameID != 6 && nameID != 16 &&
            nameID != 17)
            continue;

        // Whole: checked above.
        TByteReader string = table.At(int64_t(storageOffset) + offset, length);
        // Stays empty for a string of length 0, which is still stored, so the name counts as
        // present.
        QString text;
        if (platformID == kPlatformUnicode || platformID == kPlatformWindows) {
            // UTF-16BE; an odd last byte is no unit.
            if (length >= 2) text = QString(length / 2, Qt::Uninitialized);
            // Fills the preallocated text in place. A length of 5 gives 2 units read at 0 and 2,
            // and the byte at 4 is left over.
            qsizetype unitAt = 0;
            for (QChar& unit : text) {
                unit = QChar(char16_t(string.U16Unchecked(unitAt)));
                unitAt += 2;
            }
            // The code page counts for Windows records only; the same encoding number on platform
            // 0 leaves the text as UTF-16.
            const int codePage = WindowsEncodingCodePage(encodingID);
            if (platformID == kPlatformWindows && codePage != 0)
                text = DoubleByteNameToUnicode(text, codePage);
        } else if (platformID == kPlatformMac) {
            // Mac text is read as Mac Roman whatever encoding the record names, and SaveToStream
            // writes it back the same way.
            text = MacRomanToUnicodeString(string.Bytes(length));
        } else if (length > 0) {
            text = DecodeWindows1252(string.Bytes(length));
        }
        // The layout must match the shifts in TRecordIndex::Set. The casts come before the shifts
        // because a 16-bit value is promoted only to int, too narrow for a shift by 32 or 48.
        const uint64_t key = (uint64_t(platformID) << 48) | (uint64_t(encodingID) << 32) |
                             (uint64_t(languageID) << 16) | nameID;
        // Cut after decoding: in UTF-16 a single zero byte is half of an ordinary character, so
        // the raw bytes cannot be searched for the end.
        index.Set(key, CutAtNull(text));
    }
}

// Finds strings that occur inside others, so that their bytes are stored once. It only links
// records to each other; the final offsets are worked out in SaveToStream. The texts must already
// be in their stored encoding and must not change afterwards.
void TExtendedNameFieldList::CalculateOffsets() {
    std::vector<TExtendedNameField*> byLength;
    byLength.reserve(size_t(Count()));
    for (TExtendedNameField* record : TheExtendedNameFields)
        byLength.push_back(record);
    // Longest first, since a string can lie only within one at least as long. The stable sort
    // keeps equal lengths in list order, so of identical strings the first is stored and the
    // others point to it.
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](const TExtendedNameField* a, const TExtendedNameField* b) {
                         return a->StringLength > b->StringLength;
                     });
    // Each string is tried as host for those after it. A string found in several goes to the
    // longest, and because a part of a part is also part of the whole, a host is not itself
    // embedded in another.
    for (size_t i = 0; i < byLength.size(); ++i) {
        TExtendedNameField* outer = byLength[i];
        for (size_t j = i + 1; j < byLength.size(); ++j) {
            TExtendedNameField* inner = byLength[j];
            // Empty strings are left out because they would match at position 0 of any host. Wide
            // and one-byte strings do not mix, as the same characters have different bytes in
            // storage.
            if (inner->EmbeddedField != nullptr || inner->NameString().isEmpty() ||
                inner->IsWide() != outer->IsWide())
                continue;
            const qsizetype position = outer->NameString().indexOf(inner->NameString());
            if (position >= 0) {
                inner->EmbeddedField = outer;
                // Counted in characters, not bytes: "Bold" in "Sample Bold" gives 7.
                inner->EmbeddedOffset = int32_t(position);
            }
        }
    }
}

// Works in fixed steps: encode, link shared strings, sort, place the stored strings, place the
// shared ones, write. The checks on sizes come before the first write, so when one fails nothing
// has reached aStream.
void TTableName::SaveToStream(TStream& aStream) {
    TExtendedNameFieldList records;
    for (const TNamePlatformList* platform : fNameList->NamePlatformList)
        for (const TNameLanguageList* language : platform->NameLanguageList)
            for (const TNameField* field : language->NameLanguageList) {
                auto* record = records.TheExtendedNameFields.AddNew<TExtendedNameField>();
                record->SetPlatformID(platform->PlatformID);
                record->PlatformSpecificEncodingID = platform->PlatformSpecificEncodingID;
                record->LanguageID = language->LanguageID;
                record->NameID = field->NameID;
                // A copy, so that encoding does not touch the Unicode text of the name list.
                QString text = field->NameString;
                if (platform->PlatformID == kPlatformWindows) {
                    const int codePage =
                        WindowsEncodingCodePage(platform->PlatformSpecificEncodingID);
                    // From here on the text holds code page bytes as characters. Shared strings
                    // are looked for afterwards, so they are compared in the form that is stored.
                    if (codePage != 0) text = UnicodeToDoubleByteName(text, codePage);
                } else if (platform->PlatformID == kPlatformMac) {
                    text = QString::fromLatin1(UnicodeToMacRomanString(text));
                } else if (platform->PlatformID != kPlatformUnicode) {
                    // The counterpart of the Windows-1252 decoding in ReadTable for platforms
                    // other than 0, 1 and 3.
                    text = UnicodeToAnsiName(text);
                }
                record->SetNameString(text);
            }
    // The header's storage offset is 16 bits as well.
    if (records.Count() > kMaxRecords) throw Exception(QString::fromLatin1(kNamingFieldsTooLarge));

    // May run before the sort because the links between records are pointers, not list positions.
    records.CalculateOffsets();

    // The naming table format asks for records in this order: platform, encoding, language, name
    // ID.
    records.TheExtendedNameFields.Sort(
        [](const TExtendedNameField* a, const TExtendedNameField* b) {
            if (a->PlatformID() != b->PlatformID()) return a->PlatformID() < b->PlatformID();
            if (a->PlatformSpecificEncodingID != b->PlatformSpecificEncodingID)
                return a->PlatformSpecificEncodingID < b->PlatformSpecificEncodingID;
            if (a->LanguageID != b->LanguageID) return a->LanguageID < b->LanguageID;
            return a->NameID < b->NameID;
        });
    // Gives each string that is stored itself its place, one behind the other in record order.
    int64_t storageSize = 0;
    for (TExtendedNameField* record : records.TheExtendedNameFields)
        if (record->EmbeddedField == nullptr) {
            // Only the start of a string has to fit 16 bits, not its end. A string of 1000 bytes
            // may start at 65000, but the next stored one would start at 66000 and raises the
            // exception.
            if (storageSize > 0xFFFF || record->StringLength > 0xFFFF)
                throw Exception(QString::fromLatin1(kNamingFieldsTooLarge));
            record->StringOffset = int32_t(storageSize);
            storageSize += record->StringLength;
        }
    // A second pass, because a shared string may come before its host in the sorted order and
    // needs the host's offset.
    for (TExtendedNameField* record : records.TheExtendedNameFields) {
        if (record->EmbeddedField == nullptr) continue;
        int64_t offset = 0;
        // Adds up the position within the host and the host's own offset. A wide string at
        // character 7 of a host stored at 100 gets 100 + 7 * 2 = 114.
        for (const TExtendedNameField* r = record; r->EmbeddedField != nullptr;
             r = r->EmbeddedField) {
            offset += int64_t(r->EmbeddedOffset) * (r->IsWide() ? 2 : 1);
            if (r->EmbeddedField->EmbeddedField == nullptr)
                offset += r->EmbeddedField->StringOffset;
        }
        // Checked again: a host that starts within 16 bits can hold a shared string that starts
        // beyond them.
        if (offset > 0xFFFF || record->StringLength > 0xFFFF)
            throw Exception(QString::fromLatin1(kNamingFieldsTooLarge));
        record->StringOffset = int32_t(offset);
    }

    // The table may start anywhere in aStream. The offsets it contains count from its own start,
    // while the positions set below are those of the stream.
    const int64_t start = aStream.Position();
    const uint16_t count = uint16_t(records.Count());
    // Strings follow directly after the records: with 10 records they begin 6 + 120 = 126 bytes
    // after the start.
    const int64_t storageStart = start + kHeaderSize + kRecordSize * count;
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, count);
    WriteUInt16BE(aStream, uint16_t(kHeaderSize + kRecordSize * count));
    for (const TExtendedNameField* record : records.TheExtendedNameFields) {
        WriteUInt16BE(aStream, record->PlatformID());
        WriteUInt16BE(aStream, record->PlatformSpecificEncodingID);
        WriteUInt16BE(aStream, record->LanguageID);
        WriteUInt16BE(aStream, record->NameID);
        WriteUInt16BE(aStream, uint16_t(record->StringLength));
        WriteUInt16BE(aStream, uint16_t(record->StringOffset));
    }
    // Writes only the strings that have a place of their own; the shared ones are already
    // contained in them. The order is the one in which the offsets were given out, so no gaps
    // arise.
    for (const TExtendedNameField* record : records.TheExtendedNameFields) {
        if (record->EmbeddedField != nullptr) continue;
        aStream.SetPosition(storageStart + record->StringOffset);
        // The other strings hold one byte per character after encoding, and Latin-1 writes such
        // characters out as the same byte values.
        if (record->IsWide())
            WriteUTF16BEString(aStream, record->NameString());
        else
            aStream.WriteBytes(record->NameString().toLatin1());
    }
    // Leaves the stream at its end, behind the table. In a stream that reaches further than the
    // table the position goes to the end of that stream.
    aStream.SetPosition(std::max(storageStart + storageSize, aStream.Size()));
}

// Changes only the encoding number of the platform; the names stay as Unicode and are encoded for
// the new number on the next save. Without the source pair nothing happens.
void TTableName::ChangePlatform(uint16_t aPlatformID, uint16_t aSourceEncodingID,
                                uint16_t aDestEncodingID) {
    TNamePlatformList* platform = GetPlatform(aPlatformID, aSourceEncodingID);
    if (platform != nullptr) platform->PlatformSpecificEncodingID = aDestEncodingID;
}

// Tries the Windows platform of the font's kind (encoding 0 for symbol fonts, else 1), then Mac
// encoding 0, then any Windows platform, then any platform at all. A platform counts only when it
// has the name in some language; null means that no accepted platform has it.
TNamePlatformList* TTableName::FindPlatformForNameID(uint16_t aNameID, bool aIsSymbol) const {
    for (const TNamePlatformList* preferred :
         {GetPlatform(kPlatformWindows, aIsSymbol ? 0 : 1), GetPlatform(kPlatformMac, 0)})
        if (preferred != nullptr && preferred->ContainsNameId(aNameID))
            return const_cast<TNamePlatformList*>(preferred);
    for (TNamePlatformList* platform : fNameList->NamePlatformList)
        if (platform->PlatformID == kPlatformWindows && platform->ContainsNameId(aNameID))
            return platform;
    // Name IDs 18 and 20 are not taken from the remaining platforms.
    if (IsMacOnlyNameId(aNameID)) return nullptr;
    for (TNamePlatformList* platform : fNameList->NamePlatformList)
        if (platform->ContainsNameId(aNameID)) return platform;
    return nullptr;
}

// Adds the names of one platform only, so languages of different platforms are not mixed. The list
// is not cleared first, and it stays as it was when no platform has the name.
void TTableName::FillSingleNameList(TSingleNameList& aSingleNameList, uint16_t aNameID,
                                    bool aIsSymbol) const {
    const TNamePlatformList* platform = FindPlatformForNameID(aNameID, aIsSymbol);
    if (platform == nullptr) return;
    for (const TNameLanguageList* language : platform->NameLanguageList) {
        QString text;
        if (!language->GetNameString(aNameID, text)) continue;
        // Language numbers of other platforms do not mean Windows languages, so their names are
        // filed under the default language.
        aSingleNameList.ForceName(
            platform->PlatformID == kPlatformWindows ? language->LanguageID : kDefaultNameLanguage,
            text);
    }
}

// Prefers the default language on the preferred Windows platform, then English on Mac encoding 0,
// and only then takes the first hit in any language. A name that exists only in German is
// therefore still found.
bool TTableName::GetBestNameString(bool aIsSymbol, uint16_t aNameID, QString& aNameString) const {
    const TNamePlatformList* windows = GetPlatform(kPlatformWindows, aIsSymbol ? 0 : 1);
    if (windows != nullptr && windows->GetNameStringEx(kDefaultNameLanguage, aNameID, aNameString))
        return true;
    const TNamePlatformList* mac = GetPlatform(kPlatformMac, 0);
    if (mac != nullptr && mac->GetNameStringEx(kMacEnglish, aNameID, aNameString)) return true;
    // Two passes over the same list: Windows platforms first, then the others. IDs 18 and 20 get
    // the first pass only.
    for (const bool windowsPass : {true, false}) {
        if (!windowsPass && IsMacOnlyNameId(aNameID)) break;
        for (const TNamePlatformList* platform : fNameList->NamePlatformList) {
            if ((platform->PlatformID == kPlatformWindows) != windowsPass) continue;
            for (const TNameLanguageList* language : platform->NameLanguageList)
                if (language->GetNameString(aNameID, aNameString)) return true;
        }
    }
    // The lookups above clear the text when they miss, but in a list without platforms or
    // languages none has run.
    aNameString.clear();
    return false;
}

// Returns the requested pair if the table has it, else the first of a fixed order, else the first
// platform in the list. The result is null only for a table without platforms.
TNamePlatformList* TTableName::PreferredPlatform(int32_t aPrefPlatformID,
                                                 int32_t aPrefEncodingID) const {
    if (TNamePlatformList* preferred = GetPlatform(aPrefPlatformID, aPrefEncodingID))
        return preferred;
    // Unicode encodings of Windows come first, then symbol, then the double-byte ones, and Mac
    // encoding 0 last.
    static const int32_t kOrder[][2] = {{3, 1}, {3, 10}, {3, 0}, {3, 2}, {3, 3},
                                        {3, 4}, {3, 5},  {3, 6}, {1, 0}};
    for (const auto& pair : kOrder)
        if (TNamePlatformList* platform = GetPlatform(pair[0], pair[1])) return platform;
    return PlatformCount() > 0 ? GetPlatforms(0) : nullptr;
}

void TTableName::GetAdditionalFontNameInfoEx(int32_t aPrefPlatformID, int32_t aPrefEncodingID,
                                             TAdditionalFontNameInfo& aResult) const {
    // Reset first, so that each early return below leaves empty fields and not those of another
    // font.
    aResult = TAdditionalFontNameInfo();
    const TNamePlatformList* platform = PreferredPlatform(aPrefPlatformID, aPrefEncodingID);
    if (platform == nullptr) return;
    const TNameLanguageList* language = platform->GetNameLanguageList(kDefaultNameLanguage);
    // A single language is taken whatever it is. With several languages and none of them the
    // default, there is no ground for a choice and the result stays empty.
    if (language == nullptr && platform->Count() == 1) language = platform->NameLanguageList[0];
    if (language == nullptr) return;
    const std::pair<uint16_t, QString*> fields[] = {{16, &aResult.PreferredFamily},
                                                    {17, &aResult.PreferredSubfamily},
                                                    {3, &aResult.UniqueFontIdentifier},
                                                    {0, &aResult.Copyright},
                                                    {7, &aResult.Trademark},
                                                    {5, &aResult.VersionString},
                                                    {10, &aResult.Description},
                                                    {8, &aResult.FontManufacturerName},
                                                    {11, &aResult.FontVendorLink},
                                                    {9, &aResult.FontDesigner},
                                                    {12, &aResult.FontDesignerLink},
                                                    {13, &aResult.LicenseAgreement},
                                                    {14, &aResult.LicenseAgreementLink}};
    // A name that is missing leaves its field empty, as GetNameString clears the target.
    for (const auto& [nameId, target] : fields)
        language->GetNameString(nameId, *target);
}

// Sets only the fields of aItem for which a name is found and leaves the others as they are.
// aItem.FVFontType must be set before the call, as it decides about the PostScript name at the
// end.
void TTableName::AddFontNameInfo(TGeneralFontInfoItem& aItem, int32_t aPrefPlatformID,
                                 int32_t aPrefEncodingID) const {
    const TNamePlatformList* platform = PreferredPlatform(aPrefPlatformID, aPrefEncodingID);
    if (platform == nullptr) return;

    struct TFound {
        QString Value;
        bool Found = false;
    };
    // The flag keeps an empty name apart from a missing one: a name found empty still counts and
    // is not replaced by a later language.
    TFound fullName, knownFullName, family, style, typoFamily, typoSubfamily, postScript;
    // The first hit wins, so the order of the calls is the order of preference.
    auto take = [](const TNameLanguageList* aLanguage, uint16_t aNameID, TFound& aTarget) {
        if (aTarget.Found) return;
        QString text;
        if (aLanguage->GetNameString(aNameID, text)) aTarget = {text, true};
    };
    // Fills what is still missing, language by language in list order; values already taken are
    // not touched.
    auto scan = [&](const TNamePlatformList* aPlatform) {
        for (const TNameLanguageList* language : aPlatform->NameLanguageList) {
            take(language, 4, fullName);
            take(language, 1, family);
            take(language, 2, style);
            take(language, 16, typoFamily);
            take(language, 17, typoSubfamily);
            take(language, 4, knownFullName);
        }
    };

    if (platform->PlatformID == kPlatformWindows) {
        if (const TNameLanguageList* english =
                platform->GetNameLanguageList(kDefaultNameLanguage)) {
            take(english, 4, fullName);
            take(english, 4, knownFullName);
            take(english, 1, family);
            take(english, 2, style);
            // A family "Sample" with the style "Bold" gives "Sample Bold". knownFullName is left
            // alone, so the scan below still looks for a real full name in other languages.
            if (!fullName.Found && family.Found && style.Found)
                fullName = {family.Value + u' ' + style.Value, true};
            take(english, 16, typoFamily);
            take(english, 17, typoSubfamily);
            // The PostScript name is taken here only; the scans do not look for it.
            take(english, 6, postScript);
        }
        // Missing preferred names alone do not start the scan, since a font may do without them.
        // When it runs for another name, it fills them as well.
        if (!(fullName.Found && knownFullName.Found && family.Found && style.Found)) {
            scan(platform);
            // After the Windows names, so Mac names only close the remaining gaps.
            if (const TNamePlatformList* mac = GetPlatform(kPlatformMac, 0)) scan(mac);
        }
    } else {
        // When the chosen platform is not a Windows one, all platforms are scanned in list order,
        // without putting the chosen one first.
        for (const TNamePlatformList* other : fNameList->NamePlatformList)
            scan(other);
    }

    if (fullName.Found) aItem.SetFullFontName(fullName.Value);
    if (knownFullName.Found) aItem.SetFullFontNameKnownByWindows(knownFullName.Value);
    if (family.Found) aItem.SetFontFamilyName(family.Value);
    if (style.Found) aItem.SetFontStyle(style.Value);
    if (typoFamily.Found) aItem.SetPreferredFontFamilyName(typoFamily.Value);
    if (typoSubfamily.Found) aItem.SetPreferredFontStyle(typoSubfamily.Value);
    // Must follow the assignments above, as for CFF fonts the PostScript name replaces the full
    // name just set.
    if (aItem.FVFontType == fdtOpenTypeCFF && postScript.Found && !postScript.Value.isEmpty())
        aItem.SetFullFontNameKnownByWindows(postScript.Value);
}

// Drops languages without names, such as DeleteNameString can leave behind. Platforms stay, even
// when they lose their last language.
void TTableName::RemoveEmptyLanguageLists() {
    // The inner loop runs from the end so that a deletion does not shift the languages still to be
    // checked.
    for (TNamePlatformList* platform : fNameList->NamePlatformList)
        for (qsizetype i = platform->Count() - 1; i >= 0; --i)
            if (platform->NameLanguageList[i]->Count() == 0) platform->Delete(i);
}

}  // namespace qm
