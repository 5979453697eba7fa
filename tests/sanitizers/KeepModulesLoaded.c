/* Preloaded into the tests that open an OpenGL context under AddressSanitizer
 * (and the programs they start): every dlclose() leaves its module loaded.
 * Mesa's drivers keep memory in modules they unload again; once a module is
 * gone LeakSanitizer can neither find the pointers its data held nor name
 * the frames that made them, so each context would read as a leak that no
 * suppression can name. Kept loaded, the module's own memory stays reachable
 * and a real leak keeps its stack. Never part of the program. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
