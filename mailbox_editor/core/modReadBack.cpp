#include "mailbox_editor/core/modReadBack.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/net/FtpControl.h"
#include "platform/net/NetErrors.h"
#include "platform/runtime/Error.h"
#include "platform/ui/WaitGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <exception>

namespace tlx {

namespace {

// The result's name on the server; the reading connection is the caller's own.
const QString kReadBackName = QStringLiteral("TLXReadBack");

} // namespace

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
