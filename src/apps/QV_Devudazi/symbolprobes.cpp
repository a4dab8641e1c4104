// Probes of the symbol check: compiled once per form (QV_PROBE is the
// form's number), each a function that hands a path to the system in one of
// the ways the check must catch, or name work that must pass (55 to 58, 130).
// The order is the order of probeForms() in symbolcheck_test.cpp.
// GLib and GIO before Qt: Qt's keyword macros (signals) would break gio's
// D-Bus structs.
#include <gio/gio.h>
#include <glib.h>

#include "platform/os/datagate.h"

#include <QBitmap>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSelector>
#include <QIcon>
#include <QImageReader>
#include <QLibrary>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPdfWriter>
#include <QPicture>
#include <QProcess>
#include <QRawFont>
#include <QSaveFile>
#include <QSettings>
#include <QSharedMemory>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextBrowser>
#include <QTextDocumentWriter>
#include <QTranslator>
#include <QUrl>
#include <QtSql/QSqlDatabase>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <experimental/filesystem>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <fts.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xinclude.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlschemas.h>
#include <libxslt/documents.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <mntent.h>
#include <mqueue.h>
#include <openssl/bio.h>
#include <openssl/rand.h>
#include <pugixml.hpp>
#include <semaphore.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <wordexp.h>
#include <zip.h>
#include <zlib.h>

// What realpath and readlink become where _FORTIFY_SOURCE is set (the
// library's checked forms, called by name as the headers make them).
extern "C" char* __realpath_chk(const char* name, char* resolved, size_t size) noexcept;
// Both checked forms are declared here so that a probe can call them by the very names the
// realpath and readlink forms list. The object's undefined symbol is then __realpath_chk or
// __readlink_chk, whatever fortify level the probe itself is built with.
extern "C" ssize_t __readlink_chk(const char* path, char* buf, size_t len, size_t size) noexcept;

// Every probe object defines this one function: p carries the path as a C string for the C
// libraries, q as a QString for Qt.
long qvSymbolProbe(const char* p, const QString& q);

