#!/usr/bin/env bash
# Checks the dynamic symbols of libsensordll.so: scripts/check-exports.sh LIB
#  - its SONAME is libsensordll.so;
#  - it exports the class ISensorController and the free functions and
#    globals that a host links against;
#  - ia_ioctrl and the platform services stay undefined: on the device the
#    vendor's libraries provide them, so the library must neither define
#    them nor depend on our stand-ins (libiasim.so, libsensorplatform.so).
# NM and READELF choose the tools (the cross lane passes its own).
set -euo pipefail

lib=${1:?usage: check-exports.sh LIB}
nm=${NM:-nm}
readelf=${READELF:-readelf}
[[ -f $lib ]] || { echo "check-exports: no such file: $lib" >&2; exit 1; }

defined=$("$nm" -D -C --defined-only "$lib")
undefined=$("$nm" -D -C --undefined-only "$lib")
dynamic=$("$readelf" -d "$lib")
failures=0

fail() {
    echo "check-exports: $*" >&2
    failures=$((failures + 1))
}

# Symbol name of an nm line: everything after the address and the type.
names() {
    sed -E 's/^ *[0-9a-fA-F]* +[A-Za-z] +//'
}

soname=$(sed -n -E 's/.*\(SONAME\) +Library soname: \[(.*)\]/\1/p' <<<"$dynamic")
[[ $soname == libsensordll.so ]] || fail "SONAME is '${soname:-none}', not libsensordll.so"

for needed in libiasim.so libsensorplatform.so; do
    grep -q "(NEEDED).*\[$needed\]" <<<"$dynamic" && fail "depends on $needed"
done

defined_names=$(names <<<"$defined")
undefined_names=$(names <<<"$undefined")

# Functions by their name (any signature), globals by their exact name.
for fn in 'ISensorController::ISensorController' 'ISensorController::~ISensorController' \
          'ISensorController::init' 'ISensorController::uinit' 'ISensorController::setParameter' \
          'ISensorController::getParameter' 'ISensorController::setVideoStreamModule' \
          'ISensorController::getUIStyleFile' 'ISensorController::flush' \
          initSysConf uinitSysConf keyval_correct keyval_st2str keyval_str2st getFctData \
          style2KeyVal mergeStyle getDnaStyle keyValFromFile keyValToFile getVersion setVersion \
          updateDebugLevel getshowWDRFalg setshowWDRFalg; do
    grep -q -E -e "^$fn(\[abi:[a-z0-9]+\])?\(" <<<"$defined_names" || fail "does not export $fn"
done
for var in g_stSysConf g_pKeyCmdMap g_nKeyCmdNum g_bShowWDRFalg g_nDebugLevel g_bEnAssert; do
    grep -q -x -F -e "$var" <<<"$defined_names" || fail "does not export $var"
done

grep -q -x -F ia_ioctrl <<<"$undefined_names" || fail "ia_ioctrl is not an undefined symbol"
grep -q -E '^(ia_ioctrl|sy_system|sy_access)$' <<<"$defined_names" && fail "defines a platform function"
platform_classes='GThread|MVMutex|MVMutexManager|MVLogger|MVFile|MVDeviceTime|MaroviTime|ModuleConfigure|ModuleConfigureParser|MachineInfo|SystemInfoParser|StringHandler|DeviceRoot|HostClock|iasim'
if grep -E "^($platform_classes)::" <<<"$defined_names" >/dev/null; then
    fail "defines platform services: $(grep -E "^($platform_classes)::" <<<"$defined_names" | head -5 | tr '\n' ' ')"
fi
for svc in 'MVMutex::MVMutex(' 'GThread::GThread('; do
    grep -q -F -e "$svc" <<<"$undefined_names" || fail "does not import $svc...)"
done

if [[ $failures -gt 0 ]]; then
    echo "check-exports: $failures problem(s) in $lib" >&2
    exit 1
fi
echo "  $lib: SONAME libsensordll.so; exports present; ia_ioctrl and the platform services undefined"
