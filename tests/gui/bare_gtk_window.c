/* The benchmark's baseline: a bare undecorated GTK window of the installer
 * window's size (600x400 plus the 14-pixel shadow margin), filled with one
 * colour. Prints "painted" once its first draw has finished and exits. */
#include <gtk/gtk.h>
#include <stdio.h>

static gboolean print_and_quit(gpointer unused) {
  (void)unused;
  puts("painted");
  fflush(stdout);
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer unused) {
  static gboolean done = FALSE;
  (void)widget;
  (void)unused;
  cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
  cairo_paint(cr);
  if (!done) {
    done = TRUE;
    g_idle_add(print_and_quit, NULL);
  }
  return TRUE;
}

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    fputs("no display\n", stderr);
    return 0;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_widget_set_app_paintable(window, TRUE);
  gtk_widget_set_size_request(window, 628, 428);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "draw", G_CALLBACK(on_draw), NULL);
  gtk_widget_show(window);
  gtk_main();
  gtk_widget_destroy(window);
  return 0;
}
