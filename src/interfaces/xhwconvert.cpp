#include "interfaces/xhwconvert.h"

#include "interfaces/xhwfiles.h"
#include "platform/base/xmldepth.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::xhw {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

int& timeoutMs() {
  static int ms = kConverterTimeoutMs;
  return ms;
}

int& builtinTimeoutMs() {
  static int ms = kBuiltinTimeoutMs;
  return ms;
}

// 0: the default (a base amount and a multiple of the files).
qint64& builtinMemory() {
  static qint64 bytes = 0;
  return bytes;
}

// What a transformation may read: files inside this folder (canonical, with "/").
QString& readableFolder() {
  static QString folder;
  return folder;
}

// The local path of a URI or path libxml2 hands over; empty for another scheme.
QString localPath(const char* uri) {
  if (!uri) return {};
  const QString text = QString::fromUtf8(uri);
  if (text.startsWith(u'/')) return text;
  const QUrl url(text);
  if (url.isLocalFile()) return url.toLocalFile();
  if (url.scheme().isEmpty()) return QDir(readableFolder()).absoluteFilePath(text);
  return {};
}

bool mayRead(const char* uri) {
  const QString path = localPath(uri);
  if (path.isEmpty() || readableFolder().isEmpty()) return false;
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return !canonical.isEmpty() && canonical.startsWith(readableFolder());
}

bool& loadRefused();
QString& loadComplaint();

int readCheck(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* value) {
  if (mayRead(value)) return 1;
  loadRefused() = true;
  loadComplaint() += QString::fromUtf8(value) + QStringLiteral(": Die Datei liegt nicht im Import-Pfad und wird nicht gelesen.\n");
  return 0;
}

// Parse options of every document: no network, no DTD loading, no entity substitution.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;

// Whether the file holds to the rule of every XML reader (nesting, no entity
// declarations, markup the scan follows); a refusal is added to *complaint.
bool scanRefuses(const QString& path, QString* complaint) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;  // libxml2 names what it cannot read
  const base::XmlScan scan = base::xmlScan(f.readAll());
  if (scan == base::XmlScan::Ok) return false;
  if (complaint) *complaint += path + QStringLiteral(": ") + base::xmlScanReason(scan) + u'\n';
  return true;
}

QString& loadComplaint() {
  static QString complaint;
  return complaint;
}

// A document the stylesheet asked for was refused: the transformation fails
// (document() would otherwise go on with an empty node set).
bool& loadRefused() {
  static bool refused = false;
  return refused;
}

xmlDocPtr loadDocument(const xmlChar* uri, xmlDictPtr dict, int, void*, xsltLoadType) {
  if (!mayRead(reinterpret_cast<const char*>(uri))) {
    loadRefused() = true;
    loadComplaint() += QString::fromUtf8(reinterpret_cast<const char*>(uri)) +
                       QStringLiteral(": Die Datei liegt nicht im Import-Pfad und wird nicht gelesen.\n");
    return nullptr;
  }
  // Documents a stylesheet includes, imports or opens with document() are held to the same rule.
  if (scanRefuses(localPath(reinterpret_cast<const char*>(uri)), &loadComplaint())) {
    loadRefused() = true;
    return nullptr;
  }
  xmlParserCtxtPtr p = xmlNewParserCtxt();
  if (!p) return nullptr;
  if (dict) {
    if (p->dict) xmlDictFree(p->dict);
    p->dict = dict;
    xmlDictReference(dict);
  }
  xmlDocPtr doc = xmlCtxtReadFile(p, reinterpret_cast<const char*>(uri), nullptr, kParseOptions);
  xmlFreeParserCtxt(p);
  return doc;
}

xmlExternalEntityLoader& previousLoader() {
  static xmlExternalEntityLoader loader = nullptr;
  return loader;
}

// Documents, entities and DTDs load only from inside the folder, never from the network.
xmlParserInputPtr folderEntity(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  if (!mayRead(url) || !previousLoader()) return nullptr;
  return previousLoader()(url, id, ctxt);
}

// Restores the process-wide hooks of libxml2 and libxslt when a transformation ends.
class Guard {
public:
  explicit Guard(const QString& folder) {
    readableFolder() = QFileInfo(folder).canonicalFilePath() + u'/';
    previousEntityLoader_ = xmlGetExternalEntityLoader();
    previousLoader() = previousEntityLoader_;
    xmlSetExternalEntityLoader(folderEntity);
    xsltSetLoaderFunc(loadDocument);
  }
  ~Guard() {
    xsltSetLoaderFunc(nullptr);
    xmlSetExternalEntityLoader(previousEntityLoader_);
    readableFolder().clear();
  }

private:
  xmlExternalEntityLoader previousEntityLoader_;
};

