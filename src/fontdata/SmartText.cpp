#include "fontdata/SmartText.h"

#include <QList>
#include <algorithm>

#include "platform/Clipboard.h"

namespace qm {

namespace {

constexpr char32_t kLF = 10;
constexpr char32_t kCR = 13;

void AppendCodePoint(QString& aText, int32_t aCodePoint) {
    if (aCodePoint < 0 || aCodePoint > 0x10FFFF) return;
    const char32_t c = char32_t(aCodePoint);
    aText += QString::fromUcs4(&c, 1);
}

}  // namespace

// --- TSmartChar

TSmartChar::TSmartChar(TCharType aCharType, int32_t aCodePoint, const QString& aGlyphName)
    : fCharType(aCharType), fCodePoint(aCodePoint), fGlyphName(aGlyphName) {}

TSmartChar::~TSmartChar() {
    for (TSmartCharDestination* link : fLinks)
        link->Forget(this);
}

void TSmartChar::Update(int32_t aCodePoint, const QString& aGlyphName) {
    fCharType = aCodePoint < 0 ? ctGlyph : ctChar;
    fCodePoint = aCodePoint;
    fGlyphName = aGlyphName;
}

uint32_t TSmartChar::AsUCS4() const {
    switch (fCharType) {
        case ctChar:
            return uint32_t(fCodePoint);
        case ctNewline:
            return kCR;
        default:
            return '?';
    }
}

void TSmartCharDestination::Unlink() {
    for (TSmartChar* more : fMoreChars) {
        std::erase(more->fLinks, this);
        if (more->fDestination == fSelf) more->fDestination = nullptr;
    }
    fMoreChars.clear();
    if (fSmartChar == nullptr) return;
    std::erase(fSmartChar->fLinks, this);
    if (fSmartChar->fDestination == fSelf) fSmartChar->fDestination = nullptr;
    fSmartChar = nullptr;
}

void TSmartCharDestination::Forget(TSmartChar* aChar) {
    if (fSmartChar == aChar) fSmartChar = nullptr;
    std::erase(fMoreChars, aChar);
}

void TSmartCharDestination::LinkAnotherSmartChar(TSmartChar* aChar, TObjectEx* aSelf) {
    fSelf = aSelf;
    if (aChar == nullptr || aChar == fSmartChar ||
        std::find(fMoreChars.begin(), fMoreChars.end(), aChar) != fMoreChars.end())
        return;
    fMoreChars.push_back(aChar);
    aChar->fLinks.push_back(this);
    aChar->fDestination = aSelf;
}

void TSmartCharDestination::LinkSmartChar(TSmartChar* aChar, TObjectEx* aSelf) {
    Unlink();
    fSelf = aSelf;
    fSmartChar = aChar;
    if (aChar == nullptr) return;
    aChar->fLinks.push_back(this);
    aChar->fDestination = aSelf;
}

// --- TSmartText

TSmartText::TSmartText() = default;

TSmartText::~TSmartText() = default;

void TSmartText::SetSelStart(int32_t aValue) {
    fSelStart = std::clamp<int32_t>(aValue, 0, int32_t(Count()));
    fSelEnd = fSelStart;
    UpdateSelection();
}

void TSmartText::SetSelEnd(int32_t aValue) {
    fSelEnd = std::clamp<int32_t>(aValue, 0, int32_t(Count()));
    UpdateSelection();
}

int32_t TSmartText::SelCount() const {
    return std::abs(fSelEnd - fSelStart);
}

void TSmartText::SetSelCount(int32_t aValue) {
    fSelEnd = int32_t(std::min<qsizetype>(Count(), qsizetype(fSelStart) + std::max(0, aValue)));
    UpdateSelection();
}

TSmartChar* TSmartText::CurrentChar() const {
    return fSelEnd >= 0 && fSelEnd < Count() ? fItems.Items(fSelEnd) : nullptr;
}

void TSmartText::SetCurrentChar(TSmartChar* aValue) {
    SetCurrent(int32_t(std::max<qsizetype>(0, fItems.IndexOf(aValue))));
}

void TSmartText::UpdateSelection() {
    const int32_t low = std::min(fSelStart, fSelEnd);
    const int32_t high = std::max(fSelStart, fSelEnd);
    for (qsizetype i = 0; i < Count(); ++i)
        fItems.Items(i)->fInSelection = i >= low && i < high;
}

void TSmartText::Changed() {
    if (fOnChange) fOnChange(this);
}

void TSmartText::DeleteSelection() {
    if (!HasSelection()) return;
    const int32_t low = std::min(fSelStart, fSelEnd);
    for (int32_t i = 0, n = SelCount(); i < n; ++i)
        fItems.Delete(low);
    SetCurrent(low);
}

TSmartChar* TSmartText::Insert(TCharType aCharType, int32_t aCodePoint, const QString& aGlyphName,
                               bool aMakeCurrent) {
    DeleteSelection();
    if (Count() >= kMaxEntries) return nullptr;
    auto entry = std::make_unique<TSmartChar>(aCharType, aCodePoint, aGlyphName);
    TSmartChar* result = entry.get();
    if (Current() < Count())
        fItems.Insert(Current(), std::move(entry));
    else
        fItems.Add(std::move(entry));
    if (aMakeCurrent) SetCurrent(Current() + 1);
    return result;
}

TSmartChar* TSmartText::AddChar(int32_t aCodePoint, bool aMakeCurrent) {
    TSmartChar* result = Insert(ctChar, aCodePoint, QString(), aMakeCurrent);
    Changed();
    return result;
}

TSmartChar* TSmartText::AddGlyph(const QString& aGlyphName, bool aMakeCurrent) {
    TSmartChar* result = Insert(ctGlyph, -1, aGlyphName, aMakeCurrent);
    Changed();
    return result;
}

TSmartChar* TSmartText::AddCharacter(int32_t aCodePoint, const QString& aGlyphName,
                                     bool aMakeCurrent) {
    return aCodePoint < 1 ? AddGlyph(aGlyphName, aMakeCurrent) : AddChar(aCodePoint, aMakeCurrent);
}

TSmartChar* TSmartText::AddNewline() {
    TSmartChar* result = Insert(ctNewline, -1, QString(), true);
    Changed();
    return result;
}

TSmartChar* TSmartText::AddPlaceholder() {
    TSmartChar* result = Insert(ctPlaceholder, -1, QString(), true);
    Changed();
    return result;
}

void TSmartText::AddText(const QString& aText) {
    ReadText(aText);
    Changed();
}

void TSmartText::ReadText(const QString& aText) {
    const QList<uint> text = aText.toUcs4();
    bool inEscape = false;
    bool nameStarted = false;
    QString name;
    // Ends an escape: the glyph named, or the slash alone.
    const auto endEscape = [&]() {
        if (name.isEmpty())
            Insert(ctChar, '/', QString(), true);
        else
            Insert(ctGlyph, -1, name, true);
        inEscape = false;
        name.clear();
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = text[i];
        if (!inEscape) {
            if (c == kLF)
                Insert(ctNewline, -1, QString(), true);
            else if (c == '/') {
                inEscape = true;
                nameStarted = false;
                name.clear();
            } else if (c >= 32)
                Insert(ctChar, int32_t(c), QString(), true);
            ++i;
            continue;
        }
        if (c == kLF) {
            endEscape();
            Insert(ctNewline, -1, QString(), true);
            ++i;
        } else if (c == '/') {
            if (name.isEmpty()) {
                Insert(ctChar, '/', QString(), true);
                inEscape = false;
                ++i;
            } else {
                endEscape();  // the slash opens the next escape
            }
        } else if (c == '?' && !nameStarted) {
            Insert(ctPlaceholder, -1, QString(), true);
            inEscape = false;
            ++i;
        } else if (c >= 33 && c <= 126 && c != '\\') {
            name += QChar(char16_t(c));
            nameStarted = true;
            ++i;
        } else {
            endEscape();
            if (c == ' ' || c == '\\') ++i;
        }
    }
    // A text that ends inside an escape still gives its glyph (or the slash).
    if (inEscape) endEscape();
}

QString TSmartText::RangeText(qsizetype aFirst, qsizetype aCount) const {
    QString result;
    const qsizetype last = std::min(Count(), aFirst + aCount);
    bool nameOpen = false;
    for (qsizetype i = std::max<qsizetype>(0, aFirst); i < last; ++i) {
        const TSmartChar* entry = fItems.Items(i);
        if (entry->fCharType == ctEmpty) continue;
        // A name followed by a printable ASCII character would take it in (or
        // lose a blank or backslash to the reader): the reader consumes one blank.
        if (nameOpen && entry->fCharType == ctChar && entry->fCodePoint >= 32 &&
            entry->fCodePoint <= 126 && entry->fCodePoint != '/')
            result += ' ';
        nameOpen = false;
        switch (entry->fCharType) {
            case ctChar:
                if (entry->fCodePoint == '/')
                    result += QStringLiteral("//");
                else
                    AppendCodePoint(result, entry->fCodePoint);
                break;
            case ctGlyph:
                result += '/' + entry->fGlyphName;
                nameOpen = true;
                break;
            case ctNewline:
                result += QStringLiteral("\r\n");
                break;
            case ctPlaceholder:
                result += QStringLiteral("/?");
                break;
            case ctEmpty:
                break;
        }
    }
    return result;
}

QString TSmartText::Text() const {
    return RangeText(0, Count());
}

void TSmartText::ClearCurrentChar() {
    if (TSmartChar* entry = CurrentChar()) entry->Clear();
    Changed();
}

void TSmartText::SetCurrentCharEx(int32_t aCodePoint, const QString& aGlyphName) {
    if (TSmartChar* entry = CurrentChar())
        entry->Update(aCodePoint, aGlyphName);
    else if (Current() == Count()) {
        if (aCodePoint < 0)
            Insert(ctGlyph, -1, aGlyphName, false);
        else
            Insert(ctChar, aCodePoint, QString(), false);
    }
    Changed();
}

bool TSmartText::MoveSelection(int32_t aStart, int32_t aEnd) {
    if (aStart == fSelStart && aEnd == fSelEnd) return false;
    fSelStart = aStart;
    fSelEnd = aEnd;
    UpdateSelection();
    return true;
}

bool TSmartText::ChangeCurrent(TCursorAction aAction, bool aSelection) {
    const int32_t count = int32_t(Count());
    const int32_t oldStart = fSelStart;
    const int32_t oldEnd = fSelEnd;
    int32_t end = fSelEnd;
    bool changed = false;
    switch (aAction) {
        case caCut:
        case caCopy:
            if (!HasSelection()) return false;
            ClipboardSetText(RangeText(std::min(fSelStart, fSelEnd), SelCount()));
            if (aAction == caCut) DeleteSelection();
            changed = true;
            break;
        case caPaste: {
            QString text;
            if (!ClipboardGetText(text)) return false;
            DeleteSelection();
            ReadText(text);
            changed = true;
            break;
        }
        case caBack:
            if (HasSelection())
                DeleteSelection();
            else if (Current() >= 1) {
                SetCurrent(Current() - 1);
                fItems.Delete(Current());
            } else
                return false;
            changed = true;
            break;
        case caDelete:
            if (HasSelection())
                DeleteSelection();
            else if (Current() < count)
                fItems.Delete(Current());
            else
                return false;
            changed = true;
            break;
        case caSelectAll:
        case caSelectNone:
            if (!MoveSelection(0, aAction == caSelectAll ? count : 0)) return false;
            changed = true;
            break;
        default: {
            switch (aAction) {
                case caLeftChar:
                    if (CurrentChar() == nullptr)
                        end = 0;
                    else
                        for (int32_t i = oldEnd - 1; i >= 0; --i)
                            if (fItems.Items(i)->IsCharacter()) {
                                end = i;
                                break;
                            }
                    break;
                case caRightChar:
                    if (CurrentChar() == nullptr)
                        end = 0;
                    else
                        for (int32_t i = oldEnd + 1; i < count; ++i)
                            if (fItems.Items(i)->IsCharacter()) {
                                end = i;
                                break;
                            }
                    break;
                case caUp:
                case caHome:
                    end = 0;
                    break;
                case caDown:
                case caEnd:
                    end = count;
                    break;
                case caLeft:
                    end = std::max(0, oldEnd - 1);
                    break;
                case caRight:
                    end = std::min(count, oldEnd + 1);
                    break;
                case caBOL:
                    end = 0;
                    for (int32_t i = std::min(oldEnd, count) - 1; i >= 0; --i)
                        if (fItems.Items(i)->CharType() == ctNewline) {
                            end = i + 1;
                            break;
                        }
                    break;
                case caEOL:
                    end = count;
                    for (int32_t i = std::max(oldEnd, 0); i < count; ++i)
                        if (fItems.Items(i)->CharType() == ctNewline) {
                            end = i;
                            break;
                        }
                    break;
                default:
                    break;
            }
            if (!MoveSelection(aSelection ? oldStart : end, end)) return false;
            changed = true;
            break;
        }
    }
    if (changed) Changed();
    return changed;
}

void TSmartText::ForceCharacter(TObjectEx* aGlyphPositioning) {
    auto* position = dynamic_cast<TSmartCharDestination*>(aGlyphPositioning);
    if (position == nullptr) throw EInvalidOperation(QStringLiteral("Invalid class typecast"));
    TSmartChar* source = position->SourceSmartChar();
    // Without an entry there is nothing to replace (and no place to insert).
    if (source == nullptr || !fItems.Contains(source)) return;
    std::vector<std::pair<int32_t, QString>> glyphs;
    qsizetype ownIndex = -1;
    position->GlyphsOfSource(glyphs, ownIndex);
    const auto replaced = [&](const TSmartChar* aEntry) {
        return aEntry == source || aEntry->fDestination == aGlyphPositioning;
    };
    qsizetype removed = 0;
    for (const TSmartChar* entry : fItems)
        if (replaced(entry)) ++removed;
    // The replacement happens whole or not at all: glyphs cut off at the
    // entry limit would lose what the user sees.
    if (Count() - removed + qsizetype(glyphs.size()) > kMaxEntries) {
        Changed();
        return;
    }
    // The entries go first, so that a replacement that fits is never cut
    // short by the limit; the glyphs take the place of the position's entry.
    qsizetype place = fItems.IndexOf(source);
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        if (!replaced(fItems.Items(i))) continue;
        if (i < place) --place;
        fItems.Delete(i);
    }
    SetCurrent(int32_t(place));
    TSmartChar* remembered = nullptr;
    for (qsizetype i = 0; i < qsizetype(glyphs.size()); ++i) {
        const int32_t code = glyphs[size_t(i)].first;
        TSmartChar* made = code < 1 ? Insert(ctGlyph, -1, glyphs[size_t(i)].second, true)
                                    : Insert(ctChar, code, QString(), true);
        if (i == ownIndex) remembered = made;
    }
    SetCurrentChar(remembered);
    Changed();
}

}  // namespace qm
