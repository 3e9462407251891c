#pragma once

// Helpers the table tests share: saving and loading a table through memory,
// reading written bytes, building table bytes by hand, asking fontTools.

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cctype>
#include <string>

#include "fontdata/FontException.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontdata/tables/TableBase.h"
#include "fontio/tables/cmap/TableCmap.h"
#include "rtl/Streams.h"
#include "support/GlyfTables.h"
#include "support/StreamSupport.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace qm::test {

// The warnings given while it lives.
class TWarningWatch {
public:
    TWarningWatch() {
        Messages().clear();
        TWarningCollector::SetHook(&Record);
    }
    ~TWarningWatch() { TWarningCollector::SetHook(nullptr); }
    TWarningWatch(const TWarningWatch&) = delete;
    TWarningWatch& operator=(const TWarningWatch&) = delete;

    // The warnings so far; the list starts afresh.
    QStringList Take() {
        QStringList result = Messages();
        Messages().clear();
        return result;
    }

private:
    static QStringList& Messages() {
        static QStringList messages;
        return messages;
    }
    static void Record(const QString& aMessage) { Messages().append(aMessage); }
};

inline QByteArray SaveTable(TFontTable& aTable) {
    TMemoryStream stream;
    aTable.SaveToStream(stream);
    return stream.Bytes();
}

// The stream holds exactly the table, as the font reader hands it over.
inline void LoadTable(TFontTable& aTable, const QByteArray& aBytes) {
    TMemoryStream stream;
    stream.WriteBuffer(aBytes.constData(), aBytes.size());
    stream.SetPosition(0);
    aTable.LoadFromStream(stream);
}

// The tables of an sfnt file by tag; empty when the file cannot be read.
inline QMap<QString, QByteArray> SfntTables(const QString& aFontFile, const QStringList& aTags) {
    QMap<QString, QByteArray> result;
    QFile file(aFontFile);
    if (!file.open(QIODevice::ReadOnly)) return result;
    const QByteArray font = file.readAll();
    for (const QString& tag : aTags)
        result.insert(tag, SfntTable(font, tag.toLatin1().constData()));
    return result;
}

// Runs a Python script on a JSON object (handed over as the first argument,
// through a file) and gives back the JSON object it prints.
inline QJsonObject RunPythonJson(const QString& aScript, const QJsonObject& aInput) {
    const QString path =
        TempDir() + QStringLiteral("/input-%1.json")
                        .arg(qHash(aScript) ^ qHash(QJsonDocument(aInput).toJson()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(QJsonDocument(aInput).toJson(QJsonDocument::Compact));
    file.close();
    const ProcessResult result = RunPython(aScript, {path});
    if (result.ExitCode != 0) {
        ADD_FAILURE() << result.StdErr.toStdString();
        return {};
    }
    return QJsonDocument::fromJson(result.StdOut).object();
}

inline QByteArray Save(TFontTable& aTable) {
    return SaveTable(aTable);
}
inline void Load(TFontTable& aTable, const QByteArray& aBytes) {
    LoadTable(aTable, aBytes);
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
