/*
 * Evaluates a typed metric expression by recursive descent, computing the value while it reads.
 * Process rewrites a leading assignment sign, loads the first token and calls Expression, which
 * descends through Term to Factor and comes back for parentheses and function arguments. The
 * parser looks one token ahead: fToken is the token not yet consumed, and a method that uses it
 * must call NextToken. Errors do not unwind the calls; they set fFailed, which ends the operator
 * loops and makes Process answer False.
 */
#include "glyph/layers/BasicExpression.h"

#include <limits>

#include "fontdata/types/Numbers.h"

namespace qm {

namespace {

bool IsAsciiLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A hyphen belongs to a name, so "a-b" is one name while "a - b" is a subtraction. Digits are
// refused in first place, which keeps "2a" from being read as a name.
bool IsNameChar(QChar c, bool aFirst) {
    if (IsDigit(c)) return !aFirst;
    return c.isLetter() || c == u'-' || c == u'.' || c == u'_';
}

}  // namespace

TBasicExpression::TBasicExpression(TCallback aCallback, TExpressionDestination aDestination)
    : fCallback(std::move(aCallback)), fDestination(aDestination) {}

// Reading past the end gives a null character instead of failing. The text could hold such a
// character itself, so callers check the position against the size as well.
QChar TBasicExpression::At(qsizetype aPos) const {
    return aPos < fText.size() ? fText.at(aPos) : QChar(0);
}

void TBasicExpression::SkipSpaces() {
    while (fPos < fText.size() && fText.at(fPos) == u' ')
        ++fPos;
}

// Finding no name is still a success, with aName empty. It fails for an opening quote whose
// closing quote does not directly follow the name characters.
bool TBasicExpression::ReadName(QString& aName) {
    aName.clear();
    SkipSpaces();
    const bool quoted = At(fPos) == u'"' && fPos < fText.size();
    if (quoted) ++fPos;
    const qsizetype start = fPos;
    while (fPos < fText.size() && IsNameChar(fText.at(fPos), fPos == start))
        ++fPos;
    aName = fText.mid(start, fPos - start);
    if (quoted) {
        if (fPos >= fText.size() || fText.at(fPos) != u'"') {
            aName.clear();
            return false;
        }
        ++fPos;
    }
    // Trailing spaces are consumed here so that ReadArguments finds the comma or parenthesis at
    // once.
    SkipSpaces();
    return true;
}

// Reads up to and including the closing parenthesis. Empty arguments are dropped: "self()" gives
// none and "f(a,,b)" gives a and b. A number is not a name, so "f(5)" stops at the 5 and fails.
bool TBasicExpression::ReadArguments(QStringList& aArguments) {
    for (;;) {
        QString name;
        if (!ReadName(name)) return false;
        if (!name.isEmpty()) aArguments << name;
        if (fPos >= fText.size()) return false;
        const QChar c = fText.at(fPos++);
        if (c == u')') return true;
        if (c != u',') return false;
    }
}

void TBasicExpression::ScanToken() {
    fToken = TToken();
    if (fPos >= fText.size()) {
        fToken.Type = etEOS;
        return;
    }
    const QChar c = fText.at(fPos);
    if (c == u' ') {
        SkipSpaces();
        fToken.Type = etSpace;
    } else if (IsDigit(c)) {
        const qsizetype start = fPos;
        while (IsDigit(At(fPos)) && fPos < fText.size())
            ++fPos;
        if (At(fPos) == u'.' && fPos < fText.size()) {
            ++fPos;
            while (IsDigit(At(fPos)) && fPos < fText.size())
                ++fPos;
        }
        QString digits = fText.mid(start, fPos - start);
        // A trailing point is consumed but not converted, so "12." gives 12. A number cannot begin
        // with a point: ".5" yields an unknown token.
        if (digits.endsWith(u'.')) digits.chop(1);
        bool ok = false;
        fToken.Number = digits.toDouble(&ok);
        if (!ok) fFailed = true;
        fToken.Type = etNumber;
    } else if (c == u'"') {
        // Outside an argument list a quoted name is taken verbatim up to the next quote, whatever
        // characters it holds, and reaches the callback with an empty function name.
        const qsizetype close = fText.indexOf(u'"', fPos + 1);
        fToken.Type = etCallback;
        if (close < 0) {
            fFailed = true;
            fPos = fText.size();
            return;
        }
        fToken.Arguments << fText.mid(fPos + 1, close - fPos - 1);
        fPos = close + 1;
    } else if (IsAsciiLetter(c)) {
        const qsizetype start = fPos;
        while (fPos < fText.size() && IsAsciiLetter(fText.at(fPos)))
            ++fPos;
        // The parenthesis must follow the letters directly. In "min (1,2)" the word min is
        // therefore an ordinary name for the callback, and the parenthesis left over fails the
        // expression.
        if (At(fPos) == u'(' && fPos < fText.size()) {
            const QString name = fText.mid(start, fPos - start);
            ++fPos;
            SkipSpaces();
            if (name == QLatin1String("min")) {
                fToken.Type = etMin;
            } else if (name == QLatin1String("max")) {
                fToken.Type = etMax;
            } else if (name == QLatin1String("abs")) {
                fToken.Type = etAbs;
            } else if (name == QLatin1String("round")) {
                fToken.Type = etRound;
            } else {
                fToken.Type = etCallback;
                fToken.Function = name;
                if (!ReadArguments(fToken.Arguments)) fFailed = true;
            }
        } else {
            // The scan above stops at the first character that is not an ASCII letter. Going back
            // lets ReadName take the whole name, such as "a1" or "a.b".
            fPos = start;
            fToken.Type = etCallback;
            QString name;
            if (!ReadName(name)) fFailed = true;
            if (!name.isEmpty()) fToken.Arguments << name;
        }
    } else {
        ++fPos;
        switch (c.unicode()) {
            case u'(':
                fToken.Type = etLeftParenthesis;
                break;
            case u')':
                fToken.Type = etRightParenthesis;
                break;
            case u'*':
                fToken.Type = etMultiply;
                break;
            case u'+':
                fToken.Type = etPlus;
                break;
            case u',':
                fToken.Type = etComma;
                break;
            case u'-':
                fToken.Type = etMinus;
                break;
            case u'/':
                fToken.Type = etDivide;
                break;
            default:
                fToken.Type = etUnknown;
                break;
        }
    }
}

void TBasicExpression::NextToken() {
    do {
        ScanToken();
    } while (fToken.Type == etSpace);
}

bool TBasicExpression::Expect(TExpressionTokenType aType) {
    if (fToken.Type != aType) {
        fFailed = true;
        return false;
    }
    NextToken();
    return true;
}

// Folds from left to right, so "10-4-3" becomes 6 and then 3.
double TBasicExpression::Expression() {
    double value = Term();
    while (!fFailed && (fToken.Type == etPlus || fToken.Type == etMinus)) {
        const bool plus = fToken.Type == etPlus;
        NextToken();
        const double right = Term();
        value = plus ? value + right : value - right;
    }
    return value;
}

double TBasicExpression::Term() {
    double value = Factor();
    while (!fFailed && (fToken.Type == etMultiply || fToken.Type == etDivide)) {
        const bool multiply = fToken.Type == etMultiply;
        NextToken();
        const double right = Factor();
        if (multiply) {
            value *= right;
        } else if (right == 0) {
            // The value is left undivided; setting the flag ends the loop and discards the result
            // in Process.
            fFailed = true;
        } else {
            value /= right;
        }
    }
    return value;
}

double TBasicExpression::Factor() {
    // A copy, because NextToken overwrites fToken while the type, function name and arguments are
    // still needed below.
    const TToken token = fToken;
    switch (token.Type) {
        case etNumber:
            NextToken();
            return token.Number;
        case etCallback: {
            NextToken();
            double value = 0;
            if (!fCallback ||
                !fCallback(*this, fDestination, token.Function, token.Arguments, value))
                fFailed = true;
            return value;
        }
        // A sign applies to the next factor alone, so "-2*3" is (-2)*3 and "2*-3" is accepted.
        case etPlus:
            NextToken();
            return Factor();
        case etMinus:
            NextToken();
            return -Factor();
        case etMin:
        case etMax: {
            // ScanToken has already consumed the opening parenthesis of the built-in functions, so
            // the next token starts the first argument.
            NextToken();
            const double first = Expression();
            Expect(etComma);
            const double second = Expression();
            Expect(etRightParenthesis);
            if (token.Type == etMin) return second < first ? second : first;
            return second > first ? second : first;
        }
        case etAbs: {
            NextToken();
            const double value = Expression();
            Expect(etRightParenthesis);
            return value < 0 ? -value : value;
        }
        case etRound: {
            NextToken();
            const double value = Expression();
            Expect(etRightParenthesis);
            return double(RoundToInt64(value));
        }
        case etLeftParenthesis: {
            NextToken();
            const double value = Expression();
            Expect(etRightParenthesis);
            return value;
        }
        // The end of the text lands here too, which is why an empty input or "5+" fails.
        default:
            fFailed = true;
            return 0;
    }
}

// "+=10" becomes "self()+10" and so asks the callback for the function self without arguments;
// "=10" is read as "10".
bool TBasicExpression::Process(const QString& aInput) {
    fText = aInput;
    if (fText.startsWith(QLatin1String("+=")))
        fText.replace(0, 2, QStringLiteral("self()+"));
    else if (fText.startsWith(QLatin1String("-=")))
        fText.replace(0, 2, QStringLiteral("self()-"));
    else if (fText.startsWith(u'='))
        fText.remove(0, 1);
    fPos = 0;
    fFailed = false;
    try {
        NextToken();
        const double value = Expression();
        // Anything left over is an error: "5 5" evaluates the first number and stops at the
        // second.
        if (fToken.Type != etEOS) fFailed = true;
        if (!fFailed) {
            const int64_t rounded = RoundToInt64(value);
            // The range is checked before narrowing to 32 bits. On failure fValue keeps the result
            // of the last successful call, so callers must look at the answer first.
            if (rounded < std::numeric_limits<int32_t>::min() ||
                rounded > std::numeric_limits<int32_t>::max())
                fFailed = true;
            else
                fValue = int32_t(rounded);
        }
    } catch (const std::exception&) {
        // An exception raised while evaluating, for instance by the callback, becomes an ordinary
        // failure.
        fFailed = true;
    }
    return !fFailed;
}

}  // namespace qm
