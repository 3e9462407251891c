/*
 * Converts the repository's data to XML and back, and moves that XML to and from disk. The writer
 * walks languages, elements and exclusions in one pass; the parser descends through the same
 * nesting and fills one TRepositoryData. Both directions share the state-name tables and the time
 * format, so changing either changes how existing files are read. Saving writes a snapshot and
 * stores the new modification time only after the file is committed. Loading parses the complete
 * file first and hands the result to the repository in a single call.
 */
#include "core/language/TranslationMasterFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "core/language/TranslationRepository.h"
#include "rtl/DateTime.h"
#include "rtl/SaveFileCommit.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

// Tool name and version go into the meta block for information only: ReadMeta consumes both texts
// without looking at them.
const QString kToolName = QStringLiteral("Quillmark translation repository");
const QString kToolVersion = QStringLiteral("1");
// Used for writing and for parsing, so the two must stay in step. The text carries milliseconds
// but no time zone.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

// Both tables are indexed by the enumerator's number: NameOf goes from state to name and Choice
// from position back to state. The order must therefore follow the enums; moving an entry would
// silently change the meaning of saved files.
const char* const kLanguageStates[] = {"default", "included", "excluded", "dangling"};
const char* const kElementStates[] = {"notused", "used", "ignored"};

// The name of aValue in its table; empty for a value past the table's end.
template <typename E, size_t N>
QString NameOf(const char* const (&aNames)[N], E aValue) {
    // The cast is to an unsigned type, so a negative value becomes a huge index and also ends up
    // as the empty name.
    const auto index = size_t(aValue);
    return index < N ? QString(QLatin1String(aNames[index])) : QString();
}

// Counterpart of the parser's Time(): the parts from DecodeDateTime pass through a QDateTime only
// to get the shared text format.
QString TimeText(TDateTime aTime) {
    uint16_t year, month, day, hour, minute, second, ms;
    DecodeDateTime(aTime, year, month, day, hour, minute, second, ms);
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms))
        .toString(kTimeFormat);
}

QString BoolText(bool aValue) {
    return aValue ? QStringLiteral("true") : QStringLiteral("false");
}

// Single-use parser whose reader position is the state shared by its methods. Each Read method
// starts with the reader on its element's start tag and must leave it on the matching end tag,
// because the caller's NextChild loop continues from there. Attributes have to be fetched before
// the first move to a child.
class TMasterFileParser {
public:
    explicit TMasterFileParser(const QByteArray& aXml) : fXml(aXml) {}

    TRepositoryData Parse() {
        // The first call steps from the start of the document to the root element; every later
        // call looks for children of the element just entered.
        if (!NextChild()) Fail(QStringLiteral("The file holds no element"));
        if (fXml.name() != QLatin1String("project"))
            Fail(QStringLiteral("The root element is \"%1\", not \"project\"")
                     .arg(fXml.name().toString()));
        while (NextChild()) {
            if (fXml.name() == QLatin1String("meta"))
                ReadMeta();
            else if (fXml.name() == QLatin1String("data"))
                ReadData();
            else
                Unexpected();
        }
        // The loop above stops at the root's end tag. Reading on to the end of the input makes the
        // reader notice malformed content after it, such as a second root element; an error also
        // ends this loop and is raised by CheckXml.
        while (!fXml.atEnd())
            fXml.readNext();
        CheckXml();
        // Moves the result out, so Parse can be called only once per parser.
        return std::move(fData);
    }

private:
    // The line is where the reader stands now, so call this before reading further. Being
    // noreturn, it lets functions such as Choice end without a return value.
    [[noreturn]] void Fail(const QString& aReason) const {
        throw EMasterFileError(QStringLiteral("Translation master file, line %1: %2")
                                   .arg(fXml.lineNumber())
                                   .arg(aReason));
    }

    // The stream reader records errors instead of throwing them, and afterwards merely reports
    // that there is nothing more. Without this check after each read, a cut-short file would look
    // like one that ended normally.
    void CheckXml() const {
        if (fXml.hasError()) Fail(fXml.errorString());
    }

    // The next child element of the current one; false at its end.
    bool NextChild() {
        // False means either the parent's end tag or an XML error; CheckXml turns the second case
        // into an exception, so callers can take false as a regular end.
        const bool found = fXml.readNextStartElement();
        CheckXml();
        return found;
    }

    [[noreturn]] void Unexpected() const {
        Fail(QStringLiteral("Unexpected element \"%1\"").arg(fXml.name().toString()));
    }

    // Reads up to the element's end tag. A child element inside the text is an XML error here,
    // since readElementText accepts none by default.
    QString Text() {
        const QString text = fXml.readElementText();
        CheckXml();
        return text;
    }

