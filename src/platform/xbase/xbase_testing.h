#pragma once
// Support shared by the tests and fuzz targets of the table layer (and by
// tests of modules above it): a field layout to compile key expressions
// against, the helper program as a second process, and one fuzz run over a
// tag file. Header only; nothing of it goes into the library.
#include "platform/xbase/record.h"
#include "platform/xbase/tagfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qv::xbase::testkit {

// Fields by name and definition only, without any record behind them.
class FieldLayout : public RecordSource {
public:
  explicit FieldLayout(std::vector<FieldDef> defs) : defs_(std::move(defs)) {}
  int fieldIndex(const QString& name) const override {
    for (size_t i = 0; i < defs_.size(); ++i)
      if (defs_[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
  }
  FieldDef fieldDef(int index) const override { return defs_[static_cast<size_t>(index)]; }
  QByteArray rawField(int) const override { return QByteArray(); }
  qv::base::CodePage codePage() const override { return qv::base::CodePage::Oem850; }

private:
  std::vector<FieldDef> defs_;
};

#ifdef QV_XBASE_HELPER
// The helper program (xbase_helper_main.cpp) as a second process: it holds
// an open or a lock until it is told to finish (a line on its input).
class HelperProcess {
public:
  explicit HelperProcess(const QStringList& args) {
    proc_.setProgram(QStringLiteral(QV_XBASE_HELPER));
    proc_.setArguments(args);
    proc_.start();
  }
  ~HelperProcess() { finish(); }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // The first line the helper prints ("ready", "done", "failed: ...").
  QString firstLine(int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!proc_.canReadLine() && proc_.state() != QProcess::NotRunning && !deadline.hasExpired())
      proc_.waitForReadyRead(100);
    return QString::fromUtf8(proc_.readLine()).trimmed();
  }
  void finish() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.write("\n");
    proc_.closeWriteChannel();
    if (!proc_.waitForFinished(20000)) proc_.kill(), proc_.waitForFinished();
  }

private:
  QProcess proc_;
};
#endif

// One fuzz input as a tag file of the format: refused with a message, or
// read, walked both ways and changed, without a crash or an endless loop.
inline int fuzzTagFile(TagFormat format, const uint8_t* data, size_t size) {
  const QString stem = format == TagFormat::Ntx ? QStringLiteral("qv_ntx_fuzz_%1") : QStringLiteral("qv_cdx_fuzz_%1");
  const QString path = QDir::temp().filePath(stem.arg(::getpid()) + tagExtension(format));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  QString error;
  auto tag = TagFile::open(path, format, &error);
  if (!tag) return 0;
  if (!tag->verify(&error)) return 0;
  int steps = 0;
  for (quint32 r = tag->first(); r != 0 && steps < 100000; r = tag->next()) ++steps;
  for (quint32 r = tag->last(); r != 0 && steps < 200000; r = tag->prev()) ++steps;
  const QByteArray key(tag->keyLength(), 'K');
  tag->seek(key.left(1), true);
  tag->insert(key, 1);
  tag->remove(key, 1);
  tag->verify(&error);
  return 0;
}

} // namespace qv::xbase::testkit
