/*
 * Loads script ranges from text lines and finds the range, and through it the script tag, of a
 * character. LoadFromStream adds one range per readable line, notes each tag not yet listed in
 * fScripts and finally sorts by start code. GetScriptBlock bisects that order, which works only
 * while the ranges do not overlap, and GetScript reduces its result to the tag.
 */
#include "fontdata/unicode/UnicodeScripts.h"

#include <QFileInfo>
#include <QHash>

#include "fontdata/unicode/UnicodeDataText.h"
#include "rtl/Streams.h"

namespace qm {

TUnicodeScripts* UnicodeScripts = nullptr;

namespace {

// Text that is not a hexadecimal number gives -1.
int32_t HexOrMinusOne(QByteArrayView aText) {
    int32_t value;
    return ucd::TryHex(ucd::Trim(aText), value) ? value : -1;
}

QString DisplayName(const QString& aFileName) {
    // This name needs a hyphen, which the general rule cannot give: it turns "Old_Italic" into
    // "Old Italic".
    if (aFileName == QLatin1String("Phags_Pa")) return QStringLiteral("Phags-Pa");
    QString name = aFileName;
    return name.replace(QLatin1Char('_'), QLatin1Char(' '));
}

}  // namespace

qsizetype TScriptList::IndexOfScript(const TOpenTypeScriptTag& aScript) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->Script == aScript) return i;
    return -1;
}

TUnicodeScripts::TUnicodeScripts() : fScripts(std::make_unique<TScriptList>()) {}

TUnicodeScripts::~TUnicodeScripts() = default;

void TUnicodeScripts::LoadFromFile(const QString& TheFilename) {
    // A missing file counts as no data: the list is emptied and no stream is opened.
    if (!QFileInfo::exists(TheFilename)) {
        Clear();
        return;
    }
    TFileStream stream(TheFilename, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TUnicodeScripts::LoadFromStream(TStream& fsData) {
    const QByteArray text = ucd::ReadText(fsData);
    Clear();
    // Every script name recurs on many lines; each is resolved once.
    struct TResolved {
        QString Name;
        TOpenTypeScriptTag Script;
    };
    QHash<QByteArray, TResolved> resolved;
    ucd::ForEachLine(text, [&](QByteArrayView aLine) {
        QByteArrayView rest = aLine;
        QByteArrayView range = ucd::Trim(ucd::ExtractField(rest, ';'));
        if (range.isEmpty() || range.startsWith('#')) return;
        const int32_t start = HexOrMinusOne(ucd::ExtractField(range, ".."));
        // The extraction above leaves in range what follows the "..". Nothing is left for a single
        // code point such as "00AA", so its end is its start.
        const int32_t end = range.isEmpty() ? start : HexOrMinusOne(range);
        // Also drops an unreadable end, since -1 lies below any accepted start.
        if (start < 0 || end < start) return;

        const QByteArray fileName = ucd::Trim(ucd::ExtractField(rest, '#')).toByteArray();
        auto found = resolved.constFind(fileName);
        if (found == resolved.constEnd()) {
            const QString name = ucd::ToString(fileName);
            // The tag is looked up by the spelling of the data, underscores included; only the
            // shown name is changed.
            found = resolved.insert(fileName, {DisplayName(name), ScriptNameToTag(name)});
        }
        auto script = std::make_unique<TUnicodeScript>();
        script->StartCode = start;
        script->EndCode = end;
        script->Name = found->Name;
        script->Script = found->Script;
        // Keeps one item per tag, in the order in which the tags first appear in the text.
        if (fScripts->IndexOfScript(script->Script) < 0)
            fScripts->AddNew<TUnicodeScriptItem>()->Script = script->Script;
        Add(std::move(script));
    });
    Sort([](const TUnicodeScript* a, const TUnicodeScript* b) {
        return int64_t(a->StartCode) < int64_t(b->StartCode);
    });
}

TUnicodeScript* TUnicodeScripts::GetScriptBlock(int64_t aCharMapping) const {
    qsizetype lo = 0;
    // Inclusive bound: an empty list gives -1, so the loop does not run and the result is nullptr.
    qsizetype hi = Count() - 1;
    while (hi >= lo) {
        const qsizetype mid = (lo + hi) / 2;
        TUnicodeScript* range = Items(mid);
        // A character in a gap ends the loop: with ranges 0 to 64 and 97 to 122, 80 moves lo to 1,
        // then hi to 0.
        if (aCharMapping < range->StartCode)
            hi = mid - 1;
        else if (aCharMapping > range->EndCode)
            lo = mid + 1;
        else
            return range;
    }
    return nullptr;
}

TOpenTypeScriptTag TUnicodeScripts::GetScript(int64_t aCharMapping) const {
    const TUnicodeScript* range = GetScriptBlock(aCharMapping);
    return range ? range->Script : TOpenTypeScriptTag(kScriptKindNone);
}

}  // namespace qm
