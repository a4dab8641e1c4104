// Every file or folder the programs open is reached through the os layer,
// which follows a link only where nobody but the user and root can write the
// folder that holds it. This check reads what the built objects call, not
// what their sources look like: `nm -C -u` of every object of the programs'
// static libraries (and of the programs' own objects) outside the os layer,
// and it names each object that calls a function taking a path: the kernel's
// calls by name (the checked forms _FORTIFY_SOURCE makes of them too),
// stdio and the C++ file streams, std::filesystem, Qt's file classes where
// they reach the disk by a name, libxml2 and libxslt reading or writing by
// name (XInclude too, schema validation of a named file, external entities,
// libxslt's documents), libzip, pugixml, zlib, OpenSSL and GLib opening by
// name; named semaphores, message queues, ftok keys and the mount table; a
// system call by its number; Qt's classes that read a named file past its
// file classes (settings, temporary files and folders by default, bitmaps,
// pictures, raw fonts, theme icons, the text browser's sources, file
// selectors, certificates and keys, local sockets, shared memory, the
// network disk cache, file URLs of the network manager, a database's name);
// and what starts a program or loads a library by its name (exec, a spawn's
// file actions, QProcess, GLib's command lines, the desktop's handler,
// dlopen, QLibrary), which only the os layer's checked starts may.
//
// Qt's QFileInfo and QDir do not touch the disk when they are made from a
// name (QFileInfo(p).fileName() and QDir(p).filePath(n) are name work); the
// members that do (exists, isFile, size, mkpath, entryList, ...) are each a
// form of their own here. QFile, QSaveFile, QTemporaryFile, QDirIterator and
// QImageReader are caught where they are given a name.
//
// The objects allowed to call such a function stand in
// symbolcheck_allowed.txt, each with the reason why no path of theirs comes
// from the data path or the import folder. The probes (symbolprobes.cpp,
// compiled once per form) show that each form is caught.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// One form of a call that takes a path: its label and the demangled symbols
// that make it.
struct Form {
  const char* label;
  const char* pattern;
};

