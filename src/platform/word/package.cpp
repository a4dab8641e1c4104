/*
 * Holds a zip package in memory as a map from part name to bytes, with a vector that keeps the zip
 * order beside it. load fills both after checking every entry, and zip rebuilds deflated zip bytes
 * from them in that order. set and remove keep the map and the vector in step, and freeName
 * remembers, for each base and suffix, where to go on counting. saveNewFile writes bytes through
 * os::OutputFile only when no file has that name. The remaining helpers compute folders and
 * relationship names, and resolve or relativize relationship targets.
 */
#include "platform/word/package.h"

#include "platform/os/datagate.h"
#include "platform/os/outputfile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

namespace qv::word {

namespace {

const QByteArray kEmpty;

// Paths appear with native separators, so on Windows the user sees backslashes.
QString damaged(const QString& file, const QString& reason) {
  return QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(QDir::toNativeSeparators(file), reason);
}

// Part names are relative, "/"-separated, without "." or ".." components.
bool validPartName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string comp = name.substr(start, end - start);
    if (comp == "." || comp == "..") return false;
    if (comp.empty() && end != name.size()) return false;  // "a//b"
    start = end + 1;
  }
  return true;
}

// zip_discard closes the archive without writing anything back, which suits an archive opened
// read-only from a buffer.
struct ZipCloser {
  void operator()(zip_t* z) const { if (z) zip_discard(z); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { if (f) zip_fclose(f); }
};

} // namespace

bool isCompoundFile(const QByteArray& head) {
  // Input shorter than eight bytes never matches.
  static const char sig[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  return head.size() >= 8 && std::memcmp(head.constData(), sig, 8) == 0;
}

bool Package::load(const QByteArray& zipBytes, const QString& file, QString* error) {
  // Clearing first means a repeated load never keeps parts from the previous package, and fail
  // clears again so that a load that stops halfway leaves the package empty.
  parts_.clear();
  order_.clear();
  auto fail = [&](const QString& reason) {
    if (error) *error = damaged(file, reason);
    parts_.clear();
    order_.clear();
    return false;
  };
  // This check comes before the "PK" test so that an old binary document gets its own reason
  // instead of "not a zip".
  if (isCompoundFile(zipBytes))
    return fail(QStringLiteral("sie liegt im alten Word-Format (.doc/.dot) vor."));
  if (zipBytes.size() < 4 || !zipBytes.startsWith("PK"))
    return fail(QStringLiteral("sie ist keine Word-Datei (kein ZIP-Paket)."));

  zip_error_t zerr;
  zip_error_init(&zerr);
  // With freep 0, libzip reads zipBytes in place, so the bytes must outlive za, which dies at the
  // end of load.
  zip_source_t* src = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &zerr);
  if (!src) {
    zip_error_fini(&zerr);
    return fail(QStringLiteral("zu wenig Speicher."));
  }
  // If the open fails, the source still belongs to the caller and is freed below. If it succeeds,
  // the archive owns it.
  std::unique_ptr<zip_t, ZipCloser> za(zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &zerr));
  if (!za) {
    zip_source_free(src);
    const QString why = QString::fromUtf8(zip_error_strerror(&zerr));
    zip_error_fini(&zerr);
    return fail(QStringLiteral("das ZIP-Paket ist beschädigt (%1).").arg(why));
  }
  zip_error_fini(&zerr);

  const zip_int64_t count = zip_get_num_entries(za.get(), 0);
  // A failing count (negative) also ends here, with the same reason as more than kMaxParts
  // entries.
  if (count < 0 || count > kMaxParts) return fail(QStringLiteral("es enthält zu viele Teile."));
  qint64 total = 0;
  // Part names are equal without regard to case (word/document.xml and
  // Word/Document.xml name one part): a package that holds both is invalid.
  std::set<QString> folded;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
      return fail(QStringLiteral("ein Eintrag des ZIP-Pakets ist beschädigt."));
    std::string name = st.name;
    // Folder entries are skipped and are neither stored nor counted.
    if (!name.empty() && name.back() == '/') continue;  // a folder entry
    if (!validPartName(name))
      return fail(QStringLiteral("der Teil „%1“ hat einen unzulässigen Namen.").arg(QString::fromStdString(name)));
    // The declared size is checked before any allocation, so an oversized part is never read.
    if (st.size > zip_uint64_t(kMaxPartBytes))
      return fail(QStringLiteral("der Teil „%1“ ist zu groß.").arg(QString::fromStdString(name)));
    // Only stored parts count toward the total. For example, nine parts of 64 MiB reach 576 MiB
    // and fail at the ninth, above 512 MiB.
    total += qint64(st.size);
    if (total > kMaxPackageBytes) return fail(QStringLiteral("der Inhalt ist zu groß."));
    // Because of this check, every name in parts_ is unique and the emplace below always inserts.
    if (!folded.insert(QString::fromStdString(name).toCaseFolded()).second)
      return fail(QStringLiteral("der Teil „%1“ kommt doppelt vor.").arg(QString::fromStdString(name)));
    std::unique_ptr<zip_file_t, FileCloser> zf(zip_fopen_index(za.get(), zip_uint64_t(i), 0));
    if (!zf) return fail(QStringLiteral("der Teil „%1“ kann nicht entpackt werden.").arg(QString::fromStdString(name)));
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    zip_int64_t got = 0;
    // The loop reads until the declared size is reached, or until zip_fread returns 0 or -1.
    while (got < zip_int64_t(st.size)) {
      const zip_int64_t n = zip_fread(zf.get(), bytes.data() + got, st.size - zip_uint64_t(got));
      if (n <= 0) break;
      got += n;
    }
    char extra;
    // One extra byte must read as 0, so an entry that yields more or fewer bytes than its header
    // declares is rejected.
    if (got != zip_int64_t(st.size) || zip_fread(zf.get(), &extra, 1) != 0)
      return fail(QStringLiteral("der Teil „%1“ ist beschädigt.").arg(QString::fromStdString(name)));
    parts_.emplace(name, std::move(bytes));
    order_.push_back(name);
  }
  return true;
}

