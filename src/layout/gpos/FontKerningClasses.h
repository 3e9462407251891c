#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "rtl/Format.h"

namespace qm {

class TFontContainer;
class TGlyphContainer;
class TStream;

enum TFontKernDirection { fkdBoth, fkdLeft, fkdRight };

// A named group of glyphs that kerns alike on one side. Other classes of the
// same list may be included by reference.
class TFontKerningClass {
public:
    TFontKerningClass(const QString& aName, TFontKernDirection aDirection);

    const QString& Name() const { return fName; }
    TFontKernDirection Direction() const { return fDirection; }
    // The member glyphs in the order added, each once; the font owns them.
    const std::vector<TGlyphContainer*>& Glyphs() const { return fGlyphs; }
    // Classes of the same list this one includes; the list owns them.
    const std::vector<const TFontKerningClass*>& SubClasses() const { return fSubClasses; }

    // False when the glyph is a member already.
    bool AddGlyph(TGlyphContainer* aGlyph);
    void AddSubClass(const TFontKerningClass* aClass);

private:
    QString fName;
    TFontKernDirection fDirection;
    std::vector<TGlyphContainer*> fGlyphs;
    std::vector<const TFontKerningClass*> fSubClasses;
};

// Kerning classes of one font, read from and written to a small text file.
// One class a line, four fields separated by ";" (a field may be quoted with
// double quotes, "" standing for a quote inside):
//   name ; side ("l" left, "r" right, anything else both) ; members ; (unused)
// Members are separated by commas or blanks: a single character (the glyph
// mapped to it), "$" and a hexadecimal code point, or "@" and the name of a
// class defined on an earlier line. "#" starts a comment line. Text is UTF-8
// unless a byte-order mark says otherwise.
class TFontKerningClasses {
public:
    // A lenient list reports a format error as a warning and reads on; a
    // strict one raises it as a FontException.
    enum class TErrors { Warn, Raise };

    explicit TFontKerningClasses(TFontContainer* aFontContainer, TErrors aErrors = TErrors::Warn);
    ~TFontKerningClasses();
    TFontKerningClasses(const TFontKerningClasses&) = delete;
    TFontKerningClasses& operator=(const TFontKerningClasses&) = delete;

    qsizetype Count() const { return qsizetype(fClasses.size()); }
    TFontKerningClass* Items(qsizetype aIndex) const { return fClasses[size_t(aIndex)].get(); }
    // The first class of exactly this name (case counts), or nil.
    TFontKerningClass* FindByName(const QString& aName) const;
    TFontKerningClass* Add(std::unique_ptr<TFontKerningClass> aClass);

    // Appends the classes of the text; the classes already held stay.
    void LoadFromStream(TStream& aStream);
    void LoadFromFile(const QString& aFileName);
    void LoadFromText(const QByteArray& aBytes);
    // Writes every class in the format read above, UTF-8. A member glyph without
    // a code point cannot be named in the file: the save raises a FontException
    // naming it and writes nothing. The file is replaced only once written whole.
    void SaveToStream(TStream& aStream) const;
    void SaveToFile(const QString& aFileName) const;
    QByteArray SaveToText() const;

private:
    void ReadLine(const QString& aLine);
    void ReadMembers(const QStringList& aItems, TFontKerningClass& aClass);
    void Error(const QString& aFormat, const TVarRecs& aArgs) const;

    TFontContainer* fFontContainer;
    TErrors fErrors;
    std::vector<std::unique_ptr<TFontKerningClass>> fClasses;
    // The 1-based number of the line being read.
    uint32_t fLineNumber = 0;
};

}  // namespace qm
