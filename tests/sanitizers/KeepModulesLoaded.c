/* Preloaded into the tests that open an OpenGL context under AddressSanitizer
 * or ThreadSanitizer (and the programs they start): every dlclose() leaves its
 * module loaded. Mesa's drivers keep memory in modules they unload again; once
 * a module is gone LeakSanitizer can neither find the pointers its data held
 * nor name the frames that made them, so each context would read as a leak
 * that no suppression can name. Kept loaded, the module's own memory stays
 * reachable and a real leak keeps its stack. ThreadSanitizer stops the
 * program when a module that a called_from_lib suppression names is unloaded.
 * Never part of the program. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int dlclose(void* handle)
{
    (void)handle;
    return 0;
}

/* Whether the main program was itself built with a sanitizer: built by GCC
 * it names the runtime among the libraries it needs; built by Clang it holds
 * the runtime itself, whose entry points it then exports. */
static int mainProgramNeedsSanitizer(void)
{
    const struct link_map* main = _r_debug.r_map; /* the program comes first */
    if (main == NULL || main->l_ld == NULL) return 1;
    static const char* const entries[] = {"__asan_init", "__tsan_init"};
    for (size_t i = 0; i < sizeof entries / sizeof entries[0]; ++i) {
        Dl_info info;
        struct link_map* holder = NULL;
        void* entry = dlsym(RTLD_DEFAULT, entries[i]);
        if (entry != NULL && dladdr1(entry, &info, (void**)&holder, RTLD_DL_LINKMAP) != 0 && holder == main) return 1;
    }
    const char* strings = NULL;
    for (const ElfW(Dyn)* entry = main->l_ld; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_STRTAB) strings = (const char*)entry->d_un.d_ptr;
    }
    if (strings == NULL) return 1;
    for (const ElfW(Dyn)* entry = main->l_ld; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag != DT_NEEDED) continue;
        const char* needed = strings + entry->d_un.d_val;
        if (strstr(needed, "libasan") != NULL || strstr(needed, "libtsan") != NULL) return 1;
    }
    return 0;
}

/* The preload reaches every program a test starts: the Python fixture
 * generators, the private X server and its keymap compiler, DCMTK's tools.
 * Under the sanitizer's runtime they report their own allocations at exit and
 * some turn that into a failing exit status, so a test would fail on code
 * that is not ours. Such a program starts again as it was meant to run,
 * without the preload; a program of ours keeps it. */
__attribute__((constructor)) static void leaveForeignProgramsAlone(void)
{
    if (mainProgramNeedsSanitizer()) return;
    static char exe[4096];
    const ssize_t exeLength = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (exeLength <= 0) return;
    exe[exeLength] = '\0';

    static char line[1 << 17];
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    size_t length = 0;
    for (;;) {
        const ssize_t got = read(fd, line + length, sizeof line - 1 - length);
        if (got <= 0) break;
        length += (size_t)got;
        if (length == sizeof line - 1) {
            close(fd);
            return; /* too long to restart faithfully: run as it is */
        }
    }
    close(fd);
    line[length] = '\0';

    static char* argv[4096];
    size_t count = 0;
    for (size_t at = 0; at < length && count + 1 < sizeof argv / sizeof argv[0];) {
        argv[count++] = line + at;
        at += strlen(line + at) + 1;
    }
    argv[count] = NULL;
    if (count == 0) return;

    unsetenv("LD_PRELOAD");
    execv(exe, argv);
    /* Could not restart: carry on under the runtime. */
}
