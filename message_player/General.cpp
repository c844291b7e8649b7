#include "message_player/General.h"

#include "message_player/SettingsSchema.h"

#include "platform/fs/Folders.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/OleDate.h"
#include "platform/settings/Protection.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/WindowPlace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>
#include <memory>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace zrk {

namespace {

const QString kApplication = QStringLiteral("ZRKPlayer");
const QString kSection = QStringLiteral("Settings");

QString g_title = QStringLiteral("ZRKPlayer");

bool isProtectedKey(const QString &key) {
  return key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0 ||
         key.compare(QLatin1String("POPPassword"), Qt::CaseInsensitive) == 0;
}

bool writePrivate(const QString &path, const QByteArray &bytes) {
  if (!plat::fs::ensureFolder(QFileInfo(path).absolutePath()))
    return false;
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  f.write(bytes);
  return f.commit();
}

void runTool(const QString &tool, const QStringList &arguments) {
  const QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty())
    return;
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, arguments);
  if (process.waitForStarted(5000))
    process.waitForFinished(20000);
}

// Makes the desktop entry the default for the type in mimeapps.list, keeping every other line.
void setDefaultHandler(const QString &desktopFile) {
  const QString path = plat::fs::configHome() + QStringLiteral("/mimeapps.list");
  QStringList lines;
  QFile in(path);
  if (in.open(QIODevice::ReadOnly | QIODevice::Text))
    lines = QString::fromUtf8(in.readAll()).split(u'\n');
  in.close();
  while (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  const QString key = QString::fromLatin1(kZrkMimeType) + u'=';
  const QString entry = key + desktopFile + u';';
  qsizetype section = -1;
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (lines[i].trimmed() == QLatin1String("[Default Applications]")) {
      section = i;
      break;
    }
  if (section < 0) {
    lines << QStringLiteral("[Default Applications]") << entry;
  } else {
    qsizetype i = section + 1;
    bool replaced = false;
    for (; i < lines.size() && !lines[i].trimmed().startsWith(u'['); ++i)
      if (lines[i].trimmed().startsWith(key)) {
        lines[i] = entry;
        replaced = true;
      }
    if (!replaced)
      lines.insert(section + 1, entry);
  }
  writePrivate(path, (lines.join(u'\n') + u'\n').toUtf8());
}

} // namespace

bool CanStorePasswords() {
  return plat::settings::protectText(QString()).has_value();
}

QString PasswordStoreFailure() {
  return QStringLiteral("The password cannot be stored: the key that protects saved passwords "
                        "(%1) cannot be read.")
      .arg(plat::settings::protectionKeyPath());
}

namespace {

// What the store keeps for a value: escaped, and a password protected.
QString storedForm(const QString &key, const QString &value) {
  // Only the schema's keys are stored: a key it lacks raises std::out_of_range.
  SettingColumnOf(key);
  QString stored = StoredText(value);
  if (isProtectedKey(key) && !value.isEmpty()) {
    const auto protectedText = plat::settings::protectText(stored);
    // A password is never kept in clear: without the key the stored value stays as it was.
    if (!protectedText)
      throw plat::Error(75, PasswordStoreFailure(), QStringLiteral("SaveSettingValue"));
    stored = *protectedText;
  }
  return stored;
}

} // namespace

void SaveSettingValue(const QString &key, const QString &value) {
  plat::settings::saveSetting(kApplication, kSection, key, storedForm(key, value));
}

void SaveSettingValues(const QList<QPair<QString, QString>> &values) {
  plat::settings::SettingTexts stored;
  for (const auto &[key, value] : values)
    stored.append({key, storedForm(key, value)});
  plat::settings::saveSettings(kApplication, kSection, stored);
}

QString SettingsStoreRefusal() {
  return plat::settings::settingsRefusal(kApplication, kSection);
}

QString DesktopEntryText(const QString &program) {
  // A quoted Exec argument: ", `, $ and \ take a backslash, the file's string escapes then
  // double every backslash, and % is written %% (as the install writes its entries).
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,@=-]+$"));
  QString exec = program;
  if (!plain.match(exec).hasMatch()) {
    exec.replace(u'\\', QStringLiteral("\\\\\\\\"));
    exec.replace(u'"', QStringLiteral("\\\\\""));
    exec.replace(u'`', QStringLiteral("\\\\`"));
    exec.replace(u'$', QStringLiteral("\\\\$"));
    exec.replace(u'%', QStringLiteral("%%"));
    exec = u'"' + exec + u'"';
  }
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=ZRK Player\n"
                        "Comment=Play and mark voice messages of the voice server\n"
                        "Exec=%1 %f\n"
                        "Icon=zrkplayer\n"
                        "Terminal=false\n"
                        "MimeType=%2;\n"
                        "Categories=AudioVideo;Audio;Player;\n")
      .arg(exec, QLatin1String(kZrkMimeType));
}