// The C functions are matched by their whole name (an object's undefined
// symbol carries no version).
const std::vector<Form>& forms() {
  static const std::vector<Form> list{
      {"open", "^(open|open64|__open_2|__open64_2|creat|creat64)$"},
      {"openat", "^(openat|openat64|__openat_2|__openat64_2)$"},
      {"fopen", "^(fopen|fopen64|freopen|freopen64)$"},
      {"stat", "^(stat|stat64|__xstat|__xstat64|statx|statfs|statfs64|statvfs|statvfs64)$"},
      {"lstat", "^(lstat|lstat64|__lxstat|__lxstat64)$"},
      {"fstatat", "^(fstatat|fstatat64|__fxstatat|__fxstatat64)$"},
      {"access", "^(access|faccessat|euidaccess|eaccess)$"},
      {"rename", "^(rename|renameat|renameat2)$"},
      {"unlink", "^(unlink|unlinkat)$"},
      {"remove", "^remove$"},
      {"mkdir", "^(mkdir|mkdirat|mkfifo|mkfifoat|mknod|mknodat|__xmknod)$"},
      {"rmdir", "^rmdir$"},
      {"link", "^(link|linkat)$"},
      {"symlink", "^(symlink|symlinkat)$"},
      {"readlink", "^(readlink|readlinkat|__readlink_chk|__readlinkat_chk)$"},
      {"chmod", "^(chmod|lchmod|fchmodat|chown|lchown|fchownat)$"},
      {"truncate", "^(truncate|truncate64)$"},
      {"utime", "^(utime|utimes|lutimes|utimensat|futimesat)$"},
      {"realpath", "^(realpath|__realpath_chk|canonicalize_file_name)$"},
      {"opendir", "^(opendir|scandir|scandir64|scandirat|scandirat64|nftw|nftw64|ftw|ftw64|glob|glob64|"
                  "fts_open|fts64_open)$"},
      {"mkstemp", "^(mkstemp|mkstemp64|mkostemp|mkostemp64|mkstemps|mkstemps64|mkostemps|mkostemps64|mkdtemp|tmpnam|"
                  "tempnam|tmpfile|tmpfile64|mktemp|tmpnam_r)$"},
      {"chdir", "^(chdir|chroot)$"},
      {"exec", "^(execv|execve|execvp|execvpe|execl|execle|execlp|execveat|posix_spawn|posix_spawnp|system|popen|"
               "wordexp)$"},
      // A spawned program's file actions open and change folder by name in the child.
      {"posix_spawn file actions by name", "^(posix_spawn_file_actions_addopen|posix_spawn_file_actions_addchdir_np)$"},
      {"dlopen", "^(dlopen|dlmopen)$"},
      // A call by its number passes every name above (syscall(SYS_openat, ...)).
      {"syscall", "^syscall$"},
      {"gzopen", "^(gzopen|gzopen64|gzopen_w)$"},
      {"xattr by name", "^(getxattr|lgetxattr|setxattr|lsetxattr|listxattr|llistxattr|removexattr|lremovexattr|"
                        "acl_get_file|acl_set_file|acl_delete_def_file|acl_extended_file|acl_extended_file_nofollow)$"},
      {"other calls by name", "^(pathconf|name_to_handle_at|inotify_add_watch|fanotify_mark|mount|umount|umount2|"
                              "acct|swapon|swapoff|statvfs64|shm_open|shm_unlink|sem_open|mq_open|ftok|setmntent)$"},
      {"std::filesystem", "^std::filesystem::(?!(__cxx11::)?path::|(__cxx11::)?path\\b|filesystem_error::)"},
      {"std::experimental::filesystem",
       "^std::experimental::filesystem::(v1::)?(?!v1::|(__cxx11::)?path::|(__cxx11::)?path\\b|(__cxx11::)?filesystem_error::)"},
      {"std::fstream", "^std::basic_(i|o)?fstream<|^std::basic_filebuf<[^(]*>::open\\("},
      {"QFile with a name", "^QFile::QFile\\(QString const&"},
      {"QFile::setFileName", "^QFile::setFileName\\(QString const&\\)"},
      {"QFile::open by name", "^QFile::open\\(QFlags<QIODeviceBase::OpenModeFlag>\\)$"},
      {"QFile::exists", "^QFile::exists\\("},
      {"QFile::remove", "^QFile::(remove|moveToTrash)\\("},
      {"QFile::rename", "^QFile::rename\\("},
      {"QFile::copy", "^QFile::copy\\("},
      {"QFile::link", "^QFile::(link|symLinkTarget)\\("},
      {"QFile by name", "^QFile::(resize|permissions|setPermissions)\\(QString const&"},
      {"QFileInfo on the disk",
       "^QFileInfo::(exists|isFile|isDir|isSymLink|isSymbolicLink|isShortcut|isJunction|isAlias|isReadable|"
       "isWritable|isExecutable|isHidden|isBundle|size|fileTime|lastModified|lastRead|birthTime|"
       "metadataChangeTime|permission|permissions|owner|ownerId|group|groupId|canonicalFilePath|canonicalPath|"
       "symLinkTarget|junctionTarget|readSymLink|refresh|stat)\\("},
      {"QDir on the disk",
       "^QDir::(exists|mkdir|mkpath|rmdir|rmpath|remove|rename|removeRecursively|entryList|entryInfoList|count|"
       "isEmpty|canonicalPath|cd|cdUp|isReadable|refresh|operator\\[\\]|setCurrent|drives)\\("},
      {"QSaveFile with a name", "^QSaveFile::(QSaveFile\\(QString const&|setFileName\\()"},
      {"QTemporaryFile with a name",
       "^QTemporaryFile::(QTemporaryFile\\(QString const&|setFileTemplate\\(|createNativeFile\\()"},
      {"QTemporaryDir with a name", "^QTemporaryDir::QTemporaryDir\\(QString const&"},
      // Without a name they make their file or folder in QDir::tempPath(),
      // which follows $TMPDIR wherever it leads.
      {"QTemporaryFile or QTemporaryDir by default", "^QTemporary(File|Dir)::QTemporary(File|Dir)\\((QObject\\*)?\\)$"},
      {"QDirIterator", "^QDirIterator::QDirIterator\\("},
      {"QImageReader with a name", "^QImage(Reader|Writer)::(QImage(Reader|Writer)\\(QString const&|setFileName\\()"},
      {"QImage by name", "^Q(Image|Pixmap)::(load|save)\\(QString const&|^Q(Image|Pixmap)::Q(Image|Pixmap)\\(QString const&"},
      {"QPdfWriter with a name", "^QPdfWriter::QPdfWriter\\(QString const&"},
      {"QPrinter::setOutputFileName", "^QPrinter::setOutputFileName\\("},
      {"QLockFile", "^QLockFile::QLockFile\\("},
      // Every QSettings reads and writes a file: one named, or one below the
      // folders of its scope (which setPath moves).
      {"QSettings", "^QSettings::(QSettings\\(|setPath\\()"},
      {"QStorageInfo with a name", "^QStorageInfo::(QStorageInfo\\(QString const&|setPath\\()"},
      {"QFileSystemWatcher", "^QFileSystemWatcher::addPaths?\\(|^QFileSystemModel::setRootPath\\("},
      {"QProcess file redirection", "^QProcess::setStandard(Input|Output|Error)File\\("},
      // A program started by its name: Qt looks it up and execs it by name,
      // past the check of the os layer (checkedProgram).
      {"QProcess start", "^QProcess::(start|startDetached|startCommand|execute|open)\\("},
      {"QDesktopServices::openUrl", "^QDesktopServices::openUrl\\("},
      {"QLibrary", "^Q(Library|PluginLoader)::(Q(Library|PluginLoader)\\(QString const&|setFileName\\(|"
                   "setFileNameAndVersion\\(|load\\(|resolve\\(QString const&)|"
                   "^QCoreApplication::(addLibraryPath|setLibraryPaths)\\("},
      // A theme's icon is read from the folders of $XDG_DATA_DIRS.
      {"QIcon with a name", "^QIcon::(QIcon\\(QString const&|addFile\\(|fromTheme\\()"},
      {"QBitmap or QPicture by name", "^(QBitmap::(QBitmap\\(QString const&|fromFile\\()|QPicture::(load|save)\\(QString const&)"},
      {"QRawFont by name", "^QRawFont::(QRawFont\\(QString const&|loadFromFile\\()"},
      {"QTextBrowser by name", "^QTextBrowser::(setSource|setSearchPaths)\\("},
      {"QFileSelector::select", "^QFileSelector::select\\("},
      {"local sockets by name", "^QLocalServer::(removeServer\\(|listen\\(QString const&)|^QLocalSocket::connectToServer\\("},
      // A shared memory segment's key is a file (or a name in /dev/shm); a
      // disk cache writes below the folder it is given.
      {"QSharedMemory", "^QSharedMemory::"},
      {"QNetworkDiskCache", "^QNetworkDiskCache::"},
      {"certificate or key by name", "^(QSslCertificate::fromPath|QSslConfiguration::addCaCertificates|"
                                     "QSslSocket::setPrivateKey|QSslSocket::setLocalCertificate)\\(QString const&"},
      // A request's URL may be a file URL (file:///...): read or written by name.
      {"QNetworkAccessManager", "^QNetworkAccessManager::(get|post|put|head|deleteResource|sendCustomRequest)\\("},
      {"QSqlDatabase::setDatabaseName", "^QSqlDatabase::setDatabaseName\\("},
      {"QMimeDatabase on the disk", "^QMimeDatabase::(mimeTypeForFile|mimeTypeForUrl)\\("},
      {"QTranslator::load", "^QTranslator::load\\((QString const&|QLocale const&)"},
      {"QStandardPaths on the disk", "^QStandardPaths::(locate|locateAll|findExecutable)\\("},
      {"Qt reading by name",
       "^(QTextDocumentWriter::(QTextDocumentWriter\\(QString const&|setFileName\\()|"
       "QMovie::(QMovie\\(QString const&|setFileName\\()|QFontDatabase::addApplicationFont\\(|"
       "QResource::(registerResource|unregisterResource)\\()"},
      {"xmlReadFile", "^(xmlReadFile|xmlParseFile|xmlRecoverFile|xmlSAXParseFile|xmlSAXParseFileWithData|"
                      "xmlSAXUserParseFile|xmlCreateFileParserCtxt|xmlCreateURLParserCtxt|xmlReaderForFile|"
                      "xmlReaderNewFile|htmlReadFile|htmlParseFile|htmlCtxtReadFile|htmlCreateFileParserCtxt|"
                      "xmlParseDTD|xmlLoadCatalog|xmlLoadACatalog|xmlLoadSGMLSuperCatalog|xmlParseCatalogFile|"
                      "xmlLoadCatalogs|xmlCreateEntityParserCtxt|xmlSAXParseEntity|xmlParseEntity)$"},
      {"xmlNewTextReaderFilename", "^(xmlNewTextReaderFilename|xmlNewTextWriterFilename)$"},
      // XInclude reads every file a document names.
      {"xmlXIncludeProcess", "^xmlXIncludeProcess(Flags|FlagsData|Tree|TreeFlags|TreeFlagsData|Node)?$"},
      {"xmlCtxtReadFile", "^xmlCtxtReadFile$"},
      {"libxml2 input or output by name",
       "^(xmlParserInputBufferCreateFilename|xmlOutputBufferCreateFilename|xmlNewInputFromFile|"
       "xmlSaveFile|xmlSaveFileEnc|xmlSaveFormatFile|xmlSaveFormatFileEnc|xmlSaveToFilename|"
       "htmlSaveFile|htmlSaveFileEnc|htmlSaveFileFormat|"
       "xmlSchemaNewParserCtxt|xmlRelaxNGNewParserCtxt|xmlSchematronNewParserCtxt|xmlSchemaValidateFile|"
       "xmlTextReaderSchemaValidate|xmlTextReaderRelaxNGValidate|xmlLoadExternalEntity|xmlCheckFilename)$"},
      {"xsltParseStylesheetFile", "^(xsltParseStylesheetFile|xsltLoadStylesheetPI|xsltSaveResultToFilename|"
                                  "xsltDocDefaultLoader|xsltRunStylesheet|xsltRunStylesheetUser|xsltLoadDocument)$"},
      {"zip_open", "^(zip_open|zip_source_file|zip_source_file_create)$"},
      {"pugi load_file", "^pugi::xml_document::(load_file|save_file)\\("},
      {"OpenSSL by name", "^(BIO_new_file|RAND_load_file)$"},
      {"GLib by name", "^(g_file_get_contents|g_spawn_command_line_async|g_file_new_for_path|g_key_file_load_from_file)$"},
  };
  return list;
}

