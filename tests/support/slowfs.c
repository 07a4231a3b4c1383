// SPDX-License-Identifier: GPL-3.0-or-later
// slowfs: a FUSE file system for tests that serves large files slowly, like a medium
// that gives no more than a set number of bytes a second (a slow USB stick, a network
// share): every read waits for its share of that rate, and all reads share it.
//     slowfs MOUNTPOINT -f -o rate=BYTES_PER_SECOND,size=BYTES,files=N [other FUSE options]
// The files are /big0.bin ... /big(N-1).bin, each `size` zero bytes, read-only. They are
// opened for direct I/O: the page cache does not read ahead of the program, so a read
// call of n bytes takes n / rate seconds, and one of the program's reads is in flight
// at a time.
#define FUSE_USE_VERSION 35
#include <fuse.h>

#include <errno.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

static struct {
    unsigned long long rate;  // bytes a second
    unsigned long long size;  // of each file
    unsigned files;
} options = {512 * 1024, 1ull << 30, 1};

static const struct fuse_opt kOptions[] = {
    {"rate=%llu", offsetof(__typeof__(options), rate), 0},
    {"size=%llu", offsetof(__typeof__(options), size), 0},
    {"files=%u", offsetof(__typeof__(options), files), 0},
    FUSE_OPT_END,
};

static pthread_mutex_t mediumMu = PTHREAD_MUTEX_INITIALIZER;
static struct timespec mediumFree; // when the medium has served every read so far (under mediumMu)

// The file's number for "/bigN.bin", -1 for any other name.
static int FileNumber(const char* path) {
    unsigned n;
    int end = 0;
    if (sscanf(path, "/big%u.bin%n", &n, &end) != 1 || path[end] != '\0' || n >= options.files) return -1;
    char again[32];
    snprintf(again, sizeof again, "/big%u.bin", n);
    return strcmp(again, path) == 0 ? (int)n : -1;
}

static int GetAttr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (FileNumber(path) < 0) return -ENOENT;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = (off_t)options.size;
    return 0;
}

static int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                   enum fuse_readdir_flags flags) {
    (void)offset, (void)fi, (void)flags;
    if (strcmp(path, "/") != 0) return -ENOENT;
    fill(buf, ".", NULL, 0, 0);
    fill(buf, "..", NULL, 0, 0);
    for (unsigned i = 0; i < options.files; ++i) {
        char name[32];
        snprintf(name, sizeof name, "big%u.bin", i);
        fill(buf, name, NULL, 0, 0);
    }
    return 0;
}

static int Open(const char* path, struct fuse_file_info* fi) {
    if (FileNumber(path) < 0) return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
    fi->direct_io = 1;
    return 0;
}

static void Add(struct timespec* t, unsigned long long nanoseconds) {
    nanoseconds += (unsigned long long)t->tv_nsec;
    t->tv_sec += (time_t)(nanoseconds / 1000000000ull);
    t->tv_nsec = (long)(nanoseconds % 1000000000ull);
}

static int Read(const char* path, char* buf, size_t len, off_t offset, struct fuse_file_info* fi) {
    (void)fi;
    if (FileNumber(path) < 0) return -ENOENT;
    if ((unsigned long long)offset >= options.size) return 0;
    const size_t n = (unsigned long long)offset + len > options.size ? (size_t)(options.size - (unsigned long long)offset) : len;
    struct timespec now, done;
    clock_gettime(CLOCK_MONOTONIC, &now);
    pthread_mutex_lock(&mediumMu);
    if (now.tv_sec > mediumFree.tv_sec || (now.tv_sec == mediumFree.tv_sec && now.tv_nsec > mediumFree.tv_nsec))
        mediumFree = now;
    Add(&mediumFree, (unsigned long long)n * 1000000000ull / options.rate);
    done = mediumFree;
    pthread_mutex_unlock(&mediumMu);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &done, NULL) == EINTR) {
    }
    memset(buf, 0, n);
    return (int)n;
}

static const struct fuse_operations kOperations = {
    .getattr = GetAttr,
    .readdir = ReadDir,
    .open = Open,
    .read = Read,
};

int main(int argc, char** argv) {
    struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
    if (fuse_opt_parse(&args, &options, kOptions, NULL) != 0) return 1;
    if (options.rate == 0 || options.files == 0) {
        fprintf(stderr, "slowfs: rate and files must not be 0\n");
        return 1;
    }
    const int status = fuse_main(args.argc, args.argv, &kOperations, NULL);
    fuse_opt_free_args(&args);
    return status;
}