QString MimePackageText() {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"%1\">\n"
             "    <comment>ZRK voice message</comment>\n"
             "    <sub-class-of type=\"audio/x-wav\"/>\n"
             "    <icon name=\"zrkplayer\"/>\n"
             "    <glob pattern=\"*.ZRK\" weight=\"60\" case-sensitive=\"true\"/>\n"
             "    <glob pattern=\"*.zrk\" weight=\"60\" case-sensitive=\"true\"/>\n"
             "  </mime-type>\n"
             "</mime-info>\n")
      .arg(QLatin1String(kZrkMimeType));
}

// The program the association starts: an installed ZRKPlayer (this one when it runs from its
// installed place, else one whose prefix holds the installed desktop entry), not a copy in a
// build folder that may be gone tomorrow; this program when none is installed.
QString AssociatedProgram() {
  const QString self = QCoreApplication::applicationFilePath();
  const auto installedUnder = [](const QString &share) {
    const QString entry = share + QStringLiteral("/applications/zrkplayer.desktop");
    const QString program = QDir::cleanPath(share + QStringLiteral("/../bin/zrkplayer"));
    return QFile::exists(entry) && QFileInfo(program).isExecutable() ? program : QString();
  };
  const QString ownShare = QCoreApplication::applicationDirPath() + QStringLiteral("/../share");
  if (!installedUnder(ownShare).isEmpty())
    return self;
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dirs.isEmpty())
    dirs = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString &share : dirs.split(u':', Qt::SkipEmptyParts)) {
    const QString program = installedUnder(share);
    if (!program.isEmpty())
      return program;
  }
  return self;
}

void RegisterFileType() {
  const QString data = plat::fs::dataHome();
  const QString program = AssociatedProgram();
  writePrivate(data + QStringLiteral("/applications/zrkplayer.desktop"),
               DesktopEntryText(program).toUtf8());
  writePrivate(data + QStringLiteral("/mime/packages/zrkplayer.xml"), MimePackageText().toUtf8());
  QFile icon(QStringLiteral(":/zrkplayer/zrkplayer.svg"));
  if (icon.open(QIODevice::ReadOnly))
    writePrivate(data + QStringLiteral("/icons/hicolor/scalable/apps/zrkplayer.svg"),
                 icon.readAll());
  setDefaultHandler(QStringLiteral("zrkplayer.desktop"));
  runTool(QStringLiteral("update-mime-database"), {data + QStringLiteral("/mime")});
  runTool(QStringLiteral("update-desktop-database"), {data + QStringLiteral("/applications")});
}

QString TempPath() {
  return plat::fs::zrkTempFolder() + u'/';
}

