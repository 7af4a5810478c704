/* Keys and the pointer for KWin's desktop tests, through KWin's fake input
 * protocol (org_kde_kwin_fake_input). One connection to $WAYLAND_DISPLAY for
 * the whole test, so KWin's fake device is made once. Reads commands on
 * standard input, one a line, and answers each with "ok" once the compositor
 * has handled it (a roundtrip), or with "error ..." and ends:
 *
 *   key CODE 1|0      a Linux key code (linux/input-event-codes.h) down or up
 *   move X Y          the pointer to a point of the screen, in logical pixels
 *   button CODE 1|0   a pointer button (0x110 the left one) down or up
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input* fakeInput;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fakeInput = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void globalRemove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registryListener = {global, globalRemove};

int main(void)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        printf("error no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (fakeInput == NULL) {
        printf("error the compositor offers no org_kde_kwin_fake_input of version 4\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fakeInput, "typing-game tests", "keys and clicks of a test");
    if (wl_display_roundtrip(display) < 0) {
        printf("error the connection failed\n");
        return 1;
    }
    printf("ok\n");
    fflush(stdout);

    char line[128];
    while (fgets(line, sizeof line, stdin) != NULL) {
        char command[16];
        double a = 0;
        double b = 0;
        const int fields = sscanf(line, "%15s %lf %lf", command, &a, &b);
        if (fields == 3 && strcmp(command, "key") == 0) {
            org_kde_kwin_fake_input_keyboard_key(fakeInput, (uint32_t)a, (uint32_t)b);
        } else if (fields == 3 && strcmp(command, "move") == 0) {
            org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput, wl_fixed_from_double(a),
                                                             wl_fixed_from_double(b));
        } else if (fields == 3 && strcmp(command, "button") == 0) {
            org_kde_kwin_fake_input_button(fakeInput, (uint32_t)a, (uint32_t)b);
        } else {
            printf("error unknown command: %s", line);
            return 1;
        }
        if (wl_display_roundtrip(display) < 0) {
            printf("error the connection failed\n");
            return 1;
        }
        printf("ok\n");
        fflush(stdout);
    }
    wl_display_disconnect(display);
    return 0;
}
