#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include "fontdata/registries/FontDataRegistries.h"
#include "fontdata/tables/TableBase.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

namespace qm::test {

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

// The tables of an sfnt file by padded tag; empty when the file cannot be read.
inline QMap<QString, QByteArray> SfntTables(const QString& aFontFile) {
    QMap<QString, QByteArray> result;
    QFile file(aFontFile);
    if (!file.open(QIODevice::ReadOnly)) return result;
    const QByteArray data = file.readAll();
    auto be16 = [&](qsizetype p) { return (uint8_t(data[p]) << 8) | uint8_t(data[p + 1]); };
    auto be32 = [&](qsizetype p) { return (uint32_t(be16(p)) << 16) | uint32_t(be16(p + 2)); };
    if (data.size() < 12) return result;
    const int count = be16(4);
    for (int i = 0; i < count && 12 + 16 * (i + 1) <= data.size(); ++i) {
        const qsizetype record = 12 + 16 * i;
        const uint32_t offset = be32(record + 8);
        const uint32_t length = be32(record + 12);
        if (offset + qsizetype(length) <= data.size())
            result.insert(QString::fromLatin1(data.mid(record, 4)), data.mid(offset, length));
    }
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

}  // namespace qm::test
