/*
 * Converts between UTF-16 and the double-byte code pages 936, 949 and 950 with tables read from
 * embedded resources. The conversion functions get their table from Table(), which loads it on
 * first use and returns nullptr for another code page or a failed load. After loading, the tables
 * are only read. Text and single-code conversions use the same arrays, but they report a missing
 * character in different ways.
 */
#include "fontdata/codepages/DoubleByteCodePages.h"

#include <QFile>
#include <array>
#include <mutex>
#include <vector>

#include "fontdata/ByteReader.h"

// Q_INIT_RESOURCE must be expanded outside any namespace, so this helper stands before qm.
static void InitCodePagesResource() {
    Q_INIT_RESOURCE(codepages);
}

namespace qm {

namespace {

// U+FFFF is a noncharacter, so it can mark an empty slot in both directions.
constexpr uint16_t kNone = 0xFFFF;

// One code page, expanded for direct lookup: 128 KiB in each direction.
struct TDoubleByteTable {
    bool Loaded = false;
    std::vector<uint16_t> Decode;  // code -> character; kNone: undefined
    std::vector<uint16_t> Encode;  // character -> code; kNone: none
    // Derived from the codes in the table: 0x8140, for example, marks 0x81.
    std::array<bool, 256> LeadByte{};
};

// The resource is ours, but it is still checked as a file would be: a damaged
// table leaves the code page without characters rather than reading past the end.
void LoadTable(int aCodePage, TDoubleByteTable& aTable) {
    InitCodePagesResource();
    QFile file(QStringLiteral(":/codepages/cp%1.bin").arg(aCodePage));
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    TByteReader reader(bytes);
    constexpr qsizetype kHeader = 16;
    if (!bytes.startsWith("QMCP")) return;
    reader.Skip(4);
    const uint16_t version = reader.U16();
    const uint16_t codePage = reader.U16();
    // The counts are widened to 64 bits so that the size check cannot wrap: two counts of
    // 0x20000000 would give 0 in 32-bit arithmetic.
    const uint64_t decodeCount = reader.U32();
    const uint64_t encodeCount = reader.U32();
    // The size must match exactly: 3 decode pairs and 1 encode pair need 16 header bytes plus 16
    // bytes of data. The loops below rely on this and do not check the reader again.
    if (reader.Cut() || version != 1 || codePage != aCodePage ||
        uint64_t(bytes.size() - kHeader) != (decodeCount + encodeCount) * 4)
        return;

    // With 65536 slots, every 16-bit value read from the file is a valid index.
    aTable.Decode.assign(0x10000, kNone);
    aTable.Encode.assign(0x10000, kNone);
    for (uint64_t i = 0; i < decodeCount; ++i) {
        const uint16_t code = reader.U16();
        const uint16_t character = reader.U16();
        aTable.Decode[code] = character;
        if (code > 0xFF) aTable.LeadByte[code >> 8] = true;
        // The first code of a character is the one the encoder uses.
        if (aTable.Encode[character] == kNone) aTable.Encode[character] = code;
    }
    // These pairs come second because they override the first-code choice made above.
    for (uint64_t i = 0; i < encodeCount; ++i) {
        const uint16_t character = reader.U16();
        aTable.Encode[character] = reader.U16();
    }
    // Set last, so that any early return leaves the table reported as unavailable.
    aTable.Loaded = true;
}

const TDoubleByteTable* Table(int aCodePage) {
    static TDoubleByteTable tables[3];
    static std::once_flag once[3];
    int index;
    switch (aCodePage) {
        case 936:
            index = 0;
            break;
        case 949:
            index = 1;
            break;
        case 950:
            index = 2;
            break;
        default:
            return nullptr;
    }
    // Threads that arrive during the load wait for it. A load that returned early is not tried
    // again.
    std::call_once(once[index], [&] { LoadTable(aCodePage, tables[index]); });
    return tables[index].Loaded ? &tables[index] : nullptr;
}

}  // namespace

// Keep this list in step with the switch in Table(). True does not mean that the table could be
// loaded.
bool IsDoubleByteCodePage(int aCodePage) {
    return aCodePage == 936 || aCodePage == 949 || aCodePage == 950;
}

// Takes the encoding IDs of the Windows platform in font tables. Note that 4 is Big5 (950) and 5
// is Korean (949); 0 means no double-byte code page handled here.
int WindowsEncodingCodePage(int aEncodingID) {
    switch (aEncodingID) {
        case 3:
            return 936;
        case 4:
            return 950;
        case 5:
            return 949;
        default:
            return 0;
    }
}

// All or nothing: one undefined code or a lead byte at the end gives False and an empty aText,
// since the result is built in a local string.
bool DoubleByteToUnicode(const QByteArray& aBytes, int aCodePage, QString& aText) {
    aText.clear();
    const TDoubleByteTable* table = Table(aCodePage);
    if (table == nullptr) return false;
    QString text;
    text.reserve(aBytes.size());
    for (qsizetype i = 0; i < aBytes.size(); ++i) {
        const uint8_t byte = uint8_t(aBytes[i]);
        uint16_t character;
        if (table->LeadByte[byte]) {
            if (i + 1 >= aBytes.size()) return false;
            // The increment consumes the trail byte, so B0 A1 is looked up as 0xB0A1. The uint8_t
            // casts prevent sign extension of bytes above 0x7F.
            character = table->Decode[(byte << 8) | uint8_t(aBytes[++i])];
        } else {
            character = table->Decode[byte];
        }
        if (character == kNone) return false;
        text.append(QChar(character));
    }
    aText = text;
    return true;
}

// Lossy: a character without a code becomes "?". An unavailable code page gives an empty array, as
// empty text does. Each UTF-16 unit is looked up by itself, so a character above U+FFFF takes two
// lookups.
QByteArray UnicodeToDoubleByte(const QString& aText, int aCodePage) {
    QByteArray result;
    const TDoubleByteTable* table = Table(aCodePage);
    if (table == nullptr) return result;
    result.reserve(aText.size() * 2);
    for (const QChar c : aText) {
        const uint16_t code = table->Encode[c.unicode()];
        if (code == kNone)
            result.append('?');
        else if (code > 0xFF)
            result.append(char(code >> 8)).append(char(code & 0xFF));
        else
            result.append(char(code));
    }
    return result;
}

// Returns -1 where UnicodeToDoubleByte would write "?", so the caller can tell a missing character
// from a real question mark.
int32_t UnicodeToDoubleByteCode(char16_t aChar, int aCodePage) {
    const TDoubleByteTable* table = Table(aCodePage);
    if (table == nullptr) return -1;
    const uint16_t code = table->Encode[aChar];
    return code == kNone ? -1 : code;
}

int32_t DoubleByteCodeToUnicode(int32_t aCode, int aCodePage) {
    const TDoubleByteTable* table = Table(aCodePage);
    // The upper limit also keeps aCode >> 8 within the 256 lead-byte flags.
    if (table == nullptr || aCode < 0 || aCode > 0xFFFF) return -1;
    // A lead byte alone is no character, nor is a single byte in the lead position.
    if (aCode <= 0xFF ? table->LeadByte[aCode] : !table->LeadByte[aCode >> 8]) return -1;
    const uint16_t character = table->Decode[aCode];
    return character == kNone ? -1 : character;
}

}  // namespace qm
