/* A keyboard and a mouse for the end-to-end tests on wlroots compositors
 * (sway, labwc), whose headless backend has no input devices: one client of
 * the compositor's virtual keyboard (zwp_virtual_keyboard_v1) and virtual
 * pointer (zwlr_virtual_pointer_v1) protocols that stays connected for the
 * whole test, as a real keyboard and mouse stay plugged in. (A client that
 * adds a keyboard for each call and removes it after loses keys: the
 * compositor may drop a key sent before it has set the new keyboard up.)
 *
 * It reads one command a line on its standard input and answers each with
 * "ok" once the compositor has handled it (after a wl_display_roundtrip),
 * or with "error WHAT":
 *
 *   key CHORD       presses and releases a key, with modifiers held around
 *                   it: xkb keysym names joined by "+", such as "Escape",
 *                   "a", "alt+F4", "shift+Tab" (modifiers: ctrl, alt,
 *                   shift, super)
 *   type TEXT       types each character of TEXT (Shift where the "us"
 *                   layout needs it)
 *   motion X Y      moves the pointer to (X, Y) of the output layout, whose
 *                   size is given once as "extent W H" (default 1024 x 768)
 *   extent W H
 *   button press|release [CODE]   a button (default the left, BTN_LEFT)
 *
 * The keymap is the "us" layout of xkbcommon's defaults. */

#define _GNU_SOURCE
#include <linux/input-event-codes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

struct input
{
    struct wl_display *display;
    struct wl_seat *seat;
    struct zwp_virtual_keyboard_manager_v1 *keyboard_manager;
    struct zwlr_virtual_pointer_manager_v1 *pointer_manager;
    struct zwp_virtual_keyboard_v1 *keyboard;
    struct zwlr_virtual_pointer_v1 *pointer;
    struct xkb_keymap *keymap;
    struct xkb_state *state;
    uint32_t width, height;
};

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    struct input *input = data;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !input->seat)
        input->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        input->keyboard_manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        input->pointer_manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    (void)version;
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static uint32_t now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

/* Hands the compositor the keymap, as a keyboard does when it is plugged in. */
static int send_keymap(struct input *input)
{
    char *text = xkb_keymap_get_as_string(input->keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text)
        return -1;
    size_t size = strlen(text) + 1;
    int fd = memfd_create("wlinput-keymap", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)size) < 0) {
        free(text);
        return -1;
    }
    char *map = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        free(text);
        close(fd);
        return -1;
    }
    memcpy(map, text, size);
    munmap(map, size);
    free(text);
    zwp_virtual_keyboard_v1_keymap(input->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
    close(fd);
    return 0;
}

/* A key's change, and the modifiers it leaves, as a keyboard reports them. */
static void send_key(struct input *input, xkb_keycode_t code, int down)
{
    zwp_virtual_keyboard_v1_key(input->keyboard, now_ms(), code - 8,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    xkb_state_update_key(input->state, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_modifiers(input->keyboard, xkb_state_serialize_mods(input->state, XKB_STATE_MODS_DEPRESSED),
                                      xkb_state_serialize_mods(input->state, XKB_STATE_MODS_LATCHED),
                                      xkb_state_serialize_mods(input->state, XKB_STATE_MODS_LOCKED),
                                      xkb_state_serialize_layout(input->state, XKB_STATE_LAYOUT_EFFECTIVE));
}

struct lookup
{
    struct xkb_keymap *keymap;
    xkb_keysym_t sym;
    xkb_keycode_t code;
    xkb_level_index_t level;
};

static void look_at_key(struct xkb_keymap *keymap, xkb_keycode_t code, void *data)
{
    struct lookup *lookup = data;
    xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, code, 0);
    for (xkb_level_index_t level = 0; level < levels && level < 2; ++level) {
        const xkb_keysym_t *syms;
        int n = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
        for (int i = 0; i < n; ++i) {
            if (syms[i] == lookup->sym && (!lookup->code || level < lookup->level)) {
                lookup->code = code;
                lookup->level = level;
            }
        }
    }
}

/* The key that gives sym, and whether it needs Shift (level 1); 0 when the
 * layout has no key for it. */
static xkb_keycode_t key_for(struct input *input, xkb_keysym_t sym, int *shifted)
{
    struct lookup lookup = {input->keymap, sym, 0, 0};
    xkb_keymap_key_for_each(input->keymap, look_at_key, &lookup);
    *shifted = lookup.code && lookup.level == 1;
    return lookup.code;
}

static xkb_keycode_t key_named(struct input *input, const char *name)
{
    int shifted;
    xkb_keysym_t sym = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol)
        sym = xkb_keysym_from_name(name, XKB_KEYSYM_CASE_INSENSITIVE);
    return sym == XKB_KEY_NoSymbol ? 0 : key_for(input, sym, &shifted);
}

static const char *modifier_key(const char *name)
{
    static const char *names[][2] = {
        {"ctrl", "Control_L"}, {"control", "Control_L"}, {"alt", "Alt_L"}, {"shift", "Shift_L"}, {"super", "Super_L"},
    };
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (strcasecmp(name, names[i][0]) == 0)
            return names[i][1];
    return NULL;
}

/* Presses the keys in order and releases them in the reverse order. */
static void chord(struct input *input, const xkb_keycode_t *codes, int n)
{
    for (int i = 0; i < n; ++i)
        send_key(input, codes[i], 1);
    for (int i = n - 1; i >= 0; --i)
        send_key(input, codes[i], 0);
}