void collectError(void* ctx, const char* msg, ...) {
  auto* out = static_cast<QString*>(ctx);
  char buffer[512];
  va_list args;
  va_start(args, msg);
  std::vsnprintf(buffer, sizeof buffer, msg, args);
  va_end(args);
  *out += QString::fromUtf8(buffer);
}

void problemBox(desktop::Window* owner, const QString& text) {
  desktop::infoBox(desktop::widgetOf(owner), QStringLiteral("Problem"), text);
}

QString programPath(const QString& program, const QString& folder) {
  if (program.contains(u'/')) {
    const QFileInfo f(QDir(folder).absoluteFilePath(program));
    return f.isFile() && f.isExecutable() ? f.absoluteFilePath() : QString();
  }
  return QStandardPaths::findExecutable(program);
}

// The file exists, is not empty and is no longer a raw message, as far as
// the caller's reading will tell; here only its presence counts.
bool hasOutput(const QString& path) {
  const QFileInfo f(path);
  return f.isFile() && f.size() > 0;
}

// Whether the library's complaint tells of memory that ran out.
bool ranOutOfMemory(const QString& complaint) {
  return complaint.contains(QLatin1String("Memory allocation failed"), Qt::CaseInsensitive) ||
         complaint.contains(QLatin1String("out of memory"), Qt::CaseInsensitive);
}

constexpr int kChildOutOfMemory = 3;

// What became of a child that ended by a signal: a crash of its own, or a
// signal from outside (a colleague's kill, the system shutting down).
QString signalText(int sig) {
  const QString name = QString::fromLocal8Bit(::strsignal(sig));
  switch (sig) {
    case SIGSEGV: case SIGBUS: case SIGILL: case SIGFPE: case SIGABRT: case SIGTRAP: case SIGSYS:
      return QStringLiteral("Der Konverter ist abgestürzt (Signal %1: %2); es wurde nichts übernommen.").arg(sig).arg(name);
    default:
      return QStringLiteral("Der Konverter wurde von außen beendet (Signal %1: %2); es wurde nichts übernommen.")
          .arg(sig)
          .arg(name);
  }
}

bool writeAll(int fd, const char* data, qint64 size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(qMin<qint64>(size, 1 << 20)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

// The size of the address space the process holds now (the child inherits the parent's).
qint64 addressSpaceNow() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  return std::strtoll(text, nullptr, 10) * ::sysconf(_SC_PAGESIZE);
}

// The child: bounds itself, transforms, hands over output and complaint, ends.
[[noreturn]] void runChild(const QString& stylesheet, const QString& input, const QString& folder, qint64 memory,
                           int limitMs, int outFd, int errFd);
}

void setConverterTimeout(int ms) { timeoutMs() = ms > 0 ? ms : kConverterTimeoutMs; }

QStringList converterArguments(const QString& command, const QString& input, const QString& output) {
  QStringList words = QProcess::splitCommand(command);
  for (QString& w : words) {
    if (w == u"%1") w = input;
    else if (w == u"%2") w = output;
  }
  return words;
}

