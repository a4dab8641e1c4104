#include "platform/base/xmldepth.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

using namespace qv::base;

namespace {

QByteArray nested(int n, const QByteArray& inside = "x") {
  QByteArray open, close;
  for (int i = 0; i < n; ++i) {
    open += "<a>";
    close += "</a>";
  }
  return open + inside + close;
}

TEST(XmlDepth, CountsElementsOnlyAndStopsPastTheBound) {
  const struct Case {
    const char* what;
    QByteArray xml;
    int depth;
  } cases[] = {
      {"empty text", "", 0},
      {"one element", "<?xml version=\"1.0\"?><a>t</a>", 1},
      {"siblings", "<a><b/><b></b><b>x</b></a>", 2},
      {"empty element opens nothing", "<a><b x=\"1\"/></a>", 1},
      {"three levels", "<a><b><c/></b><b><c></c></b></a>", 3},
      {"tags in a comment", "<a><!-- <b><c><d> --></a>", 1},
      {"tags in CDATA", "<a><![CDATA[<b><c><d>]]></a>", 1},
      {"processing instruction", "<a><?pi <b><c>?></a>", 1},
      {"DTD with an internal subset", "<!DOCTYPE a [<!ENTITY e \"<b><c>\"><!-- > --><!ELEMENT a ANY>]><a>t</a>", 1},
      {"'>' and '/>' in quoted values", "<a x=\">\" y='/>'><b z=\"a/\">t</b></a>", 2},
      {"end tags without start", "</a></b><c>t</c>", 1},
      {"cut off inside", "<a><b><c", 3},
      {"256 levels", nested(256), 256},
      {"257 levels", nested(257), 257},
      {"a million levels: counting stops", nested(1000000), kXmlMaxDepth + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(xmlDepth(QByteArrayView(c.xml)), c.depth);
    EXPECT_EQ(xmlDepth(QString::fromUtf8(c.xml)), c.depth);
  }
  EXPECT_FALSE(xmlTooDeep(QByteArrayView(nested(256))));
  EXPECT_TRUE(xmlTooDeep(QByteArrayView(nested(257))));
  EXPECT_TRUE(xmlTooDeep(QString::fromLatin1(nested(1000000))));
}

} // namespace