static const char *key_command(struct input *input, char *names)
{
    xkb_keycode_t codes[8];
    int n = 0;
    for (char *part = strtok(names, "+"); part; part = strtok(NULL, "+")) {
        if (n == (int)(sizeof codes / sizeof codes[0]))
            return "too many keys";
        const char *modifier = modifier_key(part);
        xkb_keycode_t code = key_named(input, modifier ? modifier : part);
        if (!code)
            return "no such key";
        codes[n++] = code;
    }
    if (n == 0)
        return "no key given";
    chord(input, codes, n);
    return NULL;
}

static const char *type_command(struct input *input, const char *text)
{
    xkb_keycode_t shift = key_named(input, "Shift_L");
    /* Every character is checked before any is typed. */
    for (int pass = 0; pass < 2; ++pass) {
        for (const unsigned char *c = (const unsigned char *)text; *c; ++c) {
            if (*c >= 0x80)
                return "only ASCII text can be typed";
            int shifted;
            xkb_keycode_t code = key_for(input, xkb_utf32_to_keysym(*c), &shifted);
            if (!code)
                return "no key for a character";
            if (pass == 1) {
                xkb_keycode_t codes[2] = {shift, code};
                if (shifted)
                    chord(input, codes, 2);
                else
                    chord(input, &code, 1);
            }
        }
    }
    return NULL;
}

static const char *motion_command(struct input *input, const char *args)
{
    unsigned x, y;
    if (sscanf(args, "%u %u", &x, &y) != 2 || x >= input->width || y >= input->height)
        return "motion wants X Y within the extent";
    zwlr_virtual_pointer_v1_motion_absolute(input->pointer, now_ms(), x, y, input->width, input->height);
    zwlr_virtual_pointer_v1_frame(input->pointer);
    return NULL;
}

static const char *button_command(struct input *input, const char *args)
{
    char what[16];
    unsigned code = BTN_LEFT;
    int n = sscanf(args, "%15s %u", what, &code);
    if (n < 1 || (strcmp(what, "press") != 0 && strcmp(what, "release") != 0))
        return "button wants press or release";
    zwlr_virtual_pointer_v1_button(input->pointer, now_ms(), code,
                                   strcmp(what, "press") == 0 ? WL_POINTER_BUTTON_STATE_PRESSED
                                                              : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(input->pointer);
    return NULL;
}

static const char *extent_command(struct input *input, const char *args)
{
    unsigned w, h;
    if (sscanf(args, "%u %u", &w, &h) != 2 || w == 0 || h == 0)
        return "extent wants W H";
    input->width = w;
    input->height = h;
    return NULL;
}

static const char *run(struct input *input, char *line)
{
    char *args = strchr(line, ' ');
    if (args)
        *args++ = '\0';
    else
        args = line + strlen(line);
    if (strcmp(line, "key") == 0)
        return key_command(input, args);
    if (strcmp(line, "type") == 0)
        return type_command(input, args);
    if (strcmp(line, "motion") == 0)
        return motion_command(input, args);
    if (strcmp(line, "button") == 0)
        return button_command(input, args);
    if (strcmp(line, "extent") == 0)
        return extent_command(input, args);
    return "unknown command";
}

int main(void)
{
    struct input input = {.width = 1024, .height = 768};
    input.display = wl_display_connect(NULL);
    if (!input.display) {
        fprintf(stderr, "wlinput: cannot connect to the Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(input.display);
    wl_registry_add_listener(registry, &registry_listener, &input);
    wl_display_roundtrip(input.display);
    if (!input.seat || !input.keyboard_manager || !input.pointer_manager) {
        fprintf(stderr, "wlinput: the compositor offers no %s\n",
                !input.seat                   ? "seat"
                    : !input.keyboard_manager ? "virtual keyboard"
                                              : "virtual pointer");
        return 1;
    }

    struct xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    struct xkb_rule_names names = {.layout = "us"};
    input.keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
    if (!input.keymap) {
        fprintf(stderr, "wlinput: no \"us\" keymap\n");
        return 1;
    }
    input.state = xkb_state_new(input.keymap);
    input.keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(input.keyboard_manager, input.seat);
    input.pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(input.pointer_manager, input.seat);
    if (send_keymap(&input) < 0) {
        fprintf(stderr, "wlinput: cannot hand over the keymap\n");
        return 1;
    }
    if (wl_display_roundtrip(input.display) < 0) {
        fprintf(stderr, "wlinput: the compositor refused the devices\n");
        return 1;
    }
    /* Ready: the devices are plugged in. */
    printf("ready\n");
    fflush(stdout);

    char *line = NULL;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, stdin)) >= 0) {
        if (length > 0 && line[length - 1] == '\n')
            line[--length] = '\0';
        if (length == 0)
            continue;
        const char *error = run(&input, line);
        if (!error && wl_display_roundtrip(input.display) < 0) {
            fprintf(stderr, "wlinput: the connection to the compositor broke\n");
            return 1;
        }
        if (error)
            printf("error %s\n", error);
        else
            printf("ok\n");
        fflush(stdout);
    }
    free(line);
    zwp_virtual_keyboard_v1_destroy(input.keyboard);
    zwlr_virtual_pointer_v1_destroy(input.pointer);
    wl_display_roundtrip(input.display);
    wl_display_disconnect(input.display);
    return 0;
}
