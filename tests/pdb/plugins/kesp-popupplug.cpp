// A plug-in program for the popup tests, built on kesp116: the extension
// "extension_test_popups" installs the temporary procedures
// "test_popups_brush", "test_popups_pattern" and "test_popups_gradient",
// which receive what the brush, pattern and gradient popups report, and
// serves them. Each report goes back
// to the host as one line of text through its procedure "test_host_note":
//   brush NAME OPACITY SPACING MODE WIDTH HEIGHT LENGTH MASK-HEX CLOSING
//   pattern NAME WIDTH HEIGHT BPP LENGTH DATA-HEX CLOSING
//   gradient NAME COUNT FIRST-SAMPLE LAST-SAMPLE CLOSING
// (a sample as "r,g,b,a" in %g).
#include <stdio.h>

#include <string>

#include "libs/kesp116/kesp116.h"

namespace {

// Shared by the three report procedures, which all answer through note. It is static because *ret
// still points to it after they return.
PlugInParam ok_value[1];

// Two lower-case digits per byte, without separators. The cast to guint8 matters for bytes of 0x80
// and above: -2 gives "fe", whereas the sign-extended value would print as "fffffffe" and be cut
// to "ff" by the three-byte buffer. A length of zero or less gives an empty string.
std::string hex(const gint8* data, int n) {
  std::string s;
  for (int i = 0; i < n; i++) {
    char h[3];
    snprintf(h, sizeof h, "%02x", guint8(data[i]));
    s += h;
  }
  return s;
}

// Passes the line to the host and then fills in the answer of the report procedure that called it.
// Whatever the host's procedure returns is freed unread, so a failure there does not change the
// PDB_SUCCESS sent back.
void note(const std::string& line, int* nreturn, PlugInParam** ret) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("test_host_note", &n, PDB_STRING, line.c_str(), PDB_END);
  kesp_free_return_values(r, n);
  ok_value[0].type = PDB_STATUS;
  ok_value[0].data.d_status = PDB_SUCCESS;
  *nreturn = 1;
  *ret = ok_value;
}

void brush_report(char*, int nparams, PlugInParam* p, int* nreturn, PlugInParam** ret) {
  char opacity[32];
  // The -1 only avoids reading p[1] when the argument count is wrong; in that case opacity is not
  // added to the line.
  snprintf(opacity, sizeof opacity, "%g", nparams == 9 ? p[1].data.d_float : -1.0);
  std::string line = "brush";
  // With any other count the bare word "brush" is still sent, so a malformed report shows up at
  // the host instead of vanishing. The pattern and gradient reports do the same.
  if (nparams == 9)
    line += std::string(" ") + p[0].data.d_string + " " + opacity + " " +
            std::to_string(p[2].data.d_int32) + " " + std::to_string(p[3].data.d_int32) + " " +
            std::to_string(p[4].data.d_int32) + " " + std::to_string(p[5].data.d_int32) + " " +
            std::to_string(p[6].data.d_int32) + " " + hex(p[7].data.d_int8array, p[6].data.d_int32) +
            " " + std::to_string(p[8].data.d_int32);
  note(line, nreturn, ret);
}

void pattern_report(char*, int nparams, PlugInParam* p, int* nreturn, PlugInParam** ret) {
  std::string line = "pattern";
  if (nparams == 7)
    line += std::string(" ") + p[0].data.d_string + " " + std::to_string(p[1].data.d_int32) + " " +
            std::to_string(p[2].data.d_int32) + " " + std::to_string(p[3].data.d_int32) + " " +
            std::to_string(p[4].data.d_int32) + " " + hex(p[5].data.d_int8array, p[4].data.d_int32) +
            " " + std::to_string(p[6].data.d_int32);
  note(line, nreturn, ret);
}

// Reads four consecutive doubles, so the caller must have checked that they exist. A sample of 1,
// 0.5, 0, 1 becomes "1,0.5,0,1".
std::string sample(const gdouble* v) {
  char s[128];
  snprintf(s, sizeof s, "%g,%g,%g,%g", v[0], v[1], v[2], v[3]);
  return s;
}

