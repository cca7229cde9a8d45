// The lens operations: steps, positions and the zoom ratio.
#include <string>

#include "CommandHandlers.h"
#include "KeyNames.h"
#include "Numbers.h"
#include "Output.h"

namespace sensorctl {

namespace {

// Which part of the lens state a command prints on success; Nothing prints only that it is done.
enum class Shows { Nothing, Focus, Zoom };

// The outcome is tested before lens is read, so positions are printed only for an operation that
// went through.
int show(const char* command, const sensorops::Outcome& o, const sensorops::Lens& lens, Shows shows) {
    if (!o.ok()) return refused(command, o);
    switch (shows) {
    case Shows::Focus: printFocusPosition(lens.focus); break;
    case Shows::Zoom: printZoomPosition(lens.zoom, lens.ratio); break;
    case Shows::Nothing: outLine("%s done", command); break;
    }
    return EXIT_OK;
}

int runStep(Context& c, const char* command, Shows shows) {
    sensorops::Lens lens;
    // The command word is also the step's name for lensStep, so renaming it here changes the step
    // asked for.
    sensorops::Outcome o = c.ops->lensStep(command, lens);
    return show(command, o, lens, shows);
}

// A position outside the range that the style gives its item is refused
// as set refuses it; a style without the item leaves it unchecked.
int checkLensRange(Context& c, const char* command, u32 key, int32_t position) {
    DeviceCatalog catalog;
    sensorops::Outcome o = c.ops->catalog(catalog);
    // Only Unreachable stops here. Any other fault leaves control null, and the move goes on
    // without a range check.
    if (o.fault == sensorops::Fault::Unreachable) return refused(command, o);
    const Control* control = o.ok() ? findControl(catalog.controls, key) : nullptr;
    if (control == nullptr || valueAllowed(*control, position)) return EXIT_OK;
    return failure(command, std::string(command) + " " + std::to_string(position) + " is out of range: " +
                                keyLabel(key) + " takes " + allowedText(*control) + "; nothing was moved");
}

// "zoom [POS]" and "focus [POS]".
int runPosition(Context& c, const Args& args, const char* command, sensorops::Axis axis, Shows shows) {
    sensorops::Lens lens;
    int32_t position = 0;
    if (!args.empty()) {
        parseInt32(args[0], position);  // checked before the run
        u32 key = axis == sensorops::Axis::Zoom ? KEY_MZ_POSITION : KEY_MF_POSITION;
        int status = checkLensRange(c, command, key, position);
        if (status != EXIT_OK) return status;
    }
    // No argument asks for the lens state instead of moving it; either way show prints from the
    // same lens.
    sensorops::Outcome o = args.empty() ? c.ops->lens(axis, lens) : c.ops->lensMove(axis, position, lens);
    return show(command, o, lens, shows);
}

}  // namespace

void printFocusPosition(int position) { outLine("focus position %d", position); }

void printZoomPosition(int position, int ratio) {
    // A negative ratio stands for a zoom above 16x. Otherwise the ratio is in thousandths: 12045
    // gives 12 and 45, and %03d keeps the zero, so it prints 12.045x.
    if (ratio < 0)
        outLine("zoom position %d, ratio above 16x", position);
    else
        outLine("zoom position %d, ratio %d.%03dx", position, ratio / 1000, ratio % 1000);
}

int checkPosition(const char* command, const Args& args, const Flags&) {
    int32_t position = 0;
    // Refuses text and negative numbers. runPosition parses the same word without testing the
    // result, so it relies on this check; no argument passes, as it asks for the current position.
    if (!args.empty() && (!parseInt32(args[0], position) || position < 0))
        return usageError(command, "'" + args[0] + "' is not a position (a number, 0 or more)");
    return EXIT_OK;
}

int cmdFocusFar(Context& c, const Args&) { return runStep(c, "focus-far", Shows::Focus); }
int cmdFocusNear(Context& c, const Args&) { return runStep(c, "focus-near", Shows::Focus); }
int cmdIrisUp(Context& c, const Args&) { return runStep(c, "iris-up", Shows::Nothing); }
int cmdIrisDown(Context& c, const Args&) { return runStep(c, "iris-down", Shows::Nothing); }
int cmdZoomIn(Context& c, const Args&) { return runStep(c, "zoom-in", Shows::Zoom); }
int cmdZoomOut(Context& c, const Args&) { return runStep(c, "zoom-out", Shows::Zoom); }
// Axis and Shows must agree, or the command would move one axis and print the position of the
// other.
int cmdZoom(Context& c, const Args& a) { return runPosition(c, a, "zoom", sensorops::Axis::Zoom, Shows::Zoom); }
int cmdFocus(Context& c, const Args& a) { return runPosition(c, a, "focus", sensorops::Axis::Focus, Shows::Focus); }

}  // namespace sensorctl
