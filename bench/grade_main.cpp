// qv_grade <data path> <record number>... | --all
// Grades each examinee from its stored points and the weighting tables of its
// periods as the entry windows do, with its own trade and WiSo exemption, and
// writes one tab-separated line per examinee after a header. Boxes the
// grading would show (a missing weighting table) go to the error output.
// A test and benchmark tool: it changes nothing.
#include "grading/examinee.h"
#include "grading/weights.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/tabledriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout), err(stderr);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    err << "Aufruf: qv_grade <Datenpfad> <Satznummer>... | --all\n";
    return 2;
  }
  qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
  const QString dataPath = QDir(args[1]).absolutePath() + u'/';
  qv::G().GCDATENPFAD = dataPath;
  qv::grading::GradingContext ctx = qv::grading::GradingContext::fromGlobals();
  ctx.weights = std::make_shared<qv::grading::CachedWeightSource>();

  QString error;
  const QString file = qv::xbase::findFileNoCase(dataPath + QStringLiteral("DEVUDAZI.DBF"));
  auto table = qv::xbase::Table::open(file, {qv::defaultXbaseDriver(), false, true}, &error);
  if (!table) {
    err << error << "\n";
    return 1;
  }
  out << qv::grading::gradeHeader() << "\n";
  auto grade = [&] { out << qv::grading::gradeLine(qv::grading::gradeExaminee(ctx, *table)) << "\n"; };
  if (args[2] == u"--all") {
    for (table->goTop(); !table->eof(); table->skip()) grade();
  } else {
    for (int i = 2; i < args.size(); ++i) {
      bool ok = false;
      const uint rec = args[i].toUInt(&ok);
      if (!ok || !table->goTo(rec) || table->eof()) {
        err << "Satz " << args[i] << " gibt es nicht.\n";
        return 1;
      }
      grade();
    }
  }
  if (auto* boxes = qv::desktop::scripted())
    for (const auto& shown : boxes->shown()) err << shown.caption << ": " << QString(shown.text).replace("\r\n", " | ") << "\n";
  return 0;
}
