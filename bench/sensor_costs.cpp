// The library's costs in instructions, each beside its floor: the work that
// no implementation can avoid. bench/costs.sh runs every probe under
// callgrind, which counts only what runs inside the function named
// "costProbe" (one call); the counts do not move with the machine's load.
//
//   sensor_costs PROBE DEVICE_ROOT
//
// The device root is a fresh copy of the sample device tree. Probes:
//   apply        a whole table sent (the controller's current scheme after
//                init, cache off, its keys of one command each): every key
//                through its handler
//   apply-cached the same table with every value changed (but the scheme
//                keys'), cache on: every key sent and recorded
//   apply-floor  the same keys but the scheme keys, each with the three
//                switch-file refreshes a key passes (the key's trace, two
//                around the command) and one ia_ioctrl
//   style        getUIStyleFile
//   style-floor  one parse and one print of the merged style
//   init         init on the existing tree that a first init left
//   init-heap    the same, printing the heap in use before and after it
#include <stdio.h>

#include <string>

#include "CostProbes.h"

using costs::Run;

// The probe's one call: callgrind collects from its entry to its return.
extern "C" __attribute__((noinline)) void costProbe(void (*probe)(Run&), Run& r) {
    probe(r);
    __asm__ volatile("" ::: "memory");
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s apply|apply-cached|apply-floor|style|style-floor|init|init-heap DEVICE_ROOT\n",
                argv[0]);
        return 2;
    }
    const std::string strProbe = argv[1];
    Run* pRun = new Run(argv[2]);
    Run& r = *pRun;

    if (strProbe == "apply") {
        costProbe(costs::applyTable, r);
    } else if (strProbe == "apply-cached") {
        costProbe(costs::applyCachedTable, r);
    } else if (strProbe == "apply-floor") {
        costProbe(costs::applyFloor, r);
    } else if (strProbe == "style") {
        costProbe(costs::uiStyle, r);
    } else if (strProbe == "style-floor") {
        costProbe(costs::styleFloor, r);
    } else if (strProbe == "init" || strProbe == "init-heap") {
        r.c.uinit();
        size_t nBefore = costs::heapInUse();
        costProbe(costs::initAgain, r);
        costs::A::thread(r.c)->stop();
        if (strProbe == "init-heap") {
            printf("heap in use: %zu bytes before init, %zu after\n", nBefore, costs::heapInUse());
        }
    } else {
        fprintf(stderr, "unknown probe %s\n", argv[1]);
        return 2;
    }
    printf("%s: %u keys, result %d, %zu bytes out\n", argv[1], static_cast<unsigned>(r.table.size()), r.nResult,
           r.strOut.size());
    delete pRun;
    return 0;
}
