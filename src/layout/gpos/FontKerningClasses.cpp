/*
 * Turns kerning class text into TFontKerningClass objects and back into text. The load paths end
 * in LoadFromText, which decodes the bytes, counts lines and hands each line that is neither blank
 * nor a comment to ReadLine. There the line is cut into fields, and ReadMembers resolves the items
 * against the font's code points or the classes already in the list. Because "@" looks back in the
 * list, order matters, and SaveToText puts an included class ahead of the classes that include it.
 * Format errors pass through Error, which raises or warns according to the mode set at
 * construction; file errors raise in either mode.
 */
#include "layout/gpos/FontKerningClasses.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

#include "fontdata/FontException.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "rtl/Encoding.h"
#include "rtl/SaveFileCommit.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// Kerning classes are a few kilobytes; a file far beyond that is not one.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
// The fourth field is the text after the last ";", so a written line ends with one: A;l;$0041;
// splits into A, l, $0041 and an empty field.
constexpr int kFieldCount = 4;

// Control characters such as tab and carriage return count as blank too; a no-break space (0xA0)
// does not.
bool IsBlank(QChar aChar) {
    return aChar.unicode() <= 0x20;
}

// The line cut at ";" outside double quotes; the quotes stay in the fields.
QStringList SplitFields(const QString& aLine) {
    QStringList fields;
    QString field;
    // A doubled quote flips this twice and leaves it as it was, so "" inside a quoted field does
    // not end it. A quote left open takes the rest of the line, separators included, into one
    // field.
    bool quoted = false;
    for (const QChar c : aLine) {
        if (c == u'"') quoted = !quoted;
        if (c == u';' && !quoted) {
            fields << field;
            field.clear();
        } else
            field += c;
    }
    // The last field is added even when empty, so n separators give n + 1 fields.
    fields << field;
    return fields;
}

// A field that is one quoted text loses its quotes ("" inside is one quote).
QString Unquoted(const QString& aField) {
    const QString field = Trim(aField);
    // The length test keeps a single quote character, which both starts and ends the text, from
    // being taken for an empty quoted field.
    if (field.size() < 2 || !field.startsWith(u'"') || !field.endsWith(u'"')) return field;
    QString text;
    // The loop stops before the closing quote. "a""b" gives a"b, while "a"b" has a lone quote
    // inside and comes back unchanged, outer quotes included.
    for (qsizetype i = 1; i + 1 < field.size(); ++i) {
        if (field[i] == u'"') {
            // A lone quote inside means the field was not one quoted text.
            if (i + 2 >= field.size() || field[i + 1] != u'"') return field;
            ++i;
        }
        text += field[i];
    }
    return text;
}