namespace {

// The file in a run folder that names the player it belongs to.
const QString kOwnerFile = QStringLiteral("player.pid");
// A run folder that names no player yet may be one being made this moment.
constexpr qint64 kUnnamedFolderGraceSecs = 60;

std::unique_ptr<QTemporaryDir> g_runFolder;

// A process as "<id> <start time>": the start time (clock ticks after boot, /proc/<id>/stat)
// tells the process from a later one given the same id. Empty when it does not run (a zombie
// does not count) or /proc cannot tell.
QString processStamp(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return {};
  const QByteArray text = stat.readAll();
  const qsizetype nameEnd = text.lastIndexOf(')'); // the name may hold blanks and parentheses
  if (nameEnd < 0)
    return {};
  const QList<QByteArray> fields = text.mid(nameEnd + 2).split(' ');
  // fields[0] is the state (field 3), fields[19] the start time (field 22).
  if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X")
    return {};
  return QString::number(pid) + u' ' + QString::fromLatin1(fields[19]);
}

bool ownerRuns(const QString &owner) {
  bool ok = false;
  const qint64 pid = owner.section(u' ', 0, 0).toLongLong(&ok);
  if (!ok || pid <= 0)
    return false;
  const QString now = processStamp(pid);
  if (!now.isEmpty() && owner.contains(u' '))
    return now == owner;
  if (QFileInfo::exists(QStringLiteral("/proc/self/stat")))
    return !now.isEmpty();
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

QString RunTempPath() {
  if (!g_runFolder) {
    g_runFolder = std::make_unique<QTemporaryDir>(TempPath() + QStringLiteral("run-XXXXXX"));
    if (g_runFolder->isValid()) {
      const qint64 self = QCoreApplication::applicationPid();
      QString owner = processStamp(self);
      if (owner.isEmpty())
        owner = QString::number(self);
      writePrivate(g_runFolder->filePath(kOwnerFile), owner.toLatin1());
    }
  }
  // Without a folder of its own the player still works in the shared one.
  return g_runFolder->isValid() ? g_runFolder->path() + u'/' : TempPath();
}

void RemoveRunFolder() {
  if (g_runFolder && g_runFolder->isValid())
    g_runFolder->remove();
}

int RemoveStaleRunFolders() {
  const QDir shared(TempPath());
  const QString own = g_runFolder && g_runFolder->isValid() ? g_runFolder->path() : QString();
  int removed = 0;
  for (const QFileInfo &folder : shared.entryInfoList(
           {QStringLiteral("run-*")}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden)) {
    if (folder.absoluteFilePath() == own)
      continue;
    QFile ownerFile(folder.absoluteFilePath() + u'/' + kOwnerFile);
    if (ownerFile.open(QIODevice::ReadOnly)) {
      if (ownerRuns(QString::fromLatin1(ownerFile.readAll()).trimmed()))
        continue;
    } else if (folder.lastModified().secsTo(QDateTime::currentDateTimeUtc()) <
               kUnnamedFolderGraceSecs) {
      continue;
    }
    if (QDir(folder.absoluteFilePath()).removeRecursively())
      ++removed;
  }
  return removed;
}

void RemoveRunFolderOnStopSignals() {
  // The folder holds the whole message being sent: it goes at once; then the program's end
  // closes what is open and unloads the window, and the signal ends the program.
  plat::ui::ProgramEnd::endOnStopSignals([] { RemoveRunFolder(); });
}

namespace {

// The run folder's part that holds the aliases of files given on the command line.
QString givenFolder() {
  return RunTempPath() + QStringLiteral("Given/");
}

} // namespace

QString CommandLineText(const QList<QByteArray> &arguments) {
  const QByteArray line = arguments.join(' ');
  const QString text = QFile::decodeName(line);
  if (QFile::encodeName(text) == line)
    return text;
  // The path as the start-up reads it from the line (ReadCommandLine), in bytes.
  QByteArray path = line;
  if (path.size() > 1) {
    if (path.startsWith('"'))
      path.remove(0, 1);
    if (path.endsWith('"'))
      path.chop(1);
  }
  struct stat info {};
  if (path.isEmpty() || ::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
    return text; // names no file: a new message, as for any such path
  char *resolved = ::realpath(path.constData(), nullptr);
  if (!resolved)
    return text;
  const QByteArray target(resolved);
  ::free(resolved);
  // A link, not a copy: the message is read where it lies, as any other. Its name keeps what
  // text can show of the file's own, so the window and a forward name it alike.
  const QString alias = givenFolder() + QFile::decodeName(target.mid(target.lastIndexOf('/') + 1));
  if (!plat::fs::ensureFolder(givenFolder(), true))
    return text;
  QFile::remove(alias);
  if (::symlink(target.constData(), QFile::encodeName(alias).constData()) != 0)
    return text;
  return alias;
}

QString GivenPath(const QString &path) {
  const QFileInfo file(path);
  if (path.startsWith(givenFolder()) && file.isSymLink())
    return file.symLinkTarget();
  return path;
}

QString TempFileName(const QString &name) {
  const QString path = RunTempPath() + name;
  DeleteFileSafe(path);
  return path;
}

bool CopyFileSafe(const QString &source, const QString &target) {
  if (QFile::exists(target) && !QFile::remove(target))
    return false;
  return QFile::copy(source, target);
}

void DeleteFileSafe(const QString &path) {
  if (!path.isEmpty())
    QFile::remove(path);
}

void CenterForm(QWidget *window, QWidget *reference) {
  if (!window)
    return;
  plat::ui::centreWindow(window, reference);
}

void SelectAllText(QLineEdit *box) {
  if (box)
    box->selectAll();
}

std::int32_t SafeCLng(const QString &text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value) || value > 2147483647.0 || value < -2147483648.0)
    return -1;
  return std::int32_t(std::nearbyint(value));
}

QStringList SplitAddressList(const QString &text) {
  QStringList entries;
  QString current;
  bool pending = false;
  for (const QChar c : text) {
    if (c == u',' || c == u';') {
      entries << current.trimmed();
      current.clear();
      pending = false;
    } else {
      current += c;
      pending = true;
    }
  }
  if (pending)
    entries << current.trimmed();
  return entries;
}

QStringList GetParenthesisedList(const QString &text) {
  QStringList out;
  for (const QString &entry : SplitAddressList(text)) {
    const qsizetype open = entry.lastIndexOf(u'(');
    if (entry.endsWith(u')') && open >= 0)
      out << entry.mid(open + 1, entry.size() - open - 2);
  }
  return out;
}

bool ParseDateStamp(const QString &text, QDateTime &dateTime) {
  if (text.size() != 19)
    return false;
  const auto part = [&](int from, int length, bool &ok) {
    const QString digits = text.mid(from - 1, length);
    bool good = !digits.isEmpty() &&
                std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit(); });
    ok = ok && good;
    return good ? digits.toInt() : 0;
  };
  bool ok = true;
  const int year = part(1, 4, ok);
  const int month = part(6, 2, ok);
  const int day = part(9, 2, ok);
  const int hour = part(12, 2, ok);
  const int minute = part(15, 2, ok);
  const int second = part(18, 2, ok);
  if (!ok)
    return false;
  // Out-of-range parts carry into the next larger unit, as the date serial arithmetic does; the
  // reading is a wall-clock time of its own day, not a span from its midnight.
  const auto stamp = plat::OleDate::fromParts(year, month, day, hour, minute, second);
  if (!stamp)
    return false;
  const QDateTime local = stamp->toDateTime();
  if (!local.isValid())
    return false;
  dateTime = local;
  return true;
}

QString ProgramTitle() {
  return g_title;
}

void SetProgramTitle(const QString &title) {
  g_title = title;
}

} // namespace zrk
