/* libonvif against a running sensord: the clock offset, the device's
 * services, information and first profile, the imaging options and
 * settings, a new brightness and the settings read back, a brightness out
 * of range refused and nothing changed. libonvif offers
 * brightness, saturation, contrast and sharpness only. Prints what it saw
 * as NAME=VALUE lines; the exit status is 0 when every call answered.
 *   libonvif_client DEVICE_URL USER PASSWORD BRIGHTNESS
 * Only the address given is contacted: no discovery. */
#include <onvif.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int step(const char* name, int rc, struct OnvifData* d) {
    if (rc != 0) {
        printf("failed=%s\nerror=%s\n", name, d->last_error);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: libonvif_client DEVICE_URL USER PASSWORD BRIGHTNESS\n");
        return 2;
    }
    struct OnvifData* d = calloc(1, sizeof(struct OnvifData));
    if (d == NULL) return 1;
    snprintf(d->xaddrs, sizeof(d->xaddrs), "%s", argv[1]);
    snprintf(d->device_service, sizeof(d->device_service), "%s", argv[1]);
    extractOnvifService(d->device_service, true);
    snprintf(d->username, sizeof(d->username), "%s", argv[2]);
    snprintf(d->password, sizeof(d->password), "%s", argv[3]);

    if (step("getTimeOffset", getTimeOffset(d), d) || step("getCapabilities", getCapabilities(d), d) ||
        step("getDeviceInformation", getDeviceInformation(d), d) || step("getProfileToken", getProfileToken(d, 0), d) ||
        step("getProfile", getProfile(d), d) || step("getOptions", getOptions(d), d) ||
        step("getImagingSettings", getImagingSettings(d), d))
        return 1;
    printf("time_offset=%ld\nimaging_service=%s\nserial=%s\nprofile=%s\n", (long)d->time_offset, d->imaging_service,
           d->serial_number, d->profileToken);
    printf("brightness_min=%d\nbrightness_max=%d\nbrightness=%d\nsharpness=%d\n", d->brightness_min, d->brightness_max,
           d->brightness, d->sharpness);
    d->brightness = atoi(argv[4]);
    if (step("setImagingSettings", setImagingSettings(d), d)) return 1;
    d->brightness = -1;
    if (step("getImagingSettings", getImagingSettings(d), d)) return 1;
    printf("brightness_after=%d\n", d->brightness);
    /* Out of range: the camera's fault, and nothing changes. */
    d->brightness = 150;
    printf("refused=%d\n", setImagingSettings(d) != 0);
    d->brightness = -1;
    if (step("getImagingSettings", getImagingSettings(d), d)) return 1;
    printf("brightness_kept=%d\n", d->brightness);
    free(d);
    return 0;
}
