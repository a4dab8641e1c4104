// Entry windows of two workstations on one data path while a third packs the
// examinee table: every save lands on the examinee its window loaded, found
// again by its key where the pack moved it, or is refused. Two saves of one
// examinee: the later one does not undo the earlier unseen.
#include "entry/entry_testing.h"
#include "entry/erfqv1_wnd.h"
#include "entry/erfqv2_wnd.h"
#include "entry/qv1zu_wnd.h"
#include "records/memo_wnd.h"

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>
#include <memory>

using namespace qv;
using namespace qv::entry::testkit;

namespace {

// Another workstation: a helper process with a real entry window.
class Workstation {
public:
  Workstation(const QString& folder, int part) {
    p_.setProgram(QStringLiteral(QV_ENTRY_HELPER));
    p_.setArguments({folder, QString::number(part)});
    p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p_.start();
  }
  ~Workstation() {
    if (p_.state() == QProcess::NotRunning) return;
    p_.write("quit\n");
    p_.closeWriteChannel();
    if (!p_.waitForFinished(10000)) p_.kill(), p_.waitForFinished();
  }
  QString ask(const QString& command) {
    p_.write(command.toUtf8() + '\n');
    p_.waitForBytesWritten(5000);
    QDeadlineTimer deadline(60000);
    while (!p_.canReadLine() && p_.state() != QProcess::NotRunning && !deadline.hasExpired()) p_.waitForReadyRead(100);
    return QString::fromUtf8(p_.readLine()).trimmed();
  }

private:
  QProcess p_;
};

class SharedPath : public DataPath {
protected:
  static constexpr int kExaminees = 30;

  void SetUp() override {
    DataPath::SetUp();
    weights2("2024SO/G22024SO1A");
    addExaminer("Meier Hans", "1");
    addExaminer("Schmidt", "2");
    addExaminer("Krause", "3");
    grading::PointArray sixty;
    for (int i = 0; i < 15; ++i) sixty.points[size_t(i)] = "60";
    for (int n = 1; n <= kExaminees; ++n) {
      Examinee e;
      e.fields = {{"NAME", QStringLiteral("Prüfling %1").arg(n, 2, 10, QChar(u'0'))},
                  {"AVNR", QStringLiteral("50%1").arg(n, 2, 10, QChar(u'0'))},
                  {"PNR", pnr(n)},
                  {"PNR_G", pnr(n)},
                  {"JAHR_G", "2024SO"},
                  {"P1_G", "Meier Hans"},
                  {"P2_G", "Schmidt"},
                  {"P3_G", "Krause"},
                  {"PP", "30,00"},
                  {"G1_G", grading::buildPage2Record(sixty, 50, std::nullopt, "")}};
      e.logicals = {{"VNEU", true}};
      add(e);
    }
    auto t = open();
    t->goTo(1);
    g1_ = t->getString("G1").left(3);
    g1g_ = t->getString("G1_G").left(3);
  }
  static QString pnr(int n) { return QString::number(100 + n); }
  // The record now holding examinee n (by exam number), 0 when gone.
  quint32 recordOf(int n) {
    auto t = open();
    for (t->goTop(); !t->eof(); t->skip())
      if (t->getString("PNR").trimmed() == pnr(n)) return t->recNo();
    return 0;
  }
  // The third workstation: deletes examinee n and packs the table.
  void packAway(int n) {
    const quint32 r = recordOf(n);
    ASSERT_GT(r, 0u);
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t) << "the entry windows keep the table closed between load and save";
    for (const TagSpec& s : INDEXTAGS("DEVUDAZI")) t->openTag(dir.filePath(s.name));
    ASSERT_TRUE(t->goTo(r) && t->deleteRecord() && t->pack()) << t->lastError().toStdString();
  }
  // Every examinee left, record by record: the first points of part 1 and
  // part 2 as saved for it (expected), or as they were.
  void expectRecords(const QMap<int, QString>& part1, const QMap<int, QString>& part2) {
    auto t = open();
    int seen = 0;
    for (t->goTop(); !t->eof(); t->skip()) {
      ++seen;
      const int n = t->getString("PNR").trimmed().toInt() - 100;
      SCOPED_TRACE(QStringLiteral("record %1, examinee %2").arg(t->recNo()).arg(n).toStdString());
      EXPECT_EQ(t->getString("PNR_G").trimmed(), pnr(n));
      EXPECT_EQ(t->getString("G1").left(3), part1.contains(n) ? part1[n].rightJustified(3) : g1_);
      EXPECT_EQ(t->getString("G1_G").left(3), part2.contains(n) ? part2[n].rightJustified(3) : g1g_);
    }
    EXPECT_GT(seen, 0);
  }

