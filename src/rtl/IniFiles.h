#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "rtl/StringList.h"

namespace qm {

// Delphi's in-memory INI file: the sections live in memory, read from the file
// when it is created and written back only by UpdateFile. Section and key names
// ignore ASCII case unless CaseSensitive is set.
//
// Text form: "[section]" lines start sections; every other line of a section is
// kept, "key=value" lines with blanks trimmed around the key and the value. Empty
// lines, ";" comment lines and lines before the first section are dropped.
class TMemIniFile {
public:
    // An empty file name gives an empty INI that UpdateFile does not write. A file
    // that does not exist gives an empty INI too; a file that exists but cannot be
    // read raises EFOpenError.
    explicit TMemIniFile(const QString& aFileName = QString());
    virtual ~TMemIniFile();
    TMemIniFile(const TMemIniFile&) = delete;
    TMemIniFile& operator=(const TMemIniFile&) = delete;

    const QString& FileName() const { return fFileName; }
    bool CaseSensitive() const { return fCaseSensitive; }
    void SetCaseSensitive(bool aValue);

    // aDefault when the section or key is missing.
    QString ReadString(const QString& aSection, const QString& aIdent,
                       const QString& aDefault) const;
    // Every write of the typed writers below goes through WriteString.
    virtual void WriteString(const QString& aSection, const QString& aIdent, const QString& aValue);

    // Decimal, or hexadecimal with "$" or "0x"; aDefault when the value is not a
    // number.
    int32_t ReadInteger(const QString& aSection, const QString& aIdent, int32_t aDefault) const;
    void WriteInteger(const QString& aSection, const QString& aIdent, int32_t aValue);
    // A number other than 0 is True; a missing or non-numeric value gives aDefault.
    bool ReadBool(const QString& aSection, const QString& aIdent, bool aDefault) const;
    // Written as "1" or "0".
    void WriteBool(const QString& aSection, const QString& aIdent, bool aValue);

    bool SectionExists(const QString& aSection) const;
    bool ValueExists(const QString& aSection, const QString& aIdent) const;
    // The keys of a section, in file order (empty when there is no such section).
    QStringList ReadSection(const QString& aSection) const;
    QStringList ReadSections() const;
    // The "key=value" lines of a section.
    QStringList ReadSectionValues(const QString& aSection) const;
    void EraseSection(const QString& aSection);
    void DeleteKey(const QString& aSection, const QString& aIdent);
    void Clear();

    // The whole INI as lines, each section followed by an empty line.
    QStringList GetStrings() const;
    // Replaces the content with the parsed lines.
    void SetStrings(const QStringList& aLines);
    // Writes the content to FileName (atomically) in the encoding the file was
    // read in, with its byte-order mark if it had one; a new file, or text the
    // file's code page cannot hold, is written as UTF-8. Nothing when FileName is
    // empty or when the content is what the file already holds.
    void UpdateFile() const;

private:
    struct TSection {
        QString Name;
        TStringList Lines;
    };

    TSection* FindSection(const QString& aSection) const;
    TSection& AddSection(const QString& aSection);
    bool SameName(const QString& a, const QString& b) const;

    QString fFileName;
    // How the file is encoded and what it holds, as last read or written.
    mutable TTextEncoding fEncoding = TTextEncoding::UTF8;
    mutable bool fWriteBOM = false;
    mutable QStringList fInFile;
    mutable bool fFileRead = false;
    bool fCaseSensitive = false;
    std::vector<std::unique_ptr<TSection>> fSections;
};

}  // namespace qm