// The labels of the forms among an object's undefined symbols (each once,
// with the first symbol that made it).
QMap<QString, QString> formsIn(const QStringList& undefined) {
  static const std::vector<QRegularExpression> res = [] {
    std::vector<QRegularExpression> r;
    for (const Form& f : forms()) r.emplace_back(QString::fromLatin1(f.pattern));
    return r;
  }();
  QMap<QString, QString> found;
  for (const QString& symbol : undefined)
    for (size_t i = 0; i < res.size(); ++i)
      if (res[i].match(symbol).hasMatch() && !found.contains(QLatin1String(forms()[i].label)))
        found.insert(QLatin1String(forms()[i].label), symbol);
  return found;
}

// The undefined symbols (demangled) of each object of file (an object or an
// archive), by the object's name ("" for a plain object file).
QMap<QString, QStringList> undefinedSymbols(const QString& file, QString* error) {
  QProcess nm;
  nm.start(QStringLiteral("nm"), {QStringLiteral("-A"), QStringLiteral("-C"), QStringLiteral("-u"), file});
  QMap<QString, QStringList> out;
  if (!nm.waitForFinished(60000) || nm.exitStatus() != QProcess::NormalExit || nm.exitCode() != 0) {
    *error = file + QStringLiteral(": nm failed: ") + QString::fromLocal8Bit(nm.readAllStandardError());
    return out;
  }
  // "archive.a:member.o:  U symbol" or "file.o:  U symbol".
  const QString prefix = file + u':';
  for (const QString& line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
    if (!line.startsWith(prefix)) continue;
    const QString rest = line.mid(prefix.size());
    const qsizetype u = rest.indexOf(QLatin1String(" U "));
    if (u < 0) continue;
    QString member = rest.left(u).trimmed();
    if (member.endsWith(u':')) member.chop(1);
    else member.clear();
    out[member] << rest.mid(u + 3).trimmed();
  }
  return out;
}

