#include "shell/install.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/outputfile.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "settings/settings.h"
#include "shell/appstart.h"
#include "shell/helpwindow.h"
#include "shell/passwords.h"
#include "shell/shellwindow.h"
#include "tables/structures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <fcntl.h>

static void initTemplateResources() { Q_INIT_RESOURCE(vorlage); }

namespace qv {

namespace {

bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

// Writes the template file name as the new file target, never through a name
// found there (with replace, a file or link of that name is removed first,
// nothing behind it). Read and write for everybody less the umask, as the
// tables are made, so that colleagues of the group may use the data path.
bool copyResource(const QString& name, const QString& target, bool replace = false) {
  initTemplateResources();
  QFile resource(QStringLiteral(":/qvvorlage/") + name);
  if (!resource.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = resource.readAll();
  if (replace) os::removeFile(target);
  os::UniqueFd fd(os::openFile(target, O_WRONLY | O_CREAT | O_EXCL, 0666));
  return fd.valid() && os::writeAll(fd.get(), bytes) && fd.close();
}

// One period folder from the template: marker, "Dokumente" with an empty
// "Leer.doc", and the trade folders under "PDF" and "Tabellen". Every folder
// is made new (a name found taken fails the installation), in data, the new
// data folder held (dataFolder its path).
bool makePeriodFolder(const os::Folder& data, const QString& dataFolder, const QString& period) {
  const QString p = dataFolder + period + u'/';
  // Each folder made by the held folder that holds it.
  const os::Folder top = data.makeFolder(QFile::encodeName(period));
  if (!top.makeFolder("Dokumente").valid()) return false;
  bool ok = copyResource(QStringLiteral("Liesmich.Txt"), p + QStringLiteral("Liesmich.Txt")) &&
            copyResource(QStringLiteral("Leer.doc"), p + QStringLiteral("Dokumente/Leer.doc"));
  const Globals& g = G();
  for (const char* kind : {"PDF", "Tabellen"}) {
    const os::Folder folder = ok ? top.makeFolder(kind) : os::Folder();
    ok = folder.valid();
    for (int n = 1; ok && n <= g.GABERUFKURZ.size(); ++n) {
      const QString trade = QString::number(n) + u'_' + g.GABERUFKURZ[n - 1];
      ok = folder.makeFolder(QFile::encodeName(trade)).valid() &&
           copyResource(QStringLiteral("Liesmich.Txt"), p + QLatin1String(kind) + u'/' + trade + QStringLiteral("/Liesmich.Txt"));
    }
  }
  return ok;
}

} // namespace

InstallPaths installPaths(const QString& root) {
  InstallPaths p;
  p.root = QDir::cleanPath(root) + u'/';
  p.programFolder = p.root + QStringLiteral("Programm/");
  p.dataFolder = p.root + QStringLiteral("DATEN/");
  return p;
}

bool writeStartHelp(const QString& file) {
  QPdfWriter pdf(file);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setTitle(QStringLiteral("Starthilfe QV-Programm"));
  pdf.setCreator(QStringLiteral("QV_Devudazi"));
  QPainter p;
  if (!p.begin(&pdf)) return false;
  const int dpi = pdf.resolution();
  const auto mm = [dpi](double v) { return int(v * dpi / 25.4); };
  QFont title(QStringLiteral("Liberation Sans"));
  title.setPointSize(18);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRect(mm(20), mm(20), mm(170), mm(12)), Qt::AlignLeft, QStringLiteral("Starthilfe zum QV-Programm"));
  QFont body(QStringLiteral("Liberation Sans"));
  body.setPointSize(11);
  p.setFont(body);
  const QString text = QStringLiteral(
      "1. Beim ersten Start zeigt das Programm die Startinformation aus der Datei info.txt.\n\n"
      "2. Im Menü \"Optionen\" unter \"System/Pfade - Parameter\" (F4) stellen Sie Fachbereich, Pfade und "
      "Druckränder ein.\n\n"
      "3. Prüflinge legen Sie in der Prüfling-Datenbank (F7) an oder übernehmen sie über eine Schnittstelle im "
      "Menü \"Schnittstellen\".\n\n"
      "4. Die Punkte der Prüfer erfassen Sie mit \"QV1-Daten erfassen\" (F5) und \"QV2-Daten erfassen\" (F6).\n\n"
      "5. Listen, Laufzettel und Statistiken drucken Sie im Menü \"Drucken\".\n\n"
      "6. Beim Beenden bietet das Programm eine Datensicherung an, wenn Daten geändert wurden.\n\n"
      "Hilfe zu jedem Fenster erhalten Sie mit der Taste F1.");
  p.drawText(QRect(mm(20), mm(40), mm(170), mm(220)), Qt::AlignLeft | Qt::TextWordWrap, text);
  return p.end();
}

bool writeListLogo(const QString& file) {
  // Our own mark for the head of the list prints: "QV" in white on blue.
  QImage img(200, 244, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 70, 140));
  p.drawRoundedRect(QRectF(8, 8, 184, 228), 24, 24);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(92);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(8, 8, 184, 228), Qt::AlignCenter, QStringLiteral("QV"));
  p.end();
  return img.save(file, "BMP");
}

