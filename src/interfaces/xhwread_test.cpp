/*
 * Tests the reading of registration files and the conversion of a raw message into the import
 * form. The reading tests build files from importForm and registration, pass the bytes to
 * readRegistrations, and check the status, the form, the header values and the fields of each
 * registration. Their cases cover declarations, both encodings, the bound on field length, nesting
 * depth, entity declarations and the fuzz seeds. The XhwConvert fixture writes a stylesheet, an
 * input and sometimes shell scripts into a temporary folder, then runs XMLKONVERT,
 * builtinTransform or boundedTransform on them. Those tests check that failures leave no converted
 * file and that bounds and signals are reported with their reasons.
 */
#include "interfaces/xhwconvert.h"
#include "interfaces/xhwread.h"

#include "interfaces/xhwfiles.h"
#include "interfaces/xhwformat.h"
#include "platform/base/codepage.h"
#include "platform/os/folder.h"
#include "settings/settings.h"
#include "testsupport/otheruser.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::xhw;

namespace {

// Builds an import-form file around the given registrations. With the default attributes,
// readHeader cuts jahr "2018" to four characters and adds zeitraum "so" cut to two and
// upper-cased, giving "2018SO", which validPeriod accepts; the table expects part "2" from
// zeitpunkt "T2/AP". An empty attributes string leaves a bare root tag. An empty declaration lets
// a caller put its own declaration and DOCTYPE in front.
QByteArray importForm(const QString& registrations, const QString& attributes = QStringLiteral(
                                                        "jahr=\"2018\" zeitraum=\"so\" zeitpunkt=\"T2/AP\" "
                                                        "referenz=\"urn:xhwk:Prüfung/BGBLI/2008/1413/1/PR\""),
                      const QByteArray& declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>") {
  // Everything is appended as UTF-8, so the declaration must name UTF-8; otherwise
  // readRegistrations would take the bytes as Windows-1252 and decode them a second time.
  return declaration + "\n<Teilnahme " + attributes.toUtf8() + ">\n" + registrations.toUtf8() + "</Teilnahme>\n";
}

// The values are inserted unescaped, so a surname may carry markup such as comments, nested
// elements or entity references into the file; the later tests rely on this.
QString registration(const QString& avnr, const QString& surname = QStringLiteral("Muster")) {
  return QStringLiteral("<Pruefling><Ausbildungsnummer>") + avnr + QStringLiteral("</Ausbildungsnummer><Nachname>") +
         surname + QStringLiteral("</Nachname></Pruefling>\n");
}

// A raw message whose prefixed root is matched by local name, so the reader marks it RawMessage.
// Its Anmeldung elements are never taken as registrations, because only Pruefling elements inside
// an import root are read, so the table expects 0 of them. The bytes \xc3\xbc are the UTF-8 of ü,
// which the converter tests expect back in "Müller & Sohn".
const QByteArray kRaw =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xhwk:Pruefungsanmeldungen xmlns:xhwk=\"http://www.xhandwerk.de/schema\" jahr=\"2018\" zeitraum=\"SO\" "
    "zeitpunkt=\"T2/AP\" referenz=\"urn:xhwk:Pr\xc3\xbc" "fung/BGBLI/2008/1413/1/PR\">\n"
    "  <xhwk:Anmeldung><xhwk:Ausbildungsnummer>1234567</xhwk:Ausbildungsnummer>"
    "<xhwk:Nachname>M\xc3\xbcller &amp; Sohn</xhwk:Nachname></xhwk:Anmeldung>\n"
    "  <xhwk:Anmeldung><xhwk:Ausbildungsnummer>7654321</xhwk:Ausbildungsnummer>"
    "<xhwk:Nachname>Zweite</xhwk:Nachname></xhwk:Anmeldung>\n"
    "</xhwk:Pruefungsanmeldungen>\n";

// Maps each Anmeldung to a Pruefling with number and surname and copies the four header
// attributes, so its output reads as ImportForm with period 2018SO and part 2.
const QByteArray kStylesheet =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
    "xmlns:xhwk=\"http://www.xhandwerk.de/schema\">\n"
    "<xsl:output method=\"xml\" encoding=\"UTF-8\"/>\n"
    "<xsl:template match=\"/xhwk:Pruefungsanmeldungen\">\n"
    "<Teilnahme jahr=\"{@jahr}\" zeitraum=\"{@zeitraum}\" zeitpunkt=\"{@zeitpunkt}\" referenz=\"{@referenz}\">\n"
    "<xsl:for-each select=\"xhwk:Anmeldung\"><Pruefling><Ausbildungsnummer><xsl:value-of "
    "select=\"xhwk:Ausbildungsnummer\"/></Ausbildungsnummer><Nachname><xsl:value-of select=\"xhwk:Nachname\"/>"
    "</Nachname></Pruefling></xsl:for-each>\n"
    "</Teilnahme>\n</xsl:template>\n</xsl:stylesheet>\n";

TEST(XhwRead, TableOfFiles) {
  // 150 registrations, numbered 1000000 to 1000149, all of which must come back: nothing limits
  // their count.
  QString many;
  for (int i = 0; i < 150; ++i) many += registration(QString::number(1000000 + i));
  // One row per file: the expected status, form, period, part and number of registrations. A row
  // without encoding fails hasDeclaration, which needs both VERSION= and ENCODING=. jahr "18"
  // gives "18SO", which validPeriod rejects, so the period stays empty. A missing jahr leaves the
  // period untouched.
  const struct Case {
    const char* what;
    QByteArray bytes;
    ReadStatus status;
    RegistrationFile::Form form;
    const char* period;
    const char* part;
    int count;
  } cases[] = {
      {"not XML", "Name;AVNR\r\nA;1\r\n", ReadStatus::NoHeader, RegistrationFile::Neither, "", "", 0},
      {"no encoding", "<?xml version=\"1.0\"?><Teilnahme/>", ReadStatus::NoHeader, RegistrationFile::Neither, "", "", 0},
      {"empty", "", ReadStatus::NotRead, RegistrationFile::Neither, "", "", 0},
      {"utf-8 lower case", importForm(registration("1234567"), QStringLiteral("jahr=\"2018\" zeitraum=\"wi\" zeitpunkt=\"T1/ZP\""),
                                      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
       ReadStatus::Ok, RegistrationFile::ImportForm, "2018WI", "1", 1},
      {"raw", kRaw, ReadStatus::Ok, RegistrationFile::RawMessage, "", "", 0},
      {"neither", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Anmeldung><Pruefling/></Anmeldung>", ReadStatus::Ok,
       RegistrationFile::Neither, "", "", 0},
      {"other period form", importForm(registration("1234567"), QStringLiteral("jahr=\"18\" zeitraum=\"SO\"")),
       ReadStatus::Ok, RegistrationFile::ImportForm, "", "", 1},
      {"season without year", importForm(registration("1234567"), QStringLiteral("zeitraum=\"SO\"")), ReadStatus::Ok,
       RegistrationFile::ImportForm, "", "", 1},
      {"no registrations", importForm(""), ReadStatus::Ok, RegistrationFile::ImportForm, "2018SO", "2", 0},
      {"150 registrations", importForm(many), ReadStatus::Ok, RegistrationFile::ImportForm, "2018SO", "2", 150},
      {"not well-formed", importForm("<Pruefling><Nachname>A</Pruefling>"), ReadStatus::NotWellFormed,
       RegistrationFile::Neither, "", "", 0},
      {"two roots, first one read", importForm(registration("1")) + "<Teilnahme>" + registration("2").toUtf8() + "</Teilnahme>",
       ReadStatus::NotWellFormed, RegistrationFile::Neither, "", "", 0},
      {"second Teilnahme inside ignored",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Paket><Teilnahme jahr=\"2019\" zeitraum=\"WI\">" +
           registration("1").toUtf8() + "</Teilnahme><Teilnahme>" + registration("2").toUtf8() + "</Teilnahme></Paket>",
       ReadStatus::Ok, RegistrationFile::ImportForm, "2019WI", "", 1},
  };
  // On NotWellFormed, readRegistrations resets *out, so those rows expect Neither and no
  // registrations even where the first root was read. In "two roots", the second root raises a
  // reader error after the first one's registration was already collected. In "second Teilnahme
  // inside ignored", importSeen keeps the inner second root from being read; its header has no
  // zeitpunkt, so the part stays empty.
  for (const Case& c : cases) {
    RegistrationFile f;
    // The case name goes with each failure, since the loop runs all rows in one test.
    EXPECT_EQ(readRegistrations(c.bytes, &f), c.status) << c.what;
    EXPECT_EQ(f.form, c.form) << c.what;
    EXPECT_EQ(f.period, QString::fromLatin1(c.period)) << c.what;
    EXPECT_EQ(f.part, QString::fromLatin1(c.part)) << c.what;
    EXPECT_EQ(f.registrations.size(), c.count) << c.what;
  }
}

// No field of a registration needs more than a few KB: a file with a longer
// text is refused with the reading's box before it is held many times over.
TEST(XhwRead, TextsLongerThanAnyFieldRefuseTheFile) {
  // Exactly kMaxFieldChars: text() raises its error only when the joined length would go past
  // 4096, so this name passes and one more character fails.
  const QString name4k(kMaxFieldChars, u'n');
  // A comment splits the name into two character tokens; text() adds up the pieces, so the bound
  // applies to the joined value. The 2 MB name (2 << 20 = 2,097,152 bytes), the 100 KB attribute
  // (102,400 bytes inside one tag) and the raw message's 100 KB text all exceed kMaxMarkupGap
  // (65,536). longestMarkupGap therefore catches them, and the scan turns them into TooLong before
  // anything is decoded. Raw messages are bounded this way too, though their fields are never
  // read.
  const struct Case {
    const char* what;
    QByteArray bytes;
    ReadStatus status;
  } cases[] = {
      {"a name of 4096 characters", importForm(registration("1234567", name4k)), ReadStatus::Ok},
      {"a name of 4097 characters", importForm(registration("1234567", name4k + u'n')), ReadStatus::TooLong},
      {"a name of 2 MB", importForm(registration("1234567", QString(2 << 20, u'n'))), ReadStatus::TooLong},
      {"a name of 4097 characters in two pieces",
       importForm(registration("1234567", name4k.left(2000) + QStringLiteral("<!-- -->") + name4k.mid(1903))),
       ReadStatus::TooLong},
      {"an attribute of 100 KB", importForm(registration("1"), QStringLiteral("jahr=\"2018\" x=\"") +
                                                                    QString(100 << 10, u'a') + u'"'),
       ReadStatus::TooLong},
      {"a raw message with a text of 100 KB",
       QByteArray(kRaw).replace("Zweite", QByteArray(100 << 10, 'z')), ReadStatus::TooLong},
  };
  // SCOPED_TRACE names the case for every expectation below it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegistrationFile f;
    EXPECT_EQ(readRegistrations(c.bytes, &f), c.status);
    // Only the accepted case has a registration; its surname comes back whole, since trimming
    // takes nothing from a run of 'n'.
    if (c.status == ReadStatus::Ok) {
      ASSERT_EQ(f.registrations.size(), 1);
      EXPECT_EQ(f.registrations[0].surname, name4k);
    } else {
      // Every refusal resets the result and shares the reading box text with NotWellFormed.
      EXPECT_TRUE(f.registrations.isEmpty());
      EXPECT_EQ(readStatusText(c.status), "die XML-Datei konnte nicht gelesen werden, ABBRUCH !");
    }
  }
}

// Goes through the Windows-1252 path. The commented-out number is not a field, so avnr is the
// second one, quotes included. Strasse, PLZ and Ort inside Betriebsadresse go to company through
// companyDepth, and their "company:" keys keep their own first-seen flags apart from the outer
// address. Ausbildungsberuf is an unknown empty element, counted in and out of depth. The second
// Uebernahme holds a nested Punkte whose text text() joins.
TEST(XhwRead, ValuesAreDecodedAndCommentsIgnored) {
  const QString block = QStringLiteral(
      "<Pruefling><!-- <Ausbildungsnummer>999</Ausbildungsnummer> -->"
      "<Ausbildungsnummer>\"1234567\"</Ausbildungsnummer><Nachname>Köln &amp; Söhne</Nachname><Vorname>Jo</Vorname>"
      "<Geschlecht>1</Geschlecht><Geburtsdatum>2000-02-29</Geburtsdatum><Strasse>Weg 1</Strasse><PLZ>50667</PLZ>"
      "<Ort>Köln</Ort><Ausbildungsberuf referenz=\"x\"/><Betriebsnummer>B1</Betriebsnummer>"
      "<Betriebsname>Firma</Betriebsname><Betriebsadresse art=\"x\"><Strasse>Hof</Strasse><Hausnummer>3a</Hausnummer>"
      "<PLZ>10115</PLZ><Ort>Berlin</Ort></Betriebsadresse><BefreiungWiSo>ja</BefreiungWiSo>"
      "<Wiederholung>2</Wiederholung><Nummer>042</Nummer><AusbildungsnummerAlt>111</AusbildungsnummerAlt>"
      "<AusbildungsnummerAlt>222</AusbildungsnummerAlt><Ablegung jahr=\"2017\" zeitraum=\"wi\" zeitpunkt=\"T1/ZP\"/>"
      "<Uebernahme referenz=\"urn:xhwk:Prüfung/BGBLI/2008/1413/1/PR/1\">82.5</Uebernahme>"
      "<Uebernahme referenz=\"urn:xhwk:Prüfung/BGBLI/2008/1413/1/PR/2/2\"><Punkte>70</Punkte></Uebernahme>"
      "</Pruefling>");
  // In CP1252: the declaration names no UTF-8.
  const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><Teilnahme jahr=\"2018\" zeitraum=\"SO\">" +
                           base::encode(block, base::CodePage::Ansi1252) + "</Teilnahme>";
  // The declaration names windows-1252, so the bytes are decoded piece by piece to UTF-8 and the
  // declaration rewritten to UTF-8 before the reader sees them.
  RegistrationFile f;
  ASSERT_EQ(readRegistrations(bytes, &f), ReadStatus::Ok);
  ASSERT_EQ(f.registrations.size(), 1);
  const Registration& g = f.registrations[0];
  EXPECT_EQ(g.avnr, "\"1234567\"");
  // &amp; is decoded by the reader; the ö comes from the Windows-1252 byte.
  EXPECT_EQ(g.surname, QStringLiteral("Köln & Söhne"));
  EXPECT_EQ(g.street, "Weg 1");
  EXPECT_EQ(g.town, QStringLiteral("Köln"));
  EXPECT_TRUE(g.hasCompanyAddress);
  EXPECT_EQ(g.company.street, "Hof");
  EXPECT_EQ(g.company.number, "3a");
  EXPECT_EQ(g.company.town, "Berlin");
  EXPECT_EQ(g.wisoExempt, "ja");
  EXPECT_EQ(g.examNumber, "042");
  // AusbildungsnummerAlt is appended on each occurrence instead of being kept first-only.
  EXPECT_EQ(g.oldAvnrs, (QStringList{"111", "222"}));
  // The attempt values come from the attributes of the first Ablegung, trimmed and not
  // upper-cased, so "wi" stays as it is.
  EXPECT_EQ(g.attemptYear, "2017");
  EXPECT_EQ(g.attemptTime, "T1/ZP");
  ASSERT_EQ(g.takeovers.size(), 2);
  // areaCode looks through the referenz attribute plus the value: ".../1413/1/PR/1" holds "/PR/1",
  // and the second referenz holds "/PR/2/2" and none of the codes tried before it.
  EXPECT_EQ(g.takeovers[0].area, "/PR/1");
  EXPECT_EQ(g.takeovers[0].value, "82.5");
  EXPECT_EQ(g.takeovers[1].area, "/PR/2/2");
  EXPECT_EQ(g.takeovers[1].value, "70");
}

// n elements nested into one another around text.
QString nested(int n, const QString& name, const QString& inside = QStringLiteral("x")) {
  QString open, close;
  open.reserve(qsizetype(n) * (name.size() + 2));
  close.reserve(qsizetype(n) * (name.size() + 3));
  for (int i = 0; i < n; ++i) {
    open += u'<' + name + u'>';
    close += QStringLiteral("</") + name + u'>';
  }
  return open + inside + close;
}

// Each file nests past the bound that base::xmlScan checks on the bytes, so every case must come
// back as TooDeep before the reader runs. The last case has root, Pruefling, Nachname and 254
// levels: 257, one more than the 256 of TextOfNestedElementsIsJoinedUpToTheBound.
TEST(XhwRead, DeeplyNestedFilesAreRefusedWithTheReadingBox) {
  const QString kBox = QStringLiteral("die XML-Datei konnte nicht gelesen werden, ABBRUCH !");
  const struct Case {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"a million inside Nachname",
       importForm(QStringLiteral("<Pruefling><Nachname>") + nested(1000000, QStringLiteral("b")) +
                  QStringLiteral("</Nachname></Pruefling>"))},
      {"a million inside an unknown element of a registration",
       importForm(QStringLiteral("<Pruefling>") + nested(1000000, QStringLiteral("Zusatz")) + QStringLiteral("</Pruefling>"))},
      {"a million at the top level",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + nested(1000000, QStringLiteral("Teilnahme")).toUtf8()},
      {"a million in a raw message", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xhwk:Pruefungsanmeldungen "
                                     "xmlns:xhwk=\"http://www.xhandwerk.de/schema\">" +
                                         nested(1000000, QStringLiteral("xhwk:Anmeldung")).toUtf8() +
                                         "</xhwk:Pruefungsanmeldungen>"},
      {"one level beyond the bound (root, Pruefling, Nachname and 254)",
       importForm(QStringLiteral("<Pruefling><Nachname>") + nested(254, QStringLiteral("b")) +
                  QStringLiteral("</Nachname></Pruefling>"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegistrationFile f;
    const ReadStatus status = readRegistrations(c.bytes, &f);
    // The status alone tells depth from other failures; the box text is the same for all of them.
    EXPECT_EQ(status, ReadStatus::TooDeep);
    EXPECT_EQ(readStatusText(status), kBox);
    EXPECT_TRUE(f.registrations.isEmpty());
  }
}

// An entity's text is copied into every place that names it: a file of
// 604 KB asked for 800 million characters in one name. Registration files
// declare no entity, so every declaration is refused with the reading box;
// a DTD without entities is read as before.
TEST(XhwRead, EntityDeclarationsAndMarkupTheScanCannotFollowAreRefused) {
  // Every case must show the reading box whatever its status.
  const QString kBox = QStringLiteral("die XML-Datei konnte nicht gelesen werden, ABBRUCH !");
  // These files are built with an empty declaration argument to importForm, so decl and the
  // DOCTYPE come first.
  const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  // 4,000 characters named 200,000 times: 200,000 x 3 bytes of references.
  const QByteArray quadratic = decl + "<!DOCTYPE Teilnahme [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>" +
                               importForm(registration("1234567", QStringLiteral("&e;").repeated(200000)), QString(), "");
  // 200,000 references of three bytes each already make 600,000 bytes; with 4,000 characters each,
  // the expanded text would be 800 million characters.
  ASSERT_GT(quadratic.size(), 600000);
  const struct Case {
    const char* what;
    QByteArray bytes;
    ReadStatus status;
  } cases[] = {
      {"the quadratic file", quadratic, ReadStatus::Refused},
      {"one harmless entity", decl + "<!DOCTYPE Teilnahme [<!ENTITY n \"M\xc3\xbcller\">]>" +
                                  importForm(registration("1234567", QStringLiteral("&n;")), QString(), ""),
       ReadStatus::Refused},
      {"an entity carrying 400 nested elements",
       decl + "<!DOCTYPE Teilnahme [<!ENTITY t \"" + nested(400, QStringLiteral("b")).toUtf8() + "\">]>" +
           importForm(registration("1234567", QStringLiteral("&t;")), QString(), ""),
       ReadStatus::Refused},
      {"a parameter entity", decl + "<!DOCTYPE Teilnahme [<!ENTITY % p \"<!ENTITY n 'M'>\"> %p;]>" +
                                  importForm(registration("1234567", QStringLiteral("&n;")), QString(), ""),
       ReadStatus::Refused},
      {"a quote in a processing instruction of the DTD, then a million levels",
       decl + "<!DOCTYPE Teilnahme [<?x ' ?>]>" +
           importForm(QStringLiteral("<Pruefling><Nachname>") + nested(1000000, QStringLiteral("b")) +
                          QStringLiteral("</Nachname></Pruefling>"),
                      QString(), ""),
       ReadStatus::TooDeep},
      {"text in the DTD the scan cannot follow",
       decl + "<!DOCTYPE Teilnahme [ ' ]>" + importForm(registration("1234567"), QString(), ""), ReadStatus::Refused},
  };
  // Even one harmless entity and a parameter entity are Refused: any declaration counts. A quote
  // inside a DTD processing instruction must not throw the scan off, so the deep file behind it
  // still reports TooDeep. A bare quote in the DTD is markup the scan cannot follow; since the
  // file names UTF-8, no decoded rescan is tried, and it is Refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegistrationFile f;
    const ReadStatus status = readRegistrations(c.bytes, &f);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(readStatusText(status), kBox);
    EXPECT_TRUE(f.registrations.isEmpty());
  }
  // A DTD with a processing instruction and a comment holding quotes, and an element declaration
  // but no entity, is read. The character reference &#252; is not an entity declaration and
  // decodes to ü.
  RegistrationFile f;
  ASSERT_EQ(readRegistrations(decl + "<!DOCTYPE Teilnahme [<?x ' ?><!-- ' --><!ELEMENT Teilnahme ANY>]>" +
                                  importForm(registration("1234567", QStringLiteral("M&#252;ller")), QString(), ""),
                              &f),
            ReadStatus::Ok);
  ASSERT_EQ(f.registrations.size(), 1);
  EXPECT_EQ(f.registrations[0].surname, QStringLiteral("Müller"));
}

// The read-back of a written message holds to the same rule.
TEST(XhwRead, TheReadBackRefusesEntitiesAndMarkupItCannotFollow) {
  // xmlReadBack is expected to give an empty string for a readable file and a message naming the
  // cause otherwise: "Entitäten" for a declared entity, "mehr als 256 Ebenen" for 300 levels
  // behind a DTD.
  QTemporaryDir dir;
  const QString file = dir.filePath("Ergebnis.xml");
  const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  test::writeFile(file, decl + "<a>M&#252;ller</a>");
  EXPECT_EQ(xmlReadBack(file), QString());
  test::writeFile(file, decl + "<!DOCTYPE a [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]><a>" +
                            QByteArray("&e;").repeated(1000) + "</a>");
  EXPECT_TRUE(xmlReadBack(file).contains(QStringLiteral("Entitäten"))) << xmlReadBack(file).toStdString();
  test::writeFile(file, decl + "<!DOCTYPE a [<?x ' ?>]>" + nested(300, QStringLiteral("a")).toUtf8());
  EXPECT_TRUE(xmlReadBack(file).contains(QStringLiteral("mehr als 256 Ebenen"))) << xmlReadBack(file).toStdString();
}

// Root, Pruefling, Nachname and 253 empty elements make exactly 256 levels, so this file passes
// the scan.
TEST(XhwRead, TextOfNestedElementsIsJoinedUpToTheBound) {
  // Root, Pruefling and Nachname and 253 inside: 256 levels, the most any reader takes.
  RegistrationFile f;
  // text() joins "Mü", "l", "l" and "er" across the nested i and b elements; the empty nested
  // elements add nothing. It returns at Nachname's own end tag by counting depth, so the Vorname
  // after it is still read.
  ASSERT_EQ(readRegistrations(importForm(QStringLiteral("<Pruefling><Nachname>Mü<i>l<b>l</b></i>er") +
                                         nested(253, QStringLiteral("b"), QString()) +
                                         QStringLiteral("</Nachname><Vorname>Jo</Vorname></Pruefling>")),
                              &f),
            ReadStatus::Ok);
  ASSERT_EQ(f.registrations.size(), 1);
  EXPECT_EQ(f.registrations[0].surname, QStringLiteral("Müller"));
  EXPECT_EQ(f.registrations[0].firstName, "Jo");
}

// The fuzz seeds reach past the declaration check: registrations of both
// encodings and a raw message are read, the deep seeds are refused as too deep,
// the seeds with entity declarations as refused.
TEST(XhwRead, TheFuzzSeedsReachTheRegistrationsAndTheDepthBound) {
  // QV_TESTDATA_DIR is a compile-time path; the file prefix decides what each seed must give, and
  // seeds with other prefixes are read without checks.
  const QDir seeds(QStringLiteral(QV_TESTDATA_DIR "/fuzz-seeds/xhw_registration_fuzz"));
  int registrations = 0, raw = 0, deep = 0, entities = 0;
  for (const QString& name : seeds.entryList(QDir::Files)) {
    SCOPED_TRACE(name.toStdString());
    RegistrationFile f;
    const ReadStatus status = readRegistrations(test::readFile(seeds.filePath(name)), &f);
    if (name.startsWith(QLatin1String("tief_"))) {
      EXPECT_EQ(status, ReadStatus::TooDeep);
      ++deep;
    } else if (name.startsWith(QLatin1String("entitaet_"))) {
      EXPECT_EQ(status, ReadStatus::Refused);
      ++entities;
    } else if (name.startsWith(QLatin1String("anmeldung_"))) {
      ASSERT_EQ(status, ReadStatus::Ok);
      EXPECT_EQ(f.form, RegistrationFile::ImportForm);
      EXPECT_FALSE(f.registrations.isEmpty());
      registrations += int(f.registrations.size());
    } else if (name.startsWith(QLatin1String("rohmeldung"))) {
      ASSERT_EQ(status, ReadStatus::Ok);
      EXPECT_EQ(f.form, RegistrationFile::RawMessage);
      ++raw;
    }
  }
  // The minimum counts make an empty or missing seed folder fail instead of passing without a
  // single check.
  EXPECT_GE(registrations, 3);
  EXPECT_GE(raw, 1);
  EXPECT_GE(deep, 4);
  EXPECT_GE(entities, 5);
}

// dir is the folder converted in; outside is a second folder, for files that must stay unread.
class XhwConvert : public ::testing::Test {
protected:
  QTemporaryDir dir, outside;
  // Ends with '/', the form in which XMLKONVERT and builtinTransform are given the folder.
  QString folder() const { return dir.path() + u'/'; }
  // Clears the recorded boxes so that each test counts only its own.
  void SetUp() override { test::boxes().clear(); }
  // Sets the converter timeout and both built-in limits back to 0, so that a bound set by one test
  // does not reach the next.
  void TearDown() override {
    setConverterTimeout(0);
    setBuiltinLimits(0, 0);
  }
  // A small program of the test: a shell script in the folder.
  QString script(const QString& name, const QByteArray& body) {
    // Written with owner read, write and execute only, so the converter can start it directly.
    const QString path = dir.filePath(name);
    test::writeFile(path, "#!/bin/sh\n" + body, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }
};

TEST_F(XhwConvert, BuiltinStylesheetTurnsTheRawMessageIntoTheImportForm) {
  test::writeFile(dir.filePath("merat.xsl"), kStylesheet);
  const QString chosen = dir.filePath("Anmeldung.xml");
  test::writeFile(chosen, kRaw);
  // kJavaBatDefault with merat.xsl in the folder takes the built-in road; the result lands under
  // kConvertedName.
  ASSERT_TRUE(XMLKONVERT(nullptr, kJavaBatDefault, chosen, folder()));
  EXPECT_EQ(test::readFile(chosen), kRaw);  // never replaced
  RegistrationFile f;
  ASSERT_EQ(readRegistrations(readBytes(dir.filePath(kConvertedName)), &f), ReadStatus::Ok);
  EXPECT_EQ(f.form, RegistrationFile::ImportForm);
  EXPECT_EQ(f.period, "2018SO");
  EXPECT_EQ(f.part, "2");
  ASSERT_EQ(f.registrations.size(), 2);
  // The raw message's &amp; becomes & in the text; the stylesheet's output escapes it again and
  // the reader decodes it.
  EXPECT_EQ(f.registrations[0].surname, QStringLiteral("Müller & Sohn"));
  // Three files: the stylesheet, the input and the converted file; a leftover part file would make
  // four.
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 3);  // no part file left
}

// Without merat.xsl, one box captioned "Problem" names the missing file in quotes, and nothing is
// written.
TEST_F(XhwConvert, MissingStylesheetShowsTheProblemBox) {
  const QString chosen = dir.filePath("Anmeldung.xml");
  test::writeFile(chosen, kRaw);
  EXPECT_FALSE(XMLKONVERT(nullptr, kJavaBatDefault, chosen, folder()));
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].caption, "Problem");
  EXPECT_TRUE(test::boxes().shown()[0].text.endsWith("\"merat.xsl\""));
  EXPECT_FALSE(QFile::exists(dir.filePath(kConvertedName)));
}

