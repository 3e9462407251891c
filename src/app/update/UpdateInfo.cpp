#include "app/update/UpdateInfo.h"

#include <QDomDocument>

#include "fontio/XmlDocument.h"
#include "rtl/Exceptions.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

const char kInvalidFormat[] = "Invalid versioninfo format";
const char kUnsupportedFormat[] = "Unsupported versioninfo format";
// Document versions up to this one are understood; compared as text.
const char kHighestVersion[] = "0.1";

// The value of the element's first child; empty when it has none.
QString FirstChildValue(const QDomElement& aElement) {
    return aElement.firstChild().nodeValue();
}

// The required child element; raises when it is missing or empty.
QDomElement RequiredChild(const QDomElement& aParent, const QString& aName) {
    const QDomElement child = aParent.firstChildElement(aName);
    if (child.isNull() || !child.hasChildNodes())
        throw Exception(QString::fromLatin1(kInvalidFormat));
    return child;
}

// An installer element with its id, version, url and signature; false when one
// of them is missing or the url or signature element has no content.
bool ReadInstaller(const QDomElement& aElement, TInstallerInfo& aInfo) {
    if (!aElement.hasAttribute(QStringLiteral("id")) ||
        !aElement.hasAttribute(QStringLiteral("version")))
        return false;
    const QDomElement url = aElement.firstChildElement(QStringLiteral("url"));
    const QDomElement signature = aElement.firstChildElement(QStringLiteral("signature"));
    if (url.isNull() || signature.isNull() || !url.hasChildNodes() || !signature.hasChildNodes())
        return false;
    bool ok = false;
    aInfo.ID = aElement.attribute(QStringLiteral("id")).trimmed().toInt(&ok);
    if (!ok) aInfo.ID = 0;
    aInfo.Version = aElement.attribute(QStringLiteral("version"));
    aInfo.URL = FirstChildValue(url);
    aInfo.Signature = FirstChildValue(signature);
    const QDomElement noCache = aElement.firstChildElement(QStringLiteral("nocache"));
    if (!noCache.isNull()) aInfo.NoCache = FirstChildValue(noCache);
    return true;
}

}  // namespace

void TUpdateInfo::LoadFromStream(const QByteArray& aBytes) {
    fInstallers.clear();
    fUpdateText.clear();
    fHasUpdates = false;
    QDomDocument document = CreateXMLDocument();
    QString error;
    if (!document.setContent(aBytes, &error)) throw Exception(error);
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("versioninfo"))
        throw Exception(QString::fromLatin1(kInvalidFormat));
    if (!root.hasAttribute(QStringLiteral("version")) ||
        root.attribute(QStringLiteral("version")) > QLatin1String(kHighestVersion))
        throw Exception(QString::fromLatin1(kUnsupportedFormat));
    fHasUpdates =
        FirstChildValue(RequiredChild(root, QStringLiteral("haveupdate"))) == QLatin1String("true");
    fUpdateText = Trim(FirstChildValue(RequiredChild(root, QStringLiteral("updateinfo"))));
    for (QDomElement element = root.firstChildElement(QStringLiteral("installer"));
         !element.isNull(); element = element.nextSiblingElement(QStringLiteral("installer"))) {
        auto installer = std::make_unique<TInstallerInfo>();
        if (ReadInstaller(element, *installer)) fInstallers.push_back(std::move(installer));
    }
}

const TInstallerInfo* TUpdateInfo::GetInstallerInfo(int aID) const {
    for (const auto& installer : fInstallers)
        if (installer->ID == aID) return installer.get();
    return nullptr;
}

}  // namespace qm
