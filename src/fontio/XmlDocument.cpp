/*
 * Creates an XML document that already holds its declaration, so callers only append their root
 * element.
 */
#include "fontio/XmlDocument.h"

namespace qm {

QDomDocument CreateXMLDocument() {
    QDomDocument document;
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                              QStringLiteral("version=\"1.0\"")));
    return document;
}

}  // namespace qm