TEST_F(XhwConvert, ADeeplyNestedStylesheetIsRefused) {
  // A million nested literal elements in the stylesheet itself; builtinTransform must refuse it
  // with the depth message, and XMLKONVERT must fail without writing.
  test::writeFile(dir.filePath("merat.xsl"),
                  "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                  "<xsl:template match=\"/\">" + nested(1000000, QStringLiteral("r")).toUtf8() +
                      "</xsl:template></xsl:stylesheet>");
  const QString chosen = dir.filePath("Anmeldung.xml");
  test::writeFile(chosen, kRaw);
  QByteArray out;
  QString error;
  EXPECT_FALSE(builtinTransform(dir.filePath("merat.xsl"), chosen, folder(), &out, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("mehr als 256 Ebenen verschachtelt"))) << error.toStdString();
  EXPECT_FALSE(XMLKONVERT(nullptr, kJavaBatDefault, chosen, folder()));
  EXPECT_FALSE(QFile::exists(dir.filePath(kConvertedName)));
}

// The converter's input, its stylesheet and the documents the stylesheet
// opens hold to the rule of every XML reader.
TEST_F(XhwConvert, EntityDeclarationsInAnyOfItsFilesAreRefused) {
  // An internal entity of 4,000 characters, referenced 1,000 times; if it were expanded, the
  // output would hold the 4,000-character run checked below.
  const QByteArray entity = "<!DOCTYPE x [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>\n";
  const QByteArray references = QByteArray("&e;").repeated(1000);
  QByteArray rawWithEntity = kRaw;
  rawWithEntity.replace("<xhwk:Pruefungsanmeldungen", entity + "<xhwk:Pruefungsanmeldungen");
  rawWithEntity.replace("Zweite", references);
  QByteArray styleWithEntity = entity + kStylesheet;
  // Puts the references in an attribute of a literal result element, so an expanded entity would
  // reach the output.
  styleWithEntity.replace("<Teilnahme jahr", "<Teilnahme x=\"" + references + "\" jahr");
  QByteArray styleOpening = kStylesheet;
  // Makes the stylesheet open other.xml, which carries the entity, through document().
  styleOpening.replace("</Teilnahme>", "<xsl:value-of select=\"document('other.xml')\"/></Teilnahme>");
  const QByteArray other = "<?xml version=\"1.0\"?>" + entity + "<x>" + references + "</x>";
  const struct Case {
    const char* what;
    QByteArray style, input;
  } cases[] = {
      {"the raw message", kStylesheet, rawWithEntity},
      {"the stylesheet", styleWithEntity, kRaw},
      {"a document the stylesheet opens", styleOpening, kRaw},
      {"a quote in a processing instruction of the DTD, then 300 levels",
       kStylesheet, "<!DOCTYPE x [<?x ' ?>]>" + nested(300, QStringLiteral("a")).toUtf8()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeFile(dir.filePath("merat.xsl"), c.style);
    test::writeFile(dir.filePath("other.xml"), other);
    const QString chosen = dir.filePath("Anmeldung.xml");
    test::writeFile(chosen, c.input);
    QByteArray out;
    QString error;
    // The result is not checked here; only the output and the error text tell whether the entity
    // was expanded.
    builtinTransform(dir.filePath("merat.xsl"), chosen, folder(), &out, &error);
    EXPECT_FALSE(out.contains(QByteArray(4000, 'x'))) << out.size();
    EXPECT_TRUE(error.contains(QStringLiteral("Entitäten")) || error.contains(QStringLiteral("mehr als 256 Ebenen")))
        << error.toStdString();
  }
}

// The seeds of the converter's fuzz target reach the transformation; those
// with entities or a deep file behind a DTD are refused before it.
TEST_F(XhwConvert, TheFuzzSeedsConvertOrAreRefused) {
  // A seed ending in .xsl becomes the stylesheet, with kRaw as input; any other seed becomes the
  // input for kStylesheet.
  const QDir seeds(QStringLiteral(QV_TESTDATA_DIR "/fuzz-seeds/xhw_convert_fuzz"));
  int converted = 0, refused = 0;
  for (const QString& name : seeds.entryList(QDir::Files)) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray bytes = test::readFile(seeds.filePath(name));
    const bool style = name.endsWith(QLatin1String(".xsl"));
    test::writeFile(dir.filePath("merat.xsl"), style ? bytes : kStylesheet);
    test::writeFile(dir.filePath("Anmeldung.xml"), style ? kRaw : bytes);
    QByteArray out;
    QString error;
    const bool ok = builtinTransform(dir.filePath("merat.xsl"), dir.filePath("Anmeldung.xml"), folder(), &out, &error);
    // Names with "entitaet" or starting with "tief_" must fail with an error; all others must
    // convert into a file that reads Ok with at least one registration.
    if (name.contains(QLatin1String("entitaet")) || name.startsWith(QLatin1String("tief_"))) {
      EXPECT_FALSE(ok);
      EXPECT_FALSE(error.isEmpty());
      ++refused;
    } else {
      ASSERT_TRUE(ok) << error.toStdString();
      RegistrationFile f;
      ASSERT_EQ(readRegistrations(out, &f), ReadStatus::Ok);
      EXPECT_FALSE(f.registrations.isEmpty());
      ++converted;
    }
  }
  // The minimums keep an empty seed folder from passing.
  EXPECT_GE(converted, 3);
  EXPECT_GE(refused, 5);
}

