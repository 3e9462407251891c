// libFuzzer target: text read into string lists (every encoding, with and
// without a mark), their comma, delimited and name-value forms, and INI files.
// Saved as UTF-8 and read again, a list must give back the same lines.
#include <QTemporaryDir>

#include "FuzzSupport.h"
#include "rtl/IniFiles.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

using namespace qm;

namespace {
fuzz::TStats gStats{"string lists and INI"};

// Tells whether the text holds half of a surrogate pair, which UTF-8 cannot represent, so such
// text is exempt from the round-trip checks. A high half followed by a low half is skipped as one
// character. A high half at the end of the text, or before an ordinary letter, gives true, and so
// does a low half with nothing before it.
bool HasLoneSurrogate(const QString& aText) {
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText[i];
        if (c.isHighSurrogate() && i + 1 < aText.size() && aText[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    ++gStats.Runs;
    if (aSize == 0) return 0;
    const uint8_t mode = aData[0];
    const QByteArray bytes = fuzz::Bytes(aData + 1, aSize - 1);
    const TTextEncoding encodings[] = {TTextEncoding::Auto, TTextEncoding::UTF8,
                                       TTextEncoding::UTF16LE, TTextEncoding::UTF16BE,
                                       TTextEncoding::Windows1252};
    fuzz::Guard(gStats, [&] {
        TStringList list;
        TBytesStream stream(bytes);
        // The mode byte is used twice: 0x12 is 18, so 18 % 5 = 3 picks UTF16BE, and its bit 0x10
        // later picks the comma form over the delimited one.
        list.LoadFromStream(stream, encodings[mode % 5]);
        TMemoryStream saved;
        list.SaveToStream(saved);
        saved.SetPosition(0);
        TStringList again;
        again.LoadFromStream(saved);
        if (!HasLoneSurrogate(list.Text()) && again.ToQStringList() != list.ToQStringList())
            fuzz::Finding("saving and loading changed the lines");

        TStringList parsed;
        const QString text = list.Text();
        if (mode & 0x10)
            parsed.SetCommaText(text);
        else
            parsed.SetDelimitedText(text);
        // The list's own comma text is fed back to the parser, so the parser also meets text in
        // the form the writer produces.
        parsed.SetCommaText(parsed.CommaText());
        for (qsizetype i = 0; i < std::min<qsizetype>(list.Count(), 8); ++i)
            list.Values(list.Names(i));
    });
    // A separate guard lets the INI part run on the same bytes even when the list part was
    // refused.
    fuzz::Guard(gStats, [&] {
        // The folder is made once per process and the same file is overwritten by each run, which
        // avoids creating a directory for every input.
        static QTemporaryDir folder;
        const QString path = folder.path() + QStringLiteral("/fuzz.ini");
        {
            // The inner block closes the file before the INI reader opens it by path.
            TFileStream file(path, fmCreate);
            file.WriteBytes(bytes);
        }
        TMemIniFile ini(path);
        const QStringList sections = ini.ReadSections();
        for (const QString& section : sections.mid(0, 4))
            for (const QString& key : ini.ReadSection(section).mid(0, 4)) {
                ini.ReadInteger(section, key, 0);
                ini.ReadBool(section, key, false);
            }
        // Taken before the file is written, so the reread is compared with what the first read
        // gave and not with anything the update might alter.
        const QStringList before = ini.GetStrings();
        ini.UpdateFile();
        TMemIniFile reread(path);
        if (!HasLoneSurrogate(before.join(QString())) && reread.GetStrings() != before)
            fuzz::Finding("writing an INI file back changed its content");
    });
    return 0;
}
