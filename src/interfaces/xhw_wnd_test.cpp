/*
 * Tests of the xHandwerk export window (BUE_WND) and import window (BUE_IN_WND) on the DataPath
 * fixture, with DEVUDAZI records, weighting tables and files in the import folder. Each test opens
 * a window with SETUP and drives it by calling its handlers (PSHDATEI, PSHOK, PSHVIEW, PSHBATEDIT)
 * directly, while test::boxes() supplies the answers to file dialogs and records every box shown.
 * Checks read control texts, enabled states, the boxes shown, the files written and the stored
 * records. The fixture's fixed clock (10 Aug 2018, 09:04:18) is what the export file names and the
 * proposed exam day come from.
 */
#include "interfaces/bue_in_wnd.h"
#include "interfaces/bue_wnd.h"

#include "interfaces/xhw_testing.h"
#include "interfaces/xhwconvert.h"
#include "settings/registry.h"
#include "settings/settings.h"
#include "testsupport/screenshot.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

#include <sys/stat.h>

using namespace qv;
using namespace qv::xhw;
using qv::grading::Exact;

namespace {

// A converted registration file (period 2018 SO, T1/ZP) with count examinees whose training
// numbers count up from firstAv; the surname "N&amp;M" checks that the entity is stored as "N&M".
QByteArray importFile(int count, int firstAv = 1000000) {
  QByteArray body;
  for (int i = 0; i < count; ++i)
    body += "<Pruefling><Ausbildungsnummer>" + QByteArray::number(firstAv + i) +
            "</Ausbildungsnummer><Nachname>N&amp;M</Nachname><Vorname>V</Vorname></Pruefling>\n";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Teilnahme jahr=\"2018\" zeitraum=\"SO\" zeitpunkt=\"T1/ZP\" "
         "referenz=\"urn:xhwk:Pr\xc3\xbc" "fung/BGBLI/2008/1413/1/PR\">\n" + body + "</Teilnahme>\n";
}

// Adds access to a window's controls by their names.
class XhwWindows : public testkit::DataPath {
protected:
  // What a line edit, label or button shows; empty for any other kind of control or a name the
  // dialog does not know.
  QString text(desktop::Dialog& d, const char* name) {
    QWidget* w = d.control(QLatin1String(name));
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    return {};
  }
  // setText alone does not emit textEdited, so the signal is emitted by hand to run the window's
  // reaction to typing as if the clerk typed.
  void setText(desktop::Dialog& d, const char* name, const QString& t) {
    auto* e = d.controlAs<QLineEdit>(QLatin1String(name));
    e->setText(t);
    emit e->textEdited(t);
  }
};

// One record of period 2018SO, trade 1, with 80 points in the six tasks of each of the five
// groups; the weighting table weighs every first and second task 50/50 and every group 20.00.
TEST_F(XhwWindows, ExportWindowSelectsAndWrites) {
  weights("2018SO", false, testkit::weightRecords(QVector<Exact>(5, Exact(50)), "20.00"));
  QMap<QString, QString> f{{"NAME", "A, B"}, {"AVNR", "1234567"}, {"JAHR", "2018SO"}, {"PNR", "01"}, {"BERUF", "1"},
                           {"VNEU", "T"},    {"PP", "33,00"},     {"PP100", "82,50"}};
  grading::PointArray p;
  for (int i = 1; i <= 6; ++i) p.at(i) = "80";
  for (int k = 1; k <= 5; ++k) f[QStringLiteral("G%1").arg(k)] = grading::buildPage1Record(p, Exact(20), Exact(80), "2");
  QString ggw;
  for (int k = 0; k < 5; ++k) ggw += grading::buildGgwBlock({Exact(80), Exact(80), Exact(80)});
  f["GGW"] = ggw;
  addRecord(f);
  BUE_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  // TXT102 counts the selected records: the one record of the summer period.
  EXPECT_EQ(text(w, "TXT102"), "1");
  EXPECT_EQ(text(w, "CHK1"), "SOMMER [W]");
  EXPECT_EQ(text(w, "TXT105"), QStringLiteral("Energie- und Gebäudetechnik"));
  EXPECT_TRUE(w.control("PSHOK")->isEnabled());  // the selection is not empty
  setText(w, "SLE2", QStringLiteral("Bad Tölz"));
  EXPECT_TRUE(w.control("PSHOK")->isEnabled());
  // Winter: the caption follows, the selection is empty, the exam day moves.
  w.controlAs<QCheckBox>("CHK1")->click();
  EXPECT_EQ(text(w, "CHK1"), "WINTER [S]");
  EXPECT_EQ(text(w, "TXT102"), "0");
  EXPECT_EQ(w.controlAs<QDateEdit>("DTP2")->date(), QDate(2019, 1, 7));  // 6 Jan 2019 is a Sunday
  w.controlAs<QCheckBox>("CHK1")->click();
  EXPECT_EQ(w.controlAs<QDateEdit>("DTP2")->date(), QDate(2018, 5, 31));
  setText(w, "SLE2", QStringLiteral("Bad Tölz"));
  test::screenshot(&w, "BUE_WND");
  w.PSHOK();
  EXPECT_EQ(w.lastRun().written, 1);
  EXPECT_EQ(text(w, "TXT103"), "1");
  // The place enters the name only as "Bad T", followed by period, part and the fixed clock's date
  // and time.
  EXPECT_TRUE(QFile::exists(G().GCIMEXPORTPFAD + "Bad T_QVErgebnis_2018SO_Teil1_20180810_090418.XML"));
  // After a run OK is off until a new selection, and the protocol button is on.
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
  EXPECT_TRUE(w.control("PSHPROT")->isEnabled());
  EXPECT_EQ(w.groups().weight(1), "20.00");
  // An empty text means python3 parsed the written message without complaint.
  EXPECT_EQ(testkit::independentParse(G().GCIMEXPORTPFAD + "Bad T_QVErgebnis_2018SO_Teil1_20180810_090418.XML"), "");
}

// The window proposes the exam day from the year and half-year of the
// current period as it opens (1 January + 150 days in summer, + 370 days in
// winter, a Saturday or Sunday moved to the Monday), as the ODAV export
// does; the exported message carries that day in every examinee block.
TEST_F(XhwWindows, ExportWindowProposesTheExamDayAndTheMessageCarriesIt) {
  // The proposal follows the period that today falls in, not today itself: 1 Feb 2019 still
  // belongs to 2018WI, so 1 Jan 2018 + 370 days = 6 Jan 2019, a Sunday, moves to 7 Jan; 2018SO
  // gives 1 Jan 2018 + 150 days = 31 May 2018.
  const struct {
    QDate today;
    QDate proposed;
  } days[] = {{QDate(2026, 12, 10), QDate(2027, 1, 6)},   // 2026WI: Wednesday
              {QDate(2019, 2, 1), QDate(2019, 1, 7)},     // 2018WI: 6 Jan 2019 is a Sunday
              {QDate(2025, 4, 1), QDate(2025, 6, 2)},     // 2025SO: 31 May 2025 is a Saturday
              {QDate(2018, 8, 10), QDate(2018, 5, 31)}};  // 2018SO: Thursday
  for (const auto& d : days) {
    SCOPED_TRACE(d.today.toString(Qt::ISODate).toStdString());
    // Set before the window is built, since SETUP takes the current period and the exam day from
    // the clock.
    base::setFixedNow(QDateTime(d.today, QTime(9, 4, 18)));
    BUE_WND w(&owner);
    ASSERT_TRUE(w.SETUP());
    EXPECT_EQ(w.controlAs<QDateEdit>("DTP2")->date(), d.proposed);
  }

  weights("2018SO", false, testkit::weightRecords(QVector<Exact>(5, Exact(50)), "20.00"));
  QMap<QString, QString> f{{"NAME", "A, B"}, {"AVNR", "1234567"}, {"JAHR", "2018SO"}, {"PNR", "01"}, {"BERUF", "1"},
                           {"VNEU", "T"},    {"PP", "33,00"},     {"PP100", "82,50"}};
  grading::PointArray p;
  for (int i = 1; i <= 6; ++i) p.at(i) = "80";
  for (int k = 1; k <= 5; ++k) f[QStringLiteral("G%1").arg(k)] = grading::buildPage1Record(p, Exact(20), Exact(80), "2");
  QString ggw;
  for (int k = 0; k < 5; ++k) ggw += grading::buildGgwBlock({Exact(80), Exact(80), Exact(80)});
  f["GGW"] = ggw;
  // Two records so the message holds two examinee blocks, each of which must carry the day.
  addRecord(f);
  addRecord(f);
  BUE_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  setText(w, "SLE2", QStringLiteral("Bonn"));
  w.PSHOK();
  ASSERT_EQ(w.lastRun().written, 2);
  const QByteArray message = test::readFile(G().GCIMEXPORTPFAD + "Bonn_QVErgebnis_2018SO_Teil1_20180810_090418.XML");
  EXPECT_EQ(message.count("<xhwk:Datum>2018-05-31</xhwk:Datum>"), 2) << message.toStdString();
  EXPECT_FALSE(message.contains("2000-01-01"));
  // The protocol line is matched byte for byte, with ü as the single byte 0xFC and CR LF at the
  // end.
  EXPECT_TRUE(test::readFile(w.lastRun().protocolFile).contains("Pr\xfc" "fdatum: 31.05.2018\r\n"));
}

// The window opens with the keyboard focus on its first step, the file
// choice (the file name box before it only shows the name).
TEST_F(XhwWindows, ImportWindowOpensWithTheFocusOnTheFileChoice) {
  BUE_IN_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  EXPECT_EQ(test::focusWhenOpened(&w), "PSHDATEI");
  // Closes the window, which the test never shows modally.
  w.ENDDIALOG(0);
}

TEST_F(XhwWindows, ImportWindowOpensWithItsPresets) {
  BUE_IN_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  EXPECT_TRUE(w.controlAs<QCheckBox>("CHK1")->isChecked());
  EXPECT_TRUE(w.controlAs<QCheckBox>("CHK2")->isChecked());
  EXPECT_EQ(text(w, "SLE1"), "1");
  EXPECT_EQ(text(w, "SLE2"), "2");
  // SLE4 holds the converter command, locked until PSHBATEDIT unlocks it.
  EXPECT_EQ(text(w, "SLE4"), kJavaBatDefault);
  EXPECT_FALSE(w.control("SLE4")->isEnabled());
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
  EXPECT_FALSE(w.control("PSHVIEW")->isEnabled());
  test::screenshot(&w, "BUE_IN_WND");
  // Cancelling the file dialog leaves the buttons off and the folder as it was.
  const QString folder = G().GCIMEXPORTPFAD;
  // No file answer is queued, so the file dialog comes back without a file.
  w.PSHDATEI();
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
  EXPECT_FALSE(w.control("PSHVIEW")->isEnabled());
  EXPECT_EQ(G().GCIMEXPORTPFAD, folder);
}

TEST_F(XhwWindows, CommandEditIsStoredWhenItLosesTheFocus) {
  // The stored command is the old Windows default, which the window must read as kJavaBatDefault.
  SAVEREG_HKCU("JavaBAT", "java -cp xalan-2.7.2.jar;serializer-2.7.2.jar org.apache.xalan.xslt.Process -IN %1 -XSL "
                          "merat.xsl -OUT %2");
  {
    BUE_IN_WND w(&owner);
    w.SETUP();
    EXPECT_EQ(text(w, "SLE4"), kJavaBatDefault);  // the old Windows default reads as the new one
    // Editing the command first shows the warning box, then unlocks SLE4.
    w.PSHBATEDIT();
    EXPECT_EQ(test::boxes().shown().last().caption, "Wwarnung");
    EXPECT_TRUE(w.control("SLE4")->isEnabled());
    w.controlAs<QLineEdit>("SLE4")->setText("/usr/bin/xsltproc -o %2 merat.xsl %1");
    // Leaving the box stores the command and locks it again; the block then destroys the window so
    // that the second one reads only what was stored.
    w.EDITFOCUSCHANGE();
    EXPECT_FALSE(w.control("SLE4")->isEnabled());
  }
  BUE_IN_WND again(&owner);
  again.SETUP();
  EXPECT_EQ(text(again, "SLE4"), "/usr/bin/xsltproc -o %2 merat.xsl %1");
}

TEST_F(XhwWindows, ChosenFileIsReadAndImported) {
  const QString file = G().GCIMEXPORTPFAD + "Anmeldung.xml";
  test::writeFile(file, importFile(150));
  BUE_IN_WND w(&owner);
  w.SETUP();
  QVector<QStringList> dialogs;
  // Replaces the repeat dialog: each call's list is kept and answered with 1 without anything
  // shown.
  w.setRepeatDialog([&](desktop::Window*, const QStringList& a) {
    dialogs << a;
    return 1;
  });
  // Queued before PSHDATEI, so its file dialog returns this file.
  test::boxes().answerFile(file);
  w.PSHDATEI();
  EXPECT_EQ(text(w, "TXT101"), "150");
  EXPECT_EQ(text(w, "TXT105"), "2018SO");
  EXPECT_EQ(text(w, "TXT108"), "1");
  // SLE5 is the prefix of the generated exam numbers: with it, start 1 and three digits, record 4
  // gets "T004".
  EXPECT_EQ(text(w, "SLE5"), "T");
  EXPECT_EQ(text(w, "SLE2"), "3");  // 150 registrations from 1: three digits
  EXPECT_TRUE(w.control("PSHOK")->isEnabled());
  EXPECT_TRUE(w.control("PSHVIEW")->isEnabled());
  EXPECT_EQ(test::boxes().captions().last(), "BUE-Datei-Hinweis");
  test::screenshot(&w, "BUE_IN_WND_bereit");
  w.PSHOK();
  EXPECT_EQ(text(w, "TXT103"), "150");
  EXPECT_EQ(w.lastRun().counters.created, 150);
  EXPECT_TRUE(w.control("PSHPROT")->isEnabled());
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
  auto t = openTable();
  t->goTo(4);
  EXPECT_EQ(t->getString("PNR").trimmed(), "T004");
  EXPECT_EQ(t->getString("NAME").trimmed(), "N&M, V");
}

TEST_F(XhwWindows, ADeeplyNestedFileGetsTheReadingBox) {
  QByteArray open, close;
  // A million nested elements inside one surname, deep enough that the reading must refuse the
  // file.
  for (int i = 0; i < 1000000; ++i) {
    open += "<b>";
    close += "</b>";
  }
  const QString file = G().GCIMEXPORTPFAD + "Tief.xml";
  test::writeFile(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Teilnahme jahr=\"2018\" zeitraum=\"SO\">"
                        "<Pruefling><Ausbildungsnummer>1</Ausbildungsnummer><Nachname>" + open + "A" + close +
                            "</Nachname></Pruefling></Teilnahme>\n");
  BUE_IN_WND w(&owner);
  w.SETUP();
  // Cleared after SETUP so that only the boxes of the file choice are looked at.
  test::boxes().clear();
  test::boxes().answerFile(file);
  w.PSHDATEI();
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  EXPECT_EQ(test::boxes().shown().last().caption, "Fehler");
  EXPECT_EQ(test::boxes().shown().last().text, "die XML-Datei konnte nicht gelesen werden, ABBRUCH !");
  EXPECT_EQ(text(w, "TXT101"), "");
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
}

// A pipe or a device chosen as the registration file is named as no plain
// file, as the CSV, dBASE and ODAV imports name it; nothing is read.
TEST_F(XhwWindows, APipeOrADeviceIsNamedAsNoPlainFile) {
  const QString fifo = G().GCIMEXPORTPFAD + "Pipe.xml";
  // A FIFO in the import folder, made with mode 0600; with /dev/null it stands for a non-regular
  // file.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& path : {fifo, QStringLiteral("/dev/null")}) {
    SCOPED_TRACE(path.toStdString());
    BUE_IN_WND w(&owner);
    w.SETUP();
    test::boxes().clear();
    test::boxes().answerFile(path);
    w.PSHDATEI();
    ASSERT_FALSE(test::boxes().shown().isEmpty());
    EXPECT_EQ(test::boxes().shown().last().caption, "Fehler");
    const QString shown = test::boxes().shown().last().text;
    // The error line comes first, then the path on its own line after CR LF.
    EXPECT_TRUE(shown.startsWith("die XML-Datei konnte nicht gelesen werden, ABBRUCH !\r\n" + path)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("keine gewöhnliche Datei (eine Pipe, ein Gerät oder ein Ordner)")))
        << shown.toStdString();
    EXPECT_EQ(text(w, "TXT101"), "");
    EXPECT_FALSE(w.control("PSHOK")->isEnabled());
  }
}