  QString g1_, g1g_;
};

TEST_F(SharedPath, SavesAfterAnotherWorkstationsPackLandOnTheirOwnExaminees) {
  const QString folder = dir.path() + "/";
  Workstation one(folder, 1), two(folder, 2);
  QMap<int, QString> part1, part2;
  // Rounds: both windows load, the third workstation packs a record before
  // theirs away (their numbers move down), then both save.
  int gone = 1;
  const int loads[][2] = {{10, 12}, {20, 21}, {30, 25}, {15, 15}, {29, 9}, {27, 28}};
  int value = 11;
  for (const auto& l : loads) {
    SCOPED_TRACE(QStringLiteral("examinees %1 and %2").arg(l[0]).arg(l[1]).toStdString());
    // (The part-2 window's load may complete the record: it loads first.)
    ASSERT_EQ(two.ask(QStringLiteral("load %1").arg(recordOf(l[1]))), QStringLiteral("loaded %1 %2").arg(recordOf(l[1])).arg(pnr(l[1])));
    ASSERT_EQ(one.ask(QStringLiteral("load %1").arg(recordOf(l[0]))), QStringLiteral("loaded %1 %2").arg(recordOf(l[0])).arg(pnr(l[0])));
    packAway(gone++);
    const QString v1 = QString::number(value++), v2 = QString::number(value++);
    ASSERT_EQ(one.ask("enter " + v1), "entered");
    ASSERT_EQ(two.ask("enter " + v2), "entered");
    EXPECT_EQ(one.ask("save"), "saved");
    part1[l[0]] = v1;
    if (l[0] == l[1]) {
      // The part-1 save changed the record the part-2 window loaded (its credit):
      // not written over, the user is asked whether to reload.
      EXPECT_EQ(two.ask("save"), "refused Hinweis");
    } else {
      EXPECT_EQ(two.ask("save"), "saved");
      part2[l[1]] = v2;
    }
    expectRecords(part1, part2);
  }

  // An examinee deleted and packed away meanwhile: nothing is written anywhere.
  ASSERT_TRUE(one.ask(QStringLiteral("load %1").arg(recordOf(20))).startsWith("loaded"));
  ASSERT_TRUE(two.ask(QStringLiteral("load %1").arg(recordOf(21))).startsWith("loaded"));
  packAway(20);
  packAway(21);
  ASSERT_EQ(one.ask("enter 99"), "entered");
  ASSERT_EQ(two.ask("enter 98"), "entered");
  EXPECT_EQ(one.ask("save"), "refused Hinweis");
  EXPECT_EQ(two.ask("save"), "refused Hinweis");
  part1.remove(20);
  part2.remove(21);
  expectRecords(part1, part2);
  EXPECT_EQ(recordOf(20), 0u);
}

