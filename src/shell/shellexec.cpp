/*
 * Opens files, folders, web links and mail addresses outside the program and turns failures into
 * German message boxes. SHELLEXECUTE asks before a link and hands it to the os layer. Every other
 * name goes through SHELLEXECUTEFILE, which may swap in the configured text or table program, then
 * either lets the desktop open the path (openWithDesktop) or starts it as a program with one
 * argument. Both end in SHELLEXECUTEERRMESSAGE, so kShellStarted (42) passes silently while
 * kShellProgramFailed (-1) is treated like any code of 32 or less.
 */
#include "shell/shellexec.h"
#include "platform/os/datagate.h"

#include "platform/os/process.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"

#include <QApplication>
#include <QDir>

#include <sys/stat.h>

namespace qv {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// Compares only the last four characters, upper-cased, so ending must be a four-character ending
// in capitals with its dot: "liste.txt" gives ".TXT" and matches ".TXT".
bool endsWithNoCase(const QString& file, const char* ending) {
  return file.right(4).toUpper() == QLatin1String(ending);
}

// What the desktop does with a file or folder handed to the file manager:
// no program for it (31), or a program that ended with an error.
int openWithDesktop(const QString& file) {
  // A blank name or a path that does not exist gives 2 before the desktop is asked. A file the os
  // layer refuses as a document gives 5, which the tests expect for a shell script.
  if (file.trimmed().isEmpty() || !os::pathExists(file)) return 2;
  const bool folder = os::isFolderPath(file);
  if (!folder && !os::documentRefusal(file).isEmpty()) return 5;
  // why starts as NoProgram, so a failed open that reports no reason gives 31. Only ProgramFailed
  // maps to kShellProgramFailed.
  os::NotShown why = os::NotShown::NoProgram;
  if (folder ? os::openFolder(file, nullptr, &why) : os::openDocument(file, nullptr, &why)) return kShellStarted;
  return why == os::NotShown::ProgramFailed ? kShellProgramFailed : 31;
}
} // namespace

// Codes outside the table fall to the default, which appends the number: 4 gives "Ein unbekannter
// Fehler ist aufgetreten. (Fehlercode:4)". kShellProgramFailed has no entry here;
// SHELLEXECUTEERRMESSAGE chooses its own text for it.
QString shellErrorText(int result) {
  switch (result) {
    case 0: return QStringLiteral("Zuwenig Speicher, ausführbare Datei war zerstört, Relokationswerte waren ungültig.");
    case 2: return QStringLiteral("Datei wurde nicht gefunden.");
    case 3: return QStringLiteral("Verzeichnis wurde nicht gefunden.");
    case 5:
      return QStringLiteral("Fehler beim gemeinsamen Zugriff auf eine Datei im Netz oder Fehler beim Zugriff auf eine "
                            "gesperrte Datei im Netz.");
    case 6: return QStringLiteral("Bibliothek forderte separate Datensegmente für jeden Task an.");
    case 8: return QStringLiteral("Zuwenig Speicher, um die Anwendung zu starten.");
    case 10: return QStringLiteral("Falsche Windows-Version.");
    case 11:
      return QStringLiteral("Ungültige ausführbare Datei. Entweder keine Windows-Anwendung oder Fehler in der "
                            "EXE-Datei.");
    case 12: return QStringLiteral("Anwendung ist für ein anderes Betriebssystem.");
    case 13: return QStringLiteral("Anwendung für MS-DOS 4.0.");
    case 14: return QStringLiteral("Typ der ausführbaren Datei unbekannt.");
    case 15: return QStringLiteral("Versuch, eine Real-Mode-Anwendung (für eine frühere Windows-Version) zu laden.");
    case 16:
      return QStringLiteral("Versuch, eine zweite Instanz einer ausführbaren Datei mit mehreren Datensegmenten, die "
                            "nicht als nur lesbar gekennzeichnet waren, zu laden.");
    case 19:
      return QStringLiteral("Versuch, eine komprimierte ausführbare Datei zu laden. Die Datei muss dekomprimiert "
                            "werden, bevor sie geladen werden kann.");
    case 20:
      return QStringLiteral("Ungültige dynamische Linkbibliothek (DLL). Eine der DLLs, die benötigt wurde, um die "
                            "Anwendung auszuführen, war beschädigt.");
    case 26: return QStringLiteral("Eine Zugiffs-Schutzverletzung ist aufgetreten.");
    case 27: return QStringLiteral("Der Datei-/Pfadname ist nicht komplett oder unzulässig.");
    case 28: return QStringLiteral("Die DDE-Transaktion konnte wegen Zeitüberschreitung nicht ausgeführt werden.");
    case 29: return QStringLiteral("Die DDE-Transaktion wurde fehlerhaft ausgeführt.");
    case 30:
      return QStringLiteral("Die DDE-Transaktion konnte nicht gestartet werden, weil gerade andere "
                            "DDE-Transaktionen ausgeführt werden.");
    case 31: return QStringLiteral("Keine Anwendung bezüglich der gegebenen Dateinamen-Erweiterung.");
    case 32: return QStringLiteral("Nur Windows 95: Die spezifizierte Dynamic-Link Library wurde nicht gefunden.");
    default:
      return QStringLiteral("Ein unbekannter Fehler ist aufgetreten. (Fehlercode:") + QString::number(result) +
             QStringLiteral(")");
  }
}

