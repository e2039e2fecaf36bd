/* Times a program's first paint from the outside, for the first-paint
 * benchmark (scripts/bench_first_paint.sh): starts the program, watches
 * every top-level window it creates through the X DAMAGE extension, and on
 * the first drawing into one of at least 100x100 pixels prints
 * "first_paint_ms=N" (milliseconds since the start), then ends the program.
 * The program needs no hook of its own, so the installer itself is timed
 * exactly as a bare GTK window is.
 *
 *   first_paint_watch [--timeout SECONDS] PROGRAM [ARGS...]
 *
 * Exit status: 0 when a paint was seen, 1 otherwise. */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

/* Windows may go away (or be input-only) before the damage object is made. */
static int ignore_errors(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

int main(int argc, char** argv) {
  int first = 1;
  double timeout_s = 30;
  if (argc > 2 && strcmp(argv[1], "--timeout") == 0) {
    timeout_s = atof(argv[2]);
    first = 3;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: %s [--timeout SECONDS] PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "no display\n");
    return 2;
  }
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
    fprintf(stderr, "the X server has no DAMAGE extension\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  double started = now_ms();
  pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    execvp(argv[first], argv + first);
    _exit(127);
  }

  int status = 1;
  double deadline = started + timeout_s * 1000;
  while (status != 0 && now_ms() < deadline) {
    if (!XPending(display)) {
      struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 20);
      if (waitpid(child, NULL, WNOHANG) == child) {
        child = 0;
        break;
      }
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == CreateNotify) {
      /* A new top-level window: report any drawing into it. */
      XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
    } else if (event.type == damage_event + XDamageNotify) {
      XDamageNotifyEvent* damage = (XDamageNotifyEvent*)&event;
      if (damage->geometry.width >= 100 && damage->geometry.height >= 100) {
        printf("first_paint_ms=%.1f\n", now_ms() - started);
        fflush(stdout);
        status = 0;
      }
      XDamageSubtract(display, damage->damage, None, None);
    }
  }
  if (status != 0) fprintf(stderr, "no paint seen\n");
  if (child > 0) {
    kill(child, SIGTERM);
    for (int i = 0; i < 100 && waitpid(child, NULL, WNOHANG) == 0; ++i) usleep(20000);
    if (waitpid(child, NULL, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, NULL, 0);
    }
  }
  XCloseDisplay(display);
  return status;
}