// The window reloads its examinee after every save while the notice that the
// data were stored is up. A colleague's pack at that moment gives the record
// number to another examinee: the reload finds the saved examinee again by
// its key (and the next save lands on it), or says that it is gone.
TEST_F(SharedPath, TheReloadAfterASaveFindsTheExamineeAgainAfterAPack) {
  const QString folder = dir.path() + "/";
  QMap<int, QString> part1, part2;
  int gone = 1;
  for (int part : {1, 2}) {
    SCOPED_TRACE(QStringLiteral("part %1").arg(part).toStdString());
    QMap<int, QString>& saved = part == 1 ? part1 : part2;
    Workstation w(folder, part);
    const int n = part == 1 ? 12 : 18;
    const QString before = QString::number(recordOf(n));
    ASSERT_EQ(w.ask("load " + before), "loaded " + before + " " + pnr(n));
    ASSERT_EQ(w.ask("enter 44"), "entered");
    ASSERT_EQ(w.ask("save hold"), "stored");
    packAway(gone++);  // a record before n's: n moves down, n + 1 takes its number
    ASSERT_EQ(QString::number(recordOf(n + 1)), before);
    EXPECT_EQ(w.ask("go"), "saved");
    saved[n] = "44";
    EXPECT_EQ(w.ask("shown"), QStringLiteral("shown %1 %2").arg(recordOf(n)).arg(pnr(n)))
        << "the examinee saved is shown again, not the one now at its old number";
    ASSERT_EQ(w.ask("enter 45"), "entered");
    EXPECT_EQ(w.ask("save"), "saved");
    saved[n] = "45";
    expectRecords(part1, part2);

    // Deleted and packed away during the notice: said, and nobody else is loaded.
    const int m = n + 3;
    const QString at = QString::number(recordOf(m));
    ASSERT_EQ(w.ask("load " + at), "loaded " + at + " " + pnr(m));
    ASSERT_EQ(w.ask("enter 46"), "entered");
    ASSERT_EQ(w.ask("save hold"), "stored");
    packAway(m);
    EXPECT_EQ(w.ask("go"), "saved Hinweis");
    EXPECT_EQ(w.ask("shown"), "shown 0 -");
    expectRecords(part1, part2);
  }
}

TEST_F(SharedPath, TheLaterOfTwoSavesOfOneExamineeDoesNotUndoTheEarlier) {
  const QString folder = dir.path() + "/";
  Workstation one(folder, 1), other(folder, 1);
  const QString r = QString::number(recordOf(5));
  ASSERT_EQ(one.ask("load " + r), "loaded " + r + " " + pnr(5));
  ASSERT_EQ(other.ask("load " + r), "loaded " + r + " " + pnr(5));
  ASSERT_EQ(one.ask("enter 41"), "entered");
  ASSERT_EQ(one.ask("save"), "saved");
  ASSERT_EQ(other.ask("enter 42"), "entered");
  EXPECT_EQ(other.ask("save"), "refused Hinweis") << "told, and asked whether to load the stored data";
  expectRecords({{5, "41"}}, {});
  // Loaded again, the other workstation's save goes in.
  ASSERT_EQ(other.ask("load " + r), "loaded " + r + " " + pnr(5));
  ASSERT_EQ(other.ask("enter 42"), "entered");
  EXPECT_EQ(other.ask("save"), "saved");
  expectRecords({{5, "42"}}, {});
}

// The same in one window, with the answers to the question.
TEST_F(SharedPath, AChangeElsewhereIsNotWrittenOverAndCanBeReloaded) {
  const quint32 r = recordOf(7);
  ERFQV1_WND w(&shell);
  ASSERT_TRUE(w.SETUP(QString()));
  w.PSHSUCH(r);
  ASSERT_EQ(w.recordNumber(), r);
  auto colleague = [&](const QString& g2) {
    auto t = open();
    ASSERT_TRUE(t->goTo(r) && t->lockRecord());
    ASSERT_TRUE(t->putString("G2", g2));
    t->unlock();
  };
  const QString stored = field(r, "G2");
  const QString changed = " 33" + stored.mid(3);
  colleague(changed);
  ENTRYPAGE* p = w.page(1);
  p->EDITFOCUSCHANGE(p->field(1), true);
  p->field(1)->setText("12");
  p->EDITFOCUSCHANGE(p->field(1), false);
  test::boxes().clear();
  test::boxes().answer(desktop::Cancel);
  w.PSHSAVE();
  EXPECT_EQ(captions(), QStringList{"Hinweis"});
  EXPECT_TRUE(texts().value(0).contains("an einem anderen Arbeitsplatz geändert")) << texts().value(0).toStdString();
  EXPECT_TRUE(texts().value(0).contains("G2: beim Laden \"" + stored.trimmed().left(40) + "...\", jetzt \"" +
                                        changed.trimmed().left(40) + "...\""))
      << "the field and both values are named: " << texts().value(0).toStdString();
  EXPECT_EQ(field(r, "G2"), changed) << "the colleague's change stands";
  EXPECT_EQ(field(r, "G1").left(3), g1_);
  EXPECT_EQ(p->field(1)->text(), "12") << "the entry stays in the window";
  EXPECT_TRUE(G().GLGEAENDERT);
  EXPECT_TRUE(w.control("PSHSAVE")->isEnabled());

  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  w.PSHSAVE();
  ASSERT_FALSE(captions().isEmpty());
  EXPECT_EQ(captions().first(), "Hinweis");
  EXPECT_FALSE(captions().contains("Speichern"));
  EXPECT_EQ(field(r, "G2"), changed);
  EXPECT_EQ(field(r, "G1").left(3), g1_);
  EXPECT_EQ(p->field(1)->text().trimmed(), g1_.trimmed()) << "the stored data are shown again";
  EXPECT_EQ(w.page(2)->field(1)->text().trimmed(), "33");
  EXPECT_FALSE(G().GLGEAENDERT);

  // Now the save writes.
  p->EDITFOCUSCHANGE(p->field(1), true);
  p->field(1)->setText("12");
  p->EDITFOCUSCHANGE(p->field(1), false);
  test::boxes().clear();
  w.PSHSAVE();
  EXPECT_FALSE(captions().contains("Hinweis"));
  EXPECT_EQ(field(r, "G1").left(3), " 12");
  EXPECT_EQ(field(r, "G2").left(3), " 33") << "the colleague's points are kept";
}

