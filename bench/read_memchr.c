/* The floor for reading a capture: read(2) in 256 KiB blocks and memchr for
 * every line feed, nothing else. fixora-replay's final-state rate is
 * compared with this one on the same file and machine.
 *   cc -O2 -o read_memchr bench/read_memchr.c && ./read_memchr CAPTURE */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: read_memchr CAPTURE\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 2;
  }
  static char block[1 << 18];
  unsigned long long bytes = 0, lines = 0;
  struct timespec t0, t1;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n <= 0) break;
    bytes += (unsigned long long)n;
    for (const char* p = block; (p = memchr(p, '\n', (size_t)(block + n - p))) != NULL; ++p) ++lines;
  }
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
  double seconds = (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9;
  printf("%llu bytes, %llu lines, %.3f s CPU, %.1f MB/s\n", bytes, lines, seconds, bytes / seconds / 1e6);
  return 0;
}
