/*
 * Runs Type 2 charstrings and passes their moves, lines and curves to a TCharStringOutline.
 * LoadGlyphFromStream builds a new interpreter for each glyph, so no stack, hint or transient
 * state passes from one glyph to the next. Execute pushes numbers on the operand stack, acts on
 * operators and recurses through CallSubr. All levels of that recursion work on the same stack and
 * hint state, so a subroutine can use its caller's operands and leave results behind.
 */
#include "fontio/cff/CFFCharStrings.h"

#include <algorithm>
#include <cmath>

#include "fontdata/FontException.h"
#include "fontio/cff/CharStringOutline.h"
#include "rtl/MathUtils.h"

namespace qm {

namespace {

constexpr int32_t kTransientCount = 32;

[[noreturn]] void RaiseCut() {
    RaiseFontException(QStringLiteral("A charstring ends inside an operand or a hint mask."));
}

// One glyph's interpretation: the operand stack, the hint state, the
// transient array and the contours being drawn.
class TType2Interpreter {
public:
    // The subroutine indexes, the outline and the composite are held by pointer or reference and
    // must outlive the interpreter.
    TType2Interpreter(const TCFFSubroutines* aLocal, const TCFFSubroutines& aGlobal,
                      TCharStringOutline& aOutline, TCFFEndcharComposite& aComposite)
        : fLocal(aLocal), fGlobal(aGlobal), fOutline(aOutline), fComposite(aComposite) {}

    // The outline is closed here as well as in EndChar, for a charstring that runs out of bytes
    // without endchar.
    void Run(const TCFFItem& aCharString) {
        Execute(aCharString, 0);
        fOutline.Close();
    }

private:
    // Runs one charstring or subroutine until its end, return or endchar.
    void Execute(const TCFFItem& aData, int32_t aDepth);
    // The first stack-clearing operator of a glyph may carry its width as the
    // first operand; it is dropped.
    void TakeWidth(bool aPresent);
    void CallSubr(const TCFFSubroutines* aSubrs, int32_t aDepth);
    int32_t PopIndex();
    // endchar: the width, an accented character's parts, the last contour closed.
    void EndChar();
    // The arithmetic, stack and storage operators, which only touch the stack
    // and the transient array.
    void ExecuteArithmetic(TType2Operator aOperator);
    // A value in (0, 1] from a generator seeded the same for every glyph, so
    // that an import repeats.
    double NextRandom() {
        // The unsigned product wraps by design. Bits 16 to 31 give 0 to 65535, and adding one
        // keeps zero out of the result.
        fRandom = fRandom * 1103515245u + 12345u;
        return double((fRandom >> 16) % 65536 + 1) / 65536.0;
    }

