// stand-in: the cockpit gauges replace these; until then each reading is a journal line.
#include "hud/gauges.h"

#include "net/netjournal.h"

// The return value follows the engine range alone: 8 gives 1 and leaves no journal line, 7 is
// journalled and gives 0.
int gaugeSetEngine(int engine, double rpm, double manifoldAtm, int ignition, double temperature)
{
    if (engine < 0 || engine > 7)
        return 1;
    netJournal("gaugeSetEngine %d %.3f %.4f %d %.4f", engine, rpm, manifoldAtm, ignition, temperature);
    return 0;
}
void gaugeSetPropeller(int engine, double bladeAngle, double targetRpm, double shaftRpm, int pitchInput)
{
    netJournal("gaugeSetPropeller %d %.3f %.1f %.3f %d", engine, bladeAngle, targetRpm, shaftRpm, pitchInput);
}
// The tank index goes into the line unchecked, unlike the engine index of gaugeSetEngine, as
// nothing here is indexed by it. The oil and coolant setters below do the same.
void gaugeSetFuel(int tank, double fraction) { netJournal("gaugeSetFuel %d %.4f", tank, fraction); }
void gaugeSetOil(int tank, double fraction) { netJournal("gaugeSetOil %d %.4f", tank, fraction); }
void gaugeSetCoolant(int tank, double fraction) { netJournal("gaugeSetCoolant %d %.4f", tank, fraction); }
void gaugeSetOilLevel(int engine, double level) { netJournal("gaugeSetOilLevel %d %.4f", engine, level); }
void gaugeSetLeftSlat(double position) { netJournal("gaugeSetLeftSlat %.4f", position); }
void gaugeSetRightSlat(double position) { netJournal("gaugeSetRightSlat %.4f", position); }
void gaugeSetGear(int gear) { netJournal("gaugeSetGear %d", gear); }
void gaugeSetClutch(double input) { netJournal("gaugeSetClutch %.4f", input); }
void gaugeSetGearLever(double x, double y, double display)
{
    netJournal("gaugeSetGearLever %.4f %.4f %.4f", x, y, display);
}
void gaugeSetSpeed(double metresPerSecond) { netJournal("gaugeSetSpeed %.4f", metresPerSecond); }
// Neither pointer is read, so null for either is accepted, and each call adds one line to the
// journal.
void cockpitUpdateGauges(VehicleModelData*, OBJECT*) { netJournal("cockpitUpdateGauges"); }
