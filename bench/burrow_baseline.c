/* The baseline for burrow -p: for each operand, every prefix ending at a '/'
   and then the whole operand is queried, and made when it is missing. */
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

static int make_missing(const char *dir) {
  struct stat st;
  if (stat(dir, &st) == 0) return 0;
  if (mkdir(dir, 0777) == 0) return 0;
  perror(dir);
  return 1;
}

int main(int argc, char **argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    char *path = argv[i];
    for (char *slash = strchr(path + 1, '/'); slash != NULL; slash = strchr(slash + 1, '/')) {
      *slash = '\0';
      status |= make_missing(path);
      *slash = '/';
    }
    status |= make_missing(path);
  }
  return status;
}
