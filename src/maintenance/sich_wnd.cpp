#include "maintenance/sich_wnd.h"
#include "platform/os/datagate.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "maintenance/copyrun.h"
#include "maintenance/heldcopy.h"
#include "maintenance/shellhooks.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/os/files.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/protocol.h"
#include "settings/registry.h"
#include "settings/tradefiles.h"
#include "tables/tabledriver.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>

#include <sys/stat.h>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString kTableFiles[] = {QStringLiteral("PRUEFER.DBF"), QStringLiteral("DEVUDAZI.DBF"),
                               QStringLiteral("DEVUDAZI.DBT"), QStringLiteral("DEVUDAZI.FPT"),
                               QStringLiteral("VORLAGEN.DBF")};

QString text(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  return {};
}

bool pressed(desktop::Dialog* d, const char* name) {
  auto* r = d->controlAs<QRadioButton>(QLatin1String(name));
  return r && r->isChecked();
}

// A backup keeps the modes the data folder prescribes (its group and group
// bits, never a world-write or set-id bit), whatever the clerk's umask and
// whatever modes the files had: a restore gives them back the same way.
bool publishAsData(WorkingFolder& working) {
  os::DataPathModes modes;
  return os::dataPathModesFor(os::dataRoot(), &modes) ? working.publish(modes) : working.publish();
}

std::function<void(const char*)> stepHook;

// Each step of a complete backup that changes the disk (its working folder
// made, filled, given its modes, renamed, its mark removed, the journal
// line) counts as one write of the table layer's count: a test stops the run
// after any of them as a kill would (xbase::detail::setWriteLimitForTests),
// and the run then takes no further step.
bool written(const char* step) {
  if (stepHook) stepHook(step);
  return xbase::detail::countWriteForTests();
}

} // namespace

void setBackupStepHook(std::function<void(const char* step)> hook) { stepHook = std::move(hook); }

QString backupBaseName(const QDateTime& when, const QString& dataPath) {
  return when.toString(QStringLiteral("yyyyMMdd_HHmmss")) + u'_' + FILENAME(PFADNAMEEX(dataPath));
}

QString taskTableTail(const QString& name, const QString& avnr) {
  return cleanNameText(name.trimmed() + QChar(127) + avnr.trimmed());
}

