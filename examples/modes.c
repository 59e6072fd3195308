/* modes: shows the mode that each mode expression on the command line gives
   a new directory (0777 less the mask 022), and the day a date text names.
   An example of a program linked against libtessel. */
#include <stdio.h>
#include <time.h>

#include <tessel.h>

int main(int argc, char **argv) {
  set_program_name(argv[0]);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    struct mode_edit *edits = mode_compile(argv[i], 0);
    if (edits == MODE_EDITS_INVALID || edits == MODE_EDITS_NO_MEMORY) {
      error(0, 0, "invalid mode `%s'", argv[i]);
      status = 1;
      continue;
    }
    char letters[11] = {0};
    mode_string((uint16_t)(S_IFDIR | mode_adjust(0755, edits)), letters);
    printf("%-12s %s\n", argv[i], letters);
    mode_free(edits);
  }
  int32_t when = get_date("2021-06-02 05:53:44 +0900", NULL);
  time_t seconds = when;
  char day[32];
  strftime(day, sizeof day, "%Y-%m-%d %H:%M:%S", gmtime(&seconds));
  printf("%d = %s UTC\n", (int)when, day);
  return status;
}
