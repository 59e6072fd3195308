/* A C caller of object stacks, written the way callers' inline code uses the
   record: it must compile as C and see the same layout as the library. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tessel.h"

static int append_text(struct object_stack *s, const char *text) {
  long n = (long)strlen(text) + 1;
  if (s->current_end - s->fill_point < n) {
    _obstack_newchunk(s, n);
    if (s->flags & ALLOCATION_FAILED) return 0;
  }
  memcpy(s->fill_point, text, (size_t)n);
  s->fill_point += n;
  return 1;
}

/* Builds COUNT words of the form "wordN" and checks each after all are
   built; returns the number found intact. */
int c_caller_build_words(int count) {
  struct object_stack s;
  char **words = malloc(sizeof *words * (size_t)count);
  int intact = 0;
  if (words == NULL || !_obstack_begin(&s, 0, 0, malloc, free)) return -1;
  for (int i = 0; i < count; ++i) {
    char text[32];
    snprintf(text, sizeof text, "word%d", i);
    if (!append_text(&s, text)) break;
    words[i] = s.object_start;
    s.object_start = s.fill_point;
  }
  for (int i = 0; i < count; ++i) {
    char text[32];
    snprintf(text, sizeof text, "word%d", i);
    if (strcmp(words[i], text) == 0 && _obstack_allocated_p(&s, words[i])) ++intact;
  }
  obstack_free(&s, NULL);
  free(words);
  return intact;
}
