/*
 * Checks the XML guard against tables of small hand-built documents. The depth tests expect
 * xmlDepth and xmlTooDeep to count only real element tags, never tags inside comments, CDATA,
 * processing instructions, quoted values or a DTD, and to stop just past the bound. The scan tests
 * expect entity declarations, deep nesting and markup the scan cannot follow each to give their
 * own XmlScan value, with a reason text for every refusal. Every table except the encoding one is
 * run through both the byte and the decoded-text overloads, which must agree case by case.
 */
#include "platform/base/xmldepth.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

using namespace qv::base;

namespace {

// Returns n opening <a> tags, then inside, then n closing tags: nested(2) is "<a><a>x</a></a>",
// depth 2. Each level costs 7 bytes, so nested(1000000) is about 7 MB of input.
QByteArray nested(int n, const QByteArray& inside = "x") {
  // The closes are gathered apart from the opens so that all of them follow the inside; since
  // every tag is named a, their order among themselves does not matter.
  QByteArray open, close;
  for (int i = 0; i < n; ++i) {
    open += "<a>";
    close += "</a>";
  }
  return open + inside + close;
}

TEST(XmlDepth, CountsElementsOnlyAndStopsPastTheBound) {
  // In this table, "cut off inside" counts its three opened tags although none is closed, and text
  // in the internal subset that the scan cannot follow gives kXmlMaxDepth + 1, so any caller
  // comparing against the bound refuses it.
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
      // A quote inside a processing instruction of the internal subset is no value.
      {"processing instruction with a quote in the DTD", "<!DOCTYPE a [<?x ' ?>]>" + nested(3), 3},
      {"what the scan cannot follow counts as too deep", "<!DOCTYPE a [ text ]>" + nested(3), kXmlMaxDepth + 1},
  };
  // All cases are ASCII, so the byte view and the UTF-8 decoded QString carry the same markup and
  // must give the same depth.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(xmlDepth(QByteArrayView(c.xml)), c.depth);
    EXPECT_EQ(xmlDepth(QString::fromUtf8(c.xml)), c.depth);
  }
  // xmlTooDeep compares with '>', so exactly 256 levels still pass and 257 is the first refused.
  EXPECT_FALSE(xmlTooDeep(QByteArrayView(nested(256))));
  EXPECT_TRUE(xmlTooDeep(QByteArrayView(nested(257))));
  // The Latin-1 decode of a million levels checks that the text overload also stops counting early
  // and still reports too deep.
  EXPECT_TRUE(xmlTooDeep(QString::fromLatin1(nested(1000000))));
}

