// Helper program of the entry windows' two-process tests: a workstation with
// a real entry window (offscreen) on a shared data path, driven line by line
// from its standard input.
//
//   qv_entry_helper <data folder> <1|2>
//     "load <recno>"   loads the record as the search does; answers
//                      "loaded <recno shown> <PNR>" ("loaded 0 -" when nothing)
//     "enter <value>"  types the value into the first point field of page 1
//                      and leaves it; answers "entered"
//     "save"           clicks Save; answers "saved" or "refused <captions>",
//                      "saved <captions>" when boxes were shown on the way
//     "save hold"      the same, but answers "stored" while the notice that
//                      the data were stored is up (before the reload) and
//                      goes on at the next line ("go"), then answers as "save"
//     "shown"          answers "shown <record number> <PNR>" ("-" for none)
//     "quit"
// Every question is answered No, so that a refused lock is not tried again.
#include "dialogs/spot_wnd.h"
#include "entry/erfqv1_wnd.h"
#include "entry/erfqv2_wnd.h"
#include "entry/entry_testing.h"
#include "platform/desktop/interaction.h"

#include <QApplication>
#include <QLineEdit>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <memory>

using namespace qv;

namespace {

class AnswerNo : public desktop::ScriptedInteraction {
public:
  int message(QWidget* owner, const QString& caption, const QString& text, int style) override {
    ScriptedInteraction::message(owner, caption, text, style);
    const int buttons = style & desktop::Style::ButtonMask;
    return buttons == desktop::Style::YesNo || buttons == desktop::Style::YesNoCancel ? desktop::No
                                                                                        : desktop::defaultButton(style);
  }
};

void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: qv_entry_helper <data folder> <1|2>\n");
    return 2;
  }
  auto* boxes = new AnswerNo;
  desktop::setInteraction(std::unique_ptr<desktop::Interaction>(boxes));
  const bool part2 = QString::fromLocal8Bit(argv[2]) == u"2";
  entry::testkit::useDataPath(QString::fromLocal8Bit(argv[1]));
  G().GCZEITQV2 = QStringLiteral("2020SO");
  entry::testkit::FakeShell shell;
  std::unique_ptr<EntryFrame> w;
  if (part2) w = std::make_unique<ERFQV2_WND>(&shell);
  else w = std::make_unique<ERFQV1_WND>(&shell);
  if (!w->SETUP(QString())) {
    say(QStringLiteral("failed"));
    return 1;
  }
  QTextStream in(stdin);
  QString line;
  while (in.readLineInto(&line)) {
    boxes->clear();
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    const QString command = words.value(0);
    if (command == u"load") {
      G().GLGEAENDERT = false;
      w->PSHSUCH(words.value(1).toUInt());
      const quint32 r = w->recordNumber();
      const QString pnr = w->controlAs<QLineEdit>(QStringLiteral("SLE2"))->text().trimmed();
      say(QStringLiteral("loaded %1 %2").arg(r).arg(r == 0 || pnr.isEmpty() ? QStringLiteral("-") : pnr));
    } else if (command == u"enter") {
      ENTRYPAGE* p = w->page(1);
      QLineEdit* f = p->field(1);
      p->EDITFOCUSCHANGE(f, true);
      f->setText(words.value(1));
      p->EDITFOCUSCHANGE(f, false);
      say(QStringLiteral("entered"));
    } else if (command == u"save") {
      QTimer watch;
      if (words.value(1) == u"hold") {
        // The notice stays up until the test has done its part.
        SPOT_WND::setDelayForTests(600000);
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
          auto* spot = qobject_cast<SPOT_WND*>(QApplication::activeModalWidget());
          if (!spot) return;
          watch.stop();
          say(QStringLiteral("stored"));
          QString go;
          in.readLineInto(&go);
          SPOT_WND::setDelayForTests(1);
          spot->ENDDIALOG(0);
        });
        watch.start();
      }
      w->PSHSAVE();
      watch.stop();
      SPOT_WND::setDelayForTests(1);
      const QString shown = boxes->captions().join(u',');
      say(G().GLGEAENDERT ? QStringLiteral("refused ") + shown
                          : shown.isEmpty() ? QStringLiteral("saved") : QStringLiteral("saved ") + shown);
    } else if (command == u"shown") {
      const quint32 r = w->recordNumber();
      const QString pnr = w->controlAs<QLineEdit>(QStringLiteral("SLE2"))->text().trimmed();
      say(QStringLiteral("shown %1 %2").arg(r).arg(r == 0 || pnr.isEmpty() ? QStringLiteral("-") : pnr));
    } else if (command == u"quit") {
      break;
    }
  }
  w.reset();
  DATABASECLOSE();
  return 0;
}