TEST_F(XhwWindows, StartNumberIsLoweredWhenTheRangeWouldOverflow) {
  const QString file = G().GCIMEXPORTPFAD + "Anmeldung.xml";
  test::writeFile(file, importFile(20));
  BUE_IN_WND w(&owner);
  w.SETUP();
  // With 20 registrations, numbers from 99990 would pass 99999, so the start comes down by 20 to
  // 99970.
  w.controlAs<QLineEdit>("SLE1")->setText("99990");
  test::boxes().answerFile(file);
  w.PSHDATEI();
  EXPECT_EQ(text(w, "SLE1"), "99970");
  EXPECT_EQ(text(w, "SLE2"), "2");  // 99 registrations or fewer keep the digits
}

TEST_F(XhwWindows, RawMessageIsConvertedOnceAndItsOutputErasedAfterTheRun) {
  // The stylesheet in the import folder turns the raw message into a Teilnahme file with the one
  // examinee it names.
  test::writeFile(G().GCIMEXPORTPFAD + "merat.xsl",
                  "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                  "xmlns:x=\"http://www.xhandwerk.de/schema\"><xsl:output encoding=\"UTF-8\"/>"
                  "<xsl:template match=\"/x:Pruefungsanmeldungen\">"
                  "<Teilnahme jahr=\"2018\" zeitraum=\"SO\" zeitpunkt=\"T1/ZP\"><Pruefling><Ausbildungsnummer>"
                  "<xsl:value-of select=\"x:Anmeldung/x:Nr\"/></Ausbildungsnummer></Pruefling></Teilnahme>"
                  "</xsl:template></xsl:stylesheet>");
  const QString raw = G().GCIMEXPORTPFAD + "roh.xml";
  test::writeFile(raw, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><x:Pruefungsanmeldungen "
                       "xmlns:x=\"http://www.xhandwerk.de/schema\"><x:Anmeldung><x:Nr>7654321</x:Nr></x:Anmeldung>"
                       "</x:Pruefungsanmeldungen>");
  BUE_IN_WND w(&owner);
  w.SETUP();
  test::boxes().answerFile(raw);
  w.PSHDATEI();
  // The clerk is told of the conversion before the converted file is read.
  EXPECT_TRUE(test::boxes().captions().contains("Hinweis"));
  EXPECT_EQ(text(w, "TXT107"), kConvertedName);
  EXPECT_EQ(text(w, "TXT101"), "1");
  EXPECT_TRUE(QFile::exists(G().GCIMEXPORTPFAD + kConvertedName));
  w.PSHVIEW();
  // PSHVIEW asks the owner to open the converted file, not the raw one.
  EXPECT_EQ(owner.opened.last(), G().GCIMEXPORTPFAD + kConvertedName);
  w.PSHOK();
  // The run erases the converted output but keeps the raw file the clerk chose.
  EXPECT_FALSE(QFile::exists(G().GCIMEXPORTPFAD + kConvertedName));
  EXPECT_TRUE(QFile::exists(raw));

  // A stylesheet whose output is raw again: one conversion only, then the box.
  test::writeFile(G().GCIMEXPORTPFAD + "merat.xsl",
                  "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                  "<xsl:output encoding=\"UTF-8\"/><xsl:template match=\"/\"><xsl:copy-of select=\".\"/></xsl:template></xsl:stylesheet>");
  test::boxes().clear();
  test::boxes().answerFile(raw);
  w.PSHDATEI();
  // Exactly one Hinweis box: the window converts once and does not feed the raw output back to the
  // converter.
  EXPECT_EQ(test::boxes().captions().count("Hinweis"), 1);
  EXPECT_EQ(test::boxes().shown().last().text, "die XML-Datei konnte nicht konvertiert werden, ABBRUCH !");
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
}

} // namespace