QString buildRoot() { return QStringLiteral(QV_BINARY_DIR) + QStringLiteral("/src/"); }

// The objects of the programs: each static library's members and the
// programs' own objects, by their source path below src/, each with the
// object file it was built to.
struct Object {
  QString source;  // below src/, e.g. "interfaces/csvimport.cpp"
  QString file;    // the object file
};

// The object files below a target's folder (CMakeFiles/<target>.dir), by
// their name as an archive holds them.
QMap<QString, QStringList> objectFilesOf(const QString& targetDir) {
  QMap<QString, QStringList> files;
  QDirIterator it(targetDir, {QStringLiteral("*.o")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[QFileInfo(path).fileName()] << path;
  }
  return files;
}

// The source below src/ of an object file below the build's src/.
QString sourceOf(const QString& objectFile) {
  QString rel = objectFile.mid(buildRoot().size());
  static const QRegularExpression dir(QStringLiteral("CMakeFiles/[^/]+\\.dir/"));
  rel.remove(dir);
  if (rel.endsWith(QLatin1String(".o"))) rel.chop(2);
  return rel;
}

struct Scan {
  QMap<QString, QMap<QString, QString>> offences;  // source -> form -> symbol
  QSet<QString> scanned;
  QStringList errors;
};

void scanFile(Scan& scan, const QString& file, const QMap<QString, QStringList>& members) {
  QString error;
  const auto symbols = undefinedSymbols(file, &error);
  if (!error.isEmpty()) {
    scan.errors << error;
    return;
  }
  for (auto it = symbols.constBegin(); it != symbols.constEnd(); ++it) {
    const QStringList paths = it.key().isEmpty() ? QStringList{file} : members.value(it.key());
    if (paths.isEmpty()) {
      scan.errors << file + QStringLiteral(": no object file for member ") + it.key();
      continue;
    }
    // Two members of one name in an archive: both sources answer for it.
    for (const QString& path : paths) {
      const QString source = sourceOf(path);
      scan.scanned.insert(source);
      const auto found = formsIn(it.value());
      if (!found.isEmpty()) scan.offences[source].insert(found);
    }
  }
}

// The programs whose own objects are checked besides the libraries.
const QStringList& programs() {
  static const QStringList list{QStringLiteral("apps/QV_Devudazi/CMakeFiles/QV_Devudazi.dir"),
                                QStringLiteral("apps/QV_Druck/CMakeFiles/QV_Druck.dir"),
                                QStringLiteral("apps/QV_Devudazi/CMakeFiles/qv_install.dir")};
  return list;
}

Scan scanTree() {
  Scan scan;
  QDirIterator it(buildRoot(), {QStringLiteral("lib*.a")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString archive = it.next();
    const QString folder = QFileInfo(archive).path() + u'/';
    // The os layer is the gate itself.
    if (folder == buildRoot() + QStringLiteral("platform/os/")) continue;
    QString target = QFileInfo(archive).completeBaseName().mid(3);
    scanFile(scan, archive, objectFilesOf(folder + QStringLiteral("CMakeFiles/") + target + QStringLiteral(".dir")));
  }
  for (const QString& program : programs()) {
    const QString dir = buildRoot() + program;
    if (!QFileInfo(dir).isDir()) {
      scan.errors << dir + QStringLiteral(": not built");
      continue;
    }
    const auto files = objectFilesOf(dir);
    for (const QStringList& paths : files)
      for (const QString& path : paths) scanFile(scan, path, {});
  }
  return scan;
}

// The allowed objects: "source  reason" per line, "#" starts a comment line.
QMap<QString, QString> allowedObjects(QString* error) {
  QMap<QString, QString> list;
  QFile f(QStringLiteral(QV_ALLOWED_LIST));
  if (!f.open(QIODevice::ReadOnly)) {
    *error = f.fileName() + QStringLiteral(": cannot be read");
    return list;
  }
  int number = 0;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    ++number;
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const qsizetype gap = line.indexOf(u' ');
    const QString reason = gap < 0 ? QString() : line.mid(gap).trimmed();
    if (reason.size() < 20) *error += QStringLiteral("line %1: an entry without its reason\n").arg(number);
    if (list.contains(line.left(gap))) *error += QStringLiteral("line %1: listed twice\n").arg(number);
    list.insert(line.left(gap), reason);
  }
  return list;
}

// The probe objects, in the order of the forms in symbolprobes.cpp.
QStringList probeObjects() {
  QStringList files;
  QFile list(QStringLiteral(QV_PROBE_LIST));
  if (list.open(QIODevice::ReadOnly))
    for (const QByteArray& line : list.readAll().split('\n'))
      if (!line.trimmed().isEmpty()) files << QString::fromLocal8Bit(line.trimmed());
  // Built from probe_<n>.cpp: in the order of n.
  static const QRegularExpression number(QStringLiteral("probe_(\\d+)\\.cpp\\.o$"));
  std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
    return number.match(a).captured(1).toInt() < number.match(b).captured(1).toInt();
  });
  return files;
}