QString SHELLEXECUTEERRMESSAGE(Window* owner, int result, const QString& file, const QString& document) {
  if (result > 32) return QString();
  // After SHELLEXECUTEFILE has swapped in the text or table program, file is that program and
  // document is the user's file, so the folder test and the place lines look at what the user
  // asked for.
  const QString asked = document.isEmpty() ? file : document;
  const bool programFailed = result == kShellProgramFailed;
  // A folder the desktop did not open: the box speaks of that folder, not of
  // a file's ending.
  if ((result == 31 || programFailed) && !asked.trimmed().isEmpty() && os::isFolderPath(asked)) {
    const QString message =
        programFailed ? QStringLiteral("Der Dateimanager, dem der Ordner übergeben wurde, wurde mit einem Fehler beendet.")
                      : QStringLiteral("Der Ordner konnte auf diesem Rechner in keinem Dateimanager geöffnet werden.");
    INFOBOX(owner, QStringLiteral("Fehler bei Ausführung einer Datei"),
            QStringLiteral("Ordner: ") + kCrLf + QDir::toNativeSeparators(asked) + kCrLf + message);
    return message;
  }
  // A program was started for the file and ended with an error: that, not
  // that no program exists.
  const QString message =
      programFailed ? QStringLiteral("Die Anwendung, der die Datei übergeben wurde, wurde mit einem Fehler beendet.")
                    : shellErrorText(result);
  // The file asked for, where it stands: its name and its folder.
  const QString place = !asked.trimmed().isEmpty() && os::isFilePath(asked)
                            ? kCrLf + kCrLf + fileAndFolderText(asked) + kCrLf +
                                  QStringLiteral("Sie können sie von dort mit einem Programm Ihrer Wahl öffnen.")
                            : QString();
  // The box's first line names file, which may be the swapped-in program, while the place lines
  // name asked. With a missing table program $/fehlt for Ergebnis.CSV, the box reads "$/fehlt",
  // "Datei wurde nicht gefunden." and then Ergebnis.CSV with its folder. The returned text is the
  // message alone, without the place lines.
  INFOBOX(owner, QStringLiteral("Fehler bei Ausführung einer Datei"),
          QStringLiteral("Dateiname: ") + kCrLf + file + kCrLf + message + place);
  return message;
}

int SHELLEXECUTE(Window* owner, const QString& fileIn, const QString& dir, const QString& verbIn,
                 const QString& paramsIn, int show) {
  Q_UNUSED(show);
  const QString& file = fileIn;
  if (file.contains(QLatin1String("http")) || file.contains(QLatin1String("www."))) {
    const bool go = FRAGEBOX(owner, QStringLiteral("Wichtiger Hinweis"),
                             QStringLiteral("Sie rufen einen LINK zu einer Internetseite auf.") + kCrLf + file + kCrLf +
                                 QStringLiteral("Eine Haftung für möglicherweise fehlerhaften Inhalt oder Schadsoftware "
                                                "auf dieser Seite wird nicht übernommen !") +
                                 kCrLf + kCrLf + QStringLiteral("Möchten Sie den LINK ausführen ?"));
    // A declined link returns 0 and shows no error box.
    if (!go) return 0;
    QString address = file.trimmed();
    if (address.startsWith(QLatin1String("www."))) address.prepend(QStringLiteral("https://"));
    const int result = os::openAddress(address) ? kShellStarted : 31;
    SHELLEXECUTEERRMESSAGE(owner, result, file);
    return result;
  }
  return SHELLEXECUTEFILE(owner, file, dir, verbIn, paramsIn);
}

int SHELLEXECUTEFILE(Window* owner, const QString& fileIn, const QString& dir, const QString& verbIn,
                     const QString& paramsIn) {
  QString file = fileIn, verb = verbIn, params = paramsIn;
  int result = 0;
  {
    const Globals& g = G();
    // A configured text program takes any .TXT file, whatever verb or parameters were passed. The
    // verb becomes "open", the document becomes the single parameter and the program becomes file,
    // so ("liste.txt", "open", "egal") starts the text program with liste.txt. .CSV is checked
    // only when the .TXT case does not apply.
    if (!g.GCTEXTPROG.trimmed().isEmpty() && endsWithNoCase(file, ".TXT")) {
      verb = QStringLiteral("open");
      params = file;
      file = g.GCTEXTPROG.trimmed();
    } else if (!g.GCTABELLENPROG.trimmed().isEmpty() && endsWithNoCase(file, ".CSV")) {
      verb = QStringLiteral("open");
      params = file;
      file = g.GCTABELLENPROG.trimmed();
    }
    // Without a verb the name always goes to openWithDesktop, even when it names a program.
    if (verb.isEmpty()) {
      result = openWithDesktop(file);
    } else {
      // With a verb, only an existing non-executable file goes to the desktop. Programs,
      // swapped-in programs and paths that do not exist are started. A missing path therefore
      // yields startProgram's error code (2 in the tests) instead of openWithDesktop's.
      if (os::isFilePath(file) && !os::isExecutableFile(file)) {
        // A document with a verb: its registered program opens it.
        result = openWithDesktop(file);
      } else {
        // The parameters go to the program as one argument: no shell ever
        // splits or interprets them.
        const QStringList args = params.isEmpty() ? QStringList() : QStringList{params};
        const os::StartResult r = os::startProgram(file, args, dir);
        result = r.started ? kShellStarted : r.errorCode;
      }
    }
  }
  // fileIn is the caller's name, so after a swap the place lines name the document and not the
  // program.
  SHELLEXECUTEERRMESSAGE(owner, result, file, fileIn);
  return result;
}

void MAILCLIENT(Window* owner, const QString& address) {
  Q_UNUSED(owner);
  // The trimmed address is prefixed with "mailto:" and handed to the os layer's address opener.
  if (!os::openAddress(QStringLiteral("mailto:") + address.trimmed())) QApplication::beep();
}

} // namespace qv
