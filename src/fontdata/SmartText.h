#pragma once

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/ObjectEx.h"
#include "core/threading/TimerManager.h"
#include "rtl/ObjectList.h"

namespace qm {

enum TCharType : uint8_t { ctChar, ctGlyph, ctEmpty, ctNewline, ctPlaceholder };

enum TCursorAction : uint8_t {
    caCut,
    caCopy,
    caPaste,
    caSelectAll,
    caSelectNone,
    caLeftChar,
    caRightChar,
    caUp,
    caDown,
    caLeft,
    caRight,
    caBOL,
    caEOL,
    caHome,
    caEnd,
    caBack,
    caDelete
};

// One entry of an editable preview text.
class TSmartCharDestination;

class TSmartChar : public TObjectEx {
public:
    TSmartChar(TCharType aCharType, int32_t aCodePoint, const QString& aGlyphName);
    TSmartChar(const TSmartChar&) = delete;
    TSmartChar& operator=(const TSmartChar&) = delete;
    // Positions still linked to the entry forget it.
    ~TSmartChar() override;

    TCharType CharType() const { return fCharType; }
    int32_t CodePoint() const { return fCodePoint; }
    const QString& GlyphName() const { return fGlyphName; }
    bool InSelection() const { return fInSelection; }
    // The shaped glyph position that shows this entry; written by the glyph run.
    TObjectEx* Destination() const { return fDestination; }
    void SetDestination(TObjectEx* aValue) { fDestination = aValue; }

    void Update(int32_t aCodePoint, const QString& aGlyphName);
    void Clear() { fCharType = ctEmpty; }
    uint32_t AsUCS4() const;
    bool IsCharacter() const { return fCharType == ctChar || fCharType == ctGlyph; }

private:
    friend class TSmartText;
    friend class TSmartCharDestination;
    TCharType fCharType;
    int32_t fCodePoint;
    QString fGlyphName;
    bool fInSelection = false;
    TObjectEx* fDestination = nullptr;
    std::vector<TSmartCharDestination*> fLinks;
};

// A shaped glyph position as the text needs to know it to turn shaping results
// into explicit glyph entries. The glyph run's slots provide it.
// The link between a position and its entry holds in both directions: an
// entry that goes clears the links of its positions, and a position that goes
// clears its entry's destination when that still names it, so neither side
// is ever left with a stale pointer.
class TSmartCharDestination {
public:
    TSmartCharDestination() = default;
    TSmartCharDestination(const TSmartCharDestination&) = delete;
    TSmartCharDestination& operator=(const TSmartCharDestination&) = delete;
    virtual ~TSmartCharDestination() {
        // Most positions come from plain text and never link an entry.
        if (fSmartChar != nullptr || !fMoreChars.empty()) Unlink();
    }
    // The entry the position came from, or none.
    TSmartChar* SourceSmartChar() const { return fSmartChar; }
    // The glyphs (preferred code point, -1 without one, and name), in order,
    // that the position's segment made of the same entry; aOwnIndex is the
    // position's own place among them.
    virtual void GlyphsOfSource(std::vector<std::pair<int32_t, QString>>& aGlyphs,
                                qsizetype& aOwnIndex) const = 0;

protected:
    // Links the position aSelf to aChar (none allowed) and makes it the
    // entry's destination.
    void LinkSmartChar(TSmartChar* aChar, TObjectEx* aSelf);
    // Makes aSelf the destination of a further entry it shows (a position
    // made of several entries), kept until the position goes.
    void LinkAnotherSmartChar(TSmartChar* aChar, TObjectEx* aSelf);

private:
    friend class TSmartChar;
    void Unlink();
    void Forget(TSmartChar* aChar);
    TSmartChar* fSmartChar = nullptr;
    TObjectEx* fSelf = nullptr;
    std::vector<TSmartChar*> fMoreChars;
};

// The editable content of a text preview: at most 1024 entries with a cursor,
// a selection, clipboard commands and a plain-text form in which glyph names
// are "/" escapes. Main thread only.
class TSmartText : public TObjectEx {
public:
    static constexpr qsizetype kMaxEntries = 1024;

    TSmartText();
    ~TSmartText() override;

    qsizetype Count() const { return fItems.Count(); }
    TSmartChar* Items(qsizetype aIndex) const { return fItems.Items(aIndex); }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

    int32_t SelStart() const { return fSelStart; }
    void SetSelStart(int32_t aValue);
    int32_t SelEnd() const { return fSelEnd; }
    void SetSelEnd(int32_t aValue);
    int32_t SelCount() const;
    void SetSelCount(int32_t aValue);
    // The cursor is the selection's end.
    int32_t Current() const { return fSelEnd; }
    void SetCurrent(int32_t aValue) { SetSelStart(aValue); }
    TSmartChar* CurrentChar() const;
    void SetCurrentChar(TSmartChar* aValue);
    bool HasSelection() const { return fSelStart != fSelEnd; }
    QString Text() const;
    const TNotifyEvent& OnChange() const { return fOnChange; }
    void SetOnChange(const TNotifyEvent& aValue) { fOnChange = aValue; }

    TSmartChar* AddChar(int32_t aCodePoint, bool aMakeCurrent);
    TSmartChar* AddGlyph(const QString& aGlyphName, bool aMakeCurrent);
    TSmartChar* AddCharacter(int32_t aCodePoint, const QString& aGlyphName, bool aMakeCurrent);
    TSmartChar* AddNewline();
    TSmartChar* AddPlaceholder();
    // Reads the plain-text form; every entry read is made current.
    void AddText(const QString& aText);
    void ClearCurrentChar();
    void SetCurrentCharEx(int32_t aCodePoint, const QString& aGlyphName);
    // Whether anything changed; OnChange fires only then.
    bool ChangeCurrent(TCursorAction aAction, bool aSelection);
    // Replaces the entries a shaped glyph position came from by the glyphs
    // shaping made of them. Raises "Invalid class typecast" for an object
    // that is not a glyph position; a position without an entry changes nothing.
    void ForceCharacter(TObjectEx* aGlyphPositioning);

private:
    TSmartChar* Insert(TCharType aCharType, int32_t aCodePoint, const QString& aGlyphName,
                       bool aMakeCurrent);
    void DeleteSelection();
    void UpdateSelection();
    // Stores both ends as given; false when they did not change.
    bool MoveSelection(int32_t aStart, int32_t aEnd);
    void Changed();
    // The plain-text form of aCount entries from aFirst.
    QString RangeText(qsizetype aFirst, qsizetype aCount) const;
    void ReadText(const QString& aText);

    TObjectList<TSmartChar> fItems;
    int32_t fSelStart = 0;
    int32_t fSelEnd = 0;
    TNotifyEvent fOnChange;
};

}  // namespace qm
