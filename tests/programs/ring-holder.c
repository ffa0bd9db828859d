/* Registers descriptor 3 with an io_uring instance of its own and closes it, so only the ring
 * holds the file; with "own-mounts" it first moves into a mount namespace of its own. Writes one
 * byte to standard output once the ring holds it, and runs until standard input ends. Exits 2
 * when this kernel gives it no ring or no namespace. */
#define _GNU_SOURCE
#include <linux/io_uring.h>
#include <sched.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && strcmp(argv[1], "own-mounts") != 0)) return 1;
  if (argc == 2 && unshare(CLONE_NEWNS) != 0) return 2;
  struct io_uring_params params;
  memset(&params, 0, sizeof params);
  const int ring = (int)syscall(SYS_io_uring_setup, 4, &params);
  if (ring < 0) return 2;
  int files[1] = {3};
  if (syscall(SYS_io_uring_register, ring, IORING_REGISTER_FILES, files, 1) != 0) return 3;
  close(3);
  char byte = 1;
  if (write(1, &byte, 1) != 1) return 5;
  while (read(0, &byte, 1) > 0) {
  }
  return 0;
}
