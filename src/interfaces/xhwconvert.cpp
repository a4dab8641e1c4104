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

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace qv::xhw {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

int& timeoutMs() {
  static int ms = kConverterTimeoutMs;
  return ms;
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

int readCheck(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* value) { return mayRead(value) ? 1 : 0; }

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

xmlDocPtr loadDocument(const xmlChar* uri, xmlDictPtr dict, int, void*, xsltLoadType) {
  if (!mayRead(reinterpret_cast<const char*>(uri))) return nullptr;
  // Documents a stylesheet includes, imports or opens with document() are held to the same rule.
  if (scanRefuses(localPath(reinterpret_cast<const char*>(uri)), &loadComplaint())) return nullptr;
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

} // namespace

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
        if (result && ctxt->state == XSLT_STATE_OK) {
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
  }
  xmlSetGenericErrorFunc(nullptr, nullptr);
  xsltSetGenericErrorFunc(nullptr, nullptr);
  if (error) *error = complaint;
  return ok;
}

bool XMLKONVERT(desktop::Window* owner, const QString& command, const QString& chosenFile, const QString& folder) {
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
    if (builtinTransform(stylePath, words.value(2), dir, &bytes) && words.value(3) == part)
      ok = writeBytes(owner, part, bytes, true);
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
