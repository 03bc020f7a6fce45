/* The floor for ortavo-bench: the device queries with nothing but plain blocking system calls,
 * in C and without any library of the tree, so that what our port spends beyond it is our
 * own. The timer slack is set to 1 us once, at the start, so the pause ends as close to its
 * deadline as ours may. Reads one request per line on stdin and answers on stdout:
 *
 *   battery PORT N  ->  N lines "latency_ns ok", then "done CPU_NS"
 *   fw PORT N       ->  per line: "ready", then, once the line is in, "t1_ns ok"; then "done"
 *   flood PORT N    ->  "ready" once the port is open, then, once N bytes are in, "done CPU_NS"
 *
 * CPU_NS is the process's CPU time for the N queries, the printing left out. Times are
 * CLOCK_MONOTONIC, which std::chrono::steady_clock reads, so the benchmark can compare them
 * with its own. A port that cannot be opened ends the program with status 1.
 *
 * The battery query: purge both ways, 50 ms to an absolute deadline, purge, write 20 38 0D,
 * wait for input, read the two reply bytes (VMIN 2, so the wait ends when both are there).
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kReplyWaitMs = 1000, kLineMax = 256 };
static const long kPauseNs = 50L * 1000 * 1000;
static const long kNsPerSecond = 1000L * 1000 * 1000;

static long long now_ns(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return (long long)t.tv_sec * kNsPerSecond + t.tv_nsec;
}

static int open_port(const char* path, int vmin) {
    const int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios t;
    if (fd < 0 || tcgetattr(fd, &t) != 0) {
        fprintf(stderr, "plain_peer: cannot open %s: %s\n", path, strerror(errno));
        exit(1);
    }
    cfmakeraw(&t);
    cfsetspeed(&t, B115200);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = (cc_t)vmin;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        fprintf(stderr, "plain_peer: cannot set up %s: %s\n", path, strerror(errno));
        exit(1);
    }
    return fd;
}

/* Waits a bounded time for input, then reads what is there; <= 0 for none. */
static ssize_t wait_and_read(int fd, unsigned char* to, size_t size) {
    struct pollfd input = {fd, POLLIN, 0};
    if (poll(&input, 1, kReplyWaitMs) != 1)
        return -1;
    return read(fd, to, size);
}

static void pause_50ms(void) {
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += kPauseNs;
    if (deadline.tv_nsec >= kNsPerSecond) {
        deadline.tv_nsec -= kNsPerSecond;
        ++deadline.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, NULL) == EINTR) {
    }
}

/* 1 when the device answered 00 02 (3.00 V), else 0. */
static int battery_query(int fd) {
    unsigned char reply[2];
    size_t have = 0;
    tcflush(fd, TCIOFLUSH);
    pause_50ms();
    tcflush(fd, TCIOFLUSH);
    if (write(fd, " 8\r", 3) != 3)
        return 0;
    while (have < sizeof reply) {
        const ssize_t n = wait_and_read(fd, reply + have, sizeof reply - have);
        if (n <= 0)
            return 0;
        have += (size_t)n;
    }
    return reply[0] == 0x00 && reply[1] == 0x02;
}

static void battery(const char* path, int count) {
    long long* latency = calloc((size_t)count, sizeof *latency);
    int* ok = calloc((size_t)count, sizeof *ok);
    const int fd = open_port(path, 2);
    const long long cpu0 = now_ns(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < count; ++i) {
        const long long t0 = now_ns(CLOCK_MONOTONIC);
        ok[i] = battery_query(fd);
        latency[i] = now_ns(CLOCK_MONOTONIC) - t0;
    }
    const long long cpu = now_ns(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    close(fd);
    for (int i = 0; i < count; ++i)
        printf("%lld %d\n", latency[i], ok[i]);
    printf("done %lld\n", cpu);
    fflush(stdout);
    free(latency);
    free(ok);
}

/* Reads until CR LF; 1 when the line was V1.2. */
static int read_line(int fd) {
    unsigned char line[kLineMax];
    size_t have = 0;
    while (have < 2 || memcmp(line + have - 2, "\r\n", 2) != 0) {
        if (have == sizeof line)
            return 0;
        const ssize_t n = wait_and_read(fd, line + have, sizeof line - have);
        if (n <= 0)
            return 0;
        have += (size_t)n;
    }
    return have == 6 && memcmp(line, "V1.2\r\n", 6) == 0;
}

static void firmware(const char* path, int count) {
    const int fd = open_port(path, 1);
    for (int i = 0; i < count; ++i) {
        printf("ready\n");
        fflush(stdout);
        const int ok = read_line(fd);
        printf("%lld %d\n", now_ns(CLOCK_MONOTONIC), ok);
        fflush(stdout);
    }
    close(fd);
    printf("done\n");
    fflush(stdout);
}

/* Reads N bytes and drops them: what a stray-byte flood costs a reader with nothing to do. */
static void flood(const char* path, long long count) {
    static unsigned char chunk[64 * 1024];
    const int fd = open_port(path, 1);
    printf("ready\n");
    fflush(stdout);
    const long long cpu0 = now_ns(CLOCK_PROCESS_CPUTIME_ID);
    long long have = 0;
    while (have < count) {
        const ssize_t n = wait_and_read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        have += n;
    }
    const long long cpu = now_ns(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    close(fd);
    printf("done %lld\n", have >= count ? cpu : -1LL);
    fflush(stdout);
}

int main(void) {
    char request[4200];
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    printf("plain blocking calls in C, timer slack %d ns\n", prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0));
    fflush(stdout);
    while (fgets(request, sizeof request, stdin) != NULL) {
        char command[16];
        char path[4096];
        int count = 0;
        if (sscanf(request, "%15s %4095s %d", command, path, &count) == 3 && count > 0) {
            if (strcmp(command, "battery") == 0)
                battery(path, count);
            else if (strcmp(command, "fw") == 0)
                firmware(path, count);
            else if (strcmp(command, "flood") == 0)
                flood(path, count);
        } else if (strncmp(request, "quit", 4) == 0) {
            break;
        }
    }
    return 0;
}