TEST_F(XhwConvert, ExternalEntitiesAndDocumentsOutsideTheFolderReadNothing) {
  // Both files lie in the second temporary folder, outside the folder converted in.
  test::writeFile(outside.filePath("secret.txt"), "GEHEIM");
  test::writeFile(outside.filePath("secret.xml"), "<s>GEHEIM</s>");
  // copy-of copies the whole input, so an expanded SYSTEM entity would show in the output, as
  // would the text of the document() call.
  test::writeFile(dir.filePath("copy.xsl"),
                  "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                  "<xsl:template match=\"/\"><r><xsl:copy-of select=\".\"/><xsl:value-of select=\"document('" +
                      outside.filePath("secret.xml").toUtf8() + "')\"/></r></xsl:template></xsl:stylesheet>");
  const QString chosen = dir.filePath("in.xml");
  test::writeFile(chosen, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE a [<!ENTITY e SYSTEM \"file://" +
                              outside.filePath("secret.txt").toUtf8() + "\">]><a>&e;</a>");
  QByteArray out;
  builtinTransform(dir.filePath("copy.xsl"), chosen, folder(), &out);
  // Neither road may bring "GEHEIM" into the output, whatever builtinTransform returns.
  EXPECT_FALSE(out.contains("GEHEIM")) << out.constData();
}

// A stylesheet of a few hundred bytes can ask for unbounded time or memory:
// the built-in converter is stopped at its bounds, reports why and writes nothing.
TEST_F(XhwConvert, AStylesheetPastTheBoundsIsStoppedWithItsReason) {
  const QByteArray head = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
  // A template calling itself twice with n = 40 makes 2^41 - 1 calls while holding little memory;
  // only the time bound can end it.
  const QByteArray twice =
      head +
      "<xsl:template match=\"/\"><r><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"40\"/>"
      "</xsl:call-template></r></xsl:template>"
      "<xsl:template name=\"t\"><xsl:param name=\"n\"/><xsl:if test=\"$n &gt; 0\">"
      "<xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
      "<xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
      "</xsl:if></xsl:template></xsl:stylesheet>";
  // Eight characters doubled 40 times would be 8 x 2^40 = 8,796,093,022,208 characters; the memory
  // bound is reached long before the 60,000 time bound.
  const QByteArray doubling =
      head +
      "<xsl:template match=\"/\"><r><xsl:call-template name=\"d\"><xsl:with-param name=\"s\" select=\"'xxxxxxxx'\"/>"
      "<xsl:with-param name=\"n\" select=\"40\"/></xsl:call-template></r></xsl:template>"
      "<xsl:template name=\"d\"><xsl:param name=\"s\"/><xsl:param name=\"n\"/><xsl:choose>"
      "<xsl:when test=\"$n &gt; 0\"><xsl:call-template name=\"d\"><xsl:with-param name=\"s\" select=\"concat($s, $s)\"/>"
      "<xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template></xsl:when>"
      "<xsl:otherwise><xsl:value-of select=\"string-length($s)\"/></xsl:otherwise></xsl:choose></xsl:template>"
      "</xsl:stylesheet>";
  // Each bound on its own: the time where the memory stays small, the memory
  // (with all the time a loaded machine may need) where it grows.
  const struct Case {
    const char* what;
    QByteArray style;
    int ms;
    TransformEnd end;
    const char* reason;
  } cases[] = {
      {"a template calling itself twice, 40 levels deep", twice, 1500, TransformEnd::TimedOut,
       "nach 2 Sekunden abgebrochen"},
      {"a text doubled 40 times", doubling, 60000, TransformEnd::OutOfMemory, "Memory allocation failed"},
  };
  const QString chosen = dir.filePath("Anmeldung.xml");
  test::writeFile(chosen, kRaw);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second argument is 64 << 20 = 67,108,864.
    setBuiltinLimits(c.ms, 64LL << 20);
    test::writeFile(dir.filePath("merat.xsl"), c.style);
    QByteArray out;
    QString error;
    // boundedTransform reports which bound ended the run and leaves the output empty.
    EXPECT_EQ(boundedTransform(dir.filePath("merat.xsl"), chosen, folder(), &out, &error), c.end);
    EXPECT_TRUE(out.isEmpty());
    QString reason;
    // XMLKONVERT passes the same reason on through its last argument.
    EXPECT_FALSE(XMLKONVERT(nullptr, kJavaBatDefault, chosen, folder(), &reason));
    EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
    // Only the input and the stylesheet remain: no converted file and no part file.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no output, no part file
  }
  // Within the bounds the same road converts.
  test::writeFile(dir.filePath("merat.xsl"), kStylesheet);
  QString reason;
  // After a refusal, the same limits still let the ordinary stylesheet convert.
  EXPECT_TRUE(XMLKONVERT(nullptr, kJavaBatDefault, chosen, folder(), &reason)) << reason.toStdString();
  setBuiltinLimits(0, 0);
}

