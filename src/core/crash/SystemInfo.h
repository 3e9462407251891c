#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/ObjectEx.h"

namespace qm {

// Sections of key=value pairs in the order they were first written.
class TIniData {
public:
    void WriteString(const QString& aSection, const QString& aKey, const QString& aValue);
    void WriteInt64(const QString& aSection, const QString& aKey, int64_t aValue);
    void WriteFloat(const QString& aSection, const QString& aKey, double aValue);
    QString ReadString(const QString& aSection, const QString& aKey,
                       const QString& aDefault = QString()) const;
    QStringList Sections() const;
    // "[section]" lines followed by "key=value" lines.
    QString Text() const;

private:
    struct TSection {
        QString Name;
        std::vector<std::pair<QString, QString>> Values;
    };
    std::vector<TSection> fSections;
};

// A module that reads one part of the system state and writes it as INI values.
class TSystemInfoModule : public TObjectEx {
public:
    virtual void Update() {}
    virtual void ToIni(TIniData& aIni) const = 0;
};

// Classes registered under names (kept sorted), created by name.
template <typename TBase>
class TClassFactory {
public:
    using TCreator = std::function<std::unique_ptr<TBase>()>;

    template <typename T>
    void RegisterClass(const QString& aName) {
        if (fClasses.count(aName))
            throw Exception(QStringLiteral("RegisterClass: Class already registered \"") + aName +
                            u'"');
        fClasses.emplace(aName, [] { return std::make_unique<T>(); });
    }
    void UnRegisterClass(const QString& aName) {
        if (fClasses.empty())
            throw Exception(QStringLiteral("UnRegisterClass: Empty factory, cannot unregister"));
        if (!fClasses.erase(aName))
            throw Exception(
                QStringLiteral("UnRegisterClass: Class not registered, cannot unregister"));
    }
    std::unique_ptr<TBase> CreateInstance(const QString& aName) const {
        if (fClasses.empty())
            throw Exception(QStringLiteral("FindClassType: Empty factory, cannot create instance"));
        const auto it = fClasses.find(aName);
        if (it == fClasses.end())
            throw Exception(QStringLiteral("FindClassType: Class not registered \"") + aName +
                            u'"');
        return it->second();
    }
    QStringList Names() const {
        QStringList names;
        for (const auto& entry : fClasses)
            names.append(entry.first);
        return names;
    }

private:
    std::map<QString, TCreator> fClasses;
};

using TSystemInfoFactory = TClassFactory<TSystemInfoModule>;

// The process's factory, holding "memory" (TSysInfoMemory) from its first use.
TSystemInfoFactory& SystemInfoFactory();

}  // namespace qm
