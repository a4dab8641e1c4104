/*
 * Runs the xHandwerk import engine against a test data folder and checks what it leaves behind.
 * Registration files are built as XML, read through readRegistrations, and handed to importRun
 * with a fake repeat dialog that records its arguments. Message-box answers are queued ahead of
 * each run and consumed in the order the engine asks its questions. Results are checked through
 * the records read back from the table, the protocol file, the files left in the import folder and
 * what the owner window was asked to open.
 */
#include "interfaces/xhwimport.h"

#include "interfaces/exchange_testing.h"
#include "interfaces/xhw_testing.h"
#include "interfaces/xhwconvert.h"
#include "interfaces/xhwread.h"
#include "platform/base/codepage.h"
#include "tables/attempts_testing.h"

#include <QSet>

using namespace qv;
using namespace qv::xhw;
using qv::grading::Exact;

namespace {

// One registration to write; number, repeat and wiso leave their element out while empty, and
// extra is raw XML placed just before the closing tag.
struct Reg {
  QString avnr, surname = QStringLiteral("Muster"), first = QStringLiteral("Max"), sex = QStringLiteral("1");
  QString number, repeat, wiso, extra;
};

// Every registration shares the same birth date, home address and firm data, so only the fields
// set in Reg tell the examinees apart.
QString xml(const Reg& r) {
  QString s = QStringLiteral("<Pruefling><Ausbildungsnummer>") + r.avnr + QStringLiteral("</Ausbildungsnummer>") +
              QStringLiteral("<Nachname>") + r.surname + QStringLiteral("</Nachname><Vorname>") + r.first +
              QStringLiteral("</Vorname><Geschlecht>") + r.sex +
              QStringLiteral("</Geschlecht><Geburtsdatum>2001-03-04</Geburtsdatum><Strasse>Weg 1</Strasse>"
                             "<PLZ>50667</PLZ><Ort>Köln</Ort><Betriebsnummer>B7</Betriebsnummer><Betriebsname>Elektro &amp; Co"
                             "</Betriebsname><Betriebsadresse><Strasse>Hof</Strasse><Hausnummer>3</Hausnummer><PLZ>10115</PLZ>"
                             "<Ort>Berlin</Ort></Betriebsadresse>");
  // The optional elements follow in the order WiSo, repeat and number, then extra, all after the
  // firm address.
  if (!r.wiso.isEmpty()) s += QStringLiteral("<BefreiungWiSo>") + r.wiso + QStringLiteral("</BefreiungWiSo>");
  if (!r.repeat.isEmpty()) s += QStringLiteral("<Wiederholung>") + r.repeat + QStringLiteral("</Wiederholung>");
  if (!r.number.isEmpty()) s += QStringLiteral("<Nummer>") + r.number + QStringLiteral("</Nummer>");
  return s + r.extra + QStringLiteral("</Pruefling>\n");
}

// Wraps the registrations in a Teilnahme root with year 2018, period SO and the given point in
// time. A failed read is only reported through EXPECT, and whatever the file struct holds is still
// returned.
QVector<Registration> read(const QVector<Reg>& regs, const QString& time = QStringLiteral("T2/AP")) {
  QString body;
  for (const Reg& r : regs) body += xml(r);
  const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Teilnahme jahr=\"2018\" zeitraum=\"SO\" zeitpunkt=\"" +
                           time.toUtf8() + "\">\n" + body.toUtf8() + "</Teilnahme>\n";
  RegistrationFile f;
  EXPECT_EQ(readRegistrations(bytes, &f), ReadStatus::Ok);
  return f.registrations;
}

// dialogs collects the setup arguments of each repeat dialog opening; dialogAnswer is what the
// fake dialog returns, 1 meaning the repeat record was saved.
class XhwImport : public testkit::DataPath {
protected:
  QVector<QStringList> dialogs;
  int dialogAnswer = 1;