// A converter child that crashes or is killed from outside while it holds
// little memory is reported as what happened, never as a memory overrun.
TEST_F(XhwConvert, AChildEndedByASignalIsNamedAsSuch) {
  // The same runaway stylesheet, which keeps the child busy long enough for the signal to reach
  // it.
  const QByteArray twice =
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:template match=\"/\"><r><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"40\"/>"
      "</xsl:call-template></r></xsl:template>"
      "<xsl:template name=\"t\"><xsl:param name=\"n\"/><xsl:if test=\"$n &gt; 0\">"
      "<xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
      "<xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
      "</xsl:if></xsl:template></xsl:stylesheet>";
  const QString chosen = dir.filePath("Anmeldung.xml");
  test::writeFile(chosen, kRaw);
  test::writeFile(dir.filePath("merat.xsl"), twice);
  const struct Case {
    int sig;
    const char* says;
  } cases[] = {{SIGSEGV, "abgestürzt (Signal 11"}, {SIGKILL, "von außen beendet (Signal 9"}, {SIGTERM, "von außen beendet (Signal 15"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    // Bounds of 60,000 and 256 << 20 = 268,435,456, so that neither can be the cause of the end.
    setBuiltinLimits(60000, 256LL << 20);
    // Another process's signal, sent as soon as the child is there.
    std::atomic<bool> done{false};
    // Polls the children of the main thread, the one that calls boundedTransform, and sends the
    // case's signal to the first child it finds.
    std::thread killer([&] {
      // On Linux, this proc file lists the processes started by the given task, separated by
      // spaces.
      const QString children = QStringLiteral("/proc/%1/task/%1/children").arg(::getpid());
      while (!done) {
        QFile f(children);
        if (f.open(QIODevice::ReadOnly)) {
          const QList<QByteArray> pids = f.readAll().trimmed().split(' ');
          if (!pids.isEmpty() && !pids.first().isEmpty()) {
            // Waits 200 ms so the signal reaches the child while it is working rather than while
            // it starts.
            QThread::msleep(200);  // the child is at work
            ::kill(pid_t(pids.first().toLongLong()), c.sig);
            return;
          }
        }
        QThread::msleep(5);
      }
    });
    QByteArray out;
    QString error;
    const TransformEnd end = boundedTransform(dir.filePath("merat.xsl"), chosen, folder(), &out, &error);
    // Setting done ends the polling if the transform returned before any child was seen; join then
    // waits for the thread in either case.
    done = true;
    killer.join();
    EXPECT_EQ(end, TransformEnd::Failed);
    EXPECT_TRUE(out.isEmpty());
    // The error must name the signal as a crash or an outside end, and never as a memory overrun.
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("Speicher"))) << error.toStdString();
  }
  setBuiltinLimits(0, 0);
}