// The rule every XML reader holds to: nesting within the bound, no entity
// declared, markup the scan follows from the first byte to the last.
TEST(XmlScan, RefusesEntitiesDeepNestingAndWhatItCannotFollow) {
  // The quadratic file: one entity of 4,000 characters named 200,000 times in
  // a name, 3 bytes per reference: 600,000 bytes that ask for 800 million characters.
  QByteArray quadratic = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE Teilnahme [<!ENTITY e \"" +
                         QByteArray(4000, 'x') + "\">]><Teilnahme><Pruefling><Nachname>";
  quadratic += QByteArray("&e;").repeated(200000) + "</Nachname></Pruefling></Teilnahme>";
  // The input must really be as large as described; ASSERT ends the test here rather than scanning
  // a smaller file that would prove nothing.
  ASSERT_GT(quadratic.size(), 600000);
  // The 400 levels sit inside a quoted entity value, which the tag count passes over; only
  // refusing the declaration keeps them out of a parser that expands &e; into <a>.
  const QByteArray deepInEntity = "<!DOCTYPE a [<!ENTITY e \"" + nested(400) + "\">]><a>&e;</a>";
  // Two cases here show that brackets or '>' inside a quoted system identifier or attribute
  // default end nothing. The last case shows that a text ending inside the subset is not refused
  // by the scan.
  const struct Case {
    const char* what;
    QByteArray xml;
    XmlScan scan;
  } cases[] = {
      {"a registration without DTD", "<?xml version=\"1.0\"?><Teilnahme><Pruefling/></Teilnahme>", XmlScan::Ok},
      {"a DTD without entities",
       "<!DOCTYPE a [ <!-- ] > --> <?pi ' \" ]> ?> <!ELEMENT a (#PCDATA)> <!ATTLIST a x CDATA \"]>\" y CDATA '<'>"
       " <!NOTATION n SYSTEM \"n>\"> ]><a x=\"1\">t</a>",
       XmlScan::Ok},
      {"a DTD with an external identifier only", "<!DOCTYPE a SYSTEM \"a[1].dtd\"><a>t</a>", XmlScan::Ok},
      {"predefined and character references", "<a>&amp;&lt;&#252;&#xFC;</a>", XmlScan::Ok},
      {"256 levels", nested(256), XmlScan::Ok},
      {"257 levels", nested(257), XmlScan::TooDeep},
      {"a quote in a processing instruction of the DTD, then deep nesting",
       "<!DOCTYPE Teilnahme [<?x ' ?>]>" + nested(1000000), XmlScan::TooDeep},
      {"a quote in a comment of the DTD, then deep nesting", "<!DOCTYPE a [<!-- ' -->]>" + nested(300), XmlScan::TooDeep},
      {"the quadratic file", quadratic, XmlScan::Entities},
      {"an entity carrying 400 nested elements", deepInEntity, XmlScan::Entities},
      {"billion laughs",
       "<!DOCTYPE a [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><a>&b;</a>",
       XmlScan::Entities},
      {"an external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", XmlScan::Entities},
      {"a parameter-entity reference", "<!DOCTYPE a [%p;]><a/>", XmlScan::Entities},
      {"text between the declarations", "<!DOCTYPE a [ ' ]>" + nested(300), XmlScan::NotFollowed},
      {"a conditional section", "<!DOCTYPE a [<![INCLUDE[<!ELEMENT a ANY>]]>]><a/>", XmlScan::NotFollowed},
      {"a declaration that holds a tag", "<!DOCTYPE a [<!ELEMENT a <b>>]><a/>", XmlScan::NotFollowed},
      {"a second DTD", "<!DOCTYPE a><!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", XmlScan::NotFollowed},
      {"a DTD after the root element", "<a/><!DOCTYPE a [<!ENTITY e \"x\">]>", XmlScan::NotFollowed},
      {"a declaration in the content", "<a><!ENTITY e \"x\"></a>", XmlScan::NotFollowed},
      {"text after the subset", "<!DOCTYPE a [] x><a/>", XmlScan::NotFollowed},
      {"cut off inside the subset", "<!DOCTYPE a [<!ELEMENT a ANY>", XmlScan::Ok},
  };
  // Besides the two overloads, xmlScanReason must be empty exactly when the result is Ok, so every
  // refusal has a text to show.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(xmlScan(QByteArrayView(c.xml)), c.scan);
    EXPECT_EQ(xmlScan(QString::fromUtf8(c.xml)), c.scan);
    EXPECT_EQ(xmlScanReason(c.scan).isEmpty(), c.scan == XmlScan::Ok);
  }
}

// Bytes are followed only where the markup is ASCII, as a parser decoding them sees it.
TEST(XmlScan, BytesInAnEncodingWhoseMarkupIsNotAsciiAreNotFollowed) {
  // Every case appends the same one-element body, so only what comes before it decides the result.
  const QByteArray body = "<a>t</a>";
  // The last case shows that marks and such bytes only count at the start of the input; inside an
  // element they are ordinary content and the scan is Ok.
  const struct Case {
    const char* what;
    QByteArray bytes;
    XmlScan scan;
  } cases[] = {
      {"no declaration", body, XmlScan::Ok},
      {"UTF-8 with its mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body, XmlScan::Ok},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding='ISO-8859-1'?>" + body, XmlScan::Ok},
      {"Windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + body, XmlScan::Ok},
      // "<!DOCTYPE" in UTF-7 has no '<' the byte scan could see.
      {"UTF-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADwAIQ-DOCTYPE a" + body, XmlScan::NotFollowed},
      {"EBCDIC", "<?xml version=\"1.0\" encoding=\"IBM037\"?>" + body, XmlScan::NotFollowed},
      {"UTF-16", QByteArray("<\0a\0>\0<\0/\0a\0>\0", 16), XmlScan::NotFollowed},
      // The parser knows EBCDIC by its first four bytes ("<?xm"), with no ASCII declaration to read.
      {"EBCDIC by its first bytes",
       "\x4C\x6F\xA7\x94\x93\x40\xA5\x85\x99\xA2\x89\x96\x95\x7E\x7F\xF1\x4B\xF0\x7F\x40\x85\x95\x83\x96\x84"
       "\x89\x95\x87\x7E\x7F\xC9\xC2\xD4\xF0\xF3\xF7\x7F\x6F\x6E\x4C\x81\x6E\xA3\x4C\x61\x81\x6E",
       XmlScan::NotFollowed},
      {"a UTF-16 mark, little end first", "\xFF\xFE\x3C\x3C" + body, XmlScan::NotFollowed},
      {"a UTF-16 mark, big end first", "\xFE\xFF\x3C\x3C" + body, XmlScan::NotFollowed},
      {"such bytes inside the text", "<a>\xFE\xFF\x4C\x6F\xA7\x94</a>", XmlScan::Ok},
  };
  // These cases are about how raw bytes would be decoded, so only the byte overload is called.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(xmlScan(QByteArrayView(c.bytes)), c.scan);
  }
}

} // namespace
