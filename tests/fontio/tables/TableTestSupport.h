#pragma once

// Helpers the table tests share: saving and loading a table through memory,
// reading written bytes, building table bytes by hand.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cctype>
#include <string>

#include "fontdata/tables/TableBase.h"
#include "fontio/tables/TableCmap.h"
#include "rtl/Streams.h"
#include "support/StreamSupport.h"
#include "support/TestData.h"

namespace qm::test {

inline QByteArray Save(TFontTable& aTable) {
    return Written([&](TStream& s) { aTable.SaveToStream(s); });
}

inline void Load(TFontTable& aTable, const QByteArray& aBytes) {
    TMemoryStream stream(aBytes);
    aTable.LoadFromStream(stream);
}

// aNumGlyphs > 0 drops mappings to glyphs beyond the font.
inline void LoadCmap(TTableCmap& aCmap, const QByteArray& aBytes, uint32_t aNumGlyphs = 0) {
    aCmap.InitializeNumGlyphs(aNumGlyphs);
    Load(aCmap, aBytes);
}

// The bytes as a file in the test's temporary folder, for an external tool.
inline QString WriteTemp(const QByteArray& aBytes, const QString& aName) {
    const QString path = TempDir() + "/" + aName;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(aBytes);
    return path;
}

inline uint16_t Be16(const QByteArray& b, qsizetype o) {
    return uint16_t((uint8_t(b[o]) << 8) | uint8_t(b[o + 1]));
}
inline uint32_t Be32(const QByteArray& b, qsizetype o) {
    return (uint32_t(Be16(b, o)) << 16) | Be16(b, o + 2);
}

// Big-endian bytes built by hand.
struct TBytes {
    QByteArray Data;
    TBytes& U8(uint32_t v) {
        Data.append(char(v & 0xFF));
        return *this;
    }
    TBytes& U16(uint32_t v) { return U8(v >> 8).U8(v); }
    TBytes& U24(uint32_t v) { return U8(v >> 16).U16(v); }
    TBytes& U32(uint32_t v) { return U16(v >> 16).U16(v); }
};

// A case's name as a test name: letters and digits, everything else '_'.
template <typename Info>
std::string CaseName(const Info& aInfo) {
    std::string name = aInfo.param.Name;
    for (char& ch : name)
        if (!std::isalnum(uint8_t(ch))) ch = '_';
    return name;
}

}  // namespace qm::test
