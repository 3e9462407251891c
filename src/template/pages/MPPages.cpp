#include "template/pages/MPPages.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>

#include "rtl/Exceptions.h"
#include "template/pages/ImageFiles.h"
#include "template/pages/PageFolder.h"

namespace qm {

namespace {

// The pages are only read back by the program: fast compression (zlib level 1).
constexpr int kPagePngQuality = 89;

}  // namespace

TMPPage::TMPPage() = default;

TMPPage::~TMPPage() {
    Clear();
}

void TMPPage::Clear() {
    // A name kept after its file went would be handed to generation as the
    // page, which could then not read it.
    if (FValid) QFile::remove(FTmpFilename);
    FTmpFilename.clear();
    FValid = false;
}

void TMPPage::SaveTemp(const QImage& aImage) {
    const QImage opaque = OpaqueOverWhite(aImage);
    QFile file;
    const QString name = TPageFolder::CreatePageFile(file);
    QImageWriter writer(&file, "png");
    writer.setQuality(kPagePngQuality);
    const bool written = writer.write(opaque);
    const QString reason =
        file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(name);
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(name, reason));
    }
    if (FValid) QFile::remove(FTmpFilename);
    FTmpFilename = name;
    FChanged = false;
    FValid = true;
    FWidth = aImage.width();
    FHeight = aImage.height();
}

TMPPages::TMPPages() = default;
TMPPages::~TMPPages() = default;

void TMPPages::SetCount(qsizetype aCount) {
    Clear();
    for (qsizetype i = 0; i < aCount; ++i)
        ThePages.Add(std::make_unique<TMPPage>());
    FItemIndex = aCount > 0 ? 0 : -1;
}

bool TMPPages::Valid() const {
    return Count() > 0 && Items(0)->Valid();
}

bool TMPPages::AllValid() const {
    if (Count() == 0) return false;
    for (qsizetype i = 0; i < Count(); ++i)
        if (!Items(i)->Valid()) return false;
    return true;
}

void TMPPages::Clear() {
    ThePages.Clear();
    FItemIndex = -1;
}

}  // namespace qm