  // Sets up weight records for the period 2018SO, which is the period options() names.
  void SetUp() override {
    DataPath::SetUp();
    weights("2018SO", true, testkit::weightRecords(QVector<Exact>(5, Exact(50)), "25.00"), true);
  }
  // Part 2 of 2018SO, numbering from 1 with three digits and prefix G, so a registration without
  // its own number at position 3 gets "G003".
  ImportOptions options(int count) {
    ImportOptions o;
    o.chosenFile = QStringLiteral("/daten/xhw/Anmeldung.xml");  // as the window shows it
    o.period = "2018SO";
    o.part = "2";
    o.count = QString::number(count);
    o.start = "1";
    o.digits = "3";
    o.prefix = "G";
    return o;
  }
  // The progress callback is left empty, so counter changes are not observed here.
  ImportResult run(const QVector<Registration>& regs, ImportOptions o, bool eraseConverted = false) {
    return importRun(&owner, o, regs,
                     [this](desktop::Window*, const QStringList& a) {
                       dialogs << a;
                       return dialogAnswer;
                     },
                     {}, eraseConverted);
  }
  // The records by AV number, read back through the table layer.
  QMap<QString, QMap<QString, QString>> records() {
    // Keys the records by trimmed AVNR, and a second record with the same AVNR is stored under
    // "#2". The G fields keep their blanks because readPageRecord reads them by column, while
    // every other field is trimmed.
    QMap<QString, QMap<QString, QString>> out;
    auto t = openTable();
    for (quint32 r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      QMap<QString, QString> f;
      for (const char* name : {"NAME", "ANREDE", "STRASSE", "PLZ", "ORT", "BETRNR", "FIRMA", "FSTRASSE", "FPLZ", "FORT",
                               "PNR", "PNR_G", "JAHR", "JAHR_G", "PERSNR", "TINDEX", "PP100", "PP", "XHW_G", "WH", "BERUF",
                               "G1_G", "G4_G"})
        f[name] = QByteArray(name).startsWith('G') ? t->getString(QString::fromLatin1(name))
                                                   : t->getString(QString::fromLatin1(name)).trimmed();
      f["GEBDATUM"] = t->getDate(QStringLiteral("GEBDATUM")).toString(Qt::ISODate);
      f["VNEU"] = t->getLogical(QStringLiteral("VNEU")) ? "T" : "F";
      out.insert(t->getString(QStringLiteral("AVNR")).trimmed() + (out.contains(t->getString(QStringLiteral("AVNR")).trimmed()) ? "#2" : ""), f);
    }
    return out;
  }
  // With QV_WRITE_GOLDEN=1 the stored file is first overwritten with the actual one, so the
  // comparison passes and the golden file is refreshed.
  QByteArray golden(const QString& name, const QString& actual) {
    const QString path = QStringLiteral(QV_TESTDATA_DIR "/xhw/") + name;
    if (qEnvironmentVariableIntValue("QV_WRITE_GOLDEN") == 1) test::writeFile(path, test::readFile(actual));
    return test::readFile(path);
  }
};

// Six registrations go into an empty table. The five-digit "12345" is the one skipped, since the
// other five AV numbers are all read back.
TEST_F(XhwImport, IntoAnEmptyTable) {
  // The AV number arrives in double quotes and is stored without them.
  Reg full{"\"1234567\""};
  full.number = "042";
  Reg shortAv{"12345"};
  Reg generated{"2345678", "Schmidt", "Eva", "2"};
  // An empty sex gives "Frau", just as "2" does; "1" gives "Herr".
  Reg woman{"3456789", "Lang", "Ute", ""};
  generated.extra = QStringLiteral("<AusbildungsnummerAlt>999999</AusbildungsnummerAlt>");
  Reg carry{"4567890", "Übernahme", "Udo"};
  carry.extra = QStringLiteral(
      "<Ablegung jahr=\"2017\" zeitraum=\"wi\" zeitpunkt=\"T2/AP\"/>"
      "<Uebernahme referenz=\"urn:xhwk:Prüfung/BGBLI/2008/1413/1/PR/1\">82.5</Uebernahme>"
      "<Uebernahme referenz=\"urn:xhwk:Prüfung/BGBLI/2008/1413/1/PR/2/1\">70</Uebernahme>"
      "<Uebernahme referenz=\"urn:xhwk:Prüfung/BGBLI/2008/1413/1/PR/3\">60,5</Uebernahme>");
  carry.repeat = "1";
  Reg wiso{"5678901", "Frei", "Fritz"};
  wiso.wiso = "ja";
  const QVector<Registration> regs = read({full, shortAv, generated, woman, carry, wiso});
  test::writeFile(G().GCIMEXPORTPFAD + kConvertedName, "<eigene Datei/>");  // the user's own file
  const ImportResult r = run(regs, options(regs.size()));
  EXPECT_EQ(r.counters.created, 5);
  EXPECT_EQ(r.counters.skipped, 1);
  EXPECT_EQ(r.counters.overwritten, 0);
  EXPECT_EQ(r.handled, 6);
  const auto recs = records();
  ASSERT_EQ(recs.size(), 5);
  const auto& a = recs["1234567"];
  EXPECT_EQ(a["NAME"], "Muster, Max");
  EXPECT_EQ(a["ANREDE"], "Herr");
  EXPECT_EQ(a["GEBDATUM"], "2001-03-04");
  EXPECT_EQ(a["FIRMA"], "Elektro & Co");
  EXPECT_EQ(a["FSTRASSE"], "Hof 3");
  EXPECT_EQ(a["FORT"], "Berlin");
  EXPECT_EQ(a["ORT"], QStringLiteral("Köln"));
  EXPECT_EQ(a["PNR_G"], "042");
  EXPECT_EQ(a["PNR"], "042");  // "wenn leer, gleiche Prüfnummer auch für den anderen Teil"
  EXPECT_EQ(a["JAHR_G"], "2018SO");
  EXPECT_EQ(a["PERSNR"], "X1234567_000");
  EXPECT_EQ(a["TINDEX"], "20180810_090418_000001_00");
  EXPECT_EQ(a["BERUF"], "1");
  EXPECT_EQ(a["VNEU"], "T");
  // generated has no Nummer element, so its exam number comes from prefix, position and digit
  // count.
  EXPECT_EQ(recs["2345678"]["PNR_G"], "G003");  // position 3, start 1, three digits
  EXPECT_EQ(recs["2345678"]["ANREDE"], "Frau");
  EXPECT_EQ(recs["3456789"]["ANREDE"], "Frau");
  const auto& c = recs["4567890"];
  // The PR/1 carry-over value 82.5 lands in PP100 rather than in XHW_G.
  EXPECT_EQ(c["PP100"], "82,50");
  EXPECT_EQ(c["PP"], "33,00");
  // JAHR_G comes from the Ablegung attributes, year 2017 and period "wi", upper-cased.
  EXPECT_EQ(c["JAHR_G"], "2017WI");
  // The other two values go into XHW_G, with the area that has none filled as zero.
  EXPECT_EQ(c["XHW_G"], carryOverText({" 70,00", "  0,00", " 60,50"}).trimmed());
  ASSERT_EQ(dialogs.size(), 1);
  // Only the repeater opens the dialog. After the record number come exam number, exam text, part
  // and repeat count, here "", "", "2" and "1".
  EXPECT_EQ(dialogs[0].mid(1), (QStringList{"", "", "2", "1"}));
  // The WiSo exemption through the part-2 page codec: weight 25 in columns 77-82.
  const auto& w = recs["5678901"];
  const grading::PageRecord g1 = grading::readPageRecord(w["G1_G"]);
  EXPECT_EQ(g1.weightTextValue, Exact(25));
  EXPECT_EQ(g1.weight, Exact(25));
  EXPECT_TRUE(grading::readPageRecord(w["G4_G"]).exempt);
  EXPECT_EQ(test::readFile(r.protocolFile), golden("import_protocol.txt", r.protocolFile));
  EXPECT_EQ(test::readFile(G().GCIMEXPORTPFAD + kConvertedName), "<eigene Datei/>");
  EXPECT_EQ(owner.opened, QStringList{r.protocolFile});
}

// The first run uses a huge write limit and counts its writes as total. Each later run restores
// the folder snapshot and stops after n writes for every n below total.
TEST_F(XhwImport, StoppedAfterAnyWriteTheTableHoldsOnlyWholeExaminees) {
  // Each new examinee is filled in memory and appended whole with its keys:
  // an import stopped after any of its writes (as a killed program stops)
  // leaves the examinees appended so far complete, and no blank record.
  Reg full{"\"1234567\""};
  full.number = "042";
  Reg wiso{"5678901", "Frei", "Fritz"};
  wiso.wiso = "ja";
  const QVector<Registration> regs = read({full, wiso});
  const QString folder = G().GCDATENPFAD;
  const auto start = test::snapshotTree(folder);
  xbase::detail::setWriteLimitForTests(1 << 30);
  ASSERT_EQ(run(regs, options(regs.size())).counters.created, 2);
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  DATABASECLOSE();
  const auto after = records();
  ASSERT_EQ(after.size(), 2);
  QSet<int> counts;
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    tables::testkit::restoreTree(folder, start);
    xbase::detail::setWriteLimitForTests(n);
    run(regs, options(regs.size()));
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    const auto now = records();
    // Every record left behind must equal the same record from the complete run, so no half-filled
    // examinee appears.
    for (auto it = now.begin(); it != now.end(); ++it) EXPECT_EQ(it.value(), after.value(it.key())) << it.key().toStdString();
    if (now.size() == 1) {
      EXPECT_TRUE(now.contains("1234567")) << "the first examinee first";
    }
    counts << int(now.size());
  }
  // Some stop points must leave nothing and some exactly one examinee.
  EXPECT_TRUE(counts.contains(0) && counts.contains(1));
}

