#pragma once
// Test helpers of the document layer: packages made from folders of unpacked
// XML under testdata, and the independent reader (python-docx) that reports
// what a saved document holds.
#include "platform/word/package.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <map>
#include <string>

namespace qv::word::testing {

// The parts of the folder (hidden ones like "_rels/.rels" included) plus
// extra parts, "[Content_Types].xml" first, zipped.
inline QByteArray zipFolder(const QString& folder, const std::map<std::string, QByteArray>& extra = {}) {
  Package pkg;
  QFile ct(folder + QStringLiteral("/[Content_Types].xml"));
  if (ct.open(QIODevice::ReadOnly)) pkg.set("[Content_Types].xml", ct.readAll());
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const std::string name = QDir(folder).relativeFilePath(path).toStdString();
    if (name == "[Content_Types].xml") continue;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) pkg.set(name, f.readAll());
  }
  for (const auto& [name, bytes] : extra) pkg.set(name, bytes);
  QString err;
  return pkg.zip(&err);
}

// A small PNG picture.
inline QByteArray pngBytes(QColor color = Qt::red) {
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(color);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

inline QString systemPython() {
  // python-docx comes from the distribution; a python of its own (pyenv) may lack it.
  return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// The report of docx_report.py on the file; an object with "error" when it failed.
inline QJsonObject docxReport(const QString& script, const QString& docx) {
  QProcess p;
  p.start(systemPython(), {script, docx});
  const bool ended = p.waitForFinished(120000);
  if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return QJsonObject{{"error", (ended ? QStringLiteral("exit %1: ").arg(p.exitCode()) : QStringLiteral("did not end: ")) +
                                     p.errorString() + u' ' + QString::fromUtf8(p.readAllStandardError())}};
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace qv::word::testing
