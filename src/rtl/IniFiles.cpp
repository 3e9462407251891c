/*
 * Keeps INI text as an ordered list of named sections, each with its own list of lines, and
 * carries it between memory and file. Loading decodes the bytes, parses them through SetStrings
 * and keeps the result of GetStrings as a snapshot, which UpdateFile compares with the current
 * content to decide whether to write. Lookups search the sections in order, then the key within
 * the lines of the section found. The typed readers and writers only convert text around
 * ReadString and WriteString.
 */
#include "rtl/IniFiles.h"

#include <QFileInfo>

#include "rtl/Encoding.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"

namespace qm {

TMemIniFile::TMemIniFile(const QString& aFileName) : fFileName(aFileName) {
    if (fFileName.isEmpty() || !QFileInfo::exists(fFileName)) return;
    TFileStream file(fFileName, fmOpenRead | fmShareDenyWrite);
    const QByteArray bytes = file.ReadAll();
    fWriteBOM = DetectPreamble(bytes, fEncoding) > 0;
    TStringList lines;
    lines.SetText(DecodeTextWithPreamble(bytes, TTextEncoding::Auto, &fEncoding));
    SetStrings(lines.ToQStringList());
    // The snapshot comes from the parsed sections, not from the raw lines, so that comments or
    // spacing in the file do not look like a change to UpdateFile.
    fInFile = GetStrings();
    fFileRead = true;
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::SetCaseSensitive(bool aValue) {
    if (aValue == fCaseSensitive) return;
    fCaseSensitive = aValue;
    // Each section's list looks up keys by itself, so the flag has to reach the lists that already
    // exist; AddSection hands it to later ones. Sections whose names now become equal are not
    // merged.
    for (auto& section : fSections)
        section->Lines.SetCaseSensitive(aValue);
}

bool TMemIniFile::SameName(const QString& a, const QString& b) const {
    return fCaseSensitive ? a == b : SameText(a, b);
}

TMemIniFile::TSection* TMemIniFile::FindSection(const QString& aSection) const {
    // The first match wins: when a name occurs twice, lookups do not reach the later section,
    // though GetStrings still writes it.
    for (const auto& section : fSections)
        if (SameName(section->Name, aSection)) return section.get();
    return nullptr;
}

TMemIniFile::TSection& TMemIniFile::AddSection(const QString& aSection) {
    auto section = std::make_unique<TSection>();
    section->Name = aSection;
    section->Lines.SetCaseSensitive(fCaseSensitive);
    // The vector holds pointers, so the returned reference stays valid when later sections make it
    // grow.
    fSections.push_back(std::move(section));
    return *fSections.back();
}

QString TMemIniFile::ReadString(const QString& aSection, const QString& aIdent,
                                const QString& aDefault) const {
    const TSection* section = FindSection(aSection);
    if (!section) return aDefault;
    const int index = section->Lines.IndexOfName(aIdent);
    if (index < 0) return aDefault;
    return section->Lines.ValueFromIndex(index);
}

void TMemIniFile::WriteString(const QString& aSection, const QString& aIdent,
                              const QString& aValue) {
    TSection* section = FindSection(aSection);
    if (!section) section = &AddSection(aSection);
    const QString line = aIdent + u'=' + aValue;
    const int index = section->Lines.IndexOfName(aIdent);
    if (index >= 0)
        section->Lines.SetStrings(index, line);
    else
        section->Lines.Add(line);
}

int32_t TMemIniFile::ReadInteger(const QString& aSection, const QString& aIdent,
                                 int32_t aDefault) const {
    // A missing key arrives as an empty string, which is not a number and so gives aDefault.
    return StrToIntDef(ReadString(aSection, aIdent, QString()), aDefault);
}

void TMemIniFile::WriteInteger(const QString& aSection, const QString& aIdent, int32_t aValue) {
    WriteString(aSection, aIdent, IntToStr(aValue));
}

bool TMemIniFile::ReadBool(const QString& aSection, const QString& aIdent, bool aDefault) const {
    return ReadInteger(aSection, aIdent, aDefault ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& aSection, const QString& aIdent, bool aValue) {
    WriteString(aSection, aIdent, aValue ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TMemIniFile::SectionExists(const QString& aSection) const {
    return FindSection(aSection) != nullptr;
}

bool TMemIniFile::ValueExists(const QString& aSection, const QString& aIdent) const {
    const TSection* section = FindSection(aSection);
    return section && section->Lines.IndexOfName(aIdent) >= 0;
}

QStringList TMemIniFile::ReadSection(const QString& aSection) const {
    QStringList keys;
    if (const TSection* section = FindSection(aSection))
        for (int i = 0; i < section->Lines.Count(); ++i) {
            const QString name = section->Lines.Names(i);
            // Lines without a name are left out here but still appear in ReadSectionValues.
            if (!name.isEmpty()) keys.append(name);
        }
    return keys;
}

QStringList TMemIniFile::ReadSections() const {
    QStringList names;
    for (const auto& section : fSections)
        names.append(section->Name);
    return names;
}

QStringList TMemIniFile::ReadSectionValues(const QString& aSection) const {
    const TSection* section = FindSection(aSection);
    return section ? section->Lines.ToQStringList() : QStringList();
}

void TMemIniFile::EraseSection(const QString& aSection) {
    for (auto it = fSections.begin(); it != fSections.end(); ++it)
        if (SameName((*it)->Name, aSection)) {
            // Erasing invalidates the iterator, so the loop ends here; a second section of the
            // same name stays and is found from then on.
            fSections.erase(it);
            return;
        }
}

void TMemIniFile::DeleteKey(const QString& aSection, const QString& aIdent) {
    if (TSection* section = FindSection(aSection)) {
        const int index = section->Lines.IndexOfName(aIdent);
        if (index >= 0) section->Lines.Delete(index);
    }
}

void TMemIniFile::Clear() {
    fSections.clear();
}

QStringList TMemIniFile::GetStrings() const {
    QStringList lines;
    for (const auto& section : fSections) {
        lines.append(u'[' + section->Name + u']');
        lines.append(section->Lines.ToQStringList());
        lines.append(QString());
    }
    return lines;
}

void TMemIniFile::SetStrings(const QStringList& aLines) {
    Clear();
    TSection* current = nullptr;
    for (const QString& raw : aLines) {
        const QString line = Trim(raw);
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
            current = &AddSection(Trim(line.mid(1, line.size() - 2)));
            continue;
        }
        if (!current) continue;
        // The first "=" splits the line, so a value may hold more of them: " Path = a=b " is
        // stored as "Path=a=b".
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0)
            current->Lines.Add(Trim(line.left(eq)) + u'=' + Trim(line.mid(eq + 1)));
        else
            current->Lines.Add(line);
    }
}

void TMemIniFile::UpdateFile() const {
    if (fFileName.isEmpty()) return;
    const QStringList content = GetStrings();
    // A file whose values did not change keeps its bytes: comments, blank lines
    // and bytes of another encoding that reading dropped or could not tell apart
    // stay as they were.
    if (fFileRead && content == fInFile) return;
    TStringList lines(content);
    // Written back in the encoding the whole file was read in, so that the bytes
    // of every value read stay the same; only text that encoding cannot hold
    // makes the file UTF-8.
    const QString text = lines.Text();
    // A character the encoding cannot hold comes back changed from the round trip, so the texts
    // differ.
    const bool keep = DecodeText(EncodeText(text, fEncoding), fEncoding) == text;
    if (!keep) {
        fEncoding = TTextEncoding::UTF8;
        fWriteBOM = false;
    }
    lines.SetWriteBOM(fWriteBOM);
    lines.SaveToFile(fFileName, fEncoding);
    // Set only after the save, so that an exception there leaves the old snapshot and a later call
    // tries again.
    fInFile = content;
    fFileRead = true;
}

}  // namespace qm
