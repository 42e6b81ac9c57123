/* Every UTF-16 code unit that Windows hands to a Windows-1252 program as a byte other than the
 * default "?": the code page's own characters and its "best fit" replacements. One line each,
 * "UUUU BB" in hex. Run under Wine by make_bestfit_table.py:
 *   bestfit_dump.exe OUTFILE */
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* out = fopen(argv[1], "w");
  if (!out) return 2;
  for (unsigned u = 0x80; u < 0x10000; ++u) {
    if (u >= 0xD800 && u < 0xE000) continue;
    const WCHAR w = (WCHAR)u;
    char b[8];
    BOOL defaulted = FALSE;
    const int n = WideCharToMultiByte(1252, 0, &w, 1, b, sizeof b, NULL, &defaulted);
    if (n == 1 && !defaulted) fprintf(out, "%04X %02X\n", u, (unsigned char)b[0]);
  }
  fclose(out);
  return 0;
}