TEST_F(XhwImport, IntoAPopulatedTable) {
  // Table rows in order: 1 part 2 of 2018SO with PNR 7 and WH 21; 2 only part 1 of 2016WI; 3
  // closed by ZU1 and ZU2; 4 an open duplicate of 3; 5 and 6 plain 2018SO records.
  addRecord({{"AVNR", "1234567"}, {"NAME", "Alt, Anna"}, {"JAHR_G", "2018SO"}, {"PNR", "7"}, {"WH", "21"}});
  addRecord({{"AVNR", "2345678"}, {"NAME", "Teil1, Tom"}, {"JAHR", "2016WI"}, {"PNR", "5"}});
  addRecord({{"AVNR", "3456789"}, {"NAME", "Zu, Zora"}, {"JAHR_G", "2018SO"}, {"ZU1", "T"}, {"ZU2", "T"}});
  addRecord({{"AVNR", "3456789"}, {"NAME", "Offen, Olaf"}, {"JAHR_G", "2018SO"}});
  addRecord({{"AVNR", "4567890"}, {"NAME", "Frage, Fritz"}, {"JAHR_G", "2018SO"}});
  addRecord({{"AVNR", "1234568"}, {"NAME", "Nein, Nina"}, {"JAHR_G", "2018SO"}});
  Reg first{"1234567"};
  first.repeat = "2";  // WH 21 holds one repeat: left as it is
  Reg other{"2345678"};
  Reg shorter{"123456"};  // must not land on 1234567
  Reg closed{"3456789"};
  Reg asked{"4567890"};
  Reg no{"1234568"};
  Reg stop{"7777777"};
  const QVector<Registration> regs = read({first, other, shorter, closed, asked, no, stop});
  // The answers are consumed in the order the questions come: rows 1, 4 and 5 get Yes, and row 6
  // gets No and is skipped.
  test::boxes().answer(desktop::Yes);     // 1234567 holds 2018SO part 2
  test::boxes().answer(desktop::Yes);     // 3456789 (the open record)
  test::boxes().answer(desktop::Yes);     // 4567890
  test::boxes().answer(desktop::No);      // 1234568
  const ImportResult r = run(regs, options(regs.size()));
  EXPECT_EQ(r.counters.overwritten, 4);  // 1234567, 2345678 without a question, 3456789, 4567890
  EXPECT_EQ(r.counters.skipped, 1);
  EXPECT_EQ(r.counters.created, 2);      // 123456 and 7777777
  auto t = openTable();
  t->goTo(1);
  EXPECT_EQ(t->getString("NAME").trimmed(), "Muster, Max");
  EXPECT_EQ(t->getString("WH").trimmed(), "21");
  EXPECT_EQ(t->getString("PNR").trimmed(), "7");  // the other part's number stays
  t->goTo(3);
  EXPECT_EQ(t->getString("NAME").trimmed(), "Zu, Zora");  // closed: never the candidate by matching
  t->goTo(4);
  // The closed row 3 is passed over and the open row 4 receives the registration.
  EXPECT_EQ(t->getString("NAME").trimmed(), "Muster, Max");
  t->goTo(6);
  EXPECT_EQ(t->getString("NAME").trimmed(), "Nein, Nina");
  t->goTo(7);
  // "123456" did not match "1234567" and was appended as row 7; "7777777" follows as row 8.
  EXPECT_EQ(t->getString("AVNR").trimmed(), "123456");
  const QString protocol = QString::fromLatin1(test::readFile(r.protocolFile));
  EXPECT_TRUE(protocol.contains("AVNummer 2345678 ist bereits 1 mal im Datenbestand vorhanden."));
  EXPECT_TRUE(protocol.contains("AVNummer 3456789 ist bereits 2 mal im Datenbestand, mit korrespondierendem Zeitraum, vorhanden."));
}

