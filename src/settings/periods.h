#pragma once
// Exam periods and their folders in the data path: the current period window,
// the oldest period present, completing the folders of the coming periods from
// a template period, copying the installation's period folders into a separate
// data path, listing period folders and data-folder variants, and the check of
// the program version against the installed setup's entry.
#include "platform/desktop/window.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace qv::os { struct Entry; }

namespace qv {

using desktop::Window;

// One directory entry as the listing gives it: name, size, date, time,
// attribute text ("D" for a folder, "H" hidden, "R" read-only, "A" archive).
struct DirEntry {
  QString name;
  qint64 size = 0;
  QDate date;
  QString time;  // hh:mm:ss
  QString attributes;
};

// A listing entry of the os layer in the system's form.
DirEntry toDirEntry(const os::Entry& e);

// One data-folder variant: {label, folder name, attribute text}.
struct ArchiveEntry {
  QString label;  // nine blanks when no year could be read, else e.g. "2019-2020"
  QString name;
  QString attributes;
};

// The period window for today: the current period code followed by the code
// three periods later (12 characters), e.g. "2025SO2026WI".
QString ZEITRAUM();
// The same for a given date.
QString ZEITRAUM(const QDate& day);
// The period that follows the given one ("2025SO" -> "2025WI" -> "2026SO").
QString NAECHSTERZEITRAUM(const QString& period);

// The oldest period code among the data path's entries, or the current period.
QString ZEITSTART(Window* owner = nullptr);

// Completes the period folders of the coming periods; always true.
bool PRUEFZEITSTRUC(Window* owner = nullptr);
// Builds the target period's folder in the data path from the template's.
void PFADGENZEITRAUM(Window* owner, const QString& templatePeriod, const QString& targetPeriod);
// The period a new period folder is filled from: the latest complete period
// (its folder holds the marker) of the target's season before the target,
// else start.
QString PERIODTEMPLATE(const QString& dataPath, const QString& target, const QString& start);
// Builds or completes the folder of target from the folder of source below
// the data path: the weighting tables under the target's names, "Dokumente"
// with "Leer.doc", "PDF" and "Tabellen" with the seven trade folders and their
// markers, with copyMasters the empty masters ("*_LEER.TAB") as well. Nothing
// that exists is overwritten, so a half-built folder is completed. The marker
// is copied last and only when every copy succeeded; answers whether the
// folder is complete now.
bool COMPLETEPERIODFOLDER(Window* owner, const QString& dataPath, const QString& source, const QString& target,
                          bool copyMasters);
// "G12024SO1.DBF", "G22024SO3A.dbf": the name of a weighting table.
bool isWeightTableFileName(const QString& fileName);

// Copies the installation's period folders that the data path lacks; false
// when a copy failed.
bool ZEITORDNERCOPY(Window* owner, const QString& dataPath, const QString& installPath);

// Period folders of the path (default: the data path), in listing order.
QVector<DirEntry> HOLEZEITRAUMORDNER(const QString& path = QString());
// Data-folder variants of a folder, sorted by the year of their label.
QVector<ArchiveEntry> NEXTARCHIVE(const QString& folder);

// Program version against the setup's registry entry; false after the
// conflict box.
// The print program names itself "Diese QV-DRUCK Programm-Version ".
bool GUELTIGEVERSION(Window* owner = nullptr, const QString& cThisVersion = QStringLiteral("Diese QV-Programm-Version "));

} // namespace qv
