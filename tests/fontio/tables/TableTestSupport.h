#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include "fontdata/FontException.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontdata/tables/TableBase.h"
#include "rtl/Streams.h"
#include "support/GlyfTables.h"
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

}  // namespace qm::test