namespace {

TEST_F(XhwWindows, ForeignTradeIsShownAndTheReadingGoesOn) {
  // The program's trade is 2 while importFile's reference names the first trade.
  G().GCBERUF = QStringLiteral("2");  // Automatisierungstechnik; the file names the first trade
  const QString file = G().GCIMEXPORTPFAD + "Anmeldung.xml";
  test::writeFile(file, importFile(3));
  BUE_IN_WND w(&owner);
  w.SETUP();
  test::boxes().answerFile(file);
  w.PSHDATEI();
  bool shown = false;
  // The box with the caption "Beruf" must hold both trade names; the last such box decides.
  for (const auto& b : test::boxes().shown())
    if (b.caption == u"Beruf")
      shown = b.text == QStringLiteral("der Beruf der zu importierenden Daten\r\nEnergie- und Gebäudetechnik\r\nentspricht nicht "
                                      "dem Beruf der Programm-Einstellung ! Automatisierungstechnik");
  EXPECT_TRUE(shown);
  EXPECT_EQ(text(w, "TXT106"), "Automatisierungstechnik");
  EXPECT_EQ(text(w, "TXT101"), "3");
  // The mismatch is only shown: the registrations are still read and the import can start.
  EXPECT_TRUE(w.control("PSHOK")->isEnabled());
}

} // namespace

namespace {

// An owner that also takes updates, counting how often UPDATE is called.
struct UpdatingOwner : test::ExchangeOwner, interfaces::UpdateOwner {
  void UPDATE() override { ++updates; }
  int updates = 0;
};

TEST_F(XhwWindows, TheOwnerHearsOfTheImport) {
  const QString file = G().GCIMEXPORTPFAD + "Anmeldung.xml";
  test::writeFile(file, importFile(2));
  UpdatingOwner chooser;
  BUE_IN_WND w(&chooser);
  w.SETUP();
  test::boxes().answerFile(file);
  w.PSHDATEI();
  w.PSHOK();
  // One import run tells the owner exactly once.
  EXPECT_EQ(chooser.updates, 1);
  // The owner is asked to open only the protocol.
  EXPECT_EQ(chooser.opened.size(), 1);  // the protocol
}

} // namespace
