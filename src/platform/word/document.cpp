/*
 * Reads, edits and writes WordprocessingML packages (.docx, .dotx). Loading parses the parts with
 * pugixml, refuses DTDs and deep nesting, strips macro projects and every reference that points
 * outside the package, and indexes bookmarks, drawing, VML and relationship ids in a DocumentData.
 * Document forwards each edit to that data: a cursor Point and a Mode (collapsed, bookmark ranges,
 * whole story) decide where typing, formatting and the insertion of another file land, and
 * insertFile copies another document's body, parts, styles and lists under fresh ids. Styles,
 * numbering and settings are parsed only on first use; toBytes serializes the changed parts back
 * into the package and zips it.
 */
#include "platform/word/document.h"

#include "platform/word/package.h"
#include "platform/word/protection.h"
#include "platform/base/xmldepth.h"
#include "platform/os/datagate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <sys/stat.h>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <unordered_map>
#include <vector>

namespace qv::word {

namespace {

using pugi::xml_attribute;
using pugi::xml_document;
using pugi::xml_node;

const char kNsW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char kNsR[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char kNsPkgRels[] = "http://schemas.openxmlformats.org/package/2006/relationships";
const char kNsCt[] = "http://schemas.openxmlformats.org/package/2006/content-types";
const char kRelBase[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kRelOfficeDocument = std::string(kRelBase) + "officeDocument";
const std::string kRelStyles = std::string(kRelBase) + "styles";
const std::string kRelNumbering = std::string(kRelBase) + "numbering";
const std::string kRelSettings = std::string(kRelBase) + "settings";
const char kCtDocument[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const char kCtStyles[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
const char kCtNumbering[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";
const char kCtSettings[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";
const char kCtRels[] = "application/vnd.openxmlformats-package.relationships+xml";

// Relationship types of macro projects and their parts: dropped from documents.
bool isMacroRelationship(const std::string& type) {
  // Matched by substring, so these names count after any relationship base; makeDocument drops
  // such relationships together with the parts they name.
  return type.find("/vbaProject") != std::string::npos || type.find("/attachedToolbars") != std::string::npos ||
         type.find("/wordVbaData") != std::string::npos;
}

// Element orders the schema fixes (children not named keep their place after the named ones).
const std::vector<std::string> kRunPropsOrder = {
    "w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps", "w:smallCaps", "w:strike", "w:dstrike",
    "w:outline", "w:shadow", "w:emboss", "w:imprint", "w:noProof", "w:snapToGrid", "w:vanish", "w:webHidden",
    "w:color", "w:spacing", "w:w", "w:kern", "w:position", "w:sz", "w:szCs", "w:highlight", "w:u", "w:effect",
    "w:bdr", "w:shd", "w:fitText", "w:vertAlign", "w:rtl", "w:cs", "w:em", "w:lang", "w:eastAsianLayout",
    "w:specVanish", "w:oMath"};
const std::vector<std::string> kParaPropsOrder = {
    "w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr", "w:widowControl", "w:numPr",
    "w:suppressLineNumbers", "w:pBdr", "w:shd", "w:tabs", "w:suppressAutoHyphens", "w:kinsoku", "w:wordWrap",
    "w:overflowPunct", "w:topLinePunct", "w:autoSpaceDE", "w:autoSpaceDN", "w:bidi", "w:adjustRightInd",
    "w:snapToGrid", "w:spacing", "w:ind", "w:contextualSpacing", "w:mirrorIndents", "w:suppressOverlap", "w:jc",
    "w:textDirection", "w:textAlignment", "w:textboxTightWrap", "w:outlineLvl", "w:divId", "w:cnfStyle", "w:rPr",
    "w:sectPr", "w:pPrChange"};
const std::vector<std::string> kSectPropsOrder = {
    "w:headerReference", "w:footerReference", "w:footnotePr", "w:endnotePr", "w:type", "w:pgSz", "w:pgMar",
    "w:paperSrc", "w:pgBorders", "w:lnNumType", "w:pgNumType", "w:cols", "w:formProt", "w:vAlign", "w:noEndnote",
    "w:titlePg", "w:textDirection", "w:bidi", "w:rtlGutter", "w:docGrid", "w:printerSettings", "w:sectPrChange"};
// Names are compared as literal qualified names, so the entries with other prefixes ("m:", "sl:")
// rank as listed only where the settings part uses exactly those prefixes; elsewhere they count as
// unnamed.
const std::vector<std::string> kSettingsOrder = {
    "w:writeProtection", "w:view", "w:zoom", "w:removePersonalInformation", "w:removeDateAndTime",
    "w:doNotDisplayPageBoundaries", "w:displayBackgroundShape", "w:printPostScriptOverText",
    "w:printFractionalCharacterWidth", "w:printFormsData", "w:embedTrueTypeFonts", "w:embedSystemFonts",
    "w:saveSubsetFonts", "w:saveFormsData", "w:mirrorMargins", "w:alignBordersAndEdges",
    "w:bordersDoNotSurroundHeader", "w:bordersDoNotSurroundFooter", "w:gutterAtTop", "w:hideSpellingErrors",
    "w:hideGrammaticalErrors", "w:activeWritingStyle", "w:proofState", "w:formsDesign", "w:attachedTemplate",
    "w:linkStyles", "w:stylePaneFormatFilter", "w:stylePaneSortMethod", "w:documentType", "w:mailMerge",
    "w:revisionView", "w:trackRevisions", "w:doNotTrackMoves", "w:doNotTrackFormatting", "w:documentProtection",
    "w:autoFormatOverride", "w:styleLockTheme", "w:styleLockQFSet", "w:defaultTabStop", "w:autoHyphenation",
    "w:consecutiveHyphenLimit", "w:hyphenationZone", "w:doNotHyphenateCaps", "w:showEnvelope", "w:summaryLength",
    "w:clickAndTypeStyle", "w:defaultTableStyle", "w:evenAndOddHeaders", "w:bookFoldRevPrinting",
    "w:bookFoldPrinting", "w:bookFoldPrintingSheets", "w:drawingGridHorizontalSpacing",
    "w:drawingGridVerticalSpacing", "w:displayHorizontalDrawingGridEvery", "w:displayVerticalDrawingGridEvery",
    "w:doNotUseMarginsForDrawingGridOrigin", "w:drawingGridHorizontalOrigin", "w:drawingGridVerticalOrigin",
    "w:doNotShadeFormData", "w:noPunctuationKerning", "w:characterSpacingControl", "w:printTwoOnOne",
    "w:strictFirstAndLastChars", "w:noLineBreaksAfter", "w:noLineBreaksBefore", "w:savePreviewPicture",
    "w:doNotValidateAgainstSchema", "w:saveInvalidXml", "w:ignoreMixedContent", "w:alwaysShowPlaceholderText",
    "w:doNotDemarcateInvalidXml", "w:saveXmlDataOnly", "w:useXSLTWhenSaving", "w:saveThroughXslt",
    "w:showXMLTags", "w:alwaysMergeEmptyNamespace", "w:updateFields", "w:hdrShapeDefaults", "w:footnotePr",
    "w:endnotePr", "w:compat", "w:docVars", "w:rsids", "m:mathPr", "w:attachedSchema", "w:themeFontLang",
    "w:clrSchemeMapping", "w:doNotIncludeSubdocsInStats", "w:doNotAutoCompressPictures", "w:forceUpgrade",
    "w:captions", "w:readModeInkLockDown", "w:smartTagType", "sl:schemaLibrary", "w:shapeDefaults",
    "w:doNotEmbedSmartTags", "w:decimalSymbol", "w:listSeparator"};

// The child named name of parent, made at its place in order when missing.
xml_node ensureChild(xml_node parent, const char* name, const std::vector<std::string>& order) {
  if (xml_node c = parent.child(name)) return c;
  // A name missing from order ranks order.size(), after every listed one: an unlisted new child is
  // therefore appended, and a listed one goes before any unlisted children.
  const auto rank = [&](const char* n) {
    auto it = std::find(order.begin(), order.end(), n);
    return it == order.end() ? int(order.size()) : int(it - order.begin());
  };
  const int mine = rank(name);
  for (xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    // Only elements are ranked; text and comments are passed over. Example in run properties
    // holding w:b and w:sz: w:color ranks 18, w:b 2 and w:sz 23, so w:color goes before w:sz. An
    // existing child is returned where it stands, even out of order.
    if (c.type() == pugi::node_element && rank(c.name()) > mine) return parent.insert_child_before(name, c);
  }
  return parent.append_child(name);
}

void setAttr(xml_node node, const char* name, const char* value) {
  xml_attribute a = node.attribute(name);
  if (!a) a = node.append_attribute(name);
  a.set_value(value);
}
void setAttr(xml_node node, const char* name, const std::string& value) { setAttr(node, name, value.c_str()); }

// Compares the qualified name as written, so an element bound to another prefix than the literal
// one is never matched; load therefore insists on the "w" prefix.
bool named(xml_node n, const char* name) { return n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0; }

bool isPropertyElement(xml_node n) {
  static const std::set<std::string> props = {"w:pPr", "w:rPr", "w:tblPr", "w:tblGrid", "w:trPr", "w:tcPr",
                                              "w:sectPr", "w:sdtPr", "w:sdtEndPr", "w:tblPrEx"};
  return n.type() == pugi::node_element && props.count(n.name());
}

bool isMarker(xml_node n) {
  static const std::set<std::string> markers = {"w:bookmarkStart", "w:bookmarkEnd", "w:permStart", "w:permEnd",
                                                "w:commentRangeStart", "w:commentRangeEnd", "w:proofErr"};
  return n.type() == pugi::node_element && markers.count(n.name());
}

// The paragraph holding n (n itself when it is one), stopping at story borders.
xml_node paragraphOf(xml_node n) {
  // Stopping at body, cell and text-box content means a node that sits in a cell or text box but
  // outside any paragraph gives no paragraph, rather than the paragraph that anchors the text box.
  for (; n; n = n.parent()) {
    if (named(n, "w:p")) return n;
    if (named(n, "w:body") || named(n, "w:tc") || named(n, "w:txbxContent")) return {};
  }
  return {};
}

// n itself counts as contained.
bool contains(xml_node ancestor, xml_node n) {
  for (; n; n = n.parent())
    if (n == ancestor) return true;
  return false;
}

// Document order: the next node after n without entering n.
xml_node nextSkipping(xml_node n) {
  while (n && !n.next_sibling()) n = n.parent();
  return n ? n.next_sibling() : xml_node();
}
xml_node nextInOrder(xml_node n) { return n.first_child() ? n.first_child() : nextSkipping(n); }
// The reverse of nextInOrder: the deepest last descendant of the previous sibling, otherwise the
// parent.
xml_node prevInOrder(xml_node n) {
  if (xml_node p = n.previous_sibling()) {
    while (p.last_child()) p = p.last_child();
    return p;
  }
  return n.parent();
}

// The first child of a paragraph after its properties.
xml_node firstContent(xml_node p) {
  // The answer may be a bookmark or other marker; null for a paragraph that holds only properties.
  xml_node c = p.first_child();
  while (c && named(c, "w:pPr")) c = c.next_sibling();
  return c;
}

bool hasContent(xml_node p) {
  for (xml_node c = p.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && !named(c, "w:pPr") && !isMarker(c)) return true;
  return false;
}

// Whether the last content of the paragraph is a page break (markers after it aside).
bool endsWithPageBreak(xml_node p) {
  // Trailing markers and paragraph properties are passed over; the last run then decides by its
  // last child other than rPr. A run holding only rPr gives no answer, so the run before it is
  // looked at; any other element, a hyperlink say, gives false.
  for (xml_node c = p.last_child(); c; c = c.previous_sibling()) {
    if (c.type() != pugi::node_element || named(c, "w:pPr") || isMarker(c)) continue;
    if (!named(c, "w:r")) return false;
    for (xml_node k = c.last_child(); k; k = k.previous_sibling()) {
      if (k.type() != pugi::node_element || named(k, "w:rPr")) continue;
      return named(k, "w:br") && std::strcmp(k.attribute("w:type").value(), "page") == 0;
    }
  }
  return false;
}

// The closest mc:Choice or mc:Fallback above n (the branch of a drawing and its VML copy).
xml_node alternateBranch(xml_node n) {
  for (; n; n = n.parent())
    if (named(n, "mc:Choice") || named(n, "mc:Fallback")) return n;
  return {};
}

// Bookmark names are keyed case-folded, so lookups ignore case; both overloads must fold alike for
// an indexed start to be found again.
QString keyOf(const QString& name) { return name.toCaseFolded(); }
QString keyOf(const char* name) { return QString::fromUtf8(name).toCaseFolded(); }

std::string twips(double points) { return std::to_string(pointsToTwips(points)); }

struct StringWriter : pugi::xml_writer {
  QByteArray out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
};

QByteArray serialize(const xml_document& doc) {
  StringWriter w;
  // format_no_declaration only keeps pugixml from adding a declaration of its own; a declaration
  // node kept by parse (parse_declaration) or added by addDeclaration is written as it stands.
  // format_raw adds no indentation, so whitespace inside text is unchanged.
  doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return w.out;
}

void addDeclaration(xml_document& doc) {
  // Prepended, so the declaration precedes the root element however late it is added.
  xml_node decl = doc.prepend_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  decl.append_attribute("standalone") = "yes";
}

// The prefix bound to uri on the element (without the colon), or empty.
std::string prefixOf(xml_node root, const char* uri) {
  // Only declarations on this element are seen, not ones made deeper in the tree; the default
  // namespace (a plain xmlns) yields nothing.
  for (xml_attribute a : root.attributes()) {
    const std::string name = a.name();
    if (name.rfind("xmlns:", 0) == 0 && std::strcmp(a.value(), uri) == 0) return name.substr(6);
  }
  return {};
}

// Namespace declarations written on the root of the blank document, as pairs of attribute name and
// URI; each string must fit its fixed slot of 80 chars including the terminator.
const char kBlankNamespaces[][2][80] = {
    {"xmlns:wpc", "http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas"},
    {"xmlns:mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
    {"xmlns:o", "urn:schemas-microsoft-com:office:office"},
    {"xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
    {"xmlns:m", "http://schemas.openxmlformats.org/officeDocument/2006/math"},
    {"xmlns:v", "urn:schemas-microsoft-com:vml"},
    {"xmlns:wp14", "http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing"},
    {"xmlns:wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
    {"xmlns:w10", "urn:schemas-microsoft-com:office:word"},
    {"xmlns:w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
    {"xmlns:w14", "http://schemas.microsoft.com/office/word/2010/wordml"},
    {"xmlns:wpg", "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup"},
    {"xmlns:wpi", "http://schemas.microsoft.com/office/word/2010/wordprocessingInk"},
    {"xmlns:wne", "http://schemas.microsoft.com/office/word/2006/wordml"},
    {"xmlns:wps", "http://schemas.microsoft.com/office/word/2010/wordprocessingShape"},
};

// --- references outside the package ------------------------------------------
// A template or start document may point outside itself: a remote template
// (attachedTemplate), linked pictures, frames and sub-documents, an altChunk
// with foreign content, links to files, fields that fetch text or pictures
// (INCLUDEPICTURE, INCLUDETEXT, LINK, DDE, ...). Word follows them whenever a
// record is opened, so they would reach every record and certificate made
// from the template. They are dropped when a package is read, as macro
// projects are: what a field showed stays as plain content, a link's text as
// text. Web links (http, https, mailto) a reader has to click stay.

const char kNsRStrict[] = "http://purl.oclc.org/ooxml/officeDocument/relationships";

// Whether a relationship target names something outside the package: a
// target mode "External", or a target with a scheme ("http:", "file:",
// "C:"), a network path ("\\server", "//server") or a backslash.
bool namesOutside(const char* mode, const std::string& untrimmed) {
  if (QString::fromUtf8(mode).compare(QLatin1String("External"), Qt::CaseInsensitive) == 0) return true;
  // Word reads an address without the blanks around it ("  http://..."): so is it judged.
  const std::string target = QString::fromUtf8(untrimmed.c_str()).trimmed().toStdString();
  // Any backslash counts as outside, also one inside a relative path.
  if (target.rfind("//", 0) == 0 || target.find('\\') != std::string::npos) return true;
  size_t i = 0;
  if (i < target.size() && std::isalpha(static_cast<unsigned char>(target[i]))) {
    while (i < target.size() && (std::isalnum(static_cast<unsigned char>(target[i])) || target[i] == '+' ||
                                 target[i] == '-' || target[i] == '.'))
      ++i;
    if (i < target.size() && target[i] == ':') return true;
  }
  return false;
}

// A web address a reader opens by clicking: http, https or mailto.
bool isWebAddress(const std::string& target) {
  const QString t = QString::fromUtf8(target.c_str()).trimmed();
  for (const char* scheme : {"http://", "https://", "mailto:"})
    if (t.startsWith(QLatin1String(scheme), Qt::CaseInsensitive) && t.size() > int(std::strlen(scheme))) return true;
  return false;
}

bool isHyperlinkRelationship(const std::string& type) {
  return type.size() >= 10 && type.compare(type.size() - 10, 10, "/hyperlink") == 0;
}

// The words of a field instruction: switches and arguments, quotes removed.
QStringList fieldWords(const QString& instruction) {
  QStringList words;
  QString word;
  bool quoted = false, any = false;
  for (QChar c : instruction) {
    if (c == u'"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && c.isSpace()) {
      if (any) words << word;
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words << word;
  return words;
}

// Whether a field fetches its content from outside the document: the
// including and linking fields always; HYPERLINK unless it goes to a bookmark
// of the document (\l) or to a web address.
bool fetchesFromOutside(const QString& instruction) {
  const QStringList words = fieldWords(instruction);
  if (words.isEmpty()) return false;
  const QString kind = words.first().toUpper();
  static const QStringList outside = {QStringLiteral("INCLUDEPICTURE"), QStringLiteral("INCLUDETEXT"),
                                      QStringLiteral("INCLUDE"),        QStringLiteral("IMPORT"),
                                      QStringLiteral("LINK"),           QStringLiteral("DDE"),
                                      QStringLiteral("DDEAUTO"),        QStringLiteral("RD"),
                                      QStringLiteral("DATABASE")};
  if (outside.contains(kind)) return true;
  if (kind != QLatin1String("HYPERLINK")) return false;
  for (qsizetype i = 1; i < words.size(); ++i) {
    const QString w = words[i];
    if (w.compare(QLatin1String("\\l"), Qt::CaseInsensitive) == 0) {
      ++i;  // the bookmark
      continue;
    }
    if (w.startsWith(u'\\')) {
      // A two-letter switch whose letter is m, n, o or t also skips the word after it; any other
      // switch is passed over alone.
      if (w.size() == 2 && QStringLiteral("mnot").contains(w.at(1).toLower())) ++i;  // switches with an argument
      continue;
    }
    return !isWebAddress(w.toStdString());
  }
  return false;
}

bool isXmlPartName(const std::string& name) {
  const QString lower = QString::fromStdString(name).toLower();
  return lower.endsWith(QLatin1String(".xml"));
}

// "word/_rels/document.xml.rels" -> "word/document.xml"; "_rels/.rels" -> "".
std::string sourceOfRels(const std::string& rels) {
  // Built on partFolder, which for the examples above gives the folder with its trailing slash
  // ("word/_rels/"); both the "_rels/" folder and the ".rels" suffix are required, anything else
  // yields empty.
  const std::string folder = partFolder(rels);
  if (folder.size() < 6 || folder.compare(folder.size() - 6, 6, "_rels/") != 0) return {};
  const std::string file = rels.substr(folder.size());
  if (file.size() < 5 || file.compare(file.size() - 5, 5, ".rels") != 0) return {};
  return folder.substr(0, folder.size() - 6) + file.substr(0, file.size() - 5);
}

bool isRelsPartName(const std::string& name) {
  const std::string folder = partFolder(name);
  // The file name after the "_rels/" folder must have at least five characters and end in ".rels",
  // so "_rels/.rels" itself qualifies.
  return folder.size() >= 6 && folder.compare(folder.size() - 6, 6, "_rels/") == 0 && name.size() > folder.size() + 5 - 1 &&
         name.compare(name.size() - 5, 5, ".rels") == 0;
}

// What a part holds that may point outside: fields, foreign chunks, sub-documents.
bool mayHoldOutsideContent(const QByteArray& bytes) {
  // A byte scan before parsing: a part without any of these strings is left unparsed, and a match
  // only costs a parse. The strings carry no prefix, so any namespace prefix matches.
  return bytes.contains("instrText") || bytes.contains("fldSimple") || bytes.contains("altChunk") ||
         bytes.contains("subDoc") || bytes.contains("imagedata") || bytes.contains("src=") || bytes.contains("href=");
}

// Ancestors only; n itself is not checked.
bool hasMarkedAncestor(xml_node n, const std::set<xml_node>& marked) {
  for (n = n.parent(); n; n = n.parent())
    if (marked.count(n)) return true;
  return false;
}

// Removes from one part what points outside: attributes naming the dropped
// relationships (the element itself where it is nothing without them),
// foreign chunks and sub-documents (their relationship ids go to chunkIds),
// and the fields that fetch from outside, whose shown result stays. True when
// the part changed.
bool dropOutsideContent(xml_document& doc, const std::set<std::string>& dropped, std::set<std::string>* chunkIds) {
  xml_node root = doc.document_element();
  if (!root) return false;
  // Only declarations on the root are read, for both the transitional and the strict relationships
  // namespace; attributes under those prefixes, and o:relid, are taken as relationship references.
  std::set<std::string> relPrefixes;
  for (xml_attribute a : root.attributes()) {
    const std::string name = a.name();
    if (name.rfind("xmlns:", 0) == 0 && (std::strcmp(a.value(), kNsR) == 0 || std::strcmp(a.value(), kNsRStrict) == 0))
      relPrefixes.insert(name.substr(6));
  }
  auto isRelAttribute = [&](xml_attribute a) {
    const std::string name = a.name();
    const size_t colon = name.find(':');
    return (colon != std::string::npos && relPrefixes.count(name.substr(0, colon))) || name == "o:relid";
  };
  auto relIdOf = [&](xml_node n) -> std::string {
    for (xml_attribute a : n.attributes())
      if (isRelAttribute(a)) return a.value();
    return {};
  };

  // Nothing is removed during the walk; these lists and sets collect what goes, so the walk never
  // steps onto a freed node.
  std::vector<std::pair<xml_node, std::string>> attributes;  // to remove
  std::set<xml_node> removed;                                // elements to remove whole
  std::vector<xml_node> unwrap;                              // simple fields: keep their result
  std::vector<xml_node> emptiedRuns;                         // runs that lose a field character
  struct Field {
    xml_node begin, separate;
    QString instruction;
  };
  std::vector<Field> open;
  std::vector<std::pair<Field, xml_node>> outsideFields;  // with their end

  // One walk in document order. Field characters nest through the open stack: begin pushes,
  // separate marks the innermost field, end pops it and judges the finished field by its gathered
  // instruction.
  for (xml_node n = root; n; n = nextInOrder(n)) {
    if (n.type() != pugi::node_element) continue;
    // Chunks and sub-documents go whole, whether their relationship was dropped or not; their ids
    // are reported so the caller can drop relationship and part as well.
    if (named(n, "w:altChunk") || named(n, "w:subDoc")) {
      if (const std::string id = relIdOf(n); !id.empty() && chunkIds) chunkIds->insert(id);
      removed.insert(n);
      continue;
    }
    for (xml_attribute a : n.attributes()) {
      if (isRelAttribute(a) && dropped.count(a.value())) {
        // Only attributes naming a dropped relationship count here: w:attachedTemplate and
        // c:externalData then go whole, anything inside a w:mailMerge takes the whole mail merge
        // with it, and elsewhere only the attribute goes.
        if (named(n, "w:attachedTemplate") || named(n, "c:externalData")) {
          removed.insert(n);
        } else if (xml_node merge = [&] {
                     for (xml_node p = n; p; p = p.parent())
                       if (named(p, "w:mailMerge")) return p;
                     return xml_node();
                   }()) {
          removed.insert(merge);  // a mail merge without its data source
        } else {
          attributes.push_back({n, a.name()});
        }
      } else if (std::strncmp(n.name(), "v:", 2) == 0 &&
                 (std::strcmp(a.name(), "src") == 0 || std::strcmp(a.name(), "o:href") == 0 ||
                  std::strcmp(a.name(), "o:althref") == 0) &&
                 namesOutside("", a.value())) {
        attributes.push_back({n, a.name()});  // a VML picture (imagedata, image, fill, ...) named by its address
      } else if (std::strncmp(n.name(), "v:", 2) == 0 && std::strcmp(a.name(), "href") == 0 &&
                 namesOutside("", a.value()) && !isWebAddress(a.value())) {
        attributes.push_back({n, a.name()});  // a VML shape's click link to a file or program
      }
    }
    // A simple field keeps its shown result: it is unwrapped below, its children taking its place.
    if (named(n, "w:fldSimple") && fetchesFromOutside(QString::fromUtf8(n.attribute("w:instr").value()))) {
      unwrap.push_back(n);
    } else if (named(n, "w:fldChar")) {
      const char* type = n.attribute("w:fldCharType").value();
      if (std::strcmp(type, "begin") == 0) {
        open.push_back({n, {}, {}});
      } else if (std::strcmp(type, "separate") == 0 && !open.empty()) {
        open.back().separate = n;
      } else if (std::strcmp(type, "end") == 0 && !open.empty()) {
        const Field f = open.back();
        open.pop_back();
        if (fetchesFromOutside(f.instruction)) outsideFields.push_back({f, n});
      }
    } else if ((named(n, "w:instrText") || named(n, "w:delInstrText")) && !open.empty() && !open.back().separate) {
      open.back().instruction += QString::fromUtf8(n.text().get());
    }
  }

  // A field that fetches from outside: its instruction goes (the runs from its
  // start to its result), so do its field characters; its result stays.
  for (const auto& [f, end] : outsideFields) {
    const xml_node beginRun = f.begin.parent();
    // The instruction goes: every run after the begin run up to the run of the separate mark, or
    // of the end when there is none. Runs are stepped over whole, while other elements such as a
    // hyperlink are entered so the runs inside them are found.
    const xml_node stop = f.separate ? f.separate.parent() : end.parent();
    for (xml_node n = nextSkipping(beginRun); n && n != stop; n = named(n, "w:r") ? nextSkipping(n) : nextInOrder(n))
      if (named(n, "w:r") && !contains(n, stop)) removed.insert(n);
    // The field characters themselves go; their runs are remembered and dropped below only if
    // nothing else is left in them.
    for (xml_node c : {f.begin, f.separate, end}) {
      if (!c) continue;
      removed.insert(c);
      emptiedRuns.push_back(c.parent());
    }
  }

  // Computed before the runs are judged; an emptied run only ever comes with a removed field
  // character, so it cannot change the answer.
  const bool changed = !attributes.empty() || !removed.empty() || !unwrap.empty();
  for (auto [n, name] : attributes)
    if (!removed.count(n) && !hasMarkedAncestor(n, removed)) n.remove_attribute(name.c_str());
  for (xml_node f : unwrap) {
    if (hasMarkedAncestor(f, removed)) continue;
    xml_node parent = f.parent();
    while (xml_node c = f.first_child()) parent.insert_move_before(c, f);
    parent.remove_child(f);
  }
  std::set<xml_node> gone = removed;
  // A run goes when every element child other than rPr is gone. Example: a run of rPr and a begin
  // fldChar goes; a run of an fldChar and a w:t keeps its text.
  for (xml_node run : emptiedRuns) {
    if (gone.count(run) || hasMarkedAncestor(run, gone)) continue;
    bool content = false;
    for (xml_node c = run.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element && !named(c, "w:rPr") && !gone.count(c)) content = true;
    if (!content) gone.insert(run);
  }
  // Only the outermost nodes are removed: removing a node frees its subtree, so removing a
  // descendant after its ancestor would touch a node that no longer exists.
  std::vector<xml_node> outermost;
  for (xml_node n : gone)
    if (!hasMarkedAncestor(n, gone)) outermost.push_back(n);
  for (xml_node n : outermost) n.parent().remove_child(n);
  return changed;
}


} // namespace

// Twentieths of a point, rounded half away from zero: 12.5 pt gives 250, 0.125 pt (2.5) gives 3
// and -0.125 pt gives -3.
int pointsToTwips(double points) {
  const double t = points * 20.0;
  return int(t < 0 ? -std::floor(-t + 0.5) : std::floor(t + 0.5));
}

// ---------------------------------------------------------------------------
// The data of one document.

struct Point {
  xml_node parent;  // a paragraph (or an inline container inside one)
  // A child of parent when set; typing, splitting and new markers all put their nodes before it.
  xml_node before;  // new content goes before it; null: at the end
};

struct Range {
  xml_node start, end;
};

// The parsed package and all state the edits need: parts, indexes of ids and bookmarks, the cursor
// and its mode; the flags below tell toBytes which parts to write back.
class DocumentData {
public:
  Package pkg;
  std::string mainName;
  xml_document main, styles, numbering, settings, contentTypes, mainRels;
  // Styles, numbering and settings are parsed only on first use through wordPart; the loaded flag
  // keeps a second call from parsing again.
  bool stylesLoaded = false, numberingLoaded = false, settingsLoaded = false;
  // Set by any change to the matching part; toBytes writes a word part back only when it is both
  // loaded and dirty.
  bool stylesDirty = false, numberingDirty = false, settingsDirty = false, contentTypesDirty = false, relsDirty = false;
  // The prefix the main part binds to the relationships namespace; relationship attributes of
  // inserted markup are renamed to it.
  std::string rPrefix = "r";
  xml_node body;

  Point cursor;
  // Collapsed types at cursor; Bookmark types into every range of the bookmark last gone to;
  // WholeStory makes formats apply to the whole body and sends typing to its end.
  enum class Mode { Collapsed, Bookmark, WholeStory } mode = Mode::Collapsed;
  std::vector<Range> ranges;
  // Font for the next typing at the cursor; empty and 0 mean none. homeKey, goToBookmark and
  // insert clear them.
  QString cursorFontName;
  double cursorFontSize = 0;

  // One name can have several starts, one per rendering of a text box; ends are keyed by their
  // w:id string.
  std::unordered_map<QString, std::vector<xml_node>> starts;   // by folded name
  std::unordered_map<std::string, std::vector<xml_node>> ends;  // by id
  // One above the largest id seen, so a new bookmark never reuses one; an id that is no number
  // counts as 0.
  long long nextBookmarkId = 0;
  long long nextDocPrId = 1;
  // VML shapes (the fallback of a drawing for older readers): their ids,
  // unique in the document, and the next free number of "_x0000_s<n>".
  std::set<std::string> vmlIds;
  long long nextVmlSpid = 1025;
  // Every Id of the main part's relationships, including those added since; newRelId only hands
  // out ids not in it.
  std::set<std::string> relIds;
  std::unordered_map<std::string, xml_node> styleById;
  long long nextNumId = 1, nextAbstractNumId = 0;
  bool numberingIndexed = false;

  QString file;  // source file, for messages
  QString error;
  QStringList warnings;
  bool droppedChunks = false;  // the package held foreign chunks (altChunk), dropped when it was read

  // A file insertFile has read, kept under its absolute path and used again while its modification
  // time and size stay the same.
  struct CachedSource {
    QDateTime modified;
    qint64 size = 0;
    std::unique_ptr<DocumentData> data;
  };
  std::map<QString, CachedSource> sources;

  // --- loading -------------------------------------------------------------
  bool parse(const std::string& name, xml_document& doc, QString* err) const {
    // The DTD check is a byte search made before parsing; parse_doctype is cleared from the flags
    // as well.
    const QByteArray& bytes = pkg.part(name);
    if (bytes.contains("<!DOCTYPE") || bytes.contains("<!ENTITY")) {
      *err = QStringLiteral("Die Datei %1 kann nicht gelesen werden: der Teil „%2“ enthält eine DTD.")
                 .arg(QDir::toNativeSeparators(file), QString::fromStdString(name));
      return false;
    }
    // The walks over a part's tree follow its nesting; a crafted part is refused first.
    if (base::xmlTooDeep(QByteArrayView(bytes))) {
      *err = tooDeep(name);
      return false;
    }
    // parse_ws_pcdata_single keeps text that is only whitespace when it is the sole child, such as
    // a w:t holding one blank, which the default flags would drop.
    const unsigned flags = (pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single) &
                           ~unsigned(pugi::parse_doctype);
    pugi::xml_parse_result r = doc.load_buffer(bytes.constData(), size_t(bytes.size()), flags, pugi::encoding_utf8);
    if (!r) {
      *err = QStringLiteral("Die Datei %1 kann nicht gelesen werden: der Teil „%2“ ist beschädigt (%3 bei Zeichen %4).")
                 .arg(QDir::toNativeSeparators(file), QString::fromStdString(name), QString::fromUtf8(r.description()))
                 .arg(r.offset);
      return false;
    }
    return true;
  }

  QString tooDeep(const std::string& name) const {
    return QStringLiteral("Die Datei %1 kann nicht gelesen werden: der Teil „%2“ ist tiefer als %3 Ebenen verschachtelt.")
        .arg(QDir::toNativeSeparators(file), QString::fromStdString(name))
        .arg(base::kXmlMaxDepth);
  }

  QString damaged(const QString& reason) const {
    return QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(QDir::toNativeSeparators(file), reason);
  }

  // The order matters: content types are parsed before dropOutsideReferences, whose part removals
  // edit them, and the main part is parsed only after that pass has rewritten it.
  bool load(const QByteArray& bytes, const QString& sourceFile, QString* err) {
    file = sourceFile;
    if (!pkg.load(bytes, file, err)) return false;
    // Every XML part is held to the nesting bound when the file is read, also
    // the parts read only later (styles, numbering, headers) or copied along.
    for (const std::string& name : pkg.names()) {
      const QString lower = QString::fromStdString(name).toLower();
      if ((lower.endsWith(QLatin1String(".xml")) || lower.endsWith(QLatin1String(".rels"))) &&
          base::xmlTooDeep(QByteArrayView(pkg.part(name)))) {
        *err = tooDeep(name);
        return false;
      }
    }
    if (!pkg.has("[Content_Types].xml")) {
      *err = damaged(QStringLiteral("die Inhaltsverzeichnis-Datei [Content_Types].xml fehlt."));
      return false;
    }
    if (!parse("[Content_Types].xml", contentTypes, err)) return false;
    if (!dropOutsideReferences(err)) return false;
    xml_document rootRels;
    // err stays empty when the root relationships are missing, so a message is made here; when
    // parsing failed, its own message is kept.
    if (!pkg.has("_rels/.rels") || !parse("_rels/.rels", rootRels, err)) {
      if (err->isEmpty()) *err = damaged(QStringLiteral("der Verweis auf den Hauptteil fehlt."));
      return false;
    }
    // The first officeDocument relationship wins; its target is resolved from the package root.
    for (xml_node rel : rootRels.child("Relationships").children("Relationship")) {
      if (kRelOfficeDocument == rel.attribute("Type").value()) {
        mainName = resolveTarget("", rel.attribute("Target").value());
        break;
      }
    }
    if (mainName.empty() || !pkg.has(mainName)) {
      *err = damaged(QStringLiteral("der Hauptteil des Dokuments fehlt."));
      return false;
    }
    if (!parse(mainName, main, err)) return false;
    xml_node root = main.document_element();
    // Every lookup in this file spells "w:" literally, so a main part binding the WordprocessingML
    // namespace to another prefix is refused rather than read as empty.
    if (!named(root, "w:document") || prefixOf(root, kNsW) != "w" || !(body = root.child("w:body"))) {
      *err = damaged(QStringLiteral("der Hauptteil ist kein Word-Dokument."));
      return false;
    }
    rPrefix = prefixOf(root, kNsR);
    if (rPrefix.empty()) rPrefix = "r";
    const std::string relsName = relsNameOf(mainName);
    if (pkg.has(relsName)) {
      if (!parse(relsName, mainRels, err)) return false;
    } else {
      xml_node rels = mainRels.append_child("Relationships");
      rels.append_attribute("xmlns") = kNsPkgRels;
      addDeclaration(mainRels);
      relsDirty = true;
    }
    for (xml_node rel : mainRels.child("Relationships").children("Relationship")) relIds.insert(rel.attribute("Id").value());
    // Bookmarks are indexed before duplicates are dropped, since keepOneBookmarkPerName works on
    // the index.
    indexBookmarks();
    keepOneBookmarkPerName();
    // The scan covers the body only; drawing and VML ids in other parts are not counted.
    for (xml_node n = body, nEnd = nextSkipping(body); n != nEnd; n = nextInOrder(n))
      if (named(n, "wp:docPr")) nextDocPrId = std::max(nextDocPrId, n.attribute("id").as_llong() + 1);
      else if (isVmlShape(n)) noteVmlShape(n);
    homeKey();
    return true;
  }

  // A VML shape element that carries its own id (shape types are shared definitions, not shapes).
  static bool isVmlShape(xml_node n) {
    return n.type() == pugi::node_element && std::strncmp(n.name(), "v:", 2) == 0 && !named(n, "v:shapetype") &&
           !n.attribute("id").empty();
  }
  static constexpr const char* kSpidPrefix = "_x0000_s";
  void noteVmlShape(xml_node n) {
    vmlIds.insert(n.attribute("id").value());
    const char* spid = n.attribute("o:spid").value();
    // Only an o:spid with the prefix raises the next number; a prefix followed by no digits reads
    // as 0 and changes nothing.
    if (std::strncmp(spid, kSpidPrefix, std::strlen(kSpidPrefix)) == 0)
      nextVmlSpid = std::max(nextVmlSpid, std::atoll(spid + std::strlen(kSpidPrefix)) + 1);
  }
  // A copied VML shape gets an id of its own, numbered like the drawing it
  // stands in for ("Textfeld 5" beside the drawing id 5 becomes "Textfeld 9"
  // beside the copy's drawing id 9), and its own shape number.
  void renumberVmlShape(xml_node n, long long drawingId) {
    // Trailing digits are cut and a blank ensured before the number. Examples with drawing id 9:
    // "Textfeld 5" becomes "Textfeld 9", or "Textfeld 10" when that is taken; "Rechteck" becomes
    // "Rechteck 9"; an id of digits only becomes " 9". A drawing id below 1 counts as 1.
    std::string base = n.attribute("id").value();
    while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) base.pop_back();
    if (base.empty() || base.back() != ' ') base += ' ';
    long long number = std::max<long long>(drawingId, 1);
    while (vmlIds.count(base + std::to_string(number))) ++number;
    const std::string id = base + std::to_string(number);
    vmlIds.insert(id);
    setAttr(n, "id", id);
    if (!n.attribute("o:spid").empty()) setAttr(n, "o:spid", kSpidPrefix + std::to_string(nextVmlSpid++));
  }

  void indexBookmarks() {
    starts.clear();
    ends.clear();
    // Covers every start and end inside the body, text boxes included, and raises nextBookmarkId
    // past each id.
    for (xml_node n = nextInOrder(body), end = nextSkipping(body); n != end; n = nextInOrder(n)) indexMarker(n);
  }

  void indexMarker(xml_node n) {
    if (named(n, "w:bookmarkStart")) {
      starts[keyOf(n.attribute("w:name").value())].push_back(n);
      nextBookmarkId = std::max(nextBookmarkId, n.attribute("w:id").as_llong() + 1);
    } else if (named(n, "w:bookmarkEnd")) {
      ends[n.attribute("w:id").value()].push_back(n);
      nextBookmarkId = std::max(nextBookmarkId, n.attribute("w:id").as_llong() + 1);
    }
  }

  void unindexMarker(xml_node n) {
    auto drop = [&](std::vector<xml_node>& v) { v.erase(std::remove(v.begin(), v.end(), n), v.end()); };
    if (named(n, "w:bookmarkStart")) {
      auto it = starts.find(keyOf(n.attribute("w:name").value()));
      if (it != starts.end()) {
        drop(it->second);
        if (it->second.empty()) starts.erase(it);
      }
    } else if (named(n, "w:bookmarkEnd")) {
      auto it = ends.find(n.attribute("w:id").value());
      if (it != ends.end()) {
        drop(it->second);
        if (it->second.empty()) ends.erase(it);
      }
    }
  }

  // Removes n from the tree, keeping the index and the cursor valid.
  void detach(xml_node n) {
    // Unindexes n and every node below it before the removal, so the index never keeps a freed
    // node.
    for (xml_node d = n; d; d = nextInOrder(d)) {
      if (d != n && !contains(n, d)) break;
      unindexMarker(d);
    }
    // cursor.before is a child of cursor.parent, so when the parent lies outside n this fires only
    // for n being cursor.before itself; the cursor then moves on to n's next sibling.
    if (cursor.before && contains(n, cursor.before)) cursor.before = n.next_sibling();
    // A cursor inside n takes n's place: before the sibling that follows it.
    if (cursor.parent && contains(n, cursor.parent)) cursor = {n.parent(), n.next_sibling()};
    n.parent().remove_child(n);
  }

  // Converts a template or macro-enabled package into a plain document.
  void makeDocument() {
    // Called only by fromBytes, so a file read for insertion is not converted. The main part's
    // override gets the document type, macro relationships go with the part trees they name, and
    // defaults for vbaProject content go.
    xml_node types = contentTypes.child("Types");
    const std::string mainPart = "/" + mainName;
    for (xml_node o : types.children("Override")) {
      if (mainPart == o.attribute("PartName").value()) {
        if (std::strcmp(o.attribute("ContentType").value(), kCtDocument) != 0) {
          setAttr(o, "ContentType", kCtDocument);
          contentTypesDirty = true;
        }
      }
    }
    std::vector<xml_node> drop;
    for (xml_node rel : mainRels.child("Relationships").children("Relationship"))
      if (isMacroRelationship(rel.attribute("Type").value())) drop.push_back(rel);
    for (xml_node rel : drop) {
      const std::string part = resolveTarget(partFolder(mainName), rel.attribute("Target").value());
      removePartTree(part);
      mainRels.child("Relationships").remove_child(rel);
      relsDirty = true;
    }
    for (xml_node d = types.child("Default"); d;) {
      // The next Default is taken before a removal, which frees the current node.
      xml_node next = d.next_sibling("Default");
      if (std::string(d.attribute("ContentType").value()).find("vbaProject") != std::string::npos) {
        types.remove_child(d);
        contentTypesDirty = true;
      }
      d = next;
    }
  }

  // Removes a part, the parts its relationships name and their overrides.
  void removePartTree(const std::string& part) {
    // Follows internal relationships depth first, then removes the rels part, the part and any
    // override naming it. A rels part that cannot be parsed is removed without its targets being
    // followed.
    const std::string rels = relsNameOf(part);
    if (pkg.has(rels)) {
      xml_document doc;
      QString err;
      if (parse(rels, doc, &err))
        for (xml_node rel : doc.child("Relationships").children("Relationship"))
          if (std::strcmp(rel.attribute("TargetMode").value(), "External") != 0)
            removePartTree(resolveTarget(partFolder(part), rel.attribute("Target").value()));
      pkg.remove(rels);
    }
    pkg.remove(part);
    xml_node types = contentTypes.child("Types");
    const std::string partName = "/" + part;
    for (xml_node o = types.child("Override"); o;) {
      xml_node next = o.next_sibling("Override");
      if (partName == o.attribute("PartName").value()) {
        types.remove_child(o);
        contentTypesDirty = true;
      }
      o = next;
    }
  }

  // Drops every reference outside the package (see dropOutsideContent):
  // relationships whose target lies outside (web links a reader clicks
  // excepted), what names them in their parts, foreign chunks with their
  // parts, and the fields that fetch from outside. False with a reason when a
  // part it must read is damaged.
  bool dropOutsideReferences(QString* err) {
    // The names are copied first because parts are removed during the loop; the has check skips
    // those already gone.
    const std::vector<std::string> names = pkg.names();
    for (const std::string& relsName : names) {
      if (!pkg.has(relsName) || !isRelsPartName(relsName)) continue;
      xml_document rels;
      if (!parse(relsName, rels, err)) return false;
      std::set<std::string> dropped;
      std::vector<xml_node> drop;
      for (xml_node rel : rels.child("Relationships").children("Relationship")) {
        const std::string target = rel.attribute("Target").value();
        // A relationship goes when it points outside, unless it is a hyperlink to a web address.
        if (!namesOutside(rel.attribute("TargetMode").value(), target)) continue;
        if (isHyperlinkRelationship(rel.attribute("Type").value()) && isWebAddress(target)) continue;
        dropped.insert(rel.attribute("Id").value());
        drop.push_back(rel);
      }
      for (xml_node rel : drop) rel.parent().remove_child(rel);
      bool relsChanged = !drop.empty();
      // The part the rels belong to is parsed only when it is XML and either lost relationships or
      // passes the byte scan.
      const std::string source = sourceOfRels(relsName);
      if (!source.empty() && pkg.has(source) && isXmlPartName(source) &&
          (relsChanged || mayHoldOutsideContent(pkg.part(source)))) {
        xml_document doc;
        if (!parse(source, doc, err)) return false;
        std::set<std::string> chunks;
        if (dropOutsideContent(doc, dropped, &chunks)) pkg.set(source, serialize(doc));
        if (!chunks.empty()) droppedChunks = true;
        // A foreign chunk inside the package goes with its part.
        for (const std::string& id : chunks) {
          for (xml_node rel : rels.child("Relationships").children("Relationship")) {
            if (id != rel.attribute("Id").value()) continue;
            if (!namesOutside(rel.attribute("TargetMode").value(), rel.attribute("Target").value()))
              removePartTree(resolveTarget(partFolder(source), rel.attribute("Target").value()));
            rel.parent().remove_child(rel);
            relsChanged = true;
            break;
          }
        }
      }
      if (relsChanged) pkg.set(relsName, serialize(rels));
    }
    // Parts without relationships may still hold fields.
    for (const std::string& name : names) {
      if (!pkg.has(name) || !isXmlPartName(name) || pkg.has(relsNameOf(name)) || !mayHoldOutsideContent(pkg.part(name)))
        continue;
      xml_document doc;
      if (!parse(name, doc, err)) return false;
      if (dropOutsideContent(doc, {}, nullptr)) pkg.set(name, serialize(doc));
    }
    return true;
  }

  // --- content types and relationships -----------------------------------
  std::string contentTypeOf(const std::string& part) const {
    xml_node types = contentTypes.child("Types");
    const std::string partName = "/" + part;
    // An override matched without regard to case wins, then a default for the extension; empty
    // when neither names the part.
    for (xml_node o : types.children("Override"))
      if (QString::fromUtf8(o.attribute("PartName").value()).compare(QString::fromStdString(partName), Qt::CaseInsensitive) == 0)
        return o.attribute("ContentType").value();
    const size_t dot = part.rfind('.');
    const QString ext = dot == std::string::npos ? QString() : QString::fromStdString(part.substr(dot + 1));
    for (xml_node d : types.children("Default"))
      if (ext.compare(QString::fromUtf8(d.attribute("Extension").value()), Qt::CaseInsensitive) == 0)
        return d.attribute("ContentType").value();
    return {};
  }

  bool hasDefault(const std::string& ext) const {
    for (xml_node d : contentTypes.child("Types").children("Default"))
      if (QString::fromStdString(ext).compare(QString::fromUtf8(d.attribute("Extension").value()), Qt::CaseInsensitive) == 0)
        return true;
    return false;
  }

  void addOverride(const std::string& part, const std::string& type) {
    xml_node o = contentTypes.child("Types").append_child("Override");
    o.append_attribute("PartName") = ("/" + part).c_str();
    o.append_attribute("ContentType") = type.c_str();
    contentTypesDirty = true;
  }

  void addDefault(const std::string& ext, const std::string& type) {
    xml_node types = contentTypes.child("Types");
    xml_node first = types.child("Override");
    // New defaults go before the first override, keeping every Default element ahead of the
    // Override elements.
    xml_node d = first ? types.insert_child_before("Default", first) : types.append_child("Default");
    d.append_attribute("Extension") = ext.c_str();
    d.append_attribute("ContentType") = type.c_str();
    contentTypesDirty = true;
  }

  std::string newRelId() {
    // Starts at the count plus one and counts up: with rId1, rId2 and rId5 taken, the first try is
    // rId4, which is free.
    for (size_t n = relIds.size() + 1;; ++n) {
      const std::string id = "rId" + std::to_string(n);
      if (!relIds.count(id)) {
        relIds.insert(id);
        return id;
      }
    }
  }

  // Adds to the main part's relationships only.
  std::string addRelationship(const std::string& type, const std::string& target, bool external) {
    const std::string id = newRelId();
    xml_node rel = mainRels.child("Relationships").append_child("Relationship");
    rel.append_attribute("Id") = id.c_str();
    rel.append_attribute("Type") = type.c_str();
    rel.append_attribute("Target") = target.c_str();
    if (external) rel.append_attribute("TargetMode") = "External";
    relsDirty = true;
    return id;
  }

  std::string partOfType(const std::string& type) const {
    for (xml_node rel : mainRels.child("Relationships").children("Relationship"))
      if (type == rel.attribute("Type").value()) return resolveTarget(partFolder(mainName), rel.attribute("Target").value());
    return {};
  }

  // Loads (or makes) one of the document-wide parts.
  xml_node wordPart(xml_document& doc, bool& loaded, bool& dirty, const std::string& relType, const char* rootName,
                    const char* contentType, const char* defaultName) {
    // loaded is set before trying, so a missing or damaged part is not read again. Failing a
    // usable part (no relationship, no part, a parse error or a wrong root) an empty root is built
    // and marked dirty; a new part, relationship and override are made only when no relationship
    // exists, otherwise the related name is overwritten on save.
    if (loaded) return doc.document_element();
    loaded = true;
    const std::string name = partOfType(relType);
    QString err;
    if (!name.empty() && pkg.has(name) && parse(name, doc, &err) && named(doc.document_element(), rootName))
      return doc.document_element();
    doc.reset();
    addDeclaration(doc);
    xml_node root = doc.append_child(rootName);
    root.append_attribute("xmlns:w") = kNsW;
    root.append_attribute("xmlns:r") = kNsR;
    dirty = true;
    if (name.empty()) {
      const std::string part = pkg.freeName(partFolder(mainName) + defaultName, ".xml");
      addRelationship(relType, relativeTarget(partFolder(mainName), part), false);
      addOverride(part, contentType);
      // An empty placeholder holds the new name in the package until toBytes writes the serialized
      // root there.
      pkg.set(part, QByteArray());
    }
    return root;
  }
  xml_node stylesRoot() {
    xml_node r = wordPart(styles, stylesLoaded, stylesDirty, kRelStyles, "w:styles", kCtStyles, "styles");
    // Filled from the part while empty; after that insert keeps it up to date.
    if (styleById.empty())
      for (xml_node s : r.children("w:style")) styleById[s.attribute("w:styleId").value()] = s;
    return r;
  }
  xml_node numberingRoot() {
    xml_node r = wordPart(numbering, numberingLoaded, numberingDirty, kRelNumbering, "w:numbering", kCtNumbering, "numbering");
    // The next free ids are computed once, one above the largest found.
    if (!numberingIndexed) {
      numberingIndexed = true;
      for (xml_node a : r.children("w:abstractNum"))
        nextAbstractNumId = std::max(nextAbstractNumId, a.attribute("w:abstractNumId").as_llong() + 1);
      for (xml_node n : r.children("w:num")) nextNumId = std::max(nextNumId, n.attribute("w:numId").as_llong() + 1);
    }
    return r;
  }
  xml_node settingsRoot() {
    return wordPart(settings, settingsLoaded, settingsDirty, kRelSettings, "w:settings", kCtSettings, "settings");
  }

  // --- cursor --------------------------------------------------------------
  xml_node firstParagraph() const {
    for (xml_node n = nextInOrder(body), nEnd = nextSkipping(body); n != nEnd; n = nextInOrder(n))
      if (named(n, "w:p")) return n;
    return {};
  }

  void homeKey() {
    mode = Mode::Collapsed;
    ranges.clear();
    cursorFontName.clear();
    cursorFontSize = 0;
    xml_node p = firstParagraph();
    if (!p) {
      // A new paragraph goes before the body's final sectPr, which has to stay the body's last
      // child.
      xml_node sect = body.child("w:sectPr");
      p = sect ? body.insert_child_before("w:p", sect) : body.append_child("w:p");
    }
    cursor = {p, firstContent(p)};
  }

  // Brings a cursor inside an inline container up to paragraph level.
  Point paragraphPoint(Point pt) const {
    xml_node p = paragraphOf(pt.parent);
    // Climbs one inline container at a time; the point after the container leaves everything from
    // the cursor on inside it. Example: a cursor before the second run of a w:hyperlink becomes
    // the point after that hyperlink.
    while (pt.parent && pt.parent != p) {
      // Everything from the cursor on in the container stays with it; the
      // paragraph-level cursor goes after the container.
      pt = {pt.parent.parent(), pt.parent.next_sibling()};
    }
    return pt;
  }

  // Splits the paragraph at pt: the part from pt on goes into a new paragraph
  // with the same properties (a section break stays with the second part).
  Point splitParagraph(Point pt) {
    pt = paragraphPoint(pt);
    xml_node p = pt.parent;
    xml_node q = p.parent().insert_child_after("w:p", p);
    if (xml_node ppr = p.child("w:pPr")) {
      q.append_copy(ppr);
      // The sectPr is removed from the first half only, so the section still ends where the
      // original paragraph ended.
      if (xml_node sect = ppr.child("w:sectPr")) ppr.remove_child(sect);
    }
    xml_node first = pt.before;
    // Everything from pt.before on moves; with pt.before null nothing moves and the answer is the
    // end of the new, empty paragraph.
    for (xml_node c = pt.before; c;) {
      xml_node next = c.next_sibling();
      q.append_move(c);
      c = next;
    }
    return {q, first};
  }

  // The run properties of the last run before pt in its paragraph (or of the
  // paragraph mark); an empty rPr when there is none.
  void formatBefore(Point pt, xml_document& fmt) const {
    // Searches backwards from pt at its own level, then climbs out of each inline container and
    // continues before it; the paragraph mark's properties are the fallback.
    fmt.reset();
    xml_node n = pt.before ? pt.before.previous_sibling() : pt.parent.last_child();
    xml_node container = pt.parent;
    while (true) {
      for (; n; n = n.previous_sibling()) {
        if (named(n, "w:r")) {
          if (xml_node rpr = n.child("w:rPr")) fmt.append_copy(rpr);
          else fmt.append_child("w:rPr");
          return;
        }
        // Markers and property elements are passed over; any other element is taken as an inline
        // container and searched for its last run, and one without runs is passed over too.
        if (n.type() == pugi::node_element && !isMarker(n) && !isPropertyElement(n)) {
          // An inline container (hyperlink, field): its last run.
          xml_node runs;
          for (xml_node d = nextInOrder(n), dEnd = nextSkipping(n); d != dEnd; d = nextInOrder(d))
            if (named(d, "w:r")) runs = d;
          if (runs) {
            if (xml_node rpr = runs.child("w:rPr")) fmt.append_copy(rpr);
            else fmt.append_child("w:rPr");
            return;
          }
        }
      }
      if (named(container, "w:p") || !container.parent()) break;
      n = container.previous_sibling();
      container = container.parent();
    }
    xml_node p = paragraphOf(pt.parent);
    xml_node mark = p.child("w:pPr").child("w:rPr");
    if (mark) {
      xml_node rpr = fmt.append_copy(mark);
      // Paragraph-mark-only properties do not belong to a run.
      for (const char* only : {"w:ins", "w:del", "w:moveFrom", "w:moveTo", "w:rPrChange"})
        while (xml_node c = rpr.child(only)) rpr.remove_child(c);
    } else {
      fmt.append_child("w:rPr");
    }
  }

  void applyFont(xml_node rpr, const QString& name, double size) const {
    if (!name.isEmpty()) {
      xml_node f = ensureChild(rpr, "w:rFonts", kRunPropsOrder);
      const QByteArray n = name.toUtf8();
      for (const char* a : {"w:ascii", "w:hAnsi", "w:cs"}) setAttr(f, a, n.constData());
      // Theme font attributes take precedence over explicit names, so they are removed for the
      // names to apply; w:eastAsia is left as it is.
      for (const char* theme : {"w:asciiTheme", "w:hAnsiTheme", "w:cstheme"}) f.remove_attribute(theme);
    }
    if (size > 0) {
      // Sizes are stored in half points, rounded: 10.5 pt gives 21, 10.25 pt gives 20.5, which
      // rounds to 21.
      const std::string half = std::to_string(int(std::lround(size * 2)));
      setAttr(ensureChild(rpr, "w:sz", kRunPropsOrder), "w:val", half);
      setAttr(ensureChild(rpr, "w:szCs", kRunPropsOrder), "w:val", half);
    }
  }

  xml_node newRun(Point pt, const xml_document& fmt) {
    xml_node r = pt.before ? pt.parent.insert_child_before("w:r", pt.before) : pt.parent.append_child("w:r");
    xml_node rpr = fmt.document_element();
    // An empty rPr is not copied, so such a run carries no properties element at all.
    if (rpr && (rpr.first_child() || rpr.first_attribute())) r.append_copy(rpr);
    return r;
  }

  // Types text at pt in the format fmt; answers the point after the text.
  Point insertText(Point pt, const QString& text, const xml_document& fmt) {
    QString buf;
    auto flush = [&] {
      if (buf.isEmpty()) return;
      xml_node t = newRun(pt, fmt).append_child("w:t");
      // xml:space="preserve" keeps leading and trailing blanks of the run text.
      t.append_attribute("xml:space") = "preserve";
      t.text().set(buf.toUtf8().constData());
      buf.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text.at(i);
      switch (c.unicode()) {
      case '\r':
        if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        [[fallthrough]];
      case '\n':
        flush();
        pt = splitParagraph(pt);
        break;
      case 12: {
        flush();
        xml_node br = newRun(pt, fmt).append_child("w:br");
        br.append_attribute("w:type") = "page";
        break;
      }
      case 11:
        flush();
        newRun(pt, fmt).append_child("w:br");
        break;
      case '\t':
        flush();
        newRun(pt, fmt).append_child("w:tab");
        break;
      default:
        // Other control characters cannot stand in XML 1.0.
        if (c.unicode() >= 0x20 && c.unicode() != 0xFFFE && c.unicode() != 0xFFFF) buf += c;
      }
    }
    flush();
    return pt;
  }

  // --- bookmarks -------------------------------------------------------------
  xml_node endOf(xml_node start) const {
    // Prefers the end in the same alternate-content branch as the start, then the first end with
    // that id; null when none exists.
    auto it = ends.find(start.attribute("w:id").value());
    if (it == ends.end()) return {};
    const xml_node branch = alternateBranch(start);
    for (xml_node e : it->second)
      if (alternateBranch(e) == branch) return e;
    return it->second.front();
  }

  // A name has one bookmark in a document. LibreOffice writes a bookmark that
  // only marks a place, as the sole content of a paragraph or table cell, as
  // two starts of that name of which only the second has an end; typing at
  // both would give the value twice. A text box's content stands twice (the
  // drawing and its VML copy), each copy with its own markers: those copies
  // are one bookmark. Of each name this keeps the first start that has an
  // end (the first start when none has one) and, in every other rendering of
  // the same text box, one start chosen alike; the other starts go, and with
  // them the ends that belong to no kept start.
  void keepOneBookmarkPerName() {
    const auto pick = [&](const std::vector<xml_node>& among) {
      for (xml_node s : among)
        if (ends.count(s.attribute("w:id").value())) return s;
      return among.front();
    };
    // Candidate names are gathered first, because detach erases entries from starts while the loop
    // runs.
    std::vector<QString> names;
    for (const auto& [name, found] : starts)
      if (found.size() > 1) names.push_back(name);
    for (const QString& name : names) {
      // A copy, since detach removes nodes from the indexed vector.
      const std::vector<xml_node> found = starts[name];
      std::vector<xml_node> keep = {pick(found)};
      const xml_node branch = alternateBranch(keep.front());
      if (branch) {
        // The other branches of the same mc:AlternateContent hold the other renderings of the text
        // box; from each, one start is picked by the same rule.
        for (xml_node other : branch.parent().children()) {
          if (other == branch || !(named(other, "mc:Choice") || named(other, "mc:Fallback"))) continue;
          std::vector<xml_node> inOther;
          for (xml_node s : found)
            if (alternateBranch(s) == other) inOther.push_back(s);
          if (!inOther.empty()) keep.push_back(pick(inOther));
        }
      }
      std::set<xml_node> keptEnds;
      for (xml_node s : keep)
        if (xml_node e = endOf(s)) keptEnds.insert(e);
      for (xml_node s : found) {
        if (std::find(keep.begin(), keep.end(), s) != keep.end()) continue;
        auto e = ends.find(s.attribute("w:id").value());
        if (e != ends.end()) {
          // Copied for the same reason; an end used by a kept start stays.
          const std::vector<xml_node> endNodes = e->second;
          for (xml_node en : endNodes)
            if (!keptEnds.count(en)) detach(en);
        }
        detach(s);
      }
    }
  }

  // Removes every start of the name and every end that shares one of their ids.
  void removeBookmark(const QString& name) {
    auto it = starts.find(keyOf(name));
    if (it == starts.end()) return;
    const std::vector<xml_node> found = it->second;
    for (xml_node s : found) {
      auto e = ends.find(s.attribute("w:id").value());
      if (e != ends.end()) {
        const std::vector<xml_node> endNodes = e->second;
        for (xml_node en : endNodes) detach(en);
      }
      detach(s);
    }
  }

  // Moves bookmark markers that stand between paragraphs (body, table or row
  // level) into the paragraph next to them, so that a bookmark always has
  // paragraph places to type at.
  void normalize(Range& r) {
    // Only markers outside any paragraph move. The end's target paragraph is found before the
    // start moves, since moving the start changes what lies before the end.
    const bool startOk = paragraphOf(r.start);
    const bool endOk = !r.end || paragraphOf(r.end);
    if (startOk && endOk) return;
    bool collapsed = false;
    xml_node endPara;
    if (r.end && !endOk) {
      // Walking back from the end: meeting the start first means nothing lies between them, and
      // the end is placed right after the start, as it is when no paragraph lies before it;
      // otherwise it goes to the end of the nearest paragraph before it.
      for (xml_node n = prevInOrder(r.end); n; n = prevInOrder(n)) {
        if (n == r.start) { collapsed = true; break; }
        if (xml_node p = paragraphOf(n)) { endPara = p; break; }
      }
    }
    if (!startOk) {
      xml_node p;
      // A misplaced start goes to the start of the next paragraph in document order, or of a new
      // paragraph before the final sectPr.
      for (xml_node n = nextSkipping(r.start); n; n = nextInOrder(n))
        if (named(n, "w:p")) { p = n; break; }
      if (!p) {
        // Nothing follows: a paragraph of its own.
        xml_node sect = body.child("w:sectPr");
        p = sect ? body.insert_child_before("w:p", sect) : body.append_child("w:p");
      }
      xml_node first = firstContent(p);
      first ? p.insert_move_before(r.start, first) : p.append_move(r.start);
    }
    if (r.end && !endOk) {
      if (collapsed || !endPara) r.start.parent().insert_move_after(r.end, r.start);
      else endPara.append_move(r.end);
    }
  }

  // Whether nothing but markers lies between the two markers.
  bool collapsedRange(const Range& r) const {
    // No end counts as collapsed. Ancestors of the end are entered rather than judged and
    // paragraphs themselves do not count, so a range from the end of one paragraph to the start of
    // the next with nothing between is collapsed.
    if (!r.end) return true;
    for (xml_node n = nextSkipping(r.start); n && n != r.end; n = nextInOrder(n)) {
      if (contains(n, r.end)) continue;
      if (n.type() == pugi::node_element && !isMarker(n) && !isPropertyElement(n) && !named(n, "w:p")) return false;
      if (n.type() == pugi::node_pcdata) return false;
    }
    return true;
  }

  // The run properties of the first run inside the range.
  bool firstRunFormat(const Range& r, xml_document& fmt) const {
    for (xml_node n = nextSkipping(r.start); n && n != r.end; n = nextInOrder(n)) {
      if (named(n, "w:r") && !contains(n, r.end)) {
        fmt.reset();
        if (xml_node rpr = n.child("w:rPr")) fmt.append_copy(rpr);
        else fmt.append_child("w:rPr");
        return true;
      }
    }
    return false;
  }

  // Deletes the content between the two markers, joining the paragraphs they stand in.
  void deleteBetween(const Range& r) {
    // Ancestors of the end are entered. Body-level paragraphs and tables wholly inside go after
    // their bookmark markers move into the start's paragraph; paragraphs inside tables lose all
    // but markers and properties and stay, so the table keeps its structure. Tables, rows, cells,
    // content controls and custom XML are entered; anything else goes whole.
    xml_node p1 = paragraphOf(r.start), p3 = paragraphOf(r.end);
    xml_node n = nextSkipping(r.start);
    while (n && n != r.end) {
      if (contains(n, r.end)) { n = n.first_child(); continue; }
      const xml_node next = nextSkipping(n);
      if (n.type() != pugi::node_element || isMarker(n) || isPropertyElement(n)) { n = next; continue; }
      if (named(n, "w:p")) {
        if (named(n.parent(), "w:body")) {
          keepMarkers(n, p1);
          detach(n);
        } else {
          for (xml_node c = firstContent(n); c;) {
            xml_node cn = c.next_sibling();
            if (!isMarker(c)) detach(c);
            c = cn;
          }
        }
      } else if (named(n, "w:tbl") && named(n.parent(), "w:body")) {
        keepMarkers(n, p1);
        detach(n);
      } else if (named(n, "w:tbl") || named(n, "w:tr") || named(n, "w:tc") || named(n, "w:sdt") ||
                 named(n, "w:sdtContent") || named(n, "w:customXml")) {
        n = n.first_child();
        continue;
      } else {
        detach(n);
      }
      n = next;
    }
    // The two paragraphs are joined only when they are siblings: the end paragraph's content
    // follows the start paragraph's, and the end paragraph goes with its properties.
    if (p1 && p3 && p1 != p3 && p1.parent() == p3.parent()) {
      for (xml_node c = firstContent(p3); c;) {
        xml_node cn = c.next_sibling();
        p1.append_move(c);
        c = cn;
      }
      detach(p3);
    }
  }

  // Bookmark markers of a block about to go are kept in the paragraph p.
  void keepMarkers(xml_node block, xml_node p) {
    // Does nothing when p is null: the block's markers then go with it.
    if (!p) return;
    std::vector<xml_node> markers;
    for (xml_node d = nextInOrder(block), dEnd = nextSkipping(block); d != dEnd; d = nextInOrder(d))
      if (named(d, "w:bookmarkStart") || named(d, "w:bookmarkEnd")) markers.push_back(d);
    for (xml_node m : markers) p.append_move(m);
  }

  // --- inserting another document ----------------------------------------
  bool insert(DocumentData& src);
  // Whether the last insert left a header or footer of the file behind.
  bool lostHeaderFooter = false;

  // Whether a header or footer part shows anything: text, a field, a picture.
  bool showsSomething(const std::string& part) const {
    // Whitespace-only text does not count; a part that is missing or cannot be parsed shows
    // nothing.
    xml_document doc;
    QString err;
    if (!pkg.has(part) || !parse(part, doc, &err)) return false;
    for (xml_node n = doc.document_element(); n; n = nextInOrder(n)) {
      if (named(n, "w:t") && !QString::fromUtf8(n.text().get()).trimmed().isEmpty()) return true;
      if (named(n, "w:fldSimple") || named(n, "w:instrText") || named(n, "w:drawing") || named(n, "w:pict") ||
          named(n, "w:object"))
        return true;
    }
    return false;
  }
};

namespace {

// What one insertion maps from the source to the target.
struct InsertMaps {
  // Lives for one insert: each source id is mapped once, so all its uses share one target id. The
  // warnings are a set, so each kind of loss is told once.
  std::map<std::string, std::string> rels;        // source rId -> target rId
  std::map<std::string, std::string> parts;       // source part -> target part
  std::map<std::string, std::string> bookmarkIds;  // source id -> target id
  std::map<std::string, std::string> numIds;      // source numId -> target numId
  std::map<std::string, std::string> abstractIds;
  std::set<QString> warnings;
};

// Eight upper-case hex digits, drawn fresh for each copied list definition so a copy does not
// carry the source's nsid.
std::string randomNsid() {
  return QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')).toUpper().toStdString();
}

} // namespace

// Copies a part of src (and the parts its relationships name) into this
// package under a fresh name; answers the new name, empty when src lacks it.
static std::string copyPart(DocumentData& dst, DocumentData& src, const std::string& part, InsertMaps& maps) {
  // The map entry is written before the relationships are followed, so a part reached twice, or
  // through a cycle, is copied once.
  if (auto it = maps.parts.find(part); it != maps.parts.end()) return it->second;
  if (!src.pkg.has(part)) return {};
  const size_t dot = part.rfind('.');
  const size_t slash = part.rfind('/');
  // A dot counts as the extension only in the last path segment. Example: "word/media/image12.png"
  // gives stem "word/media/image" once trailing digits are cut, and ext ".png"; freeName builds
  // the target name from them.
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::string stem = hasExt ? part.substr(0, dot) : part;
  while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) stem.pop_back();
  const std::string ext = hasExt ? part.substr(dot) : std::string();
  const std::string name = dst.pkg.freeName(stem, ext);
  maps.parts[part] = name;
  dst.pkg.set(name, src.pkg.part(part));

  // Content type: an override of the source, or the default of its extension.
  const std::string type = src.contentTypeOf(part);
  xml_node srcTypes = src.contentTypes.child("Types");
  bool overridden = false;
  for (xml_node o : srcTypes.children("Override"))
    if (("/" + part) == o.attribute("PartName").value()) overridden = true;
  // An override is added when the source had one or the name has no extension; otherwise a default
  // is added only when the target lacks one for that extension, so an existing target default
  // wins.
  if (overridden || !hasExt) dst.addOverride(name, type.empty() ? "application/octet-stream" : type);
  else if (!dst.hasDefault(ext.substr(1))) dst.addDefault(ext.substr(1), type.empty() ? "application/octet-stream" : type);

  // The part's own relationships, their internal targets copied along.
  const std::string rels = relsNameOf(part);
  if (src.pkg.has(rels)) {
    xml_document doc;
    QString err;
    if (src.parse(rels, doc, &err)) {
      for (xml_node rel : doc.child("Relationships").children("Relationship")) {
        // External relationships stay as they are in the copied rels.
        if (std::strcmp(rel.attribute("TargetMode").value(), "External") == 0) continue;
        const std::string target = resolveTarget(partFolder(part), rel.attribute("Target").value());
        const std::string copied = copyPart(dst, src, target, maps);
        // A missing target is told as a warning; its relationship keeps the source's target.
        if (copied.empty()) {
          maps.warnings.insert(QStringLiteral("der fehlende Teil „%1“").arg(QString::fromStdString(target)));
          continue;
        }
        setAttr(rel, "Target", relativeTarget(partFolder(name), copied));
      }
      dst.pkg.set(relsNameOf(name), serialize(doc));
      if (!dst.hasDefault("rels")) dst.addDefault("rels", kCtRels);
    }
  }
  return name;
}

// Runs in fixed steps: namespaces, splitting at the cursor, copying the blocks, remapping
// relationships, ids, styles, lists and bookmarks in the copies, and joining the halves. Only the
// namespace check can fail, and it runs before anything changes.
bool DocumentData::insert(DocumentData& src) {
  xml_node root = main.document_element();
  xml_node srcRoot = src.main.document_element();
  // Namespaces the inserted markup uses must be declared here with the same prefixes.
  for (xml_attribute a : srcRoot.attributes()) {
    const std::string name = a.name();
    if (name.rfind("xmlns:", 0) != 0) continue;
    xml_attribute mine = root.attribute(name.c_str());
    // This root takes each prefix declaration it lacks; the same prefix bound to another URI
    // aborts before any change.
    if (!mine) {
      root.append_attribute(name.c_str()) = a.value();
    } else if (std::strcmp(mine.value(), a.value()) != 0) {
      error = QStringLiteral("Die Datei %1 kann nicht eingefügt werden: das Präfix „%2“ steht dort für einen anderen Namensraum.")
                  .arg(QDir::toNativeSeparators(src.file), QString::fromStdString(name.substr(6)));
      return false;
    }
  }
  // The ignorable prefixes are merged: this document's list is kept and the source's new ones are
  // added.
  if (xml_attribute ign = srcRoot.attribute("mc:Ignorable")) {
    QStringList mine = QString::fromUtf8(root.attribute("mc:Ignorable").value()).split(u' ', Qt::SkipEmptyParts);
    for (const QString& p : QString::fromUtf8(ign.value()).split(u' ', Qt::SkipEmptyParts))
      if (!mine.contains(p)) mine << p;
    setAttr(root, "mc:Ignorable", mine.join(u' ').toUtf8().constData());
  }

  // Blocks of the source body, without its final section properties.
  std::vector<xml_node> blocks;
  // Only the body's own final sectPr stays behind; section breaks inside paragraphs come along.
  for (xml_node c : src.body.children())
    if (c.type() == pugi::node_element && !named(c, "w:sectPr")) blocks.push_back(c);

  // Split the paragraph at the cursor; the blocks go between the two halves.
  if (mode != Mode::Collapsed) {
    // The cursor moves after the last range's end; in WholeStory mode the cursor stays where it
    // was.
    if (mode == Mode::Bookmark && !ranges.empty() && ranges.back().end)
      cursor = {ranges.back().end.parent(), ranges.back().end.next_sibling()};
    mode = Mode::Collapsed;
    ranges.clear();
  }
  const Point at = paragraphPoint(cursor);
  xml_node head = at.parent;
  // head keeps the content before the cursor and q the rest; the copies go between them.
  xml_node q = splitParagraph(at).parent;
  std::vector<xml_node> inserted;
  xml_node anchor = head;
  for (xml_node b : blocks) {
    // Each copy follows the previous one, so the blocks keep their order.
    anchor = anchor.parent().insert_copy_after(b, anchor);
    inserted.push_back(anchor);
  }

  // Fresh ids and relationships in the copies.
  InsertMaps maps;
  std::vector<xml_node> remove;
  std::set<std::string> styleIds;
  std::vector<xml_node> markers;
  const std::string srcR = src.rPrefix + ":";
  std::map<std::string, xml_node> srcRels;
  for (xml_node rel : src.mainRels.child("Relationships").children("Relationship")) srcRels.emplace(rel.attribute("Id").value(), rel);

  // The final section's header and footer stay behind with its properties (as
  // Word's own insert of a file leaves them): a template of one section keeps
  // them there, so they are named when they show anything.
  lostHeaderFooter = false;
  for (const auto& [ref, what] : {std::pair{"w:headerReference", "Kopfzeile"}, {"w:footerReference", "Fußzeile"}}) {
    // Only the first header (or footer) that shows something is named; the rest of that kind is
    // not checked.
    for (xml_node r : src.body.child("w:sectPr").children(ref)) {
      auto rel = srcRels.find(r.attribute((srcR + "id").c_str()).value());
      if (rel == srcRels.end()) continue;
      if (src.showsSomething(resolveTarget(partFolder(src.mainName), rel->second.attribute("Target").value()))) {
        maps.warnings.insert(QString::fromUtf8(what));
        lostHeaderFooter = true;
        break;
      }
    }
  }
  // Foreign chunks (HTML, RTF or another document embedded as it stands) were
  // dropped when the file was read: their text is missing, and is named.
  if (src.droppedChunks) maps.warnings.insert(QStringLiteral("eingebettete Fremdinhalte (altChunk)"));

  // A VML fallback takes the new id of the drawing last seen before it in document order.
  long long lastDrawingId = nextDocPrId;  // the drawing a VML fallback that follows stands in for
  for (xml_node block : inserted) {
    for (xml_node n = block, nEnd = nextSkipping(block); n != nEnd; n = nextInOrder(n)) {
      if (n.type() != pugi::node_element) continue;
      const char* nm = n.name();
      std::vector<xml_attribute> dropAttrs;
      for (xml_attribute a : n.attributes()) {
        const char* an = a.name();
        // Every value under the source's relationship prefix is mapped; a repeated source id
        // reuses its mapping.
        if (std::strncmp(an, srcR.c_str(), srcR.size()) == 0) {
          const std::string old = a.value();
          auto done = maps.rels.find(old);
          if (done != maps.rels.end()) {
            a.set_value(done->second.c_str());
            continue;
          }
          auto rel = srcRels.find(old);
          if (rel == srcRels.end()) {
            dropAttrs.push_back(a);
            maps.warnings.insert(QStringLiteral("ein Verweis ohne Ziel (%1)").arg(QString::fromStdString(old)));
            continue;
          }
          const std::string type = rel->second.attribute("Type").value();
          const std::string target = rel->second.attribute("Target").value();
          std::string id;
          // An external target gets a new relationship with the same target; nothing is copied.
          if (std::strcmp(rel->second.attribute("TargetMode").value(), "External") == 0) {
            id = addRelationship(type, target, true);
          } else {
            const std::string copied = copyPart(*this, src, resolveTarget(partFolder(src.mainName), target), maps);
            if (copied.empty()) {
              dropAttrs.push_back(a);
              maps.warnings.insert(QStringLiteral("der fehlende Teil „%1“").arg(QString::fromStdString(target)));
              continue;
            }
            id = addRelationship(type, relativeTarget(partFolder(mainName), copied), false);
          }
          maps.rels[old] = id;
          a.set_value(id.c_str());
        } else if (std::strcmp(an, "w14:paraId") == 0 || std::strcmp(an, "w14:textId") == 0) {
          dropAttrs.push_back(a);
        }
      }
      for (xml_attribute a : dropAttrs) n.remove_attribute(a);
      // Attribute names of the relationship prefix other than the source's.
      if (srcR != rPrefix + ":") {
        for (xml_attribute a : n.attributes()) {
          const char* an = a.name();
          if (std::strncmp(an, srcR.c_str(), srcR.size()) == 0) a.set_name((rPrefix + ":" + (an + srcR.size())).c_str());
        }
      }
      if (std::strcmp(nm, "w:bookmarkStart") == 0 || std::strcmp(nm, "w:bookmarkEnd") == 0) {
        const std::string old = n.attribute("w:id").value();
        auto it = maps.bookmarkIds.find(old);
        // Start and end share the mapped id, so the pair still matches.
        if (it == maps.bookmarkIds.end()) it = maps.bookmarkIds.emplace(old, std::to_string(nextBookmarkId++)).first;
        setAttr(n, "w:id", it->second);
        markers.push_back(n);
      } else if (std::strcmp(nm, "wp:docPr") == 0) {
        lastDrawingId = nextDocPrId;
        setAttr(n, "id", std::to_string(nextDocPrId++));
      } else if (isVmlShape(n)) {
        renumberVmlShape(n, lastDrawingId);
      } else if (std::strcmp(nm, "w:pStyle") == 0 || std::strcmp(nm, "w:rStyle") == 0 || std::strcmp(nm, "w:tblStyle") == 0) {
        // Style references are only gathered here; missing styles are copied below.
        styleIds.insert(n.attribute("w:val").value());
      } else if (std::strcmp(nm, "w:numId") == 0) {
        // Numbers are mapped below, once the numbering part is known.
      } else if (std::strcmp(nm, "w:footnoteReference") == 0) {
        remove.push_back(n);
        maps.warnings.insert(QStringLiteral("Fußnoten"));
      } else if (std::strcmp(nm, "w:endnoteReference") == 0) {
        remove.push_back(n);
        maps.warnings.insert(QStringLiteral("Endnoten"));
      } else if (std::strcmp(nm, "w:commentReference") == 0 || std::strcmp(nm, "w:commentRangeStart") == 0 ||
                 std::strcmp(nm, "w:commentRangeEnd") == 0) {
        remove.push_back(n);
        maps.warnings.insert(QStringLiteral("Kommentare"));
      }
    }
  }
  // A reference's run goes when nothing but rPr is left; a reference outside a run, such as a
  // comment range marker in a paragraph, leaves its parent alone.
  for (xml_node n : remove) {
    // A run that only held a reference goes with it.
    xml_node run = n.parent();
    run.remove_child(n);
    bool empty = named(run, "w:r");
    for (xml_node c = run.first_child(); c && empty; c = c.next_sibling())
      if (c.type() == pugi::node_element && !named(c, "w:rPr")) empty = false;
    if (empty) run.parent().remove_child(run);
  }

  // Styles the document lacks come along, with the styles they build on.
  std::vector<std::string> queue(styleIds.begin(), styleIds.end());
  std::vector<xml_node> copiedStyles;
  if (!queue.empty()) {
    xml_node target = stylesRoot();
    std::unordered_map<std::string, xml_node> srcStyles;
    if (src.stylesRoot())
      for (xml_node s : src.stylesRoot().children("w:style")) srcStyles.emplace(s.attribute("w:styleId").value(), s);
    std::set<std::string> seen;
    while (!queue.empty()) {
      const std::string id = queue.back();
      queue.pop_back();
      // A style the document already has keeps its own definition and the source's is not copied;
      // each copied style queues the styles it is based on, follows or links to.
      if (!seen.insert(id).second || styleById.count(id)) continue;
      auto s = srcStyles.find(id);
      if (s == srcStyles.end()) continue;
      xml_node copy = target.append_copy(s->second);
      styleById[id] = copy;
      copiedStyles.push_back(copy);
      stylesDirty = true;
      for (const char* link : {"w:basedOn", "w:next", "w:link"})
        if (xml_node l = s->second.child(link)) queue.push_back(l.attribute("w:val").value());
    }
  }

  // Lists get fresh numbers: a new list definition per inserted copy.
  std::vector<xml_node> numRefs;
  auto collectNumIds = [&](xml_node top) {
    for (xml_node n = top, nEnd = nextSkipping(top); n != nEnd; n = nextInOrder(n))
      if (named(n, "w:numId") && named(n.parent(), "w:numPr")) numRefs.push_back(n);
  };
  for (xml_node b : inserted) collectNumIds(b);
  for (xml_node s : copiedStyles) collectNumIds(s);
  if (!numRefs.empty()) {
    xml_node srcNumbering = src.numberingRoot();
    std::unordered_map<std::string, xml_node> srcNums, srcAbstracts;
    for (xml_node n : srcNumbering.children("w:num")) srcNums.emplace(n.attribute("w:numId").value(), n);
    for (xml_node a : srcNumbering.children("w:abstractNum")) srcAbstracts.emplace(a.attribute("w:abstractNumId").value(), a);
    xml_node target = numberingRoot();
    for (xml_node ref : numRefs) {
      const std::string old = ref.attribute("w:val").value();
      // numId 0 means no numbering and is left as it is.
      if (old == "0") continue;
      auto mapped = maps.numIds.find(old);
      if (mapped == maps.numIds.end()) {
        auto num = srcNums.find(old);
        if (num == srcNums.end()) {
          // A reference to a list the source does not define is set to 0, ending the numbering
          // there.
          setAttr(ref, "w:val", "0");
          maps.warnings.insert(QStringLiteral("eine Liste ohne Definition"));
          continue;
        }
        const std::string oldAbs = num->second.child("w:abstractNumId").attribute("w:val").value();
        auto absMapped = maps.abstractIds.find(oldAbs);
        if (absMapped == maps.abstractIds.end()) {
          auto abs = srcAbstracts.find(oldAbs);
          if (abs == srcAbstracts.end()) {
            setAttr(ref, "w:val", "0");
            maps.warnings.insert(QStringLiteral("eine Liste ohne Definition"));
            continue;
          }
          // A copied abstract definition goes after the last abstractNum (or numPicBullet), at the
          // front when there is neither, keeping definitions ahead of the w:num elements; a copied
          // w:num goes before w:numIdMacAtCleanup.
          xml_node lastAbs;
          for (xml_node a : target.children("w:abstractNum")) lastAbs = a;
          if (!lastAbs)
            for (xml_node a : target.children("w:numPicBullet")) lastAbs = a;
          xml_node copy = lastAbs ? target.insert_copy_after(abs->second, lastAbs)
                                  : (target.first_child() ? target.insert_copy_before(abs->second, target.first_child())
                                                          : target.append_copy(abs->second));
          const std::string newAbs = std::to_string(nextAbstractNumId++);
          setAttr(copy, "w:abstractNumId", newAbs);
          if (xml_node nsid = copy.child("w:nsid")) setAttr(nsid, "w:val", randomNsid());
          absMapped = maps.abstractIds.emplace(oldAbs, newAbs).first;
        }
        xml_node cleanup = target.child("w:numIdMacAtCleanup");
        xml_node copy = cleanup ? target.insert_copy_before(num->second, cleanup) : target.append_copy(num->second);
        const std::string newNum = std::to_string(nextNumId++);
        setAttr(copy, "w:numId", newNum);
        setAttr(copy.child("w:abstractNumId"), "w:val", absMapped->second);
        mapped = maps.numIds.emplace(old, newNum).first;
        numberingDirty = true;
      }
      setAttr(ref, "w:val", mapped->second);
    }
  }

  // Bookmark names already in the document move to the inserted copy.
  std::set<QString> names;
  // Only names of inserted starts: these are not indexed yet, so removeBookmark removes the
  // document's older bookmarks of those names alone; the copies are indexed after.
  for (xml_node m : markers)
    if (named(m, "w:bookmarkStart")) names.insert(keyOf(m.attribute("w:name").value()));
  for (const QString& name : names) removeBookmark(name);
  for (xml_node m : markers) indexMarker(m);

  // Join the halves of the split paragraph with the first and last blocks, as Word does.
  if (!inserted.empty()) {
    xml_node first = inserted.front();
    // An empty first half disappears; its markers move to the start of the first inserted
    // paragraph, or before a first table, where only markers are kept.
    if (!hasContent(head)) {
      // Markers of the empty first half go along to the start of the inserted content.
      std::vector<xml_node> keep;
      for (xml_node c = firstContent(head); c; c = c.next_sibling()) keep.push_back(c);
      for (xml_node c : keep) {
        if (named(first, "w:p")) {
          xml_node at = firstContent(first);
          at ? first.insert_move_before(c, at) : first.append_move(c);
        } else if (isMarker(c)) {
          first.parent().insert_move_before(c, first);
        }
      }
      detach(head);
    } else if (named(first, "w:p") && !endsWithPageBreak(head)) {
      // The first inserted paragraph continues the first half, with its own
      // properties. A first half ending in a page break stays a paragraph of
      // its own (Word writes a paragraph mark after a page break it inserts):
      // the text before the break keeps its format, and LibreOffice does not
      // move it to the new page, as it does with a joined paragraph whose
      // content after the break starts with a drawing.
      if (xml_node ppr = head.child("w:pPr")) head.remove_child(ppr);
      // The first inserted paragraph's properties replace head's and its content follows head's;
      // head then stands in for it in inserted, so a single inserted paragraph is also treated as
      // the last.
      if (xml_node ppr = first.child("w:pPr")) head.prepend_move(ppr);
      for (xml_node c = firstContent(first); c;) {
        xml_node next = c.next_sibling();
        head.append_move(c);
        c = next;
      }
      detach(first);
      inserted.front() = head;
    }
    xml_node last = inserted.back();
    if (named(last, "w:p")) {
      // The second half continues the last inserted paragraph, which takes its mark.
      if (xml_node ppr = last.child("w:pPr")) last.remove_child(ppr);
      // The last paragraph's properties are dropped and q's, the split paragraph's mark with any
      // sectPr, take their place; the cursor ends at the start of the moved content, or at the
      // paragraph's end when q was empty.
      if (xml_node ppr = q.child("w:pPr")) last.prepend_move(ppr);
      xml_node firstMoved = firstContent(q);
      for (xml_node c = firstMoved; c;) {
        xml_node next = c.next_sibling();
        last.append_move(c);
        c = next;
      }
      q.parent().remove_child(q);
      cursor = {last, firstMoved};
    } else {
      // After a final table, q stays as the paragraph following the inserted content and takes the
      // cursor.
      cursor = {q, firstContent(q)};
    }
  } else {
    cursor = {q, firstContent(q)};
  }
  cursorFontName.clear();
  cursorFontSize = 0;

  warnings.clear();
  for (const QString& w : maps.warnings) warnings << w;
  return true;
}

// ---------------------------------------------------------------------------

Document::Document(std::unique_ptr<DocumentData> data) : d(std::move(data)) {}
Document::~Document() = default;

// The blank package is zipped and read again through fromBytes, so it passes the same load as a
// file from disk.
std::unique_ptr<Document> Document::blank() {
  static const char contentTypes[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
      "<Override PartName=\"/word/settings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
      "</Types>";
  static const char rootRels[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
      "</Relationships>";
  static const char docRels[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" Target=\"settings.xml\"/>"
      "</Relationships>";
  static const char stylesXml[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:eastAsia=\"Arial\" w:cs=\"Arial\"/>"
      "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/><w:lang w:val=\"de-DE\" w:eastAsia=\"de-DE\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault>"
      "<w:pPrDefault/></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Standard\"><w:name w:val=\"Normal\"/><w:qFormat/>"
      "<w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/></w:rPr></w:style>"
      "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"Absatz-Standardschriftart\"><w:name w:val=\"Default Paragraph Font\"/>"
      "<w:uiPriority w:val=\"1\"/><w:semiHidden/><w:unhideWhenUsed/></w:style>"
      "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"NormaleTabelle\"><w:name w:val=\"Normal Table\"/><w:uiPriority w:val=\"99\"/>"
      "<w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
      "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
      "<w:style w:type=\"numbering\" w:default=\"1\" w:styleId=\"KeineListe\"><w:name w:val=\"No List\"/><w:uiPriority w:val=\"99\"/>"
      "<w:semiHidden/><w:unhideWhenUsed/></w:style>"
      "</w:styles>";
  static const char settingsXml[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:defaultTabStop w:val=\"708\"/><w:hyphenationZone w:val=\"425\"/><w:characterSpacingControl w:val=\"doNotCompress\"/>"
      "<w:compat><w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat>"
      "</w:settings>";
  QByteArray documentXml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document";
  for (const auto& ns : kBlankNamespaces) documentXml += QByteArray(" ") + ns[0] + "=\"" + ns[1] + "\"";
  documentXml +=
      " mc:Ignorable=\"w14 wp14\"><w:body><w:p/>"
      "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
      "<w:pgMar w:top=\"1417\" w:right=\"1417\" w:bottom=\"1134\" w:left=\"1417\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"
      "<w:cols w:space=\"708\"/><w:docGrid w:linePitch=\"360\"/></w:sectPr></w:body></w:document>";

  Package pkg;
  pkg.set("[Content_Types].xml", contentTypes);
  pkg.set("_rels/.rels", rootRels);
  pkg.set("word/document.xml", documentXml);
  pkg.set("word/_rels/document.xml.rels", docRels);
  pkg.set("word/styles.xml", stylesXml);
  pkg.set("word/settings.xml", settingsXml);
  QString err;
  QByteArray bytes = pkg.zip(&err);
  return fromBytes(bytes, QStringLiteral("Dokument"), &err);
}

std::unique_ptr<Document> Document::fromBytes(const QByteArray& bytes, const QString& file, QString* error) {
  auto data = std::make_unique<DocumentData>();
  QString err;
  if (!data->load(bytes, file, &err)) {
    if (error) *error = err;
    return nullptr;
  }
  // makeDocument runs only here: files read for insertion are not converted.
  data->makeDocument();
  // What the opened file itself lost when it was read is told like an insert's losses.
  if (data->droppedChunks) data->warnings << QStringLiteral("eingebettete Fremdinhalte (altChunk)");
  return std::unique_ptr<Document>(new Document(std::move(data)));
}

static bool readWordFile(const QString& path, QByteArray* bytes, QString* error) {
  const QString native = QDir::toNativeSeparators(path);
  // The old binary format is refused by name or header before the file is opened for reading; the
  // size is checked against kMaxPackageBytes before anything is read.
  if (isOldWordFormat(path)) {
    *error = oldFormatMessage(path);
    return false;
  }
  QFile f;
  if (!os::openQFile(f, path)) {
    *error = QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2")
                 .arg(native, os::lastCallRefused() ? os::gateRefusalText() : f.errorString());
    return false;
  }
  if (f.size() > kMaxPackageBytes) {
    *error = QStringLiteral("Die Datei %1 kann nicht gelesen werden: sie ist zu groß.").arg(native);
    return false;
  }
  *bytes = f.readAll();
  return true;
}

std::unique_ptr<Document> Document::open(const QString& path, QString* error) {
  QByteArray bytes;
  QString err;
  if (!readWordFile(path, &bytes, &err)) {
    if (error) *error = err;
    return nullptr;
  }
  return fromBytes(bytes, path, error);
}

QString Document::lastError() const { return d->error; }
QStringList Document::lastWarnings() const { return d->warnings; }
bool Document::lastInsertLeftHeaderOrFooter() const { return d->lostHeaderFooter; }

bool Document::insertFile(const QString& path) {
  d->error.clear();
  d->warnings.clear();
  d->lostHeaderFooter = false;
  const QString key = QFileInfo(path).absoluteFilePath();
  os::trust::Facts st;
  const bool known = os::factsOfPath(path, st, true);
  // Modification time in milliseconds: seconds times 1000 plus nanoseconds divided by 1,000,000.
  // When the facts cannot be read the file is always read again.
  const QDateTime modified =
      known ? QDateTime::fromMSecsSinceEpoch(st.mtimeSec * 1000 + st.mtimeNsec / 1000000) : QDateTime();
  const qint64 size = known ? st.size : -1;
  // operator[] makes an entry for a new path; a failed read erases it again, so no empty entry
  // stays cached.
  auto& cached = d->sources[key];
  if (!cached.data || !known || cached.modified != modified || cached.size != size) {
    QByteArray bytes;
    QString err;
    auto data = std::make_unique<DocumentData>();
    if (!readWordFile(path, &bytes, &err) || !data->load(bytes, path, &err)) {
      d->sources.erase(key);
      d->error = err;
      return false;
    }
    cached = {modified, size, std::move(data)};
  }
  return d->insert(*cached.data);
}

bool Document::hasBookmark(const QString& name) const { return d->starts.count(keyOf(name)) > 0; }

bool Document::goToBookmark(const QString& name) {
  auto it = d->starts.find(keyOf(name));
  if (it == d->starts.end()) return false;
  d->ranges.clear();
  // One range per start of the name, so typing fills every rendering of a text box.
  for (xml_node s : it->second) d->ranges.push_back({s, d->endOf(s)});
  d->mode = DocumentData::Mode::Bookmark;
  d->cursorFontName.clear();
  d->cursorFontSize = 0;
  return true;
}

void Document::setBookmark(const QString& name) {
  if (d->mode != DocumentData::Mode::Collapsed) {
    if (d->mode == DocumentData::Mode::Bookmark && !d->ranges.empty() && d->ranges.back().end)
      d->cursor = {d->ranges.back().end.parent(), d->ranges.back().end.next_sibling()};
    else if (d->mode == DocumentData::Mode::WholeStory)
      d->homeKey();
    d->mode = DocumentData::Mode::Collapsed;
    d->ranges.clear();
  }
  d->removeBookmark(name);
  Point& pt = d->cursor;
  const std::string id = std::to_string(d->nextBookmarkId++);
  // Start and end both go before cursor.before and the cursor keeps its point, so later typing
  // lands after the empty bookmark, outside it.
  xml_node s = pt.before ? pt.parent.insert_child_before("w:bookmarkStart", pt.before) : pt.parent.append_child("w:bookmarkStart");
  s.append_attribute("w:id") = id.c_str();
  s.append_attribute("w:name") = name.toUtf8().constData();
  xml_node e = pt.parent.insert_child_after("w:bookmarkEnd", s);
  e.append_attribute("w:id") = id.c_str();
  d->indexMarker(s);
  d->indexMarker(e);
}

QStringList Document::bookmarkNames() const {
  QStringList names;
  // In document order; QStringList::contains compares with case, so only exact repeats, such as
  // text-box renderings, are skipped.
  for (xml_node n = nextInOrder(d->body), nEnd = nextSkipping(d->body); n != nEnd; n = nextInOrder(n)) {
    if (named(n, "w:bookmarkStart")) {
      const QString name = QString::fromUtf8(n.attribute("w:name").value());
      if (!names.contains(name)) names << name;
    }
  }
  return names;
}

void Document::typeText(const QString& text) {
  if (text.isEmpty()) return;
  using Mode = DocumentData::Mode;
  xml_document fmt;
  if (d->mode == Mode::Bookmark) {
    Point after;
    // Each range is normalized first. A collapsed one gets the text after its end (after its start
    // when the end is elsewhere or missing), in the format before the start; otherwise its content
    // is replaced, keeping its first run's format. The cursor ends after the last range's text;
    // cursorFontName and size are not applied here.
    for (Range& r : d->ranges) {
      d->normalize(r);
      if (d->collapsedRange(r)) {
        d->formatBefore({r.start.parent(), r.start}, fmt);
        Point pt = r.end && r.end.parent() == r.start.parent() ? Point{r.end.parent(), r.end.next_sibling()}
                                                                : Point{r.start.parent(), r.start.next_sibling()};
        after = d->insertText(pt, text, fmt);
      } else {
        if (!d->firstRunFormat(r, fmt)) d->formatBefore({r.start.parent(), r.start}, fmt);
        d->deleteBetween(r);
        after = d->insertText({r.start.parent(), r.start.next_sibling()}, text, fmt);
      }
    }
    d->cursor = after;
    d->ranges.clear();
    d->mode = Mode::Collapsed;
    return;
  }
  if (d->mode == Mode::WholeStory) {
    // Typing over the whole story is not something the programs do; the text
    // goes to the end of the story and nothing is removed.
    xml_node last;
    // The last paragraph in document order, which may lie inside a table or text box at the end of
    // the body.
    for (xml_node n = nextInOrder(d->body), nEnd = nextSkipping(d->body); n != nEnd; n = nextInOrder(n))
      if (named(n, "w:p")) last = n;
    d->cursor = {last, xml_node()};
    d->mode = Mode::Collapsed;
  }
  // The format of what precedes the cursor, overridden by a font or size set since the cursor last
  // moved.
  d->formatBefore(d->cursor, fmt);
  d->applyFont(fmt.document_element(), d->cursorFontName, d->cursorFontSize);
  d->cursor = d->insertText(d->cursor, text, fmt);
}

void Document::selectAll() {
  d->mode = DocumentData::Mode::WholeStory;
  d->ranges.clear();
}

void Document::homeKey() { d->homeKey(); }

namespace {
// Every sectPr in the main part changes, paragraph-level ones included; a missing pgMar is first
// made with default margins, so the other sides get values too.
void setMargin(DocumentData& d, const char* attr, double points) {
  const std::string v = twips(points);
  for (xml_node n = d.main.document_element(); n; n = nextInOrder(n)) {
    if (!named(n, "w:sectPr")) continue;
    xml_node mar = n.child("w:pgMar");
    if (!mar) {
      mar = ensureChild(n, "w:pgMar", kSectPropsOrder);
      for (auto [a, def] : {std::pair{"w:top", "1417"}, {"w:right", "1417"}, {"w:bottom", "1134"}, {"w:left", "1417"},
                            {"w:header", "708"}, {"w:footer", "708"}, {"w:gutter", "0"}})
        mar.append_attribute(a) = def;
    }
    setAttr(mar, attr, v);
  }
}

// The paragraphs a paragraph format applies to: the one at the cursor, or all.
template <class F> void forParagraphs(DocumentData& d, F f) {
  // Bookmark mode formats the paragraph of each range's start; a cursor outside any paragraph
  // formats nothing.
  if (d.mode == DocumentData::Mode::WholeStory) {
    for (xml_node n = nextInOrder(d.body), nEnd = nextSkipping(d.body); n != nEnd; n = nextInOrder(n))
      if (named(n, "w:p")) f(n);
  } else if (d.mode == DocumentData::Mode::Bookmark) {
    for (const Range& r : d.ranges)
      if (xml_node p = paragraphOf(r.start)) f(p);
  } else if (xml_node p = paragraphOf(d.cursor.parent)) {
    f(p);
  }
}

// Every run and paragraph mark of the body gets the font; an empty name or a size of 0 leaves that
// part unchanged.
void fontOverStory(DocumentData& d, const QString& name, double size) {
  for (xml_node n = nextInOrder(d.body), nEnd = nextSkipping(d.body); n != nEnd; n = nextInOrder(n)) {
    if (named(n, "w:r")) {
      xml_node rpr = n.child("w:rPr");
      if (!rpr) rpr = n.prepend_child("w:rPr");
      d.applyFont(rpr, name, size);
    } else if (named(n, "w:p")) {
      xml_node ppr = n.child("w:pPr");
      if (!ppr) ppr = n.prepend_child("w:pPr");
      d.applyFont(ensureChild(ppr, "w:rPr", kParaPropsOrder), name, size);
    }
  }
}
} // namespace

void Document::setTopMargin(double points) { setMargin(*d, "w:top", points); }
void Document::setBottomMargin(double points) { setMargin(*d, "w:bottom", points); }
void Document::setLeftMargin(double points) { setMargin(*d, "w:left", points); }
void Document::setRightMargin(double points) { setMargin(*d, "w:right", points); }

void Document::setDefaultTabStop(double points) {
  xml_node s = d->settingsRoot();
  setAttr(ensureChild(s, "w:defaultTabStop", kSettingsOrder), "w:val", twips(points));
  d->settingsDirty = true;
}

void Document::setFontName(const QString& name) {
  // Outside WholeStory the name only waits for the next typeText at the cursor.
  if (d->mode == DocumentData::Mode::WholeStory) fontOverStory(*d, name, 0);
  else d->cursorFontName = name;
}

void Document::setFontSize(double points) {
  if (d->mode == DocumentData::Mode::WholeStory) fontOverStory(*d, QString(), points);
  else d->cursorFontSize = points;
}

void Document::setSingleSpacing() {
  forParagraphs(*d, [](xml_node p) {
    xml_node ppr = p.child("w:pPr");
    if (!ppr) ppr = p.prepend_child("w:pPr");
    xml_node sp = ensureChild(ppr, "w:spacing", kParaPropsOrder);
    // Automatic and line-based spacing would override the explicit values, so those attributes go.
    // A line of 240 with lineRule auto is single spacing, counted in 240ths of a line.
    for (const char* a : {"w:beforeAutospacing", "w:afterAutospacing", "w:beforeLines", "w:afterLines"}) sp.remove_attribute(a);
    setAttr(sp, "w:before", "0");
    setAttr(sp, "w:after", "0");
    setAttr(sp, "w:line", "240");
    setAttr(sp, "w:lineRule", "auto");
  });
}

void Document::protect(const QString& password) {
  xml_node s = d->settingsRoot();
  while (xml_node old = s.child("w:documentProtection")) s.remove_child(old);
  xml_node p = ensureChild(s, "w:documentProtection", kSettingsOrder);
  QByteArray salt(kProtectionSaltBytes, Qt::Uninitialized);
  // A fresh salt from the system generator at each call; salt and hash are stored in Base64.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kProtectionSaltBytes / 4);
  const QByteArray hash = protectionHash(password, salt);
  p.append_attribute("w:edit") = "comments";
  p.append_attribute("w:enforcement") = "1";
  p.append_attribute("w:cryptProviderType") = "rsaAES";
  p.append_attribute("w:cryptAlgorithmClass") = "hash";
  p.append_attribute("w:cryptAlgorithmType") = "typeAny";
  p.append_attribute("w:cryptAlgorithmSid") = "14";
  p.append_attribute("w:cryptSpinCount") = std::to_string(kProtectionSpinCount).c_str();
  p.append_attribute("w:hash") = hash.toBase64().constData();
  p.append_attribute("w:salt") = salt.toBase64().constData();
  d->settingsDirty = true;
}

// The main part is always serialized, its relationships when dirty or already present, styles,
// numbering and settings only when loaded and dirty, content types always. An empty answer means
// zipping failed, with the reason in error.
QByteArray Document::toBytes() {
  DocumentData& x = *d;
  x.pkg.set(x.mainName, serialize(x.main));
  if (x.relsDirty || x.pkg.has(relsNameOf(x.mainName))) x.pkg.set(relsNameOf(x.mainName), serialize(x.mainRels));
  auto store = [&](xml_document& doc, bool loaded, bool dirty, const std::string& relType) {
    if (loaded && dirty) x.pkg.set(x.partOfType(relType), serialize(doc));
  };
  store(x.styles, x.stylesLoaded, x.stylesDirty, kRelStyles);
  store(x.numbering, x.numberingLoaded, x.numberingDirty, kRelNumbering);
  store(x.settings, x.settingsLoaded, x.settingsDirty, kRelSettings);
  x.pkg.set("[Content_Types].xml", serialize(x.contentTypes));
  QString err;
  QByteArray bytes = x.pkg.zip(&err);
  if (bytes.isEmpty()) x.error = err;
  return bytes;
}

bool Document::saveAs(const QString& path) {
  d->error.clear();
  // An existing file is never overwritten.
  if (os::pathExists(path)) {
    d->error = QStringLiteral("Die Datei %1 ist bereits vorhanden.").arg(QDir::toNativeSeparators(path));
    return false;
  }
  const QByteArray bytes = toBytes();
  if (bytes.isEmpty()) return false;
  QString err;
  if (!saveNewFile(path, bytes, &err)) {
    d->error = err;
    return false;
  }
  return true;
}

bool Document::saveAsTemplate(const QString& path) {
  static const char kCtTemplate[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
  static const char kCtMacroTemplate[] = "application/vnd.ms-word.template.macroEnabledTemplate.main+xml";
  // The main override's type is swapped only for the save and put back after, so this document
  // keeps its own type; a ".dotm" name gets the macro template type.
  const char* type = path.endsWith(QLatin1String(".dotm"), Qt::CaseInsensitive) ? kCtMacroTemplate : kCtTemplate;
  const std::string mainPart = "/" + d->mainName;
  xml_node main;
  for (xml_node o : d->contentTypes.child("Types").children("Override"))
    if (mainPart == o.attribute("PartName").value()) main = o;
  if (!main) {
    d->error = QStringLiteral("Die Datei %1 kann nicht als Vorlage geschrieben werden.").arg(QDir::toNativeSeparators(path));
    return false;
  }
  const std::string before = main.attribute("ContentType").value();
  setAttr(main, "ContentType", type);
  const bool ok = saveAs(path);
  setAttr(main, "ContentType", before.c_str());
  return ok;
}

QString Document::plainText() const {
  QStringList paras;
  xml_node n = d->body.first_child();
  while (n && contains(d->body, n)) {
    // mc:Fallback is skipped so a text box's VML copy is not read twice; each w:p met in the body,
    // nested ones included, becomes one line, with tabs as \t, page breaks as 12 and other breaks
    // as 11.
    if (named(n, "mc:Fallback")) {  // the VML copy of a drawing: its text is the drawing's
      n = nextSkipping(n);
      continue;
    }
    if (named(n, "w:p")) {
      QString text;
      for (xml_node c = nextInOrder(n), cEnd = nextSkipping(n); c != cEnd; c = nextInOrder(c)) {
        if (named(c, "w:t")) text += QString::fromUtf8(c.text().get());
        else if (named(c, "w:tab")) text += u'\t';
        else if (named(c, "w:br")) text += std::strcmp(c.attribute("w:type").value(), "page") == 0 ? QChar(12) : QChar(11);
      }
      paras << text;
    }
    n = nextInOrder(n);
  }
  return paras.join(u'\n');
}

bool isOldWordFormat(const QString& path) {
  // The name decides first; otherwise the first eight bytes are tested for a compound file header.
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == u"doc" || suffix == u"dot") return true;
  QFile f;
  return os::openQFile(f, path) && isCompoundFile(f.read(8));
}

QString modernCounterpart(const QString& path) {
  // Looks in the same folder for the name with "x" appended, ignoring case, and skips a candidate
  // that is itself a compound file; empty when none fits, the path itself when it is not old.
  if (!isOldWordFormat(path)) return path;
  const QString wanted = QFileInfo(path).fileName() + QStringLiteral("x");
  const QString folder = QFileInfo(path).absolutePath();
  for (const QString& entry : os::listNames(folder))
    if (entry.compare(wanted, Qt::CaseInsensitive) == 0) {
      const QString candidate = QDir(folder).filePath(entry);
      QFile f;
      if (!isCompoundFile(os::openQFile(f, candidate) ? f.read(8) : QByteArray())) return candidate;
    }
  return {};
}

QString oldFormatMessage(const QString& path) {
  return QStringLiteral("Die Datei %1 liegt im alten Word-Format (.doc/.dot) vor und kann nicht gelesen werden. "
                        "Bitte speichern Sie sie in Word oder LibreOffice als .docx bzw. .dotx.")
      .arg(QDir::toNativeSeparators(path));
}

} // namespace qv::word