bool builtinTransform(const QString& stylesheet, const QString& input, const QString& folder, QByteArray* output,
                      QString* error) {
  static const bool registered = [] {
    exsltRegisterAll();
    return true;
  }();
  (void)registered;
  QString complaint;
  xmlSetGenericErrorFunc(&complaint, collectError);
  xsltSetGenericErrorFunc(&complaint, collectError);
  bool ok = false;
  {
    Guard guard(folder);
    const QByteArray styleName = QFile::encodeName(stylesheet);
    const QByteArray inputName = QFile::encodeName(input);
    xsltStylesheetPtr style = nullptr;
    // The input and the stylesheet are held to the rule of every XML reader
    // (nesting, no entity declarations, markup the scan follows) before
    // libxml2 reads them.
    loadComplaint().clear();
    loadRefused() = false;
    if (mayRead(styleName.constData()) && !scanRefuses(stylesheet, &complaint) &&
        !(mayRead(inputName.constData()) && scanRefuses(input, &complaint))) {
      xmlDocPtr styleDoc = xmlReadFile(styleName.constData(), nullptr, kParseOptions);
      if (styleDoc) {
        style = xsltParseStylesheetDoc(styleDoc);
        if (!style) xmlFreeDoc(styleDoc);
      }
    }
    xmlDocPtr doc = style && mayRead(inputName.constData()) ? xmlReadFile(inputName.constData(), nullptr, kParseOptions)
                                                          : nullptr;
    if (style && doc) {
      xsltTransformContextPtr ctxt = xsltNewTransformContext(style, doc);
      xsltSecurityPrefsPtr sec = xsltNewSecurityPrefs();
      if (ctxt && sec) {
        xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(sec, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(sec, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(sec, XSLT_SECPREF_READ_FILE, readCheck);
        xsltSetCtxtSecurityPrefs(sec, ctxt);
        xsltSetCtxtParseOptions(ctxt, kParseOptions);
        xmlDocPtr result = xsltApplyStylesheetUser(style, doc, nullptr, nullptr, nullptr, ctxt);
        if (result && ctxt->state == XSLT_STATE_OK && !loadRefused()) {
          xmlChar* bytes = nullptr;
          int length = 0;
          if (xsltSaveResultToString(&bytes, &length, result, style) == 0) {
            if (output) *output = QByteArray(reinterpret_cast<const char*>(bytes), length);
            ok = length > 0;
          }
          xmlFree(bytes);
        }
        if (result) xmlFreeDoc(result);
      }
      if (ctxt) xsltFreeTransformContext(ctxt);
      if (sec) xsltFreeSecurityPrefs(sec);
    }
    if (doc) xmlFreeDoc(doc);
    if (style) xsltFreeStylesheet(style);
    complaint += loadComplaint();
    loadComplaint().clear();
    if (loadRefused()) ok = false;
    loadRefused() = false;
  }
  xmlSetGenericErrorFunc(nullptr, nullptr);
  xsltSetGenericErrorFunc(nullptr, nullptr);
  // A run that ran out of memory may still hand over a cut result: never a success.
  if (ranOutOfMemory(complaint)) ok = false;
  if (error) *error = complaint;
  return ok;
}

void setBuiltinLimits(int timeoutMs, qint64 memoryBytes) {
  builtinTimeoutMs() = timeoutMs > 0 ? timeoutMs : kBuiltinTimeoutMs;
  builtinMemory() = memoryBytes > 0 ? memoryBytes : 0;
}

namespace {

void runChild(const QString& stylesheet, const QString& input, const QString& folder, qint64 memory, int limitMs,
              int outFd, int errFd) {
  // The bound counts from what the process holds already (the libraries, the parent's heap).
  const qint64 base = addressSpaceNow();
  if (base > 0) {
    const rlimit space{rlim_t(base + memory), rlim_t(base + memory)};
    ::setrlimit(RLIMIT_AS, &space);
  }
  const rlim_t seconds = rlim_t(limitMs / 1000 + 2);
  const rlimit cpu{seconds, seconds + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
  int code = 1;
  try {
    QByteArray out;
    QString complaint;
    const bool ok = builtinTransform(stylesheet, input, folder, &out, &complaint);
    const QByteArray text = complaint.toUtf8().left(16 << 10);
    writeAll(errFd, text.constData(), text.size());
    if (ranOutOfMemory(complaint)) code = kChildOutOfMemory;
    else if (ok && writeAll(outFd, out.constData(), out.size())) code = 0;
  } catch (const std::bad_alloc&) {
    code = kChildOutOfMemory;
  }
  ::_exit(code);
}

} // namespace

TransformEnd boundedTransform(const QString& stylesheet, const QString& input, const QString& folder,
                              QByteArray* output, QString* error) {
  const qint64 memory = builtinMemory() > 0 ? builtinMemory()
                                            : kBuiltinMemoryBase + kBuiltinMemoryPerInputByte *
                                                                       (QFileInfo(stylesheet).size() + QFileInfo(input).size());
  const int limitMs = builtinTimeoutMs();
  const auto end = [&](TransformEnd e, const QString& why) {
    if (error) *error = why;
    return e;
  };
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return end(TransformEnd::Failed, QStringLiteral("Der Konverter konnte nicht gestartet werden."));
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return end(TransformEnd::Failed, QStringLiteral("Der Konverter konnte nicht gestartet werden."));
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    runChild(stylesheet, input, folder, memory, limitMs, outPipe[1], errPipe[1]);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (child < 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return end(TransformEnd::Failed, QStringLiteral("Der Konverter konnte nicht gestartet werden."));
  }
  // Reads both pipes while the child runs; the window's events go on.
  QByteArray out, complaint;
  bool outOpen = true, errOpen = true, killedForTime = false, killedForSize = false;
  QElapsedTimer clock;
  clock.start();
  while (outOpen || errOpen) {
    if (clock.elapsed() > limitMs) {
      killedForTime = true;
      break;
    }
    pollfd fds[2] = {{outPipe[0], outOpen ? short(POLLIN) : short(0), 0}, {errPipe[0], errOpen ? short(POLLIN) : short(0), 0}};
    const int n = ::poll(fds, 2, 50);
    if (n < 0 && errno != EINTR) break;
    char buffer[65536];
    for (int k = 0; k < 2; ++k) {
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
      if (got > 0) {
        QByteArray& into = k == 0 ? out : complaint;
        // The output is bounded like the child's memory; the complaint by a few KB.
        if (into.size() + got > (k == 0 ? memory : qint64(64 << 10))) {
          if (k == 0) killedForSize = true;
          else continue;
        } else {
          into.append(buffer, got);
        }
      } else if (got == 0 || errno != EINTR) {
        (k == 0 ? outOpen : errOpen) = false;
      }
    }
    if (killedForSize) break;
    desktop::pumpEvents();
  }
  if (killedForTime || killedForSize) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  const QString libraryText = QString::fromUtf8(complaint).trimmed();
  const QString seconds = QString::number((limitMs + 999) / 1000);
  if (killedForTime || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
    return end(TransformEnd::TimedOut,
               QStringLiteral("Der Konverter wurde nach %1 Sekunden abgebrochen.").arg(seconds));
  const QString memoryText = QStringLiteral("Der Konverter hat mehr als %1 MB Speicher gebraucht und wurde abgebrochen "
                                            "(Memory allocation failed).")
                                 .arg(memory >> 20);
  // The memory sentence only where the memory bound was the cause: the output
  // past it, or the child's own report of an allocation that failed.
  if (killedForSize || (WIFEXITED(status) && WEXITSTATUS(status) == kChildOutOfMemory) ||
      (WIFEXITED(status) && WEXITSTATUS(status) != 0 && ranOutOfMemory(libraryText)))
    return end(TransformEnd::OutOfMemory, memoryText);
  if (WIFSIGNALED(status)) return end(TransformEnd::Failed, signalText(WTERMSIG(status)));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.isEmpty())
    return end(TransformEnd::Failed, libraryText.left(2000));
  if (output) *output = out;
  return end(TransformEnd::Ok, QString());
}

bool XMLKONVERT(desktop::Window* owner, const QString& command, const QString& chosenFile, const QString& folder,
                QString* reason) {
  if (reason) reason->clear();
  const QString dir = QDir(folder).absolutePath() + u'/';
  const QString target = dir + kConvertedName;
  // A name of our own beside the target: a stale or half-written output is never read.
  const QString part = dir + QStringLiteral(".") + kConvertedName + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
  os::removeFile(part);
  const QStringList words = converterArguments(command, chosenFile, part);
  if (words.isEmpty()) return false;
  bool ok = false;
  if (words.first() == kBuiltinConverter) {
    // xslt <stylesheet> <input> <output>
    const QString style = words.value(1);
    const QString stylePath = style.isEmpty() ? QString() : QDir(dir).absoluteFilePath(style);
    if (stylePath.isEmpty() || !QFileInfo(stylePath).isFile()) {
      problemBox(owner, QStringLiteral("Die nachfolgend aufgeführten Dateien werden im Import-Pfad der XML-Dateien benötigt.") +
                            kCrLf + u'"' + (style.isEmpty() ? QStringLiteral("merat.xsl") : style) + u'"');
      return false;
    }
    QByteArray bytes;
    desktop::pumpEvents();
    QString why;
    if (boundedTransform(stylePath, words.value(2), dir, &bytes, &why) == TransformEnd::Ok && words.value(3) == part)
      ok = writeBytes(owner, part, bytes, true);
    else if (reason)
      *reason = why;
  } else {
    const QString program = programPath(words.first(), dir);
    if (program.isEmpty()) {
      problemBox(owner, QStringLiteral("JAVA wird für das Ausführen der XML-Datei-Konvertierung auf diesem Rechner benötigt.") +
                            kCrLf +
                            QStringLiteral("Installieren Sie JAVA oder importieren Sie eine bereits an anderer Stelle konvertierte Datei."));
      return false;
    }
    const os::ProcessResult r = os::runProcess(program, words.mid(1), dir, timeoutMs(), [] { desktop::pumpEvents(); });
    ok = r.started && r.finished && !r.timedOut && r.exitCode == 0;
  }
  if (ok && hasOutput(part)) ok = os::renameReplacing(part, target);
  else ok = false;
  os::removeFile(part);
  return ok;
}

} // namespace qv::xhw