    const TCFFSubroutines* fLocal;
    const TCFFSubroutines& fGlobal;
    TCharStringOutline& fOutline;
    TCFFEndcharComposite& fComposite;
    TCFFOperandStack fStack;
    // Starts at zero, so a get before any put yields 0.
    double fTransient[kTransientCount] = {};
    // Stems declared so far, kept only because they decide how long a hint mask is.
    int32_t fHintCount = 0;
    // Length of a hint mask in bytes, zero until the first mask operator sets it from fHintCount.
    int32_t fMaskBytes = 0;
    bool fWidthDone = false;
    bool fEnded = false;
    uint32_t fRandom = 0x2F6B2A1Bu;
};

// Only the first call can drop a value. The width was pushed before the other operands, so it is
// taken from the bottom of the stack. The caller decides whether it is there, since each operator
// has its own normal operand count.
void TType2Interpreter::TakeWidth(bool aPresent) {
    if (fWidthDone) return;
    fWidthDone = true;
    if (aPresent) fStack.Shift();
}

int32_t TType2Interpreter::PopIndex() {
    const double value = fStack.Pop();
    // The range is checked before the conversion, because casting a NaN or a too large double to
    // int32_t is undefined.
    if (!std::isfinite(value) || std::abs(value) > 1e9)
        RaiseFontException(QStringLiteral("Invalid charstring index"));
    return int32_t(Round(value));
}

// Operands are stored less the bias so that small numbers reach more subroutines: with a bias of
// 107, operand -107 names subroutine 0 and -100 names subroutine 7.
void TType2Interpreter::CallSubr(const TCFFSubroutines* aSubrs, int32_t aDepth) {
    if (aSubrs == nullptr) throw Exception(QStringLiteral("No subroutine for callsubr"));
    const int64_t index = int64_t(PopIndex()) + aSubrs->Bias();
    if (index < 0 || index >= aSubrs->GetCount())
        RaiseFontExceptionFmt(QStringLiteral("Subroutine %d does not exist"), {index});
    // The glyph itself runs at depth 0, so ten nested levels can run and the call for an eleventh
    // raises. This also ends a subroutine that calls itself.
    if (aDepth >= TCFFCharStrings::kMaxSubrDepth)
        RaiseFontExceptionFmt(QStringLiteral("Subroutine stack limit exceeded %d"), {aDepth});
    const TCFFItem subr = aSubrs->GetItem(qsizetype(index));
    if (subr.Size == 0) return;
    Execute(subr, aDepth + 1);
}

void TType2Interpreter::Execute(const TCFFItem& aData, int32_t aDepth) {
    TByteReader reader(aData.Data, aData.Size);
    TCFFOperandStack& s = fStack;
    // fEnded is tested at every level, so an endchar inside a subroutine stops its callers too. A
    // subroutine that runs out of bytes simply returns.
    while (reader.Left() > 0 && !fEnded) {
        const uint8_t b0 = reader.U8();
        if (b0 >= 32 || b0 == 28) {
            s.Push(ReadCharStringNumber(reader, b0));
            continue;
        }
        const TType2Operator op =
            b0 == 12 ? Type2EscapedOperator(reader.U8()) : Type2Operator(b0, false);
        // Checked before the switch, so an escape byte at the very end does not run as an operator
        // with an invented second byte.
        if (reader.Cut()) RaiseCut();
        switch (op) {
            case tt2hstem:
            case tt2vstem:
            case tt2hstemhm:
            case tt2vstemhm:
                // Each stem takes two values, so an odd count means a width in front: five values
                // are a width and two stems.
                TakeWidth(s.Count() % 2 == 1);
                fHintCount += s.Count() / 2;
                s.Clear();
                break;
            case tt2hintmask:
            case tt2cntrmask: {
                // Values before a mask are implied vertical stems.
                TakeWidth(s.Count() % 2 == 1);
                fHintCount += s.Count() / 2;
                s.Clear();
                // One bit per stem, rounded up to whole bytes: nine stems need two bytes. The skip
                // must match this length exactly, or mask bits would be read as operators.
                if (fMaskBytes == 0) fMaskBytes = (fHintCount + 7) / 8;
                reader.Skip(fMaskBytes);
                break;
            }
            case tt2rmoveto:
                // The move takes two operands, so a third one at the bottom is the width.
                TakeWidth(s.Count() > 2);
                if (s.Count() < 2) TCFFOperandStack::Underflow();
                fOutline.MoveTo(s[0], s[1]);
                s.Clear();
                break;
            case tt2hmoveto:
            case tt2vmoveto:
                if (!fWidthDone && s.Count() > 2) RaiseFontException(QStringLiteral("Problem!"));
                // With one operand expected, a second one means a width. The count is tested again
                // afterwards because dropping the width changes it.
                TakeWidth(s.Count() == 2);
                if (s.Count() < 1) TCFFOperandStack::Underflow();
                if (op == tt2hmoveto)
                    fOutline.MoveTo(s[0], 0);
                else
                    fOutline.MoveTo(0, s[0]);
                s.Clear();
                break;
            case tt2rlineto:
            case tt2hlineto:
            case tt2vlineto:
            case tt2rrcurveto:
            case tt2rcurveline:
            case tt2rlinecurve:
            case tt2vvcurveto:
            case tt2hhcurveto:
            case tt2vhcurveto:
            case tt2hvcurveto:
            case tt2hflex:
            case tt2flex:
            case tt2hflex1:
            case tt2flex1:
                // The whole stack is handed over because one operator can draw several segments:
                // twelve operands of rrcurveto are two curves.
                fOutline.Draw(op, s.Data(), s.Count());
                s.Clear();
                break;
            case tt2callsubr:
                // The stack is left alone around a call, since operands may be pushed on one side
                // of it and used on the other.
                CallSubr(fLocal, aDepth);
                break;
            case tt2callgsubr:
                CallSubr(&fGlobal, aDepth);
                break;
            case tt2return:
                // In the glyph's own charstring this ends the glyph, and Run closes the outline.
                return;
            case tt2endchar:
                EndChar();
                return;
            default:
                ExecuteArithmetic(op);
                break;
        }
    }
    // A number or a hint mask that runs past the end was read as zeros.
    if (reader.Cut()) RaiseCut();
}

void TType2Interpreter::EndChar() {
    TCFFOperandStack& s = fStack;
    // Without a width endchar has zero or four operands, with one it has one or five, so an odd
    // count shows the width.
    TakeWidth(s.Count() % 2 == 1);
    if (s.Count() == 4) {
        // The parts are only recorded here; drawing the base and accent is left to the caller.
        fComposite.IsComposite = true;
        fComposite.adx = s[0];
        fComposite.ady = s[1];
        fComposite.bchar = int32_t(Round(s[2]));
        fComposite.achar = int32_t(Round(s[3]));
        s.Clear();
    }
    if (s.Count() != 0)
        RaiseFontExceptionFmt(QStringLiteral("Expected empty stack but still %d items left"),
                              {s.Count()});
    fOutline.Close();
    fEnded = true;
}

// The top of the stack is the second operand, so it is popped first: 7 2 sub gives 5. Each pop is
// a separate statement where order matters, as C++ does not fix the order of calls within most
// expressions.
void TType2Interpreter::ExecuteArithmetic(TType2Operator aOperator) {
    TCFFOperandStack& s = fStack;
    switch (aOperator) {
        case tt2abs:
            s.Push(std::abs(s.Pop()));
            break;
        case tt2add: {
            const double b = s.Pop();
            s.Push(s.Pop() + b);
            break;
        }
        case tt2sub: {
            const double b = s.Pop();
            s.Push(s.Pop() - b);
            break;
        }
        case tt2mul: {
            const double b = s.Pop();
            s.Push(s.Pop() * b);
            break;
        }
        case tt2div: {
            const double b = s.Pop();
            const double a = s.Pop();
            if (b == 0) RaiseFontException(QStringLiteral("Division by zero in a charstring"));
            s.Push(a / b);
            break;
        }
        case tt2neg:
            s.Push(-s.Pop());
            break;
        case tt2sqrt: {
            const double a = s.Pop();
            if (a < 0) RaiseFontException(QStringLiteral("Square root of a negative number"));
            s.Push(std::sqrt(a));
            break;
        }
        case tt2random:
            s.Push(NextRandom());
            break;
        case tt2drop:
            s.Pop();
            break;
        case tt2dup:
            s.Push(s.Top());
            break;
        case tt2exch: {
            const double b = s.Pop();
            const double a = s.Pop();
            s.Push(b);
            s.Push(a);
            break;
        }
        case tt2index: {
            // A negative index copies the top value.
            const int32_t i = std::max(PopIndex(), 0);
            if (i >= s.Count()) TCFFOperandStack::Underflow();
            // The index itself is already popped: with 10 20 30 left, index 1 copies 20.
            s.Push(s[s.Count() - 1 - i]);
            break;
        }
        case tt2roll: {
            const int32_t j = PopIndex();
            const int32_t n = PopIndex();
            if (n < 0 || n > s.Count()) TCFFOperandStack::Underflow();
            // Rolling fewer than two values changes nothing, and the test keeps a zero n away from
            // the modulo.
            if (n > 1) {
                // Positive amounts move values up, towards the top.
                double* first = &s[s.Count() - n];
                // The second modulo brings negative amounts into 0 to n - 1: n = 3 and j = -1 give
                // a shift of 2, which turns a b c into b c a.
                const int32_t shift = ((j % n) + n) % n;
                std::rotate(first, first + (n - shift), first + n);
            }
            break;
        }
        case tt2and: {
            const double b = s.Pop();
            const double a = s.Pop();
            s.Push(a != 0 && b != 0 ? 1 : 0);
            break;
        }
        case tt2or: {
            const double b = s.Pop();
            const double a = s.Pop();
            s.Push(a != 0 || b != 0 ? 1 : 0);
            break;
        }
        case tt2not:
            s.Push(s.Pop() == 0 ? 1 : 0);
            break;
        case tt2eq: {
            const double b = s.Pop();
            s.Push(s.Pop() == b ? 1 : 0);
            break;
        }
        case tt2ifelse: {
            const double v2 = s.Pop();
            const double v1 = s.Pop();
            const double s2 = s.Pop();
            const double s1 = s.Pop();
            // The operands are s1 s2 v1 v2, so 1 2 5 9 leaves 1, because 5 is not above 9.
            s.Push(v1 <= v2 ? s1 : s2);
            break;
        }
        case tt2put: {
            const int32_t i = PopIndex();
            const double value = s.Pop();
            if (i < 0 || i >= kTransientCount)
                RaiseFontExceptionFmt(QStringLiteral("Transient array index %d out of range"), {i});
            fTransient[i] = value;
            break;
        }
        case tt2get: {
            const int32_t i = PopIndex();
            if (i < 0 || i >= kTransientCount)
                RaiseFontExceptionFmt(QStringLiteral("Transient array index %d out of range"), {i});
            s.Push(fTransient[i]);
            break;
        }
        default:
            // dotsection and the reserved operators do nothing.
            break;
    }
}

}  // namespace

void TCFFCharStrings::LoadGlyphFromStream(qsizetype aIndex, const TCFFSubroutines* aLocalSubrs,
                                          const TCFFSubroutines& aGlobalSubrs, const TCM& aMatrix,
                                          TOutlineElements& aElements,
                                          TCFFEndcharComposite& aComposite) const {
    // Reset first, so an accent found in an earlier glyph does not carry over when the caller
    // reuses the structure.
    aComposite = TCFFEndcharComposite();
    TCharStringOutline outline(aElements, aMatrix);
    TType2Interpreter interpreter(aLocalSubrs, aGlobalSubrs, outline, aComposite);
    interpreter.Run(GetItem(aIndex));
}

}  // namespace qm
