#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace qm {

// Base of every exception the program raises. Like its Delphi model it carries a
// message and reports its class name, which crash reports and error boxes print.
class Exception : public std::exception {
public:
    explicit Exception(const QString& aMessage = QString());
    ~Exception() override;

    const QString& Message() const noexcept { return fMessage; }
    void SetMessage(const QString& aMessage);
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char* what() const noexcept override { return fUtf8.constData(); }

private:
    QString fMessage;
    QByteArray fUtf8;
};

}  // namespace qm

// Declares an exception class below aBase that reports aName as its class name.
#define QM_DECLARE_EXCEPTION(aName, aBase)                                    \
    class aName : public aBase {                                              \
    public:                                                                   \
        using aBase::aBase;                                                   \
        QString ClassName() const override { return QStringLiteral(#aName); } \
    }

namespace qm {

QM_DECLARE_EXCEPTION(EConvertError, Exception);
QM_DECLARE_EXCEPTION(EArgumentException, Exception);
QM_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
QM_DECLARE_EXCEPTION(EListError, Exception);
QM_DECLARE_EXCEPTION(EMathError, Exception);
QM_DECLARE_EXCEPTION(EInvalidOp, EMathError);
QM_DECLARE_EXCEPTION(EOverflow, EMathError);
QM_DECLARE_EXCEPTION(EZeroDivide, EMathError);
QM_DECLARE_EXCEPTION(EIntOverflow, Exception);
QM_DECLARE_EXCEPTION(ERangeError, Exception);
QM_DECLARE_EXCEPTION(EAbort, Exception);
QM_DECLARE_EXCEPTION(ENotSupportedException, Exception);
QM_DECLARE_EXCEPTION(EInvalidOperation, Exception);
QM_DECLARE_EXCEPTION(EStreamError, Exception);
QM_DECLARE_EXCEPTION(EFilerError, EStreamError);
QM_DECLARE_EXCEPTION(EReadError, EFilerError);
QM_DECLARE_EXCEPTION(EWriteError, EFilerError);
QM_DECLARE_EXCEPTION(EFCreateError, EStreamError);
QM_DECLARE_EXCEPTION(EFOpenError, EStreamError);
QM_DECLARE_EXCEPTION(EInOutError, Exception);
QM_DECLARE_EXCEPTION(EOutOfMemory, Exception);
QM_DECLARE_EXCEPTION(EInvalidGraphic, Exception);

// Texts of the run-time's own errors, as the program shows them.
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SInvalidFloatingPointOperation = "Invalid floating point operation";
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";

}  // namespace qm