// The form each probe shows (in the order of symbolprobes.cpp); "" for a
// probe of name work that must pass.
const QStringList& probeForms() {
  static const QStringList list{
      "open", "open", "openat", "fopen", "fopen", "stat", "lstat", "fstatat", "access", "rename", "rename",
      "unlink", "remove", "remove", "mkdir", "rmdir", "link", "symlink", "chmod", "truncate", "realpath",
      "opendir", "std::filesystem", "std::filesystem", "std::fstream", "std::fstream",
      "QFile with a name", "QFile::setFileName", "QFile::exists", "QFile::remove", "QFile::rename", "QFile::copy",
      "QFileInfo on the disk", "QFileInfo on the disk", "QFileInfo on the disk", "QDir on the disk",
      "QDir on the disk", "QDir on the disk", "QSaveFile with a name", "QTemporaryFile with a name", "QDirIterator",
      "QImageReader with a name", "xmlReadFile", "xmlCtxtReadFile", "xsltParseStylesheetFile", "zip_open",
      "pugi load_file", "exec", "QPdfWriter with a name", "open", "stat", "QSaveFile with a name",
      "QImageReader with a name", "QFile::link", "QTemporaryDir with a name",
      // Name work and the os layer's own roads pass.
      "", "", "", "",
      // Programs and libraries started by name, and what reads a file by name past Qt's file classes.
      "QProcess start", "QProcess start", "QProcess start", "QProcess start", "QProcess start",
      "QDesktopServices::openUrl", "dlopen", "QLibrary", "QLibrary", "realpath", "QIcon with a name",
      "QMimeDatabase on the disk", "QTranslator::load", "QTranslator::load", "xmlNewTextReaderFilename",
      "xmlXIncludeProcess", "xattr by name", "opendir", "readlink", "QStandardPaths on the disk",
      "Qt reading by name", "other calls by name", "exec", "QIcon with a name",
      // Forms that reach the disk or a program past the names above.
      "syscall", "QNetworkAccessManager", "mkstemp", "chmod", "QSettings", "QSettings",
      "QTemporaryFile or QTemporaryDir by default", "QTemporaryFile or QTemporaryDir by default", "mkstemp",
      "QBitmap or QPicture by name", "QBitmap or QPicture by name", "QTextBrowser by name", "QTextBrowser by name",
      "QRawFont by name", "local sockets by name", "certificate or key by name", "QFileSelector::select",
      "libxml2 input or output by name", "libxml2 input or output by name", "gzopen", "QSqlDatabase::setDatabaseName",
      "std::experimental::filesystem",
      // Named objects, spawn actions, sockets, caches, themes, entities and
      // the C libraries below Qt that reach the disk or a program by name.
      "posix_spawn file actions by name", "posix_spawn file actions by name", "mkstemp", "mkstemp",
      "other calls by name", "other calls by name", "other calls by name", "other calls by name",
      "local sockets by name", "local sockets by name", "local sockets by name", "QSharedMemory", "QNetworkDiskCache",
      "certificate or key by name", "certificate or key by name", "QIcon with a name",
      "libxml2 input or output by name", "libxml2 input or output by name", "xsltParseStylesheetFile",
      "OpenSSL by name", "OpenSSL by name", "GLib by name", "GLib by name", "GLib by name", "GLib by name",
      // A socket by its descriptor, a key and a certificate as objects.
      ""};
  return list;
}

} // namespace

