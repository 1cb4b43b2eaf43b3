/*
 * Builds the GTK window with a WebKit view of the application's page and runs it. A user script
 * gives pages of the application's own origin the invoke key, and the view's website data lives
 * under the program's identifier. File drags from outside are taken from WebKit and sent to the
 * page as drag-enter, drag-over, drag-leave and drag-drop events through the application handle,
 * with WindowState carrying the drag's progress between the GTK signal handlers. The main loop
 * ends when the window is destroyed, on SIGINT or SIGTERM, or when the application's start reports
 * a failure, and then the application is stopped.
 */
#include "platform/window.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <signal.h>
#include <string>
#include <vector>

#include "common/json_write.hpp"
#include "platform/app_icon.hpp"
#include "platform/drop_paths.hpp"
#include "platform/gtk_dialogs.hpp"
#include "platform/window_front_end.hpp"

namespace kavrin::platform {
namespace {

// What the window's signal handlers share; lives on run_window's stack for
// as long as the main loop runs.
struct WindowState {
    // Set by run_window before any handler can run; the drag handlers emit their events through
    // it.
    shell::Application* app = nullptr;
    // Atomic because the start callback writes it and run_window reads it after the loop; stays 0
    // unless the start reports a failure.
    std::atomic<int> exit_code{0};
    bool dragging = false;   // a drag of files from outside is over the window
    bool dropping = false;   // that drag has been dropped; its data is on the way
    guint pending_leave = 0; // the idle source that reports a leave, if any
};

gboolean quit_loop(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

// The bridge script: gives the page the invoke key, in our own origin only.
std::string bridge_script(const shell::Application& app) {
    std::string origin;
    // location.origin carries no path, so the address loses its last character before the
    // comparison; write_string makes both values quoted string literals for the script.
    json::write_string(origin, app.address().substr(0, app.address().size() - 1));
    std::string key;
    json::write_string(key, app.key());
    // defineProperty with only a value leaves __KAVRIN__ non-writable and non-configurable, and
    // freeze fixes its fields, so later page scripts cannot replace the key.
    return "if (location.origin === " + origin + ") { Object.defineProperty(window, '__KAVRIN__', { value: "
           "Object.freeze({ key: " + key + ", platform: 'linux' }) }); }";
}

void emit_drag(WindowState& state, std::string_view event, const std::vector<std::string>* paths, gint x, gint y) {
    std::string payload;
    {
        // The block makes both writers close the object before the payload is moved out to emit;
        // paths is left out for over and leave events.
        json::ObjectWriter object(payload);
        if (paths != nullptr)
            json::write_list(object.key("paths"), *paths,
                             [](std::string& out, const std::string& path) { json::write_string(out, path); });
        json::ObjectWriter position(object.key("position"));
        // Coordinates below zero are sent as 0 because the field is unsigned, e.g. x = -3 becomes
        // 0.
        json::write_u64(position.key("x"), static_cast<std::uint64_t>(x < 0 ? 0 : x));
        json::write_u64(position.key("y"), static_cast<std::uint64_t>(y < 0 ? 0 : y));
    }
    state.app->handle()->emit(event, std::move(payload));
}

// Drags that start inside the page, and drags without files, stay WebKit's.
bool is_file_drag(GtkWidget* widget, GdkDragContext* context) {
    // A non-null source widget means the drag started within this process, so it stays WebKit's.
    if (gtk_drag_get_source_widget(context) != nullptr) return false;
    GtkTargetList* files = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(files, 0);
    const GdkAtom target = gtk_drag_dest_find_target(widget, context, files);
    gtk_target_list_unref(files);
    return target != GDK_NONE;
}

void request_uris(GtkWidget* widget, GdkDragContext* context, guint time) {
    // The data arrives later in on_drag_data, which tells an enter from a drop by state.dropping.
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto& state = *static_cast<WindowState*>(data);
    if (!is_file_drag(widget, context)) return FALSE;
    // A motion after a leave means the drag is still over the view, so the leave waiting in the
    // idle queue is dropped unreported.
    if (state.pending_leave != 0) {
        g_source_remove(state.pending_leave);
        state.pending_leave = 0;
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    // The first motion sends no event itself: drag-enter waits for the paths, and later motions
    // report only the position.
    if (!state.dragging) {
        state.dragging = true;
        request_uris(widget, context, time);  // the enter event goes out with the paths
    } else {
        emit_drag(state, "drag-over", nullptr, x, y);
    }
    return TRUE;
}

gboolean report_leave(gpointer data) {
    auto& state = *static_cast<WindowState*>(data);
    state.pending_leave = 0;
    // GTK's leave just before a drop schedules this call, and on_drag_drop sets dropping before it
    // runs, so no leave is reported for a drop.
    if (state.dragging && !state.dropping) {
        state.dragging = false;
        emit_drag(state, "drag-leave", nullptr, 0, 0);
    }
    return G_SOURCE_REMOVE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto& state = *static_cast<WindowState*>(data);
    if (!state.dragging) return;
    // GTK also reports a leave just before a drop; wait one turn of the loop to tell them apart.
    if (state.pending_leave == 0) state.pending_leave = g_idle_add(report_leave, &state);
    (void)context;
    // Stopped so WebKit does not see a leave for a drag it never took part in.
    g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    auto& state = *static_cast<WindowState*>(data);
    // A drop of a drag not taken in on_drag_motion returns FALSE, so WebKit handles it.
    if (!state.dragging) return FALSE;
    // Set before the data is asked for, so both the pending leave and the data handler treat what
    // follows as a drop.
    state.dropping = true;
    request_uris(widget, context, time);
    return TRUE;
}

void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* selection, guint,
                  guint time, gpointer data) {
    auto& state = *static_cast<WindowState*>(data);
    if (!state.dragging) return;
    std::vector<std::string> uris;
    if (gchar** list = gtk_selection_data_get_uris(selection)) {
        for (gchar** uri = list; *uri != nullptr; ++uri) uris.emplace_back(*uri);
        g_strfreev(list);
    }
    const std::vector<std::string> paths = file_paths_from_uris(uris);
    if (state.dropping) {
        state.dragging = false;
        state.dropping = false;
        // Reports a successful copy to the source without deleting anything; the drag state was
        // reset first, so the next drag starts with an enter.
        gtk_drag_finish(context, TRUE, FALSE, time);
        emit_drag(state, "drag-drop", &paths, x, y);
    } else {
        emit_drag(state, "drag-enter", &paths, x, y);
    }
    // Stopped so WebKit does not take the URI data as a drop of its own.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
}

GdkPixbuf* icon_pixbuf() {
    // Static because gdk_pixbuf_new_from_data borrows these bytes without a free function, so they
    // must outlive every pixbuf made from them.
    static const std::array<std::uint8_t, kIconBytes> pixels = app_icon_rgba();
    return gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, kIconSize, kIconSize, kIconSize * 4,
                                    nullptr, nullptr);
}

GtkWidget* create_window(const shell::Application& app, WindowState& state) {
    const shell::WindowConfig& config = app.context().window;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    GdkGeometry limits{};
    limits.min_width = config.min_width;
    limits.min_height = config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
    GdkPixbuf* icon = icon_pixbuf();
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    // The window keeps its own reference to the icon, so the local one is dropped.
    g_object_unref(icon);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string script = bridge_script(app);
    // WebKit's patterns cannot name a port; the script itself checks the whole origin.
    const gchar* allowed[] = {"http://127.0.0.1/*", nullptr};
    // Injected into every frame at document start, before the page's scripts run; the script's own
    // origin check leaves frames of other origins without the key.
    WebKitUserScript* bridge = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);