    // Tells a missing attribute from an empty one: value="" is returned as an empty text, while a
    // missing one raises unless aRequired is false. Works on the reader's current start tag only.
    QString Attribute(const char* aName, bool aRequired = true) const {
        const QXmlStreamAttributes attributes = fXml.attributes();
        const QLatin1String name(aName);
        if (!attributes.hasAttribute(name)) {
            if (aRequired)
                Fail(QStringLiteral("The element \"%1\" lacks the attribute \"%2\"")
                         .arg(fXml.name().toString(), name));
            return {};
        }
        return attributes.value(name).toString();
    }

    // For attributes that serve as keys: Attribute lets name="" pass, this does not.
    QString Name(const char* aAttribute) const {
        const QString name = Attribute(aAttribute);
        if (name.isEmpty())
            Fail(QStringLiteral("The element \"%1\" has an empty \"%2\"")
                     .arg(fXml.name().toString(), QLatin1String(aAttribute)));
        return name;
    }

    // Returns the position of the text in the table as the enum value, so "used" in kElementStates
    // gives E(1). The comparison is exact, including upper and lower case.
    template <typename E, size_t N>
    E Choice(const char* aAttribute, const char* const (&aNames)[N]) const {
        const QString value = Attribute(aAttribute);
        for (size_t i = 0; i < N; ++i)
            if (value == QLatin1String(aNames[i])) return E(i);
        Fail(QStringLiteral("Unknown %1 \"%2\"").arg(QLatin1String(aAttribute), value));
    }

    // toInt clears ok for an empty text, for anything that is not a number and for one too large
    // for an int; "-5" converts and is refused by the second test.
    int Size(const char* aAttribute) const {
        bool ok;
        const int value = Attribute(aAttribute).toInt(&ok);
        if (!ok || value < 0)
            Fail(QStringLiteral("The %1 is not a whole number of at least 0")
                     .arg(QLatin1String(aAttribute)));
        return value;
    }

    // The position in the table is the truth value, so "false" must stay first. Texts such as "1"
    // or "True" are refused.
    bool Bool(const char* aAttribute) const {
        static const char* const kNames[] = {"false", "true"};
        return Choice<int>(aAttribute, kNames) == 1;
    }

    // Unlike a language file, which falls back on Form2a, a master file names a
    // rule the writer knows.
    TPluralForms PluralForms() const {
        // PluralFormsFromName does not report an unknown name but returns a fallback rule.
        // Converting the rule back exposes that: "nosuch" comes back as a different name and is
        // refused.
        const QString name = Attribute("pluralforms");
        const TPluralForms rule = PluralFormsFromName(name);
        if (PluralFormsName(rule) != name)
            Fail(QStringLiteral("Unknown pluralforms \"%1\"").arg(name));
        return rule;
    }

    // An empty element means no time and gives 0. Otherwise the text must match kTimeFormat and
    // also be a date that TryEncodeDateTime can represent.
    TDateTime Time() {
        const QString text = Text();
        if (text.isEmpty()) return 0;
        const QDateTime time = QDateTime::fromString(text, kTimeFormat);
        TDateTime value;
        // The validity test comes first, so the parts of an unparsable time never reach the
        // conversion; value is used only once the conversion has succeeded.
        if (!time.isValid() ||
            !TryEncodeDateTime(uint16_t(time.date().year()), uint16_t(time.date().month()),
                               uint16_t(time.date().day()), uint16_t(time.time().hour()),
                               uint16_t(time.time().minute()), uint16_t(time.time().second()),
                               uint16_t(time.time().msec()), value))
            Fail(QStringLiteral("\"%1\" is not a time").arg(text));
        return value;
    }

    // Accepts the children in whatever order they come; one that is absent leaves its field at the
    // default of TRepositoryMeta.
    void ReadMeta() {
        TRepositoryMeta& meta = fData.Meta;
        while (NextChild()) {
            // This is a view into the reader's own data, which Text() and Time() move past. It may
            // be compared only before one of them runs, as the else-if chain ensures.
            const QStringView name = fXml.name();
            if (name == QLatin1String("version"))
                meta.Version = Text();
            else if (name == QLatin1String("created"))
                meta.Created = Time();
            else if (name == QLatin1String("modified"))
                meta.Modified = Time();
            else if (name == QLatin1String("application"))
                meta.Application = Text();
            else if (name == QLatin1String("author"))
                meta.Author = Text();
            else if (name == QLatin1String("tool") || name == QLatin1String("toolversion"))
                Text();  // what wrote the file; this reader reads every version so far
            else
                Unexpected();
        }
    }