// A document the stylesheet opens with document() that the reading rule
// refuses (or that lies outside the folder) fails the conversion, as an
// include of it would; it is not read as an empty node set.
TEST_F(XhwConvert, ADocumentTheStylesheetOpensAndTheRuleRefusesFailsTheConversion) {
  // Only the encoding declared in these bytes is relied on here; the reader must refuse it with
  // "Kodierung".
  const QByteArray ebcdic =  // <?xml version="1.0" encoding="IBM037"?><a>t</a> in EBCDIC
      "\x4C\x6F\xA7\x94\x93\x40\xA5\x85\x99\xA2\x89\x96\x95\x7E\x7F\xF1\x4B\xF0\x7F\x40\x85\x95\x83\x96\x84"
      "\x89\x95\x87\x7E\x7F\xC9\xC2\xD4\xF0\xF3\xF7\x7F\x6F\x6E\x4C\x81\x6E\xA3\x4C\x61\x81\x6E";
  // A well-formed file outside the folder, so that only its place can be the reason for the
  // refusal.
  test::writeFile(outside.filePath("other.xml"), "<a>t</a>");
  const struct Case {
    const char* what;
    QByteArray other;
    QString name;
    const char* reason;
  } cases[] = {
      {"entities", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", QStringLiteral("other.xml"), "Entitäten"},
      {"EBCDIC", ebcdic, QStringLiteral("other.xml"), "Kodierung"},
      {"outside the folder", "<a>t</a>", outside.filePath("other.xml"), "nicht im Import-Pfad"},
  };
  const QString chosen = dir.filePath("Anmeldung.xml");
  test::writeFile(chosen, kRaw);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray style = kStylesheet;
    // Inserts a document() call for the case's name just before the root closes; the third case
    // names the absolute path outside the folder.
    style.replace("</Teilnahme>", "<xsl:value-of select=\"document('" + c.name.toUtf8() + "')\"/></Teilnahme>");
    test::writeFile(dir.filePath("merat.xsl"), style);
    test::writeFile(dir.filePath("other.xml"), c.other);
    QByteArray out;
    QString error;
    // builtinTransform and XMLKONVERT must both fail with the same reason, and nothing may be
    // written.
    EXPECT_FALSE(builtinTransform(dir.filePath("merat.xsl"), chosen, folder(), &out, &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
    QString reason;
    EXPECT_FALSE(XMLKONVERT(nullptr, kJavaBatDefault, chosen, folder(), &reason));
    EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << reason.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(kConvertedName)));
  }
  // A readable document in the folder is read.
  test::writeFile(dir.filePath("other.xml"), "<a>t</a>");
  QByteArray style = kStylesheet;
  style.replace("</Teilnahme>", "<xsl:value-of select=\"document('other.xml')\"/></Teilnahme>");
  test::writeFile(dir.filePath("merat.xsl"), style);
  QByteArray out;
  // The same call on a readable file inside the folder succeeds.
  EXPECT_TRUE(builtinTransform(dir.filePath("merat.xsl"), chosen, folder(), &out));
}

