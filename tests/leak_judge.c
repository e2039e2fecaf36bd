/* The leak check of the sanitized builds, linked into every program there.
 *
 * The GUI libraries (GLib, GTK, Pango, fontconfig and the rest) make
 * allocations for themselves that they never free, some of them on their
 * own threads and only now and then (a string in flight on a GLib worker
 * when the process ends). Those are not leaks of ours and must not fail a
 * run; a leak of ours must, even when it was allocated through GLib
 * (g_malloc, g_strdup). LeakSanitizer's own suppressions cannot say this:
 * a "leak:" line suppresses a leak when ANY frame of its stack matches, so
 * "leak:libglib-2.0.so" would also hide every g_strdup of ours.
 *
 * So LeakSanitizer's check at exit is turned off (leak_check_at_exit=0 in
 * the tests' LSAN_OPTIONS) and this file runs it instead, at exit, with the
 * report written into memory. A leak is forgiven when every frame of its
 * stack lies in a GUI library, the C library or the loader, with at least
 * one GUI frame, and the stack ends where a thread starts (the C library's
 * clone) or where the loader runs the libraries' constructors: a stack cut
 * short may lack frames of ours. Anything else, a single frame of ours or
 * of another library, fails the program (exit code 23, LeakSanitizer's
 * own) with the whole report on standard error.
 * The GUI libraries are the "#gui-library NAME" lines of the suppressions
 * file (LeakSanitizer reads them as comments).
 *
 * Only whole stacks can be forgiven, and the default fast unwinding (frame
 * pointers) stops at the first library built without them: a g_strdup of
 * ours leaves a one-frame stack inside GLib, just like the library's own.
 * Hence fast_unwind_on_malloc=0, and a stack_trace_format that names each
 * frame's module (the default leaves it out when a source file is known). */
#define _GNU_SOURCE
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#define MAX_MODULES 64

static char* gui_modules[MAX_MODULES];
static int gui_module_count;

/* The value of `key` (e.g. "suppressions=") in an options string, copied
 * into `out`; empty when absent. */
static void OptionValue(const char* options, const char* key, char* out, size_t size) {
  out[0] = '\0';
  const char* at = options ? strstr(options, key) : NULL;
  if (!at) return;
  at += strlen(key);
  size_t n = strcspn(at, ": ");
  if (n >= size) n = size - 1;
  memcpy(out, at, n);
  out[n] = '\0';
}

static void ReadGuiModules(const char* path) {
  FILE* file = fopen(path, "r");
  if (!file) return;
  char line[512];
  const char* tag = "#gui-library ";
  while (fgets(line, sizeof line, file) && gui_module_count < MAX_MODULES) {
    if (strncmp(line, tag, strlen(tag)) != 0) continue;
    char* name = line + strlen(tag);
    name[strcspn(name, " \t\r\n")] = '\0';
    if (*name) gui_modules[gui_module_count++] = strdup(name);
  }
  fclose(file);
}

/* The basename of the module a frame line names between "<<" and ">>". */
static int FrameModule(const char* line, size_t length, const char** name, size_t* name_length) {
  const char* open = NULL;
  for (const char* p = line; p + 1 < line + length; ++p) {
    if (p[0] == '<' && p[1] == '<') open = p + 2;
  }
  if (!open) return 0;
  const char* close = strstr(open, ">>");
  if (!close || close > line + length) return 0;
  const char* base = open;
  for (const char* p = open; p < close; ++p) {
    if (*p == '/') base = p + 1;
  }
  *name = base;
  *name_length = (size_t)(close - base);
  return 1;
}

static int StartsWith(const char* text, size_t length, const char* prefix) {
  size_t n = strlen(prefix);
  return length >= n && memcmp(text, prefix, n) == 0;
}

enum FrameKind { kAllocator, kGui, kRuntime, kOther };

static enum FrameKind Classify(const char* line, size_t length) {
  const char* module;
  size_t n;
  if (!FrameModule(line, length, &module, &n)) return kOther;
  if (StartsWith(module, n, "libasan.so")) return kAllocator;
  if (StartsWith(module, n, "libc.so.") || StartsWith(module, n, "ld-linux")) return kRuntime;
  for (int i = 0; i < gui_module_count; ++i) {
    if (StartsWith(module, n, gui_modules[i])) return kGui;
  }
  return kOther;
}

/* Counts the leaks in `report` that are not the GUI libraries' own. */
static int CountOurLeaks(const char* report) {
  int ours = 0;
  const char* p = report;
  while ((p = strstr(p, " leak of ")) != NULL) {
    /* The frames follow, one "    #N" line each, up to an empty line. */
    const char* line = strchr(p, '\n');
    int gui = 0, other = 0, rooted = 0;
    while (line && line[1] == ' ') {
      const char* start = line + 1;
      const char* end = strchr(start, '\n');
      size_t length = end ? (size_t)(end - start) : strlen(start);
      enum FrameKind kind = Classify(start, length);
      if (kind == kGui) ++gui;
      if (kind == kOther) ++other;
      /* The C library's clone (a thread) or the loader's start (the
       * libraries' constructors); main's stack always has frames of ours. */
      rooted = kind == kRuntime && (memmem(start, length, "clone", 5) ||
                                    memmem(start, length, "_dl_start", 9));
      line = end;
    }
    /* A stack that does not end in the start of a thread or of the process
     * was cut short (an unwinder that lost its way, or the depth limit),
     * and the frames it lacks may be ours. */
    if (other > 0 || gui == 0 || !rooted) ++ours;
    p = line ? line : p + strlen(p);
  }
  return ours;
}

static void JudgeLeaks(void) {
  int fd = memfd_create("leak-report", 0);
  if (fd < 0) {
    /* Without a place for the report, LeakSanitizer's own judgement. */
    if (__lsan_do_recoverable_leak_check()) _exit(23);
    return;
  }
  __sanitizer_set_report_fd((void*)(intptr_t)fd);
  int found = __lsan_do_recoverable_leak_check();
  __sanitizer_set_report_fd((void*)(intptr_t)2);
  if (!found) {
    close(fd);
    return;
  }
  off_t size = lseek(fd, 0, SEEK_END);
  char* report = size > 0 ? malloc((size_t)size + 1) : NULL;
  ssize_t got = report ? pread(fd, report, (size_t)size, 0) : -1;
  close(fd);
  if (got < 0) got = 0;
  if (report) report[got] = '\0';
  int ours = report ? CountOurLeaks(report) : 1;
  if (ours > 0) {
    fflush(stdout);
    if (report) fputs(report, stderr);
    fprintf(stderr, "leak check: %d leak(s) with a frame outside the GUI libraries\n", ours);
    fflush(stderr);
    _exit(23);
  }
  free(report);
}

__attribute__((constructor)) static void InstallLeakJudge(void) {
  const char* options = getenv("LSAN_OPTIONS");
  char value[8];
  OptionValue(options, "leak_check_at_exit=", value, sizeof value);
  if (strcmp(value, "0") != 0) return;  /* LeakSanitizer's own check at exit */
  char path[4096];
  OptionValue(options, "suppressions=", path, sizeof path);
  if (path[0]) ReadGuiModules(path);
  atexit(JudgeLeaks);
}
