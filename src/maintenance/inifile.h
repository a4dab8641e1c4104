#pragma once
// Single entries of an INI file (sections in brackets, key=value lines), as
// the Windows profile functions read them: section and key without regard to
// case, blanks around key and value dropped, a value in double quotes taken
// without them, at most 4095 bytes of a value. A file that begins with the
// UTF-8 mark is read as UTF-8. The file is read afresh on every request.
#include <QByteArray>
#include <QString>
#include <optional>

namespace qv {

// The byte-order mark of UTF-8 that editors put at the start of a file.
inline const QByteArray kUtf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");
bool hasUtf8Mark(const QByteArray& text);

// The value of key in section of the INI text (code page 1252 bytes, or
// UTF-8 after its mark, which is skipped); nothing when the section or key is
// missing.
std::optional<QByteArray> iniLookup(const QByteArray& text, const QByteArray& section, const QByteArray& key);

class INIFILE {
public:
  // A name without any "." gets ".INI"; a name without a folder refers to the
  // current directory.
  explicit INIFILE(const QString& fileName);
  // The value, or one blank " " when the file, section or key is missing.
  QString GETSTRING(const QString& section, const QString& key) const;
  QString FULLPATH;
};

// Longest value the reader returns, in bytes.
inline constexpr qsizetype kIniValueMax = 4095;

} // namespace qv