TEST_F(XhwConvert, ExternalProgramGetsWholeArguments) {
  // The script writes each argument it gets on its own line into args.txt beside itself, then
  // copies its first argument to its second.
  const QString conv = script("conv.sh", "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\ncp \"$1\" \"$2\"\n");
  // Quotes, $HOME, backticks and spaces in the chosen name; exactly two arguments come back only
  // if %1 is passed as one whole argument and neither split nor expanded.
  const QString chosen = dir.filePath("Anm \"a\" $HOME `id` x.xml");
  test::writeFile(chosen, importForm(registration("1234567")));
  ASSERT_TRUE(XMLKONVERT(nullptr, QStringLiteral("\"") + conv + QStringLiteral("\" %1 %2"), chosen, folder()));
  const QStringList args = QString::fromUtf8(test::readFile(dir.filePath("args.txt"))).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(args.size(), 2);
  EXPECT_EQ(args[0], chosen);
  // The second argument is a hidden name in the folder starting with ".Import.xml."; afterwards,
  // kConvertedName holds the script's copy byte for byte.
  EXPECT_TRUE(args[1].startsWith(folder() + QStringLiteral(".Import.xml."))) << args[1].toStdString();
  EXPECT_EQ(test::readFile(dir.filePath(kConvertedName)), importForm(registration("1234567")));
}

