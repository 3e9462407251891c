// The Type 2 interpreter on charstrings written here: widths, hint counting
// and mask bytes, closing contours, the arithmetic, storage and conditional
// operators, subroutine nesting and the accented form of endchar. Drawing
// operators on real and generated fonts are checked against fontTools in
// CFFFontsTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>
#include <vector>

#include "fontdata/FontException.h"
#include "fontio/cff/CFFCharStrings.h"
#include "fontio/cff/CFFDataTypes.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/TrueTypePoint.h"
#include "outline/contours/OutlineContours.h"

namespace qm::test {
namespace {

// A mask byte written as it stands.
struct TRaw {
    // Any byte value passes through unchecked, so tests can also use it for an undefined operator
    // or for a number that is cut short.
    uint8_t Byte;
};
using TToken = std::variant<double, TType2Operator, TRaw>;

// Tokens are appended in the order given, operands before their operator. Numbers have to be
// doubles (5. and not 5), because the variant takes no plain int.
QByteArray Assemble(std::initializer_list<TToken> aTokens) {
    QByteArray out;
    for (const TToken& token : aTokens) {
        if (const double* value = std::get_if<double>(&token)) {
            // A value without a fraction gets the integer encoding; the rest become 16.16 fixed
            // point behind the byte 255.
            if (*value == int32_t(*value)) {
                WriteCharStringInteger(out, int32_t(*value));
            } else {
                // The cast truncates, which loses nothing for the halves and quarters used here:
                // 10.5 becomes 688128, written as 255 0 10 128 0.
                const int32_t fixed = int32_t(*value * 65536);
                out.append(char(255));
                // The highest byte goes first. Shifting the signed value keeps the sign bits, so
                // -0.25 (-16384) gives FF FF C0 00.
                for (int shift = 24; shift >= 0; shift -= 8)
                    out.append(char((fixed >> shift) & 0xFF));
            }
        } else if (const TType2Operator* op = std::get_if<TType2Operator>(&token)) {
            WriteType2Operator(out, *op);
        } else {
            out.append(char(std::get<TRaw>(token).Byte));
        }
    }
    return out;
}

struct TPoint {
    double X, Y;
    bool On;
    // Coordinates are compared exactly, without a tolerance, so expected values must be ones a
    // double holds exactly.
    bool operator==(const TPoint&) const = default;
};
using TContours = std::vector<std::vector<TPoint>>;

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TPoint. It makes failed comparisons readable.
void PrintTo(const TPoint& aPoint, std::ostream* aStream) {
    *aStream << "(" << aPoint.X << ", " << aPoint.Y << (aPoint.On ? "" : " off") << ")";
}

// Interprets one charstring with the given subroutines.
class TGlyphRun {
public:
    // The whole interpretation happens here, so a bad charstring throws out of the constructor and
    // no object exists to query. Without aGlobal the empty fNoGlobal stands in, since that
    // argument is passed as an object and not as a pointer.
    TGlyphRun(const QByteArray& aCharString, const TCFFSubroutines* aLocal = nullptr,
              const TCFFSubroutines* aGlobal = nullptr) {
        fCharStrings.AddItem(aCharString);
        fCharStrings.LoadGlyphFromStream(0, aLocal, aGlobal != nullptr ? *aGlobal : fNoGlobal,
                                         fMatrix, fOutline.Elements(), fComposite);
    }
    // Copies the outline into plain values, so that a whole glyph can be compared with one ==.
    TContours Contours() const {
        TContours result;
        for (const TContour* contour : fOutline.Elements().OutlineContours()) {
            result.emplace_back();
            for (const TTrueTypePoint* p : *contour)
                result.back().push_back({p->Coordinate.X, p->Coordinate.Y, bool(p->OnCurve)});
        }
        return result;
    }
    // The first point of the first contour: where the first move went.
    TPoint Start() const { return Contours().at(0).at(0); }
    const TCFFEndcharComposite& Composite() const { return fComposite; }

private:
    TCFFCharStrings fCharStrings;
    TCFFSubroutines fNoGlobal;
    // The identity matrix: coordinates come out in the units of the charstring.
    TCM fMatrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    TOutlineBase fOutline{nullptr};
    TCFFEndcharComposite fComposite;
};

// The text starts with the name of the exception class, so comparing it checks the class as well
// as the message.
QString ErrorOf(const QByteArray& aCharString, const TCFFSubroutines* aLocal = nullptr) {
    return MessageOf([&] { TGlyphRun run(aCharString, aLocal); });
}

TCFFSubroutines Subroutines(const std::vector<QByteArray>& aItems) {
    TCFFSubroutines subrs;
    for (const QByteArray& item : aItems)
        subrs.AddItem(item);
    // The bias depends on the number of subroutines, so it is calculated after the last one is
    // added.
    subrs.CalculateBias(2);
    return subrs;
}

TEST(CFFCharStringsTest, TheWidthIsDroppedFromTheFirstStackClearingOperator) {
    struct Case {
        const char* What;
        QByteArray CharString;
        TPoint Start;
    };
    // A width is the surplus value at the bottom of the stack. In 7 30 hmoveto the 7 is dropped
    // and the move goes to x = 30. In the last case hstem had an even count, so no width was
    // given, and 1 5 hmoveto moves by 1; taking the 1 for a width would start at 5.
    for (const Case& c : {
             Case{"rmoveto with three values",
                  Assemble({5., 10., 20., tt2rmoveto, tt2endchar}),
                  {10, 20, true}},
             Case{"rmoveto with two", Assemble({10., 20., tt2rmoveto, tt2endchar}), {10, 20, true}},
             Case{"hmoveto with two", Assemble({7., 30., tt2hmoveto, tt2endchar}), {30, 0, true}},
             Case{"vmoveto with one", Assemble({30., tt2vmoveto, tt2endchar}), {0, 30, true}},
             Case{"hstem with an odd count",
                  Assemble({9., 10., 20., tt2hstem, 5., 6., tt2rmoveto, tt2endchar}),
                  {5, 6, true}},
             // Only the first operator can carry it: later odd counts are operands.
             Case{"after the width",
                  Assemble({10., 20., tt2hstem, 1., 5., tt2hmoveto, tt2endchar}),
                  {1, 0, true}},
         }) {
        EXPECT_EQ(TGlyphRun(c.CharString).Start(), c.Start) << c.What;
    }
    // One surplus value can be the width, but two are an error. For endchar a single value is a
    // width, and of three values two remain after it is taken.
    EXPECT_EQ(ErrorOf(Assemble({1., 2., 3., tt2hmoveto, tt2endchar})),
              QStringLiteral("FontException: Problem!"));
    EXPECT_TRUE(TGlyphRun(Assemble({9., tt2endchar})).Contours().empty());
    EXPECT_EQ(ErrorOf(Assemble({1., 2., 3., tt2endchar})),
              QStringLiteral("FontException: Expected empty stack but still 2 items left"));
}

TEST(CFFCharStringsTest, ContoursCloseAtEveryMoveAndAtTheEnd) {
    // A square whose last line returns to its start lists the start once; the
    // second contour never reaches endchar and still closes.
    TGlyphRun run(Assemble({100., 100., tt2rmoveto, 200., 200., -200., -200., tt2hlineto, 300.,
                            tt2hmoveto, 50., 50., 50., -50., tt2rlineto}));
    // The fourth hlineto operand leads back to (100, 100), which is not listed again. It still
    // moves the current point, so the next hmoveto lands at 100 + 300 = 400.
    const TContours expected = {
        {{100, 100, true}, {300, 100, true}, {300, 300, true}, {100, 300, true}},
        {{400, 100, true}, {450, 150, true}, {500, 100, true}}};
    EXPECT_EQ(run.Contours(), expected);
    // dotsection does nothing.
    TGlyphRun dotted(Assemble({10., 20., tt2rmoveto, tt2dotsection, 30., tt2hlineto, tt2endchar}));
    EXPECT_EQ(dotted.Contours(), (TContours{{{10, 20, true}, {40, 20, true}}}));
}

TEST(CFFCharStringsTest, MasksSkipOneByteForEveryEightStems) {
    struct Case {
        int Stems;
        int MaskBytes;
    };
    // The counts lie on both sides of each byte boundary: 8 stems fit one mask byte and 9 need
    // two.
    for (const Case& c : {Case{1, 1}, {5, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}}) {
        // Three horizontal stems, the rest implied vertical ones before the
        // mask; the mask bytes are 21 (rmoveto) so that a wrong count shows.
        QByteArray cs;
        // With one stem there are no vertical ones, so hintmask also runs with an empty stack.
        const int horizontal = std::min(c.Stems, 3);
        for (int i = 0; i < horizontal; ++i)
            cs += Assemble({double(10 * i), 5.});
        cs += Assemble({tt2hstemhm});
        // These pairs stay on the stack without an operator of their own; hintmask has to count
        // them as stems before it knows its mask length. For 17 stems that is 14 pairs, or 28
        // operands.
        for (int i = horizontal; i < c.Stems; ++i)
            cs += Assemble({double(10 * i), 5.});
        cs += Assemble({tt2hintmask});
        // If too few bytes are skipped, a leftover 21 runs as rmoveto on an empty stack and
        // throws; if too many, the operand 10 is damaged.
        for (int i = 0; i < c.MaskBytes; ++i)
            cs += Assemble({TRaw{21}});
        // cntrmask adds no stems here, so it must skip as many bytes as hintmask did.
        cs += Assemble({10., 20., tt2rmoveto, tt2cntrmask});
        for (int i = 0; i < c.MaskBytes; ++i)
            cs += Assemble({TRaw{21}});
        cs += Assemble({30., tt2hlineto, tt2endchar});
        EXPECT_EQ(TGlyphRun(cs).Contours(), (TContours{{{10, 20, true}, {40, 20, true}}}))
            << c.Stems << " stems";
    }
}

TEST(CFFCharStringsTest, ArithmeticStorageAndConditions) {
    struct Case {
        const char* What;
        QByteArray Program;
        double X, Y;
    };
    // Each program leaves two values, X below Y. For "roll up", 1 2 3 turned by one becomes 3 1 2,
    // and the drop leaves 3 and 1. ifelse keeps the first value when the third is not above the
    // fourth: 1 <= 2 picks 10, while 2 > 1 picks 20. put takes the value first and then the index,
    // and a negative index copies the top value.
    for (const Case& c : {
             Case{"add sub", Assemble({3., 4., tt2add, 3., 4., tt2sub}), 7, -1},
             Case{"mul div", Assemble({3., 4., tt2mul, 3., 4., tt2div}), 12, 0.75},
             Case{"neg abs", Assemble({3., tt2neg, -3., tt2abs}), -3, 3},
             Case{"sqrt", Assemble({16., tt2sqrt, 2.25, tt2sqrt}), 4, 1.5},
             Case{"drop", Assemble({1., 2., 9., tt2drop}), 1, 2},
             Case{"exch", Assemble({1., 2., tt2exch}), 2, 1},
             Case{"dup", Assemble({4., tt2dup}), 4, 4},
             Case{"index 0", Assemble({5., 0., tt2index}), 5, 5},
             Case{"index 1", Assemble({8., 5., 1., tt2index, tt2add}), 8, 13},
             Case{"negative index", Assemble({6., -3., tt2index}), 6, 6},
             Case{"roll up", Assemble({1., 2., 3., 3., 1., tt2roll, tt2drop}), 3, 1},
             Case{"roll down", Assemble({1., 2., 3., 3., -1., tt2roll, tt2drop}), 2, 3},
             Case{"and or", Assemble({1., 0., tt2and, 1., 0., tt2or}), 0, 1},
             Case{"not", Assemble({0., tt2not, 5., tt2not}), 1, 0},
             Case{"eq", Assemble({3., 3., tt2eq, 3., 4., tt2eq}), 1, 0},
             Case{"ifelse", Assemble({10., 20., 1., 2., tt2ifelse, 10., 20., 2., 1., tt2ifelse}),
                  10, 20},
             Case{"put get", Assemble({42., 3., tt2put, 31., 0., tt2put, 3., tt2get, 0., tt2get}),
                  42, 31},
             Case{"unset storage", Assemble({7., tt2get, 1.5}), 0, 1.5},
         }) {
        // The first move starts at the origin, so the start point is the two results themselves.
        const QByteArray cs = c.Program + Assemble({tt2rmoveto, tt2endchar});
        EXPECT_EQ(TGlyphRun(cs).Start(), (TPoint{c.X, c.Y, true})) << c.What;
    }
    // random gives values in (0, 1], the same in every run.
    const QByteArray random = Assemble({tt2random, tt2random, tt2rmoveto, tt2endchar});
    const TPoint first = TGlyphRun(random).Start();
    EXPECT_GT(first.X, 0);
    EXPECT_LE(first.X, 1);
    EXPECT_NE(first.X, first.Y);
    // A random sequence that carried on from one interpretation to the next would fail here.
    EXPECT_EQ(TGlyphRun(random).Start(), first);

    // In order: a storage index past the last one (31), a negative one, division by zero, the root
    // of a negative number, then index, roll and add reaching for more values than the stack
    // holds. The hex text tells which program failed.
    for (const QByteArray& bad :
         {Assemble({1., 32., tt2put}), Assemble({-1., tt2get}), Assemble({1., 0., tt2div}),
          Assemble({-4., tt2sqrt}), Assemble({1., 3., tt2index}),
          Assemble({1., 2., 5., 1., tt2roll}), Assemble({tt2add})})
        EXPECT_THROW(TGlyphRun run(bad), FontException) << bad.toHex().toStdString();
}

TEST(CFFCharStringsTest, SubroutinesNestTenDeep) {
    // Subroutine i calls i + 1; the tenth draws.
    std::vector<QByteArray> chain;
    // Ten subroutines have a bias of 107, which is added to the number called: subroutine 0 pushes
    // -106 to reach subroutine 1.
    for (int i = 0; i < 9; ++i)
        chain.push_back(Assemble({double(i + 1 - 107), tt2callsubr, tt2return}));
    chain.push_back(Assemble({10., 20., tt2rmoveto, tt2return}));
    const TCFFSubroutines subrs = Subroutines(chain);
    // The hlineto after the call shows that the current point survives the returns: 10 + 5 = 15.
    const QByteArray callFirst = Assemble({-107., tt2callsubr, 5., tt2hlineto, tt2endchar});
    TGlyphRun run(callFirst, &subrs);
    EXPECT_EQ(run.Contours(), (TContours{{{10, 20, true}, {15, 20, true}}}));

    // One more level, and a subroutine that calls itself, are refused.
    std::vector<QByteArray> longer = chain;
    // The former last subroutine now calls number 10 instead of drawing, which makes eleven
    // levels.
    longer.back() = Assemble({double(10 - 107), tt2callsubr, tt2return});
    longer.push_back(Assemble({10., 20., tt2rmoveto, tt2return}));
    const TCFFSubroutines deeper = Subroutines(longer);
    EXPECT_EQ(ErrorOf(callFirst, &deeper),
              QStringLiteral("FontException: Subroutine stack limit exceeded 10"));
    const TCFFSubroutines self = Subroutines({Assemble({-107., tt2callsubr})});
    EXPECT_EQ(ErrorOf(callFirst, &self),
              QStringLiteral("FontException: Subroutine stack limit exceeded 10"));

    // Without local subroutines the exception is of another class than for the depth limit.
    EXPECT_EQ(ErrorOf(callFirst), QStringLiteral("Exception: No subroutine for callsubr"));
    // 5 + 107 is 112, far beyond the ten subroutines.
    EXPECT_THROW(TGlyphRun run(Assemble({5., tt2callsubr}), &subrs), FontException);
    // An empty subroutine does nothing.
    const TCFFSubroutines empty = Subroutines({QByteArray()});
    // It has no return operator either; reaching the end of its bytes leads back to the caller.
    EXPECT_TRUE(TGlyphRun(Assemble({-107., tt2callsubr, tt2endchar}), &empty).Contours().empty());
}

TEST(CFFCharStringsTest, BiasFollowsTheSubroutineCount) {
    // With 1240 subroutines the bias is 1131: number -1131 calls the first.
    std::vector<QByteArray> items(1240, Assemble({tt2return}));
    items[0] = Assemble({10., 20., tt2rmoveto, tt2return});
    const TCFFSubroutines subrs = Subroutines(items);
    EXPECT_EQ(subrs.Bias(), 1131);
    EXPECT_EQ(TGlyphRun(Assemble({-1131., tt2callsubr, tt2endchar}), &subrs).Start(),
              (TPoint{10, 20, true}));
}

TEST(CFFCharStringsTest, EndcharCompositeAndBadInput) {
    // Four operands before endchar are the accent's offset, then the codes of the base and accent
    // characters.
    TGlyphRun seac(Assemble({100., 50., 65., 194., tt2endchar}));
    EXPECT_TRUE(seac.Composite().IsComposite);
    EXPECT_EQ(seac.Composite().adx, 100);
    EXPECT_EQ(seac.Composite().ady, 50);
    EXPECT_EQ(seac.Composite().bchar, 65);
    EXPECT_EQ(seac.Composite().achar, 194);
    // With a width in front.
    EXPECT_EQ(TGlyphRun(Assemble({300., 1., 2., 65., 194., tt2endchar})).Composite().ady, 2);

    QByteArray full;
    // The stack holds 48 values. No operator follows, so it is the 49th push itself that fails.
    for (int i = 0; i < 49; ++i)
        full += Assemble({1.});
    EXPECT_EQ(ErrorOf(full), QStringLiteral("FontException: Stack overflow"));
    EXPECT_EQ(ErrorOf(Assemble({tt2rmoveto})), QStringLiteral("FontException: Stack underflow"));
    // Byte 12 introduces two-byte operators, and 40 is not assigned as a second byte.
    EXPECT_EQ(ErrorOf(Assemble({TRaw{12}, TRaw{40}})),
              QStringLiteral("FontException: Wrong Type 2 Operator bytes 12 40"));
    // A number cut by the end of the charstring is refused, not read as zeros.
    EXPECT_EQ(ErrorOf(Assemble({TRaw{28}, TRaw{1}})),
              QStringLiteral("FontException: A charstring ends inside an operand or a hint mask."));
    // 16.16 operands.
    EXPECT_EQ(TGlyphRun(Assemble({10.5, -0.25, tt2rmoveto, tt2endchar})).Start(),
              (TPoint{10.5, -0.25, true}));
}

}  // namespace
}  // namespace qm::test
