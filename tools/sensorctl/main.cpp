// sensorctl: the controller on a development machine, one command a run.
#include "Commands.h"

int main(int argc, char** argv) { return sensorctl::runMain(argc, argv); }