QByteArray Package::zip(QString* error) const {
  zip_error_t zerr;
  zip_error_init(&zerr);
  // An empty buffer source serves as the write target, which zip_close fills with the archive.
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &zerr);
  QByteArray out;
  auto fail = [&](const char* what) {
    if (error) *error = QStringLiteral("Das Dokument konnte nicht gepackt werden (%1).").arg(QString::fromUtf8(what));
    return QByteArray();
  };
  if (!src) {
    zip_error_fini(&zerr);
    return fail("kein Speicher");
  }
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &zerr);
  if (!za) {
    zip_source_free(src);
    zip_error_fini(&zerr);
    return fail("zip_open");
  }
  zip_error_fini(&zerr);
  // The extra reference keeps src alive through zip_close and zip_discard, so its bytes can still
  // be read afterwards. Every path therefore frees src itself.
  zip_source_keep(src);
  for (const std::string& name : order_) {
    const QByteArray& bytes = parts_.at(name);
    // The source points at the part bytes without copying them. They must stay unchanged until
    // zip_close, which holds because the method is const.
    zip_source_t* s = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    const zip_int64_t idx = s ? zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      // A source that zip_file_add refused still belongs to the caller.
      if (s) zip_source_free(s);
      zip_discard(za);
      zip_source_free(src);
      return fail("zip_file_add");
    }
    zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 6);
  }
  if (zip_close(za) != 0) {
    zip_discard(za);
    zip_source_free(src);
    return fail("zip_close");
  }
  // The buffer is reopened for reading, and seeking to the end gives its size before reading
  // starts from the start.
  if (zip_source_open(src) != 0) {
    zip_source_free(src);
    return fail("zip_source_open");
  }
  zip_source_seek(src, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(src);
  zip_source_seek(src, 0, SEEK_SET);
  // A negative tell gives an empty buffer. The loop then does not run, and the result is an empty
  // array without an error.
  out.resize(qsizetype(size < 0 ? 0 : size));
  zip_int64_t got = 0;
  while (got < size) {
    const zip_int64_t n = zip_source_read(src, out.data() + got, zip_uint64_t(size - got));
    if (n <= 0) break;
    got += n;
  }
  zip_source_close(src);
  zip_source_free(src);
  if (got != size) return fail("zip_source_read");
  return out;
}

const QByteArray& Package::part(const std::string& name) const {
  auto it = parts_.find(name);
  // A missing part comes back as a reference to a static empty array, so use has() to tell an
  // absent part from an empty one.
  return it == parts_.end() ? kEmpty : it->second;
}