// The members cut at commas and blanks; a quoted item may hold either. Two
// commas with nothing between them give an empty item.
QStringList SplitMembers(const QString& aField) {
    QStringList items;
    const qsizetype n = aField.size();
    qsizetype i = 0;
    // Set from a comma until the next item. It tells a separating comma from one with nothing
    // before it: ,a,,b, gives an empty item, a, empty, b, empty, while a field of blanks gives no
    // items.
    bool afterComma = false;
    while (true) {
        while (i < n && IsBlank(aField[i]))
            ++i;
        if (i >= n) {
            if (afterComma) items << QString();
            break;
        }
        if (aField[i] == u',') {
            if (afterComma || items.isEmpty()) items << QString();
            afterComma = true;
            ++i;
            continue;
        }
        QString item;
        if (aField[i] == u'"') {
            // The item ends at its closing quote even without a separator, so "a"b gives the two
            // items a and b. Without a closing quote it runs to the end of the field.
            for (++i; i < n; ++i) {
                if (aField[i] == u'"') {
                    if (i + 1 < n && aField[i + 1] == u'"') {
                        item += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += aField[i];
            }
        } else
            for (; i < n && aField[i] != u',' && !IsBlank(aField[i]); ++i)
                item += aField[i];
        items << item;
        afterComma = false;
    }
    return items;
}

// "$" followed by one to eight hexadecimal digits.
bool ParseHexCodePoint(const QString& aItem, uint32_t& aValue) {
    // Eight digits are the most that fit in 32 bits; the ninth character is the "$".
    if (aItem.size() < 2 || aItem.size() > 9) return false;
    bool ok = false;
    aValue = aItem.mid(1).toUInt(&ok, 16);
    // toUInt in base 16 also takes a 0x prefix, which the digit test turns away.
    return ok && std::all_of(aItem.begin() + 1, aItem.end(), [](QChar c) {
               return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
           });
}

// Tells whether plain text would read back differently: a leading "#" turns a line into a comment,
// blanks at the ends are trimmed, and inside the members field commas and blanks separate items.
bool NeedsQuotes(const QString& aText, bool aInMembers) {
    if (aText.isEmpty() || aText.startsWith(u'#')) return true;
    for (const QChar c : aText)
        if (c == u'"' || c == u';' || (aInMembers && (c == u',' || IsBlank(c)))) return true;
    return IsBlank(aText.front()) || IsBlank(aText.back());
}

// The inverse of Unquoted and of the quoted branch in SplitMembers: a"b is written as "a""b", and
// an empty text as a pair of quotes.
QString Quoted(const QString& aText, bool aInMembers) {
    if (!NeedsQuotes(aText, aInMembers)) return aText;
    QString text = aText;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

// Any letter but l and r reads back as both sides, so b needs no case of its own in ReadLine.
QChar SideLetter(TFontKernDirection aDirection) {
    switch (aDirection) {
        case fkdLeft:
            return u'l';
        case fkdRight:
            return u'r';
        case fkdBoth:
            break;
    }
    return u'b';
}

}  // namespace

// --- one class

TFontKerningClass::TFontKerningClass(const QString& aName, TFontKernDirection aDirection)
    : fName(aName), fDirection(aDirection) {}

// A null glyph gets the same false as a duplicate. ReadLine relies on the duplicate test when it
// counts distinct glyphs.
bool TFontKerningClass::AddGlyph(TGlyphContainer* aGlyph) {
    if (aGlyph == nullptr || std::find(fGlyphs.begin(), fGlyphs.end(), aGlyph) != fGlyphs.end())
        return false;
    fGlyphs.push_back(aGlyph);
    return true;
}

void TFontKerningClass::AddSubClass(const TFontKerningClass* aClass) {
    if (aClass != nullptr) fSubClasses.push_back(aClass);
}

// --- the list

TFontKerningClasses::TFontKerningClasses(TFontContainer* aFontContainer, TErrors aErrors)
    : fFontContainer(aFontContainer), fErrors(aErrors) {}

TFontKerningClasses::~TFontKerningClasses() = default;

TFontKerningClass* TFontKerningClasses::FindByName(const QString& aName) const {
    for (const auto& item : fClasses)
        if (item->Name() == aName) return item.get();
    return nullptr;
}

// The returned pointer stays valid while the list grows, since the vector moves the owning
// pointers and not the classes. The references held in SubClasses depend on this.
TFontKerningClass* TFontKerningClasses::Add(std::unique_ptr<TFontKerningClass> aClass) {
    fClasses.push_back(std::move(aClass));
    return fClasses.back().get();
}

// In Raise mode control does not come back to the caller, so the return or continue after a call
// to Error is the lenient path.
void TFontKerningClasses::Error(const QString& aFormat, const TVarRecs& aArgs) const {
    if (fErrors == TErrors::Raise) RaiseFontExceptionFmt(aFormat, aArgs);
    TWarningCollector::AddFmt(aFormat, aArgs);
}

void TFontKerningClasses::LoadFromFile(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        RaiseFontExceptionFmt(QStringLiteral("Cannot open the kerning class file \"%s\": %s"),
                              {aFileName, file.errorString()});
    // Tested before readAll, so an oversized file is not taken into memory.
    if (file.size() > kMaxFileSize)
        RaiseFontExceptionFmt(
            QStringLiteral("The kerning class file \"%s\" is too large (%d bytes)."),
            {aFileName, int64_t(file.size())});
    const QByteArray bytes = file.readAll();
    // readAll has no way to report a failure and returns the bytes it got; without this test a
    // partly read file would load as a shorter list.
    if (file.error() != QFileDevice::NoError)
        RaiseFontExceptionFmt(QStringLiteral("Cannot read the kerning class file \"%s\": %s"),
                              {aFileName, file.errorString()});
    LoadFromText(bytes);
}

void TFontKerningClasses::LoadFromStream(TStream& aStream) {
    aStream.SetPosition(0);
    LoadFromText(aStream.ReadAll());
}

void TFontKerningClasses::LoadFromText(const QByteArray& aBytes) {
    const QString text = DecodeTextWithPreamble(aBytes, TTextEncoding::UTF8);
    fLineNumber = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        // Counted before blank and comment lines are skipped, so messages give the line number an
        // editor shows. When a strict load raises, the classes of the earlier lines stay in the
        // list.
        ++fLineNumber;
        QString trimmed = Trim(line.toString());
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) continue;
        ReadLine(trimmed);
    }
}

