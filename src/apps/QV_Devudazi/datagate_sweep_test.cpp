// The sweep of the roads into the data path: on every road a link planted at
// the final name and at each folder level below the data path is refused with
// a box that names it, and nothing in the clerk's private folder outside the
// data path (the link's target) is read into the data path, written, made or
// removed. A data path that is itself a link (the administrator's) works on
// every road.
#include "grading/context.h"
#include "grading/weightfiles.h"
#include "interfaces/csvimport.h"
#include "interfaces/odavimport.h"
#include "interfaces/xhwconvert.h"
#include "platform/base/text.h"
#include "platform/os/datagate.h"
#include "platform/word/document.h"
#include "platform/xbase/table.h"
#include "printprogram/vba_word.h"
#include "records/tasktables.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "settings/protocol.h"
#include "tables/datpruef.h"
#include "tables/structures.h"
#include "testsupport/testenv.h"
#include "weights/tasktable.h"
#include "weights/weighttable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace qv {
namespace {

const QChar kMark(127);
const QString kTables = QStringLiteral("2023SO/Tabellen/1_EnGeb/");
// An examinee's task table ("Adler", AV number 4711) of part 1, 2023 summer.
const QString kTaskTable = kTables + QStringLiteral("23SO1QV1_G1_Adler") + kMark + QStringLiteral("4711.TAB");

// One test's folders: the data path and, beside it, the clerk's private
// folder the planted links point into.
class Sweep {
public:
  Sweep() {
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
    QDir(dir_.path()).mkpath(QStringLiteral("private"));
    resetGlobals();
    use(data());
    G().GCBERUF = QStringLiteral("1");
    os::setDataRootProvider([] { return G().GCDATENPFAD; });
  }
  ~Sweep() {
    os::setDataRootProvider([] { return G().GCDATENPFAD; });
    resetGlobals();
  }
  QString data() const { return dir_.path() + QStringLiteral("/data/"); }
  QString privateFolder() const { return dir_.path() + QStringLiteral("/private/"); }
  // An installation's setup path outside the data path.
  QString setup() const { return dir_.path() + QStringLiteral("/setup/"); }
  // Makes the data path a link to the real data folder, as an administrator does.
  void linkDataPath() {
    const QString link = dir_.path() + QStringLiteral("/datalink");
    ASSERT_TRUE(QFile::link(dir_.path() + QStringLiteral("/data"), link));
    use(link + u'/');
  }
  QString dataPath() const { return G().GCDATENPFAD; }
  void file(const QString& relative, const QByteArray& bytes = "x") { test::writeFile(data() + relative, bytes); }
  void table(const QString& relative, const FieldList& fields) {
    QDir().mkpath(QFileInfo(data() + relative).absolutePath());
    QString err;
    ASSERT_TRUE(xbase::Table::create(data() + relative, fields, xbase::Driver::Cdx, &err)) << err.toStdString();
  }
  // Plants a link at relative (below the data path) to the private folder:
  // what stood there (a file or a folder tree) goes into the private folder
  // first, so that a road following the link meets real-looking data; where
  // nothing stood, a file or folder of the clerk's own is made there.
  void plantLink(const QString& relative) {
    const QString at = data() + relative;
    const QString bait = privateFolder() + QStringLiteral("bait_") + QFileInfo(at).fileName();
    const bool folderLike = !QFileInfo(relative).fileName().contains(u'.');
    QDir().mkpath(QFileInfo(at).absolutePath());
    if (QFileInfo::exists(at)) {
      ASSERT_TRUE(QDir().rename(at, bait)) << at.toStdString();
    } else if (folderLike) {
      test::writeFile(bait + QStringLiteral("/mine.txt"), "private");
    } else {
      test::writeFile(bait, "private");
    }
    test::writeFile(privateFolder() + QStringLiteral("secret.txt"), "the clerk's own");
    ASSERT_TRUE(QFile::link(bait, at)) << at.toStdString();
  }

private:
  void use(const QString& path) { G().GCDATENPFAD = path; }
  QTemporaryDir dir_;
};

// One road: what it needs in the data path, the places below the data path
// where a link is planted (the final name and every folder level), and the
// run itself (answering whether it succeeded and any text it answers).
struct Road {
  const char* name;
  std::function<void(Sweep&)> prepare;
  QStringList linkPoints;
  std::function<bool(Sweep&, QString* said)> run;
  // Where a link at the final name is taken as "the name is taken" (the road
  // then uses another name without a box), or is a name the road never uses:
  // only the untouched private folder is checked there.
  QString quietPoint = QString();
};

void taskTables(Sweep& s) { s.file(kTaskTable, "W;1;;;;100;;;;;Aufgabe 1\r\n"); }

// A weighting table of 2023 summer (trade 1) with one record.
void weightTable(Sweep& s) {
  s.table(QStringLiteral("2023SO/G12023SO1.DBF"), DBSTRUC_G1_G2());
  auto t = xbase::Table::open(s.data() + QStringLiteral("2023SO/G12023SO1.DBF"), {xbase::Driver::Cdx, true, false});
  ASSERT_TRUE(t && t->appendBlank());
  t->close();
}

// A period folder as the program completes it from: weighting tables, the
// marker and the trade folders with their masters.
void periodTemplate(Sweep& s) {
  weightTable(s);
  s.file(QStringLiteral("2023SO/Liesmich.txt"), "Zeitraum");
  s.file(QStringLiteral("2023SO/Dokumente/Leer.doc"), "leer");
  s.file(QStringLiteral("2023SO/Tabellen/1_EnGeb/Liesmich.txt"), "Tabellen");
  s.file(QStringLiteral("2023SO/Tabellen/1_EnGeb/23SO1QV1_G1_LEER.TAB"), "leer");
  QDir().mkpath(s.data() + QStringLiteral("2024WI"));
}

void startDocument(Sweep& s) {
  QDir().mkpath(s.data() + QStringLiteral("Formular"));
  ASSERT_TRUE(word::Document::blank()->saveAs(s.data() + QStringLiteral("Formular/Start.dotx")));
}

const std::vector<Road>& roads() {
  static const std::vector<Road> list{
      {"task table read",
       taskTables,
       {kTaskTable, QStringLiteral("2023SO/Tabellen/1_EnGeb"), QStringLiteral("2023SO/Tabellen"), QStringLiteral("2023SO")},
       [](Sweep& s, QString*) {
         weights::TaskTableContent content;
         return weights::readTaskTable(nullptr, s.dataPath() + kTaskTable, &content) && !content.lines.isEmpty();
       }},
      {"task table saved",
       taskTables,
       {kTaskTable, QStringLiteral("2023SO/Tabellen/1_EnGeb"), QStringLiteral("2023SO/Tabellen"), QStringLiteral("2023SO")},
       [](Sweep& s, QString*) { return weights::writeFileBeside(nullptr, s.dataPath() + kTaskTable, "W;2\r\n"); }},
      {"task table copied into another period",
       taskTables,
       {QStringLiteral("2024WI/Tabellen/1_EnGeb/24WI1QV1_G1_Adler") + kMark + QStringLiteral("4711.TAB"),
        QStringLiteral("2024WI/Tabellen/1_EnGeb"), QStringLiteral("2024WI/Tabellen"), QStringLiteral("2024WI")},
       [](Sweep& s, QString* said) {
         *said = records::copyInto(s.dataPath() + kTaskTable, s.dataPath() + QStringLiteral("2024WI/Tabellen/1_EnGeb/"),
                                   QStringLiteral("24WI1QV1_G1_Adler") + kMark + QStringLiteral("4711.TAB"));
         return said->isEmpty();
       }},
      {"task tables removed after a deletion",
       taskTables,
       {kTaskTable, QStringLiteral("2023SO/Tabellen/1_EnGeb"), QStringLiteral("2023SO/Tabellen"), QStringLiteral("2023SO")},
       [](Sweep& s, QString*) {
         records::TaskTableIndex index;
         records::removeTaskTables(nullptr, index, QStringLiteral("Adler"), QStringLiteral("4711"), QStringLiteral("2023SO"),
                                   QString());
         return !QFileInfo::exists(s.data() + kTaskTable);
       }},
      {"task tables renamed with the examinee",
       taskTables,
       {kTaskTable, QStringLiteral("2023SO/Tabellen/1_EnGeb"), QStringLiteral("2023SO/Tabellen"), QStringLiteral("2023SO")},
       [](Sweep& s, QString*) {
         records::TableChange c;
         c.oldName = c.newName = QStringLiteral("Adler");
         c.oldAvnr = QStringLiteral("4711");
         c.newAvnr = QStringLiteral("4712");
         c.newPeriod1 = QStringLiteral("2023SO");
         records::renameTaskTables(nullptr, c);
         return QFileInfo::exists(s.data() + kTables + QStringLiteral("23SO1QV1_G1_Adler") + kMark + QStringLiteral("4712.TAB"));
       }},
      {"weighting tables copied from the setup path",
       [](Sweep& s) {
         weightTable(s);
         QDir().mkpath(s.setup() + QStringLiteral("2023SO"));
         ASSERT_TRUE(xbase::Table::create(s.setup() + QStringLiteral("2023SO/G12023SO1.DBF"), DBSTRUC_G1_G2(),
                                          xbase::Driver::Cdx));
       },
       {QStringLiteral("2023SO/G12023SO1.DBF"), QStringLiteral("2023SO")},
       [](Sweep& s, QString*) {
         grading::GradingContext ctx;
         ctx.dataPath = s.dataPath();
         ctx.installPath = s.setup();
         return grading::copyPeriodFolder(ctx, s.setup(), QStringLiteral("G12023SO1.DBF"), QStringLiteral("2023SO"),
                                          QDate(2023, 1, 1));
       }},
      {"weighting table reorganised",
       weightTable,
       {QStringLiteral("2023SO/G12023SO1.DBF"), QStringLiteral("2023SO/TEMP.DBF"), QStringLiteral("2023SO")},
       [](Sweep& s, QString*) {
         return weights::reorganiseWeightTable(nullptr, s.dataPath() + QStringLiteral("2023SO/G12023SO1.DBF"));
       },
       // The reorganisation writes under a name of its own and never touches
       // a TEMP.DBF that stands in the folder, a link there included.
       QStringLiteral("2023SO/TEMP.DBF")},
      {"protocol written into the data path",
       [](Sweep& s) { QDir().mkpath(s.data() + QStringLiteral("Temp")); },
       {QStringLiteral("Temp/Prot.txt"), QStringLiteral("Temp")},
       [](Sweep& s, QString*) {
         return WRITE_STREAM(nullptr, QStringLiteral("Zeile\r\n"), s.dataPath() + QStringLiteral("Temp/Prot.txt"), true, true);
       }},
      {"start document read",
       startDocument,
       {QStringLiteral("Formular/Start.dotx"), QStringLiteral("Formular")},
       [](Sweep& s, QString*) { return OPENWORD(nullptr, s.dataPath() + QStringLiteral("Formular/Start.dotx")) != nullptr; }},
      {"Word document saved into Temp",
       [](Sweep& s) { QDir().mkpath(s.data() + QStringLiteral("Temp")); },
       {QStringLiteral("Temp/Brief.docx"), QStringLiteral("Temp")},
       [](Sweep& s, QString* said) {
         VBA_WORD w(false);
         const bool ok = w.DOKUMENTNEU(QString()) && w.SAVEAS(s.dataPath() + QStringLiteral("Temp/Brief.docx"));
         *said = w.LETZTERFEHLER();
         return ok;
       }},
      {"print run template inserted",
       [](Sweep& s) {
         QDir().mkpath(s.data() + QStringLiteral("Formular"));
         ASSERT_TRUE(word::Document::blank()->saveAs(s.data() + QStringLiteral("Formular/Nieder.docx")));
       },
       {QStringLiteral("Formular/Nieder.docx"), QStringLiteral("Formular")},
       [](Sweep& s, QString*) {
         VBA_WORD w(false);
         if (!w.DOKUMENTNEU(QString())) return false;
         w.INSERTFILE(s.dataPath() + QStringLiteral("Formular/Nieder.docx"));
         return test::boxes().shown().isEmpty();
       }},
      {"CSV import read",
       [](Sweep& s) { s.file(QStringLiteral("Escape/Import.csv"), "NAME;VORNAME\r\nAdler;Anna\r\n"); },
       {QStringLiteral("Escape/Import.csv"), QStringLiteral("Escape")},
       [](Sweep& s, QString* said) {
         const interfaces::CsvRead r = interfaces::readCsvFile(s.dataPath() + QStringLiteral("Escape/Import.csv"), false);
         *said = r.message;
         return r.opened && r.rows.size() == 1;
       }},
      {"ODAV import read",
       [](Sweep& s) { s.file(QStringLiteral("Escape/AZUBI-1.TXT"), "KOPF\r\n"); },
       {QStringLiteral("Escape/AZUBI-1.TXT"), QStringLiteral("Escape")},
       [](Sweep& s, QString* said) {
         odav::AzubiRead r;
         const bool ok = odav::readAzubiFile(s.dataPath() + QStringLiteral("Escape/AZUBI-1.TXT"), &r);
         if (!ok) *said = os::gateRefusalText();
         return ok;
       }},
      {"XML registration converted",
       [](Sweep& s) {
         s.file(QStringLiteral("Escape/merat.xsl"),
                "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                "<xsl:include href=\"teil.xsl\"/>"
                "<xsl:template match=\"/\"><r><xsl:copy-of select=\".\"/><xsl:call-template name=\"t\"/>"
                "<xsl:value-of select=\"document('andere.xml')\"/></r></xsl:template></xsl:stylesheet>");
         s.file(QStringLiteral("Escape/teil.xsl"),
                "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                "<xsl:template name=\"t\">teil</xsl:template></xsl:stylesheet>");
         s.file(QStringLiteral("Escape/andere.xml"), "<o>andere</o>");
         s.file(QStringLiteral("Escape/Anmeldung.xml"), "<a>Anmeldung</a>");
       },
       {QStringLiteral("Escape/merat.xsl"), QStringLiteral("Escape/teil.xsl"), QStringLiteral("Escape/andere.xml"),
        QStringLiteral("Escape/Anmeldung.xml"), QStringLiteral("Escape")},
       [](Sweep& s, QString* said) {
         const QString folder = s.dataPath() + QStringLiteral("Escape/");
         QByteArray out;
         const bool ok = xhw::builtinTransform(folder + QStringLiteral("merat.xsl"), folder + QStringLiteral("Anmeldung.xml"),
                                               folder, &out, said);
         return ok && out.contains("Anmeldung") && out.contains("teil") && out.contains("andere");
       }},
      {"period folder completed",
       periodTemplate,
       {QStringLiteral("2024WI/G12024WI1.DBF"), QStringLiteral("2024WI/Tabellen"), QStringLiteral("2024WI")},
       [](Sweep& s, QString*) {
         return COMPLETEPERIODFOLDER(nullptr, s.dataPath(), QStringLiteral("2023SO"), QStringLiteral("2024WI"), true);
       }},
      {"missing period folder copied from the installation",
       [](Sweep& s) { test::writeFile(s.setup() + QStringLiteral("2025SO/Tabellen/1_EnGeb/Liesmich.txt"), "Tabellen"); },
       {QStringLiteral("2025SO")},
       [](Sweep& s, QString*) {
         return ZEITORDNERCOPY(nullptr, s.dataPath(), s.setup()) &&
                QFileInfo::exists(s.data() + QStringLiteral("2025SO/Tabellen/1_EnGeb/Liesmich.txt"));
       }},
      {"table created",
       [](Sweep&) {},
       {QStringLiteral("PRUEFER.DBF")},
       [](Sweep& s, QString*) { return DAT_CREATE(nullptr, s.dataPath() + QStringLiteral("PRUEFER")); }},
  };
  return list;
}

// Every box and answered text of the run, for the refusal.
QString shownText(const QString& said) {
  QStringList texts{said};
  for (const desktop::Shown& b : test::boxes().shown()) texts << b.caption + u' ' + b.text;
  return texts.join(u'\n');
}

class DataPathRoads : public ::testing::TestWithParam<size_t> {};

TEST_P(DataPathRoads, ALinkAtAnyLevelBelowTheDataPathIsRefusedAndNothingOutsideIsTouched) {
  const Road& road = roads()[GetParam()];
  for (const QString& point : road.linkPoints) {
    SCOPED_TRACE(std::string(road.name) + ", link at " + point.toStdString());
    Sweep s;
    road.prepare(s);
    s.plantLink(point);
    const auto before = test::snapshotTree(s.privateFolder());
    test::boxes().clear();
    QString said;
    const bool ok = road.run(s, &said);
    EXPECT_EQ(test::snapshotTree(s.privateFolder()), before) << "the clerk's private folder was changed";
    EXPECT_TRUE(QFileInfo(s.data() + point).isSymLink()) << "the link itself stays as planted";
    if (point == road.quietPoint) continue;
    EXPECT_FALSE(ok) << "reported as done";
    const QString text = shownText(said);
    // A name read from the share is shown as one line read as written (a
    // task table's mark character shows as a blank).
    EXPECT_TRUE(text.contains(QStringLiteral("Verknüpfung")) && text.contains(base::oneLineAsWritten(QFileInfo(point).fileName())))
        << "no box names the link: " << text.toStdString();
  }
}

TEST_P(DataPathRoads, ADataPathThatIsItselfALinkWorks) {
  const Road& road = roads()[GetParam()];
  SCOPED_TRACE(road.name);
  Sweep s;
  road.prepare(s);
  s.linkDataPath();
  test::boxes().clear();
  QString said;
  EXPECT_TRUE(road.run(s, &said)) << shownText(said).toStdString();
  EXPECT_FALSE(shownText(said).contains(QStringLiteral("Verknüpfung"))) << shownText(said).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sweep, DataPathRoads, ::testing::Range(size_t(0), roads().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           QString name = QString::fromLatin1(roads()[info.param].name);
                           QString out;
                           for (const QString& w : name.split(u' ')) out += w.left(1).toUpper() + w.mid(1);
                           return out.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]"))).toStdString();
                         });

} // namespace
} // namespace qv