    // The page's storage (its local storage with the launch key) lives under
    // the program's id, not wherever the process name would put it.
    const std::string& id = app.context().config.identifier;
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), "webkit", nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), "webkit", nullptr);
    WebKitWebsiteDataManager* storage = webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    // The context and the view keep their own references to what they are given, so each local
    // reference is dropped once passed on.
    WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(storage);
    g_object_unref(storage);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "web-context",
                                              web_context, nullptr));
    g_object_unref(content);
    g_object_unref(web_context);
    // The four drag handlers share the state on run_window's stack, which outlives the loop that
    // calls them.
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), &state);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), &state);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &state);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), &state);

    gtk_container_add(GTK_CONTAINER(window), view);
    // Closing the window ends gtk_main, after which run_window stops the application.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (app.address() + config.page).c_str());
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view);
    return window;
}

}  // namespace

bool open_display() {
    // Named before GTK starts: the window's class (WM_CLASS "kavrin", and the
    // application id on Wayland) is what the desktop entry's StartupWMClass names.
    g_set_prgname("kavrin");
    gdk_set_program_class("kavrin");
    // A missing display makes gtk_init_check return FALSE, which becomes false here instead of
    // ending the process.
    return gtk_init_check(nullptr, nullptr) == TRUE;
}

int run_window(shell::Application& app, shell::DialogSlot& dialogs, bool keep_dialogs) {
    WindowState state;
    state.app = &app;
    g_set_application_name("Kavrin");
    GtkWidget* window = create_window(app, state);
    // The dialogs get this window as their parent; with keep_dialogs the slot keeps what it
    // already holds.
    if (!keep_dialogs) dialogs.set(make_gtk_dialogs(GTK_WINDOW(window)));

    // GLib calls quit_loop from the main loop when the signal arrives, not from within the signal
    // handler.
    for (const int signal_number : {SIGINT, SIGTERM}) g_unix_signal_add(signal_number, quit_loop, nullptr);
    app.start([&state](const Status& status) {
        if (status) return;
        std::fprintf(stderr, "%s\n", shell::setup_failure_text(status.error()).c_str());
        state.exit_code = 1;
        // Quits through an idle source so gtk_main_quit runs on the loop; a failure reported
        // before gtk_main starts still ends the loop once it runs.
        g_idle_add(quit_loop, nullptr);
    });
    gtk_main();
    // Reached by every way the loop ends, so the application is always stopped before the exit
    // code is returned.
    app.stop();
    return state.exit_code;
}

}  // namespace kavrin::platform

// The module's one exported symbol (see window_exports.map).
extern "C" const kavrin::platform::WindowFrontEnd* kavrin_window_front_end() {
    // Static so the returned pointer stays valid while the module stays loaded.
    static const kavrin::platform::WindowFrontEnd front_end{kavrin::platform::open_display,
                                                           kavrin::platform::run_window};
    return &front_end;
}
