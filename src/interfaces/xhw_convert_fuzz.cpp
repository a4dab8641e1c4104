// Fuzz target of the built-in converter: any bytes as the raw message (with
// the usual stylesheet) or, when they name the XSLT namespace, as the
// stylesheet (with a raw message of two registrations); what comes out is
// read as a registration file. Both files are held to the rule of every XML
// reader before libxml2 sees them.
#include "interfaces/xhwconvert.h"
#include "interfaces/xhwread.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

using namespace qv::xhw;

namespace {

const QByteArray kRaw =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xhwk:Pruefungsanmeldungen xmlns:xhwk=\"http://www.xhandwerk.de/schema\" jahr=\"2018\" zeitraum=\"SO\" "
    "zeitpunkt=\"T2/AP\" referenz=\"urn:xhwk:Pr\xc3\xbc" "fung/BGBLI/2008/1413/1/PR\">\n"
    "<xhwk:Anmeldung><xhwk:Ausbildungsnummer>1234567</xhwk:Ausbildungsnummer>"
    "<xhwk:Nachname>M\xc3\xbcller</xhwk:Nachname></xhwk:Anmeldung>\n"
    "<xhwk:Anmeldung><xhwk:Ausbildungsnummer>7654321</xhwk:Ausbildungsnummer>"
    "<xhwk:Nachname>Zweite</xhwk:Nachname></xhwk:Anmeldung>\n"
    "</xhwk:Pruefungsanmeldungen>\n";

const QByteArray kStylesheet =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
    "xmlns:xhwk=\"http://www.xhandwerk.de/schema\">\n"
    "<xsl:output method=\"xml\" encoding=\"UTF-8\"/>\n"
    "<xsl:template match=\"/xhwk:Pruefungsanmeldungen\">\n"
    "<Teilnahme jahr=\"{@jahr}\" zeitraum=\"{@zeitraum}\" zeitpunkt=\"{@zeitpunkt}\" referenz=\"{@referenz}\">\n"
    "<xsl:for-each select=\"xhwk:Anmeldung\"><Pruefling><Ausbildungsnummer><xsl:value-of "
    "select=\"xhwk:Ausbildungsnummer\"/></Ausbildungsnummer><Nachname><xsl:value-of select=\"xhwk:Nachname\"/>"
    "</Nachname></Pruefling></xsl:for-each>\n"
    "</Teilnahme>\n</xsl:template>\n</xsl:stylesheet>\n";

bool put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  if (!dir.isValid()) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const bool isStylesheet = bytes.contains("XSL/Transform");
  const QString style = dir.filePath(QStringLiteral("merat.xsl")), input = dir.filePath(QStringLiteral("Anmeldung.xml"));
  if (!put(style, isStylesheet ? bytes : kStylesheet) || !put(input, isStylesheet ? kRaw : bytes)) return 0;
  QByteArray out;
  if (!builtinTransform(style, input, dir.path() + u'/', &out)) return 0;
  RegistrationFile file;
  (void)readRegistrations(out, &file);
  return 0;
}