// Each form the check names is caught in an object that calls it, and name
// work passes.
TEST(SymbolCheck, EveryFormIsCaughtInAProbe) {
  const QStringList objects = probeObjects();
  ASSERT_EQ(objects.size(), probeForms().size()) << "symbolprobes.cpp and the table above must list the same probes";
  for (qsizetype i = 0; i < objects.size(); ++i) {
    SCOPED_TRACE(QStringLiteral("probe %1 (%2)").arg(i).arg(probeForms()[i]).toStdString());
    QString error;
    const auto symbols = undefinedSymbols(objects[i], &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QStringList all;
    for (const QStringList& s : symbols) all << s;
    const auto found = formsIn(all);
    if (probeForms()[i].isEmpty()) {
      EXPECT_TRUE(found.isEmpty()) << "name work taken for a call: " << QStringList(found.keys()).join(u',').toStdString()
                                   << " (" << QStringList(found.values()).join(u',').toStdString() << ")";
    } else {
      EXPECT_TRUE(found.contains(probeForms()[i]))
          << "not caught; found " << QStringList(found.keys()).join(u',').toStdString() << " in\n"
          << all.join(u'\n').toStdString();
    }
  }
}

// No object outside the os layer and the allowed ones calls a function that
// takes a path: every file and folder is reached through the os layer.
TEST(SymbolCheck, OnlyTheOsLayerAndAllowedObjectsTakePaths) {
  QString listError;
  const QMap<QString, QString> allowed = allowedObjects(&listError);
  EXPECT_TRUE(listError.isEmpty()) << listError.toStdString();
  const Scan scan = scanTree();
  EXPECT_TRUE(scan.errors.isEmpty()) << scan.errors.join(u'\n').toStdString();
  EXPECT_GT(scan.scanned.size(), 200);
  QStringList offences;
  for (auto it = scan.offences.constBegin(); it != scan.offences.constEnd(); ++it) {
    if (allowed.contains(it.key())) continue;
    for (auto f = it.value().constBegin(); f != it.value().constEnd(); ++f)
      offences << it.key() + QStringLiteral(": ") + f.key() + QStringLiteral(" (") + f.value() + u')';
  }
  EXPECT_TRUE(offences.isEmpty()) << "objects that hand a path to the system outside the os layer (reach it through "
                                     "os:: instead, or add the object to symbolcheck_allowed.txt with the reason "
                                     "why no path of the data path or the import folder passes there):\n"
                                  << offences.join(u'\n').toStdString();
  // An entry whose object calls none any more (or is gone) is struck, so
  // that the list stays the list of real exceptions.
  for (auto e = allowed.constBegin(); e != allowed.constEnd(); ++e)
    EXPECT_TRUE(scan.offences.contains(e.key())) << "allowed without need: " << e.key().toStdString();
}
