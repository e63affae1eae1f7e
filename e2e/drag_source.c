/* A window whose one button drags the files named on the command line, as a desktop file
 * manager would (text/uri-list), or the links: an argument that is not an absolute path goes as
 * the address it is ("about:blank"), as a link dragged from a browser would. The end-to-end
 * tests drive it with xdotool to drop files and links on korvel's window. Prints "ready" once
 * the button is on screen. */

#include <gtk/gtk.h>
#include <stdio.h>

static char** uris;

static void on_drag_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data,
                             guint info, guint time, gpointer user_data) {
  (void)widget, (void)context, (void)info, (void)time, (void)user_data;
  gtk_selection_data_set_uris(data, uris);
}

static gboolean on_mapped(gpointer user_data) {
  (void)user_data;
  printf("ready\n");
  fflush(stdout);
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  uris = g_new0(char*, argc);
  for (int i = 1; i < argc; ++i) {
    uris[i - 1] = argv[i][0] == '/' ? g_filename_to_uri(argv[i], NULL, NULL) : g_strdup(argv[i]);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* button = gtk_button_new_with_label("drag me");
  gtk_container_add(GTK_CONTAINER(window), button);
  static const GtkTargetEntry targets[] = {{"text/uri-list", 0, 0}};
  gtk_drag_source_set(button, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(button, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  g_timeout_add(300, on_mapped, NULL);
  gtk_main();
  return 0;
}
