/* Preloaded into every Wine process of the Windows test run (LD_PRELOAD).
 *
 * 1. Linux pseudo-terminals have no modem lines, so TIOCMGET fails on them; Wine then fails
 *    GetCommModemStatus and every line-event wait with error 50, and a COM port mapped to a
 *    pty cannot be opened by a program that reads its modem status. On a pty slave this
 *    answers TIOCMGET with "no line raised". 32-bit programs built with a 64-bit time_t call
 *    the ioctl as __ioctl_time64, so both names are caught.
 * 2. No Wine process may touch a real serial port of the host (the machine's console may sit
 *    on one): looking for /dev/ttyS*, /dev/ttyUSB* and /dev/ttyACM* finds nothing, so Wine's
 *    device manager maps none of them to a COM name, and opening one is refused.
 * 3. A pty opened by the Wine server must not become its controlling terminal, or the
 *    server is sent SIGHUP when a test hangs the pty up: every open gets O_NOCTTY. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

/* Linux gives UNIX 98 pty slaves the majors 136 to 143. */
static int is_pty_slave(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return 0;
    const unsigned int m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

static int is_host_serial_port(const char* path) {
    static const char* const prefixes[] = {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"};
    if (!path)
        return 0;
    for (size_t i = 0; i < sizeof prefixes / sizeof prefixes[0]; ++i)
        if (strncmp(path, prefixes[i], strlen(prefixes[i])) == 0)
            return 1;
    return 0;
}

typedef int (*ioctl_fn)(int, unsigned long, void*);

static int answer_modem_lines(int fd, unsigned long request, void* arg, int* result) {
    if (request != TIOCMGET || !arg || !is_pty_slave(fd))
        return 0;
    *(int*)arg = 0;
    *result = 0;
    return 1;
}

static int forward_ioctl(const char* name, int fd, unsigned long request, void* arg) {
    ioctl_fn next = (ioctl_fn)dlsym(RTLD_NEXT, name);
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd, request, arg);
}

// Both entry points of the C library end here with their one argument taken.
static int shim_ioctl(const char* name, int fd, unsigned long request, void* arg) {
    int result;
    if (answer_modem_lines(fd, request, arg, &result))
        return result;
    return forward_ioctl(name, fd, request, arg);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    return shim_ioctl("ioctl", fd, request, arg);
}

#if defined(__i386__)
int __ioctl_time64(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    return shim_ioctl("__ioctl_time64", fd, request, arg);
}
#endif

int access(const char* path, int mode) {
    if (is_host_serial_port(path)) {
        errno = ENOENT;
        return -1;
    }
    int (*next)(const char*, int) = (int (*)(const char*, int))dlsym(RTLD_NEXT, "access");
    return next(path, mode);
}

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);

/* Opening needs the mode only with O_CREAT or O_TMPFILE. */
#define OPEN_MODE(flags, mode)                 \
    do {                                       \
        if ((flags) & (O_CREAT | O_TMPFILE)) { \
            va_list args;                      \
            va_start(args, flags);             \
            mode = va_arg(args, int);          \
            va_end(args);                      \
        }                                      \
    } while (0)

static int open_via(const char* name, const char* path, int flags, int mode) {
    if (is_host_serial_port(path)) {
        errno = EACCES;
        return -1;
    }
    open_fn next = (open_fn)dlsym(RTLD_NEXT, name);
    return next(path, flags | O_NOCTTY, mode);
}

static int openat_via(const char* name, int dir, const char* path, int flags, int mode) {
    if (is_host_serial_port(path)) {
        errno = EACCES;
        return -1;
    }
    openat_fn next = (openat_fn)dlsym(RTLD_NEXT, name);
    return next(dir, path, flags | O_NOCTTY, mode);
}

int open(const char* path, int flags, ...) {
    int mode = 0;
    OPEN_MODE(flags, mode);
    return open_via("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    int mode = 0;
    OPEN_MODE(flags, mode);
    return open_via("open64", path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    int mode = 0;
    OPEN_MODE(flags, mode);
    return openat_via("openat", dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    int mode = 0;
    OPEN_MODE(flags, mode);
    return openat_via("openat64", dir, path, flags, mode);
}

/* The checked forms that _FORTIFY_SOURCE builds call. */
int __open_2(const char* path, int flags) {
    return open_via("open", path, flags, 0);
}
int __open64_2(const char* path, int flags) {
    return open_via("open64", path, flags, 0);
}