bool installProgramFiles(const InstallPaths& paths, const QString& executable, QString* error) {
  initTemplateResources();
  if (!QDir().mkpath(paths.programFolder))
    return fail(error, QStringLiteral("Der Programmordner %1 kann nicht angelegt werden.").arg(paths.programFolder));
  if (!executable.isEmpty()) {
    const QString target = paths.programFolder + QStringLiteral("QV_Devudazi");
    const os::OpResult r = os::copyFile(executable, target);
    if (!r.ok) return fail(error, QStringLiteral("Das Programm konnte nicht kopiert werden: ") + r.errors.join(u' '));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  }
  if (!copyResource(QStringLiteral("info.txt"), paths.programFolder + QStringLiteral("info.txt"), true))
    return fail(error, QStringLiteral("info.txt konnte nicht geschrieben werden."));
  if (!writeHelpPages(paths.programFolder + QStringLiteral("Hilfe")))
    return fail(error, QStringLiteral("Die Hilfeseiten konnten nicht geschrieben werden."));
  if (!writeStartHelp(paths.programFolder + QStringLiteral("StarthilfeQV.PDF")))
    return fail(error, QStringLiteral("Die Starthilfe konnte nicht geschrieben werden."));
  if (!writeListLogo(paths.programFolder + QStringLiteral("jxco100.bmp")))
    return fail(error, QStringLiteral("Das Logo der Listen konnte nicht geschrieben werden."));
  return true;
}

bool userInstallationExists(const InstallPaths& paths) { return QFileInfo(paths.dataFolder).exists(); }

bool installUserData(const InstallPaths& paths, QString* error) {
  if (userInstallationExists(paths))
    return fail(error, QStringLiteral("Der Datenpfad %1 besteht bereits; er bleibt unverändert.").arg(paths.dataFolder));
  // The data folder is made new: a name taken meanwhile is not used.
  QByteArray dataName;
  const os::Folder root = QDir().mkpath(paths.root) ? os::Folder::openParent(paths.dataFolder, &dataName) : os::Folder();
  const os::Folder data = root.valid() ? root.makeFolder(dataName) : os::Folder();
  if (!data.valid())
    return fail(error, QStringLiteral("Der Datenpfad %1 kann nicht angelegt werden.").arg(paths.dataFolder));
  HOLEBERUFE();
  QString period = ZEITRAUM().left(6);
  for (int i = 0; i < 7; ++i, period = NAECHSTERZEITRAUM(period))
    if (!makePeriodFolder(data, paths.dataFolder, period))
      return fail(error, QStringLiteral("Der Zeitraum-Ordner %1 kann nicht angelegt werden.").arg(period));
  // The folders the settings' defaults name, so that the first import, the
  // first backup and the first template find them: the import and export
  // folder, the print program's templates (both new in the new data folder)
  // and the backup folder below the home folder (kept when it exists).
  for (const QString& folder : {QStringLiteral("Escape"), QStringLiteral("Formular")})
    if (!data.makeFolder(QFile::encodeName(folder)).valid())
      return fail(error, QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(paths.dataFolder + folder));
  if (!os::mkpath(defaultBackupFolder()))
    return fail(error, QStringLiteral("Der Sicherungsordner %1 kann nicht angelegt werden.").arg(defaultBackupFolder()));
  QString why;
  if (!xbase::Table::create(paths.dataFolder + QStringLiteral("DEVUDAZI"), DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx, &why) ||
      !xbase::Table::create(paths.dataFolder + QStringLiteral("PRUEFER"), DBSTRUC_PRUEFER(), xbase::Driver::Cdx, &why) ||
      // The print program's templates: its first start opens its dialog.
      !VORLAGEN_CREATE(paths.dataFolder, &why))
    return fail(error, QStringLiteral("Die leeren Tabellen konnten nicht angelegt werden: ") + why);
  // Their index tags, so that the first start has none to rebuild.
  for (const QString& name : {QStringLiteral("DEVUDAZI"), QStringLiteral("PRUEFER")}) {
    std::vector<xbase::TagDefinition> tags;
    for (const TagSpec& t : INDEXTAGS(name)) tags.push_back({paths.dataFolder + t.name, t.expression, false});
    auto table = xbase::Table::open(paths.dataFolder + name, {xbase::Driver::Cdx, true, false}, &why);
    if (!table || !table->createTags(tags))
      return fail(error, QStringLiteral("Die Indexdateien von %1 konnten nicht angelegt werden. %2").arg(name, why));
  }
  const QString savedPath = G().GCDATENPFAD;
  G().GCDATENPFAD = paths.dataFolder;
  const QString stamp = examineeTableStamp();
  G().GCDATENPFAD = savedPath;
  SAVEREGISTRY(nullptr, QStringLiteral("HKCU"), QString(),
               {{QStringLiteral("InstallMode"), QStringLiteral("USER")},
                {QStringLiteral("InstallPath"), paths.dataFolder},
                {QStringLiteral("UserPath"), paths.dataFolder},
                {QStringLiteral("Setup"), Globals{}.GCVERSION},
                {QStringLiteral("UserDate"), stamp},
                {QStringLiteral("TempPath"), os::userTempFolder()},
                {QStringLiteral("TagescodeSchluessel"), newDailyCodeSecret()},
                // No update server is set up yet: the automatic check stays
                // off until the system settings name one.
                {QStringLiteral("UpdateInfo"), QStringLiteral("FALSE")}},
               false);
  return true;
}

} // namespace qv
