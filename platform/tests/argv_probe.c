/* Reports how it was started, for the tests of starting programs: writes its arguments (from the
   first on, each followed by a zero byte), then a line with its current folder, to the file named by
   TQ_ARGV_PROBE_OUT; ends with the number of arguments as exit code. With the single argument
   "--signal" it ends itself by SIGKILL instead; with "--sleep" it waits until it is killed. */
#include <signal.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--signal") == 0) raise(SIGKILL);
  if (argc == 2 && strcmp(argv[1], "--sleep") == 0)
    for (;;) pause();
  const char* out = getenv("TQ_ARGV_PROBE_OUT");
  if (out != NULL) {
    FILE* f = fopen(out, "wb");
    if (f == NULL) return 100;
    for (int i = 1; i < argc; ++i) fwrite(argv[i], 1, strlen(argv[i]) + 1, f);
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != NULL) fprintf(f, "%s\n", cwd);
    fclose(f);
  }
  return argc - 1;
}
