/* What the Windows profile functions read from INI files, in the form our_dump prints.
 *
 * Built with x86_64-w64-mingw32-gcc and run under Wine by compare.py:
 *   profile_dump.exe JOBFILE OUTFILE
 * JOBFILE holds one job a line, fields escaped as below and separated by a TAB:
 *   F <path>              open a file (a full Windows path) and dump everything it lists:
 *                         S <section>, K <section> <key>, V <section> <key> <value>
 *   Q <section> <key>     the value of one key of the file opened last: V <section> <key> <value>
 * A value the functions do not find prints as the single character '-' instead of '=value'.
 * Escaped form: bytes below 0x20, from 0x7F up, and the backslash as \xNN.
 * The buffers are far larger than any file of the corpus, so that no value is cut by them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#define BUFFER_SIZE (4 * 1024 * 1024)
static const char kMissing[] = "\x01\x02<missing>\x03";

static char* g_buffer;
static char* g_list;
static char* g_sections;

static void put_escaped(FILE* out, const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = (unsigned char)s[i];
    if (c < 0x20 || c >= 0x7F || c == '\\')
      fprintf(out, "\\x%02X", c);
    else
      fputc(c, out);
  }
}

static size_t unescape(const char* s, size_t n, char* out) {
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '\\' && i + 3 < n && s[i + 1] == 'x') {
      char hex[3] = {s[i + 2], s[i + 3], 0};
      out[o++] = (char)strtoul(hex, NULL, 16);
      i += 3;
    } else {
      out[o++] = s[i];
    }
  }
  out[o] = 0;
  return o;
}

static void dump_value(FILE* out, const char* path, const char* section, const char* key) {
  GetPrivateProfileStringA(section, key, kMissing, g_buffer, BUFFER_SIZE, path);
  fputs("V\t", out);
  put_escaped(out, section, strlen(section));
  fputc('\t', out);
  put_escaped(out, key, strlen(key));
  fputc('\t', out);
  if (strcmp(g_buffer, kMissing) == 0) {
    fputc('-', out);
  } else {
    fputc('=', out);
    put_escaped(out, g_buffer, strlen(g_buffer));
  }
  fputc('\n', out);
}

static void dump_file(FILE* out, const char* path) {
  const DWORD n = GetPrivateProfileSectionNamesA(g_sections, BUFFER_SIZE, path);
  for (const char* s = g_sections; s < g_sections + n; s += strlen(s) + 1) {
    fputs("S\t", out);
    put_escaped(out, s, strlen(s));
    fputc('\n', out);
  }
  for (const char* s = g_sections; s < g_sections + n; s += strlen(s) + 1) {
    const DWORD k = GetPrivateProfileStringA(s, NULL, "", g_list, BUFFER_SIZE, path);
    for (const char* key = g_list; key < g_list + k; key += strlen(key) + 1) {
      fputs("K\t", out);
      put_escaped(out, s, strlen(s));
      fputc('\t', out);
      put_escaped(out, key, strlen(key));
      fputc('\n', out);
    }
    for (const char* key = g_list; key < g_list + k; key += strlen(key) + 1)
      dump_value(out, path, s, key);
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: profile_dump.exe JOBFILE OUTFILE\n");
    return 2;
  }
  FILE* jobs = fopen(argv[1], "rb");
  FILE* out = fopen(argv[2], "wb");
  if (!jobs || !out) {
    fprintf(stderr, "cannot open the job or output file\n");
    return 2;
  }
  g_buffer = malloc(BUFFER_SIZE);
  g_list = malloc(BUFFER_SIZE);
  g_sections = malloc(BUFFER_SIZE);
  static char line[65536], a[65536], b[65536];
  char path[MAX_PATH * 4] = "";
  while (fgets(line, sizeof line, jobs)) {
    size_t len = strcspn(line, "\r\n");
    line[len] = 0;
    if (len < 2 || line[1] != '\t') continue;
    if (line[0] == 'F') {
      unescape(line + 2, len - 2, path);
      fputs("F\t", out);
      put_escaped(out, path, strlen(path));
      fputc('\n', out);
      dump_file(out, path);
    } else if (line[0] == 'Q') {
      const char* tab = strchr(line + 2, '\t');
      if (!tab) continue;
      unescape(line + 2, (size_t)(tab - line - 2), a);
      unescape(tab + 1, strlen(tab + 1), b);
      dump_value(out, path, a, b);
    }
  }
  fclose(out);
  return 0;
}
