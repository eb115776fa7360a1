/*
 * Looks up sd's pointers, null until then, by name in libsystemd at run time.
 */
#include "sdbus.h"

#include <dlfcn.h>

SdBus sd;

bool LoadSdBus()
{
    void *library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == NULL)
        return false;
    // A missing symbol clears this, yet the rest are still looked up.
    bool all = true;
#define SD_BUS_LOAD(name)                                                                                              \
    sd.name = (decltype(&::name))dlsym(library, #name);                                                                \
    all = all && sd.name != NULL;
    SD_BUS_FUNCTIONS(SD_BUS_LOAD)
#undef SD_BUS_LOAD
    return all;
}
