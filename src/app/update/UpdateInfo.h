#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace qm {

// One installer the update server offers. Only its URL is used (the page a
// link opens); Signature and NoCache belong to a download, which the program
// leaves to the browser, and are read only as parts of the reply.
struct TInstallerInfo {
    int ID = 0;
    QString Version;
    QString URL;
    QString Signature;
    QString NoCache;
};

// The update server's answer: whether a newer version exists, the release note
// (simple markup) and the installers its links refer to.
class TUpdateInfo {
public:
    // Reads the XML reply. Raises "Invalid versioninfo format" for another root
    // element or a missing "haveupdate" or "updateinfo", "Unsupported
    // versioninfo format" for a document version above "0.1", and the XML
    // reader's message for a document that is not well-formed. An installer
    // lacking one of its required parts is skipped.
    void LoadFromStream(const QByteArray& aBytes);

    // The installer with that id; nullptr when there is none.
    const TInstallerInfo* GetInstallerInfo(int aID) const;

    bool HasUpdates() const { return fHasUpdates; }
    const QString& UpdateText() const { return fUpdateText; }
    const std::vector<std::unique_ptr<TInstallerInfo>>& Installers() const { return fInstallers; }

private:
    std::vector<std::unique_ptr<TInstallerInfo>> fInstallers;
    QString fUpdateText;
    bool fHasUpdates = false;
};

}  // namespace qm