    void ReadData() {
        while (NextChild()) {
            if (fXml.name() == QLatin1String("langsets"))
                ReadList("langset", [this] { ReadLangset(); });
            else if (fXml.name() == QLatin1String("items"))
                ReadList("item", [this] { ReadItem(); });
            else if (fXml.name() == QLatin1String("exclusions"))
                ReadList("exclusion", [this] {
                    // The name must be taken before SkipEmpty moves the reader off the start tag.
                    fData.Exclusions.append(Name("name"));
                    SkipEmpty();
                });
            else
                Unexpected();
        }
    }

    // Calls aRead for each child, which must be named aChild. The callback has to consume its
    // element to the end tag; if it stopped earlier, the loop would take the remaining children
    // for list entries.
    template <typename F>
    void ReadList(const char* aChild, F aRead) {
        while (NextChild()) {
            if (fXml.name() != QLatin1String(aChild)) Unexpected();
            aRead();
        }
    }

    // Needed even for elements without content: it moves the reader to their end tag, where the
    // enclosing loop expects it.
    void SkipEmpty() {
        if (NextChild()) Unexpected();
    }

    void ReadLangset() {
        TLanguageInfo language;
        language.Locale = Name("lang");
        // Locales are compared exactly, as the repository's SetLanguage and AddLanguage do.
        if (fLocales.contains(language.Locale))
            Fail(QStringLiteral("The language \"%1\" is defined twice").arg(language.Locale));
        fLocales.insert(language.Locale);
        // Description and contributors may be missing and are then empty; the other attributes are
        // required.
        language.Description = Attribute("description", false);
        language.PluralForms = PluralForms();
        language.Contributors = Attribute("contributors", false);
        language.State = Choice<TLanguageState>("state", kLanguageStates);
        SkipEmpty();
        fData.Languages.push_back(language);
    }

    void ReadItem() {
        TTranslationElement element;
        element.Name = Name("name");
        // Upper-cased because the repository finds elements without regard to case: "Main.Ok" and
        // "MAIN.OK" would be one element there. Catching the clash here gives an error with a line
        // number, before Replace would reject the data.
        if (fNames.contains(UpperCase(element.Name)))
            Fail(QStringLiteral("The item \"%1\" is listed twice").arg(element.Name));
        fNames.insert(UpperCase(element.Name));
        element.Width = Size("width");
        element.Height = Size("height");
        element.State = Choice<TTranslationElementState>("state", kElementStates);
        element.WordWrap = Bool("wordwrap");
        // The element's attributes are complete by now; from here on the reader moves into the
        // children and they can no longer be fetched.
        while (NextChild()) {
            if (fXml.name() != QLatin1String("properties")) Unexpected();
            ReadList("property", [&] { ReadProperty(element); });
        }
        fData.Elements.push_back(std::move(element));
    }

    void ReadProperty(TTranslationElement& aElement) {
        static const char* const kStates[] = {"unused", "used"};
        TTranslationElementProperty property;
        property.Name = Name("name");
        // Looks among the properties already stored in aElement, which works because this one is
        // appended only at the end. Property names, unlike element names, are case-sensitive.
        if (aElement.Property(property.Name))
            Fail(QStringLiteral("The property \"%1\" is listed twice").arg(property.Name));
        property.Used = Choice<int>("state", kStates) == 1;
        // Must be present but may be empty, as it is for an unused property. The same holds for
        // the value of a translation.
        property.Value = Attribute("value");
        while (NextChild()) {
            if (fXml.name() != QLatin1String("translations")) Unexpected();
            ReadList("translation", [&] {
                // The locale is not checked against the langsets, so a translation may belong to a
                // language that has no definition.
                const QString locale = Name("lang");
                if (property.Translations.contains(locale))
                    Fail(QStringLiteral("The translation \"%1\" is given twice").arg(locale));
                property.Translations.insert(locale, Attribute("value"));
                SkipEmpty();
            });
        }
        aElement.Properties.push_back(std::move(property));
    }

    QXmlStreamReader fXml;
    TRepositoryData fData;
    // Locales met so far, to detect a second definition.
    QSet<QString> fLocales;
    // Upper-cased names of the items met so far. A member rather than a local, so that it covers
    // the whole file.
    QSet<QString> fNames;
};

}  // namespace