// The first registration already exists in 2018SO, so the first question comes and is answered
// Cancel.
TEST_F(XhwImport, CancelStopsBeforeWritingAndTheConvertedFileIsErased) {
  addRecord({{"AVNR", "1234567"}, {"NAME", "Alt, Anna"}, {"JAHR_G", "2018SO"}});
  const QVector<Registration> regs = read({Reg{"1234567"}, Reg{"2345678"}});
  test::boxes().answer(desktop::Cancel);
  test::writeFile(G().GCIMEXPORTPFAD + kConvertedName, "<made/>");
  ImportOptions o = options(regs.size());
  o.convertedName = kConvertedName;
  const ImportResult r = run(regs, o, true);
  EXPECT_TRUE(r.cancelled);
  // Nothing is handled, not even the second, new registration, and the table keeps its one record.
  EXPECT_EQ(r.handled, 0);
  EXPECT_EQ(openTable()->recCount(), 1u);
  // eraseConverted with a converted name set removes Import.xml even after a cancel.
  EXPECT_FALSE(QFile::exists(G().GCIMEXPORTPFAD + kConvertedName));
  EXPECT_TRUE(QString::fromLatin1(test::readFile(r.protocolFile)).contains("Vorgang vom Benutzer abgebrochen!"));
  // The stop flag is reset after the run.
  EXPECT_FALSE(G().GLABBRUCH);
}

} // namespace

