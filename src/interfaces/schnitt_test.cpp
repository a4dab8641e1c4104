// The interface chooser: the buttons follow the windows that are there, the
// preset, "Ausführen" opens the chosen window with the chooser as owner and
// then closes, and an import run from it refreshes the examinee window.
#include "interfaces/schnitt_wnd.h"

#include "interfaces/exchange_testing.h"
#include "platform/base/clock.h"
#include "records/records_testing.h"
#include "settings/periods.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace qv;

namespace {

struct Opened {
  Window* owner;
  QString handler;
};

// Commands as the main window would offer them: all but those in missing.
void offer(QVector<Opened>& opened, QStringList missing, std::function<void(Window*)> run = {}) {
  setSchnittCommands({[missing](Window*, const QString& h) { return !missing.contains(h); },
                      [&opened, run](Window* chooser, const QString& h) {
                        opened.append({chooser, h});
                        if (run) run(chooser);
                      }});
}

QRadioButton* radio(SCHNITT_WND& w, const char* name) { return w.controlAs<QRadioButton>(QLatin1String(name)); }

TEST(SchnittWindow, ButtonsFollowTheWindowsThatAreThere) {
  QVector<Opened> opened;
  offer(opened, {"ESCAPEIMPORT", "ESCAPEOUT", "BUEIMPORT", "BUEOUT"});
  test::ExchangeOwner owner;
  SCHNITT_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  for (const char* off : {"RDB1", "RDB3", "RDB7", "RDB9"}) EXPECT_FALSE(radio(w, off)->isEnabled()) << off;
  for (const char* on : {"RDB2", "RDB4", "RDB5", "RDB8", "RDB10"}) EXPECT_TRUE(radio(w, on)->isEnabled()) << on;
  EXPECT_TRUE(radio(w, "RDB2")->isChecked());  // the preset while ESCAPE is not there
  EXPECT_EQ(radio(w, "RDB5")->text(), QStringLiteral("DBASE (DBF)  Import"));
  test::screenshot(&w, QStringLiteral("schnitt_wnd"));
  radio(w, "RDB8")->setChecked(true);
  w.PSHOK();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].handler, QStringLiteral("ODAVOUT"));
  EXPECT_EQ(opened[0].owner, &w);
  EXPECT_TRUE(w.isEnded());
  setSchnittCommands({});
}

TEST(SchnittWindow, EachButtonOpensItsWindow) {
  for (const SCHNITT_WND::Choice& c : SCHNITT_WND::choices()) {
    QVector<Opened> opened;
    offer(opened, {});
    test::ExchangeOwner owner;
    SCHNITT_WND w(&owner);
    ASSERT_TRUE(w.SETUP());
    EXPECT_TRUE(radio(w, "RDB1")->isChecked());  // "ESCAPE Import" is the preset
    radio(w, c.button)->setChecked(true);
    w.PSHOK();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].handler, QLatin1String(c.handler));
  }
  // Nothing there: "Ausführen" is disabled and closes without opening anything.
  QVector<Opened> opened;
  offer(opened, {"ESCAPEIMPORT", "ODAVIMPORT", "BUEIMPORT", "CSVIMPORT", "DBFIMPORT", "ESCAPEOUT", "ODAVOUT", "BUEOUT",
                 "CSVEXPORT"});
  test::ExchangeOwner owner;
  SCHNITT_WND w(&owner);
  w.SETUP();
  EXPECT_FALSE(w.control(QStringLiteral("PSHOK"))->isEnabled());
  w.PSHOK();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(w.isEnded());
  // Escape closes.
  SCHNITT_WND e(&owner);
  e.SETUP();
  e.show();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&e, &esc);
  EXPECT_TRUE(e.isEnded());
  setSchnittCommands({});
}

TEST(SchnittWindow, AnImportFromTheChooserRefreshesTheExamineeWindow) {
  test::RegistrySandbox registry;
  QTemporaryDir dir;
  base::setFixedNow(QDateTime(QDate(2026, 4, 10), QTime(9, 0)));
  G().GCDATENPFAD = dir.path() + QLatin1Char('/');
  G().GCBERUF = QStringLiteral("1");
  test::makeDevudazi(dir.path());
  const QString period = ZEITRAUM().left(6);
  using M = QMap<QString, QVariant>;
  test::addExaminee(dir.path(), M{{"NAME", "Adler"}, {"AVNR", "1"}, {"JAHR", period}, {"PNR", "01"}, {"BERUF", "1"}});

  records::testing::Shell shell;
  SUCH_WND such(&shell);
  ASSERT_TRUE(such.SETUP(true));
  const int before = such.list().size();
  QVector<Opened> opened;
  // The import adds an examinee and reports to its owner, the chooser.
  offer(opened, {}, [&](Window* chooser) {
    test::addExaminee(dir.path(), M{{"NAME", "Berg"}, {"AVNR", "2"}, {"JAHR", period}, {"PNR", "02"}, {"BERUF", "1"}});
    interfaces::updateOwner(chooser);
  });
  setSchnittOpener([](SUCH_WND& owner) { openSCHNITT_WND(&owner); });
  SCHNITT_WND w(&such);
  ASSERT_TRUE(w.SETUP());
  radio(w, "RDB2")->setChecked(true);
  w.PSHOK();
  EXPECT_EQ(such.list().size(), before + 1);
  setSchnittOpener({});
  setSchnittCommands({});
  base::setFixedNow(QDateTime());
  resetGlobals();
}

} // namespace