// Only the branch for the build's QV_PROBE is compiled. The casts to void let branches that use
// just one of p and q build without unused-parameter warnings. The return value is never read,
// since the check reads only the object's undefined symbols through nm.
long qvSymbolProbe(const char* p, const QString& q) {
  (void)p;
  (void)q;
#if QV_PROBE == 0
  // The undefined symbol is open, open64 or __open_2, depending on large-file and fortify
  // settings; the "open" form's pattern takes each of them.
  return ::open(p, O_RDONLY);
#elif QV_PROBE == 1
  // creat shares the "open" form, so probeForms lists "open" twice in a row.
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
  // std::remove from <cstdio> is the C function itself, so this gives the same undefined symbol
  // remove as the line above.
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
  // The pattern skips std::filesystem::path and its members, so building the path alone would
  // pass; remove is what gets caught.
  return std::filesystem::remove(std::filesystem::path(p));
#elif QV_PROBE == 23
  return std::filesystem::exists(std::filesystem::path(p));
#elif QV_PROBE == 24
  std::ifstream in(p);
  return in.good();
#elif QV_PROBE == 25
  // A default-built ofstream names no file; the caught symbol is basic_ofstream<...>::open, which
  // takes the name.
  std::ofstream out;
  out.open(p);
  return out.good();
#elif QV_PROBE == 26
  QFile f(q);
  return f.open(QIODevice::ReadOnly);
#elif QV_PROBE == 27
  // QFile() has no QString parameter and size() takes none, so setFileName alone must make this
  // probe fail the check.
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
  // The static QFileInfo::exists(QString const&) matches the same form as the member, because the
  // pattern reads only up to the parenthesis.
  return QFileInfo::exists(q);
#elif QV_PROBE == 34
  return QFileInfo(q).size();
#elif QV_PROBE == 35
  // QDir() itself matches no form, since making a QDir is name work; mkpath is the disk member
  // caught.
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
  // None of filePath, cleanPath, toNativeSeparators or encodeName is among the QDir or QFile disk
  // members, so formsIn must find nothing here.
  return QDir(q).filePath(QStringLiteral("x")).size() + QDir::cleanPath(q).size() +
         QDir::toNativeSeparators(q).size() + QFile::encodeName(q).size();
#elif QV_PROBE == 57
  // The os layer's roads.
  QFile f;
  // qv::os symbols match no pattern, and QFile() and size() are not caught either, so the os
  // layer's road passes.
  return qv::os::openQFile(f, q) ? f.size() : -1;
#elif QV_PROBE == 58
  QByteArray bytes;
  return qv::os::readWholeFile(q, bytes) && qv::os::pathExists(q) ? bytes.size() : -1;
#elif QV_PROBE == 59
  QProcess proc;
  proc.start(q, {});
  return proc.waitForFinished();
#elif QV_PROBE == 60
  QProcess proc;
  proc.setProgram(q);
  // setProgram is not a form; the name given to it is caught through start().
  proc.start();
  return proc.waitForFinished();
#elif QV_PROBE == 61
  return QProcess::startDetached(q, {});
#elif QV_PROBE == 62
  return QProcess::execute(q, {});
#elif QV_PROBE == 63
  QProcess proc;
  proc.setProgram(q);
  return proc.startDetached();
#elif QV_PROBE == 64
  return QDesktopServices::openUrl(QUrl::fromLocalFile(q));
#elif QV_PROBE == 65
  return dlopen(p, RTLD_NOW) != nullptr;
#elif QV_PROBE == 66
  QLibrary lib(q);
  return lib.load();
#elif QV_PROBE == 67
  // The static resolve with a library name matches resolve\(QString const&, so no QLibrary object
  // is needed.
  return QLibrary::resolve(q, "f") != nullptr;
#elif QV_PROBE == 68
  char resolved[4096];
  return __realpath_chk(p, resolved, sizeof resolved) != nullptr;
#elif QV_PROBE == 69
  return QIcon(q).isNull();
#elif QV_PROBE == 70
  return QMimeDatabase().mimeTypeForFile(q).name().size();
#elif QV_PROBE == 71
  QTranslator t;
  return t.load(q);
#elif QV_PROBE == 72
  QTranslator t;
  return t.load(QLocale(), q);
#elif QV_PROBE == 73
  xmlTextReaderPtr r = xmlNewTextReaderFilename(p);
  return r != nullptr;
#elif QV_PROBE == 74
  xmlDocPtr d = xmlReadMemory(p, 1, nullptr, nullptr, 0);
  // xmlReadMemory reads no file and matches no form; only xmlXIncludeProcess can make this probe
  // pass.
  return xmlXIncludeProcess(d);
#elif QV_PROBE == 75
  char value[64];
  return ::getxattr(p, "user.x", value, sizeof value);
#elif QV_PROBE == 76
  char* const roots[] = {const_cast<char*>(p), nullptr};
  // fts_open walks a tree by name and is listed in the "opendir" form.
  return ::fts_open(roots, FTS_PHYSICAL, nullptr) != nullptr;
#elif QV_PROBE == 77
  char target[256];
  return __readlink_chk(p, target, sizeof target, sizeof target);
#elif QV_PROBE == 78
  return QStandardPaths::locate(QStandardPaths::AppDataLocation, q).size();
#elif QV_PROBE == 79
  QTextDocumentWriter w(q);
  return w.supportedDocumentFormats().size();
#elif QV_PROBE == 80
  return ::inotify_add_watch(0, p, IN_MODIFY);
#elif QV_PROBE == 81
  wordexp_t w;
  // With flags 0, wordexp may run command substitution, so it stands in the "exec" form.
  return ::wordexp(p, &w, 0);
#elif QV_PROBE == 82
  QIcon icon;
  icon.addFile(q);
  return icon.isNull();
#elif QV_PROBE == 83
  // Only the symbol syscall shows up here; SYS_openat passes as a plain number, so no "open" or
  // "openat" form can see it.
  return ::syscall(SYS_openat, AT_FDCWD, p, O_RDONLY);
#elif QV_PROBE == 84
  QNetworkAccessManager manager;
  return manager.get(QNetworkRequest(QUrl::fromLocalFile(q))) != nullptr;
#elif QV_PROBE == 85
  char name[] = "qvXXXXXX.tmp";
  // The suffix length 4 covers ".tmp", leaving the six X's before it as the template; mkostemps is
  // in the "mkstemp" form.
  return ::mkostemps(name, 4, O_CLOEXEC);
#elif QV_PROBE == 86
  return ::lchmod(p, 0600);
#elif QV_PROBE == 87
  // setPath is static and reaches no file yet, but it moves where every QSettings of that format
  // and scope reads.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, q);
  return 0;
#elif QV_PROBE == 88
  QSettings settings(QStringLiteral("Firma"), QStringLiteral("Programm"));
  return settings.allKeys().size();
#elif QV_PROBE == 89
  // The default constructor demangles to QTemporaryFile::QTemporaryFile(), which the "by default"
  // form's optional QObject* argument admits.
  QTemporaryFile f;
  return f.open();
#elif QV_PROBE == 90
  QTemporaryDir d;
  return d.isValid();
#elif QV_PROBE == 91
  return std::tmpfile() != nullptr;
#elif QV_PROBE == 92
  // The QBitmap constructor's demangled name also carries its format parameter, but the pattern
  // only requires QString const& first.
  QBitmap b(q);
  return b.isNull();
#elif QV_PROBE == 93
  QPicture picture;
  return picture.load(q);
#elif QV_PROBE == 94
  QTextBrowser browser;
  browser.setSource(QUrl::fromLocalFile(q));
  return 0;
#elif QV_PROBE == 95
  QTextBrowser browser;
  browser.setSearchPaths({q});
  return 0;
#elif QV_PROBE == 96
  QRawFont font(q, 10);
  return font.isValid();
#elif QV_PROBE == 97
  return QLocalServer::removeServer(q);
#elif QV_PROBE == 98
  return QSslCertificate::fromPath(q).size();
#elif QV_PROBE == 99
  QFileSelector selector;
  // The pattern takes any select overload, whether its argument is a QString or a QUrl.
  return selector.select(q).size();
#elif QV_PROBE == 100
  return xmlSchemaValidateFile(nullptr, p, 0);
#elif QV_PROBE == 101
  return xmlTextReaderSchemaValidate(nullptr, p);
#elif QV_PROBE == 102
  return gzopen(p, "rb") != nullptr;
#elif QV_PROBE == 103
  QSqlDatabase db;
  db.setDatabaseName(q);
  return 0;
#elif QV_PROBE == 104
  // The experimental pattern allows an optional v1:: namespace and still skips path and
  // filesystem_error.
  return std::experimental::filesystem::exists(std::experimental::filesystem::path(p));
#elif QV_PROBE == 105
  posix_spawn_file_actions_t actions;
  return ::posix_spawn_file_actions_addopen(&actions, 0, p, O_RDONLY, 0);
#elif QV_PROBE == 106
  posix_spawn_file_actions_t actions;
  return ::posix_spawn_file_actions_addchdir_np(&actions, p);
#elif QV_PROBE == 107
  char name[] = "qvXXXXXX";
  // mktemp and tmpnam_r both make a name in the temporary folder and count as the "mkstemp" form.
  return ::mktemp(name) != nullptr;
#elif QV_PROBE == 108
  char name[L_tmpnam];
  return ::tmpnam_r(name) != nullptr;
#elif QV_PROBE == 109
  return ::sem_open(p, O_CREAT, 0600, 1) != SEM_FAILED;
#elif QV_PROBE == 110
  return ::mq_open(p, O_RDONLY);
#elif QV_PROBE == 111
  return ::ftok(p, 1);
#elif QV_PROBE == 112
  // sem_open, mq_open, ftok and setmntent each count as "other calls by name", which is why that
  // label repeats in probeForms.
  return ::setmntent(p, "r") != nullptr;
#elif QV_PROBE == 113
  QLocalServer server;
  return server.listen(q);
#elif QV_PROBE == 114
  QLocalSocket socket;
  socket.connectToServer(q);
  return socket.waitForConnected();
#elif QV_PROBE == 115
  QLocalSocket socket;
  socket.setServerName(q);
  // connectToServer() without an argument still matches, since the pattern covers every overload;
  // the name reaches it through setServerName.
  socket.connectToServer();
  return socket.waitForConnected();
#elif QV_PROBE == 116
  QSharedMemory memory(q);
  // Every QSharedMemory member is caught, so the constructor with a key is enough.
  return memory.attach();
#elif QV_PROBE == 117
  QNetworkDiskCache cache;
  // As with QSharedMemory, any QNetworkDiskCache member matches, including the default
  // constructor.
  cache.setCacheDirectory(q);
  return cache.cacheSize();
#elif QV_PROBE == 118
  QSslSocket socket;
  // The overload taking a file name demangles with QString const& first, which is what the
  // certificate-or-key pattern requires.
  socket.setPrivateKey(q);
  return 0;
#elif QV_PROBE == 119
  QSslSocket socket;
  socket.setLocalCertificate(q);
  return 0;
#elif QV_PROBE == 120
  return QIcon::fromTheme(q).isNull();
#elif QV_PROBE == 121
  return xmlLoadExternalEntity(p, nullptr, nullptr) != nullptr;
#elif QV_PROBE == 122
  // xmlCheckFilename stats the name, so it belongs in the libxml2 form beside the loaders.
  return xmlCheckFilename(p);
#elif QV_PROBE == 123
  return xsltLoadDocument(nullptr, reinterpret_cast<const xmlChar*>(p)) != nullptr;
#elif QV_PROBE == 124
  return BIO_new_file(p, "rb") != nullptr;
#elif QV_PROBE == 125
  return RAND_load_file(p, 1024);
#elif QV_PROBE == 126
  gchar* contents = nullptr;
  return g_file_get_contents(p, &contents, nullptr, nullptr);
#elif QV_PROBE == 127
  return g_spawn_command_line_async(p, nullptr);
#elif QV_PROBE == 128
  return g_file_new_for_path(p) != nullptr;
#elif QV_PROBE == 129
  // g_key_file_new matches no form; only the load by name is caught.
  return g_key_file_load_from_file(g_key_file_new(), p, G_KEY_FILE_NONE, nullptr);
#elif QV_PROBE == 130
  // A socket by its descriptor, a key and a certificate as objects: no name.
  QLocalServer server;
  QSslSocket socket;
  // setPrivateKey(QSslKey const&) and setLocalCertificate(QSslCertificate const&) miss the QString
  // const& the pattern needs, so neither is caught.
  socket.setPrivateKey(QSslKey());
  socket.setLocalCertificate(QSslCertificate());
  // listen(qintptr) takes a descriptor, not a name, so it escapes listen\(QString const&, and this
  // last probe must find nothing.
  return server.listen(qintptr(3));
#else
#error "unknown probe"
#endif
}