namespace {

// A name character the table cannot hold still creates the record, and the protocol names the
// field NAME.
TEST_F(XhwImport, CharactersTheTableCannotHoldAreNamedInTheProtocol) {
  Reg r{"1234567", QStringLiteral("Łukasiewicz")};
  const ImportResult res = run(read({r}), options(1));
  EXPECT_EQ(res.counters.created, 1);
  EXPECT_TRUE(QString::fromLatin1(test::readFile(res.protocolFile)).contains("Das Feld NAME enth"));
}

// A value longer than its field is cut to it, and the protocol says so.
// The longest name the reading takes (a longer text refuses the whole file,
// see XhwRead.TextsLongerThanAnyFieldRefuseTheFile) is cut to its field.
TEST_F(XhwImport, AValueCutToItsFieldIsNamedInTheProtocol) {
  // NAME is "surname, first", so the text read is kMaxFieldChars letters plus ", Eva", which is
  // five more; the protocol reports that as 4101.
  Reg r{"1234568", QString(kMaxFieldChars, u'A'), QStringLiteral("Eva")};
  const ImportResult res = run(read({r}), options(1));
  EXPECT_EQ(res.counters.created, 1);
  EXPECT_EQ(records()["1234568"]["NAME"], QString(40, u'A'));
  const QString protocol = QString::fromLatin1(test::readFile(res.protocolFile));
  EXPECT_TRUE(protocol.contains(QStringLiteral("Der Inhalt des Feldes NAME ist länger als 40 Zeichen und wurde gekürzt auf >") +
                                QString(40, u'A') + QStringLiteral("< (4101 Zeichen gelesen)\r\n")))
      << protocol.left(2000).toStdString();
  // The summary line names the value as stored, not the text read.
  EXPECT_TRUE(protocol.contains(QStringLiteral("\r\n1234568, ") + QString(40, u'A') + QStringLiteral("\r\n")))
      << protocol.right(2000).toStdString();
  // The protocol quotes only the cut value, never the full text read.
  EXPECT_LT(protocol.size(), 10000);
}

// A line break and a NUL in a registration become blanks with a note; no protocol line breaks inside a value.
TEST_F(XhwImport, ControlCharactersBecomeBlanksWithANote) {
  // One LF in the surname and a CR LF pair in the first name become one blank and two blanks in
  // the stored NAME.
  Reg r{"1234569", QStringLiteral("Hähnel&#10;Käthe"), QStringLiteral("Eva&#13;&#10;Maria")};
  const ImportResult res = run(read({r}), options(1));
  EXPECT_EQ(res.counters.created, 1);
  EXPECT_EQ(records()["1234569"]["NAME"], QStringLiteral("Hähnel Käthe, Eva  Maria"));
  // The protocol is written in code page 1252, so it is decoded with it to compare the umlauts.
  const QString protocol = base::decode(test::readFile(res.protocolFile), base::CodePage::Ansi1252);
  EXPECT_TRUE(protocol.contains(QStringLiteral("Das Feld NAME enthielt Steuerzeichen (LF, CR), durch Leerzeichen ersetzt: "
                                               ">Hähnel Käthe, Eva  Maria<\r\n")))
      << protocol.toStdString();
  // The summary line ends after the cleaned surname.
  EXPECT_TRUE(protocol.contains(QStringLiteral("\r\n1234569, Hähnel Käthe\r\n"))) << protocol.toStdString();
  // No line of the protocol may keep a bare LF from the data.
  for (const QString& line : protocol.split(QStringLiteral("\r\n"))) EXPECT_FALSE(line.contains(u'\n')) << line.toStdString();
}


} // namespace