// A colleague's change of a field the window neither writes nor computes
// from does not stop the save of typed points, and stays as it is.
TEST_F(SharedPath, AChangeElsewhereOfAnotherFieldIsKeptAndTheEntriesAreSaved) {
  struct Case {
    int part;
    const char* field;
    const char* value;
  };
  const Case cases[] = {{1, "STRASSE", "Neue Straße 1"}, {1, "G1_G", " 77"}, {2, "ORT", "Neustadt"}, {2, "G3", " 66"}};
  G().GCZEITQV2 = QStringLiteral("2020SO");
  int n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("part %1, %2").arg(c.part).arg(c.field).toStdString());
    const quint32 r = recordOf(n++);
    std::unique_ptr<EntryFrame> w;
    if (c.part == 1) w = std::make_unique<ERFQV1_WND>(&shell);
    else w = std::make_unique<ERFQV2_WND>(&shell);
    ASSERT_TRUE(w->SETUP(QString()));
    w->PSHSUCH(r);
    ASSERT_EQ(w->recordNumber(), r);
    const QString value = QString::fromUtf8(c.value) + field(r, c.field).mid(QString::fromUtf8(c.value).size());
    {
      auto t = open();
      ASSERT_TRUE(t->goTo(r) && t->lockRecord() && t->putString(c.field, value));
      t->unlock();
    }
    ENTRYPAGE* p = w->page(1);
    p->EDITFOCUSCHANGE(p->field(1), true);
    p->field(1)->setText("13");
    p->EDITFOCUSCHANGE(p->field(1), false);
    test::boxes().clear();
    w->PSHSAVE();
    EXPECT_FALSE(captions().contains("Hinweis")) << texts().join("|").toStdString();
    EXPECT_FALSE(G().GLGEAENDERT);
    EXPECT_EQ(field(r, c.part == 1 ? "G1" : "G1_G").left(3), " 13") << "the typed points are saved";
    EXPECT_EQ(field(r, c.field), value) << "the colleague's change stands";
    w.reset();
    DATABASECLOSE();
  }
}

// A colleague changed a field the window writes: named, and the clerk keeps
// the typed points ("Nein"): the rest is loaded again, the points stay in the
// window and the next save writes them.
TEST_F(SharedPath, AConflictKeepsTheEntriesOverTheDataLoadedAgain) {
  const quint32 r = recordOf(8);
  ERFQV1_WND w(&shell);
  ASSERT_TRUE(w.SETUP(QString()));
  w.PSHSUCH(r);
  const QString changed = " 33" + field(r, "G2").mid(3);
  {
    auto t = open();
    ASSERT_TRUE(t->goTo(r) && t->lockRecord() && t->putString("G2", changed));
    t->unlock();
  }
  ENTRYPAGE* p = w.page(1);
  p->EDITFOCUSCHANGE(p->field(1), true);
  p->field(1)->setText("12");
  p->EDITFOCUSCHANGE(p->field(1), false);
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  w.PSHSAVE();
  ASSERT_FALSE(captions().isEmpty());
  EXPECT_EQ(captions().first(), "Hinweis");
  EXPECT_TRUE(texts().value(0).contains("  G2: beim Laden")) << texts().value(0).toStdString();
  EXPECT_FALSE(texts().value(0).contains("  G1:")) << "only what changed elsewhere is named";
  EXPECT_EQ(field(r, "G1").left(3), g1_) << "nothing written yet";
  EXPECT_EQ(p->field(1)->text(), "12") << "the typed points stay";
  EXPECT_EQ(w.page(2)->field(1)->text().trimmed(), "33") << "the rest is loaded again";
  EXPECT_TRUE(G().GLGEAENDERT);
  EXPECT_TRUE(w.control("PSHSAVE")->isEnabled());

  test::boxes().clear();
  w.PSHSAVE();
  EXPECT_FALSE(captions().contains("Hinweis"));
  EXPECT_EQ(field(r, "G1").left(3), " 12");
  EXPECT_EQ(field(r, "G2").left(3), " 33") << "the colleague's points are kept";
}

