#pragma once

#include <QString>
#include <cstdint>
#include <typeinfo>

#include "rtl/Exceptions.h"
#include "rtl/Format.h"

namespace qm {

// Base of most engine and service classes: a log tag, logging shortcuts that write
// nothing, and RaiseError, which raises the exception class a descendant names by
// overriding RaiseException.
class TObjectEx {
public:
    TObjectEx() = default;
    TObjectEx(const TObjectEx&) = default;
    TObjectEx& operator=(const TObjectEx&) = default;
    virtual ~TObjectEx();

    // Descendants that log under their own name override this with a cache of their own.
    virtual int32_t GetLogTag() const;
    int32_t LogTag() const { return GetLogTag(); }
    virtual int32_t RegLogTag(const QString& aName) const;

    virtual void LogAlert(const QString& aString) const;
    virtual void LogString(const QString& aString) const;
    virtual void LogAlert(const QString& aFormat, const TVarRecs& aArgs) const;
    virtual void LogError(const QString& aString) const;
    virtual void LogError(const QString& aFormat, const TVarRecs& aArgs) const;
    virtual void LogFatal(const QString& aString) const;
    virtual void LogFatal(const QString& aFormat, const TVarRecs& aArgs) const;
    virtual void LogWarning(const QString& aString) const;
    virtual void LogWarning(const QString& aFormat, const TVarRecs& aArgs) const;
    virtual void LogCommand(const QString& aString, int32_t aTag) const;
    virtual bool CheckCondition(bool aCondition, const QString& aMessage) const;
    virtual bool CheckCondition(bool aCondition, const QString& aFormat,
                                const TVarRecs& aArgs) const;

    // Throws the class's exception class with the message: Exception here; a
    // descendant overrides it to throw its own class.
    virtual void RaiseException(const QString& aMessage) const;

    [[noreturn]] void RaiseError(const QString& aError) const;
    // The message comes from SafeFormat, so a format that does not fit its
    // arguments still raises the class's exception, with the formatting error as text.
    [[noreturn]] void RaiseError(const QString& aFormat, const TVarRecs& aArgs) const;

    // Logs "<class name>.<message>" as an error and raises E with that text.
    template <typename E>
    [[noreturn]] void RaiseNamedError(const QString& aMessage) const {
        const QString text = ClassName() + u'.' + aMessage;
        LogError(text);
        throw E(text);
    }

    void LogString(const QString& aFormat, const TVarRecs& aArgs) const;
    void CheckValidInstance() const {}

    // Comparing or printing base objects is a mistake of the caller: both give nothing.
    virtual bool Equals(const TObjectEx& aObj) const;
    virtual QString ToString() const;

    // The class name of the object as written in the source, without namespaces.
    QString ClassName() const;
};

// The name of a class as written in the source, without its namespaces; for
// objects that are no TObjectEx (TObjectEx::ClassName gives the same).
QString ClassNameOf(const std::type_info& aType);

}  // namespace qm
