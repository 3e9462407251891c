/*
 * Turns the bytes of CFF DICT data and Type 2 charstrings into operators and numbers, and back.
 * Two tables map byte codes to operators, and writing searches the same tables, so both directions
 * share one source. The number readers take a first byte that the caller has already consumed and
 * fetch from the reader whatever else that form needs. The number writers pick a form by range,
 * and the ranges mirror those of the readers. The stack methods here are the slow and the failing
 * paths of the operand stack, which is otherwise inline.
 */
#include "fontio/cff/CFFDataTypes.h"

#include <charconv>
#include <cmath>

#include "core/ValueFormat.h"
#include "fontdata/FontException.h"
#include "rtl/Format.h"

namespace qm {

namespace {

// Index by byte code; tt2NoOperator where the byte is no operator of its own.
constexpr TType2Operator kOneByte[32] = {
    tt2Reserved,   tt2hstem,      tt2Reserved,  tt2vstem,      // 0-3
    tt2vmoveto,    tt2rlineto,    tt2hlineto,   tt2vlineto,    // 4-7
    tt2rrcurveto,  tt2Reserved,   tt2callsubr,  tt2return,     // 8-11
    tt2NoOperator, tt2Reserved,   tt2endchar,   tt2Reserved,   // 12-15
    tt2Reserved,   tt2Reserved,   tt2hstemhm,   tt2hintmask,   // 16-19
    tt2cntrmask,   tt2rmoveto,    tt2hmoveto,   tt2vstemhm,    // 20-23
    tt2rcurveline, tt2rlinecurve, tt2vvcurveto, tt2hhcurveto,  // 24-27
    tt2NoOperator, tt2callgsubr,  tt2vhcurveto, tt2hvcurveto,  // 28-31
};

// Index by the byte that follows the escape byte 12.
constexpr TType2Operator kEscaped[38] = {
    tt2dotsection, tt2Reserved, tt2Reserved, tt2and,      tt2or,       tt2not,       // 0-5
    tt2Reserved,   tt2Reserved, tt2Reserved, tt2abs,      tt2add,      tt2sub,       // 6-11
    tt2div,        tt2Reserved, tt2neg,      tt2eq,       tt2Reserved, tt2Reserved,  // 12-17
    tt2drop,       tt2Reserved, tt2put,      tt2get,      tt2ifelse,   tt2random,    // 18-23
    tt2mul,        tt2Reserved, tt2sqrt,     tt2dup,      tt2exch,     tt2index,     // 24-29
    tt2roll,       tt2Reserved, tt2Reserved, tt2Reserved, tt2hflex,    tt2flex,      // 30-35
    tt2hflex1,     tt2flex1,                                                         // 36-37
};

// The nibble of one character of a real's text; -1 for a character that has none.
int NibbleOf(char aChar) {
    if (aChar >= '0' && aChar <= '9') return aChar - '0';
    if (aChar == '.') return 0xA;
    if (aChar == '-') return 0xE;
    // The exponent letter ends up here too; WriteDictReal handles it before asking for a nibble.
    return -1;
}

}  // namespace

TType2Operator Type2Operator(uint8_t aByte, bool aCFF2) {
    if (aByte >= 32) return tt2NoOperator;
    // The CFF2 meanings must be tested before the table, which holds the CFF ones: there 15 and 16
    // are reserved, while 11 and 14 are return and endchar.
    if (aCFF2) {
        if (aByte == 15) return tt2vsindex;
        if (aByte == 16) return tt2blend;
        if (aByte == 11 || aByte == 14) return tt2Reserved;
    }
    return kOneByte[aByte];
}

TType2Operator Type2EscapedOperator(uint8_t aByte) {
    if (aByte >= 38)
        RaiseFontExceptionFmt(QStringLiteral("Wrong Type 2 Operator bytes %d %d"),
                              {12, int32_t(aByte)});
    return kEscaped[aByte];
}

void WriteType2Operator(QByteArray& aOut, TType2Operator aOperator) {
    for (int b = 0; b < 32; ++b)
        if (kOneByte[b] == aOperator) {
            aOut.append(char(b));
            return;
        }
    for (int b = 0; b < 38; ++b)
        if (kEscaped[b] == aOperator) {
            aOut.append(char(12));
            aOut.append(char(b));
            return;
        }
    // Both tables have bytes 15 and 16 as reserved, so the searches above cannot find the two CFF2
    // operators.
    if (aOperator == tt2vsindex) {
        aOut.append(char(15));
    } else if (aOperator == tt2blend) {
        aOut.append(char(16));
    } else {
        RaiseFontExceptionFmt(QStringLiteral("Type 2 operator %d has no code"),
                              {int32_t(aOperator)});
    }
}

double TCFFOperandStack::Shift() {
    // Raises "Stack underflow" whatever the limit, unlike Pop and Top, which word the error by the
    // kind of stack.
    if (fCount == 0) Underflow();
    const double value = fItems[0];
    // Moves each remaining value, so emptying a stack by Shift costs quadratic time; walking it by
    // index does not.
    for (int32_t i = 1; i < fCount; ++i)
        fItems[i - 1] = fItems[i];
    --fCount;
    return value;
}

void TCFFOperandStack::Overflow() {
    RaiseFontException(QStringLiteral("Stack overflow"));
}

void TCFFOperandStack::Underflow() {
    RaiseFontException(QStringLiteral("Stack underflow"));
}

void TCFFOperandStack::OutOfBounds(int32_t aIndex) const {
    // The limit alone tells the kind of stack: 513 means CFF2, and a stack built with another
    // limit reports as CFF.
    if (fLimit == kMaxCFF2)
        throw Exception(Format(QStringLiteral("Stack index out of bounds (%d)"), {aIndex}));
    if (aIndex < 0) Underflow();
    Overflow();
}

// --- numbers -----------------------------------------------------------------------------

int32_t ReadDictInteger(TByteReader& aReader, uint8_t aB0) {
    if (aB0 >= 32 && aB0 <= 246) return int32_t(aB0) - 139;
    // Two bytes cover 108 to 1131. For example 250 124 gives 3 * 256 + 124 + 108 = 1000, and 254
    // 124 in the next form gives -1000.
    if (aB0 >= 247 && aB0 <= 250) return (int32_t(aB0) - 247) * 256 + aReader.U8() + 108;
    if (aB0 >= 251 && aB0 <= 254) return -(int32_t(aB0) - 251) * 256 - aReader.U8() - 108;
    if (aB0 == 28) return aReader.I16();
    if (aB0 == 29) return aReader.I32();
    return 0;
}

QByteArray ReadDictRealText(TByteReader& aReader) {
    QByteArray text;
    // A real ends with the nibble 0xF; a cut reader ends it too.
    for (;;) {
        const uint8_t byte = aReader.U8();
        // Tested before the byte is decoded, so a read past the end adds no digits. Without it a
        // real that lacks its end nibble would keep the loop running.
        if (aReader.Cut()) return text;
        // The high nibble comes first: E2 A2 5F reads as "-2.25". The nibble 0xD has no branch and
        // adds nothing.
        for (const int nibble : {byte >> 4, byte & 0xF}) {
            if (nibble <= 9)
                text.append(char('0' + nibble));
            else if (nibble == 0xA)
                text.append('.');
            else if (nibble == 0xB)
                text.append('E');
            else if (nibble == 0xC)
                text.append("E-");
            else if (nibble == 0xE)
                text.append('-');
            else if (nibble == 0xF)
                return text;
        }
    }
}

double ReadDictReal(TByteReader& aReader) {
    return StrToFloatDefInvariant(QString::fromLatin1(ReadDictRealText(aReader)), 0);
}

double ReadCharStringNumber(TByteReader& aReader, uint8_t aB0) {
    if (aB0 == 255) {
        // Two statements fix the order of the reads, which a single expression would leave to the
        // compiler. The fraction is added for negative values too: FF FE 80 00 is -2 + 0.5 = -1.5.
        const int32_t integer = aReader.I16();
        const uint16_t fraction = aReader.U16();
        return integer + fraction / 65536.0;
    }
    return ReadDictInteger(aReader, aB0);
}

void WriteDictInteger(QByteArray& aOut, int32_t aValue) {
    if (aValue >= -107 && aValue <= 107) {
        aOut.append(char(aValue + 139));
    } else if (aValue >= 108 && aValue <= 1131) {
        // The inverse of the two-byte read: 1000 gives v = 892, so the bytes are 3 + 247 = 250 and
        // 124.
        const int32_t v = aValue - 108;
        aOut.append(char((v >> 8) + 247));
        aOut.append(char(v & 0xFF));
    } else if (aValue >= -1131 && aValue <= -108) {
        const int32_t v = -aValue - 108;
        aOut.append(char((v >> 8) + 251));
        aOut.append(char(v & 0xFF));
    } else if (aValue >= -32768 && aValue <= 32767) {
        aOut.append(char(28));
        aOut.append(char((aValue >> 8) & 0xFF));
        aOut.append(char(aValue & 0xFF));
    } else {
        aOut.append(char(29));
        // Unsigned, so that the shifts bring in no sign bits: 32768 becomes 29 00 00 80 00.
        const uint32_t v = uint32_t(aValue);
        aOut.append(char(v >> 24));
        aOut.append(char((v >> 16) & 0xFF));
        aOut.append(char((v >> 8) & 0xFF));
        aOut.append(char(v & 0xFF));
    }
}

void WriteDictReal(QByteArray& aOut, double aValue) {
    // The shortest decimal text that reads back as the same double; a value
    // that is no finite number is written as 0.
    char text[64];
    // The shortest form takes at most 24 characters, so the buffer is large enough and the error
    // code needs no test.
    const std::to_chars_result result = std::isfinite(aValue)
                                            ? std::to_chars(text, text + sizeof(text), aValue)
                                            : std::to_chars(text, text + sizeof(text), 0.0);
    const char* end = result.ptr;
    // One nibble per byte at first, because an exponent letter and its sign merge into one nibble
    // and the padding depends on the final count.
    QByteArray nibbles;
    for (const char* p = text; p < end; ++p) {
        // 1e-07 becomes the nibbles 1, C, 7: the minus goes into C and the leading zero is
        // dropped. The last digit stays even when it is a zero.
        if (*p == 'e' || *p == 'E') {
            const char sign = p + 1 < end ? p[1] : '+';
            if (sign == '-') {
                nibbles.append(char(0xC));
                ++p;
            } else {
                nibbles.append(char(0xB));
                if (sign == '+') ++p;
            }
            // The exponent without its leading zeros.
            while (p + 2 < end && p[1] == '0')
                ++p;
            continue;
        }
        const int nibble = NibbleOf(*p);
        if (nibble >= 0) nibbles.append(char(nibble));
    }
    aOut.append(char(30));
    for (qsizetype i = 0; i < nibbles.size(); i += 2) {
        const uint8_t high = uint8_t(nibbles[i]);
        // An odd count leaves the last low nibble free for the end mark: 1, C, 7 is stored as 1C
        // 7F.
        const uint8_t low = i + 1 < nibbles.size() ? uint8_t(nibbles[i + 1]) : 0xF;
        aOut.append(char(high << 4 | low));
    }
    // With an even count the end mark needs a byte of its own: 0.25 is stored as 0A 25 FF.
    if (nibbles.size() % 2 == 0) aOut.append(char(0xFF));
}

void WriteCharStringInteger(QByteArray& aOut, int32_t aValue) {
    // The five-byte form must not reach a charstring, where its first byte 29 is the operator
    // callgsubr.
    if (aValue < -32768 || aValue > 32767)
        throw Exception(Format(QStringLiteral("Can't store this value %d"), {aValue}));
    WriteDictInteger(aOut, aValue);
}

int32_t CFFSubroutineBias(int64_t aCount) {
    // The bias is subtracted from a subroutine's index to get the operand of a call, which keeps
    // operands short. With 1239 items the last index 1238 becomes 1131, the largest two-byte
    // number; with 33899 the last becomes 32767, the largest three-byte one.
    if (aCount < 1240) return 107;
    if (aCount < 33900) return 1131;
    return 32768;
}

}  // namespace qm
