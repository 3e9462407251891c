#pragma once

// The pages of a completed multi-page template, each parked in a PNG file of
// its own (in the run's page folder) so that only the page on screen stays in
// memory; the generation worker reads the files.

#include <QString>
#include <cstdint>

#include "rtl/ObjectList.h"

class QImage;

namespace qm {

class TMPPage {
public:
    TMPPage();
    ~TMPPage();
    TMPPage(const TMPPage&) = delete;
    TMPPage& operator=(const TMPPage&) = delete;

    // Deletes the page file of a valid page; the page is no longer valid and
    // has no file name.
    void Clear();
    // The image in memory has changed: it must be written again.
    void Modified() { FChanged = true; }
    // The image in memory is the page file's again (the caller read it back).
    void Restored() { FChanged = false; }
    // Writes aImage to a new page file, which becomes the page's; the page's
    // older file is deleted once the new one is whole. When the new file
    // cannot be written this raises EFCreateError and the page stays as it
    // was: its file, name and size, valid or not.
    void SaveTemp(const QImage& aImage);

    const QString& OrgFilename() const { return FOrgFilename; }
    void SetOrgFilename(const QString& aValue) { FOrgFilename = aValue; }
    const QString& TmpFilename() const { return FTmpFilename; }
    bool Changed() const { return FChanged; }
    bool Valid() const { return FValid; }
    int32_t Height() const { return FHeight; }
    int32_t Width() const { return FWidth; }

private:
    QString FOrgFilename;
    QString FTmpFilename;
    bool FChanged = false;
    bool FValid = false;
    int32_t FHeight = 0;
    int32_t FWidth = 0;
};

class TMPPages {
public:
    TMPPages();
    ~TMPPages();
    TMPPages(const TMPPages&) = delete;
    TMPPages& operator=(const TMPPages&) = delete;

    qsizetype Count() const { return ThePages.Count(); }
    // Clears the list (deleting every page file), adds aCount empty pages and
    // selects the first when there is one.
    void SetCount(qsizetype aCount);
    TMPPage* Items(qsizetype aIndex) const { return ThePages.Items(aIndex); }
    TMPPage* GetItem(qsizetype aIndex) const { return Items(aIndex); }
    // The first page is valid.
    bool Valid() const;
    // There is a page and every page is valid.
    bool AllValid() const;
    void Clear();

    // The page shown; -1 when there is none.
    int32_t ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int32_t aValue) { FItemIndex = aValue; }

private:
    int32_t FItemIndex = -1;
    TObjectList<TMPPage> ThePages;
};

}  // namespace qm