// The import folder lies on the share. Right before the converted file takes
// its name the colleague exchanges the import folder with his folder beside
// it, where he has put a converted file and an output of the run's names.
// The output goes over the converted file of the folder converted in (now
// under his folder's name); his folder keeps both his files as they were.
TEST_F(XhwConvert, AColleagueExchangingTheImportFolderOnTheWayTouchesNoFileOfHis) {
  // Two other user ids are needed, so without root the test is skipped.
  if (!test::canPlayOtherUser()) GTEST_SKIP() << "needs root to play the clerk and the colleague";
  const QString share = dir.filePath("ablage"), mine = share + "/Import", his = share + "/Fremd";
  ASSERT_TRUE(QDir().mkpath(mine) && QDir().mkpath(his));
  test::writeFile(mine + "/merat.xsl", kStylesheet);
  test::writeFile(mine + "/Anmeldung.xml", kRaw);
  test::writeFile(his + "/" + kConvertedName, "seine Datei");
  const auto give = [](const QString& path, uid_t uid, mode_t mode) {
    return ::chown(QFile::encodeName(path).constData(), uid, test::kOfficeGid) == 0 &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
  };
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  // The share is owned by root with mode 02775; the import folder belongs to the clerk and his
  // folder to the colleague, mode 0755.
  ASSERT_TRUE(give(share, 0, 02775) && give(mine, test::kClerkUid, 02775) && give(his, test::kColleagueUid, 0755));
  for (const QString& f : {mine + "/merat.xsl", mine + "/Anmeldung.xml"}) ASSERT_TRUE(give(f, test::kClerkUid, 0644));
  ASSERT_TRUE(give(his + "/" + kConvertedName, test::kColleagueUid, 0644));
  const QByteArray a = QFile::encodeName(mine), b = QFile::encodeName(his), aside = QFile::encodeName(share + "/zwischen");
  const int rc = test::asClerkBesideColleague(test::kClerkUid, test::kOfficeGid, [&] {
    // A part file name in the colleague's folder, built from the converted name and this process's
    // id.
    const QByteArray part = QFile::encodeName(his + "/." + kConvertedName + "." + QString::number(::getpid()) + ".part");
    bool exchanged = false;
    // The hook runs before each folder act; only the first "replace" acts. As the colleague, it
    // creates the part file with O_EXCL so that it is his, then swaps the two folders by three
    // renames through "zwischen".
    os::detail::setBeforeFolderActForTests([&](const char* act) {
      if (exchanged || qstrcmp(act, "replace") != 0) return;
      exchanged = test::colleagueMeanwhile(test::kColleagueUid, test::kOfficeGid, [&] {
        const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        return fd >= 0 && ::write(fd, "sein Teil", 9) == 9 && ::close(fd) == 0 &&
               ::rename(a.constData(), aside.constData()) == 0 && ::rename(b.constData(), a.constData()) == 0 &&
               ::rename(aside.constData(), b.constData()) == 0;
      });
    });
    const bool converted = XMLKONVERT(nullptr, kJavaBatDefault, mine + "/Anmeldung.xml", mine + "/");
    os::detail::setBeforeFolderActForTests({});
    // 2 says the hook never swapped the folders, 1 that the conversion failed, 0 that it
    // converted.
    return !exchanged ? 2 : converted ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
  // His folder, now under the import folder's name, holds his two files as they were.
  const QStringList hisNow = QDir(mine).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  // The folder now under the import name holds only his two files: the part file, expected first
  // by name, and his converted file.
  ASSERT_EQ(hisNow.size(), 2) << hisNow.join(' ').toStdString();
  EXPECT_EQ(test::readFile(mine + "/" + hisNow[0]), "sein Teil");
  EXPECT_EQ(test::readFile(mine + "/" + kConvertedName), "seine Datei");
  // The folder converted in holds the converted file and no output.
  EXPECT_EQ(QDir(his).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{"Anmeldung.xml", kConvertedName, "merat.xsl"}));
  RegistrationFile f;
  EXPECT_EQ(readRegistrations(readBytes(his + "/" + kConvertedName), &f), ReadStatus::Ok);
}

TEST_F(XhwConvert, FailingConvertersGiveFalseAndLeaveNoOutput) {
  const QString chosen = dir.filePath("a.xml");
  test::writeFile(chosen, kRaw);
  // Short enough that the hanging script is ended long before its sleep of 30 seconds is over.
  setConverterTimeout(300);
  const struct { const char* what; QByteArray body; } cases[] = {
      {"exit code 3", "cp \"$1\" \"$2\"\nexit 3\n"},
      {"no output", "exit 0\n"},
      {"hangs", "cp \"$1\" \"$2\"\nsleep 30\n"},
  };
  // Each script fails in its own way: a non-zero exit after writing output, a clean exit without
  // output, or no end. None may leave a converted file.
  for (const auto& c : cases) {
    const QString conv = script("conv.sh", c.body);
    EXPECT_FALSE(XMLKONVERT(nullptr, conv + QStringLiteral(" %1 %2"), chosen, folder())) << c.what;
    EXPECT_FALSE(QFile::exists(dir.filePath(kConvertedName))) << c.what;
  }
  // A program that does not exist shows a "Problem" box whose text starts with "JAVA wird".
  EXPECT_FALSE(XMLKONVERT(nullptr, QStringLiteral("kein-solches-programm-xhw %1 %2"), chosen, folder()));
  EXPECT_EQ(test::boxes().shown().last().caption, "Problem");
  EXPECT_TRUE(test::boxes().shown().last().text.startsWith("JAVA wird"));
}

} // namespace
