#pragma once

#include <QString>
#include <cstdint>

#include "rtl/ObjectList.h"

namespace qm {

class TFontTemplate;
class TStream;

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
    // built-ins. The file is written only when there was none to read.
    void LoadFromFile();
    // Replaces "templates.dat" atomically.
    void SaveToFile();
    // Loads the built-ins and every readable document; True when every document
    // of the stream was read.
    bool LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;
    void Assign(const TFontTemplates& aSource);

    static QString LibraryFileName();
    static QString OlderLibraryFileName();

    // The three built-in templates, read-only.
    static TFontTemplate* CreateBasicCharacterSet();
    static TFontTemplate* CreateBasicAndExtendedCharacters();
    static TFontTemplate* CreateSignatures();

private:
    TObjectList<TFontTemplate> TheTemplates;
};

}  // namespace qm
