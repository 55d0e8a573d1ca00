/* VIEWER.EXE of the Meridian Almanac: a Windows console program that finds the title's
 * database as the real viewer of such a title would. It reads STARTUP.CFG beside itself
 * (one line, the database directory), opens the almanac text there and its index (beside
 * the text, or in the installation's folder of the same name when the text stays on a
 * CD-ROM), checks that the index's last entry points at that entry's heading in the text,
 * and says what it found. Exit status 0 when all is found, 1 when something is missing.
 *
 * Built with mingw-w64 for 64-bit Windows; run by Wine in the tests. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static char startupDir[MAX_PATH];

static int Fail(const char* what, const char* path) {
  printf("Meridian Almanac: %s %s\n", what, path);
  fprintf(stderr, "VIEWER: %s %s\n", what, path);
  return 1;
}

/* Cuts a line at its CR or LF. */
static void Chomp(char* line) {
  line[strcspn(line, "\r\n")] = '\0';
}

int main(int argc, char** argv) {
  char path[MAX_PATH], database[MAX_PATH], text[MAX_PATH], index[MAX_PATH], line[512];
  DWORD length = GetModuleFileNameA(NULL, startupDir, MAX_PATH);
  char* cut;
  FILE* in;
  long entries = 0, offset = -1, textSize;
  char number[16] = "", heading[256] = "", found[512] = "";
  int i;
  if (length == 0 || length >= MAX_PATH) return Fail("cannot name its own folder", "");
  cut = strrchr(startupDir, '\\');
  if (cut != NULL) *cut = '\0';

  snprintf(path, sizeof path, "%s\\STARTUP.CFG", startupDir);
  in = fopen(path, "rb");
  if (in == NULL) return Fail("cannot open", path);
  if (fgets(database, sizeof database, in) == NULL) database[0] = '\0';
  fclose(in);
  Chomp(database);
  if (database[0] == '\0') return Fail("names no database in", path);
  printf("Meridian Almanac: STARTUP.CFG names %s\n", database);
  /* The Program Manager item names the database too; it must be the same one. */
  for (i = 1; i < argc; ++i)
    if (_strnicmp(argv[i], "/D=", 3) == 0 && _stricmp(argv[i] + 3, database) != 0)
      return Fail("is started for another database:", argv[i] + 3);

  snprintf(text, sizeof text, "%s\\ALMANAC.TXT", database);
  in = fopen(text, "rb");
  if (in == NULL) return Fail("cannot open the database", text);
  fseek(in, 0, SEEK_END);
  textSize = ftell(in);
  fclose(in);

  snprintf(index, sizeof index, "%s\\ALMANAC.IDX", database);
  in = fopen(index, "rb");
  if (in == NULL) {
    const char* name = strrchr(database, '\\');
    snprintf(index, sizeof index, "%s\\%s\\ALMANAC.IDX", startupDir,
             name != NULL ? name + 1 : database);
    in = fopen(index, "rb");
  }
  if (in == NULL) return Fail("cannot open the index", index);
  while (fgets(line, sizeof line, in) != NULL) {
    Chomp(line);
    if (sscanf(line, "%15s %ld %255[^\n]", number, &offset, heading) == 3) ++entries;
  }
  fclose(in);
  if (entries == 0) return Fail("finds no entry in", index);

  in = fopen(text, "rb");
  if (in == NULL || offset < 0 || offset >= textSize || fseek(in, offset, SEEK_SET) != 0 ||
      fgets(found, sizeof found, in) == NULL) {
    if (in != NULL) fclose(in);
    return Fail("cannot read the last entry of", text);
  }
  fclose(in);
  Chomp(found);
  if (strncmp(found, "ENTRY ", 6) != 0 || strstr(found, number) == NULL ||
      strstr(found, heading) == NULL)
    return Fail("finds the index and the text disagree at", number);

  printf("Meridian Almanac: database %s (%ld bytes)\n", text, textSize);
  printf("Meridian Almanac: index %s (%ld entries)\n", index, entries);
  printf("Meridian Almanac: last entry %s, %s\n", number, heading);
  return 0;
}
