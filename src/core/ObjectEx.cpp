/*
 * Supplies derived classes with log tags, logging, condition checks, raising and a readable class
 * name. Of the log methods here, only LogCommand hands its text to the log collector; the others
 * have empty bodies. Both forms of RaiseError go through RaiseException, so an override of that
 * method sees their errors too.
 */
#include "core/ObjectEx.h"

#include <cxxabi.h>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "core/ValueFormat.h"
#include "core/crash/LogCollector.h"

namespace qm {

namespace {

// Shared by every class that does not keep a tag of its own.
std::atomic<int32_t> gDefaultLogTag{0};

}  // namespace

TObjectEx::~TObjectEx() = default;

int32_t TObjectEx::GetLogTag() const {
    int32_t tag = gDefaultLogTag.load();
    // Zero means not yet registered: the first call registers "Default", and later calls reuse the
    // stored tag.
    if (tag == 0) {
        tag = RegLogTag(QStringLiteral("Default"));
        gDefaultLogTag = tag;
    }
    return tag;
}

int32_t TObjectEx::RegLogTag(const QString& aName) const {
    return TLogCollector::RegLogTag(aName);
}

// These bodies drop their text, but a caller still builds the arguments, so costly ones are not
// free.
void TObjectEx::LogAlert(const QString&) const {}
void TObjectEx::LogString(const QString&) const {}
void TObjectEx::LogAlert(const QString&, const TVarRecs&) const {}
void TObjectEx::LogError(const QString&) const {}
void TObjectEx::LogError(const QString&, const TVarRecs&) const {}
void TObjectEx::LogFatal(const QString&) const {}
void TObjectEx::LogFatal(const QString&, const TVarRecs&) const {}
void TObjectEx::LogWarning(const QString&) const {}
void TObjectEx::LogWarning(const QString&, const TVarRecs&) const {}
void TObjectEx::LogString(const QString&, const TVarRecs&) const {}

void TObjectEx::LogCommand(const QString& aString, int32_t aTag) const {
    TLogCollector::LogCommand(aString, aTag);
}

// The message is ignored and nothing is raised, so the caller has to act on the returned value.
bool TObjectEx::CheckCondition(bool aCondition, const QString&) const {
    return aCondition;
}

bool TObjectEx::CheckCondition(bool aCondition, const QString&, const TVarRecs&) const {
    return aCondition;
}

void TObjectEx::RaiseException(const QString& aMessage) const {
    throw Exception(aMessage);
}

void TObjectEx::RaiseError(const QString& aError) const {
    RaiseException(aError);
    // An override that forgot to throw must not turn the error into success.
    throw Exception(aError);
}

// Formats first and then takes the one-string path, which keeps its guarantee that the call never
// returns.
void TObjectEx::RaiseError(const QString& aFormat, const TVarRecs& aArgs) const {
    RaiseError(SafeFormat(aFormat, aArgs));
}

// Returns false even when an object is compared with itself; a class that needs equality has to
// supply its own.
bool TObjectEx::Equals(const TObjectEx&) const {
    CheckCondition(
        false,
        QStringLiteral("TObjectEx.Equals -> This is probably not what you are looking for!"));
    return false;
}

QString TObjectEx::ToString() const {
    CheckCondition(
        false,
        QStringLiteral("TObjectEx.ToString -> This is probably not what you are looking for!"));
    return QString();
}

QString TObjectEx::ClassName() const {
    // Dereferencing this makes typeid report the object's dynamic type, so a derived object gives
    // its own class name.
    return ClassNameOf(typeid(*this));
}

QString ClassNameOf(const std::type_info& aType) {
    const char* mangled = aType.name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If it
    // fails, the mangled name is used instead.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
    // Drop the namespaces of the class itself, not those inside template arguments.
    qsizetype end = name.indexOf(u'<');
    if (end < 0) end = name.size();
    // Searching backwards from the first "<" skips any "::" in the arguments:
    // "qm::TList<qm::TItem>" has its "<" at 9, the match is at 2, and "TList<qm::TItem>" remains.
    qsizetype colon = name.lastIndexOf(QStringLiteral("::"), end);
    return colon >= 0 ? name.mid(colon + 2) : name;
}

}  // namespace qm