// A colleague changes the examinee's trade between load and save. The trade
// chose the weighting table the window's values were computed with: the save
// is a conflict that names BERUF with both values, and nothing is written.
// Whatever the answer, a reload (Ja, or Nein's reload of the rest) refuses the
// examinee of the other trade before any check asks or writes (trade 2's
// table would ask about page 1's count: two rows there, five here), and
// nothing typed for trade 1 is ever saved into it.
TEST_F(SharedPath, AColleaguesChangeOfTheTradeIsAConflictAndNothingIsSavedIntoIt) {
  weights("2024SO/G12024SO2", {3, 3, 3, 3, 3});
  weights2("2024SO/G22024SO2A", {50, 50});
  G().GCZEITQV2 = QStringLiteral("2020SO");
  struct Case {
    int part;
    int answer;
  };
  const Case cases[] = {{1, desktop::Yes}, {1, desktop::No}, {1, desktop::Cancel},
                        {2, desktop::Yes}, {2, desktop::No}, {2, desktop::Cancel}};
  int n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("part %1, answer %2").arg(c.part).arg(c.answer).toStdString());
    const quint32 r = recordOf(n++);
    auto record = [&] {
      auto t = open();
      t->goTo(r);
      QStringList v;
      for (const xbase::FieldDef& f : t->fields()) v << f.name + "=" + t->getString(f.name);
      return v;
    };
    std::unique_ptr<EntryFrame> w;
    if (c.part == 1) w = std::make_unique<ERFQV1_WND>(&shell);
    else w = std::make_unique<ERFQV2_WND>(&shell);
    ASSERT_TRUE(w->SETUP(QString()));
    w->PSHSUCH(r);
    ASSERT_EQ(w->recordNumber(), r);
    {
      auto t = open();
      ASSERT_TRUE(t->goTo(r) && t->lockRecord() && t->putString("BERUF", "2"));
      t->unlock();
    }
    const QStringList before = record();
    ENTRYPAGE* p = w->page(1);
    p->EDITFOCUSCHANGE(p->field(1), true);
    p->field(1)->setText("13");
    p->EDITFOCUSCHANGE(p->field(1), false);
    test::boxes().clear();
    test::boxes().answer(c.answer);
    w->PSHSAVE();
    ASSERT_FALSE(captions().isEmpty());
    EXPECT_EQ(captions().first(), "Hinweis");
    EXPECT_TRUE(texts().first().contains("\r\n  BERUF: beim Laden \"1\", jetzt \"2\"\r\n")) << texts().first().toStdString();
    if (c.answer == desktop::Cancel) {
      EXPECT_EQ(captions(), QStringList{"Hinweis"});
      EXPECT_TRUE(G().GLGEAENDERT) << "the entries stay in the window";
    } else {
      // Loaded again: the examinee of the other trade is refused, nothing else is asked.
      EXPECT_EQ(captions(), (QStringList{"Hinweis", "Fehler"})) << texts().join("|").toStdString();
      EXPECT_FALSE(G().GLGEAENDERT);
      EXPECT_FALSE(w->control("PSHSAVE")->isEnabled());
    }
    EXPECT_EQ(record(), before) << "nothing written, not even by a check of the reload";
    // Whatever asks for a save now, nothing reaches the record.
    G().GLGEAENDERT = true;
    w->PSHSAVE();
    EXPECT_EQ(record(), before);
    G().GLGEAENDERT = false;
    w.reset();
    DATABASECLOSE();
  }
}

