#pragma once

#include <QByteArray>
#include <QString>

namespace qm {

// The Unicode Character Database files the program carries ("UnicodeData.txt",
// "Scripts.txt", "Blocks.txt", "ArabicShaping.txt", "BidiMirroring.txt"), as
// stored; empty for a name it does not carry.
QByteArray UnicodeResourceBytes(const QString& aFileName);

}  // namespace qm