SICH_WND::SICH_WND(Window* owner)
    : Dialog(owner, QStringLiteral("SICH_WND"), QStringLiteral("Datensicherung"), QSize(330, 196)) {
  buildControls({
      {QStringLiteral("TXT113"), 113, ControlKind::Text, 8, 6, 200, 9, QStringLiteral("Quell-Pfad der Datensicherung"), 0, {}},
      {QStringLiteral("TXT101"), 100, ControlKind::Text, 8, 16, 314, 12, QString(), CS::VCenter, {}},
      {QStringLiteral("TXT116"), 116, ControlKind::Text, 8, 32, 200, 9, QStringLiteral("Ziel-Pfad der Datensicherung"), 0, {}},
      {QStringLiteral("TXT102"), 101, ControlKind::Text, 8, 42, 270, 12, QString(), CS::VCenter, {}},
      {QStringLiteral("PSHZIEL"), 106, ControlKind::Button, 284, 38, 38, 20, QStringLiteral("Folder"), 0, {}},
      {QStringLiteral("TXT114"), 114, ControlKind::Text, 8, 60, 110, 9, QStringLiteral("Zusatz im Sicherungspfad"), 0, {}},
      {QStringLiteral("SLE1"), 104, ControlKind::Edit, 120, 58, 80, 12, QString(), 0, {}},
      {QStringLiteral("TXT103"), 102, ControlKind::Text, 8, 76, 314, 12, QString(), CS::VCenter, {}},
      {QStringLiteral("RBG1"), 107, ControlKind::Group, 8, 92, 230, 56, QStringLiteral("Sicherungs-Modus"), 0, {}},
      {QStringLiteral("RB1"), 108, ControlKind::Radio, 14, 104, 220, 12,
       QStringLiteral("Vorgabe -(Komplett Datenbanken, Tabellen,  Zeiträume)"), 0, {}},
      {QStringLiteral("RB2"), 109, ControlKind::Radio, 14, 118, 220, 12, QStringLiteral("Datenbanken (mit Tabellen)"), 0, {}},
      {QStringLiteral("RB3"), 110, ControlKind::Radio, 14, 132, 220, 12, QStringLiteral("nur Datenbanken"), 0, {}},
      {QStringLiteral("PSHOK"), 105, ControlKind::Button, 246, 96, 36, 24, QStringLiteral("OK"), CS::DefaultButton, {}},
      {QStringLiteral("PSHCANCEL"), 103, ControlKind::Button, 286, 96, 36, 24, QStringLiteral("Beenden"), 0, {}},
      wrapButton(QStringLiteral("PSHEXPLORER"), 111, 246, 126, 76, 22, QStringLiteral("Zielpfad der Datensicherung")),
      wrapButton(QStringLiteral("PSHHINWEIS"), 112, 246, 152, 76, 18, QStringLiteral("Hinweis editieren"), CS::Disabled),
      {QStringLiteral("TXT9"), 115, ControlKind::Text, 8, 176, 120, 10, QStringLiteral("Hilfe mit F1-Taste"), 0, {}},
  });
  for (const char* name : {"TXT101", "TXT102", "TXT103"})
    valueBox(controlAs<QLabel>(QLatin1String(name)), G().GOBRUSHWEISS);
  auto* hint = controlAs<QLabel>(QStringLiteral("TXT9"));
  QFont bold = hint->font();
  bold.setBold(true);
  hint->setFont(bold);
  auto* extra = controlAs<QLineEdit>(QStringLiteral("SLE1"));
  extra->setMaxLength(15);
  markWritable(extra);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), QStringLiteral("Beenden - Fenster schließen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHOK")), OK(), QStringLiteral("Datensicherung ausführen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHZIEL")), DATEI(), QStringLiteral("Auswahl des Sicherungspfades öffnen"));
  control(QStringLiteral("RB1"))->setToolTip(QStringLiteral(
      "Vorgabe - XCopy-Modus -  sichert den kompletten Datenpfad einschließlich der Tabellen und Zeiträume"));
  control(QStringLiteral("RB2"))->setToolTip(
      QStringLiteral("sichert nur die Datenbanken und die Tabellen der aktuell erfassten Prüflinge"));
  control(QStringLiteral("RB3"))->setToolTip(
      QStringLiteral("sichert nur die aktuellen Datenbanken. Ohne Tabellen und Zeiträume"));
  control(QStringLiteral("PSHEXPLORER"))->setToolTip(QStringLiteral("Explorer öffnet Ziellpfad der Datensicherung"));
  control(QStringLiteral("PSHHINWEIS"))
      ->setToolTip(QStringLiteral("nach der Datensicherung kann ein Infotext editiert werden"));
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHZIEL"), [this] { PSHZIEL(); });
  onClick(QStringLiteral("PSHHINWEIS"), [this] { PSHHINWEIS(); });
  onClick(QStringLiteral("PSHEXPLORER"), [this] { PSHEXPLORER(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  for (const char* rb : {"RB1", "RB2", "RB3"}) {
    const QString name = QLatin1String(rb);
    connect(controlAs<QRadioButton>(name), &QRadioButton::clicked, this, [this, name] { BUTTONCLICK(name); });
  }
  connect(extra, &QLineEdit::textChanged, this, [this] { EDITCHANGE(); });
  POSTINIT(this, QStringLiteral("Sichern"));
}

QString SICH_WND::folderName() const { return text(control(QStringLiteral("TXT103"))); }

bool SICH_WND::SETUP() {
  Globals& g = G();
  controlAs<QLabel>(QStringLiteral("TXT101"))->setText(g.GCDATENPFAD);
  if (os::isFolderPath(g.GCSICHPFAD)) {
    controlAs<QLabel>(QStringLiteral("TXT102"))->setText(g.GCSICHPFAD);
  } else {
    // A backup folder the rule for links does not reach is named before
    // another one is asked for (a missing one is simply asked for).
    if (os::lastCallRefused())
      INFOBOX(this, QStringLiteral("Problem"),
              QStringLiteral("Der Sicherungs-Ordner") + CRLF + CRLF + g.GCSICHPFAD + CRLF + CRLF +
                  QStringLiteral("wird nicht benutzt:") + CRLF + os::gateRefusalText() + CRLF + CRLF +
                  QStringLiteral("Bitte wählen Sie einen anderen Sicherungs-Ordner."));
    PSHZIEL();
  }
  _CDATEI = backupBaseName(base::now(), g.GCDATENPFAD);
  _CVAR = QStringLiteral("_kpl");
  controlAs<QRadioButton>(QStringLiteral("RB1"))->setChecked(true);
  EDITCHANGE();
  return true;
}

void SICH_WND::PSHZIEL() {
  Globals& g = G();
  const QString old = g.GCSICHPFAD;
  desktop::FileRequest req;
  req.kind = desktop::FileRequest::Folder;
  req.caption = QStringLiteral("Zielpfad für die Datensicherung auswählen");
  req.directory = g.GCSICHPFAD;
  QString chosen = desktop::interaction().file(this, req);
  while (chosen.endsWith(u' ')) chosen.chop(1);
  auto* label = controlAs<QLabel>(QStringLiteral("TXT102"));
  if (chosen.isEmpty()) {
    label->setText(old);
    return;
  }
  g.GCSICHPFAD = BACKSLASH2PFAD(chosen);
  label->setText(g.GCSICHPFAD);
  if (g.GCSICHPFAD != old) SAVEREG_HKCU(QStringLiteral("SichPath"), g.GCSICHPFAD);
}

void SICH_WND::BUTTONCLICK(const QString& name) {
  if (name == QLatin1String("RB1")) _CVAR = QStringLiteral("_kpl");
  if (name == QLatin1String("RB2")) _CVAR = QStringLiteral("_DBFTab");
  if (name == QLatin1String("RB3")) _CVAR = QStringLiteral("_DBFsolo");
  EDITCHANGE();
}

void SICH_WND::EDITCHANGE() {
  const QString extra = text(control(QStringLiteral("SLE1"))).trimmed();
  controlAs<QLabel>(QStringLiteral("TXT103"))
      ->setText(_CDATEI + _CVAR + (extra.isEmpty() ? QString() : u'_' + extra));
}

namespace {
// The working name, in folder, of the backup whose final folder is finalFolder.
QString workingNameOf(const QString& folder, const QString& finalFolder) {
  return folder + u'.' + FILENAME(finalFolder) + kUnfinishedBackupSuffix;
}
} // namespace

QStringList SICH_WND::questionableFields() const {
  QStringList fields;
  const auto questionable = [](const QString& t) { return cleanNameText(t, true) != t; };
  if (questionable(text(control(QStringLiteral("TXT102"))))) fields << QStringLiteral("„Ziel-Pfad der Datensicherung“");
  if (questionable(text(control(QStringLiteral("SLE1"))).trimmed())) fields << QStringLiteral("„Zusatz im Sicherungspfad“");
  return fields;
}

QString SICH_WND::freshTarget() {
  const QString folder = BACKSLASH2PFAD(text(control(QStringLiteral("TXT102"))));
  // A name is taken by a backup of that name, and by anything under the
  // complete backup's working name that is no leftover of the user's own
  // (a colleague's planted name is passed by, as a taken final name is).
  auto taken = [&](const QString& target) {
    if (os::pathExists(PFADNAMEEX(target))) return true;
    const QString working = workingNameOf(folder, PFADNAMEEX(target));
    os::trust::Facts st;
    return os::factsOfPath(working, st);
  };
  // What the user's own killed backups left there goes first (their records
  // prove it): a name still taken afterwards is someone else's or at work.
  WorkingFolder::sweep(PFADNAMEEX(folder));
  QString target = folder + folderName() + u'/';
  if (!taken(target)) return target;
  // An existing backup is never written over: this run gets a new time part.
  QDateTime when = base::now();
  for (int i = 0; i < 3600; ++i, when = when.addSecs(1)) {
    _CDATEI = backupBaseName(when, G().GCDATENPFAD);
    EDITCHANGE();
    target = folder + folderName() + u'/';
    if (!taken(target)) break;
  }
  return target;
}

bool SICH_WND::targetAllowed(const QString& target) {
  if (!insideFolder(target, G().GCDATENPFAD)) return true;
  INFOBOX(this, QStringLiteral("Problem"),
          QStringLiteral("Der Sicherungs-Ordner") + CRLF + CRLF + target + CRLF + CRLF +
              QStringLiteral("liegt im Datenpfad. Eine Datensicherung muss außerhalb des Datenpfades ") +
              G().GCDATENPFAD + QStringLiteral(" liegen."));
  return false;
}

void SICH_WND::PSHOK() {
  if (pressed(this, "RB2") || pressed(this, "RB3"))
    tableBackup();
  else if (pressed(this, "RB1"))
    completeBackup();
}

void SICH_WND::endRun(bool verified) {
  if (verified) G().GLDATENGEAENDERT = false;
  control(QStringLiteral("PSHOK"))->setEnabled(true);
  control(QStringLiteral("PSHZIEL"))->setEnabled(true);
}

void SICH_WND::notCopied(WorkingFolder& working, const QString& where, const os::OpResult& r) {
  // Only the folder this run made is removed, and only while its mark and record prove it.
  if (working.fd() >= 0) working.discard();
  working.close();
  INFOBOX(this, QStringLiteral("Problem"),
          QStringLiteral("Die Daten konnten nicht in den Sicherungs-Ordner") + CRLF + CRLF + where + CRLF + CRLF +
              QStringLiteral("übertragen werden.") + CRLF + CRLF + copyFailureText(r));
  endRun(false);
}

void SICH_WND::completeBackup() {
  Globals& g = G();
  const QString dataPath = g.GCDATENPFAD;
  const QString backupFolder = BACKSLASH2PFAD(text(control(QStringLiteral("TXT102"))));
  QString target = freshTarget();
  checkNameText(this, target, true, questionableFields());
  if (!PRUEFDATENPFADNAME(this, base::upperText(dataPath))) return;
  if (!targetAllowed(target)) return;
  if (!FRAGEBOX(this, QStringLiteral("Anfrage"),
                QStringLiteral("Alle Dateien des Quellpfades") + CRLF + CRLF + dataPath + CRLF + CRLF +
                    QStringLiteral("mitsamt der Zeitraum-Unterverzeichnisse und deren Dateien werden in den Pfad") +
                    CRLF + CRLF + target + CRLF + CRLF + QStringLiteral("kopiert.") + CRLF +
                    QStringLiteral("Dieser zusätzliche Unter-Ordner enthält das ANSI-Datum und die Uhrzeit(HHMMss).") +
                    CRLF +
                    QStringLiteral("Nur hiermit ist eine komplette Wiederherstellung der QV-Programm-Daten möglich.") +
                    CRLF + QStringLiteral("Jede Kopie wird mit dem Original verglichen.") + CRLF + CRLF +
                    QStringLiteral("Sind diese Angaben richtig (Befehl ausführen) ?")))
    return;
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  control(QStringLiteral("PSHZIEL"))->setEnabled(false);

  const QString finalFolder = PFADNAMEEX(target);
  const QString partial = workingNameOf(backupFolder, finalFolder);
  os::OpResult r;
  WorkingFolder working;
  if (!os::mkpath(backupFolder)) {
    r.fail(os::lastCallRefused() ? os::gateRefusalText()
                                 : backupFolder + QStringLiteral(": Ordner kann nicht angelegt werden"),
           3);
  } else {
    // The copy goes into a folder this run has just made, never into one
    // found under that name (a colleague may have planted a link there).
    // It is made, filled, marked as finished, given its modes and then its
    // final name; its run's mark goes last (copyrun.h). A finished backup's
    // mark in the data folder (put there by hand) is no part of the copy.
    r = copyWhileHeld(this, dataPath, tables::CopyRoad::Backup, [&] {
      os::OpResult copied;
      os::CopyPlan plan = os::planTree(PFADNAMEEX(dataPath), partial, copied);
      const QString mark = QDir::cleanPath(partial) + u'/' + QString::fromLatin1(os::kFinishedMark);
      plan.removeIf([&](const os::CopyItem& i) { return i.target == mark; });
      if (copied.ok && written("make") && working.make(partial, backupFolder, copied) && written("copy"))
        copied = runCopy(this, plan, QStringLiteral("Datensicherung"), dataPath, &working);
      return copied;
    });
    if (r.ok && written("finished") && !working.markFinished())
      r.fail(partial + QStringLiteral(": die Sicherung kann nicht als abgeschlossen vermerkt werden"), 5);
    if (r.ok && written("modes") && !publishAsData(working))
      r.fail(partial + QStringLiteral(": Rechte können nicht gesetzt werden"), 5);
    if (r.ok && written("rename") && !working.renameTo(finalFolder))
      r.fail(finalFolder + QStringLiteral(": der Sicherungs-Ordner kann nicht angelegt werden (") +
                 (working.intact() ? plantedNameText(finalFolder)
                                   : partial + QStringLiteral(" wurde während der Sicherung ersetzt")) +
                 u')',
             5);
    if (r.ok && written("mark")) working.finish();
  }
  if (xbase::detail::writesStoppedForTests()) {
    // Stopped as by a kill: nothing more is written, nothing taken back.
    working.record().keep();
    return;
  }
  if (!r.ok) {
    notCopied(working, g.GCSICHPFAD, r);
    return;
  }
  INFOBOX(this, QStringLiteral("Hinweis"),
          QStringLiteral("Der gesamte Stammpfad der Prüflingsdaten wurde in den Sicherungs-Ordner") + CRLF + CRLF +
              g.GCSICHPFAD + CRLF + CRLF + QStringLiteral("übertragen.") + CRLF +
              QStringLiteral("Sie können jetzt einen Hinweis zur Datensicherung editieren."));
  const QString journal = backupFolder + journalName();
  if (written("journal")) {
    if (!os::pathExists(journal)) WRITE_STREAM(this, QString(), journal, true, true);
    WRITE_STREAM(this, target + CRLF, journal);
  }
  control(QStringLiteral("PSHHINWEIS"))->setEnabled(true);
  endRun(true);
}

void SICH_WND::tableBackup() {
  Globals& g = G();
  const QString dataPath = g.GCDATENPFAD;
  const QString backupFolder = BACKSLASH2PFAD(text(control(QStringLiteral("TXT102"))));
  if (!os::isFolderPath(backupFolder) && !PFADGEN1(this, PFADNAMEEX(backupFolder))) return;
  const bool withTasks = _CVAR == QLatin1String("_DBFTab");
  const QString target = freshTarget();
  checkNameText(this, target, true, questionableFields());
  if (!targetAllowed(target)) return;
  if (!FRAGEBOX(this, QStringLiteral("Anfrage"),
                QStringLiteral("Alle Datenbanken") +
                    (withTasks ? QStringLiteral(" und die zugehörigen Tabellen der Prüflinge")
                               : QStringLiteral(" (ohne Tabellen)")) +
                    QStringLiteral(" des Pfades") + CRLF + CRLF + dataPath + CRLF + CRLF +
                    QStringLiteral("werden in einen zusätzlichen Unter-Ordner in den voreingestellten Sicherungspfad "
                                   "kopiert.") +
                    CRLF + CRLF + target + CRLF + CRLF +
                    QStringLiteral("Der zusätzliche Unter-Ordner enthält das ANSI-Datum und die Uhrzeit(HHMMss).") +
                    CRLF +
                    QStringLiteral("Sie sollten vorrangig oder zusätzlich die Komplettdaten über den Vorgabe - "
                                   "XCopy-Modus - sichern.") +
                    CRLF + CRLF + QStringLiteral("Soll dieser Vorgang jetzt ausgeführt werden ?")))
    return;
  // The backup is copied into a working folder made by this run and takes
  // its final name when whole, as the complete backup does: a name taken
  // meanwhile (a planted link or folder) is refused, never written into, and
  // a killed run leaves nothing under a backup's name.
  const QString finalFolder = PFADNAMEEX(target);
  const QString partial = workingNameOf(backupFolder, finalFolder);
  const QString into = partial + u'/';
  WorkingFolder working;
  os::OpResult made;
  if (!working.make(partial, PFADNAMEEX(backupFolder), made)) {
    notCopied(working, target, made);
    return;
  }
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  control(QStringLiteral("PSHZIEL"))->setEnabled(false);

  os::OpResult tables, tasks;
  int present = 0, taskCount = 0;
  bool waited = false;
  tables = copyWhileHeld(this, dataPath, tables::CopyRoad::Backup, [&] {
    os::CopyPlan plan;
    for (const QString& name : kTableFiles) {
      const QString found = os::findPath(PFADNAMEEX(dataPath), name);
      if (found.isEmpty()) continue;
      ++present;
      os::planFile(plan, found, into + name);
    }
    const os::OpResult copied = runCopy(this, plan, QStringLiteral("Datensicherung"), dataPath, &working);
    if (withTasks) {
      os::CopyPlan taskPlan;
      // Task-table tails of every examinee per period and part, looked up by
      // the training-contract number after character 127.
      QHash<QString, QHash<QString, QSet<QString>>> tails;  // period+part -> avnr -> tails
      QString why;
      xbase::OpenOptions options;
      options.driver = defaultXbaseDriver();
      options.readOnly = true;
      auto t = xbase::Table::open(xbase::findFileNoCase(dataPath + QStringLiteral("DEVUDAZI.DBF")), options, &why);
      if (!t) {
        INFOBOX(this, QStringLiteral("Fehler"), QStringLiteral("DEVUDAZI kann nicht geöffnet werden: ") + why);
      } else {
        const quint32 last = t->recCount();
        for (quint32 rec = 1; rec <= last; ++rec) {
          t->goTo(rec);
          const QString tail = taskTableTail(t->getString(QStringLiteral("NAME")), t->getString(QStringLiteral("AVNR")));
          const QString avnr = tail.mid(tail.lastIndexOf(QChar(127)) + 1);
          for (const auto& [field, part] : {std::pair{"JAHR", "1"}, std::pair{"JAHR_G", "2"}}) {
            const QString period = t->getString(QLatin1String(field)).trimmed();
            if (!period.isEmpty()) tails[period + QLatin1String(part)][avnr].insert(tail);
          }
        }
        t->close();
      }
      for (auto it = tails.constBegin(); it != tails.constEnd(); ++it) {
        const QString period = it.key().left(it.key().size() - 1);
        const QString part = it.key().right(1);
        const QString relative = period + QStringLiteral("/Tabellen/") + g.GCBERUF + u'_' + TAB_BERUF() + u'/';
        const QString folder = os::findPath(PFADNAMEEX(dataPath), relative);
        if (folder.isEmpty()) continue;
        for (const DirEntry& e : HOLETABELLEN(part, period, folder)) {
          const QString stem = e.name.left(e.name.size() - 4);
          const qsizetype mark = stem.lastIndexOf(QChar(127));
          if (mark < 0) continue;
          const auto byAvnr = it.value().constFind(stem.mid(mark + 1));
          if (byAvnr == it.value().constEnd()) continue;
          const bool match = std::any_of(byAvnr->begin(), byAvnr->end(), [&](const QString& tail) {
            return stem.endsWith(tail);
          });
          if (match && os::planFile(taskPlan, folder + u'/' + e.name, into + relative + e.name)) ++taskCount;
        }
      }
      if (!taskPlan.isEmpty()) {
        // Folders of the copied task tables first.
        QSet<QString> folders;
        for (const auto& item : taskPlan) folders.insert(QFileInfo(item.target).absolutePath());
        os::CopyPlan withFolders;
        for (const QString& f : folders) withFolders.append({QString(), f, true, 0});
        withFolders += taskPlan;
        tasks = runCopy(this, withFolders, QStringLiteral("Datensicherung"), QStringLiteral("Prüflings-Tabellen"),
                        &working);
      }
    }
    return copied;
  }, &waited);
  if (waited) {
    // Nothing stands under the backup's name: the copy goes, as the complete backup's does.
    notCopied(working, g.GCSICHPFAD, tables);
    return;
  }
  // Only a copy without failure is marked as a finished backup.
  if (tables.ok && tasks.ok && !working.markFinished())
    tables.fail(target + QStringLiteral(": die Sicherung kann nicht als abgeschlossen vermerkt werden"), 5);
  if (!publishAsData(working)) tables.fail(target + QStringLiteral(": Rechte können nicht gesetzt werden"), 5);
  else if (!working.renameTo(finalFolder))
    tables.fail(finalFolder + QStringLiteral(": der Sicherungs-Ordner kann nicht angelegt werden (") +
                    (working.intact() ? plantedNameText(finalFolder)
                                      : partial + QStringLiteral(" wurde während der Sicherung ersetzt")) +
                    u')',
                5);
  if (working.path() != QDir::cleanPath(finalFolder)) {
    // Nothing stands under the backup's name: what was copied goes.
    working.discard();
  } else if (tables.ok && tasks.ok) {
    working.finish();
  } else {
    // Under its name with what could be copied, its run's mark kept (no
    // record of it: no clean-up takes it): the restore refuses it as unfinished.
    working.record().forget();
  }
  working.close();
  const int copied = tables.files;
  const int tasksCopied = tasks.files;
  INFOBOX(this, QStringLiteral("Hinweis"),
          QStringLiteral("Es wurden ") + QString::number(copied) + QStringLiteral(" von ") + QString::number(present) +
              QStringLiteral(" Datenbank-Kopie/n") + CRLF + QStringLiteral("und ") + QString::number(tasksCopied) +
              QStringLiteral(" Prüflings-Tabelle/n in den Sicherungs-Pfad") + CRLF + CRLF + target + CRLF + CRLF +
              QStringLiteral("gesichert.") +
              (tables.ok && tasks.ok ? QString() : CRLF + CRLF + copyFailureText(tables) + copyFailureText(tasks)));
  Q_UNUSED(taskCount);
  endRun(tables.ok && tasks.ok);
}

void SICH_WND::PSHHINWEIS() {
  control(QStringLiteral("PSHHINWEIS"))->setEnabled(false);
  const QString journal = BACKSLASH2PFAD(G().GCSICHPFAD) + journalName();
  if (os::pathExists(journal)) openPath(this, journal);
}

void SICH_WND::PSHEXPLORER() {
  const QString folder = text(control(QStringLiteral("TXT102"))).trimmed();
  openPath(this, folder.isEmpty() ? G().GCPROGRAMMPFAD : folder);
}

} // namespace qv
