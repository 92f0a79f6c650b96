// Test tool: plays the user's hand on the app's window under Xvfb, through XTest.
//   vlx_input_tool drop X Y FILE...  drags the files from a small source window at the screen's
//                                    bottom right (a file manager's stand-in) and drops them at X,Y
//   vlx_input_tool key X Y           points at X,Y and presses Control+R
//   vlx_input_tool type X Y TEXT     types TEXT into the focused open dialog's location field
//                                    and presses Return; an empty TEXT presses Escape
//   vlx_input_tool accept X Y        presses Return in the dialog at X,Y: takes what it proposes
//   vlx_input_tool window APP_ID     prints, as one JSON line, what the window system knows of the
//                                    app's mapped window: title, size, minimum size, icon size
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> uris;
int target_x = 0;
int target_y = 0;
constexpr int SOURCE_X = 1300;
constexpr int SOURCE_Y = 900;
constexpr int SOURCE_EDGE = 80;

void step_to(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XFlush(d);
}

gboolean drive(gpointer) {
  Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const int x0 = SOURCE_X + SOURCE_EDGE / 2, y0 = SOURCE_Y + SOURCE_EDGE / 2;
  static int phase = 0;
  static int i = 0;
  constexpr int STEPS = 30;
  switch (phase) {
    case 0:
      step_to(d, x0, y0);
      XTestFakeButtonEvent(d, 1, True, CurrentTime);
      XFlush(d);
      phase = 1;
      return G_SOURCE_CONTINUE;
    case 1:
      if (i <= STEPS) {
        step_to(d, x0 + (target_x - x0) * i / STEPS, y0 + (target_y - y0) * i / STEPS);
        ++i;
        return G_SOURCE_CONTINUE;
      }
      phase = 2;
      return G_SOURCE_CONTINUE;
    case 2:
      XTestFakeButtonEvent(d, 1, False, CurrentTime);
      XFlush(d);
      phase = 3;
      g_timeout_add(
          1500,
          [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
          },
          nullptr);
      return G_SOURCE_REMOVE;
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void press_control_r() {
  Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  KeyCode control = XKeysymToKeycode(d, XK_Control_L);
  KeyCode r = XKeysymToKeycode(d, XK_r);
  step_to(d, target_x, target_y);
  XTestFakeKeyEvent(d, control, True, CurrentTime);
  XTestFakeKeyEvent(d, r, True, CurrentTime);
  XTestFakeKeyEvent(d, r, False, CurrentTime);
  XTestFakeKeyEvent(d, control, False, CurrentTime);
  XSync(d, False);
}

void tap(Display* d, KeySym sym) {
  KeyCode code = XKeysymToKeycode(d, sym);
  // Letters and signs that need Shift on the server's keymap get it.
  bool shift = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
  KeyCode shift_code = XKeysymToKeycode(d, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(d, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(d, shift_code, False, CurrentTime);
  XSync(d, False);
}

void type_into_dialog(const std::string& text) {
  Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  if (text.empty()) {
    tap(d, XK_Escape);
    return;
  }
  KeyCode control = XKeysymToKeycode(d, XK_Control_L);
  XTestFakeKeyEvent(d, control, True, CurrentTime);
  tap(d, XK_l);
  XTestFakeKeyEvent(d, control, False, CurrentTime);
  g_usleep(300 * 1000);
  for (char c : text) {
    char name[2] = {c, 0};
    KeySym sym = c == '/'   ? XK_slash
                 : c == '.' ? XK_period
                 : c == '-' ? XK_minus
                 : c == '_' ? XK_underscore
                            : XStringToKeysym(name);
    tap(d, sym);
  }
  g_usleep(300 * 1000);
  tap(d, XK_Return);
}

// The property's items, nothing when the window lacks it.
template <typename T>
std::vector<T> window_property(Display* d, Window w, const char* name, Atom type) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<T> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1L << 24, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data) {
    // Format-32 items come as longs, whatever their width on the wire.
    if (format == 32)
      for (unsigned long i = 0; i < count; ++i)
        out.push_back(static_cast<T>(reinterpret_cast<long*>(data)[i]));
    else
      for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<T>(data[i]));
  }
  if (data) XFree(data);
  return out;
}

int describe_window(const std::string& app_id) {
  Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
  int found = 1;
  for (unsigned int i = 0; i < n && found; ++i) {
    Window w = children[i];
    auto id = window_property<char>(d, w, "_GTK_APPLICATION_ID", utf8);
    XWindowAttributes attrs;
    if (std::string(id.begin(), id.end()) != app_id || !XGetWindowAttributes(d, w, &attrs) ||
        attrs.map_state != IsViewable)
      continue;
    auto title = window_property<char>(d, w, "_NET_WM_NAME", utf8);
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(d, w, &hints, &supplied);
    // The icon as a window manager sees it: the hints' pixmap (a desktop without a window
    // manager gets no _NET_WM_ICON from GTK).
    unsigned int icon_width = 0, icon_height = 0;
    if (XWMHints* wm = XGetWMHints(d, w)) {
      Window r;
      int x, y;
      unsigned int border, depth;
      if ((wm->flags & IconPixmapHint) && wm->icon_pixmap)
        XGetGeometry(d, wm->icon_pixmap, &r, &x, &y, &icon_width, &icon_height, &border, &depth);
      XFree(wm);
    }
    std::printf("{\"title\":\"%s\",\"size\":[%d,%d],\"minSize\":[%d,%d],\"icon\":[%u,%u]}\n",
                std::string(title.begin(), title.end()).c_str(), attrs.width, attrs.height,
                (supplied & PMinSize) ? hints.min_width : 0, (supplied & PMinSize) ? hints.min_height : 0,
                icon_width, icon_height);
    found = 0;
  }
  if (children) XFree(children);
  return found;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc == 3 && std::string(argv[1]) == "window") return describe_window(argv[2]);
  if (argc < 4) return 2;
  const std::string mode = argv[1];
  target_x = std::atoi(argv[2]);
  target_y = std::atoi(argv[3]);
  if (mode == "key") {
    press_control_r();
    return 0;
  }
  if (mode == "type" || mode == "accept") {
    // Without a window manager the keyboard may follow the pointer: point at the dialog first.
    // Leaving and entering again gives the window under the pointer the keyboard.
    Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    step_to(d, 1, 1);
    g_usleep(200 * 1000);
    step_to(d, target_x, target_y);
    g_usleep(200 * 1000);
    // No window manager hands out the focus here: give it to the top window under the pointer.
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    if (child != None) XSetInputFocus(d, child, RevertToParent, CurrentTime);
    XSync(d, False);
    g_usleep(200 * 1000);
    if (mode == "accept")
      tap(d, XK_Return);
    else
      type_into_dialog(argc > 4 ? argv[4] : "");
    return 0;
  }
  if (mode != "drop" || argc < 5) return 2;
  for (int k = 4; k < argc; ++k) {
    gchar* uri = g_filename_to_uri(argv[k], nullptr, nullptr);
    if (!uri) return 2;
    uris.emplace_back(uri);
    g_free(uri);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_move(GTK_WINDOW(window), SOURCE_X, SOURCE_Y);
  gtk_window_set_default_size(GTK_WINDOW(window), SOURCE_EDGE, SOURCE_EDGE);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(area);
  g_signal_connect(
      area, "drag-data-get",
      G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
        std::vector<gchar*> list;
        for (auto& u : uris) list.push_back(u.data());
        list.push_back(nullptr);
        gtk_selection_data_set_uris(data, list.data());
      }),
      nullptr);
  gtk_widget_show_all(window);
  // Give the window time to map before the pointer presses on it.
  g_timeout_add(
      500,
      [](gpointer) -> gboolean {
        g_timeout_add(20, drive, nullptr);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  return 0;
}
