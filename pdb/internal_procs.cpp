// Start-up registration of the internal procedure groups.
#include "pdb/internal_procs.h"

#include "base/intl.h"
#include "base/startup_status.h"
#include "pdb/internal_groups.h"

namespace {

using GroupRegisterFunc = void (*)();

struct GroupPlace {
  const char* name;  // shown through message translation
  double fraction;   // progress shown before the group registers (fixed)
};

// The fixed order; each fraction is the share of the 297 internal records
// registered before the group.
const GroupPlace places[] = {
    {N_("Brush UI"), 0.000},
    {N_("Brushes"), 0.010},
    {N_("Channel"), 0.047},
    {N_("Channel Ops"), 0.094},
    {N_("Color"), 0.101},
    {N_("Convert"), 0.141},
    {N_("Drawable procedures"), 0.155},
    {N_("Edit procedures"), 0.229},
    {N_("File Operations"), 0.249},
    {N_("Floating selections"), 0.269},
    {N_("QDisplay procedures"), 0.290},
    {N_("Image"), 0.300},
    {N_("Image mask"), 0.481},
    {N_("Kesprc procedures"), 0.539},
    {N_("Gradients"), 0.545},
    {N_("Gradient UI"), 0.562},
    {N_("Guide procedures"), 0.576},
    {N_("Interface"), 0.596},
    {N_("Layer"), 0.606},
    {N_("Miscellaneous"), 0.707},
    {N_("Palette"), 0.714},
    {N_("Parasite procedures"), 0.737},
    {N_("Paths"), 0.781},
    {N_("Pattern UI"), 0.811},
    {N_("Patterns"), 0.822},
    {N_("Plug-in"), 0.835},
    {N_("Procedural database"), 0.848},
    {N_("Text procedures"), 0.875},
    {N_("Tool procedures"), 0.889},
    {N_("Undo"), 0.956},
    {N_("Units"), 0.963},
};

constexpr int n_places = sizeof places / sizeof places[0];

// The register functions of the groups in this build, nullptr elsewhere.
const GroupRegisterFunc group_funcs[] = KESP_INTERNAL_GROUP_FUNCS;
static_assert(sizeof group_funcs / sizeof group_funcs[0] == n_places,
              "one register function slot per group");

}  // namespace

void internal_procedures_init() {
  for (int i = 0; i < n_places; i++) {
    startup_update_status(i == 0 ? _("Internal Procedures") : nullptr, _(places[i].name),
                          places[i].fraction);
    if (group_funcs[i]) group_funcs[i]();
  }
}

int internal_procedures_group_count() { return n_places; }

int internal_procedures_groups_present() {
  int n = 0;
  for (GroupRegisterFunc f : group_funcs)
    if (f) n++;
  return n;
}
