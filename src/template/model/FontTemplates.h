#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "rtl/ObjectList.h"

namespace qm {

class TFontTemplate;
class TStream;

// A template of the library that could not be read.
struct TUnreadTemplate {
    // Its place among the library's templates, from 1.
    int32_t Number = 0;
    // Its name, when its document gave one before the damage.
    QString Name;
};

// How a read of the template library ended.
struct TTemplateLibraryRead {
    // Why the library was not read whole, in English for the log; empty when it was.
    QString Reason;
    // The documents that are there but could not be read, in the library's order.
    std::vector<TUnreadTemplate> Unread;
    // The number of the template from which on nothing could be read (1: none
    // was); 0 when the reading reached the library's end.
    int32_t UnreadFrom = 0;
    // The copy LoadFromFile kept of a library not read whole; empty when none
    // could be kept.
    QString KeptCopy;

    bool Whole() const { return Reason.isEmpty(); }
};

// The template library: the three built-in templates first, then the user's
// own, kept in "templates.dat" in the settings folder.
class TFontTemplates {
public:
    TFontTemplates();
    ~TFontTemplates();
    TFontTemplates(const TFontTemplates&) = delete;
    TFontTemplates& operator=(const TFontTemplates&) = delete;

    qsizetype Count() const { return TheTemplates.Count(); }
    TFontTemplate* Items(qsizetype aIndex) const { return TheTemplates.Items(aIndex); }
    TFontTemplate* GetItem(qsizetype aIndex) const { return Items(aIndex); }

    void Add(TFontTemplate* aTemplate);
    // Frees the template; its former index, or -1.
    qsizetype Remove(TFontTemplate* aTemplate);
    void Clear();
    void AddBuiltIns();

    // Reads "templates.dat" (or an older "templates3.dat"). A damaged document
    // is left out and the others are kept; a file that cannot be read leaves the
    // built-ins. The file is written only when there was none to read. As the
    // next save would replace the user's templates that were not read, a library
    // not read whole is first copied into the settings folder under a name of
    // its own (UnreadableCopyName) and the failure is logged; the caller tells
    // the user.
    TTemplateLibraryRead LoadFromFile();
    // Replaces "templates.dat" atomically.
    void SaveToFile();
    // Loads the built-ins and every readable document. A library of another
    // version, or with a negative count, leaves the built-ins.
    TTemplateLibraryRead LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;
    void Assign(const TFontTemplates& aSource);

    static QString LibraryFileName();
    static QString OlderLibraryFileName();
    // Where a library not read whole, whose bytes are aBytes, is kept:
    // "templates.unreadable.dat" in the settings folder, or with "-2", "-3" ...
    // before ".dat" when that name holds another file. A copy of the same bytes
    // kept at an earlier start is named again rather than copied anew.
    static QString UnreadableCopyName(const QByteArray& aBytes);
    // The first of those names that is free, for a file whose bytes are unknown.
    static QString UnreadableCopyName();

    // The three built-in templates, read-only.
    static TFontTemplate* CreateBasicCharacterSet();
    static TFontTemplate* CreateBasicAndExtendedCharacters();
    static TFontTemplate* CreateSignatures();

private:
    // aBytes null: a free name only.
    static QString UnreadableCopyName(const QByteArray* aBytes);

    TObjectList<TFontTemplate> TheTemplates;
};

}  // namespace qm
