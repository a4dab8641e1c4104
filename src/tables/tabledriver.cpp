#include "tables/tabledriver.h"

#include "platform/base/codepage.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "settings/messages.h"
#include "settings/protocol.h"
#include "tables/structures.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace qv {

namespace {

std::atomic<bool> ntxDefault{false};

// VRECNO of the examinee table names the record of the attempt before: every
// pack renumbers it along with the records, so that it names the same
// attempt before and after.
const bool linksRegistered = [] {
  xbase::setRecordLinkField(QStringLiteral("DEVUDAZI"), QStringLiteral("VRECNO"));
  return true;
}();

// The first 32 bytes of the file; the error box and nullopt when it cannot be
// opened or read. readError is the text of the box for a failed read.
std::optional<QByteArray> readHeader(Window* owner, const QString& dbfFile, const QString& readError) {
  const QString file = xbase::findFileNoCase(dbfFile);
  const int fd = os::openFile(file, O_RDONLY);
  if (fd < 0) {
    DOS_ERRORBOX(owner, os::lastErrorCode(), file, QStringLiteral("Datei-Öffnungs-Fehler !"));
    return std::nullopt;
  }
  QByteArray b(32, '\0');
  qint64 got = 0;
  int err = 0;
  while (got < 32) {
    const ssize_t n = ::read(fd, b.data() + got, size_t(32 - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  if (got < 32) {
    // A file shorter than a header is a read fault of its own (code 30).
    DOS_ERRORBOX(owner, err != 0 ? os::errorCodeFromErrno(err) : 30, file, readError);
    return std::nullopt;
  }
  return b;
}

} // namespace

QString DEFAULTDRIVER() { return ntxDefault ? QStringLiteral("DBFNTX") : QStringLiteral("DBFCDX"); }

void SETDEFAULTDRIVER(const QString& driver) { ntxDefault = base::upperText(driver.trimmed()) == u"DBFNTX"; }

xbase::Driver defaultXbaseDriver() { return ntxDefault ? xbase::Driver::Ntx : xbase::Driver::Cdx; }

void SETDELETED(bool hide) { xbase::Table::setHideDeletedDefault(hide); }
bool DELETEDHIDDEN() { return xbase::Table::hideDeletedDefault(); }

QString GETDRIVER(Window* owner, const QString& dbfFile) {
  const auto header = readHeader(owner, dbfFile, QStringLiteral("Lese-Fehler des Datenbanktreibers !"));
  if (!header) return DEFAULTDRIVER();
  switch (quint8((*header)[0])) {
    case 0x02: case 0x03: case 0x83: return QStringLiteral("DBFNTX");
    case 0x30: case 0xF5: return QStringLiteral("DBFCDX");
    case 0x8B: return QStringLiteral("DBFMDX");
    default: return DEFAULTDRIVER();
  }
}

bool CHECKMEMFILE(Window* owner, const QString& dbfFile) {
  const auto header = readHeader(owner, dbfFile, QStringLiteral("Lese-Fehler der Datenbankstruktur !"));
  if (!header) return false;
  switch (quint8((*header)[0])) {
    case 0x83: case 0x8B: case 0xCB: case 0xF5: return true;
    default: return false;
  }
}

bool PRUEFDB_STRUC_FELDNAME_DEVUDAZI(Window* owner, const QString& dbfFile, bool lDevudazi, bool* opened) {
  if (opened) *opened = false;
  const QString driverName = GETDRIVER(owner, dbfFile);
  const auto driver = xbase::driverFromName(driverName).value_or(defaultXbaseDriver());
  QString err;
  auto table = xbase::Table::open(dbfFile, xbase::OpenOptions{driver, true, true}, &err);
  if (!table) {
    // The callers refuse the file on false; the reason is told here.
    FEHLERBOX(owner, QStringLiteral("Datei-Öffnungs-Fehler"), err);
    return false;
  }
  if (opened) *opened = true;
  const QVector<xbase::FieldDef> foreign = table->fields();
  table->close();
  const FieldList model = lDevudazi ? DBSTRUC_DEVUDAZI() : DBSTRUC_PRUEFER();
  for (const auto& f : foreign) {
    bool covered = false;
    for (const auto& m : model)
      if (m.name.startsWith(f.name, Qt::CaseSensitive)) {
        covered = true;
        break;
      }
    if (!covered) return false;
  }
  return true;
}

} // namespace qv
