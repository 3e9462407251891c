/*
 * Checks that a new document from CreateXMLDocument has no root element but already writes an XML
 * 1.0 declaration, and that it can be edited through a copy and then reloaded.
 */
#include <QDomDocument>

#include <gtest/gtest.h>

#include "fontio/XmlDocument.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

TEST(XmlDocument, StartsEmptyWithVersionOneAndIsShared) {
    QDomDocument document = CreateXMLDocument();
    EXPECT_TRUE(document.documentElement().isNull());
    // Copying a QDomDocument copies only a reference to the same tree, so the root appended
    // through alias appears in document too.
    QDomDocument alias = document;
    alias.appendChild(alias.createElement("svg"));
    EXPECT_EQ(document.documentElement().tagName(), "svg");
    EXPECT_TRUE(document.toString(-1).startsWith("<?xml version=\"1.0\"?>"));
    // Loading replaces the whole content; bad XML reports failure.
    EXPECT_TRUE(document.setContent(QByteArray("<svg id=\"glyph3\"/>")));
    EXPECT_EQ(document.documentElement().attribute("id"), "glyph3");
    QDomDocument broken = CreateXMLDocument();
    EXPECT_FALSE(broken.setContent(QByteArray("<svg")));
}

}  // namespace
}  // namespace qm