void Package::set(const std::string& name, QByteArray bytes) {
  // An existing name keeps its place in order_, and a new name goes to the end.
  auto it = parts_.find(name);
  if (it == parts_.end()) {
    parts_.emplace(name, std::move(bytes));
    order_.push_back(name);
  } else {
    it->second = std::move(bytes);
  }
}

void Package::remove(const std::string& name) {
  // order_ is searched only when the map held the name, so find never returns end while both stay
  // in step.
  if (parts_.erase(name)) order_.erase(std::find(order_.begin(), order_.end(), name));
}

std::string Package::freeName(const std::string& base, const std::string& suffix) const {
  if (!has(base + suffix)) return base + suffix;
  // The key joins base and suffix with '\n'. Because n is a reference, the found number is stored.
  // For example, with image.png and image1.png present, "image"/".png" returns image2.png and
  // stores 2. A later call starts at 2 again. The name is not reserved, so calling twice without
  // set returns the same name.
  int& n = nextFree_[base + '\n' + suffix];
  for (n = std::max(n, 1);; ++n) {
    const std::string candidate = base + std::to_string(n) + suffix;
    if (!has(candidate)) return candidate;
  }
}

bool saveNewFile(const QString& target, const QByteArray& bytes, QString* error) {
  const QString native = QDir::toNativeSeparators(target);
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("Die Datei %1 konnte nicht gespeichert werden: %2").arg(native, why);
    return false;
  };
  const QString absolute = QFileInfo(target).absoluteFilePath();
  // A link (at the name or on the way below the data path) is refused by the
  // os layer with its own sentence.
  const auto refused = [&] { return os::lastCallRefused() ? fail(os::gateRefusalText()) : false; };
  if (os::pathExists(absolute)) return fail(QStringLiteral("sie ist bereits vorhanden."));
  if (os::lastCallRefused()) return refused();
  if (!os::isFolderPath(QFileInfo(absolute).absolutePath()))
    return os::lastCallRefused() ? refused() : fail(QStringLiteral("der Ordner ist nicht vorhanden."));
  // Written beside the name and given it only when whole, never over a file
  // that appeared meanwhile.
  os::OutputFile out;
  // The calls short-circuit: write runs only after a successful open, and commit only after a
  // successful write.
  if (out.open(absolute, false) && out.write(bytes) && out.commit()) return true;
  if (os::lastCallRefused()) return refused();
  // EEXIST means a file of that name appeared between the existence check and commit, so it gets
  // the same sentence as above.
  if (out.errorNumber() == EEXIST) return fail(QStringLiteral("sie ist bereits vorhanden."));
  return fail(os::writeFailure(out.errorNumber()) + QLatin1Char('.'));
}

std::string partFolder(const std::string& name) {
  // The folder keeps its trailing slash, and a name without a slash lies at the root, whose folder
  // is empty.
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string relsNameOf(const std::string& name) {
  const std::string folder = partFolder(name);
  // A root part "document.xml" maps to "_rels/document.xml.rels".
  return folder + "_rels/" + name.substr(folder.size()) + ".rels";
}

// ".." drops the previous piece and is ignored at the root, while "." and empty pieces are
// skipped. For example, "word/" with "../media/a.png" gives "media/a.png". A target starting with
// '/' ignores the folder, and its leading slash disappears: "/x" gives "x".
std::string resolveTarget(const std::string& folder, const std::string& target) {
  std::vector<std::string> comps;
  auto push = [&](const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      const std::string c = path.substr(start, end - start);
      if (c == "..") { if (!comps.empty()) comps.pop_back(); }
      else if (!c.empty() && c != ".") comps.push_back(c);
      start = end + 1;
    }
  };
  if (target.empty() || target.front() != '/') push(folder);
  push(target);
  std::string out;
  for (size_t i = 0; i < comps.size(); ++i) out += (i ? "/" : "") + comps[i];
  return out;
}

std::string relativeTarget(const std::string& folder, const std::string& part) {
  // Outside the folder, the part is returned as an absolute "/" target, which resolveTarget maps
  // back. For example, "customXml/item1.xml" from "word/" gives "/customXml/item1.xml". An empty
  // folder returns every part unchanged.
  if (part.compare(0, folder.size(), folder) == 0) return part.substr(folder.size());
  return "/" + part;
}

} // namespace qv::word