void TFontKerningClasses::ReadLine(const QString& aLine) {
    const QStringList fields = SplitFields(aLine);
    if (fields.size() != kFieldCount) {
        Error(QStringLiteral(
                  "Line %u does not contain the right amount of columns (%d found %d expected)"),
              {fLineNumber, int(fields.size()), kFieldCount});
        return;
    }
    const QString side = Unquoted(fields[1]);
    const TFontKernDirection direction = side.compare(u"l", Qt::CaseInsensitive) == 0   ? fkdLeft
                                         : side.compare(u"r", Qt::CaseInsensitive) == 0 ? fkdRight
                                                                                        : fkdBoth;
    // The class joins the list after its members are read, so an "@" with its own name can find an
    // earlier class of that name but not itself.
    auto item = std::make_unique<TFontKerningClass>(Unquoted(fields[0]), direction);
    // The field is passed with its quotes, because they belong to single items and not to the
    // field.
    const QStringList members = SplitMembers(fields[2]);
    ReadMembers(members, *item);
    // One glyph alone makes no group: A;l;$0041; is dropped, and so is a line naming the same
    // glyph twice. A line with an empty members field is kept as an empty class.
    if (item->Glyphs().size() >= 2 || !item->SubClasses().empty() || members.isEmpty())
        Add(std::move(item));
}

void TFontKerningClasses::ReadMembers(const QStringList& aItems, TFontKerningClass& aClass) {
    for (qsizetype i = 0; i < aItems.size(); ++i) {
        const QString& item = aItems[i];
        // Tells whether the item was resolved. If the first one is not, the class is still empty
        // when this method returns, and ReadLine drops it because the members field was not.
        // Unresolved items further on are passed over without a message.
        bool named = false;
        if (item.isEmpty()) {
            Error(QStringLiteral("Invalid fileformat! Empty item in members on line %d"),
                  {int(fLineNumber)});
            continue;
        }
        TGlyphContainer* glyph = nullptr;
        // This test comes before the prefix tests, so a lone "$" or "@" means the glyph of that
        // character. A character beyond 0xFFFF takes two QChars, hence the surrogate pair.
        if (item.size() == 1 ||
            (item.size() == 2 && item[0].isHighSurrogate() && item[1].isLowSurrogate())) {
            named = fFontContainer != nullptr &&
                    fFontContainer->GlyphByCodepoint(int32_t(item.toUcs4().front()), glyph);
        } else if (item.startsWith(u'$')) {
            uint32_t codePoint = 0;
            if (!ParseHexCodePoint(item, codePoint)) {
                Error(QStringLiteral("Invalid unicode value \"%s\" on line %d"),
                      {item, int(fLineNumber)});
                continue;
            }
            // The bound also keeps the cast to a signed number from going negative for values such
            // as $FFFFFFFF, which the parser accepts.
            named = codePoint <= 0x10FFFF && fFontContainer != nullptr &&
                    fFontContainer->GlyphByCodepoint(int32_t(codePoint), glyph);
        } else if (item.startsWith(u'@')) {
            if (const TFontKerningClass* included = FindByName(item.mid(1))) {
                aClass.AddSubClass(included);
                named = true;
            }
        }
        if (glyph != nullptr) aClass.AddGlyph(glyph);
        // A line that starts with something unknown is not a class of this font.
        if (i == 0 && !named) return;
    }
}

