// A settings file in the form of a registry export, read and changed as the programs do: the
// input is the key's file; values are read, one is set and one deleted, and the saved file
// reads back with the new value and nothing else lost.
#include "FuzzSupport.h"

#include "platform/settings/Registry.h"

#include <QDir>

FUZZ_INITIALIZE

namespace {

const QStringList &names() {
  static const QStringList n = {QStringLiteral("Log Level"), QStringLiteral("Login Left"),
                                QStringLiteral("Server"),    QStringLiteral(""),
                                QStringLiteral("Password"),  QStringLiteral("a")};
  return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace plat::settings;
  const QString keyPath = QStringLiteral("SOFTWARE\\Fuzz\\Key");
  const QString file = keyFilePath(HKEY_CURRENT_USER, keyPath);
  if (file.isEmpty())
    std::abort();
  QDir().mkpath(QFileInfo(file).absolutePath());
  {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      std::abort();
    f.write(reinterpret_cast<const char *>(data), qint64(size));
  }
  RegKey key;
  if (RegKey::open(HKEY_CURRENT_USER, keyPath, key) != ERROR_SUCCESS)
    return 0;
  QList<RegValue> before;
  QList<long> found;
  for (const QString &name : names()) {
    RegValue value;
    found << key.queryValue(name, value);
    before << value;
    (void)value.textUpToNul();
  }
  const RegValue set = RegValue::fromText(QStringLiteral("fuzz \"value\" \\ end"));
  if (key.setValue(QStringLiteral("Server"), set) == ERROR_SUCCESS) {
    RegValue again;
    if (key.queryValue(QStringLiteral("server"), again) != ERROR_SUCCESS || again.type != REG_SZ ||
        again.text != set.text)
      std::abort();
    // The other values are still there as they were.
    for (qsizetype i = 0; i < names().size(); ++i) {
      if (names().at(i).compare(QStringLiteral("Server"), Qt::CaseInsensitive) == 0)
        continue;
      RegValue value;
      const long result = key.queryValue(names().at(i), value);
      if (result != found.at(i) || value.type != before.at(i).type ||
          value.text != before.at(i).text || value.dword != before.at(i).dword ||
          value.data != before.at(i).data)
        std::abort();
    }
  }
  (void)key.deleteValue(QStringLiteral("Log Level"));
  RegValue gone;
  if (key.queryValue(QStringLiteral("Log Level"), gone) == ERROR_SUCCESS)
    std::abort();
  key.close();
  return 0;
}
