#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "glyph/layers/OutlineMetrics.h"

namespace qm {

enum TExpressionTokenType : uint8_t {
    etUnknown,
    etEOS,
    etSpace,
    etComma,
    etNumber,
    etCallback,
    etPlus,
    etMinus,
    etMultiply,
    etDivide,
    etMin,
    etMax,
    etAbs,
    etRound,
    etLeftParenthesis,
    etRightParenthesis
};

// Evaluates a metric expression typed by the user: numbers, + - * /,
// parentheses, min, max, abs and round; every other name goes to the callback.
class TBasicExpression {
public:
    class TExpression;
    // Answers a name or call: True with aValue when it resolves.
    using TCallback = std::function<bool(
        TBasicExpression& aExpression, TExpressionDestination aDestination,
        const QString& aFunction, const QStringList& aArguments, double& aValue)>;

    TBasicExpression(TCallback aCallback, TExpressionDestination aDestination);

    // True when the whole text was read and evaluated; Value is then the result
    // rounded half to even.
    bool Process(const QString& aInput);
    int32_t Value() const { return fValue; }

private:
    struct TToken {
        TExpressionTokenType Type = etUnknown;
        double Number = 0;
        QString Function;
        QStringList Arguments;
    };

    void NextToken();
    void ScanToken();
    bool ReadName(QString& aName);
    bool ReadArguments(QStringList& aArguments);
    void SkipSpaces();
    QChar At(qsizetype aPos) const;
    bool Expect(TExpressionTokenType aType);
    double Expression();
    double Term();
    double Factor();

    TCallback fCallback;
    TExpressionDestination fDestination;
    QString fText;
    qsizetype fPos = 0;
    TToken fToken;
    bool fFailed = false;
    int32_t fValue = 0;
};

}  // namespace qm