// Builds the complete document in memory, so that SaveMasterFile touches the disk only once the
// XML is finished. Element and attribute names have to match those the parser asks for, because it
// refuses unknown elements.
QByteArray WriteMasterFile(const TRepositoryData& aData) {
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("project"));

    writer.writeStartElement(QStringLiteral("meta"));
    writer.writeTextElement(QStringLiteral("version"), aData.Meta.Version);
    writer.writeTextElement(QStringLiteral("created"), TimeText(aData.Meta.Created));
    writer.writeTextElement(QStringLiteral("modified"), TimeText(aData.Meta.Modified));
    writer.writeTextElement(QStringLiteral("application"), aData.Meta.Application);
    writer.writeTextElement(QStringLiteral("author"), aData.Meta.Author);
    writer.writeTextElement(QStringLiteral("tool"), kToolName);
    writer.writeTextElement(QStringLiteral("toolversion"), kToolVersion);
    writer.writeEndElement();

    writer.writeStartElement(QStringLiteral("data"));
    writer.writeStartElement(QStringLiteral("langsets"));
    for (const TLanguageInfo& language : aData.Languages) {
        // An empty element closes itself once its attributes are written. A writeEndElement for it
        // would close langsets instead.
        writer.writeEmptyElement(QStringLiteral("langset"));
        writer.writeAttribute(QStringLiteral("lang"), language.Locale);
        writer.writeAttribute(QStringLiteral("description"), language.Description);
        writer.writeAttribute(QStringLiteral("pluralforms"), PluralFormsName(language.PluralForms));
        writer.writeAttribute(QStringLiteral("contributors"), language.Contributors);
        writer.writeAttribute(QStringLiteral("state"), NameOf(kLanguageStates, language.State));
    }
    writer.writeEndElement();

    writer.writeStartElement(QStringLiteral("items"));
    for (const TTranslationElement& element : aData.Elements) {
        writer.writeStartElement(QStringLiteral("item"));
        writer.writeAttribute(QStringLiteral("name"), element.Name);
        writer.writeAttribute(QStringLiteral("width"), QString::number(element.Width));
        writer.writeAttribute(QStringLiteral("height"), QString::number(element.Height));
        writer.writeAttribute(QStringLiteral("state"), NameOf(kElementStates, element.State));
        writer.writeAttribute(QStringLiteral("wordwrap"), BoolText(element.WordWrap));
        writer.writeStartElement(QStringLiteral("properties"));
        for (const TTranslationElementProperty& property : element.Properties) {
            writer.writeStartElement(QStringLiteral("property"));
            writer.writeAttribute(QStringLiteral("name"), property.Name);
            writer.writeAttribute(QStringLiteral("state"), property.Used
                                                               ? QStringLiteral("used")
                                                               : QStringLiteral("unused"));
            // Item and column lists hold line breaks. The stream writer escapes these in
            // attributes, so they survive the whitespace normalisation that XML applies to
            // attribute values.
            writer.writeAttribute(QStringLiteral("value"), property.Value);
            writer.writeStartElement(QStringLiteral("translations"));
            for (auto it = property.Translations.begin(); it != property.Translations.end(); ++it) {
                writer.writeEmptyElement(QStringLiteral("translation"));
                writer.writeAttribute(QStringLiteral("lang"), it.key());
                writer.writeAttribute(QStringLiteral("value"), it.value());
            }
            // Closes translations, then property; the next pair closes properties and item.
            writer.writeEndElement();
            writer.writeEndElement();
        }
        writer.writeEndElement();
        writer.writeEndElement();
    }
    writer.writeEndElement();

    writer.writeStartElement(QStringLiteral("exclusions"));
    for (const QString& exclusion : aData.Exclusions) {
        writer.writeEmptyElement(QStringLiteral("exclusion"));
        writer.writeAttribute(QStringLiteral("name"), exclusion);
    }
    // Closes exclusions, then data.
    writer.writeEndElement();
    writer.writeEndElement();

    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

TRepositoryData ReadMasterFile(const QByteArray& aXml) {
    return TMasterFileParser(aXml).Parse();
}

void SaveMasterFile(TTranslationRepository& aRepository, const QString& aFileName) {
    TRepositoryMeta meta = aRepository.Meta();
    meta.Modified = Now();
    // The snapshot brings its own meta block, which is replaced by the stamped copy so that the
    // file carries the new time.
    TRepositoryData data = aRepository.Snapshot();
    data.Meta = meta;
    const QByteArray xml = WriteMasterFile(data);
    QSaveFile file(aFileName);
    // QSaveFile writes to a temporary file that takes the target's place only on commit. If
    // opening, writing in full or committing fails, the exception leaves the uncommitted file to
    // be discarded.
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !CommitSaveFile(file))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(aFileName), file.errorString()));
    // Comes last so that a failed save does not leave the repository with a modification time that
    // no file has.
    aRepository.SetMeta(meta);
}

void LoadMasterFile(TTranslationRepository& aRepository, const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(aFileName), file.errorString()));
    // The argument is evaluated first: a parse error is thrown before Replace is entered, and the
    // repository keeps its contents.
    aRepository.Replace(ReadMasterFile(file.readAll()));
}

}  // namespace qm
