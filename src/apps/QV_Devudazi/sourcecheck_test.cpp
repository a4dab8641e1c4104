// Every file or folder below the data path is reached through the os layer,
// which holds the data folder open and refuses a link at any level below it.
// This check reads the programs' sources (tests excluded) and names every
// call that hands a path to the kernel or to Qt's file classes outside the
// files allowed below, so that a new road cannot go around the os layer.
//
// Pure name functions (QFileInfo(x).fileName(), QDir::cleanPath, QDir(x)
// .filePath(y), QFile::encodeName, ...) do not touch the disk and pass.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Files (or folders, ending with "/") below src/ that may call the file
// system directly, each with the reason why no path below the data path
// passes there.
const QMap<QString, QString>& allowed() {
  static const QMap<QString, QString> list{
      // The gate itself and the layers built on it.
      {"platform/os/", "the os layer: the data-path gate and the operations built on it"},
      {"platform/xbase/", "the table layer: opens its files through the os layer's gate (openFile, OutputFile)"},
      // Places that never lie below the data path.
      {"platform/registry/store.cpp", "the settings store below the user's or the installation's configuration folder"},
      {"platform/base/threads.cpp", "reads /proc/loadavg"},
      {"shell/helpwindow.cpp", "help pages from the built-in resources, written to the user's temp folder"},
      {"shell/install.cpp", "the installer: program folder and a fresh data folder it makes itself"},
      {"shell/start_wnd.cpp", "info.txt in the program folder"},
      {"shell/shellmenu.cpp", "the print program in the program folder"},
      {"shell/jahrwahl_wnd.cpp", "the print program in the program folder"},
      {"shell/shellexec.cpp", "programs and documents the clerk opens, started through the desktop"},
      {"weights/windowprint.cpp", "the window's picture in the user's private temp folder (GCTEMPPFAD)"},
      {"maintenance/shellhooks.cpp", "shows a folder or document on the desktop (opens nothing itself)"},
      {"maintenance/intup_wnd.cpp", "update packages in the user's private temp folder"},
      {"maintenance/update.cpp", "update packages in the user's private temp folder"},
      {"maintenance/download.cpp", "downloads into the user's private temp folder"},
      {"maintenance/inifile.cpp", "the proxy settings file the clerk names in the user's folders"},
      {"maintenance/pfad_wnd.cpp", "folders the clerk picks for the paths before they become the data path"},
      // The backup and the restore work on their own open folders: the data
      // folder and the backup folder are opened once, every level below with
      // openFolderBelow (no link followed), working folders made with
      // makeNewFolder.
      {"maintenance/restore.cpp", "backup/restore: its own open folders (openFolderBelow, makeNewFolder)"},
      {"maintenance/copyrun.cpp", "backup/restore: its own open folders (openFolderBelow, makeNewFolder)"},
      {"maintenance/sich_wnd.cpp", "backup/restore: the backup folder outside the data path; data through copyrun"},
      // Files the clerk picks in a file dialog for an import (read only) and
      // results the clerk names for an export outside the data path.
      {"interfaces/odavimport.cpp", "the ODAV import file the clerk picks (GCIMEXPORTPFAD), read only"},
      {"interfaces/csvin_wnd.cpp", "an import file the clerk picks (GCIMEXPORTPFAD)"},
      {"interfaces/csvimport.cpp", "an import file the clerk picks (GCIMEXPORTPFAD)"},
      {"interfaces/bue_in_wnd.cpp", "an import file the clerk picks"},
      {"interfaces/xhwformat.cpp", "an import file the clerk picks"},
      {"interfaces/xhwconvert.cpp", "XML and style sheets the clerk picks, converted in the user's temp folder"},
      {"interfaces/exchange_wnd.cpp", "an exchange file the clerk picks"},
      {"tools/filt_wnd.cpp", "the search result in the user's temp folder (GCTEMPPFAD)"},
  };
  return list;
}

QString sourceRoot() { return QStringLiteral(QV_SOURCE_DIR) + QStringLiteral("/src/"); }

bool isTestFile(const QString& rel) {
  static const QRegularExpression re(QStringLiteral("(_test\\.cpp|_testing\\.h|_fuzz\\.cpp|_helper_main\\.cpp)$"));
  return rel.startsWith(QLatin1String("testsupport/")) || re.match(rel).hasMatch();
}

