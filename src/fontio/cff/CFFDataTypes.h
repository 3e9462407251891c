#pragma once

#include <QByteArray>
#include <cstdint>

#include "fontdata/ByteReader.h"

// What the CFF and CFF2 readers and writers share: the Type 2 operators, the
// operand stack, and the number forms of DICT data and charstrings.

namespace qm {

enum TType2Operator : uint8_t {
    tt2hstem,
    tt2vstem,
    tt2vmoveto,
    tt2rlineto,
    tt2hlineto,
    tt2vlineto,
    tt2rrcurveto,
    tt2callsubr,
    tt2return,
    tt2endchar,
    tt2hstemhm,
    tt2hintmask,
    tt2cntrmask,
    tt2rmoveto,
    tt2hmoveto,
    tt2vstemhm,
    tt2rcurveline,
    tt2rlinecurve,
    tt2vvcurveto,
    tt2hhcurveto,
    tt2callgsubr,
    tt2vhcurveto,
    tt2hvcurveto,
    tt2dotsection,
    tt2and,
    tt2or,
    tt2not,
    tt2abs,
    tt2add,
    tt2sub,
    tt2div,
    tt2neg,
    tt2eq,
    tt2drop,
    tt2put,
    tt2get,
    tt2ifelse,
    tt2random,
    tt2mul,
    tt2sqrt,
    tt2dup,
    tt2exch,
    tt2index,
    tt2roll,
    tt2hflex,
    tt2flex,
    tt2hflex1,
    tt2flex1,
    tt2NoOperator,
    tt2Reserved,
    // The two operators only CFF2 charstrings know (bytes 15 and 16).
    tt2vsindex,
    tt2blend,
};

// The operator of a one-byte code, tt2NoOperator for 12 (the escape) and for
// the bytes that start numbers. With aCFF2 the bytes 15 and 16 are vsindex and
// blend, and return and endchar are reserved.
TType2Operator Type2Operator(uint8_t aByte, bool aCFF2);
// The operator after the escape byte; 38 and above raise FontException
// "Wrong Type 2 Operator bytes %d %d".
TType2Operator Type2EscapedOperator(uint8_t aByte);
// Appends the operator's one or two bytes.
void WriteType2Operator(QByteArray& aOut, TType2Operator aOperator);

// The operands of one DICT or charstring: a fixed array, so that no operand
// allocates. CFF holds 48 operands, CFF2 513.
class TCFFOperandStack {
public:
    static constexpr int32_t kMaxCFF = 48;
    static constexpr int32_t kMaxCFF2 = 513;

    explicit TCFFOperandStack(int32_t aLimit = kMaxCFF) : fLimit(aLimit) {}

    int32_t Count() const { return fCount; }
    bool IsEmpty() const { return fCount == 0; }
    bool IsFull() const { return fCount >= fLimit; }
    void Clear() { fCount = 0; }
    // Past the limit: "Stack overflow" (CFF), or "Stack index out of bounds
    // (513)" (CFF2, see OutOfBounds).
    void Push(double aValue) {
        if (fCount >= fLimit) OutOfBounds(fCount);
        fItems[fCount++] = aValue;
    }
    // The last value pushed; on an empty stack "Stack underflow" (CFF) or
    // "Stack index out of bounds (-1)" (CFF2).
    double Pop() {
        if (fCount == 0) OutOfBounds(-1);
        return fItems[--fCount];
    }
    double Top() const {
        if (fCount == 0) OutOfBounds(-1);
        return fItems[fCount - 1];
    }
    // Values counted from the bottom (the first pushed is 0).
    double operator[](int32_t aIndex) const { return fItems[aIndex]; }
    double& operator[](int32_t aIndex) { return fItems[aIndex]; }
    // Removes the first value pushed, the others moving down.
    double Shift();
    // Leaves the first aCount values.
    void Truncate(int32_t aCount) { fCount = aCount < fCount ? aCount : fCount; }
    const double* Data() const { return fItems; }

    [[noreturn]] static void Overflow();
    [[noreturn]] static void Underflow();
    // A read at aIndex (-1: below the bottom) or a push at aIndex (the
    // limit): a CFF2 stack raises Exception "Stack index out of bounds (%d)",
    // a CFF stack FontException "Stack overflow" or "Stack underflow".
    [[noreturn]] void OutOfBounds(int32_t aIndex) const;

private:
    double fItems[kMaxCFF2];
    int32_t fCount = 0;
    int32_t fLimit;
};

// --- numbers -------------------------------------------------------------------------

// A DICT integer whose first byte aB0 (28, 29 or 32 to 254) was read.
int32_t ReadDictInteger(TByteReader& aReader, uint8_t aB0);
// The nibbles of a DICT real after its byte 30, as text ("-1.5E-3"); the
// caller converts it.
QByteArray ReadDictRealText(TByteReader& aReader);
// The text converted with the invariant format; 0 when it is no number.
double ReadDictReal(TByteReader& aReader);
// A charstring number whose first byte aB0 (28 or 32 to 255) was read; 255
// is a 16.16 value.
double ReadCharStringNumber(TByteReader& aReader, uint8_t aB0);

// The shortest DICT form of an integer: 1, 2, 3 or 5 bytes.
void WriteDictInteger(QByteArray& aOut, int32_t aValue);
// Byte 30 and the shortest text that reads back as the same double.
void WriteDictReal(QByteArray& aOut, double aValue);
// The one-, two- or three-byte form; beyond -32768..32767 Exception
// "Can't store this value %d".
void WriteCharStringInteger(QByteArray& aOut, int32_t aValue);

// The subroutine bias of an INDEX of aCount items (Type 2 charstrings).
int32_t CFFSubroutineBias(int64_t aCount);

}  // namespace qm