QByteArray TFontKerningClasses::SaveToText() const {
    QString text = QStringLiteral(
        "# Kerning classes: name; side (l, r or b); members ($code point, @earlier class);\n");
    // A class is written after the classes it includes, since the reader only
    // finds classes of earlier lines.
    std::vector<const TFontKerningClass*> written, open;
    // Writes depth first. The open list holds the classes on the current path, so meeting one
    // again is a cycle; the written list holds finished ones, so a class included twice gets one
    // line. If A includes B and stands before it, B is written first.
    const auto write = [&](const auto& aSelf, const TFontKerningClass* aClass) -> void {
        if (std::find(written.begin(), written.end(), aClass) != written.end()) return;
        if (std::find(open.begin(), open.end(), aClass) != open.end())
            RaiseFontExceptionFmt(QStringLiteral("The kerning class \"%s\" includes itself."),
                                  {aClass->Name()});
        open.push_back(aClass);
        QStringList members;
        for (const TGlyphContainer* glyph : aClass->Glyphs()) {
            if (glyph->CodePoints().Count() == 0)
                RaiseFontExceptionFmt(
                    QStringLiteral("The glyph \"%s\" of the kerning class \"%s\" has no code "
                                   "point: the file names glyphs by their code points."),
                    {glyph->Name(), aClass->Name()});
            members << u'$' + UIntToHex(uint32_t(glyph->CodePoints().Items(0)), 4);
        }
        for (const TFontKerningClass* included : aClass->SubClasses()) {
            // The reader takes the first class of a name, so a second class of the same name, or
            // one outside this list, would come back as a different class.
            if (FindByName(included->Name()) != included)
                RaiseFontExceptionFmt(
                    QStringLiteral("The kerning class \"%s\" includes \"%s\", which the file "
                                   "cannot name."),
                    {aClass->Name(), included->Name()});
            // Has to run before this class's own line is appended to the text, since that puts the
            // included line above it.
            aSelf(aSelf, included);
            // The "@" goes inside the quotes, because the reader strips them before it looks at
            // the first character: a class named a b is written as "@a b".
            members << Quoted(u'@' + included->Name(), true);
        }
        open.pop_back();
        written.push_back(aClass);
        text += Quoted(aClass->Name(), false) + u';' + SideLetter(aClass->Direction()) + u';' +
                members.join(u',') + QStringLiteral(";\n");
    };
    for (const auto& item : fClasses)
        write(write, item.get());
    return text.toUtf8();
}

void TFontKerningClasses::SaveToStream(TStream& aStream) const {
    aStream.WriteBytes(SaveToText());
}

void TFontKerningClasses::SaveToFile(const QString& aFileName) const {
    // The text is complete before the file is opened, so a class that cannot be written raises
    // without touching the disk.
    const QByteArray bytes = SaveToText();
    QSaveFile file(aFileName);
    // A short write counts as a failure. Unless the commit is reached, QSaveFile drops its
    // temporary file and the old file remains.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !CommitSaveFile(file))
        RaiseFontExceptionFmt(QStringLiteral("Cannot write the kerning class file \"%s\": %s"),
                              {aFileName, file.errorString()});
}

}  // namespace qm
