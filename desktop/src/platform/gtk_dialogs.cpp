/*
 * Implements the shell's dialog provider with GTK. Each request is copied into a job on the GTK
 * main loop's idle queue, and the call returns at once. The job builds a modal dialog and connects
 * its response signal to a heap Pending that holds the responder. The response handler takes
 * Pending back, reads the choice, destroys the dialog and resolves the responder. File dialogs
 * answer through paths_reply; message dialogs answer "true" only for the affirmative button.
 */
#include "platform/gtk_dialogs.hpp"

#include <string>
#include <vector>

#include "platform/glob_pattern.hpp"

namespace kavrin::platform {
namespace {

// Button labels of the file choosers, in the page's language.
constexpr const char* kCancelLabel = "_İptal";
constexpr const char* kOpenLabel = "_Aç";
constexpr const char* kChooseLabel = "_Seç";
constexpr const char* kSaveLabel = "_Kaydet";

// Takes ownership of the heap function queued by run_on_gtk so it is freed after it runs;
// G_SOURCE_REMOVE makes the idle source run it only once.
gboolean run_job(gpointer data) {
    std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
    (*job)();
    return G_SOURCE_REMOVE;
}

// What a dialog's response handler needs; freed with the dialog.
struct Pending {
    shell::Responder responder;
    // Passed to paths_reply with the chosen paths; save and message dialogs set it false.
    bool multiple = false;
};

void add_filters(GtkFileChooser* chooser, const std::vector<shell::FileFilter>& filters) {
    for (const shell::FileFilter& filter : filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        // Each extension becomes a case-insensitive pattern, so "pdf" also matches "REPORT.PDF".
        for (const std::string& extension : filter.extensions)
            gtk_file_filter_add_pattern(gtk_filter, extension_glob(extension).c_str());
        gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
    std::vector<std::string> paths;
    // GTK hands over a newly allocated list; each string is copied and then freed, and the list
    // nodes are freed after.
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = names; item != nullptr; item = item->next) {
        paths.emplace_back(static_cast<const char*>(item->data));
        g_free(item->data);
    }
    g_slist_free(names);
    return paths;
}

void on_file_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    std::vector<std::string> paths;
    // Any other response, such as cancel or closing the window, leaves the path list empty.
    if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
    // Paths are read before the dialog is destroyed, since they come from the chooser itself.
    gtk_widget_destroy(GTK_WIDGET(dialog));
    pending->responder.resolve(shell::paths_reply(paths, pending->multiple));
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // The first, affirmative button answers "true"; the second button, closing the window or any
    // other response gives "false".
    pending->responder.resolve(response == GTK_RESPONSE_YES ? "true" : "false");
}

void show(GtkWidget* dialog, GCallback on_response, std::unique_ptr<Pending> pending) {
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // release() hands Pending to the signal connection; the response handler rebuilds a unique_ptr
    // from it and frees it.
    g_signal_connect(dialog, "response", on_response, pending.release());
    gtk_widget_show_all(dialog);
}

class GtkDialogs : public shell::DialogProvider {
public:
    explicit GtkDialogs(GtkWindow* parent) : parent_(parent) {}

    void open(const shell::OpenRequest& request, shell::Responder responder) override {
        // request and responder are copied into the lambda because open returns before the job
        // runs.
        run_on_gtk([parent = parent_, request, responder] {
            const GtkFileChooserAction action =
                request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
            GtkWidget* dialog = gtk_file_chooser_dialog_new(
                request.title.c_str(), parent, action, kCancelLabel, GTK_RESPONSE_CANCEL,
                request.directory ? kChooseLabel : kOpenLabel, GTK_RESPONSE_ACCEPT, nullptr);
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
            gtk_file_chooser_set_select_multiple(chooser, request.multiple);
            // Extension filters make no sense when picking a folder, so they are skipped.
            if (!request.directory) add_filters(chooser, request.filters);
            if (request.default_path) {
                // A default that is an existing folder opens the chooser there; any other path is
                // preselected as a file.
                if (g_file_test(request.default_path->c_str(), G_FILE_TEST_IS_DIR))
                    gtk_file_chooser_set_current_folder(chooser, request.default_path->c_str());
                else
                    gtk_file_chooser_set_filename(chooser, request.default_path->c_str());
            }
            show(dialog, G_CALLBACK(on_file_response), std::make_unique<Pending>(Pending{responder, request.multiple}));
        });
    }

    void save(const shell::SaveRequest& request, shell::Responder responder) override {
        run_on_gtk([parent = parent_, request, responder] {
            GtkWidget* dialog =
                gtk_file_chooser_dialog_new(request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, kCancelLabel,
                                            GTK_RESPONSE_CANCEL, kSaveLabel, GTK_RESPONSE_ACCEPT, nullptr);
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
            add_filters(chooser, request.filters);
            if (request.default_path) {
                gchar* folder = g_path_get_dirname(request.default_path->c_str());
                gchar* name = g_path_get_basename(request.default_path->c_str());
                // Only an absolute default sets the folder; for "out/a.pdf" only the name "a.pdf"
                // is proposed, in the chooser's own folder.
                if (g_path_is_absolute(request.default_path->c_str()))
                    gtk_file_chooser_set_current_folder(chooser, folder);
                gtk_file_chooser_set_current_name(chooser, name);
                g_free(folder);
                g_free(name);
            }
            show(dialog, G_CALLBACK(on_file_response), std::make_unique<Pending>(Pending{responder, false}));
        });
    }

    void message(const shell::MessageRequest& request, shell::Responder responder) override {
        run_on_gtk([parent = parent_, request, responder] {
            // Error and warning map to their GTK types; every other kind shows as information.
            const GtkMessageType type = request.kind == shell::MessageKind::error     ? GTK_MESSAGE_ERROR
                                        : request.kind == shell::MessageKind::warning ? GTK_MESSAGE_WARNING
                                                                                      : GTK_MESSAGE_INFO;
            GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_NONE,
                                                       "%s", request.message.c_str());
            if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
            // The negative button first: GTK lays buttons out left to right, the affirmative one last.
            GtkWidget* no = nullptr;
            if (request.buttons.size() > 1)
                no = gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttons[1].c_str(), GTK_RESPONSE_NO);
            // The first label is always the affirmative button, so `buttons` must hold at least
            // one label.
            GtkWidget* yes = gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttons.front().c_str(), GTK_RESPONSE_YES);
            if (request.destructive && no != nullptr) {
                // A delete looks like one, and Enter or a hasty click on the
                // focused button keeps what would be lost.
                gtk_style_context_add_class(gtk_widget_get_style_context(yes), GTK_STYLE_CLASS_DESTRUCTIVE_ACTION);
                // With a destructive choice, Enter gives the negative answer.
                gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
                gtk_widget_grab_focus(no);
            } else {
                gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
            }
            show(dialog, G_CALLBACK(on_message_response), std::make_unique<Pending>(Pending{responder, false}));
        });
    }

private:
    GtkWindow* parent_;
};

}  // namespace

void run_on_gtk(std::function<void()> job) {
    // The heap copy is owned by the idle source until run_job takes and frees it.
    g_idle_add(run_job, new std::function<void()>(std::move(job)));
}

std::shared_ptr<shell::DialogProvider> make_gtk_dialogs(GtkWindow* parent) {
    return std::make_shared<GtkDialogs>(parent);
}

}  // namespace kavrin::platform
