/*
 * Runs the dialog for the update settings. The constructor lays out the controls, limits the
 * fields and connects every edit, check box and button to the handlers here. SETUP then fills the
 * controls from the settings and the keyring. While it fills, _LTURN is set, so the handlers
 * neither store anything nor enable Speichern. Edits to the interval and time-out fields and
 * clicks on the check boxes are stored at once, while the other fields wait for PSHSAVE.
 * PSHGRUPPEN chains the version-file fetch, the digest and stand checks, the download, a second
 * check, the run and the removal of the package, stopping at the first step that fails.
 */
#include "maintenance/intup_wnd.h"
#include "platform/os/datagate.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "maintenance/controlaccess.h"
#include "maintenance/download.h"
#include "maintenance/inifile.h"
#include "maintenance/proxysecret.h"
#include "maintenance/shellhooks.h"
#include "maintenance/update.h"
#include "platform/desktop/pump.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <sys/stat.h>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;
using namespace maint;

namespace {



// Builds a single-line edit at x 76 on row y, with a fixed width of 150 and height 12; its maximum
// length is set separately in the constructor's limits table.
desktop::ControlSpec field(const char* name, int id, int y, int length, unsigned style = 0) {
  return {QLatin1String(name), id, ControlKind::Edit, 76, y, 150, 12, QString(), style, {}};
}
// Places a label two units below the row of its field, at x 12, so that the text lines up with the
// field beside it.
desktop::ControlSpec caption(int y, const QString& text) {
  return {QString(), 0, ControlKind::Text, 12, y + 2, 62, 10, text, 0, {}};
}

} // namespace