// The manual part-1 credit writes into the examinee it was opened on, as it was then.
TEST_F(SharedPath, TheManualCreditIsNotWrittenOverAChangeMadeElsewhere) {
  const quint32 r = recordOf(4);
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  ASSERT_TRUE(G().GODEVUDAZI->goTo(r));
  QV1ZU_WND credit(&shell);
  {
    auto t = open();
    ASSERT_TRUE(t->goTo(r) && t->lockRecord() && t->putString("PP", "12,00"));
  }
  credit.controlAs<QLineEdit>("SLE1")->setText("20");
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  credit.PSHSAVE();
  ASSERT_FALSE(captions().isEmpty());
  EXPECT_EQ(captions().first(), "Hinweis");
  EXPECT_TRUE(texts().first().contains("an einem anderen Arbeitsplatz geändert"));
  EXPECT_EQ(field(r, "PP").trimmed(), "12,00");
  // "Nein = Ihre Eingaben bleiben im Fenster": the dialog stays with the entry,
  // and the next save writes it over the credit stored now.
  EXPECT_TRUE(texts().first().contains("Nein = die übrigen Daten neu laden, Ihre Eingaben bleiben im Fenster"));
  EXPECT_FALSE(credit.isEnded());
  EXPECT_EQ(credit.controlAs<QLineEdit>("SLE1")->text(), "20");
  EXPECT_TRUE(credit.control("PSHSAVE")->isEnabled());
  test::boxes().clear();
  credit.PSHSAVE();
  EXPECT_EQ(texts().value(0), "Der QV1-Wert wurde gespeichert !");
  EXPECT_EQ(field(r, "PP").trimmed(), "20,00");
  DATABASECLOSE();

  // Unchanged since it opened: written.
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  ASSERT_TRUE(G().GODEVUDAZI->goTo(r));
  QV1ZU_WND again(&shell);
  again.controlAs<QLineEdit>("SLE1")->setText("20");
  test::boxes().clear();
  again.PSHSAVE();
  EXPECT_EQ(captions(), QStringList{"Hinweis"});
  EXPECT_EQ(texts().value(0), "Der QV1-Wert wurde gespeichert !");
  EXPECT_EQ(field(r, "PP").trimmed(), "20,00");
  DATABASECLOSE();
}

// The note button opens the note of the examinee loaded, wherever a pack put it.
TEST_F(SharedPath, TheNoteOpensOnTheLoadedExamineeAfterAPack) {
  ERFQV1_WND w(&shell);
  ASSERT_TRUE(w.SETUP(QString()));
  w.PSHSUCH(recordOf(10));
  packAway(1);
  QString title;
  onModal([&](QWidget* m) {
    title = m->windowTitle();
    if (auto* memo = dynamic_cast<MEMO_WND*>(m)) memo->PSHCANCEL();
  });
  w.PSHNOTIZ();
  EXPECT_TRUE(title.endsWith("Prüfling 10")) << title.toStdString();
  packAway(10);
  test::boxes().clear();
  title.clear();
  w.PSHNOTIZ();
  EXPECT_EQ(captions(), QStringList{"Hinweis"});
  EXPECT_TRUE(title.isEmpty()) << "no note of another examinee opens";
}

// Part 1 says why nothing was stored after "Nein" to the lock question, as part 2 does.
TEST_F(SharedPath, NoToTheLockQuestionIsFollowedByTheNotice) {
  const quint32 r = recordOf(3);
  ERFQV1_WND w(&shell);
  ASSERT_TRUE(w.SETUP(QString()));
  w.PSHSUCH(r);
  ENTRYPAGE* p = w.page(1);
  p->EDITFOCUSCHANGE(p->field(1), true);
  p->field(1)->setText("12");
  p->EDITFOCUSCHANGE(p->field(1), false);
  auto holder = open();
  ASSERT_TRUE(holder->goTo(r) && holder->lockRecord());
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  w.PSHSAVE();
  EXPECT_EQ(captions(), QStringList({"Satz-Verriegelung", "Hinweis"}));
  EXPECT_TRUE(texts().value(1).startsWith("Die Daten wurden nicht gespeichert !")) << texts().value(1).toStdString();
  EXPECT_EQ(field(r, "G1").left(3), g1_);
}

} // namespace
