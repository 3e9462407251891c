/*
 * Stores INI values in memory and sets up the factory that creates system information modules by
 * name. The number writers turn their value into text and go through WriteString, which alone adds
 * sections and keys and so keeps both unique without regard to case. Reading and output walk the
 * same vectors, so Text follows the order of first writing.
 */
#include "core/crash/SystemInfo.h"

#include "core/crash/MemoryInfo.h"
#include "rtl/Format.h"

namespace qm {

void TIniData::WriteString(const QString& aSection, const QString& aKey, const QString& aValue) {
    TSection* section = nullptr;
    for (TSection& candidate : fSections)
        if (candidate.Name.compare(aSection, Qt::CaseInsensitive) == 0) section = &candidate;
    if (!section) {
        fSections.push_back(TSection{aSection, {}});
        // Taken after push_back, which may move the sections to new storage.
        section = &fSections.back();
    }
    for (auto& value : section->Values)
        if (value.first.compare(aKey, Qt::CaseInsensitive) == 0) {
            // Overwrites in place: writing "Total" after "total" keeps the old spelling and
            // position and changes only the value.
            value.second = aValue;
            return;
        }
    section->Values.emplace_back(aKey, aValue);
}

void TIniData::WriteInt64(const QString& aSection, const QString& aKey, int64_t aValue) {
    WriteString(aSection, aKey, QString::number(aValue));
}

void TIniData::WriteFloat(const QString& aSection, const QString& aKey, double aValue) {
    WriteString(aSection, aKey, FloatToStr(aValue));
}

// A key stored with an empty value returns that empty text; aDefault is used only when the section
// or key is absent.
QString TIniData::ReadString(const QString& aSection, const QString& aKey,
                             const QString& aDefault) const {
    for (const TSection& section : fSections)
        if (section.Name.compare(aSection, Qt::CaseInsensitive) == 0)
            for (const auto& value : section.Values)
                if (value.first.compare(aKey, Qt::CaseInsensitive) == 0) return value.second;
    return aDefault;
}

QStringList TIniData::Sections() const {
    QStringList names;
    for (const TSection& section : fSections)
        names.append(section.Name);
    return names;
}

QString TIniData::Text() const {
    QString text;
    for (const TSection& section : fSections) {
        text += u'[' + section.Name + QStringLiteral("]\r\n");
        for (const auto& value : section.Values)
            text += value.first + u'=' + value.second + QStringLiteral("\r\n");
    }
    return text;
}

TSystemInfoFactory& SystemInfoFactory() {
    // The static is initialised once, on the first call, so "memory" is registered a single time;
    // a second registration of the name would raise an exception.
    static TSystemInfoFactory factory = [] {
        TSystemInfoFactory result;
        result.RegisterClass<TSysInfoMemory>(QStringLiteral("memory"));
        return result;
    }();
    return factory;
}

}  // namespace qm