INTUP_WND::INTUP_WND(Window* owner)
    : Dialog(owner, QStringLiteral("INTUP_WND"), QStringLiteral("Internet-Update-Parameter"), QSize(360, 250)) {
  buildControls({
      {QStringLiteral("GB1"), 0, ControlKind::Group, 6, 4, 232, 150, QStringLiteral("Download-Server"), 0, {}},
      caption(16, QStringLiteral("Server URL")), field("SLE1", 101, 16, 100),
      caption(32, QStringLiteral("Proxy Name/Port")), field("SLE2", 102, 32, 30),
      {QStringLiteral("CHK1"), 103, ControlKind::Check, 76, 46, 150, 12, QStringLiteral("Proxy markiert= ein"), 0, {}},
      caption(60, QStringLiteral("Benutzer")), field("SLE3", 104, 60, 30),
      caption(76, QStringLiteral("Passwort")), field("SLE4", 105, 76, 30, CS::Password),
      caption(92, QStringLiteral("Version")), field("SLE5", 106, 92, 20),
      caption(108, QStringLiteral("Setup-EXE")), field("SLE6", 107, 108, 20),
      caption(124, QStringLiteral("Update-EXE")), field("SLE9", 114, 124, 20),
      {QStringLiteral("PSHSAVE"), 108, ControlKind::Button, 244, 16, 50, 24, QStringLiteral("&Speichern"), CS::Disabled, {}},
      {QStringLiteral("PSHCANCEL"), 100, ControlKind::Button, 300, 16, 50, 24, QStringLiteral("Ende"), 0, {}},
      {QStringLiteral("GB2"), 0, ControlKind::Group, 6, 158, 232, 62, QStringLiteral("Internet-Update/Setup"), 0, {}},
      {QStringLiteral("PSHHISTORIE"), 109, ControlKind::Button, 12, 170, 80, 14, QStringLiteral("Update-Historie"), 0, {}},
      {QStringLiteral("PSHEXPLORER"), 110, ControlKind::Button, 98, 170, 100, 14, QStringLiteral("zur QV-Internet-Seite"), 0, {}},
      {QStringLiteral("CHK2"), 111, ControlKind::Check, 12, 188, 180, 12, QStringLiteral("automatisches Update  markiert= ein"), 0, {}},
      {QStringLiteral("TXT7"), 0, ControlKind::Text, 12, 204, 50, 10, QStringLiteral("Zeitraum Tage"), 0, {}},
      {QStringLiteral("SLE7"), 112, ControlKind::Edit, 64, 202, 16, 12, QString(), CS::AlignCenter, {}},
      {QStringLiteral("TXT8"), 0, ControlKind::Text, 100, 204, 50, 10, QStringLiteral("TimeOut/Sek."), 0, {}},
      {QStringLiteral("SLE8"), 113, ControlKind::Edit, 152, 202, 20, 12, QString(), CS::AlignCenter, {}},
      {QStringLiteral("TXT9"), 0, ControlKind::Text, 244, 60, 110, 30,
       QStringLiteral("(Wichtungen) Gruppen-Definitionsdateien / Tabellen für"), CS::WordWrap, {}},
      {QStringLiteral("CHK3"), 115, ControlKind::Check, 244, 94, 100, 12, QStringLiteral("SOMMER [W]"), 0, {}},
      {QStringLiteral("DTP1"), 116, ControlKind::Date, 244, 110, 50, 13, QString(), 0, {}},
      {QStringLiteral("PSHGRUPPEN"), 117, ControlKind::Button, 300, 110, 50, 14, QStringLiteral("herunterladen"), CS::Disabled, {}},
      {QStringLiteral("TXT6"), 123, ControlKind::Text, 244, 160, 110, 50,
       QStringLiteral("Diese Parameter werden beim Setup übergeben.  Ändern Sie hier nur etwas, wenn Sie wissen was Sie tun."),
       CS::WordWrap, {}},
  });
  // Maximum lengths per field, applied after buildControls has created them. The password field
  // SLE4 takes up to 128 characters.
  const std::pair<const char*, int> limits[] = {{"SLE1", 100}, {"SLE2", 30}, {"SLE3", 30}, {"SLE4", 128},
                                                {"SLE5", 20},  {"SLE6", 20}, {"SLE9", 20}};
  for (const auto& [name, n] : limits) {
    sle(this, name)->setMaxLength(n);
    markWritable(sle(this, name));
  }
  // SLE7 and SLE8 accept only digits, so the interval is 0–9 days and the time-out 0–99 seconds.
  // For n = 2 the pattern becomes [0-9]{0,2}, which also lets the field be emptied.
  for (const auto& [name, n] : {std::pair{"SLE7", 1}, std::pair{"SLE8", 2}}) {
    auto* e = sle(this, name);
    e->setMaxLength(n);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(n)), e));
    markWritable(e);
  }
  control(QStringLiteral("SLE7"))->setToolTip(QStringLiteral("0 bei jedem Start, sonst alle n-Tage"));
  control(QStringLiteral("SLE8"))->setToolTip(QStringLiteral("TimeOut für Serverzugriff in Sekunden [Standard 20]"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), QStringLiteral("Programm beenden"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHSAVE")), SAFE(), QStringLiteral("akt. Datenstand speichern"));
  // DTP1 shows only the year, and its date selects the package year in packageServerName.
  auto* year = controlAs<QDateEdit>(QStringLiteral("DTP1"));
  year->setDisplayFormat(QStringLiteral("yyyy"));
  year->setCalendarPopup(false);
  // Any new year re-enables the download, except while SETUP is filling the picker.
  connect(year, &QDateEdit::dateChanged, this, [this] {
    if (!_LTURN) control(QStringLiteral("PSHGRUPPEN"))->setEnabled(true);
  });
  // Each edit reports its own name, so EDITCHANGE can tell the interval and time-out fields from
  // the rest.
  for (const char* n : {"SLE1", "SLE2", "SLE3", "SLE4", "SLE5", "SLE6", "SLE7", "SLE8", "SLE9"}) {
    const QString name = QLatin1String(n);
    connect(sle(this, n), &QLineEdit::textChanged, this, [this, name] { EDITCHANGE(name); });
  }
  // Connected to clicked, which QAbstractButton emits only on user interaction, not on setChecked.
  // So SETUP's setChecked calls never reach BUTTONCLICK.
  for (const char* n : {"CHK1", "CHK2", "CHK3"}) {
    const QString name = QLatin1String(n);
    connect(chk(this, n), &QCheckBox::clicked, this, [this, name] { BUTTONCLICK(name); });
  }
  onClick(QStringLiteral("PSHSAVE"), [this] { PSHSAVE(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHHISTORIE"), [this] { PSHHISTORIE(); });
  onClick(QStringLiteral("PSHEXPLORER"), [this] { PSHEXPLORER(); });
  onClick(QStringLiteral("PSHGRUPPEN"), [this] { PSHGRUPPEN(); });
  POSTINIT(this, QStringLiteral("IntUp"));
}

// Fills the dialog from the current period, the "Update" settings and the keyring. Returns true in
// every case.
bool INTUP_WND::SETUP() {
  // Guards EDITCHANGE and the date handler against the setText and setDate calls below; it is
  // cleared only at the end.
  _LTURN = true;
  // For example, a period of "2026WI" gives year 2026 and season WI. The picker then allows the
  // years 2024 to 2026.
  const QString period = ZEITRAUM().left(6);
  const int year = period.left(4).toInt();
  auto* picker = controlAs<QDateEdit>(QStringLiteral("DTP1"));
  picker->setDateRange(QDate(year - 2, 1, 1), QDate(year, 1, 1));
  REGDATENAUSLESEN(this, QStringLiteral("Update"));
  // The result is read by index in request order: 0 URL, 1 proxy, 2 proxy user, 3 ProxyOK, 4–6
  // file names, 7 interval, 8 time-out, 9 UpdateInfo.
  const RegList v = GETREGISTRY(this, QString(),
                                {regRequest(QStringLiteral("URLMerat"), 150), regRequest(QStringLiteral("Proxy"), 30),
                                 regRequest(QStringLiteral("ProxyName"), 20), regRequest(QStringLiteral("ProxyOK"), 15),
                                 regRequest(QStringLiteral("DateiVersion"), 35), regRequest(QStringLiteral("DateiEXE"), 35),
                                 regRequest(QStringLiteral("UpdateEXE"), 35), regRequest(QStringLiteral("Intervall"), 10),
                                 regRequest(QStringLiteral("TimeOut"), 10), regRequest(QStringLiteral("UpdateInfo"), 10)});
  // (UpdateInfo is read with the width of the settings' own reading: "TRUE"
  // and "FALSE" with the terminating zero do not fit five.)
  auto value = [&](int i) { return v[i].text.trimmed(); };
  sle(this, "SLE1")->setText(value(0));
  sle(this, "SLE2")->setText(value(1));
  sle(this, "SLE3")->setText(value(2));
  // The password is taken from the keyring rather than from the settings list; index 3 is ProxyOK,
  // used for CHK1.
  sle(this, "SLE4")->setText(proxyPassword(this));
  sle(this, "SLE5")->setText(value(4));
  sle(this, "SLE6")->setText(value(5));
  sle(this, "SLE9")->setText(value(6));
  // An empty stored interval or time-out shows the defaults 0 and 20, matching the tool tips.
  sle(this, "SLE7")->setText(value(7).isEmpty() ? QStringLiteral("0") : value(7));
  sle(this, "SLE8")->setText(value(8).isEmpty() ? QStringLiteral("20") : value(8));
  const QString info = value(9).toUpper(), ok = value(3).toUpper();
  // A missing UpdateInfo counts as on, and so does a missing ProxyOK; ProxyOK also accepts "1".
  chk(this, "CHK2")->setChecked(info.isEmpty() || info == QLatin1String("TRUE"));
  chk(this, "CHK1")->setChecked(ok.isEmpty() || ok == QLatin1String("1") || ok == QLatin1String("TRUE"));
  picker->setDate(QDate(year, 1, 1));
  const bool winter = period.mid(4, 2) == QLatin1String("WI");
  chk(this, "CHK3")->setChecked(winter);
  chk(this, "CHK3")->setText(seasonText(winter));
  // Set here explicitly, because the setDate above was ignored under _LTURN.
  control(QStringLiteral("PSHGRUPPEN"))->setEnabled(true);
  control(QStringLiteral("PSHSAVE"))->setEnabled(false);
  _LTURN = false;
  return true;
}

// Stores the interval and time-out at once under Intervall and TimeOut. An empty field stores an
// empty value, which SETUP later shows as the default. Any other field only enables Speichern.
void INTUP_WND::EDITCHANGE(const QString& name) {
  if (_LTURN) return;
  if (name == QLatin1String("SLE7") || name == QLatin1String("SLE8")) {
    SAVEREG_HKCU(name == QLatin1String("SLE7") ? QStringLiteral("Intervall") : QStringLiteral("TimeOut"),
                 controlAs<QLineEdit>(name)->text().trimmed());
    return;
  }
  control(QStringLiteral("PSHSAVE"))->setEnabled(true);
}

// Stores a check box's new state as TRUE or FALSE. The box is disabled while this runs and
// re-enabled at the end.
void INTUP_WND::BUTTONCLICK(const QString& name) {
  QCheckBox* box = chk(this, name.toLatin1().constData());
  box->setEnabled(false);
  const bool on = box->isChecked();
  const QString onOff = on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
  if (name == QLatin1String("CHK1")) {
    SAVEREG_HKCU(QStringLiteral("ProxyOK"), onOff);
  } else if (name == QLatin1String("CHK2")) {
    // Turning automatic updates on or off also clears UpdateDatum in the same write.
    SAVEREGISTRY(this, HKCU, QString(), {{QStringLiteral("UpdateInfo"), onOff}, {QStringLiteral("UpdateDatum"), QString()}});
  } else if (name == QLatin1String("CHK3")) {
    // The season box stores nothing. It only changes the package name, so it relabels itself and
    // re-enables the download.
    control(QStringLiteral("PSHGRUPPEN"))->setEnabled(true);
    box->setText(seasonText(on));
  }
  box->setEnabled(true);
}

// Speichern is disabled before the question. If the answer is no, nothing is stored and the button
// stays disabled until another edit.
void INTUP_WND::PSHSAVE() {
  control(QStringLiteral("PSHSAVE"))->setEnabled(false);
  if (!FRAGEBOX(this, QStringLiteral("Hinweis"),
                QStringLiteral("Sie haben Einträge geändert.\r\nEin möglicher fehlerhafter Eintrag verhindert den "
                               "Serverzugriff.\r\nWollen Sie die Änderung wirklich speichern ?")))
    return;
  auto t = [this](const char* n) { return sle(this, n)->text().trimmed(); };
  // Interval and time-out are not among these values, because EDITCHANGE has already stored them.
  SAVEREGISTRY(this, HKCU, QString(),
               {{QStringLiteral("URLMerat"), t("SLE1")},
                {QStringLiteral("Proxy"), t("SLE2")},
                {QStringLiteral("ProxyName"), t("SLE3")},
                {QStringLiteral("DateiVersion"), t("SLE5")},
                {QStringLiteral("DateiEXE"), t("SLE6")},
                {QStringLiteral("UpdateEXE"), t("SLE9")}});
  // The password goes to the keyring, never into the settings.
  if (!setProxyPassword(this, sle(this, "SLE4")->text()))
    INFOBOX(this, QStringLiteral("Hinweis"),
            QStringLiteral("Es ist kein Schlüsselbund (Keyring) des Desktops erreichbar.") + CRLF +
                QStringLiteral("Das Proxy-Passwort gilt deshalb nur, bis das Programm beendet wird."));
}

// The trimmed server URL is used as a plain prefix. With a URL ending in a slash, the page lies
// directly in that folder; without the slash, the folder name and the file name run together.
void INTUP_WND::PSHHISTORIE() { openPath(this, sle(this, "SLE1")->text().trimmed() + QStringLiteral("historie.PDF")); }
void INTUP_WND::PSHEXPLORER() { openPath(this, sle(this, "SLE1")->text().trimmed() + QStringLiteral("index.htm")); }

// For year 2025 with CHK3 checked this gives "2025WI.exa", and "2025SO.exa" with it unchecked.
QString INTUP_WND::packageServerName() const {
  return QString::number(controlAs<QDateEdit>(QStringLiteral("DTP1"))->date().year()) +
         (chk(this, "CHK3")->isChecked() ? QStringLiteral("WI") : QStringLiteral("SO")) + QStringLiteral(".exa");
}

// Swaps the four-character ".exa" ending, so "2025WI.exa" becomes "2025WI.exe".
QString INTUP_WND::packageLocalName() const {
  QString n = packageServerName();
  n.chop(4);
  return n + QStringLiteral(".exe");
}

void INTUP_WND::PSHGRUPPEN() {
  // Disabled at the start and not re-enabled here. A new year, a CHK3 click or SETUP enables it
  // again.
  control(QStringLiteral("PSHGRUPPEN"))->setEnabled(false);
  const ServerAddress server = splitServerAddress(sle(this, "SLE1")->text());
  // A signature alone says only that the publisher made the file: the signed
  // version file names each package with its digest, so that no other signed
  // file (another period's package, a setup program) runs in its place.
  const QString versionFile = sle(this, "SLE5")->text().trimmed();
  if (!versionFileNameOk(versionFile)) {
    INFOBOX(this, QStringLiteral("Fehler Internet-Parameter"),
            QStringLiteral("es wurde kein gültiger Versions-Datei-Name aus der Registry gelesen.\r\n"));
    return;
  }
  // The package is saved, checked and started only in the user's private temp
  // folder, never in the installation folder, which others may write (after
  // a user installation it is the shared data folder): there nobody can swap
  // the checked file before it starts or plant a link under its name.
  const QString temp = G().GCTEMPPFAD;
  // Stops when the temp folder is not private to the user; privateDownloadFolder is given the
  // refusal sentence to show.
  if (!privateDownloadFolder(this, temp, QStringLiteral("Die Gruppen-Datei wird nicht herunter geladen."))) return;
  const QString local = temp + packageLocalName();
  // A leftover package of the same name is removed first. If removal fails, a box is shown but the
  // run continues.
  if (os::trust::Facts st; os::factsOfPath(local, st)) {
    if (!os::removeFile(local))
      INFOBOX(this, QStringLiteral("Fehler"), local + QStringLiteral(" ist bereits vorhanden und kann nicht gelöscht werden !"));
  }
  if (!fetchVersionFile(this, server, versionFile)) return;
  // The version file is read from the temp folder and deleted once every entry needed is taken
  // from it.
  const INIFILE ini(temp + versionFile);
  auto entry = [&](const QString& key) { return ini.GETSTRING(QStringLiteral("VERSION"), key).trimmed(); };
  const QString key = packageDigestKey(packageServerName());
  const QString digest = entry(key).toLower();
  const QString standKey = packageStandKey(packageServerName());
  const QString stand = entry(standKey);
  const QString setup = versionText(entry(QStringLiteral("SETUP")));
  const QString update = versionText(entry(QStringLiteral("UPDATE")));
  os::removeFile(temp + versionFile);
  DownloadCheck check;
  check.sha256 = digest.toLatin1();
  check.executable = true;
  // The digest must be exactly 64 lower-case hex digits. It was lowercased above, so upper-case
  // entries also pass.
  if (digest.size() != 64 || !QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(digest).hasMatch()) {
    INFOBOX(this, QStringLiteral("Signaturprüfung"),
            QStringLiteral("Die Versions-Datei nennt keine Prüfsumme für ") + packageServerName() +
                QStringLiteral(" (Eintrag ") + key + QStringLiteral(").") + CRLF +
                QStringLiteral("Die Gruppen-Datei wird nicht herunter geladen."));
    return;
  }
  // Only the newest list's package runs: an older list, replayed, would name
  // the package of its day.
  if (!standText(stand)) {
    INFOBOX(this, QStringLiteral("Signaturprüfung"),
            QStringLiteral("Die Versions-Datei nennt keinen Stand für ") + packageServerName() +
                QStringLiteral(" (Eintrag ") + standKey + QStringLiteral(").") + CRLF +
                QStringLiteral("Die Gruppen-Datei wird nicht herunter geladen."));
    return;
  }
  // Drops the last seven characters, the length of "_SHA256". For a key such as "2025WI_SHA256"
  // this leaves "2025WI", which is the name the package's stand is checked under.
  const QString period = key.left(key.size() - QStringLiteral("_SHA256").size());
  if (!acceptListStands(this, versionFile,
                        {{QStringLiteral("SETUP"), setup}, {QStringLiteral("UPDATE"), update}, {period, stand}}))
    return;
  // The download gets the digest in check, and the file lands in the temp folder under its local
  // .exe name.
  if (!DOWNLOAD_DATEI(this, server.host, server.folder + packageServerName(), temp, packageLocalName(), check)) return;
  if (os::fileSizeOf(local) <= 0) {
    INFOBOX(this, QStringLiteral("Fehler"),
            QStringLiteral("Keine gültige Gruppen(Wichtungen)-Datei\r\n") + packageServerName() +
                QStringLiteral("\r\nentsprechend Ihrer Auswahl vorhanden."));
  } else if (!startableAsChecked(local, check.sha256)) {
    INFOBOX(this, QStringLiteral("Signaturprüfung"),
            QStringLiteral("Die Datei ") + local + QStringLiteral(" ist nicht mehr die geprüfte Datei des Herausgebers.") +
                CRLF + QStringLiteral("Sie wird nicht ausgeführt."));
  } else {
    // Verified as it lies now: it runs with the installation folder as its
    // working folder (where it unpacks), and the window waits for its end.
    // Started by the os layer, which opens the file by the rule for links and
    // starts it only on a way nobody but the user and root can change.
    const os::ProcessResult run = os::runProcess(local, {}, G().GCINSTALLPFAD, -1, [] { desktop::pumpEvents(); });
    if (run.started) {
      // WUpdate records the local package name, and only when the process started.
      SAVEREG_HKCU(QStringLiteral("WUpdate"), packageLocalName());
    } else {
      INFOBOX(this, QStringLiteral("Fehler"),
              QStringLiteral("Der Entpack-Prozess konnte intern nicht ausgeführt werden.\r\nLaden Sie die Datei manuell "
                             "von meiner Internetseite."));
    }
  }
  // Whatever the outcome above, the package is removed from the temp folder afterwards.
  if (os::trust::Facts st; os::factsOfPath(local, st) && !os::removeFile(local))
    INFOBOX(this, QStringLiteral("Fehler"), local + QStringLiteral(" kann nicht gelöscht werden !"));
}

} // namespace qv
