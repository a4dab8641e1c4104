#include "platform/base/desktopapps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QStandardPaths>

namespace qv::base {

namespace {

// One group's entries of a desktop file or a mimeapps.list ("key=value"
// lines below "[group]"); the other groups are not read.
QMultiHash<QString, QString> iniGroup(const QString& file, const QString& group) {
  QMultiHash<QString, QString> out;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
  bool in = false;
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.startsWith(u'[')) {
      in = line == u'[' + group + u']';
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (in && eq > 0 && !line.startsWith(u'#')) out.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
  }
  return out;
}

QStringList listValue(const QString& value) {
  QStringList out;
  for (const QString& part : value.split(u';', Qt::SkipEmptyParts))
    if (!part.trimmed().isEmpty()) out << part.trimmed();
  return out;
}

} // namespace

bool desktopHasProgramFor(const QMimeType& type) {
  // A sandboxed program opens through the desktop portal, which asks the user.
  if (QFileInfo::exists(QStringLiteral("/.flatpak-info")) || !qEnvironmentVariableIsEmpty("SNAP")) return true;
  if (!type.isValid()) return false;
  // The type, its other names and the types it is a kind of; not the
  // "any bytes" type every file is a kind of.
  QStringList types = QStringList{type.name()} + type.aliases() + type.allAncestors();
  types.removeAll(QStringLiteral("application/octet-stream"));

  // The desktop entries by their id (the path below an applications folder,
  // "/" as "-"); the first folder in the search order that has an id wins.
  const QStringList appFolders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
  QHash<QString, QString> entries;
  for (const QString& folder : appFolders) {
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      const QString id = QDir(folder).relativeFilePath(file).replace(u'/', u'-');
      if (!entries.contains(id)) entries.insert(id, file);
    }
  }
  auto usable = [&](const QString& id) {
    const auto e = entries.constFind(id);
    if (e == entries.constEnd()) return false;
    const QMultiHash<QString, QString> d = iniGroup(*e, QStringLiteral("Desktop Entry"));
    return d.value(QStringLiteral("Hidden")) != QLatin1String("true") &&
           (d.contains(QStringLiteral("Exec")) || d.contains(QStringLiteral("DBusActivatable")));
  };

  // The associations: the desktop's own list first, then the common one, in
  // the configuration folders, then in the applications folders.
  QStringList lists;
  QStringList desktops;
  for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
    desktops << d.toLower() + QStringLiteral("-mimeapps.list");
  desktops << QStringLiteral("mimeapps.list");
  for (const QString& folder :
       QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation) + appFolders)
    for (const QString& name : desktops) lists << folder + u'/' + name;
  QSet<QString> removed;
  for (const QString& list : lists) {
    const QMultiHash<QString, QString> g = iniGroup(list, QStringLiteral("Removed Associations"));
    for (const QString& t : types)
      for (const QString& v : g.values(t))
        for (const QString& id : listValue(v)) removed.insert(t + u'|' + id);
  }
  for (const QString& list : lists)
    for (const QString& group : {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")}) {
      const QMultiHash<QString, QString> g = iniGroup(list, group);
      for (const QString& t : types)
        for (const QString& v : g.values(t))
          for (const QString& id : listValue(v))
            if (!removed.contains(t + u'|' + id) && usable(id)) return true;
    }
  // The applications that name the type themselves.
  for (auto e = entries.constBegin(); e != entries.constEnd(); ++e) {
    const QStringList named = listValue(iniGroup(e.value(), QStringLiteral("Desktop Entry")).value(QStringLiteral("MimeType")));
    for (const QString& t : types)
      if (named.contains(t) && !removed.contains(t + u'|' + e.key()) && usable(e.key())) return true;
  }
  return false;
}

} // namespace qv::base
