#include "platform/ui/WindowButtons.h"

#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QWidget>

#if defined(SUITE_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace plat::ui {

TitleButtons titleButtons(const QWidget *window) {
  const Qt::WindowFlags flags = window->windowFlags();
  const bool titleBar =
      !flags.testFlag(Qt::FramelessWindowHint) &&
      !(flags.testFlag(Qt::CustomizeWindowHint) && !flags.testFlag(Qt::WindowTitleHint));
  if (!titleBar)
    return {};
  const bool fixed = flags.testFlag(Qt::MSWindowsFixedSizeDialogHint) ||
                     window->minimumSize() == window->maximumSize();
  return {flags.testFlag(Qt::WindowMinimizeButtonHint),
          flags.testFlag(Qt::WindowMaximizeButtonHint) && !fixed};
}

#if defined(SUITE_HAVE_XCB) && QT_CONFIG(xcb)

namespace {

struct FreeReply {
  void operator()(void *reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// Atoms are the display's for good: each is asked for once.
xcb_atom_t atomNamed(xcb_connection_t *c, const char *name) {
  static QHash<QByteArray, xcb_atom_t> known;
  if (const auto it = known.constFind(name); it != known.constEnd())
    return *it;
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  if (!reply)
    return XCB_ATOM_NONE;
  known.insert(name, reply->atom);
  return reply->atom;
}

// A property's value: its bytes (format 8) or its 32-bit items (format 32).
QByteArray bytesOf(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  const Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE)
    return {};
  return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                    xcb_get_property_value_length(reply.get()));
}

QList<uint32_t> itemsOf(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property,
                        xcb_atom_t type) {
  const QByteArray bytes = bytesOf(c, window, property, type);
  QList<uint32_t> items(bytes.size() / qsizetype(sizeof(uint32_t)));
  // An empty list has no storage to copy into (no window manager sets the property).
  if (!items.isEmpty())
    std::memcpy(items.data(), bytes.constData(), size_t(items.size()) * sizeof(uint32_t));
  return items;
}

// The name the running window manager gives itself (EWMH), empty without one.
QByteArray windowManagerName(xcb_connection_t *c, xcb_window_t window) {
  const Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
  if (!tree)
    return {};
  const QList<uint32_t> check =
      itemsOf(c, tree->root, atomNamed(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
  if (check.isEmpty())
    return {};
  return bytesOf(c, check.first(), atomNamed(c, "_NET_WM_NAME"), atomNamed(c, "UTF8_STRING"));
}

// Openbox offers minimise and maximise on every window whatever its Motif hints say (on purpose:
// its hints reading leaves those buttons alone), and takes both off a window by its type only: a
// toolbar's title bar has neither. Window managers that honour the Motif hints need nothing more.
bool buttonsFollowTheWindowType(xcb_connection_t *c, xcb_window_t window) {
  return windowManagerName(c, window) == "Openbox";
}

// Marks a window whose type the rule put the toolbar type ahead of, so that only it is taken off.
const char *const kToolbarTypeAdded = "plat_ui_toolbarTypeAdded";

} // namespace

void applyTitleButtons(QWidget *window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !window->isWindow() ||
      !window->testAttribute(Qt::WA_WState_Created))
    return;
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr)
    return;
  const Qt::WindowType type = window->windowType();
  const bool framed = type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet ||
                      type == Qt::Tool || type == Qt::Drawer;
  const TitleButtons buttons = titleButtons(window);
  const bool candidate = framed && !window->windowFlags().testFlag(Qt::FramelessWindowHint) &&
                         !buttons.minimise && !buttons.maximise;
  const bool added = window->property(kToolbarTypeAdded).toBool();
  if (!candidate && !added)
    return;
  xcb_connection_t *c = x11->connection();
  const auto id = static_cast<xcb_window_t>(window->winId());
  const bool wanted = candidate && buttonsFollowTheWindowType(c, id);
  // Qt writes the window's types as it creates the window (and again when its flags change); the
  // toolbar type goes ahead of them, for a window manager takes the first it knows. It is read as
  // the window is mapped, which follows.
  const xcb_atom_t property = atomNamed(c, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t toolbar = atomNamed(c, "_NET_WM_WINDOW_TYPE_TOOLBAR");
  QList<uint32_t> types = itemsOf(c, id, property, XCB_ATOM_ATOM);
  const bool has = types.contains(toolbar);
  // A toolbar type of the program's own stays.
  if (wanted != has && (wanted || added)) {
    if (wanted && types.isEmpty())
      types.append(atomNamed(c, "_NET_WM_WINDOW_TYPE_NORMAL"));
    if (wanted)
      types.prepend(toolbar);
    else
      types.removeAll(toolbar);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(types.size()), types.constData());
  }
  if (added != wanted)
    window->setProperty(kToolbarTypeAdded, wanted);
  // Openbox maps a toolbar of a program with another window shown without giving it the keyboard
  // (a helper window, to openbox), where a dialog would have had it: the window asks for it as it
  // shows (once mapped), unless it is one shown without activating.
  if (wanted && !window->testAttribute(Qt::WA_ShowWithoutActivating))
    window->activateWindow();
}

#else

void applyTitleButtons(QWidget *) {}

#endif

} // namespace plat::ui
