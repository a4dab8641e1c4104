#pragma once
// Tables read back by an independent reader, python3-dbfread (tests only).
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>

namespace qv::testkit {

inline QString python3() { return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"); }

// Whether python3-dbfread is installed.
inline bool dbfReadAvailable() {
  QProcess probe;
  probe.start(python3(), {"-c", "import dbfread"});
  return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// The fields of every record (deleted ones left out) as texts without their
// trailing blanks, as dbfread reads the table in code page 850; empty when
// the reader is missing or fails.
inline QJsonArray dbfReadBack(const QString& path, const QStringList& fields) {
  QProcess p;
  p.start(python3(), {"-c",
                      "import sys, json, dbfread\n"
                      "t = dbfread.DBF(sys.argv[1], encoding='cp850', char_decode_errors='strict', "
                      "ignore_missing_memofile=True)\n"
                      "print(json.dumps([[str(r[f]).rstrip() for f in sys.argv[2].split(',')] for r in t]))\n",
                      path, fields.join(u',')});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

} // namespace qv::testkit