void gradient_report(char*, int nparams, PlugInParam* p, int* nreturn, PlugInParam** ret) {
  std::string line = "gradient";
  // This counts doubles, four to a sample. With 8, the last sample starts at index 4; with 4, the
  // first and last are the same one. Below 4 there is no whole sample to read, and only the word
  // "gradient" is sent.
  const int count = nparams == 4 ? p[1].data.d_int32 : 0;
  if (count >= 4)
    line += std::string(" ") + p[0].data.d_string + " " + std::to_string(count) + " " +
            sample(p[2].data.d_floatarray) + " " + sample(p[2].data.d_floatarray + count - 4) +
            " " + std::to_string(p[3].data.d_int32);
  note(line, nreturn, ret);
}

// Only the extension is declared here; the three report procedures are installed once it runs.
void query() {
  kesp_install_procedure("extension_test_popups", "Receives popup reports", "Test", "kesp",
                         "kesp", "2026", nullptr, nullptr, EXTENSION, 0, 0, nullptr, nullptr);
}

void run(char*, int, PlugInParam*, int* nreturn, PlugInParam** ret) {
  // The order here fixes the indices brush_report uses: the length is p[6] and the mask p[7].
  // Adding or removing an entry also means changing the 9 in the install call and in brush_report.
  static PlugInParamDef brush_args[] = {
      {PDB_STRING, (gchar*)"name", (gchar*)""},    {PDB_FLOAT, (gchar*)"opacity", (gchar*)""},
      {PDB_INT32, (gchar*)"spacing", (gchar*)""},  {PDB_INT32, (gchar*)"paint_mode", (gchar*)""},
      {PDB_INT32, (gchar*)"width", (gchar*)""},    {PDB_INT32, (gchar*)"height", (gchar*)""},
      {PDB_INT32, (gchar*)"length", (gchar*)""},   {PDB_INT8ARRAY, (gchar*)"mask", (gchar*)""},
      {PDB_INT32, (gchar*)"closing", (gchar*)""}};
  static PlugInParamDef pattern_args[] = {
      {PDB_STRING, (gchar*)"name", (gchar*)""},   {PDB_INT32, (gchar*)"width", (gchar*)""},
      {PDB_INT32, (gchar*)"height", (gchar*)""},  {PDB_INT32, (gchar*)"bpp", (gchar*)""},
      {PDB_INT32, (gchar*)"length", (gchar*)""},  {PDB_INT8ARRAY, (gchar*)"data", (gchar*)""},
      {PDB_INT32, (gchar*)"closing", (gchar*)""}};
  kesp_install_temp_proc("test_popups_brush", "Brush reports", "Test", "kesp", "kesp", "2026",
                         nullptr, nullptr, TEMPORARY, 9, 0, brush_args, nullptr, brush_report);
  kesp_install_temp_proc("test_popups_pattern", "Pattern reports", "Test", "kesp", "kesp",
                         "2026", nullptr, nullptr, TEMPORARY, 7, 0, pattern_args, nullptr,
                         pattern_report);
  static PlugInParamDef gradient_args[] = {
      {PDB_STRING, (gchar*)"name", (gchar*)""},      {PDB_INT32, (gchar*)"count", (gchar*)""},
      {PDB_FLOATARRAY, (gchar*)"samples", (gchar*)""}, {PDB_INT32, (gchar*)"closing", (gchar*)""}};
  kesp_install_temp_proc("test_popups_gradient", "Gradient reports", "Test", "kesp", "kesp",
                         "2026", nullptr, nullptr, TEMPORARY, 4, 0, gradient_args, nullptr,
                         gradient_report);
  // Acknowledged only after all three installs, so that the procedures are already announced when
  // the host learns that the extension is ready.
  kesp_extension_ack();
  // The reports are dispatched from inside this call. The loop has no exit, so the process keeps
  // serving them until it is ended.
  for (;;) kesp_extension_process(0);
  *nreturn = 0;
  *ret = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