// The source with comments and the contents of string and character
// literals blanked (line breaks kept, so line numbers stay).
QString codeOnly(const QString& text) {
  QString out = text;
  enum { Code, Line, Block, Str, Chr, Raw } state = Code;
  QString rawEnd;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out[i];
    const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
    switch (state) {
    case Code:
      if (c == u'#' && (i == 0 || out[i - 1] == u'\n')) state = Line, out[i] = u' ';  // a preprocessor line
      else if (c == u'/' && next == u'/') state = Line, out[i] = u' ';
      else if (c == u'/' && next == u'*') state = Block, out[i] = u' ';
      else if (c == u'R' && next == u'"' && (i == 0 || !(out[i - 1].isLetterOrNumber() || out[i - 1] == u'_'))) {
        const qsizetype open = out.indexOf(u'(', i + 2);
        rawEnd = u')' + out.mid(i + 2, open - i - 2) + u'"';
        state = Raw;
        i = open;
      } else if (c == u'"') state = Str;
      else if (c == u'\'') state = Chr;
      break;
    case Line:
      if (c == u'\n') state = Code;
      else out[i] = u' ';
      break;
    case Block:
      if (c == u'*' && next == u'/') out[i] = out[i + 1] = u' ', ++i, state = Code;
      else if (c != u'\n') out[i] = u' ';
      break;
    case Str:
    case Chr:
      if (c == u'\\') out[i] = u' ', out[i + 1] = out[i + 1] == u'\n' ? u'\n' : u' ', ++i;
      else if ((state == Str && c == u'"') || (state == Chr && c == u'\'')) state = Code;
      else if (c != u'\n') out[i] = u' ';
      break;
    case Raw:
      if (out.mid(i, rawEnd.size()) == rawEnd) i += rawEnd.size() - 1, state = Code;
      else if (c != u'\n') out[i] = u' ';
      break;
    }
  }
  return out;
}

// The end of the balanced parentheses opened at text[open] ("("), or -1.
qsizetype closing(const QString& text, qsizetype open) {
  int depth = 0;
  for (qsizetype i = open; i < text.size(); ++i) {
    if (text[i] == u'(') ++depth;
    else if (text[i] == u')' && --depth == 0) return i;
  }
  return -1;
}

// Member functions that only work on the name.
const QSet<QString>& pureInfoMembers() {
  static const QSet<QString> s{"fileName", "baseName", "completeBaseName", "suffix", "completeSuffix", "path",
                               "filePath", "absolutePath", "absoluteFilePath", "isRelative", "isAbsolute"};
  return s;
}
const QSet<QString>& pureDirMembers() {
  static const QSet<QString> s{"filePath", "absoluteFilePath", "relativeFilePath", "absolutePath", "path",
                               "dirName", "isRelative", "isAbsolute"};
  return s;
}
const QSet<QString>& pureDirStatics() {
  static const QSet<QString> s{"cleanPath",   "toNativeSeparators", "fromNativeSeparators", "separator",
                               "homePath",    "tempPath",           "currentPath",          "isAbsolutePath",
                               "isRelativePath", "listSeparator",   "home",                 "temp", "current"};
  return s;
}
const QSet<QString>& pureFileStatics() {
  static const QSet<QString> s{"encodeName", "decodeName"};
  return s;
}

struct Hit {
  int line;
  QString text;
};

