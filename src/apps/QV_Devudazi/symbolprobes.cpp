// Probes of the symbol check: compiled once per form (QV_PROBE is the
// form's number), each a function that hands a path to the system in one of
// the ways the check must catch, and at the end name work that must pass.
// The order is the order of probeForms() in symbolcheck_test.cpp.
#include "platform/os/datagate.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <libxml/parser.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

long qvSymbolProbe(const char* p, const QString& q);

long qvSymbolProbe(const char* p, const QString& q) {
  (void)p;
  (void)q;
#if QV_PROBE == 0
  return ::open(p, O_RDONLY);
#elif QV_PROBE == 1
  return ::creat(p, 0600);
#elif QV_PROBE == 2
  return ::openat(AT_FDCWD, p, O_RDONLY);
#elif QV_PROBE == 3
  return std::fopen(p, "r") != nullptr;
#elif QV_PROBE == 4
  return std::freopen(p, "r", stdin) != nullptr;
#elif QV_PROBE == 5
  struct stat st;
  return ::stat(p, &st);
#elif QV_PROBE == 6
  struct stat st;
  return ::lstat(p, &st);
#elif QV_PROBE == 7
  struct stat st;
  return ::fstatat(AT_FDCWD, p, &st, 0);
#elif QV_PROBE == 8
  return ::access(p, R_OK);
#elif QV_PROBE == 9
  return ::rename(p, "b");
#elif QV_PROBE == 10
  return ::renameat(AT_FDCWD, p, AT_FDCWD, "b");
#elif QV_PROBE == 11
  return ::unlink(p);
#elif QV_PROBE == 12
  return ::remove(p);
#elif QV_PROBE == 13
  return std::remove(p);
#elif QV_PROBE == 14
  return ::mkdir(p, 0700);
#elif QV_PROBE == 15
  return ::rmdir(p);
#elif QV_PROBE == 16
  return ::link(p, "b");
#elif QV_PROBE == 17
  return ::symlink(p, "b");
#elif QV_PROBE == 18
  return ::chmod(p, 0600);
#elif QV_PROBE == 19
  return ::truncate(p, 0);
#elif QV_PROBE == 20
  char* r = ::realpath(p, nullptr);
  std::free(r);
  return r != nullptr;
#elif QV_PROBE == 21
  DIR* d = ::opendir(p);
  return d != nullptr;
#elif QV_PROBE == 22
  return std::filesystem::remove(std::filesystem::path(p));
#elif QV_PROBE == 23
  return std::filesystem::exists(std::filesystem::path(p));
#elif QV_PROBE == 24
  std::ifstream in(p);
  return in.good();
#elif QV_PROBE == 25
  std::ofstream out;
  out.open(p);
  return out.good();
#elif QV_PROBE == 26
  QFile f(q);
  return f.open(QIODevice::ReadOnly);
#elif QV_PROBE == 27
  QFile f;
  f.setFileName(q);
  return f.size();
#elif QV_PROBE == 28
  return QFile::exists(q);
#elif QV_PROBE == 29
  return QFile::remove(q);
#elif QV_PROBE == 30
  return QFile::rename(q, q + QStringLiteral(".b"));
#elif QV_PROBE == 31
  return QFile::copy(q, q + QStringLiteral(".b"));
#elif QV_PROBE == 32
  return QFileInfo(q).exists();
#elif QV_PROBE == 33
  return QFileInfo::exists(q);
#elif QV_PROBE == 34
  return QFileInfo(q).size();
#elif QV_PROBE == 35
  return QDir().mkpath(q);
#elif QV_PROBE == 36
  return QDir(q).entryList().size();
#elif QV_PROBE == 37
  return QDir(q).exists();
#elif QV_PROBE == 38
  QSaveFile f(q);
  return f.open(QIODevice::WriteOnly);
#elif QV_PROBE == 39
  QTemporaryFile f(q);
  return f.open();
#elif QV_PROBE == 40
  QDirIterator it(q);
  return it.hasNext();
#elif QV_PROBE == 41
  QImageReader r(q);
  return r.canRead();
#elif QV_PROBE == 42
  xmlDocPtr d = xmlReadFile(p, nullptr, 0);
  return d != nullptr;
#elif QV_PROBE == 43
  xmlDocPtr d = xmlCtxtReadFile(nullptr, p, nullptr, 0);
  return d != nullptr;
#elif QV_PROBE == 44
  xsltStylesheetPtr s = xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(p));
  return s != nullptr;
#elif QV_PROBE == 45
  int error = 0;
  return zip_open(p, ZIP_RDONLY, &error) != nullptr;
#elif QV_PROBE == 46
  pugi::xml_document doc;
  return doc.load_file(p) ? 1 : 0;
#elif QV_PROBE == 47
  char* const args[] = {nullptr};
  return ::execv(p, args);
#elif QV_PROBE == 48
  QPdfWriter w(q);
  return w.resolution();
#elif QV_PROBE == 49
  return ::open64(p, O_RDONLY);
#elif QV_PROBE == 50
  struct stat64 st;
  return ::stat64(p, &st);
#elif QV_PROBE == 51
  QSaveFile f;
  f.setFileName(q);
  return f.open(QIODevice::WriteOnly);
#elif QV_PROBE == 52
  QImageReader r;
  r.setFileName(q);
  return r.canRead();
#elif QV_PROBE == 53
  return QFile::link(q, q + QStringLiteral(".b"));
#elif QV_PROBE == 54
  QTemporaryDir d(q);
  return d.isValid();
#elif QV_PROBE == 55
  // Name work: nothing reaches the disk.
  return QFileInfo(q).fileName().size() + QFileInfo(q).absolutePath().size() + QFileInfo(q).suffix().size();
#elif QV_PROBE == 56
  return QDir(q).filePath(QStringLiteral("x")).size() + QDir::cleanPath(q).size() +
         QDir::toNativeSeparators(q).size() + QFile::encodeName(q).size();
#elif QV_PROBE == 57
  // The os layer's roads.
  QFile f;
  return qv::os::openQFile(f, q, QIODevice::ReadOnly) ? f.size() : -1;
#elif QV_PROBE == 58
  QByteArray bytes;
  return qv::os::readWholeFile(q, bytes) && qv::os::pathExists(q) ? bytes.size() : -1;
#else
#error "unknown probe"
#endif
}
