/* Loaded into the player by scripts/soak (LD_PRELOAD): once a second, appends to the file named by
 * KYREL_HEAP_SAMPLES the bytes the program holds allocated (every arena's blocks in use and the blocks
 * mapped on their own). Resident memory also counts free space the allocator keeps inside its heap;
 * this counts only what the program holds. */
#define _GNU_SOURCE
#include <malloc.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void* Sample(void* path) {
    for (;;) {
        sleep(1);
        struct mallinfo2 info = mallinfo2();
        FILE* out = fopen((const char*)path, "a");
        if (!out) continue;
        fprintf(out, "%zu\n", (info.uordblks + info.hblkhd) / 1024);
        fclose(out);
    }
    return NULL;
}

__attribute__((constructor)) static void StartSampling(void) {
    const char* path = getenv("KYREL_HEAP_SAMPLES");
    if (!path || !*path) return;
    /* Only the process started with the variable samples; what it starts does not. */
    char* own = strdup(path);
    unsetenv("KYREL_HEAP_SAMPLES");
    pthread_t thread;
    if (own && pthread_create(&thread, NULL, Sample, own) == 0) pthread_detach(thread);
}