// Every call in code that reaches the file system.
QVector<Hit> fileSystemCalls(const QString& code) {
  QVector<Hit> hits;
  const auto lineOf = [&](qsizetype at) { return int(code.left(at).count(u'\n')) + 1; };
  const auto add = [&](qsizetype at, const QString& what) { hits.push_back({lineOf(at), what}); };

  // Classes that always touch the disk.
  static const QRegularExpression always(QStringLiteral(
      "\\b(QSaveFile|QTemporaryFile|QTemporaryDir|QDirIterator|QLockFile|QStorageInfo|QFileSystemWatcher|"
      "QFileSystemModel|QFileInfoList|QPdfWriter|std::filesystem|std::ifstream|std::ofstream|std::fstream|"
      "fopen|freopen|opendir|fdopendir|realpath|mkstemp|mkostemp|mkdtemp|setOutputFileName|setFileName)\\b"));
  for (auto it = always.globalMatch(code); it.hasNext();) {
    const auto m = it.next();
    // A PDF writer on a device (an os::OutputDevice) opens nothing itself.
    static const QRegularExpression onDevice(QStringLiteral("\\G\\s*\\w*\\s*\\(\\s*&"));
    if (m.captured(1) == u"QPdfWriter" && onDevice.match(code, m.capturedEnd()).hasMatch()) continue;
    add(m.capturedStart(), m.captured(1));
  }
  // Kernel calls by their global names ("::open(", not "Table::open(" or
  // "f.open("), and the ones no member of ours is called like without "::".
  static const QRegularExpression kernel(QStringLiteral(
      "(?<![\\w>.])(?:::|std::)(open|openat|openat2|creat|rename|renameat|renameat2|unlink|unlinkat|mkdir|mkdirat|"
      "rmdir|stat|lstat|fstatat|statx|access|faccessat|remove|link|linkat|symlink|symlinkat|readlink|readlinkat|"
      "chmod|fchmodat|chown|lchown|fchownat|truncate|utimensat|utimes|mkfifo|mknod)\\s*\\("));
  for (auto it = kernel.globalMatch(code); it.hasNext();) {
    const auto m = it.next();
    // std::remove of the algorithms takes iterators, not a name.
    if (m.captured(0).startsWith(QLatin1String("std::remove"))) continue;
    add(m.capturedStart(1), m.captured(1));
  }
  static const QRegularExpression bare(QStringLiteral(
      "(?<![\\w>.:])(openat|openat2|creat|renameat|renameat2|unlink|unlinkat|mkdir|mkdirat|rmdir|lstat|fstatat|statx|"
      "linkat|symlink|symlinkat|readlink|readlinkat|fchmodat|mkfifo|mknod)\\s*\\("));
  for (auto it = bare.globalMatch(code); it.hasNext();) {
    const auto m = it.next();
    add(m.capturedStart(1), m.captured(1));
  }
  // Qt's file classes: statics and members that are more than name work.
  static const QRegularExpression qt(QStringLiteral("\\b(QFile|QFileInfo|QDir)\\b"));
  for (auto it = qt.globalMatch(code); it.hasNext();) {
    const auto m = it.next();
    const QString cls = m.captured(1);
    qsizetype at = m.capturedEnd();
    while (at < code.size() && code[at] == u' ') ++at;
    if (code.mid(at, 2) == QLatin1String("::")) {
      static const QRegularExpression member(QStringLiteral("\\G::(\\w+)"));
      const auto mm = member.match(code, at);
      const QString name = mm.captured(1);
      if (!name.isEmpty() && name[0].isUpper()) continue;  // enumerators and flags
      if (cls == u"QFile" && pureFileStatics().contains(name)) continue;
      if (cls == u"QDir" && pureDirStatics().contains(name)) {
        // QDir::current().filePath(x) and the like stay name work.
        continue;
      }
      add(m.capturedStart(), cls + QStringLiteral("::") + name);
    } else if (at < code.size() && code[at] == u'(') {
      // A temporary: QFileInfo(x).member() or QDir(x).member().
      const qsizetype end = closing(code, at);
      static const QRegularExpression member(QStringLiteral("\\G\\s*\\.\\s*(\\w+)"));
      const auto mm = member.match(code, end + 1);
      const QString name = mm.captured(1);
      const bool pure = (cls == u"QFileInfo" && pureInfoMembers().contains(name)) ||
                        (cls == u"QDir" && pureDirMembers().contains(name));
      if (!pure) add(m.capturedStart(), cls + QStringLiteral("(...)") + (name.isEmpty() ? QString() : QStringLiteral(".") + name));
    } else if (at < code.size() && (code[at].isLetter() || code[at] == u'_')) {
      // A variable of the class (its later calls cannot be told apart here),
      // except a QFile made without a name: it is opened on a descriptor of
      // the os layer (os::openQFile), a name given later is caught below.
      static const QRegularExpression unnamedFile(QStringLiteral("\\G\\w+\\s*;"));
      if (cls == u"QFile" && unnamedFile.match(code, at).hasMatch()) continue;
      add(m.capturedStart(), cls + QStringLiteral(" variable"));
    } else if (at < code.size() && code[at] == u'&') {
      add(m.capturedStart(), cls + QStringLiteral(" reference"));
    }
    // Anything else (a template argument, "#include <QDir>") is no call.
  }
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.line < b.line; });
  return hits;
}

