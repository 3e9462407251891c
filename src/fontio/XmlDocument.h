#pragma once

#include <QDomDocument>

namespace qm {

// A new, empty XML document whose declaration says version "1.0". QDomDocument
// is implicitly shared: copies refer to the same document, which lives as long
// as one of them does. Loading content into it (setContent) replaces the
// declaration with the loaded one.
QDomDocument CreateXMLDocument();

}  // namespace qm
