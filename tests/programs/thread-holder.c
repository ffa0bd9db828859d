/* Holds descriptor 3 in one thread only: the thread calls unshare(CLONE_FILES) and keeps its own
 * copy of the descriptor table ("files"), or unshare(CLONE_FS) and works in the folder 3 is
 * ("fs"); the main thread then closes 3. Writes one byte to standard output once it holds it,
 * and runs until standard input ends. */
#define _GNU_SOURCE
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <string.h>
#include <unistd.h>

static int sharing;
static sem_t holding;

static void* hold(void* unused) {
  (void)unused;
  if (unshare(sharing) != 0) _exit(2);
  if (sharing == CLONE_FS && fchdir(3) != 0) _exit(3);
  sem_post(&holding);
  for (;;) pause();
}

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  sharing = strcmp(argv[1], "files") == 0 ? CLONE_FILES : strcmp(argv[1], "fs") == 0 ? CLONE_FS : 0;
  if (sharing == 0 || sem_init(&holding, 0, 0) != 0) return 1;
  pthread_t thread;
  if (pthread_create(&thread, NULL, hold, NULL) != 0) return 4;
  while (sem_wait(&holding) != 0) {
  }
  close(3);
  char byte = 1;
  if (write(1, &byte, 1) != 1) return 5;
  while (read(0, &byte, 1) > 0) {
  }
  return 0;
}