QString allowedEntry(const QString& rel) {
  for (auto it = allowed().constBegin(); it != allowed().constEnd(); ++it)
    if (it.key().endsWith(u'/') ? rel.startsWith(it.key()) : rel == it.key()) return it.key();
  return QString();
}

} // namespace

// The finder itself: every form of a call is named, name work is not.
TEST(SourceCheck, FinderTellsFileCallsFromNameWork) {
  struct Case {
    const char* code;
    int hits;
  } cases[] = {
      {"QFile f(path);", 1},
      {"QFile f;\nif (!os::openQFile(f, path, QIODevice::ReadOnly)) {}", 0},
      {"QFile f;\nf.setFileName(path);", 1},
      {"QFile::remove(path);", 1},
      {"QFile::rename(a, b);", 1},
      {"const QByteArray n = QFile::encodeName(path);", 0},
      {"QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner);", 1},
      {"if (QFileInfo::exists(p)) {}", 1},
      {"if (QFileInfo(xbase::findFileNoCase(p)).isFile()) {}", 1},
      {"const QString n = QFileInfo(folder(a, b)).fileName();", 0},
      {"const QFileInfo fi(path);", 1},
      {"QDir().mkpath(folder);", 1},
      {"const QString t = QDir(folder).filePath(name);", 0},
      {"const QString t = QDir::cleanPath(a) + QDir::separator();", 0},
      {"for (auto& e : QDir(root).entryList(QDir::Dirs)) {}", 1},
      {"QSaveFile f(p);", 1},
      {"std::filesystem::remove(p);", 1},
      {"FILE* f = std::fopen(p, \"r\");", 1},
      {"int fd = ::open(n.constData(), O_RDONLY);", 1},
      {"if (::rename(a, b) != 0) {}", 1},
      {"::unlink(a);", 1},
      {"auto t = xbase::Table::open(p, o);", 0},
      {"auto k = Key::open(root, p);", 0},
      {"v.erase(std::remove(v.begin(), v.end(), n), v.end());", 0},
      {"// QFile f(path); in a comment\n", 0},
      {"const char* s = \"QFile::remove(x)\";", 0},
      {"os::removeFile(p); os::openFile(p, O_RDONLY);", 0},
      {"QPdfWriter writer(&out);", 0},
      {"QPdfWriter writer(path);", 1},
  };
  for (const Case& c : cases) {
    const QString code = codeOnly(QString::fromUtf8(c.code));
    EXPECT_EQ(fileSystemCalls(code).size(), c.hits) << c.code;
  }
}

// No source file outside the allowed ones calls the file system directly:
// a path below the data path reaches the kernel through the os layer only.
TEST(SourceCheck, OnlyTheOsLayerAndAllowedFilesCallTheFileSystem) {
  const QString root = sourceRoot();
  ASSERT_TRUE(QFileInfo(root).isDir()) << root.toStdString();
  QStringList offences;
  QSet<QString> used;
  int scanned = 0;
  QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString rel = path.mid(root.size());
    if (isTestFile(rel)) continue;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    ++scanned;
    const QVector<Hit> hits = fileSystemCalls(codeOnly(QString::fromUtf8(f.readAll())));
    if (hits.isEmpty()) continue;
    const QString entry = allowedEntry(rel);
    if (!entry.isEmpty()) {
      used.insert(entry);
      continue;
    }
    for (const Hit& h : hits) offences << rel + u':' + QString::number(h.line) + QStringLiteral(": ") + h.text;
  }
  EXPECT_GT(scanned, 200);
  EXPECT_TRUE(offences.isEmpty()) << "file-system calls outside the os layer (reach the path through os:: instead, "
                                     "or add the file to the allowed list with the reason why no data-path file "
                                     "passes there):\n"
                                  << offences.join(u'\n').toStdString();
  // An entry without a call any more is struck, so that the list stays the
  // list of real exceptions.
  for (auto e = allowed().constBegin(); e != allowed().constEnd(); ++e)
    EXPECT_TRUE(used.contains(e.key())) << "allowed without need: " << e.key().toStdString();
}
