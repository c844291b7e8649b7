#include "mailbox_editor/core/modReadBack.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/net/FtpControl.h"
#include "platform/net/NetErrors.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/Format.h"
#include "platform/ui/WaitGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>
#include <exception>

namespace tlx {

namespace {

// The result's name on the server; the reading connection is the caller's own.
const QString kReadBackName = QStringLiteral("TLXReadBack");

struct SqlToken {
  QString Text;
  qsizetype At;
};

// The statement's pieces: words and symbols, with '...' and "..." texts (their inner quotes
// doubled) kept whole as written.
QList<SqlToken> sqlTokens(const QString &strSql) {
  QList<SqlToken> tokens;
  qsizetype i = 0;
  const qsizetype n = strSql.size();
  while (i < n) {
    const QChar c = strSql.at(i);
    if (c.isSpace()) {
      ++i;
      continue;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      qsizetype j = i + 1;
      while (j < n) {
        if (strSql.at(j) == c) {
          if (j + 1 < n && strSql.at(j + 1) == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      tokens.append({strSql.mid(i, j + 1 - i), i});
      i = j + 1;
      continue;
    }
    if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') ||
        c == QLatin1Char('-') || c == QLatin1Char('#') || c == QLatin1Char('[') ||
        c == QLatin1Char(']')) {
      qsizetype j = i;
      while (j < n && (strSql.at(j).isLetterOrNumber() || strSql.at(j) == QLatin1Char('_') ||
                       strSql.at(j) == QLatin1Char('.') || strSql.at(j) == QLatin1Char('-') ||
                       strSql.at(j) == QLatin1Char('#') || strSql.at(j) == QLatin1Char('[') ||
                       strSql.at(j) == QLatin1Char(']') || strSql.at(j) == QLatin1Char('/') ||
                       strSql.at(j) == QLatin1Char(':')))
        ++j;
      tokens.append({strSql.mid(i, j - i), i});
      i = j;
      continue;
    }
    tokens.append({QString(c), i});
    ++i;
  }
  return tokens;
}

bool isWord(const QString &token, const char *word) {
  return token.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// A column's name without its table and brackets.
QString bareColumn(const QString &strName) {
  QString name = strName.mid(strName.lastIndexOf(QLatin1Char('.')) + 1);
  name.remove(QLatin1Char('['));
  name.remove(QLatin1Char(']'));
  return name;
}

std::optional<bool> flagOf(const QString &strValue) {
  const QString v = strValue.trimmed();
  if (isWord(v, "True") || isWord(v, "Yes") || v == QLatin1String("-1") || v == QLatin1String("1"))
    return true;
  if (isWord(v, "False") || isWord(v, "No") || v == QLatin1String("0"))
    return false;
  return std::nullopt;
}

// Whether a column read back (nullopt: Null) holds what the literal writes.
bool valueHolds(const std::optional<QString> &stored, const QString &strLiteral) {
  if (isWord(strLiteral, "Null"))
    return !stored.has_value();
  if (!stored)
    return false;
  const QChar quote = strLiteral.isEmpty() ? QChar() : strLiteral.at(0);
  if (quote == QLatin1Char('\'') || quote == QLatin1Char('"')) {
    QString text = strLiteral.mid(1, strLiteral.size() - 2);
    text.replace(QString(2, quote), QString(quote));
    if (*stored == text)
      return true;
    // A date or a time comes back in the server's own form.
    const auto wanted = plat::parseDateTime(text);
    const auto held = plat::parseDateTime(*stored);
    return wanted && held &&
           std::llround(wanted->value() * 86400.0) == std::llround(held->value() * 86400.0);
  }
  if (const auto wanted = flagOf(strLiteral)) {
    const auto held = flagOf(*stored);
    return held && *held == *wanted;
  }
  bool bNumber = false;
  const double number = strLiteral.toDouble(&bNumber);
  bool bHeld = false;
  const double held = stored->toDouble(&bHeld);
  return bNumber && bHeld && number == held;
}

} // namespace

UpdateReadBack ReadBackOfUpdate(const QString &strStatement) {
  const QList<SqlToken> tokens = sqlTokens(strStatement);
  const auto word = [&tokens](qsizetype i, const char *w) {
    return i < tokens.size() && isWord(tokens[i].Text, w);
  };
  // SQL UPDATE <table> SET <column> = <literal> [, ...] WHERE <key>
  if (!word(0, "SQL") || !word(1, "UPDATE") || !word(3, "SET"))
    return {};
  UpdateReadBack update;
  QStringList columns;
  qsizetype i = 4;
  for (;;) {
    if (i + 2 >= tokens.size() || tokens[i + 1].Text != QLatin1String("="))
      return {};
    columns << bareColumn(tokens[i].Text);
    update.Values.emplace_back(columns.last(), tokens[i + 2].Text);
    i += 3;
    if (i < tokens.size() && tokens[i].Text == QLatin1String(",")) {
      ++i;
      continue;
    }
    break;
  }
  if (!word(i, "WHERE"))
    return {};
  update.Select = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                  QStringLiteral(" FROM ") + tokens[2].Text + QLatin1Char(' ') +
                  strStatement.mid(tokens[i].At).trimmed();
  return update;
}

QString ReadBackOfDelete(const QString &strStatement) {
  const QList<SqlToken> tokens = sqlTokens(strStatement);
  const auto word = [&tokens](qsizetype i, const char *w) {
    return i < tokens.size() && isWord(tokens[i].Text, w);
  };
  // SQL DELETE [<what>] FROM <table> WHERE <key>
  if (!word(0, "SQL") || !word(1, "DELETE"))
    return {};
  qsizetype from = 2;
  while (from < tokens.size() && !isWord(tokens[from].Text, "FROM"))
    ++from;
  if (from + 2 >= tokens.size() || !word(from + 2, "WHERE"))
    return {};
  return QStringLiteral("SELECT * FROM ") + tokens[from + 1].Text + QLatin1Char(' ') +
         strStatement.mid(tokens[from + 2].At).trimmed();
}

QString ChangeMark(const QString &strStatement) {
  QString strSelect = ReadBackOfUpdate(strStatement).Select;
  if (strSelect.isEmpty())
    strSelect = ReadBackOfDelete(strStatement);
  const qsizetype at = strSelect.indexOf(QLatin1String(" FROM "));
  return at < 0 ? QString() : strSelect.mid(at);
}

QSet<QString> &UnknownChanges() {
  static QSet<QString> changes;
  return changes;
}

std::optional<bool> ServerHoldsChange(clsDataServer &ds, const QString &strStatement) {
  const UpdateReadBack update = ReadBackOfUpdate(strStatement);
  const QString strSelect =
      update.Select.isEmpty() ? ReadBackOfDelete(strStatement) : update.Select;
  if (strSelect.isEmpty())
    return std::nullopt;
  const auto rows = ReadRowsBack(ds, strSelect);
  if (!rows)
    return std::nullopt;
  return update.Select.isEmpty() ? rows->isEmpty() : RowsHold(*rows, update);
}

bool RowsHold(const QList<QVariantMap> &rows, const UpdateReadBack &update) {
  if (rows.isEmpty() || update.Select.isEmpty())
    return false;
  for (const QVariantMap &row : rows) {
    for (const auto &[column, literal] : update.Values) {
      std::optional<QString> stored;
      for (auto it = row.begin(); it != row.end(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
          stored = it.value().toString();
      if (!valueHolds(stored, literal))
        return false;
    }
  }
  return true;
}

std::optional<QList<QVariantMap>> ReadRowsBack(clsDataServer &ds, const QString &strSelect) {
  if (!ds.LoggedOn())
    return std::nullopt;
  QString strReply;
  if (!ds.ExecuteDCMD(QStringLiteral("XMLS ") + kReadBackName + QLatin1Char(' ') + strSelect,
                      strReply))
    return std::nullopt;
  const QTemporaryDir folder;
  if (!folder.isValid())
    return std::nullopt;
  const QString strLocal = folder.filePath(kReadBackName + QStringLiteral(".xml"));
  if (!ds.GetFile(QStringLiteral("$p\\") + kReadBackName + QStringLiteral(".xml"), strLocal))
    return std::nullopt;
  QFile file(strLocal);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  QList<QVariantMap> rows;
  QXmlStreamReader xml(&file);
  bool bData = false;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    if (xml.qualifiedName() == QLatin1String("rs:data")) {
      bData = true;
      continue;
    }
    if (!bData || xml.name() != QLatin1String("row"))
      continue;
    QVariantMap row;
    for (const QXmlStreamAttribute &attribute : xml.attributes())
      row.insert(attribute.name().toString(), attribute.value().toString());
    rows.append(row);
  }
  // A file cut short or not a rowset says nothing about the server.
  if (xml.hasError() || !bData)
    return std::nullopt;
  return rows;
}

std::optional<bool> LogOnTakes(QWidget *window, const QString &strMailbox,
                               const QString &strPassword) {
  plat::net::FtpControl ftp;
  plat::ui::WaitGuard::belongsTo(&ftp, window);
  try {
    QString host;
    std::int32_t port = 21;
    SplitServer(gstrServerIPAddress, host, port);
    ftp.setRemoteHost(host);
    ftp.setRemotePort(port);
    ftp.setUser(strMailbox);
    ftp.setPassword(strPassword);
    ftp.setAction(plat::net::FtpControl::ActLogon);
  } catch (const plat::Error &err) {
    // The server's own refusal of the log-on; anything else leaves the question open.
    if (err.number() == plat::net::ErrServerReply &&
        ftp.LastReply().startsWith(QLatin1String("530")))
      return false;
    return std::nullopt;
  } catch (const std::exception &) {
    return std::nullopt;
  }
  try {
    ftp.setAction(plat::net::FtpControl::ActLogoff);
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): the answer is in already
  }
  return true;
}

std::optional<qint64> FileOnServer(clsDataServer &ds, const QString &strFolder,
                                   const QString &strName) {
  if (!ds.GetFileList(strFolder, strName))
    return ds.ListingFoundNothing() ? std::optional<qint64>(-1) : std::nullopt;
  for (std::int16_t i = 1; i <= ds.GetFileCount(); ++i) {
    QString strFile;
    plat::OleDate dt;
    std::int32_t lngSize = 0;
    if (ds.GetFileInfo(i, strFile, dt, lngSize) &&
        strFile.compare(strName, Qt::CaseInsensitive) == 0)
      return lngSize;
  }
  return -1;
}

} // namespace tlx
